/*
 * Shows where an antenna rotator points and sends it to a new heading. InitializeRotor builds a
 * client from the settings of the chosen rotator; a timer then polls it for the azimuth, while its
 * signals bring the limits and the panel colour. Commands go the other way, from the buttons and
 * the edit field to the client, and do nothing without one. Some steps process events while they
 * wait, so Busy keeps those steps from starting inside each other, and a QPointer tells afterwards
 * whether the window still exists. Other parts of the program are reached through hooks that may
 * be unset.
 */
#include "station/frmRotControl.h"
#include "station/EventWait.h"

#include "ui_frmRotControl.h"

#include "core/Locator.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

const QString cROT = QStringLiteral("ROT");

// The name poll becomes the key poll_win.
QString Key(const char *name)
{
    return QString::fromLatin1(name) + QStringLiteral("_win");
}

// Without settings the answer is false, even where the caller's default is true.
bool Flag(const char *name, bool def = false)
{
    return ConfigIni && ConfigIni->ReadBool(cROT, Key(name), def);
}

void WriteFlag(const char *name, bool on)
{
    if (ConfigIni)
        ConfigIni->WriteBool(cROT, Key(name), on);
}

// A null colour removes the style sheet, which gives the widget its normal look back.
void SetFontLook(QWidget *w, const char *colour, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
    w->setStyleSheet(colour ? QStringLiteral("color: %1;").arg(QLatin1String(colour)) : QString());
}

} // namespace

TfrmRotControl::TfrmRotControl(QWidget *owner)
    : QMainWindow(owner), ui(std::make_unique<Ui::TfrmRotControl>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmRotControl"));
    tmrRotor = new QTimer(this);
    tmrRotor->setObjectName(QStringLiteral("tmrRotor"));
    // Just a starting value. InitializeRotor sets the configured interval and starts the timer.
    tmrRotor->setInterval(500);
    tmrStopRot = new QTimer(this);
    tmrStopRot->setObjectName(QStringLiteral("tmrStopRot"));
    // Limits a turn by button to 15 seconds: Turn starts this timer, and its timeout acts like a
    // press on Stop.
    tmrStopRot->setInterval(15000);
    // Makes a slot without parameters from a member function, so it also fits signals that carry
    // an argument, such as triggered(bool).
    auto guarded = [this](auto handler) { return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); }; };
    connect(tmrRotor, &QTimer::timeout, this, guarded(&TfrmRotControl::UpdateAzimuth));
    connect(tmrStopRot, &QTimer::timeout, this, guarded(&TfrmRotControl::btnStopClick));
    connect(ui->mnuDirbtns, &QAction::triggered, this, guarded(&TfrmRotControl::mnuDirbtnsClick));
    connect(ui->mnuMinMax, &QAction::triggered, this, guarded(&TfrmRotControl::mnuMinMaxClick));
    connect(ui->mnuStopbtn, &QAction::triggered, this, guarded(&TfrmRotControl::mnuStopbtnClick));
    connect(ui->mnuPreferences, &QAction::triggered, this, guarded(&TfrmRotControl::mnuPreferencesClick));
    // clicked comes only from the user. Setting the buttons in code, as InitRotator does, does not
    // start InitializeRotor a second time.
    connect(ui->rbRotor1, &QRadioButton::clicked, this, guarded(&TfrmRotControl::rbRotorClick));
    connect(ui->rbRotor2, &QRadioButton::clicked, this, guarded(&TfrmRotControl::rbRotorClick));
    connect(ui->btnShortP, &QPushButton::clicked, this, guarded(&TfrmRotControl::btnShortPClick));
    connect(ui->btnLongP, &QPushButton::clicked, this, guarded(&TfrmRotControl::btnLongPClick));
    connect(ui->btnLeft, &QPushButton::clicked, this, guarded(&TfrmRotControl::btnLeftClick));
    connect(ui->btnRight, &QPushButton::clicked, this, guarded(&TfrmRotControl::btnRightClick));
    connect(ui->btnStop, &QPushButton::clicked, this, guarded(&TfrmRotControl::btnStopClick));
    ui->edtAzimuth->installEventFilter(this);
    connect(ui->edtAzimuth, &QLineEdit::textEdited, this, guarded(&TfrmRotControl::edtAzimuthLimit));
    ui->gbAzimuth->installEventFilter(this);
    ui->lblAzimuth->installEventFilter(this);
    // Opening a log selects the rotator it was last used with.
    TdmData::LogOpenHooks.InitRotator = [this] {
        const bool first = Flag("Use1", true);
        ui->rbRotor1->setChecked(first);
        ui->rbRotor2->setChecked(!first);
        InitializeRotor();
    };
}

