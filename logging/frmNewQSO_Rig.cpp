// The QSO window's rig-linked functions (rig poll, data-mode mapping,
// reports by mode, split, voice messages) and its housekeeping of the tool
// windows (minimise and restore, bring to front, graphical band-map menu).
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "core/RemoteFreqSource.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "logging/frmQSODetails.h"
#include "platform/ui/MessageDlg.h"
#include "spots/frmBandMap.h"
#include "spots/frmDXCluster.h"
#include "spots/frmGrayline.h"
#include "station/frmTRXControl.h"

#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QRandomGenerator>
#include <QWindowStateChangeEvent>

namespace {

// Which tool windows were showing when the QSO window was minimised.
bool RestoreAfterMinimize = false;
bool ClusterWasVisible = false;
bool GraylineWasVisible = false;
bool TrxWasVisible = false;
bool DetailsWasVisible = false;

// A null window counts as not visible, so callers can pass the global window pointers without
// checking them first.
bool Visible(const QWidget *window)
{
    return window && window->isVisible();
}

// Shows a hidden window as well as raising it. Callers that must leave hidden windows alone check
// Visible() first, while the restore after a minimise relies on the showing.
void BringToFront(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
}

// Only a changed text is set, so that a poll changes no selection.
void SetComboText(QComboBox *combo, const QString &text)
{
    if (combo->currentText() != text)
        SelectComboText(combo, text);
}

// The window's own state changes reach the two published handlers.
class TRigWindowEvents : public QObject
{
public:
    // The window is also the QObject parent, so the filter is deleted along with it and Window
    // stays valid for the filter's lifetime.
    explicit TRigWindowEvents(TfrmNewQSO *window) : QObject(window), Window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Window) {
            if (event->type() == QEvent::WindowStateChange)
                RunGuarded(Window, [this] { Window->FormWindowStateChange(); });
            else if (event->type() == QEvent::WindowActivate)
                RunGuarded(Window, [this] { Window->FormActivate(); });
        }
        // Returning false lets the event carry on to the window, so Qt's own handling of
        // activation and state changes still takes place.
        return false;
    }

private:
    TfrmNewQSO *Window;
};

// Gives "0" while there is no rig window, so the settings lookup in MapRigDataMode then reads
// section "Band0".
QString RigNr()
{
    return QString::number(frmTRXControl ? frmTRXControl->RigInUse() : 0);
}

} // namespace

// The hooks set here look at frmTRXControl when they are called, not when they are assigned. The
// rig window may therefore appear or disappear later without the hooks being set again.
void TfrmNewQSO::ConnectRigHandlers()
{
    connect(tmrRadio, &QTimer::timeout, this, [this] { tmrRadioTimer(); });
    installEventFilter(new TRigWindowEvents(this));

    // The rig through the rig window; without it nothing is read or sent.
    CloseRigs = [] {
        if (frmTRXControl)
            frmTRXControl->CloseRigs();
    };
    RigNumber = [] { return frmTRXControl ? frmTRXControl->RigInUse() : 0; };
    RigFrequencyMHz = [] { return frmTRXControl ? frmTRXControl->GetFreqMHz() : 0.0; };
    TuneRig = [](double kHz, const QString &mode) {
        // Fifteen significant digits keep the fine tuning: 14025.123 is passed on as "14025.123",
        // where the default of six digits would give "14025.1".
        if (frmTRXControl)
            frmTRXControl->SetModeFreq(mode, QString::number(kHz, 'g', 15));
    };
    RigModeFreq = [](QString &mode, QString &freq) {
        return frmTRXControl && frmTRXControl->GetModeFreqNewQSO(mode, freq);
    };
    MapRigModeForLog = [this](const QString &mode) { return MapRigDataMode(mode); };
    AdjustReports = [this] { AdjustReportsForMode(); };
    ClearSatellitePage = [this] { btnClearSatelliteClick(); };
    connect(ui->btnClearSatellite, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnClearSatelliteClick(); }); });
    SetRigAutoMode = [](bool on) {
        if (frmTRXControl)
            frmTRXControl->AutoMode = on;
    };
    ClearRigRitXit = [] {
        if (frmTRXControl)
            frmTRXControl->ClearRitXit();
    };

    // What the rig window reads and writes of this window.
    TfrmTRXControl::TNewQSOLink link;
    // These functions capture this window and are handed over through a static member of the rig
    // window class, so they may be called only while this window exists. Running this method again
    // replaces the whole set.
    link.Offline = [this] { return ui->cbOffline->isChecked(); };
    link.SetRXFreq = [this](const QString &text) { ui->edtRXFreq->setText(text); };
    link.Freq = [this] { return ui->cmbFreq->currentText(); };
    link.Mode = [this] { return ui->cmbMode->currentText(); };
    link.InitCWKeyer = [this] { InitCWKeyer(); };
    link.Preferences = [this] { acPreferencesExecute(); };
    link.SetSplit = [this](const QString &key) { SetSplit(key); };
    link.FocusCallField = [this] { FocusCallField(); };
    TfrmTRXControl::NewQSO = link;
}

