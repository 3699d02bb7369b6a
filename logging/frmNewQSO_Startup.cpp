// Start-up with an open log, the log switch and the small window-state
// operations around them.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/LogBackup.h"
#include "data/dmData.h"
#include "logging/frmAbout.h"
#include "logging/frmCallbook.h"
#include "logging/frmChangelog.h"
#include "logging/frmMain.h"
#include "logging/frmQSODetails.h"
#include "logging/frmReminder.h"
#include "logging/ToolWindowPlacement.h"
#include "platform/db/DataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/PlaceholderWindow.h"
#include "qsl/frmLogUploadStatus.h"
#include "spots/BandMapWindows.h"
#include "spots/SpotStore.h"
#include "spots/frmBandMap.h"
#include "spots/frmDXCluster.h"
#include "spots/frmGrayline.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmPropagation.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnMonitor.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "station/frmRotControl.h"
#include "station/frmTRXControl.h"
#include "platform/ui/ElidedLabel.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Brings the QSO window and its tool windows up for a log and takes them down again, both at
// program start and when the user changes to another log. FormShow has the log chosen, then
// LoadSettingsAndOpenWindows applies its settings and reopens the windows that CloseToolWindows
// recorded as open. acOpenLogExecute runs the closing half for the old log and the opening half
// for the new one. The settings live in ConfigIni and are copied into the log by
// SaveWindowSettings, so that has to happen before the log's datasets are closed. Functions of
// other modules are reached through hooks that are tested before they are called.
const QString cVersionText = QString::fromLatin1(cProgramVersion);

void Console(const QString &line)
{
    // The UTF-8 buffer is a temporary that lives until the end of this statement, so its pointer
    // must not be kept. The flush gets the line out even when stdout is redirected and buffered.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool Showing(const QWidget *window)
{
    // Null counts as hidden, so callers need no test of their own for a tool window that was not
    // created.
    return window && window->isVisible();
}

QString LoginFileName()
{
    // HomeDir is joined without a separator here and in the other paths of this code, so it has to
    // end with one.
    return dmData->HomeDir + QStringLiteral("havrik_login.cfg");
}

} // namespace

// Must run once per window: Qt does not recognise repeated lambda connections, and a second run
// would make each click act twice. Handlers whose work may throw are wrapped in RunGuarded,
// because an exception must not pass out of a slot into Qt's event handling.
void TfrmNewQSO::ConnectHandlers()
{
    connect(ui->acOpenLog, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acOpenLogExecute(); }); });
    connect(ui->acClose, &QAction::triggered, this, [this] { close(); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { ui->acClose->trigger(); });
    // Needs no RunGuarded here, since btnSaveClick brings its own.
    connect(ui->btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Uses toggled rather than triggered, so that a setChecked call from
    // LoadSettingsAndOpenWindows also reaches the status bar when it changes the state.
    connect(ui->acShowStatBar, &QAction::toggled, this, [this](bool on) { ui->sbNewQSO->setVisible(on); });
    connect(ui->mnuQSOBefore, &QAction::triggered, this, [this] {
        // The menu text names what the next click will do, so it is set after the grid has been
        // switched.
        ui->dbgrdQSOBefore->setVisible(!ui->dbgrdQSOBefore->isVisible());
        ui->mnuQSOBefore->setText(ui->dbgrdQSOBefore->isVisible() ? QStringLiteral("Disable QSO before grid")
                                                                   : QStringLiteral("Enable QSO before grid"));
    });
    // The tool windows that the actions open; each window's own code adds
    // more when it exists.
    connect(ui->acQSOList, &QAction::triggered, this, [] { if (frmMain) { frmMain->show(); frmMain->raise(); } });
    connect(ui->acDetails, &QAction::triggered, this, [] { if (frmQSODetails) { frmQSODetails->show(); frmQSODetails->raise(); } });
    // The window pointers are globals read at the moment of the click, so a window created after
    // this connection still opens, and one that is missing is passed over by ShowToolWindow.
    connect(ui->acDXCluster, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowToolWindow(frmDXCluster, true); }); });
    connect(ui->acShowBandMap, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowToolWindow(frmBandMap, true); }); });
    connect(ui->acTRXControl, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowToolWindow(frmTRXControl, true); }); });
    connect(ui->acProp, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowToolWindow(frmPropagation, false); }); });
    connect(ui->acpDK0WCY, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowToolWindow(frmPropDK0WCY, false); }); });
    connect(ui->acPreferences, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acPreferencesExecute(); }); });
    connect(ui->acCWFKey, &QAction::triggered, this, [] { if (frmCWKeys) frmCWKeys->show(); });
    connect(ui->acCWType, &QAction::triggered, this, [] { if (frmCWType) frmCWType->show(); });
    connect(ui->acLogUploadStatus, &QAction::triggered, this, [] { if (frmLogUploadStatus) frmLogUploadStatus->show(); });
    connect(ui->acRbnControl, &QAction::triggered, this, [] { if (frmRbnControl) frmRbnControl->show(); });
    connect(ui->acRBNMonitor, &QAction::triggered, this, [] { if (frmRbnMonitor) frmRbnMonitor->show(); });
    connect(ui->acAbout, &QAction::triggered, this, [this] { RunGuarded(this, [this] { ShowAbout(this); }); });
}

