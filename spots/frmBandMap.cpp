/*
 * Shows spotted stations as coloured lines in a memo and hands clicks on them to OnSpotClick. New
 * spots and worked notices are queued in PendingItems and WorkedItems under ItemsLock rather than
 * written to the table Items. SyncShowItems copies the table under that lock, leaves out what the
 * band and mode rules hide, draws the rest and notes each drawn text in DrawnTexts, by which
 * MemoLineClick finds the slot again. Redraws are skipped while the window is active. The table
 * can be saved to a file, and loading it queues the lines like fresh spots.
 */
#include "spots/frmBandMap.h"

#include "ui_frmBandMap.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/BandMapThread.h"
#include "spots/RbnLogCache.h"
#include "spots/XplanetMarker.h"
#include "spots/frmBandMapFilter.h"
#include "data/HelpPage.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSaveFile>
#include <QTextStream>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString cBandMap = QStringLiteral("BandMap");
const QString cFilter = QStringLiteral("BandMapFilter");

int DebugLevel()
{
    return dmData ? dmData->DebugLevel : 0;
}

} // namespace

// NowUtc, when set, replaces the system clock, so item times follow it as well.
QDateTime TfrmBandMap::LocalNow()
{
    const QDateTime utc = TdmUtils::NowUtc ? TdmUtils::NowUtc() : QDateTime::currentDateTimeUtc();
    return utc.toLocalTime();
}

// The worker starts last, once the memo, the click handler and the cleared table are in place for
// it to use.
TfrmBandMap::TfrmBandMap(QWidget *owner) : QWidget(owner, Qt::Tool), ui(std::make_unique<Ui::TfrmBandMap>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmBandMap"));
    ui->tbtnFilter->setDefaultAction(ui->acFilter);
    ui->tbtnFont->setDefaultAction(ui->acFont);
    ui->tbtnClear->setDefaultAction(ui->acClear);
    ui->tbtnHelp->setDefaultAction(ui->acHelp);
    ui->tbtnTools->setDefaultAction(ui->acFilterSettings);
    connect(ui->acFilter, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acFilterExecute(); }); });
    connect(ui->acFont, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acFontExecute(); }); });
    connect(ui->acClear, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acClearExecute(); }); });
    connect(ui->acHelp, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acHelpExecute(); }); });
    connect(ui->acFilterSettings, &QAction::triggered, this,
            [this] { ShowNotAvailable(ui->acFilterSettings->text(), this); });

    Memo = new TcolorMemo(ui->pnlBandMap);
    ui->pnlBandMap->layout()->addWidget(Memo);
    // Following the last line hid the lowest frequencies of a full view
    // and took the view back down at every redraw; the redraw keeps the
    // user's place instead.
    Memo->AutoScroll = false;
    Memo->SetLanguage(1);
    // The memo reports the row only; button and modifier keys make no difference here.
    Memo->OnLineClick = [this](int line, Qt::MouseButton, Qt::KeyboardModifiers) {
        RunGuarded(this, [this, line] { MemoLineClick(line); });
    };
    for (TBandMapItem &item : Items)
        item.Freq = 0;
    Memo->Clear();
    BandMapThread = new TBandMapThread(this);
    BandMapThread->start();
}

// The worker must have ended before the table, lock and memo go. It is deleted here by hand,
// because as a child object it would otherwise live until the base class destructor, after this
// class's members are gone.
TfrmBandMap::~TfrmBandMap()
{
    if (BandMapThread) {
        // The worker gives up a redraw it waits for once stopped.
        BandMapThread->Stop();
        BandMapThread->wait();
        delete BandMapThread;
        BandMapThread = nullptr;
    }
}

// The column widths are read at each call, so a changed width shows in spots added later, while
// items already in the table keep their text.
QString TfrmBandMap::FormatItemText(double freqKHz, const QString &call, bool starred, const QString &split) const
{
    const int freqWidth = ConfigIni ? ConfigIni->ReadInteger(cFilter, QStringLiteral("FreqWidth"), 12) : 12;
    const int callWidth = ConfigIni ? ConfigIni->ReadInteger(cFilter, QStringLiteral("CallWidth"), 12) : 12;
    return FormatBandMapText(freqKHz, call, starred, split, freqWidth, callWidth);
}

