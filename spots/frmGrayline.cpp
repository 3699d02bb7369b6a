/*
 * Draws a world map with the day and night boundary, the paths to a DX station and coloured dots
 * for the stations that report spots from the Reverse Beacon Network. Spots arrive through a
 * listener on either the window's own connection or the shared main one; AddRbnSpot files them in
 * RbnDots, and RefreshSpotDots turns those on the current band into map markers. Three timers
 * drive the rest: the minute redraw, a delayed automatic connect after showing, and a one-second
 * tick that ages the dots and updates the menu. RbnDots is guarded by RbnDotsLock, and its slot 0
 * stays unused because index 0 means "not found".
 */
#include "spots/frmGrayline.h"

#include "ui_frmGrayline.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ToolkitColor.h"
#include "core/WorldBorders.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/GraylinePaths.h"
#include "spots/RbnConnection.h"
#include "spots/SkimmerList.h"
#include "spots/dmDXCluster.h"
#include "spots/frmRbnSources.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimeZone>
#include <QToolButton>

namespace {

const QString cGrayline = QStringLiteral("Grayline");
const QString cRbn = QStringLiteral("RBN");
const QString cProgram = QStringLiteral("Program");
// Slot 0 is never filled, so this gives room for 300 spotters before AddRbnSpot enlarges the
// table.
constexpr int cFirstDots = 301;

QString ReadText(const QString &section, const QString &key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(section, key, def) : def;
}

int ReadInt(const QString &section, const QString &key, int def)
{
    return ConfigIni ? ConfigIni->ReadInteger(section, key, def) : def;
}

bool ReadFlag(const QString &section, const QString &key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(section, key, def) : def;
}

// Reads a line colour stored as text. The default serves twice: as the text when the key is
// absent, and as the fallback colour when the stored text cannot be understood.
QColor LineColor(const QString &key, const char *def)
{
    const qint64 fallback = TextToColor(QString::fromLatin1(def), 0);
    return ColorToQColor(TextToColor(ReadText(cProgram, key, QString::fromLatin1(def)).left(255), fallback));
}

} // namespace