// Sets the state the window has before any log is chosen. No setting may be read here, because the
// log they belong to is picked later, in FormShow.
void TfrmNewQSO::FormCreate()
{
    StartScriptRun = false;
    CWKeyer = nullptr;
    // The radio timer stays off until the settings have been loaded.
    tmrRadio->stop();
    ViewMode = false;
    EditMode = false;
    SpotFilled = false;
    BringToFrontPending = false;
    RemoteModeActive = false;
    ProfileNr = -1;
    SatelliteName.clear();
    PropMode.clear();
    RxFreqText.clear();
    LastSavedCall.clear();
    RadioLastMode.clear();
    RadioLastBand.clear();
    UploadStep = 0;
    UploadForced = false;
}

// The start sequence: choose the log, show the changelog after a version change, load settings and
// windows, then set the state for the first QSO. The log manager has to come first, since all that
// follows reads the settings of the chosen log.
void TfrmNewQSO::FormShow()
{
    RunGuarded(this, [this] {
        const TLogManagerAnswer answer = RunLogManager ? RunLogManager(this, false) : TLogManagerAnswer{};
        if (answer.Result != QDialog::Accepted) {
            // Nothing is stored: the close handler does not run.
            FirstShowDone = true;
            // exit() merely asks the event loop to end, so the return is needed to keep the rest
            // of the start from running without a log.
            QCoreApplication::exit(0);
            return;
        }
        if (!answer.LogName.isEmpty())
            dmData->LogName = answer.LogName;
        setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));

        bool showChangelog = false;
        {
            // The inner block closes the login file before the changelog window opens. The version
            // is written first, so the changelog comes up once per version, even if the program
            // ends while it is on screen.
            TIniFile login(LoginFileName());
            if (login.ReadString(QStringLiteral("Changelog"), QStringLiteral("Version"), QString()) != cVersionText) {
                login.WriteString(QStringLiteral("Changelog"), QStringLiteral("Version"), cVersionText);
                login.UpdateFile();
                showChangelog = true;
            }
        }
        if (showChangelog && QFileInfo::exists(dmData->ShareDir + QStringLiteral("changelog.html")))
            ShowChangelog(nullptr);

        LoadSettingsAndOpenWindows();
        LastSpotCall.clear();
        LastSpotFreq.clear();
        LastSpotMode.clear();
        QslRcvdInfo.clear();
        EqslRcvdInfo.clear();
        LotwCfmInfo.clear();
        RadioPollBusy = false;
        EscPressedOnce = false;
        ManualDXCC = false;
        RemoteModeName.clear();
        MyLocator = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
        ClearForm();
        FillStatusGridBands(ui->sgrdStatistic, *dmUtils);
        FillStatusGridBands(ui->sgrdCallStatistic, *dmUtils);
        ui->edtCall->setFocus();
        // LoadSettingsAndOpenWindows has already started the radio timer; starting it again just
        // begins its interval anew, now that the form is filled.
        tmrRadio->start();
        tmrStart->start();
        if (ConfigIni->ReadBool(QStringLiteral("Modes"), QStringLiteral("Rig2Data"), false))
            ui->chkAutoMode->setStyleSheet(QStringLiteral("color: #ff0000"));
        dmUtils->SetHelpBrowser();
        FillSatelliteLists();
        // Both values are read this late because the lists behind them, such as the profiles, are
        // filled by the calls above.
        PreviousMode = ui->cmbMode->currentText();
        DefaultProfileText = ui->cmbProfiles->currentText();
        if (ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()).isEmpty())
            WarnStationCallMissing();
        dmUtils->MigrateCallbookLogin();
    });
}