void TfrmBandMap::AddToBandMap(double freqKHz, const QString &call, const QString &mode, const QString &band,
                               const QString &split, double latitude, double longitude, quint32 textColor,
                               quint32 backColor, bool starred, bool lotw, bool eqsl)
{
    TBandMapItem item;
    // Adds at most 99e-9 kHz, so that spots on one frequency rarely compare equal. This is far
    // below the 0.1 Hz steps used for clicks and the rig marker, and the displayed text is made
    // from the plain frequency.
    item.Freq = freqKHz + double(QRandomGenerator::global()->bounded(100)) * 1e-9;
    item.Call = call;
    item.Mode = mode;
    item.Band = band;
    item.SplitInfo = split;
    item.Lat = latitude;
    item.Long = longitude;
    item.Color = textColor;
    item.BgColor = backColor;
    const QDateTime now = LocalNow();
    item.Time = LocalToDays(now);
    item.Starred = starred;
    item.LoTW = lotw;
    item.eQSL = eqsl;
    item.Text = FormatItemText(freqKHz, call, starred, split);
    // Comes after every text field is set, and before the item is shared.
    item.CutTexts();
    {
        // Only the hand-over needs the lock; the configuration reads and formatting above stay
        // outside it.
        std::lock_guard lock(ItemsLock);
        PendingItems.push_back(std::move(item));
    }
    if (DebugLevel() > 0)
        ConsoleWriteLine(now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" add to bandmap ") + call);
}

// The notice carries only call, mode and band. The texts are cut as in AddToBandMap, so that they
// can be compared with stored items.
void TfrmBandMap::AddWorked(const QString &call, const QString &mode, const QString &band)
{
    TBandMapItem notice;
    notice.Call = call;
    notice.Mode = mode;
    notice.Band = band;
    notice.CutTexts();
    std::lock_guard lock(ItemsLock);
    WorkedItems.push_back(std::move(notice));
}

// Everything is read into locals first and then stored in one go under ItemsLock, so another
// holder of the lock sees either the old settings or the new ones, not a mixture.
void TfrmBandMap::LoadSettings()
{
    if (!ConfigIni)
        return;
    const int first = ConfigIni->ReadInteger(cBandMap, QStringLiteral("FirstAging"), 5);
    const int second = ConfigIni->ReadInteger(cBandMap, QStringLiteral("SecondAging"), 8);
    const int gone = ConfigIni->ReadInteger(cBandMap, QStringLiteral("Disep"), 12);
    const bool band = ConfigIni->ReadBool(cBandMap, QStringLiteral("OnlyActiveBand"), false);
    const bool mode = ConfigIni->ReadBool(cBandMap, QStringLiteral("OnlyActiveMode"), false);
    const bool member = ConfigIni->ReadBool(cBandMap, QStringLiteral("ShowMembership"), false);
    const bool xplanet = ConfigIni->ReadInteger(QStringLiteral("xplanet"), QStringLiteral("ShowFrom"), 0) == 1;
    // Later switches win: with ShowAll and NoWkdDate both on, the result is 2. With all three off
    // it stays -1 and WorkedFilter keeps its value.
    int filter = -1;
    if (ConfigIni->ReadBool(cFilter, QStringLiteral("ShowAll"), true))
        filter = 0;
    if (ConfigIni->ReadBool(cFilter, QStringLiteral("NoWkdHour"), false))
        filter = 1;
    if (ConfigIni->ReadBool(cFilter, QStringLiteral("NoWkdDate"), false))
        filter = 2;
    const int hours = ConfigIni->ReadInteger(cFilter, QStringLiteral("LastHours"), 48);
    const QString date = ConfigIni->ReadString(cFilter, QStringLiteral("LastDate"), QString());
    const QString time = ConfigIni->ReadString(cFilter, QStringLiteral("LastTime"), QString());
    const bool lotw = ConfigIni->ReadBool(cFilter, QStringLiteral("OnlyLoTW"), false);
    const bool eqsl = ConfigIni->ReadBool(cFilter, QStringLiteral("OnlyeQSL"), false);

    std::lock_guard lock(ItemsLock);
    // The settings are multiplied by 60: the defaults 5, 8 and 12 become 300, 480 and 720.
    FirstAging = first * 60;
    SecondAging = second * 60;
    Disappear = gone * 60;
    OnlyActiveBand = band;
    OnlyActiveMode = mode;
    ShowMembership = member;
    XplanetExport = xplanet;
    if (filter >= 0)
        WorkedFilter = filter;
    LastHours = hours;
    LastDate = date;
    LastTime = time;
    OnlyLoTW = lotw;
    OnlyeQSL = eqsl;
    XplanetFile = HomeFile(QStringLiteral("xplanet/marker"));
}