TfrmGrayline::TfrmGrayline(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::TfrmGrayline>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("frmGrayline"));
    setFocusPolicy(Qt::StrongFocus);

    OwnRbnConnection = new TRbnConnection(this);
    RbnDots.resize(cFirstDots);
    // Gives seconds of the local wall clock, labelled as UTC so that no zone conversion takes
    // place. Dot stamps and ages must both come from this function, since its values do not match
    // real UTC seconds.
    DotsClock = [] {
        const QDateTime local = QDateTime::currentDateTime();
        return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    };
    const qint64 now = DotsClock();
    for (TRBNList &dot : RbnDots)
        dot.Time = now;

    tmrGrayLine.setObjectName(QStringLiteral("tmrGrayLine"));
    tmrGrayLine.setInterval(60000);
    tmrAutoConnect.setObjectName(QStringLiteral("tmrAutoConnect"));
    tmrAutoConnect.setInterval(2000);
    // The automatic connect runs once, two seconds after the window is shown.
    tmrAutoConnect.setSingleShot(true);
    tmrSpotDots.setObjectName(QStringLiteral("tmrSpotDots"));
    tmrSpotDots.setInterval(1000);
    // Slots run through RunGuarded, because an exception must not escape into Qt's event loop.
    connect(&tmrGrayLine, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrGrayLineTimer(); }); });
    connect(&tmrAutoConnect, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { tmrAutoConnectTimer(); }); });
    connect(&tmrSpotDots, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrSpotDotsTimer(); }); });

    popGrayLine = new QMenu(this);
    popGrayLine->setObjectName(QStringLiteral("popGrayLine"));
    popGrayLine->addAction(ui->acConnect);
    popGrayLine->addAction(ui->acLinkToRbnMonitor);
    pumRbnSource = popGrayLine->addMenu(QStringLiteral("RBN source for \"Connect to RBN\""));
    pumRbnSource->setObjectName(QStringLiteral("pumRbnSource"));
    popGrayLine->addSeparator();
    popGrayLine->addAction(ui->acShowStatusBar);
    popGrayLine->addAction(ui->pumShowShortPath);
    popGrayLine->addAction(ui->pumShowLongPath);
    popGrayLine->addAction(ui->pumShowBeamPath);
    popGrayLine->addSeparator();
    popGrayLine->addAction(ui->pumClearAllSpots);
    popGrayLine->addAction(ui->pumWatchFor);
    // The watch text and the source list are refreshed just before the menu appears, so both
    // follow changes made elsewhere.
    connect(popGrayLine, &QMenu::aboutToShow, this, [this] { RunGuarded(this, [this] { popGrayLinePopup(); }); });

    // Joins a menu action to a handler without parameters; the checked flag that triggered carries
    // is dropped.
    const auto on = [this](QAction *action, void (TfrmGrayline::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    on(ui->acConnect, &TfrmGrayline::acConnectExecute);
    on(ui->acLinkToRbnMonitor, &TfrmGrayline::acLinkToRbnMonitorExecute);
    on(ui->acShowStatusBar, &TfrmGrayline::acShowStatusBarExecute);
    on(ui->pumShowShortPath, &TfrmGrayline::pumShowShortPathClick);
    on(ui->pumShowLongPath, &TfrmGrayline::pumShowLongPathClick);
    on(ui->pumShowBeamPath, &TfrmGrayline::pumShowBeamPathClick);
    on(ui->pumClearAllSpots, &TfrmGrayline::pumClearAllSpotsClick);
    on(ui->pumWatchFor, &TfrmGrayline::pumWatchForClick);
    connect(ui->sbtnGrayLine, &QToolButton::clicked, this,
            [this] { popGrayLine->popup(ui->sbtnGrayLine->mapToGlobal(QPoint(10, 10))); });

    CreateMap();
    const int level = dmData ? dmData->DebugLevel : 0;
    // A positive level turns the output on. A negative level is a set of bits with its sign
    // changed, and bit 16 belongs to this window: -16 and -24 turn it on, -8 does not.
    DebugOutput = level > 0 || (level < 0 && ((-level) & 16) != 0);
}

TfrmGrayline::~TfrmGrayline()
{
    Debug(QStringLiteral("Closing GrayLine window"));
    // The listeners hold this window's pointer, and the main connection can outlive it. They are
    // removed here, while ui still exists, because detaching also writes the status bar.
    AttachRbnConnection(nullptr);
}

void TfrmGrayline::CreateMap()
{
    // A picture that is missing or does not load leaves a renderer that
    // draws nothing; the rest of the window works without it.
    try {
        if (MapPicture) {
            Map = std::make_unique<TGraylineMap>(MapPicture());
        } else {
            // The user's picture first, then the one the build draws into
            // the share folder, else the same drawn now from the built-in
            // borders.
            QString file;
            for (const QString &folder : {dmData ? dmData->HomeDir : QString(), dmData ? dmData->ShareDir : QString()}) {
                const QString name = QDir(folder).filePath(QStringLiteral("images/grayline.bmp"));
                // The folder is empty when dmData is missing. Without that test the relative name
                // would be looked up in the current directory.
                if (!folder.isEmpty() && QFileInfo::exists(name)) {
                    file = name;
                    break;
                }
            }
            if (file.isEmpty())
                Map = std::make_unique<TGraylineMap>(RenderWorldMap(1024, 512, GraylineMapColors()));
            else
                Map = std::make_unique<TGraylineMap>(file);
        }
    } catch (const std::exception &e) {
        ConsoleWriteLine(QStringLiteral("Grayline map not loaded: ") + QString::fromUtf8(e.what()));
        // A picture one pixel wider than MaxWidth is how the idle renderer is obtained. Map is
        // then set in this case too, and the other methods use it without a null check.
        Map = std::make_unique<TGraylineMap>(QImage(TGraylineMap::MaxWidth + 1, 1, QImage::Format_RGB32));
    }
}

void TfrmGrayline::Debug(const QString &text) const
{
    if (DebugOutput)
        ConsoleWriteLine(text);
}

// Tells whether the own connection is switched on. The menu uses it to choose between connecting
// and disconnecting, and linking and closing use it to see whether there is something to drop.
bool TfrmGrayline::OwnSwitchedOn() const
{
    return OwnRbnConnection->Backoff.IsEnabled();
}

// ---------------------------------------------------------------- settings

void TfrmGrayline::tmrGrayLineTimer()
{
    // Called every minute, so the skimmer list that AddRbnSpot looks up is kept ready along with
    // the moving terminator.
    if (dmData)
        EnsureSkimmerList(dmData->HomeDir);
    update();
}

void TfrmGrayline::LoadSettings()
{
    ui->sbGrayLine->setVisible(ReadFlag(cGrayline, QStringLiteral("Statusbar"), true));
    ui->pumShowShortPath->setChecked(ReadFlag(cGrayline, QStringLiteral("ShortPath"), false));
    ui->pumShowLongPath->setChecked(ReadFlag(cGrayline, QStringLiteral("LongPath"), false));
    ui->pumShowBeamPath->setChecked(ReadFlag(cGrayline, QStringLiteral("BeamPath"), false));
    // The countdown to the next purge, in ticks of tmrSpotDots, which are about a second each.
    SpotDotsCountdown = ReadInt(cRbn, QStringLiteral("deleteAfter"), 60);
    LoadLineSettings();
}

void TfrmGrayline::SaveWindowPosition()
{
    if (!ConfigIni)
        return;
    ConfigIni->WriteInteger(cGrayline, QStringLiteral("Height"), height());
    ConfigIni->WriteInteger(cGrayline, QStringLiteral("Width"), width());
    ConfigIni->WriteInteger(cGrayline, QStringLiteral("Top"), y());
    ConfigIni->WriteInteger(cGrayline, QStringLiteral("Left"), x());
}

void TfrmGrayline::LoadLineSettings()
{
    Map->PenWidth = ReadInt(cProgram, QStringLiteral("GraylineGCLineWidth"), 2);
    Map->BeamPenWidth = ReadInt(cProgram, QStringLiteral("GraylineGBeamLineWidth"), 2);
    Map->ShortPathColor = LineColor(QStringLiteral("GraylineGCLineSPColor"), "clYellow");
    Map->LongPathColor = LineColor(QStringLiteral("GraylineGCLineLPColor"), "clFuchsia");
    Map->BeamColor = LineColor(QStringLiteral("GraylineGCLineBEColor"), "clRed");
}

// ---------------------------------------------------------------- paths

void TfrmGrayline::UpdateHomePosition(const QString &myLocator)
{
    // Old paths start from the old position, so they are dropped before the new one is marked.
    Map->ClearPoints(-1);
    TFixedDegrees lat = 0, lon = 0;
    if (dmUtils)
        dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(myLocator), lat, lon);
    // Coordinates come in ten-thousandths of a degree, and the map takes latitude with its sign
    // reversed, north being negative. The mark is a line only 0.03 degrees long each way: latitude
    // 500000 and longitude 144000 give a line from 14.4, -50.0 to 14.43, -49.97.
    Map->SetDxLine(true, double(lon) / 10000.0, -double(lat) / 10000.0, double(lon + 300) / 10000.0,
                   double(-lat + 300) / 10000.0);
    update();
    if (ForceBeamRedraw)
        ForceBeamRedraw();
}