// Runs at start and again after a change of log, so it has to set both the on and the off state of
// each option; otherwise a value of the former log would stay. ConfigIni must already hold the
// settings of the new log.
void TfrmNewQSO::LoadSettingsAndOpenWindows()
{
    dmUtils->SetXplanetMarkerFile();
    dmUtils->ApplyFontSettings(this);
    dmUtils->SetBandLabels();

    // Status bar panels 0..4; panel 3 carries the version.
    EnsureStatusPanels();
    // EnsureStatusPanels has to run first: before it the vector is empty, and these indexes would
    // be out of range.
    StatusPanels[0]->setMinimumWidth(180);
    StatusPanels[1]->setMinimumWidth(200);
    StatusPanels[2]->setMinimumWidth(200);
    StatusPanels[3]->setText(QStringLiteral("Ver. ") + cVersionText);
    StatusPanels[3]->setMinimumWidth(150);
    StatusPanels[4]->setMinimumWidth(50);

    dmUtils->RestoreWindowPlacement(this);
    UseSpaceBar = ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("UseSpaceBar"), false);
    ui->dbgrdQSOBefore->setVisible(ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("ShowGrd"), true));
    const bool statBar = ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("StatBar"), true);
    // The bar is set directly as well as through the action, because setChecked sends toggled only
    // when the state changes.
    ui->sbNewQSO->setVisible(statBar);
    ui->acShowStatBar->setChecked(statBar);
    dmData->LoadQSOColorSettings();
    // The section name ends in the rig number, so rig 2 is read from "CW2".
    if (ConfigIni->ReadBool(QStringLiteral("CW") + QString::number(CurrentRigNr()), QStringLiteral("NoReset_win"),
                            false))
        InitCWKeyer();
    OperatorCall = ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("Op"), QString());
    if (!OperatorCall.isEmpty()) {
        // SaveEnteredQSO reads the operator back from this key after a save. Without the copy the
        // operator would be gone after the first QSO.
        ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("OP"), OperatorCall);
        ShowOperatorInStatusBar();
    }
    // isVisibleTo tells whether the grid would show together with this window. isVisible would be
    // false as long as the window itself is not on screen, and the menu text would be wrong.
    ui->mnuQSOBefore->setText(ui->dbgrdQSOBefore->isVisibleTo(this) ? QStringLiteral("Disable QSO before grid")
                                                                     : QStringLiteral("Enable QSO before grid"));

    // The text band map's settings, font and the spots of the last run.
    if (frmBandMap) {
        frmBandMap->LoadSettings();
        frmBandMap->LoadFonts();
        if (ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("Save"), false)) {
            // A file that cannot be read costs just the saved spots: the error is shown and the
            // start goes on.
            try {
                frmBandMap->LoadBandMapItemsFromFile(dmData->HomeDir + QStringLiteral("bandmap.csv"));
            } catch (const std::exception &e) {
                MessageDlg(QStringLiteral("Error ..."),
                           QStringLiteral("The saved band map could not be loaded:") + QStringLiteral("\r\n")
                               + ExceptionMessage(e),
                           mtError, mbOK, this);
            }
        }
    }

    const QString win = QStringLiteral("Window");
    // A window whose code is not written yet opens only from its menu entry.
    auto flag = [&](const QString &key, QWidget *window, bool def = false) {
        // The window is tested before the setting is read, and def counts only when the key is
        // missing. The details window alone is asked for with true, so it opens in a log that has
        // no entry for it yet.
        return window && !IsPlaceholderWindow(window) && ConfigIni->ReadBool(win, key, def);
    };
    if (flag(QStringLiteral("Grayline"), frmGrayline))
        ShowToolWindow(frmGrayline, false);
    if (flag(QStringLiteral("TRX_win"), frmTRXControl))
        ShowToolWindow(frmTRXControl, true);
    if (flag(QStringLiteral("ROT_win"), frmRotControl))
        ShowToolWindow(frmRotControl, true);
    if (Showing(frmTRXControl)) {
        // The interval is in milliseconds, 500 when the key is missing, and comes from a section
        // per rig such as "TRX1". Zero or a negative value leaves the timer's former interval in
        // force.
        const int poll = ConfigIni->ReadInteger(QStringLiteral("TRX") + QString::number(CurrentRigNr()),
                                                TdmUtils::PlatformKey(QStringLiteral("Poll")), 500);
        if (poll > 0)
            tmrRadio->setInterval(poll);
    }
    ui->cbTxLo->setChecked(ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("UseTXLO"), false));
    ui->cbRxLo->setChecked(ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("UseRXLO"), false));
    ui->edtTXLO->setText(ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("TXLO"), QString()));
    ui->edtRXLO->setText(ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("RXLO"), QString()));
    ui->cbSpotRX->setChecked(ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("SpotRX"), false));
    // Kept because the end of this method needs it again to place the details window beside this
    // one.
    const bool details = flag(QStringLiteral("Details"), frmQSODetails, true);
    if (details)
        ShowToolWindow(frmQSODetails, true);
    if (flag(QStringLiteral("BandMap"), frmBandMap))
        ShowToolWindow(frmBandMap, true);
    if (flag(QStringLiteral("SCP"), frmSCP))
        ShowToolWindow(frmSCP, true);
    if (ConfigIni->ReadBool(QStringLiteral("xplanet"), QStringLiteral("run"), false))
        dmUtils->RunXplanet();
    if (flag(QStringLiteral("Prop"), frmPropagation))
        ShowToolWindow(frmPropagation, false);
    if (flag(QStringLiteral("pDK0WCY"), frmPropDK0WCY))
        ShowToolWindow(frmPropDK0WCY, false);
    if (flag(QStringLiteral("WorkedGrids"), frmWorkedGrids))
        ShowToolWindow(frmWorkedGrids, false);
    // The following windows open through their menu actions, which do nothing unless
    // ConnectHandlers has run before.
    if (flag(QStringLiteral("CWKeys"), frmCWKeys))
        ui->acCWFKey->trigger();
    if (flag(QStringLiteral("QSOList"), frmMain))
        ui->acQSOList->trigger();
    if (flag(QStringLiteral("LogUploadStatus"), frmLogUploadStatus))
        ui->acLogUploadStatus->trigger();
    if (flag(QStringLiteral("CWType"), frmCWType))
        ui->acCWType->trigger();
    StartStartupChecks();
    if (ConfigIni->ReadBool(QStringLiteral("RBN"), QStringLiteral("ConnectOnStart"), false) && ConnectToRbn)
        ConnectToRbn();
    if (flag(QStringLiteral("RbnControl"), frmRbnControl))
        ui->acRbnControl->trigger();
    if (flag(QStringLiteral("RBNMonitor"), frmRbnMonitor))
        ui->acRBNMonitor->trigger();
    if (flag(QStringLiteral("Dxcluster"), frmDXCluster))
        ShowToolWindow(frmDXCluster, true);

    const bool satellite = ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("SatelliteMode"), false);
    int page = ConfigIni->ReadInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 0);
    // Without satellite mode the satellite and LO pages are hidden. A stored page 3 therefore
    // becomes 1, and the corrected value is written back so that the next start finds a page that
    // can be shown.
    if (!satellite && page > 1) {
        page = 1;
        ConfigIni->WriteInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 1);
    }
    SetSatellitePagesVisible(satellite);
    // Hidden pages still count in count(), so this test just guards against an index outside the
    // tab widget.
    if (page >= 0 && page < ui->pgDetails->count())
        ui->pgDetails->setCurrentIndex(page);

    if (frmReminder)
        frmReminder->LoadSettings();
    dmUtils->FillQSLSentCombo(ui->cmbQSL_S);
    dmUtils->FillQSLRcvdCombo(ui->cmbQSL_R);
    LoadSpotSnapshot();
    // The graphical band maps of the last run reopen; the menu follows every
    // later opening and closing.
    QPointer<TfrmNewQSO> self(this);
    // Assigned before the windows reopen, so their opening is already reported. A change of log
    // replaces the handler instead of adding a second one, and the QPointer turns null with this
    // window, so a late call does nothing.
    BandMapWindows.OnChange = [self](TBandMapWindows *) {
        if (self)
            self->BandMapWindowsChanged();
    };
    BandMapWindows.RestoreOpenWindows();
    RebuildBandMapGfxMenu();
    ReloadStationSettings();
    // On a change of log, CloseToolWindows has stopped this timer, so it has to be started again
    // here.
    tmrRadio->start();
    InsertProfiles(ui->cmbProfiles);
    raise();
    activateWindow();
    if (details) {
        // Opened by default, the details window would start hidden under
        // this one (both default to the same corner): once this window has
        // its final size, it goes beside it, or stays above it where there
        // is no room; this window keeps the keyboard.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The call is queued, so the details window may have been closed in the meantime
                // and is tested again. As this window is the context object, Qt drops the call if
                // the window is deleted first.
                if (Showing(frmQSODetails) && !MoveBeside(frmQSODetails, this))
                    frmQSODetails->raise();
            },
            Qt::QueuedConnection);
    }
    // A change of log passes through here too and finds the flag set, so the "start" script is not
    // run a second time. The flag is set after the call: if that throws, the script is still due
    // on the next pass.
    if (!StartScriptRun) {
        RunUserScript(QStringLiteral("start"));
        StartScriptRun = true;
    }
}