// The memo's font is set after the window's general font, so the band map's own choice is applied
// last. The font is a local object because SetFont may rename it.
void TfrmBandMap::LoadFonts()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    QFont font(ConfigIni ? ConfigIni->ReadString(cBandMap, QStringLiteral("BandFont_win"), QStringLiteral("Courier New"))
                         : QStringLiteral("Courier New"),
               ConfigIni ? ConfigIni->ReadInteger(cBandMap, QStringLiteral("FontSize_win"), 8) : 8);
    Memo->SetFont(font);
}

QString TfrmBandMap::HomeFile(const QString &name) const
{
    // The name is appended without a separator, so HomeDir has to end with one.
    return (dmData ? dmData->HomeDir : QString()) + name;
}

// Returns the rule that hides the item, or an empty text when it is shown. The same text labels
// the count in the status line. Band is tested before mode, so an item failing both counts once,
// under the band rule. While the rig's band or mode is unknown, that rule hides nothing.
QString TfrmBandMap::SlotHiddenBy(const TBandMapItem &item) const
{
    if (OnlyActiveBand && !RigBand.isEmpty() && item.Band != RigBand)
        return QStringLiteral("Show only active band");
    if (OnlyActiveMode && !RigMode.isEmpty() && !BandMapModeMatches(RigMode, item.Mode))
        return QStringLiteral("Show only active mode");
    return QString();
}

bool TfrmBandMap::SlotShown(const TBandMapItem &item) const
{
    return !item.Free() && SlotHiddenBy(item).isEmpty();
}

namespace {

bool SameStation(const TfrmBandMap::THiddenSpot &hidden, const TBandMapItem &item)
{
    return hidden.Call == item.Call && hidden.Band == item.Band && hidden.Mode == item.Mode;
}

} // namespace

// The caller must hold ItemsLock. There is one entry per call, band and mode: a repeated spot
// renews its time and rule, so the station is counted once.
void TfrmBandMap::NoteHidden(const TBandMapItem &spot, const QString &rule)
{
    for (THiddenSpot &hidden : HiddenSpots)
        if (SameStation(hidden, spot)) {
            hidden.Time = spot.Time;
            hidden.Rule = rule;
            return;
        }
    HiddenSpots.push_back({spot.Call, spot.Mode, spot.Band, spot.Time, rule});
}

// Takes no lock itself, so the caller must hold ItemsLock.
void TfrmBandMap::ForgetHidden(const TBandMapItem &station)
{
    std::erase_if(HiddenSpots, [&station](const THiddenSpot &hidden) { return SameStation(hidden, station); });
}

void TfrmBandMap::AddHidden(const QString &call, const QString &mode, const QString &band, const QString &rule)
{
    TBandMapItem spot;
    spot.Call = call;
    spot.Mode = mode;
    spot.Band = band;
    // Without the cut, a long text would not equal the cut one in a stored item, and SameStation
    // would miss it.
    spot.CutTexts();
    spot.Time = LocalToDays(LocalNow());
    std::lock_guard lock(ItemsLock);
    NoteHidden(spot, rule);
}

QString TfrmBandMap::StatusText() const
{
    return Status;
}

// Three shown and two hidden by one rule give: 3 spots shown, 2 hidden: 2 by "Show only active
// band". With nothing hidden only "3 spots" is left.
void TfrmBandMap::ShowStatus(int shown, const std::vector<std::pair<QString, int>> &hidden)
{
    auto spots = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" spot") : QStringLiteral(" spots"));
    };
    int hiddenCount = 0;
    QStringList rules;
    for (const auto &[rule, n] : hidden) {
        hiddenCount += n;
        rules << QStringLiteral("%1 by \"%2\"").arg(n).arg(rule);
    }
    Status = hiddenCount == 0 ? spots(shown)
                              : spots(shown) + QStringLiteral(" shown, ") + QString::number(hiddenCount)
                                    + QStringLiteral(" hidden: ") + rules.join(QStringLiteral(", "));
    ui->lblStatus->setText(Status);
}