// ---- rig poll ----

void TfrmNewQSO::tmrRadioTimer()
{
    // A timer tick that arrives while a poll is still running is dropped, not nested. The flag is
    // reset after the guarded block, so the early returns inside the lambda still reach the reset.
    if (RadioPollBusy)
        return;
    RadioPollBusy = true;
    RunGuarded(this, [this] {
        if (EditMode || ViewMode || !frmTRXControl || !ConfigIni)
            return;
        const bool offline = ui->cbOffline->isChecked();
        // Offline normally stops the poll; an active remote mode is the exception and goes on to
        // the source checks below.
        if (offline && !RemoteModeActive)
            return;
        if (offline) {
            // The remote program, or its default, gives the frequency then.
            if (RemoteModeName == QLatin1String("fldigi") && RemoteFreqSource(QStringLiteral("fldigi")) != rfsRig)
                return;
            // The remote mode is named "wsjtx" but its frequency source is looked up under "wsjt";
            // the two spellings must stay as they are.
            if (RemoteModeName == QLatin1String("wsjtx") && RemoteFreqSource(QStringLiteral("wsjt")) != rfsRig)
                return;
        }
        QString mode, freq;
        if (!frmTRXControl->GetModeFreqNewQSO(mode, freq))
            return;
        // Only the combo gets the mapped mode. RadioLastMode further down keeps the mode as the
        // rig reported it, so changes are detected on unmapped values.
        if (!mode.isEmpty() && ui->chkAutoMode->isChecked())
            SetComboText(ui->cmbMode, MapRigDataMode(mode));
        // The text is compared exactly, so this depends on the rig window reporting a missing
        // frequency with five decimals.
        const bool hasFreq = freq != QLatin1String("0.00000");
        if (hasFreq)
            SetComboText(ui->cmbFreq, freq);
        if (!mode.isEmpty() && hasFreq) {
            const QString band = dmUtils->BandFromFreq(freq);
            // This must be compared before RadioLastBand is updated below. Tuning within one band
            // keeps the satellite, propagation and RX frequency entries, while a band change
            // clears them.
            if (band != RadioLastBand)
                btnClearSatelliteClick();
            if (mode != RadioLastMode || band != RadioLastBand) {
                RadioLastMode = mode;
                RadioLastBand = band;
            }
        }
    });
    RadioPollBusy = false;
}

// ---- modes and reports ----

QString TfrmNewQSO::MapRigDataMode(const QString &mode)
{
    if (!ConfigIni)
        return mode;
    const QString section = QStringLiteral("Band") + RigNr();
    // USB and LSB are folded into "SSB" so that the setting can match a reported mode of that
    // name. With Datacmd "usb", UseReverse on and Datamode "FT8", a rig mode of "SSB" comes back
    // as "FT8"; any other mode is returned unchanged.
    QString cmd = ConfigIni->ReadString(section, QStringLiteral("Datacmd"), QStringLiteral("RTTY")).toUpper();
    if (cmd == QLatin1String("USB") || cmd == QLatin1String("LSB"))
        cmd = QStringLiteral("SSB");
    if (ConfigIni->ReadBool(section, QStringLiteral("UseReverse"), false) && mode == cmd)
        return ConfigIni->ReadString(section, QStringLiteral("Datamode"), QStringLiteral("RTTY"));
    return mode;
}