// Draws from the own locator to the DX station. Coordinates given as text win over the position of
// the prefix. With neither the short nor the long path ticked, a plain line joins the two points.
void TfrmGrayline::DrawPathsToDX()
{
    TFixedDegrees myLat = 0, myLon = 0;
    if (dmUtils)
        dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(OwnLocator ? OwnLocator() : QString()), myLat, myLon);
    const double ownLat = double(myLat) / 10000.0, ownLon = double(myLon) / 10000.0;
    double dxLat = 0, dxLon = 0;
    if (!DxLatText.isEmpty() && !DxLonText.isEmpty()) {
        dxLat = DxCoordinateFromText(DxLatText);
        dxLon = DxCoordinateFromText(DxLonText);
    } else if (dmUtils) {
        TFixedDegrees lat = 0, lon = 0;
        dmUtils->PrefixCoordinates(DxPrefix, lat, lon);
        dxLat = double(lat) / 10000.0;
        dxLon = double(lon) / 10000.0;
    }
    // The texts serve one drawing only. Left in place, they would override the prefix of the next
    // station.
    DxLatText.clear();
    DxLonText.clear();
    const bool shortPath = ui->pumShowShortPath->isChecked();
    const bool longPath = ui->pumShowLongPath->isChecked();
    if (shortPath || longPath) {
        if (shortPath)
            DrawGreatCircle(ownLon, ownLat, dxLon, dxLat, 0);
        if (longPath)
            DrawGreatCircle(ownLon, ownLat, dxLon, dxLat, 1);
    } else {
        Map->SetDxLine(true, ownLon, -ownLat, dxLon, -dxLat);
    }
    update();
}