// Rebuilds the memo from a copy of the table. It touches widgets, so it belongs to the GUI thread.
void TfrmBandMap::SyncShowItems()
{
    // The active window is paused, so that lines do not move under the user's pointer.
    if (Active)
        return;
    const QString today = dmUtils ? dmUtils->GetUtcDateTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    // A copy, so a redraw asked for outside the worker's call reads a whole table.
    TBandMapItems items;
    // Rules in the order first met, with their counts.
    std::vector<std::pair<QString, int>> hidden;
    // A linear search is enough for the few rules and keeps the order in which they were met.
    auto count = [&hidden](const QString &rule) {
        for (auto &[name, n] : hidden)
            if (name == rule) {
                ++n;
                return;
            }
        hidden.emplace_back(rule, 1);
    };
    {
        // The lock covers only the copy and the count of hidden spots; drawing many lines must not
        // hold up threads that add spots.
        std::lock_guard lock(ItemsLock);
        items = Items;
        for (const THiddenSpot &spot : HiddenSpots)
            count(spot.Rule);
    }
    // The table is sorted by frequency, not appended to: the view stays
    // where the user scrolled it instead of jumping to the last line.
    const int top = Memo->VerticalBar()->value();
    // Holds back repainting until the matching false at the end, which is also reached after a
    // caught exception.
    Memo->DisableAutoRepaint(true);
    try {
        Memo->Clear();
        DrawnTexts.clear();
        for (int i = 1; i <= cBandMapSlots; ++i) {
            const TBandMapItem &item = items[i];
            if (item.Free())
                continue;
            if (const QString rule = SlotHiddenBy(item); !rule.isEmpty()) {
                count(rule);
                continue;
            }
            // Both sides are in tenths of a hertz, so 3000 is 0.3 kHz: a spot on 14025.0 is marked
            // with "|" while the rig is between 14024.7 and 14025.3.
            const bool atRig = std::llabs(RigFreq - std::llround(item.Freq * 10000.0)) <= 3000;
            QString line = (atRig ? QStringLiteral("|") : QStringLiteral(" ")) + item.Text;
            if (ShowMembership && dmData && dmData->RbnLogCache) {
                QString member;
                // An empty name with a true result means the answer is known and there is nothing
                // to show. Otherwise the check is queued, if a queue is set, and the line is drawn
                // without a name for now.
                if (dmData->RbnLogCache->PeekMember(item.Call, today, member)) {
                    if (!member.isEmpty())
                        line += QStringLiteral(" (") + member + QLatin1Char(')');
                } else if (QueueMemberCheck)
                    QueueMemberCheck(item.Call, today);
            }
            Memo->AddLine(line, item.Color, item.BgColor, item.Position);
            // Pushed together with the memo line, so that row n of the memo is entry n here. The
            // rig marker and the member name are left out, since MemoLineClick compares with the
            // item's own text.
            DrawnTexts.push_back(item.Text);
        }
        // The new list may be shorter: a view at 40 with a maximum of 25 ends at 25.
        Memo->VerticalBar()->setValue(std::min(top, Memo->VerticalBar()->maximum()));
        ShowStatus(int(DrawnTexts.size()), hidden);
        // The counter restarts at 1 after an export, so a file is written at every eleventh redraw
        // and not at each one.
        if (RedrawCount > 10) {
            if (XplanetExport)
                ExportXplanet();
            RedrawCount = 0;
        }
        ++RedrawCount;
    } catch (const std::exception &e) {
        ConsoleWriteLine(QStringLiteral("Band map redraw: ") + QString::fromUtf8(e.what()));
    }
    Memo->DisableAutoRepaint(false);
}