void TfrmNewQSO::AdjustReportsForMode()
{
    if (!ui->chkAutoMode->isChecked())
        return;
    const QString mode = ui->cmbMode->currentText();
    QString report = QStringLiteral("599");
    if (mode == QLatin1String("SSB"))
        report = QStringLiteral("59");
    else if (mode == QLatin1String("SSTV"))
        report = QStringLiteral("595");
    const bool phone = mode == QLatin1String("SSB") || mode == QLatin1String("AM") || mode == QLatin1String("FM");
    for (QLineEdit *edit : {ui->edtHisRST, ui->edtMyRST}) {
        QString text = edit->text();
        if (text.isEmpty())
            text = report;
        // Reports are converted by length alone: "59" becomes "599" outside phone, and "599"
        // becomes "59" on phone. An empty field in AM first takes the default "599" and is then
        // cut to "59". Longer entries such as "59+10" are left as typed.
        if (!phone && text.length() == 2)
            text += QLatin1Char('9');
        else if (phone && text.length() == 3)
            text = text.left(2);
        // Writing only a changed text avoids needless change signals and keeps the cursor where
        // the operator left it.
        if (text != edit->text())
            edit->setText(text);
    }
}

void TfrmNewQSO::SetSplit(const QString &key)
{
    if (!frmTRXControl || !ConfigIni)
        return;
    int offset = ConfigIni->ReadInteger(QStringLiteral("Split"), key, 0);
    // Key "9" adds a random 0 to 990 in steps of 10, moving away from zero: a stored 1000 gives
    // 1000 to 1990, and -1000 gives -1000 to -1990. Other keys use the stored offset as it is, and
    // a missing entry gives 0.
    if (key == QLatin1String("9")) {
        const int step = QRandomGenerator::global()->bounded(100) * 10;
        offset = offset >= 0 ? offset + step : offset - step;
    }
    frmTRXControl->SetXit(offset);
}

void TfrmNewQSO::PlayVoiceMessage(const QString &fKey)
{
    if (!ConfigIni)
        return;
    const QString rig = frmTRXControl ? frmTRXControl->RigNumber : QString();
    // With this setting on, the rig's own memory is used and the script is never tried, even when
    // there is no rig window. The memory gets the key without its first character, so "F1" is sent
    // as "1", whereas the script below receives "F1" whole.
    if (ConfigIni->ReadBool(QStringLiteral("TRX") + rig, TdmUtils::PlatformKey(QStringLiteral("RigVoice")), false)) {
        if (frmTRXControl)
            frmTRXControl->PlayVoiceMemory(fKey.mid(1));
        return;
    }
    if (!dmData || !dmUtils)
        return;
    const QString script = dmUtils->ScriptFileName(dmData->HomeDir + QStringLiteral("voice_keyer/voice_keyer"));
    if (QFileInfo::exists(script))
        dmUtils->RunScriptFile(script, {fKey});
}

void TfrmNewQSO::UpdateFKeyLabels()
{
    if (UpdateCWKeyLabels)
        UpdateCWKeyLabels();
}

QString TfrmNewQSO::NormalizeDecimalComma(const QString &text)
{
    QString result = text;
    // Only the first comma is replaced: "14,025" becomes "14.025", but "1,234,5" becomes
    // "1.234,5".
    const qsizetype comma = result.indexOf(QLatin1Char(','));
    if (comma >= 0)
        result[comma] = QLatin1Char('.');
    return result;
}

// Shared by the button, the ClearSatellitePage hook and the rig poll on a band change. It also
// empties the RX frequency, and cmbSatelliteChange runs last so that it sees the cleared values.
void TfrmNewQSO::btnClearSatelliteClick()
{
    if (ui->cmbPropagation->count() > 0)
        ui->cmbPropagation->setCurrentIndex(0);
    if (ui->cmbSatellite->count() > 0)
        ui->cmbSatellite->setCurrentIndex(0);
    ui->edtRXFreq->clear();
    SatelliteName.clear();
    PropMode.clear();
    cmbSatelliteChange();
}