// Changes the log while the program runs. Windows, spots and settings of the old log are stored
// before CloseLogDatasets, because their place is in that log or under its name; the new log's
// settings are read after OpenLog.
void TfrmNewQSO::acOpenLogExecute()
{
    const QString oldName = dmData->LogName;
    const TLogManagerAnswer answer = RunLogManager ? RunLogManager(this, true) : TLogManagerAnswer{};
    if (answer.Result != QDialog::Accepted)
        return;
    // Choosing the log that is already open changes nothing. The comparison goes by name.
    if (answer.LogName == oldName)
        return;
    // The cluster connections end first, so that no spots come in from them while the store is
    // saved and emptied.
    if (StopAllClusterConnections)
        StopAllClusterConnections();
    CloseToolWindows();
    // CloseToolWindows saved the spots at its beginning; this writes them again now that the
    // connections are down. It has to come before Clear, and while LogDatabase still names the old
    // log, because the file name is built from it.
    SaveSpotSnapshot();
    SpotStore.Clear();
    // An exception here ends the change before CloseLogDatasets is reached.
    SaveWindowSettings();
    dmData->CloseLogDatasets();
    dmData->OpenLog(answer.LogNr);
    dmData->RefreshLogList(answer.LogNr);
    dmData->LogName = answer.LogName;
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
    LoadSettingsAndOpenWindows();
    ClearForm();
    SetupQSOBeforeGrid();
    if (ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()).isEmpty())
        WarnStationCallMissing();
}