// Goes from the row to its drawn text and from there to a slot, because the table may have changed
// since the redraw. A station that has left the table gives no click.
void TfrmBandMap::MemoLineClick(int line)
{
    QString call, mode;
    qint64 freq = 0;
    int found = 0;
    {
        std::lock_guard lock(ItemsLock);
        if (line < 0 || line >= int(DrawnTexts.size()))
            return;
        const QString &text = DrawnTexts[size_t(line)];
        // Searches from the top, so of several slots with the same text the highest is taken.
        for (int i = cBandMapSlots; i >= 1; --i)
            if (!Items[i].Free() && Items[i].Text == text) {
                call = Items[i].Call;
                mode = Items[i].Mode;
                // Passed on in tenths of a hertz: 14025.0 kHz becomes 140250000.
                freq = std::llround(Items[i].Freq * 10000.0);
                found = i;
                break;
            }
        if (DebugLevel() > 0) {
            ConsoleWriteLine(QStringLiteral("Band map click on line ") + QString::number(line)
                             + QStringLiteral(", slot ") + QString::number(found));
            for (int i = 1; i <= cBandMapSlots; ++i)
                ConsoleWriteLine(QString::number(i) + QLatin1Char(' ') + QString::number(Items[i].Freq, 'f', 3)
                                 + QLatin1Char(' ') + Items[i].Call + QLatin1Char(' ')
                                 + QString::number(Items[i].Position));
        }
    }
    // Called after ItemsLock has been released, so the handler is free to add spots or start a
    // redraw.
    if (found && OnSpotClick)
        OnSpotClick(this, call, mode, freq);
}

// Writes the visible spots in table order, up to LastSpots of them. The file is replaced as a
// whole, so lines added by other means do not survive.
void TfrmBandMap::ExportXplanet()
{
    if (!ConfigIni)
        return;
    const QString section = QStringLiteral("xplanet");
    const bool defColor = ConfigIni->ReadBool(section, QStringLiteral("UseDefColor"), true);
    const TColor color = TColor(ConfigIni->ReadInteger(section, QStringLiteral("color"), 0xFFFFFF));
    int left = ConfigIni->ReadInteger(section, QStringLiteral("LastSpots"), 20);
    QStringList lines;
    if (ConfigIni->ReadBool(section, QStringLiteral("ShowOwnPos"), false)) {
        const QString loc = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
        TFixedDegrees lat = 0, lon = 0;
        // The own position is written only for a valid locator. It comes first and does not count
        // against the LastSpots limit.
        if (IsLocatorValid(loc) && LocatorToCoordinates(CompleteLocator(loc), lat, lon))
            lines << XplanetMarkerLine(double(lat) / 10000.0, double(lon) / 10000.0,
                                       ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"),
                                                             QString()),
                                       color);
    }
    TBandMapItems items;
    {
        std::lock_guard lock(ItemsLock);
        items = Items;
    }
    for (int i = 1; i <= cBandMapSlots && left > 0; ++i) {
        const TBandMapItem &item = items[i];
        if (!SlotShown(item))
            continue;
        // The spot's own colour is used only when the default colour is switched off.
        lines << XplanetMarkerLine(item.Lat, item.Long, item.Call, defColor ? color : item.Color);
        --left;
    }
    const QString file = XplanetFile.isEmpty() ? HomeFile(QStringLiteral("xplanet/marker")) : XplanetFile;
    // A missing folder or locked file: the next export tries again.
    WriteMarkerLines(file, lines);
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed save leaves
// the earlier list intact. Free slots get a line too.
void TfrmBandMap::SaveBandMapItemsToFile(const QString &fileName)
{
    std::lock_guard lock(ItemsLock);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EBandMapFileError(fileName + QStringLiteral(": ") + file.errorString());
    QByteArray data;
    for (int i = 1; i <= cBandMapSlots; ++i)
        data += BandMapFileLine(Items[i]).toUtf8() + "\r\n";
    if (file.write(data) != data.size() || !file.commit()) {
        // Fetched before cancelWriting, so that the message still describes the failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        throw EBandMapFileError(fileName + QStringLiteral(": ") + error);
    }
}