TfrmRotControl::~TfrmRotControl()
{
    // The client goes first, while the widgets that its signals write to still exist. The hook has
    // to be cleared as well, because it holds this pointer.
    rotor.reset();
    TdmData::LogOpenHooks.InitRotator = nullptr;
    if (frmRotControl == this)
        frmRotControl = nullptr;
}

void TfrmRotControl::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmRotControl::closeEvent(QCloseEvent *event)
{
    // Closing stores just the placement; this handler leaves the client and the timers alone.
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    });
    QMainWindow::closeEvent(event);
}

void TfrmRotControl::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        RunGuarded(this, [] {
            if (NewQSO.FocusCallField)
                NewQSO.FocusCallField();
        });
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

bool TfrmRotControl::eventFilter(QObject *watched, QEvent *event)
{
    // Set inside the guarded lambda and read after it, because the filter must return its answer
    // from outside.
    bool swallow = false;
    RunGuarded(this, [&] {
        // The heading can be clicked on the label or anywhere in the box around it.
        if (watched == ui->gbAzimuth || watched == ui->lblAzimuth) {
            if (event->type() == QEvent::MouseButtonRelease)
                lblAzimuthClick();
            return;
        }
        if (watched != ui->edtAzimuth)
            return;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Keys without text, such as the arrows, are not tested and reach the field.
            if (!text.isEmpty() && !edtAzimuthKeyPress(text.at(0)))
                swallow = true;
            break;
        }
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                edtAzimuthEnter();
            break;
        }
        // A click in the open field sends the heading, just as Enter does.
        case QEvent::MouseButtonRelease:
            edtAzimuthEnter();
            break;
        case QEvent::Leave:
            edtAzimuthMouseLeave();
            break;
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(event);
            edtAzimuthMouseWheel(wheel->angleDelta().y() > 0, wheel->modifiers());
            // The wheel is used up here, so neither the field nor a widget behind it acts on the
            // same turn.
            swallow = true;
            break;
        }
        default:
            break;
        }
    });
    return swallow || QMainWindow::eventFilter(watched, event);
}

void TfrmRotControl::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    if (ConfigIni) {
        ui->rbRotor1->setText(ConfigIni->ReadString(QStringLiteral("ROT1"), Key("Desc"), QStringLiteral("Rotor 1")));
        ui->rbRotor2->setText(ConfigIni->ReadString(QStringLiteral("ROT2"), Key("Desc"), QStringLiteral("Rotor 2")));
    }
    const bool dir = Flag("DirBtns");
    ui->btnLeft->setVisible(dir);
    ui->btnRight->setVisible(dir);
    ui->mnuDirbtns->setChecked(dir);
    const bool minMax = Flag("MinMax");
    ui->pnlMinMax->setVisible(minMax);
    ui->mnuMinMax->setChecked(minMax);
    const bool stop = Flag("Stopbtn");
    ui->btnStop->setVisible(stop);
    ui->mnuStopbtn->setChecked(stop);
    ui->gbAzimuth->setMinimumHeight(minMax ? 70 : 50);
    // A heading from 0 to 360 differs from -1, so the next poll draws the beam again even if the
    // antenna has not moved.
    LastBeamAzimuth = -1;
}

void TfrmRotControl::mnuDirbtnsClick()
{
    const bool on = ui->mnuDirbtns->isChecked();
    ui->btnLeft->setVisible(on);
    ui->btnRight->setVisible(on);
    WriteFlag("DirBtns", on);
}

void TfrmRotControl::mnuMinMaxClick()
{
    const bool on = ui->mnuMinMax->isChecked();
    ui->gbAzimuth->setMinimumHeight(on ? 70 : 50);
    ui->pnlMinMax->setVisible(on);
    WriteFlag("MinMax", on);
}