// Records under [Window] which tool windows are open, then closes them. LoadSettingsAndOpenWindows
// reads the same keys, so a window added to one of the two methods needs its key in the other.
void TfrmNewQSO::CloseToolWindows()
{
    // The snapshot and the timers stand before the early return, so they are dealt with even when
    // no log is open.
    SaveSpotSnapshot();
    tmrRadio->stop();
    tmrEnd->stop();
    tmrStart->stop();
    if (!ConfigIni || dmData->LogDatabase.isEmpty())
        return; // no log open: no window is recorded
    const QString win = QStringLiteral("Window");
    // A placeholder's open state is not kept: the start-up must not reopen it.
    if (!IsPlaceholderWindow(frmCWKeys))
        ConfigIni->WriteBool(win, QStringLiteral("CWKeys"), Showing(frmCWKeys));
    auto record = [&](QWidget *window, const QString &key) {
        // The state has to be read before close(), after which it would read as not open.
        const bool open = Showing(window);
        if (open)
            window->close();
        if (!IsPlaceholderWindow(window))
            ConfigIni->WriteBool(win, key, open);
    };
    record(frmGrayline, QStringLiteral("Grayline"));
    record(frmTRXControl, QStringLiteral("TRX_win"));
    if (CloseRigs)
        CloseRigs();
    record(frmRotControl, QStringLiteral("ROT_win"));
    record(frmDXCluster, QStringLiteral("Dxcluster"));
    record(frmQSODetails, QStringLiteral("Details"));
    record(frmBandMap, QStringLiteral("BandMap"));
    if (CloseAllBandMapsGfx)
        CloseAllBandMapsGfx();
    record(frmPropagation, QStringLiteral("Prop"));
    record(frmPropDK0WCY, QStringLiteral("pDK0WCY"));
    record(frmWorkedGrids, QStringLiteral("WorkedGrids"));
    // The WSJT-X monitor is made on demand and keeps no [Window] key here.
    if (MonWsjtx.Exists && MonWsjtx.Exists() && MonWsjtx.Showing && MonWsjtx.Showing() && MonWsjtx.Hide)
        MonWsjtx.Hide();
    record(frmCWKeys, QStringLiteral("CWKeys"));
    record(frmSCP, QStringLiteral("SCP"));
    record(frmMain, QStringLiteral("QSOList"));
    record(frmLogUploadStatus, QStringLiteral("LogUploadStatus"));
    record(frmCWType, QStringLiteral("CWType"));
    record(frmRbnMonitor, QStringLiteral("RBNMonitor"));
    record(frmRbnControl, QStringLiteral("RbnControl"));
    if (DisconnectFromRbn)
        DisconnectFromRbn();
}