// A missing file is no error and leaves the view alone. Accepted lines go to PendingItems rather
// than into the table, and appear once they have been taken over and redrawn.
void TfrmBandMap::LoadBandMapItemsFromFile(const QString &fileName)
{
    if (!QFile::exists(fileName))
        return;
    QFile file(fileName);
    Memo->DisableAutoRepaint(true);
    // Resumes repainting on every way out, including the throws below. It is declared before the
    // lock and so destroyed after it: the repaint happens with ItemsLock already released.
    struct TResume
    {
        TcolorMemo *Memo;
        ~TResume() { Memo->DisableAutoRepaint(false); }
    } resume{Memo};
    std::lock_guard lock(ItemsLock);
    Memo->Clear();
    DrawnTexts.clear();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EBandMapFileError(fileName + QStringLiteral(": ") + file.errorString());
    QTextStream in(&file);
    int accepted = 0;
    while (!in.atEnd() && accepted < cBandMapSlots) {
        const QString line = in.readLine();
        std::optional<TBandMapItem> item = ParseBandMapFileLine(line);
        if (!item)
            continue;
        // Numbers the accepted lines from 0 without gaps, since rejected lines do not count.
        item->Position = quint16(accepted);
        PendingItems.push_back(std::move(*item));
        ++accepted;
    }
    // A read error also ends the loop above, so it is told apart from a normal end here. Lines
    // accepted before it stay queued.
    if (file.error() != QFileDevice::NoError)
        throw EBandMapFileError(fileName + QStringLiteral(": ") + file.errorString());
}

// Sets the flag that makes SyncShowItems return at once; the title tells the user why the list
// stands still.
void TfrmBandMap::FormActivate()
{
    Active = true;
    setWindowTitle(QStringLiteral("BM PAUSED!"));
}

void TfrmBandMap::FormDeactivate()
{
    Active = false;
    setWindowTitle(QStringLiteral("Band map"));
}

void TfrmBandMap::changeEvent(QEvent *event)
{
    // The event comes for gaining and for losing activation, so the window is asked which of the
    // two it was.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
    QWidget::changeEvent(event);
}

// The placement is restored before the base class handles the event.
void TfrmBandMap::showEvent(QShowEvent *event)
{
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->RestoreWindowPlacement(this);
    });
    QWidget::showEvent(event);
}

// The placement is stored before the list, so a failing list file does not cost the window its
// position. The list is saved only when Save in [BandMap] is on, which it is not by default.
void TfrmBandMap::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
        if (ConfigIni && ConfigIni->ReadBool(cBandMap, QStringLiteral("Save"), false))
            SaveBandMapItemsToFile(HomeFile(QStringLiteral("bandmap.csv")));
    });
    event->accept();
}

// Escape takes the user back to the call field of the QSO window, when that link is set, and goes
// no further.
void TfrmBandMap::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TfrmBandMap::acFilterExecute()
{
    TfrmBandMapFilter dialog(this);
    // Only an accepted dialog leads to a fresh read of the settings; the new rules show at the
    // next redraw.
    if (dialog.exec() == QDialog::Accepted)
        LoadSettings();
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TfrmBandMap::acFontExecute()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    QFontDialog dlgFont(this);
    dlgFont.setObjectName(QStringLiteral("dlgFont"));
    dlgFont.setCurrentFont(
        QFont(ConfigIni->ReadString(cBandMap, QStringLiteral("BandFont_win"), QStringLiteral("Courier New")),
              ConfigIni->ReadInteger(cBandMap, QStringLiteral("FontSize_win"), 8)));
    // The choice is stored first, because LoadFonts reads it back from the configuration.
    if (dlgFont.exec() == QDialog::Accepted) {
        const QFont chosen = dlgFont.selectedFont();
        ConfigIni->WriteString(cBandMap, QStringLiteral("BandFont_win"), chosen.family());
        ConfigIni->WriteInteger(cBandMap, QStringLiteral("FontSize_win"), chosen.pointSize());
        LoadFonts();
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

// Empties the view, the table and the hidden list. DrawnTexts goes together with the memo lines,
// so that rows and texts still match.
void TfrmBandMap::acClearExecute()
{
    Memo->Clear();
    DrawnTexts.clear();
    for (int i = 1; i <= cBandMapSlots; ++i) {
        // Locked slot by slot, so waiting threads get in between. Spots still queued in
        // PendingItems are not removed and can appear afterwards.
        std::lock_guard lock(ItemsLock);
        Items[i].Clear();
    }
    {
        std::lock_guard lock(ItemsLock);
        HiddenSpots.clear();
    }
    // The status line would otherwise keep the old counts until the next redraw, which does not
    // come while the window is active.
    ShowStatus(0, {});
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TfrmBandMap::acHelpExecute()
{
    if (dmUtils && dmData)
        OpenHelpPage(QStringLiteral("h21.html#bh19"));
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}