void TfrmRotControl::mnuStopbtnClick()
{
    const bool on = ui->mnuStopbtn->isChecked();
    ui->btnStop->setVisible(on);
    WriteFlag("Stopbtn", on);
}

void TfrmRotControl::mnuPreferencesClick()
{
    if (ConfigIni)
        ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 6);
    if (NewQSO.Preferences)
        NewQSO.Preferences();
}

void TfrmRotControl::rbRotorClick()
{
    if (Busy)
        return;
    // Saved so that InitRotator picks the same rotator when a log is opened next time.
    WriteFlag("Use1", ui->rbRotor1->isChecked());
    InitializeRotor();
}

// Replaces the current client with one for the selected rotator. True means that the settings were
// usable and a connection was tried, not that it succeeded; false means busy, no settings, no
// numeric model or a window that is gone.
bool TfrmRotControl::InitializeRotor()
{
    if (Busy)
        return false;
    Busy = true;
    QPointer<TfrmRotControl> self(this);
    // The old client is destroyed before a new one is made, and waiting events are handled in
    // between. One of them may destroy this window, so no member may be touched before self is
    // checked.
    if (rotor) {
        rotor.reset();
        QCoreApplication::processEvents();
        if (!self)
            return false;
    }
    tmrRotor->stop();
    SetPanelColour(TRotPanelColour::Default);
    // The way out once Busy is set and the window still exists. A plain return would leave Busy on
    // and block the rotator buttons from then on.
    auto done = [&](bool result) {
        if (self)
            Busy = false;
        return result;
    };
    if (!ConfigIni)
        return done(false);
    // Picks the section: ROT1 or ROT2.
    const QString n = ui->rbRotor1->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    const QString section = cROT + n;
    bool isNumber = false;
    const int model = ConfigIni->ReadString(section, Key("model"), QString()).trimmed().toInt(&isNumber);
    // An empty or non-numeric model counts as no rotator. The poll timer stays stopped and there
    // is no client.
    if (!isNumber)
        return done(false);
    auto client = std::make_unique<TRotControl>();
    client->DebugMode = dmData && dmData->DebugLevel > 0;
    client->RotId = static_cast<uint16_t>(model);
    client->RotNr = n.toInt();
    int port = ConfigIni->ReadInteger(section, Key("RotCtldPort"), 4533);
    // A port outside 1024 to 65534 falls back to the default, so 80 becomes 4533. The range also
    // makes the later cast to 16 bits lossless.
    if (port < 1024 || port > 65534)
        port = 4533;
    int poll = ConfigIni->ReadInteger(section, Key("poll"), 500);
    // Same rule for the interval in milliseconds: 5 becomes 500.
    if (poll < 10 || poll > 60000)
        poll = 500;
    client->RotCtldPath = ConfigIni->ReadString(cROT, Key("RotCtldPath"),
                                                dmUtils ? dmUtils->DefaultRotctldPath() : QString());
    client->RotCtldArgs = dmUtils ? dmUtils->RotctldArguments(n.toInt()) : QString();
    client->RunRotCtld = ConfigIni->ReadBool(section, Key("RunRotCtld"), false);
    client->RotDevice = ConfigIni->ReadString(section, Key("device"), QString());
    client->RotCtldPort = static_cast<uint16_t>(port);
    client->RotCtldHost = ConfigIni->ReadString(section, Key("host"), QStringLiteral("localhost"));
    client->RotPoll = static_cast<uint16_t>(poll);
    // Connected before Connect() so that a signal sent during the connection already reaches the
    // window.
    connect(client.get(), &TRotControl::SynROT, this, &TfrmRotControl::SynROT);
    connect(client.get(), &TRotControl::PanelColourChanged, this, &TfrmRotControl::SetPanelColour);
    tmrRotor->setInterval(poll);
    // Runs even if the connection fails; UpdateAzimuth then finds no client and shows 0.0.
    tmrRotor->start();
    const bool connected = client->Connect();
    // The window may be gone by now. The client is still a local variable, so it is released on
    // this return too.
    if (!self)
        return false;
    // A client that could not connect is dropped at the end of the function, and rotor stays
    // empty.
    if (connected)
        rotor = std::move(client);
    return done(true);
}