// Gathers the window's state in ConfigIni and has SaveConfigToDatabase copy the settings into the
// log. An error is held back until the cache mode has been restored and is thrown at the very end,
// so the caller still learns of it.
void TfrmNewQSO::SaveWindowSettings()
{
    if (CWKeyer && CloseCWKeyer)
        CloseCWKeyer();
    // Set to null even without the hook, so a second call does not try to close the keyer again.
    CWKeyer = nullptr;
    // Every key is set in memory before anything is written, so a settings
    // file that cannot be written loses none of them on the way to the log.
    const bool cached = ConfigIni->GetCacheUpdates();
    // The former mode is put back below instead of simply switching the cache off: FormClose has
    // turned it on for the whole exit and must find it still on.
    ConfigIni->SetCacheUpdates(true);
    std::exception_ptr failure;
    try {
        // These keys carry values from one QSO to the next while the log is open. They are deleted
        // before the copy to the log, so that the next start does not find them there.
        for (const char *key : {"OFF", "FREQ", "Mode", "PWR", "OP"})
            ConfigIni->DeleteKey(QStringLiteral("TMPQSO"), QString::fromLatin1(key));
        ConfigIni->WriteBool(QStringLiteral("NewQSO"), QStringLiteral("AutoMode"), ui->chkAutoMode->isChecked());
        ConfigIni->WriteInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"),
                                ui->pgDetails->currentIndex());
        dmUtils->StoreWindowPlacement(this);
        // isVisibleTo stores the user's choice for the bar. isVisible would give false whenever
        // the window itself is already hidden, and the bar would be missing at the next start.
        ConfigIni->WriteBool(QStringLiteral("NewQSO"), QStringLiteral("StatBar"), ui->sbNewQSO->isVisibleTo(this));
        ConfigIni->WriteBool(QStringLiteral("NewQSO"), QStringLiteral("ShowGrd"),
                             ui->dbgrdQSOBefore->isVisibleTo(this));
        if (ConfigIni->ReadBool(QStringLiteral("xplanet"), QStringLiteral("close"), false))
            dmUtils->StopXplanet();
        // Has to follow the writes above, because it copies the settings as they are at this
        // moment.
        dmData->SaveConfigToDatabase();
    } catch (...) {
        // Keeps an exception of whatever type, so that the cache mode is restored on this path
        // too.
        failure = std::current_exception();
    }
    try {
        ConfigIni->SetCacheUpdates(cached);
    } catch (const EIniFileError &) {
        // Restoring the mode may fail as well; the earlier error takes precedence because it is
        // closer to the cause.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Works out sunrise and sunset for the station's locator and shows them in UTC or shifted by an
// offset in hours. It reads everything from the settings, so it can be called again whenever they
// change.
void TfrmNewQSO::ReloadStationSettings()
{
    const QString loc = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
    const bool sunUtc = ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("SunUTC"), false);
    // The offset comes from the system clock when SysUTC is set and otherwise from the SunOffset
    // setting, which counts as 0 when missing.
    double offset = dmUtils->SysUTC ? dmUtils->LocalUtcDeltaHours()
                        : ConfigIni->ReadFloat(QStringLiteral("Program"), QStringLiteral("SunOffset"), 0);
    offset = std::round(offset * 10000.0) / 10000.0;
    ui->chkAutoMode->setChecked(ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("AutoMode"), true));
    // The labels are emptied so that times worked out for an earlier locator do not stay on
    // screen.
    if (!dmUtils->IsLocatorValid(loc)) {
        ui->lblLocSunRise->clear();
        ui->lblLocSunSet->clear();
        return;
    }
    TFixedDegrees lat = 0, lon = 0;
    dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(loc), lat, lon);
    QDateTime rise, set;
    // TFixedDegrees holds degrees times 10000, so 500875 stands for 50.0875. Dividing by a
    // floating-point 10000.0 keeps the decimals.
    dmUtils->ComputeSunriseSunset(lat / 10000.0, lon / 10000.0, rise, set);
    if (!sunUtc) {
        // An offset of 5.5 hours becomes 19800 seconds. Adding seconds to a full date and time
        // also carries correctly over midnight.
        rise = rise.addSecs(qint64(std::llround(offset * 3600.0)));
        set = set.addSecs(qint64(std::llround(offset * 3600.0)));
    }
    ui->lblLocSunRise->setText(rise.toString(QStringLiteral("hh:mm:ss")));
    ui->lblLocSunSet->setText(set.toString(QStringLiteral("hh:mm:ss")));
}

void TfrmNewQSO::UpdateGraylineHomePosition()
{
    // Draws on the grayline map once that window exists.
    if (UpdateGraylineMap)
        UpdateGraylineMap(MyLocator);
}

// The panel is filled only when the operator differs from the station call and is emptied
// otherwise, so an earlier operator does not remain. For the comparison just the station call is
// put into upper case.
void TfrmNewQSO::ShowOperatorInStatusBar()
{
    EnsureStatusPanels();
    const QString stationCall =
        ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()).toUpper();
    if (!OperatorCall.isEmpty() && OperatorCall != stationCall)
        StatusPanels[2]->setText(QStringLiteral("Operator (ALT+O): ") + OperatorCall);
    else
        StatusPanels[2]->clear();
}