// Traces one great circle into the map, kind 0 being the short path and 1 the long one. A call
// that arrives while another is still drawing is dropped.
void TfrmGrayline::DrawGreatCircle(double lon1, double lat1, double lon2, double lat2, int kind)
{
    if (DrawingPath)
        return;
    DrawingPath = true;
    // Resets the flag on every way out, including an exception; a flag left set would block all
    // later paths.
    struct TClear
    {
        bool &Flag;
        ~TClear() { Flag = false; }
    } clear{DrawingPath};
    const double step = ConfigIni ? ConfigIni->ReadFloat(cProgram, QStringLiteral("GraylineGCstep"), 1.5) : 1.5;
    const int divisor = ReadInt(cProgram, QStringLiteral("GraylineGCPolarDivisor"), 10);
    // Read again for each path, so changed colours and widths take effect without reopening the
    // window.
    LoadLineSettings();
    Debug(QStringLiteral("Grayline path %1: %2,%3 -> %4,%5 step %6 divisor %7")
              .arg(kind)
              .arg(lon1)
              .arg(lat1)
              .arg(lon2)
              .arg(lat2)
              .arg(step)
              .arg(divisor));
    TraceGreatCircle(*Map, lon1, lat1, lon2, lat2, kind, step, divisor);
}

// Forwards to the free function of the same name. The leading :: is needed, as without it the
// method would call itself without end.
void TfrmGrayline::BeamEndPoint(double lon, double lat, double distanceKm, double azimuth, double &endLon,
                                double &endLat)
{
    ::BeamEndPoint(lon, lat, distanceKm, azimuth, endLon, endLat);
}

// ---------------------------------------------------------------- window events

void TfrmGrayline::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as a restore after minimising, must not reset the status text, the
    // timers and the drawn paths.
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->RestoreWindowPlacement(this);
        LoadSettings();
        // isHidden is asked instead of isVisible, which is also false for a child whose window is
        // not on screen.
        ui->acShowStatusBar->setChecked(!ui->sbGrayLine->isHidden());
        StatusText = QStringLiteral("Disconnected");
        ui->sbGrayLine->showMessage(StatusText);
        tmrGrayLine.start();
        // Called once directly, because the timer's first tick comes only after a minute.
        tmrGrayLineTimer();
        tmrAutoConnect.start();
        tmrSpotDots.setInterval(1000);
        tmrSpotDots.start();
        Map->ClearPoints(-1);
    });
}

// Stops the timers first, so no tick connects or redraws during the shutdown. Only the own
// connection is ended; the main one is merely detached, since other windows may use it.
void TfrmGrayline::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] {
        tmrGrayLine.stop();
        tmrAutoConnect.stop();
        tmrSpotDots.stop();
        if (OwnSwitchedOn())
            OwnRbnConnection->Disconnect();
        AttachRbnConnection(nullptr);
        PurgeSpotDots(0);
        if (ConfigIni)
            ConfigIni->WriteBool(cGrayline, QStringLiteral("Statusbar"), !ui->sbGrayLine->isHidden());
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    });
    QWidget::closeEvent(event);
}