void TfrmRotControl::SetPanelColour(TRotPanelColour colour)
{
    switch (colour) {
    case TRotPanelColour::Error:
        // The selector names the panel, so the colour does not spread to the buttons on it.
        ui->pnlBtns->setStyleSheet(QStringLiteral("QFrame#pnlBtns { background-color: red; }"));
        break;
    case TRotPanelColour::Clamped:
        ui->pnlBtns->setStyleSheet(QStringLiteral("QFrame#pnlBtns { background-color: yellow; }"));
        break;
    default:
        ui->pnlBtns->setStyleSheet(QString());
    }
    ui->pnlBtns->setProperty("panelColour", static_cast<int>(colour));
    // Paints at once instead of waiting for the event loop.
    ui->pnlBtns->repaint();
}

void TfrmRotControl::SynROT(double az, double azMin, double azMax, bool useMinMax)
{
    ui->lblAzmin->setText(QString::number(azMin, 'f', 0));
    ui->lblAzmax->setText(QString::number(azMax, 'f', 0));
    // The range is set before the value, so the value is measured against the new limits.
    ui->pbAz->setRange(static_cast<int>(std::lround(azMin)), static_cast<int>(std::lround(azMax)));
    // A rotator with a range from -180 to 180 needs headings past 180 as negative numbers: 270
    // becomes -90, which fits the bar.
    if (useMinMax && azMin < 0 && az > 180)
        az -= 360;
    ui->pbAz->setValue(static_cast<int>(std::lround(az)));
}

// Runs on each poll. The label is written with one decimal; the beam is drawn again only when the
// whole degree has changed.
void TfrmRotControl::UpdateAzimuth()
{
    double az = 0;
    if (rotor) {
        az = rotor->GetAzimuth();
        // Cuts off the fraction: 123.2 and 123.9 both count as 123 and cause no new drawing
        // between them.
        const int whole = static_cast<int>(std::trunc(az));
        if (BeamShown && BeamShown() && whole != LastBeamAzimuth && DrawBeam) {
            const int length = ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("Program"),
                                                                  QStringLiteral("GraylineGBeamLineLength"), 1500)
                                         : 1500;
            // Both stay 0 if no locator is available.
            TFixedDegrees lat = 0, lon = 0;
            if (NewQSO.MyLocator)
                LocatorToCoordinates(NewQSO.MyLocator(), lat, lon);
            // The coordinates are fixed-point numbers in ten-thousandths of a degree, so 501234 is
            // 50.1234. Longitude goes first.
            DrawBeam(lon / 10000.0, lat / 10000.0, length, whole);
            // Remembered only after drawing, so a beam that was hidden meanwhile is drawn as soon
            // as it is shown.
            LastBeamAzimuth = whole;
        }
    }
    ui->lblAzimuth->setText(QString::number(az, 'f', 1));
}

// Opens the edit field with the heading now on the label, which may carry a decimal such as 123.4.
void TfrmRotControl::lblAzimuthClick()
{
    ui->edtAzimuth->setText(ui->lblAzimuth->text());
    ui->edtAzimuth->setFont(ui->lblAzimuth->font());
    ui->edtAzimuth->setVisible(true);
    ui->edtAzimuth->setFocus();
    ui->edtAzimuth->setCursorPosition(ui->edtAzimuth->text().size());
}