void TfrmNewQSO::WarnStationCallMissing()
{
    static const char *const lines[] = {
        "It seems that you have not set Station CALLSIGN for this log.",
        "",
        "HAVRIK has own settings for every log. You can copy settings",
        "between logs using window:",
        "Database Connect/Utils/settings/import<->export.",
        "",
        "For this new log check now from top menu File/Preferences",
        "at least following Tabs:",
        "",
        "PROGRAM:",
        "         Basic settings how HAVRIK works with this log",
        "STATION:",
        "         Your station information for this log",
        "BANDS:",
        "         By default HAVRIK uses the ADIF band ranges (all regions).",
        "         If your licence allows less, please check bands/frequencies",
        "         to set correct band start and end frequencies.",
        "         This will affect to HAVRIK operations.",
        "TRX CONTROL:",
        "         Settings if you want HAVRIK to communicate with",
        "         your rig using CAT control.",
        "EXTERNAL VIEWERS:",
        "         Programs that HAVRIK uses for viewing various",
        "         documents",
        "",
        "For other Tabs set their values by your needs.",
        "",
        "PLEASE use top menu HELP/HELP INDEX for more help for",
        "settings and operation. Help opens in your web browser, or in",
        "HAVRIK's own help window where there is no browser.",
        "",
        "73, gl DX!",
    };
    QStringList text;
    // The lines are read as Latin-1, so text added to the table must keep to that character set.
    // An empty entry gives a blank line.
    for (const char *line : lines)
        text << QString::fromLatin1(line);
    ShowMessage(text.join(QStringLiteral("\r\n")), this);
}

// Without a station call no update check starts, so a newly made log first meets the message of
// WarnStationCallMissing.
void TfrmNewQSO::StartStartupChecks()
{
    if (ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()).isEmpty())
        return;
    if (StartUpdateChecks)
        StartUpdateChecks();
}

// Takes a bare name such as "start" or "stop"; ScriptFileName turns the path in HomeDir into the
// file to run. Having no script is normal and passes without a message.
void TfrmNewQSO::RunUserScript(const QString &name)
{
    const QString file = dmUtils->ScriptFileName(dmData->HomeDir + name);
    if (QFileInfo::exists(file))
        dmUtils->RunScriptFile(file, {});
}

// The name carries LogDatabase, so every log has its own snapshot: "abc" gives
// "spots-abc.snapshot". Anyone who wants the old log's file has to ask before the log is changed.
QString TfrmNewQSO::SpotSnapshotFile() const
{
    return dmData->HomeDir + QStringLiteral("spots-") + dmData->LogDatabase + QStringLiteral(".snapshot");
}

// The spots are a convenience, so a failure must not stop the start: it goes to the console when
// DebugLevel is at least 1 and is otherwise passed over. A missing file is no failure at all.
void TfrmNewQSO::LoadSpotSnapshot()
{
    try {
        QFile file(SpotSnapshotFile());
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw std::runtime_error(file.errorString().toStdString());
        QStringList lines;
        QTextStream in(&file);
        while (!in.atEnd())
            lines << in.readLine();
        // The setting is multiplied by 60 to get seconds, so the default of 12 gives 720. The
        // limit is set before the lines are handed over, so that it is in force while they are
        // loaded.
        SpotStore.MaxAgeSec = ConfigIni->ReadInteger(QStringLiteral("BandMap"), QStringLiteral("Disep"), 12) * 60;
        SpotStore.LoadFromStrings(lines, DateTimeToDays(QDateTime::currentDateTime()));
    } catch (const std::exception &e) {
        if (dmData->DebugLevel >= 1)
            Console(QStringLiteral("spot snapshot not loaded: ") + QString::fromUtf8(e.what()));
    }
}