void TfrmGrayline::paintEvent(QPaintEvent *)
{
    try {
        // Besides skipping an idle map, this keeps the width out of the division below when it is
        // 0.
        if (Map->Disabled || Map->Width() <= 0)
            return;
        QDateTime now = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
        // The offset is in hours and is subtracted: an offset of 2 moves the time back by 7200000
        // ms.
        if (dmUtils)
            now = now.addMSecs(-qint64(std::llround(dmUtils->GraylineOffset.load().ToDouble() * 3600000.0)));
        Map->CalcTerminator(now);
        QPainter painter(this);
        // The map fills the window's width, and its height follows from the picture's proportions,
        // whatever the window's height. A 1024 by 512 picture in a window 800 wide gives 800 * 512
        // / 1024 - 1 = 399 as the bottom edge.
        Map->DrawMap(0, 0, width() - 1, width() * Map->Height() / Map->Width() - 1, painter);
    } catch (const std::exception &e) {
        ConsoleWriteLine(QStringLiteral("Grayline paint: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmGrayline::keyPressEvent(QKeyEvent *event)
{
    // Keys go nowhere, except with AltGr (Ctrl and Alt).
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The comparison is exact and includes Shift, so AltGr together with Shift is swallowed too.
    if (mods == (Qt::ControlModifier | Qt::AltModifier))
        QWidget::keyPressEvent(event);
    else
        event->accept();
}

void TfrmGrayline::keyReleaseEvent(QKeyEvent *event)
{
    // Escape takes the user back to the call field of the QSO window.
    if (event->key() == Qt::Key_Escape && TfrmNewQSO::FocusCallFieldLink)
        TfrmNewQSO::FocusCallFieldLink();
    event->accept();
}

// ---------------------------------------------------------------- RBN connection

void TfrmGrayline::AttachRbnConnection(TRbnConnection *connection)
{
    // Makes connection the one source of spots and status, or none for nullptr. It opens and
    // closes nothing itself. Attaching the same connection again does nothing, so the listeners
    // are not registered twice.
    if (RbnConnection == connection)
        return;
    // Both listeners go before the pointer changes; otherwise the old connection would keep adding
    // dots.
    if (RbnConnection) {
        RbnConnection->RemoveSpotListener(this);
        RbnConnection->RemoveStateListener(this);
    }
    RbnConnection = connection;
    if (connection) {
        connection->AddSpotListener(this, [this](const QString &line, const TRbnSpotLine &spot) {
            RunGuarded(this, [&] { AddRbnSpot(line, spot); });
        });
        connection->AddStateListener(this, [this](TRbnConnection *) { UpdateRbnStatus(); });
    }
    UpdateRbnStatus();
}

// Puts the source in front of the connection's own status: the chosen source name for the own
// connection, a fixed text for the main one. It also runs for every state change the attached
// connection reports.
void TfrmGrayline::UpdateRbnStatus()
{
    if (!RbnConnection)
        StatusText = QStringLiteral("Disconnected");
    else if (RbnConnection == OwnRbnConnection)
        StatusText = RbnSourceName + QStringLiteral(": ") + RbnConnection->StatusText();
    else
        StatusText = QStringLiteral("Linked to main RBN connection: ") + RbnConnection->StatusText();
    ui->sbGrayLine->showMessage(StatusText);
}

// Switches between the main connection and none. The own connection is ended before linking, and
// its menu item stays disabled while linked, so the two are not used at once. Switching off only
// detaches; an own connection is attached by acConnectExecute.
void TfrmGrayline::SetLinkedToMain(bool on)
{
    ui->acLinkToRbnMonitor->setChecked(on);
    ui->acConnect->setEnabled(!on);
    if (on) {
        if (OwnSwitchedOn())
            OwnRbnConnection->Disconnect();
        AttachRbnConnection(GetRbnConnection());
    } else {
        AttachRbnConnection(nullptr);
    }
}

void TfrmGrayline::acLinkToRbnMonitorExecute()
{
    // The action's check mark has already flipped when it was triggered
    // from the menu; the link follows the state it was in before.
    const bool linked = RbnConnection && RbnConnection != OwnRbnConnection;
    SetLinkedToMain(!linked);
    // The choice is kept, so tmrAutoConnectTimer restores it the next time the window is shown.
    if (ConfigIni)
        ConfigIni->WriteBool(cRbn, QStringLiteral("AutoLink"), !linked);
}

// Fills source with the server to use and returns false when it has no login call. A stored id
// above 0 selects an entry of the source list. Id 0, or an id no longer in the list, leads to the
// server and login from the preferences.
bool TfrmGrayline::GetRbnSource(TRbnSource &source)
{
    const int id = ReadInt(cRbn, QStringLiteral("GraylineSourceId"), 0);
    if (id > 0 && dmSqlRef) {
        QList<TRbnSource> list;
        dmSqlRef->LoadRbnSources(list);
        for (const TRbnSource &s : list)
            if (s.Id == id) {
                source = s;
                // A chosen entry without a call fails here and does not fall back to the
                // preferences, which could log in to a different server than the one selected.
                return !s.Call.isEmpty();
            }
    }
    const QString server = ReadText(cRbn, QStringLiteral("Server"), QString::fromLatin1(cDefaultRbnServerText));
    const int colon = server.indexOf(QLatin1Char(':'));
    source = TRbnSource();
    source.Name = QStringLiteral("Preferences > RBN support");
    source.Server = colon < 0 ? QString() : server.left(colon);
    bool ok = false;
    // At most five characters after the colon are read, enough for any port. "host:7000" gives
    // host and 7000, while "host:abc" gives host and the default port.
    const int port = colon < 0 ? 0 : server.mid(colon + 1, 5).toInt(&ok);
    source.Port = ok ? port : cDefaultRbnPort;
    source.Call = ReadText(cRbn, QStringLiteral("login"), QString());
    return !source.Call.isEmpty();
}

// Toggles the own connection. When connecting, the source is checked first, so a missing login
// leaves an existing link to the main connection untouched.
void TfrmGrayline::acConnectExecute()
{
    if (RbnConnection == OwnRbnConnection && OwnSwitchedOn()) {
        OwnRbnConnection->Disconnect();
        return;
    }
    TRbnSource source;
    if (!GetRbnSource(source)) {
        MessageDlg(QStringLiteral("Information ..."),
                   QStringLiteral("Login to RBN server is not set. Choose an RBN source in this menu or set "
                                  "Preferences -> RBN support"),
                   mtInformation, mbOK, this);
        return;
    }
    SetLinkedToMain(false);
    Debug(QStringLiteral("Server:") + source.Server + QStringLiteral(" Port:") + QString::number(source.Port));
    // Set before attaching, because the status text built there already contains the name.
    RbnSourceName = source.Name;
    // Attached before Connect, so that state changes and spots are heard from the first moment.
    AttachRbnConnection(OwnRbnConnection);
    OwnRbnConnection->Connect(source.Server, source.Port, source.Call);
    UpdateRbnStatus();
}

void TfrmGrayline::tmrAutoConnectTimer()
{
    tmrAutoConnect.stop();
    // The user may have connected or linked during the two seconds; that choice stands.
    if (RbnConnection)
        return;
    SetLinkedToMain(ReadFlag(cRbn, QStringLiteral("AutoLink"), false));
    TRbnSource source;
    // Linking goes before connecting. GetRbnSource is tried here first because acConnectExecute
    // would show a message when the login is missing, which an automatic start should not do.
    if (!ui->acLinkToRbnMonitor->isChecked() && ReadFlag(cRbn, QStringLiteral("AutoConnect"), false)
        && GetRbnSource(source))
        acConnectExecute();
}

// ---------------------------------------------------------------- menu

void TfrmGrayline::popGrayLinePopup()
{
    WatchFor = ReadText(cRbn, QStringLiteral("watch"), QString());
    ui->pumWatchFor->setText(QStringLiteral("Watch for: ") + WatchFor);
    BuildRbnSourceMenu();
}

// Rebuilds the list on every opening, so edited sources appear and the tick follows the stored id.
void TfrmGrayline::BuildRbnSourceMenu()
{
    pumRbnSource->clear();
    // clear removes the menu's actions but not its action groups. Without this loop one more group
    // would remain after each opening.
    for (QActionGroup *group : pumRbnSource->findChildren<QActionGroup *>())
        delete group;
    auto *group = new QActionGroup(pumRbnSource);
    const int current = ReadInt(cRbn, QStringLiteral("GraylineSourceId"), 0);
    const auto add = [&](const QString &caption, int id) {
        QAction *item = pumRbnSource->addAction(caption);
        item->setCheckable(true);
        item->setData(id);
        item->setChecked(id == current);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, id] { RunGuarded(this, [this, id] { pumRbnSourceItemClick(id); }); });
    };
    QList<TRbnSource> list;
    if (dmSqlRef)
        dmSqlRef->LoadRbnSources(list);
    for (const TRbnSource &s : list)
        add(RbnSourceCaption(s), s.Id);
    // Id 0 matches the rule in GetRbnSource, where only ids above 0 refer to the list.
    add(QStringLiteral("Preferences > RBN support (server and login there)"), 0);
    pumRbnSource->addSeparator();
    QAction *manage = pumRbnSource->addAction(QStringLiteral("Edit RBN sources..."));
    connect(manage, &QAction::triggered, this, [this] { RunGuarded(this, [this] { pumRbnManageSourcesClick(); }); });
}

// Only stores the choice. A running connection keeps its server until the next Connect reads the
// id.
void TfrmGrayline::pumRbnSourceItemClick(int id)
{
    if (ConfigIni)
        ConfigIni->WriteInteger(cRbn, QStringLiteral("GraylineSourceId"), id);
}

void TfrmGrayline::pumRbnManageSourcesClick()
{
    TfrmRbnSources dialog(this);
    dialog.SelectedId = ReadInt(cRbn, QStringLiteral("GraylineSourceId"), 0);
    // RunSourcesDialog, when set, takes the place of the modal dialog.
    if (RunSourcesDialog)
        RunSourcesDialog(dialog);
    else
        dialog.exec();
}

void TfrmGrayline::acShowStatusBarExecute()
{
    // Goes by the bar itself, not by the action's check mark, which has already flipped when the
    // menu triggers it. The state is stored when the window closes.
    const bool show = ui->sbGrayLine->isHidden();
    ui->sbGrayLine->setVisible(show);
    ui->acShowStatusBar->setChecked(show);
}

// Stores the tick only. The path appears or goes with the next DrawPathsToDX, which reads the
// check marks.
void TfrmGrayline::pumShowShortPathClick()
{
    if (ConfigIni)
        ConfigIni->WriteBool(cGrayline, QStringLiteral("ShortPath"), ui->pumShowShortPath->isChecked());
}

void TfrmGrayline::pumShowLongPathClick()
{
    if (ConfigIni)
        ConfigIni->WriteBool(cGrayline, QStringLiteral("LongPath"), ui->pumShowLongPath->isChecked());
}

// Unlike the two path switches this acts at once: on asks for the beam through ForceBeamRedraw,
// off clears point set 2 and repaints.
void TfrmGrayline::pumShowBeamPathClick()
{
    const bool on = ui->pumShowBeamPath->isChecked();
    if (ConfigIni)
        ConfigIni->WriteBool(cGrayline, QStringLiteral("BeamPath"), on);
    if (on) {
        if (ForceBeamRedraw)
            ForceBeamRedraw();
    } else {
        Map->ClearPoints(2);
        update();
    }
}

void TfrmGrayline::pumWatchForClick()
{
    QString value = ReadText(cRbn, QStringLiteral("watch"), QString());
    const QString caption = QStringLiteral("Watch for:");
    const QString prompt = QStringLiteral("Enter up- or lowcase callsign or prefix and asterisk like OK2* ");
    bool ok;
    if (RunInputQuery) {
        ok = RunInputQuery(this, caption, prompt, value);
    } else {
        value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    }
    if (!ok)
        return;
    {
        std::lock_guard lock(RbnDotsLock);
        // Kept in upper case because AddRbnSpot compares it with the call as it stands.
        WatchFor = value.toUpper();
        ui->pumWatchFor->setText(QStringLiteral("Watch for: ") + WatchFor);
        if (ConfigIni)
            ConfigIni->WriteString(cRbn, QStringLiteral("watch"), WatchFor);
    }
    // The dots on the map passed the old filter, so they are removed and the new one starts on an
    // empty map.
    PurgeSpotDots(0);
}

void TfrmGrayline::pumClearAllSpotsClick()
{
    // The countdown starts afresh with the purge; the timer is stopped meanwhile so that no tick
    // falls in between.
    tmrSpotDots.stop();
    PurgeSpotDots(0);
    SpotDotsCountdown = ReadInt(cRbn, QStringLiteral("deleteAfter"), 60);
    tmrSpotDots.start();
}

// ---------------------------------------------------------------- dots

void TfrmGrayline::AddRbnSpot(const QString &line, const TRbnSpotLine &spot)
{
    Debug(QStringLiteral("  RBN:") + line);
    std::lock_guard lock(RbnDotsLock);
    // Read for every spot, so a changed filter works without reconnecting.
    WatchFor = ReadText(cRbn, QStringLiteral("watch"), QString());
    if (!WatchFor.isEmpty()) {
        // Without an asterisk the call must match exactly. With one, only the part before it
        // counts: OK2* compares the first three characters, and a lone * lets every call pass.
        const int star = WatchFor.indexOf(QLatin1Char('*'));
        if (star < 0 ? spot.Call != WatchFor : !spot.Call.startsWith(WatchFor.left(star)))
            return;
    }
    size_t index = 0;
    // The spotter's own slot is sought first, even if it was purged, and only then a free one. In
    // the other order a spotter could occupy two slots.
    for (size_t i = 1; i < RbnDots.size() && index == 0; ++i)
        if (RbnDots[i].Spotter == spot.Spotter)
            index = i;
    for (size_t i = 1; i < RbnDots.size() && index == 0; ++i)
        if (RbnDots[i].Band.isEmpty())
            index = i;
    // No slot was free: the table grows by half and the first new slot is used. From 301 entries
    // it grows to 451 and index is 301.
    if (index == 0) {
        index = RbnDots.size();
        RbnDots.resize(RbnDots.size() * 3 / 2);
    }
    TRBNList &dot = RbnDots[index];
    LastSpotBand = dmDXCluster ? dmDXCluster->GetBandFromFreq(spot.FreqText, true) : QString();
    // An empty band marks a slot as free. A frequency without a band therefore leaves no dot, and
    // the slot can be reused.
    dot.Band = LastSpotBand.left(8);
    dot.Spotter = spot.Spotter.left(20);
    dot.Time = DotsClock();
    dot.Strength = spot.Snr;
    QString locator;
    TFixedDegrees lat = 0, lon = 0;
    // The skimmer list gives the spotter's locator and so an exact place. A spotter missing there
    // is put at the coordinates of its country, and ExactLocation records which case it was.
    if (GetSkimmerLocations().Lookup(spot.SpotterNode, locator) && dmUtils) {
        dmUtils->LocatorToCoordinates(locator, lat, lon);
        dot.ExactLocation = true;
    } else {
        QString latText, lonText;
        if (dmDXCluster)
            dmDXCluster->IdCountryNow(spot.Spotter, latText, lonText);
        if (dmUtils)
            dmUtils->ParseCoordinates(latText, lonText, lat, lon);
        dot.ExactLocation = false;
    }
    dot.Lat = double(lat) / 10000.0;
    dot.Lon = double(lon) / 10000.0;
}

// Builds all markers anew from the table. Without a band for the current QSO frequency the map
// shows no dots, but the table keeps them for a later band change.
void TfrmGrayline::RefreshSpotDots()
{
    {
        std::lock_guard lock(RbnDotsLock);
        Map->ClearMarkers();
        const QString band = dmUtils && QsoFrequencyText ? dmUtils->BandFromFreq(QsoFrequencyText()) : QString();
        if (!band.isEmpty()) {
            const QColor weak = ColorToQColor(ReadInt(cRbn, QStringLiteral("10db"), 16777215));
            const QColor c20 = ColorToQColor(ReadInt(cRbn, QStringLiteral("20db"), 8388736));
            const QColor c30 = ColorToQColor(ReadInt(cRbn, QStringLiteral("30db"), 128));
            const QColor strong = ColorToQColor(ReadInt(cRbn, QStringLiteral("over30db"), 255));
            for (size_t i = 1; i < RbnDots.size(); ++i) {
                const TRBNList &dot = RbnDots[i];
                // Compared as text, so the band names from BandFromFreq and from GetBandFromFreq
                // in AddRbnSpot must be spelled alike.
                if (dot.Band.isEmpty() || dot.Band != band)
                    continue;
                const int s = dot.Strength;
                // The upper limit belongs to each step: 10 dB is weak, 11 to 20 take the second
                // colour, 21 to 30 the third and 31 to 100 the strong one. Values above 100 are
                // drawn as weak.
                const QColor color = s <= 10 ? weak : s <= 20 ? c20 : s <= 30 ? c30 : s <= 100 ? strong : weak;
                // Start and end are the same point, which makes it a dot. The kind tells exact
                // places (3) from country positions (2), and latitude is reversed as for the
                // paths.
                Map->AddMarker(dot.ExactLocation ? 3 : 2, dot.Lon, -dot.Lat, dot.Lon, -dot.Lat, dot.Spotter, color, 1);
            }
        }
    }
    update();
}

// Frees the slots of dots older than age seconds and redraws. With age 0 a dot goes once its stamp
// is at least one second old. The spotter's name stays in the slot, so its next spot lands there
// again.
void TfrmGrayline::PurgeSpotDots(qint64 age)
{
    // RefreshSpotDots takes the same lock again while it is held here, so RbnDotsLock has to be a
    // recursive mutex.
    std::lock_guard lock(RbnDotsLock);
    const qint64 now = DotsClock();
    for (size_t i = 1; i < RbnDots.size(); ++i)
        if (now - RbnDots[i].Time > age)
            RbnDots[i].Band.clear();
    RefreshSpotDots();
}

void TfrmGrayline::tmrSpotDotsTimer()
{
    // Stopped during the work and restarted at the end, so a slow pass does not make ticks pile
    // up.
    tmrSpotDots.stop();
    --SpotDotsCountdown;
    // The purge runs once per period, not on each tick. With 60 stored, a dot that is just under
    // 60 seconds old at one purge stays until the next, so it can be shown for almost two minutes.
    if (SpotDotsCountdown < 1) {
        SpotDotsCountdown = ReadInt(cRbn, QStringLiteral("deleteAfter"), 60);
        PurgeSpotDots(SpotDotsCountdown);
    }
    // Shown again on each tick, so any other message in the bar soon gives way to the connection
    // status.
    ui->sbGrayLine->showMessage(StatusText);
    const bool ownOn = RbnConnection == OwnRbnConnection && OwnSwitchedOn();
    ui->acConnect->setText(ownOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect to RBN"));
    // Linking is blocked while the own connection is on, the counterpart of SetLinkedToMain, which
    // disables Connect while linked.
    ui->acLinkToRbnMonitor->setEnabled(!ownOn);
    RefreshSpotDots();
    tmrSpotDots.start();
}