bool TfrmRotControl::edtAzimuthKeyPress(QChar key)
{
    const ushort code = key.unicode();
    // Besides digits this lets through Delete (127) and codes below 20, among them Backspace (8),
    // Tab (9) and Enter (13). A point or a minus sign is refused.
    const bool accepted = (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || code == 127 || code < 20;
    return accepted;
}

// Checked once the key is in the text: checking before it would let a
// fourth digit through ("360" then "9").
void TfrmRotControl::edtAzimuthLimit()
{
    bool ok = false;
    const int value = ui->edtAzimuth->text().toInt(&ok);
    // 3609 becomes 360. setText does not send textEdited, so this does not call itself. Text that
    // is no whole number, such as 123.4, stays.
    if (ok && (value < 0 || value > 360))
        ui->edtAzimuth->setText(QString::number(std::clamp(value, 0, 360)));
}

// Sends the heading and hides the field; an empty field is just hidden. WheelUsed is cleared
// first, so a Leave event that follows does not send it again.
void TfrmRotControl::edtAzimuthEnter()
{
    WheelUsed = false;
    const QString text = ui->edtAzimuth->text();
    if (rotor && !text.isEmpty())
        rotor->SetAzimuth(text);
    ui->edtAzimuth->setVisible(false);
}

// Headings set with the wheel are sent when the mouse leaves, so the rotator gets one order and
// not one for each notch.
void TfrmRotControl::edtAzimuthMouseLeave()
{
    if (WheelUsed)
        edtAzimuthEnter();
}

void TfrmRotControl::edtAzimuthMouseWheel(bool up, Qt::KeyboardModifiers modifiers)
{
    WheelUsed = true;
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // The step is 1, 10 with Shift or 100 with Ctrl. The comparison is exact, so Shift and Ctrl
    // together give 1 again.
    int step = held == Qt::ShiftModifier ? 10 : held == Qt::ControlModifier ? 100 : 1;
    if (!up)
        step = -step;
    QString text = ui->edtAzimuth->text();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Drops the decimals taken over from the label, because toInt would fail on 123.4.
    if (dot >= 0)
        text = text.left(dot);
    bool ok = false;
    int value = text.toInt(&ok);
    if (ok) {
        value += step;
        // Passing an end jumps to the other end and does not carry the rest: 355 plus 10 gives 0,
        // and 5 minus 10 gives 360.
        if (value > 360)
            value = 0;
        if (value < 0)
            value = 360;
        text = QString::number(value);
    }
    ui->edtAzimuth->setText(text);
}

void TfrmRotControl::btnShortPClick()
{
    const QString az = NewQSO.LastAzimuth ? NewQSO.LastAzimuth() : QString();
    if (rotor && !az.isEmpty())
        rotor->SetAzimuth(az);
}

void TfrmRotControl::btnLongPClick()
{
    const QString text = NewQSO.LastAzimuth ? NewQSO.LastAzimuth() : QString();
    if (!rotor || text.isEmpty())
        return;
    bool ok = false;
    double a = text.trimmed().toDouble(&ok);
    if (!ok)
        return;
    // The opposite direction, kept within 0 to 360: 90 becomes 270, 200 becomes 20 and 180 becomes
    // 360.
    a = a > 180 ? a - 180 : a + 180;
    rotor->SetAzimuth(TRotControl::FormatAzimuth(a));
}

// Stops the current movement, waits 100 ms and then starts the new direction. Busy keeps Stop,
// another turn and a change of rotator out during the wait.
void TfrmRotControl::Turn(bool right)
{
    if (!rotor || Busy)
        return;
    Busy = true;
    QPointer<TfrmRotControl> self(this);
    rotor->StopRot();
    tmrStopRot->stop();
    WaitProcessingEvents(100);
    if (!self)
        return;
    Busy = false;
    // Tested again because events ran during the wait.
    if (!rotor)
        return;
    right ? rotor->MoveRight() : rotor->MoveLeft();
    // Started only now, so each turn gets its full 15 seconds.
    tmrStopRot->start();
    SetFontLook(right ? ui->btnRight : ui->btnLeft, "green", true);
    SetFontLook(right ? ui->btnLeft : ui->btnRight, nullptr, false);
}

void TfrmRotControl::btnLeftClick()
{
    Turn(false);
}

void TfrmRotControl::btnRightClick()
{
    Turn(true);
}

// Serves both the button and the timeout of tmrStopRot. The button stays red for about 300 ms to
// show that the stop was sent.
void TfrmRotControl::btnStopClick()
{
    if (Busy)
        return;
    Busy = true;
    QPointer<TfrmRotControl> self(this);
    SetFontLook(ui->btnStop, "red", true);
    // The timer repeats, so left running it would send a stop every 15 seconds.
    tmrStopRot->stop();
    if (rotor)
        rotor->StopRot();
    SetFontLook(ui->btnLeft, nullptr, false);
    SetFontLook(ui->btnRight, nullptr, false);
    // Lets the red button appear before the wait begins.
    QCoreApplication::processEvents();
    WaitProcessingEvents(300);
    // Events may have destroyed the window, and then not even Busy may be reset. The same holds
    // after the next round of events.
    if (!self)
        return;
    QCoreApplication::processEvents();
    if (!self)
        return;
    SetFontLook(ui->btnStop, nullptr, false);
    Busy = false;
}