// Writes a temporary file beside the snapshot and then puts it in the old one's place. As with
// loading, errors end here and do not disturb closing or a change of log.
void TfrmNewQSO::SaveSpotSnapshot()
{
    try {
        QStringList lines;
        SpotStore.SaveToStrings(lines);
        const QString name = SpotSnapshotFile();
        QFile tmp(name + QStringLiteral(".tmp"));
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw std::runtime_error(tmp.errorString().toStdString());
        for (const QString &line : lines)
            tmp.write((line + QLatin1Char('\n')).toUtf8());
        // close() returns no result, so the flush is where a full disk can still be noticed.
        // Throwing here skips the rename, and the former snapshot stays as it was.
        if (!tmp.flush())
            throw std::runtime_error(tmp.errorString().toStdString());
        tmp.close();
        // One rename over the old file: a crash leaves the old or the new one.
        ReplaceWithPart(tmp.fileName(), name);
    } catch (const std::exception &e) {
        if (dmData->DebugLevel >= 1)
            Console(QStringLiteral("spot snapshot not saved: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmNewQSO::NewQSOFromBandMap(const QString &call, const QString &mode, double freq)
{
    // The format 'f' with 4 decimals gives plain text without an exponent: 7.1 becomes "7.1000".
    NewQSOFromSpot(call, QString::number(freq, 'f', 4), mode, false);
}

void TfrmNewQSO::ShowCoordinates(double latitude, double longitude)
{
    QString lat, lon;
    // Rounds to the nearest ten-thousandth of a degree: 15.12346 becomes 151235, where a plain
    // cast would cut it to 151234.
    dmUtils->CoordinatesToText(TFixedDegrees(std::llround(latitude * 10000.0)),
                               TFixedDegrees(std::llround(longitude * 10000.0)), lat, lon);
    ui->lblLat->setText(lat);
    ui->lblLong->setText(lon);
}

void TfrmNewQSO::UpdateGraylineDx()
{
    // Takes the position from the labels, so ShowCoordinates or whatever else fills them has to
    // run first.
    if (DrawGraylinePathsToDx)
        DrawGraylinePathsToDx(ui->lblLat->text(), ui->lblLong->text(), ui->lblDXCC->text());
}

// repaint() draws at once, while update() would wait until control is back in the event loop.
void TfrmNewQSO::RepaintInfoLabels()
{
    ui->lblHisTime->repaint();
    ui->lblGreeting->repaint();
    ui->lblTarSunRise->repaint();
    ui->lblTarSunSet->repaint();
    ui->lblHisTime->repaint();
}

// Lets a typed letter or digit replace the selected text. True means the key has been used up;
// false leaves both the field and the key to the caller. Key texts of more than one character are
// turned away.
bool TfrmNewQSO::TypeOverSelection(QLineEdit *edit, const QString &key)
{
    if (!edit->hasSelectedText() || key.size() != 1)
        return false;
    const QChar c = key.at(0).toUpper();
    if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c.isDigit()))
        return false;
    // insert() deletes the selection first: with "OK1" selected, the key "d" leaves "d". The
    // upper-case copy serves the test alone, so the character goes in as typed.
    edit->insert(key);
    return true;
}

void TfrmNewQSO::ShowToolWindow(QWidget *window, bool front)
{
    if (!window)
        return;
    window->show();
    // Without front the window is just shown, and its place among the others is left to the window
    // system.
    if (front)
        window->raise();
}

// Makes the five panels on first use, so that the methods reading or writing them work in whatever
// order they are called. Later calls return at once, which keeps a change of log from adding a
// second set.
void TfrmNewQSO::EnsureStatusPanels()
{
    if (!StatusPanels.empty())
        return;
    for (int i = 0; i < 5; ++i) {
        // The status bar is the parent and deletes the panels; the vector just points to them.
        auto *panel = new TElidedLabel(ui->sbNewQSO);
        panel->setObjectName(QStringLiteral("sbNewQSOPanel%1").arg(i));
        ui->sbNewQSO->addWidget(panel);
        StatusPanels.push_back(panel);
    }
}

int TfrmNewQSO::CurrentRigNr() const
{
    // Without the RigNumber hook the settings of rig 1 apply.
    return RigNumber ? RigNumber() : 1;
}

void TfrmNewQSO::SetSatellitePagesVisible(bool on)
{
    // The pages are found by their widget, so their order in the form may change. Hiding a tab
    // keeps its page in place, and the indexes of the others do not shift.
    ui->pgDetails->setTabVisible(ui->pgDetails->indexOf(ui->tabSatellite), on);
    ui->pgDetails->setTabVisible(ui->pgDetails->indexOf(ui->tabLOConfig), on);
}

// Once the dialog is accepted, fonts, grid columns and colours are applied to the windows that are
// already open, so the changes show without a restart.
void TfrmNewQSO::acPreferencesExecute()
{
    if (!RunPreferences) {
        ShowNotAvailable(QStringLiteral("Preferences"), this);
        return;
    }
    if (RunPreferences(this) == QDialog::Accepted) {
        if (frmMain)
            frmMain->SetupGridColumns();
        dmUtils->ApplyFontSettings(this);
        if (frmTRXControl)
            dmUtils->ApplyFontSettings(frmTRXControl);
        // The casts give the list one common type, which an initializer list of different window
        // classes needs.
        for (QWidget *window : {static_cast<QWidget *>(frmMain), static_cast<QWidget *>(frmRbnMonitor),
                                static_cast<QWidget *>(frmPropDK0WCY)})
            if (Showing(window))
                dmUtils->ApplyFontSettings(window);
        if (Showing(frmQSODetails))
            frmQSODetails->LoadFonts();
        dmData->LoadQSOColorSettings();
    }
    // Stands outside the condition, so the label is brought up to date after a cancelled dialog
    // too.
    UpdateCallbookLabel();
}

void TfrmNewQSO::SetStatusPanelText(int panel, const QString &text)
{
    EnsureStatusPanels();
    // A panel number outside the range is ignored. The size is cast to int because comparing with
    // an unsigned value would turn -1 into a huge number.
    if (panel >= 0 && panel < int(StatusPanels.size()))
        StatusPanels[panel]->setText(text);
}

// Not const, because it may have to make the panels first. An unknown panel number gives an empty
// text.
QString TfrmNewQSO::StatusPanelText(int panel)
{
    EnsureStatusPanels();
    return panel >= 0 && panel < int(StatusPanels.size()) ? StatusPanels[panel]->text() : QString();
}