// ---- tool windows ----

void TfrmNewQSO::BringToolWindowsToFront()
{
    // Hidden windows are skipped because BringToFront would open them. The order sets the
    // stacking: each window is raised over the earlier ones, and this window comes last to end up
    // on top.
    for (QWidget *window : {static_cast<QWidget *>(frmTRXControl), static_cast<QWidget *>(frmBandMap)})
        if (Visible(window))
            BringToFront(window);
    if (BringBandMapsGfxToFront)
        BringBandMapsGfxToFront();
    for (QWidget *window : {static_cast<QWidget *>(frmDXCluster), static_cast<QWidget *>(frmQSODetails)})
        if (Visible(window))
            BringToFront(window);
    BringToFront(this);
}

void TfrmNewQSO::FormWindowStateChange()
{
    // Restoring the window is a state change too. Returning here leaves the recorded flags
    // untouched until FormActivate uses them.
    if (!(windowState() & Qt::WindowMinimized))
        return;
    RestoreAfterMinimize = true;
    ClusterWasVisible = Visible(frmDXCluster);
    GraylineWasVisible = Visible(frmGrayline);
    if (GraylineWasVisible && SaveGraylinePosition)
        SaveGraylinePosition();
    TrxWasVisible = Visible(frmTRXControl);
    if (TrxWasVisible)
        frmTRXControl->SaveWindowPlacement();
    DetailsWasVisible = Visible(frmQSODetails);
}

void TfrmNewQSO::FormActivate()
{
    if (RestoreAfterMinimize) {
        // Cleared before any window is shown, since showing one can shift the activation and bring
        // control back here. Each flag is likewise used once, and a window that no longer exists
        // is passed as null and ignored.
        RestoreAfterMinimize = false;
        auto restore = [](bool &flag, QWidget *window) {
            if (flag)
                BringToFront(window);
            flag = false;
        };
        restore(TrxWasVisible, frmTRXControl);
        restore(ClusterWasVisible, frmDXCluster);
        restore(GraylineWasVisible, frmGrayline);
        restore(DetailsWasVisible, frmQSODetails);
    }
    if (BringToFrontPending) {
        BringToFrontPending = false;
        BringToolWindowsToFront();
    }
}

void TfrmNewQSO::RebuildBandMapGfxMenu()
{
    QMenu *menu = ui->mnuShowBandMapGfx;
    // Clearing deletes the actions the menu owns, and their connections go with them, so the new
    // entries must be connected afresh after each fill.
    menu->clear();
    if (!FillBandMapGfxChoice)
        return;
    FillBandMapGfxChoice(menu);
    for (QAction *entry : menu->actions())
        connect(entry, &QAction::triggered, this, [this, entry] {
            RunGuarded(this, [this, entry] { mnuBandMapGfxChoiceClick(entry); });
        });
}

void TfrmNewQSO::RebuildBandMapGfxMenuAsync()
{
    RebuildBandMapGfxMenu();
}

// The rebuild waits for the event loop because clearing the menu at once could delete the action
// whose triggered signal is still being delivered.
void TfrmNewQSO::BandMapWindowsChanged()
{
    // Never rebuilt while one of its own entries is being handled.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded(this, [this] { RebuildBandMapGfxMenuAsync(); }); }, Qt::QueuedConnection);
}

void TfrmNewQSO::mnuBandMapGfxChoiceClick(QAction *sender)
{
    // The tool tip, not the visible text, identifies the band map to open, so whatever fills the
    // menu has to put the identifier there.
    if (sender && OpenBandMapGfx)
        OpenBandMapGfx(sender->toolTip());
}

void TfrmNewQSO::StorePlacementAndStatusBar()
{
    if (!ConfigIni)
        return;
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    if (Visible(frmContest) && SaveContestSettings)
        SaveContestSettings();
    // isVisibleTo reports whether the status bar itself is switched on, even if the window is
    // already hidden; isVisible would then store false.
    ConfigIni->WriteBool(QStringLiteral("NewQSO"), QStringLiteral("StatBar"), ui->sbNewQSO->isVisibleTo(this));
    ConfigIni->SaveToDisk();
}
