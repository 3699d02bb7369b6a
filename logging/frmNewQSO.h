// The QSO window: the program's main window. It holds one QSO at a time and
// carries the start-up of everything that needs an open log.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QMainWindow>
#include <QProperty>
#include <QString>
#include <QTimer>

#include "core/CallbookClients.h"
#include "core/CwMacros.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TfrmNewQSO;
}

class QLineEdit;
class QKeyEvent;
class TCWDevice;

class TfrmNewQSO : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmNewQSO(QWidget *owner = nullptr);
    ~TfrmNewQSO() override;

    Ui::TfrmNewQSO *Form() const { return ui.get(); }
    // Status bar panel 0..4.
    QString StatusPanelText(int panel);
    void SetStatusPanelText(int panel, const QString &text);
    // The state of the log's server while it is away, and when it is back
    // (that text goes after cServerBackShownMs), in its own status panel.
    void ShowServerState(const QString &text);
    static constexpr int cServerBackShownMs = 15000;
    // The own locator shown in status panel 0 (that of the QSO in edit mode).
    QString StatusBarMyLocator();

    // ---- Start-up and log switch (frmNewQSO_Startup.cpp) ----
    void FormCreate();
    void FormShow();
    void acOpenLogExecute();
    void LoadSettingsAndOpenWindows();
    void ReloadStationSettings();
    void UpdateGraylineHomePosition();
    void ShowOperatorInStatusBar();
    void WarnStationCallMissing();
    void StartStartupChecks();
    void RunUserScript(const QString &name);
    void LoadSpotSnapshot();
    void SaveSpotSnapshot();
    QString SpotSnapshotFile() const;
    void NewQSOFromBandMap(const QString &call, const QString &mode, double freq);
    void ShowCoordinates(double latitude, double longitude);
    void UpdateGraylineDx();
    void RepaintInfoLabels();
    // Report fields: a letter or digit typed over a selection replaces it.
    bool TypeOverSelection(QLineEdit *edit, const QString &key);
    // Closing of the tool windows and storing of the window keys before a
    // log switch or at exit.
    void CloseToolWindows();
    void SaveWindowSettings();
    void InitCWKeyer();
    // ---- CW keyer (frmNewQSO_CWKeyer.cpp) ----
    // Sets the keyer hooks and the hex-send menu item.
    void ConnectCWKeyer();
    // Closes and frees the keyer in use (a keyer inside its own wait is
    // freed when the wait returns); CWKeyer is null afterwards.
    void FreeCWKeyer();
    // The CW type window's speed box; set once that window exists.
    static inline std::function<void(int speed)> SetCWTypeSpeed;
    // Fills the QTH profile box and selects the default profile.
    void InsertProfiles(class QComboBox *combo);
    void FillSatelliteLists();
    // The preferences dialog on the page of [Pref] ActPageIdx; after OK the
    // columns, fonts and QSO colours follow the new settings.
    void acPreferencesExecute();
    // Runs the preferences dialog modally and gives its result
    // (QDialog::Accepted after OK); set by the program.
    static inline std::function<int(QWidget *owner)> RunPreferences;

    // What the start-up and the log switch ask of windows that are not
    // written yet; each is set by its window once it exists, empty does
    // nothing.
    static inline std::function<void()> ConnectToRbn;
    static inline std::function<void()> DisconnectFromRbn;
    static inline std::function<void()> StopAllClusterConnections;
    // FocusCallField of the QSO window, for the windows of libraries below
    // this one (the cluster window on Escape); set while the window exists.
    static inline std::function<void()> FocusCallFieldLink;
    static inline std::function<void()> CloseRigs;
    static inline std::function<void()> CloseCWKeyer;
    static inline std::function<int()> RigNumber; // item index of the rig selector
    static inline std::function<void()> StartUpdateChecks;
    static inline std::function<void(const QString &myLocator)> UpdateGraylineMap;
    static inline std::function<void(const QString &lat, const QString &lon, const QString &dxcc)>
        DrawGraylinePathsToDx;
    // NewQSOFromSpot of the QSO window, for the spot windows; set while the
    // window exists.
    static inline std::function<void(const QString &call, const QString &freqKHz, const QString &mode,
                                     bool keepSpotMode)>
        NewQSOFromSpotLink;
    static inline std::function<void()> ClearQSODetails;
    static inline std::function<double()> RigFrequencyMHz; // 0 without a rig
    static inline std::function<void()> ReloadCountryTables;
    static inline std::function<void(class QComboBox *satellites, class QComboBox *propagation)>
        FillSatelliteCombos;

    // The log manager, modal: QDialog::Accepted when a log was chosen (and,
    // unless openFromMenu, opened). Tests replace it with a scripted answer;
    // chosenLogNr/chosenLogName are read after an OK of a log switch.
    struct TLogManagerAnswer
    {
        int Result = 0;
        int LogNr = 0;
        QString LogName;
    };
    static inline std::function<TLogManagerAnswer(QWidget *owner, bool openFromMenu)> RunLogManager;

    // ---- Fields and new-QSO reset (frmNewQSO_Fields.cpp) ----
    void ClearForm();
    // The fields whose typed letters become capitals.
    void ApplyCharacterCase();
    void SetTimeToNow(bool alsoEnd);
    void ShowDOKField(bool show);
    void OfferDxccUpdate();
    void OfferDokUpdate();
    void OfferQslMgrUpdate();
    void UpdateCallbookLabel();
    void SetupQSOBeforeGrid();

    // ---- Call lookup (frmNewQSO_Lookup.cpp) ----
    void ConnectLookupHandlers();
    void edtCallEnter();
    void edtCallExit();
    void edtCallChange();
    // Return true when the key was consumed.
    bool edtCallKeyDown(int key, Qt::KeyboardModifiers shift);
    void edtCallKeyUp(int key);
    void GetCallInfo(const QString &call, const QString &mode, const QString &report);
    void TakePendingWsjtDxCall();
    void WaitForCallbookLookup(int seconds);
    void FillFromPreviousQsos();
    void ShowDxccInfo(quint16 adif);
    void ShowNewStatus();
    void UpdateDetailsZones();
    void ShowDistanceAndSunTimes();
    void UpdateAttachmentButton();
    void UpdateQSLImageButton();
    // The buttons of the info panel and the "..." beside the DXCC field.
    void sbtnQRZClick();
    void sbtnZorvanClick();
    void sbtnUsrbtnClick();
    void sbtnLocatorMapClick();
    void sbtnAttachClick();
    void sbtnQSLClick();
    void btnDXCCRefClick();
    // Club-membership checks; they do nothing until the club code exists.
    void RefreshClubsByIdCall();
    void RefreshClubsByAward();
    void RefreshClubsByCounty();
    void RefreshClubsByQTH();
    void RefreshClubsByState();
    // "-5" -> "-05", "7" -> "+07", "12" -> "+12": the report GetCallInfo sends.
    static QString SignedReport(const QString &report);
    // A call-field text that is a frequency in kHz ("14025", "7010.5").
    static bool IsKhzFrequencyText(const QString &text, double &kHz);
    QString LastAzimuth;
    // Written by the callbook lookup thread, polled by the wait.
    std::atomic<bool> CallbookLookupRunning{false};
    std::atomic<bool> CallbookLookupSeen{false};
    bool CallbookWaitBusy = false;
    QObject *CallFieldFilter = nullptr; // focus and key events of edtCall
    // Emptying the call field inside ClearForm runs edtCallChange, which
    // would reset the form once more halfway through.
    bool ClearFormRunning = false;
    // What the lookup asks of parts that are written elsewhere; empty does
    // nothing. TuneRig: the rig goes to kHz in mode. RigModeFreq: the rig's
    // mode and frequency text in MHz, false without a usable rig.
    // MapRigModeForLog / AdjustReports: the rig-linked mode mapping and the
    // report defaults of the mode. StartCallbookLookup: starts the online
    // callbook lookup of the call. QSODetails*: the details window's inputs.
    // ShowSCPMatches: the super-check-partial list (empty text clears it).
    static inline std::function<void(double kHz, const QString &mode)> TuneRig;
    static inline std::function<bool(QString &mode, QString &freq)> RigModeFreq;
    static inline std::function<QString(const QString &rigMode)> MapRigModeForLog;
    static inline std::function<void()> AdjustReports;
    static inline std::function<void(const QString &call)> StartCallbookLookup;
    static inline std::function<void(const QString &iota)> QSODetailsIOTA;
    static inline std::function<void(const QString &freq, const QString &waz, const QString &itu)> QSODetailsZones;
    static inline std::function<void(const QString &text)> ShowSCPMatches;
    // ---- Callbook lookup and fill (frmNewQSO_Callbook.cpp) ----
    // One hand-over of the callbook worker: Progress "Working ..." while the
    // request runs, empty with the answer.
    struct TCallbookAnswer
    {
        QString Call;
        TCallbookResult Result;
        QString Error;
        QString Progress;
    };
    void ConnectCallbook();
    void StartCallbookLookupOf(const QString &call);
    void ApplyCallbookResult(const TCallbookAnswer &answer);
    // False when the call field holds another station by now.
    bool MergeCallbookAnswer(const TCallbookResult &result, const QString &lookedUp);
    // Ends a lookup in flight before the modules it uses are freed: its
    // request gives up, its hand-overs are served without filling the
    // window, and this returns once its worker is done.
    void StopCallbookLookup();
    // Lookup workers still in their run, of every window.
    static inline std::atomic<int> CallbookWorkersRunning{0};
    QString CallbookCall;
    std::atomic<bool> CallbookStopping{false};
    // ---- QSO-before grid (frmNewQSO_Before.cpp) ----
    void ConnectQSOBeforeGrid();
    void dbgrdQSOBeforeColumnSized();
    // The row's text colour; none for the default.
    std::optional<QColor> dbgrdQSOBeforeDrawColumnCell(int row) const;
    void popEditQSOPopup();
    // A field of the grid's current row; empty without rows.
    QString QSOBeforeRowText(const QString &field) const;
    void mnuZorvanClick();
    void mnuQrzClick();
    void mnuQSLMgrSearchClick();
    void mnueQSLViewClick();
    class QMenu *popEditQSO = nullptr;
    bool QSOBeforeLayoutBusy = false;
    // The log window's ViewEQSL (date, time on, call, band, mode); set once
    // that function exists.
    static inline std::function<void(const QString &date, const QString &timeOn, const QString &call,
                                     const QString &band, const QString &mode)>
        ViewEQSL;
    // ---- Station information (frmNewQSO_Station.cpp) ----
    void ConnectStationInfo();
    void btnQSLMgrClick();
    void acDOKCfmExecute();
    class QToolButton *btnQSLMgr = nullptr;
    class QAction *acDOKCfm = nullptr;
    // The QSL-manager dialog searching call, true after OK with its
    // qsl_via; set once that dialog exists.
    static inline std::function<bool(QWidget *owner, const QString &call, QString &via)> RunQSLManager;

    // The shared job window (import/download jobs), modal; set by the
    // program once that window exists.
    static inline std::function<void(QWidget *owner, const QString &caption, int job)> RunImportProgress;

    // Window state (named as the rest of the program expects).
    bool StartScriptRun = false;
    TCWDevice *CWKeyer = nullptr;
    bool EditMode = false;
    bool ViewMode = false;
    bool LoadFromQSOBefore = false;
    int EditQSOId = 0;
    QString OrigCall, OrigMode, OrigFreq, OrigTimeOn, OrigRstS, OrigRstR;
    QString OrigDate;
    quint16 DXCCAdif = 0;
    bool ManualDXCC = false;
    quint16 OrigAdif = 0;
    qint16 StatusGridState = 0;
    QString IdCall;
    QString QslRcvdInfo, EqslRcvdInfo, LotwCfmInfo;
    QString UtcOffset;
    int ProfileNr = -1;
    QString DefaultProfileText;
    QString SatelliteName, PropMode, RxFreqText;
    QString LastBand;
    QString PreviousMode;
    QString LastSavedCall;
    QString OperatorCall;
    QString MyLocator;
    double RigFreqAtLookup = 0;
    bool SpotFilled = false;
    QString LastSpotCall, LastSpotFreq, LastSpotMode;
    bool TabPressed = false;
    bool UseSpaceBar = false;
    // The frequency-change watch and its threshold in MHz; the preferences
    // disarm it and set the threshold from [NewQSO] FreqChange.
    bool FreqChangeWatch = false;
    double FreqChangeThreshold = 0.01;
    bool RemoteModeActive = false;
    bool BringToFrontPending = false;
    bool EscPressedOnce = false;
    bool RadioPollBusy = false;
    QString RemoteModeName;
    QString RadioLastMode, RadioLastBand;
    int UploadStep = 0;
    bool UploadForced = false;

    QTimer *tmrRadio;
    QTimer *tmrStart;
    QTimer *tmrEnd;
    QTimer *tmrUploadAll;

    // ---- Field rules (frmNewQSO_FieldRules.cpp) ----
    // Enter, exit, change and key rules of the input fields. Key codes are
    // the virtual codes the rules name (Up 38, Down 40, Space 32, Tab 9,
    // Backspace 8, Delete 46); a handler consumes a key by setting it to 0.
    void ConnectFieldRules();
    void FieldKeyDown(QWidget *field, int &key, Qt::KeyboardModifiers shift);
    void FieldKeyPress(QWidget *field, QChar &key);
    void FieldEnter(QWidget *field);
    void FieldExit(QWidget *field);
    void edtDateKeyPress(QChar &key);
    void edtStartTimeKeyPress(QChar &key); // also edtEndTime
    void edtGridKeyPress(QChar &key);
    void mCommentKeyUp(int &key);
    void cmbModeEnter();
    void edtNameEnter();
    void edtCountyEnter();
    void edtHisRSTEnter();
    void edtMyRSTEnter();
    void edtDateExit();
    void edtStartTimeExit();
    void edtEndTimeExit();
    void edtNameExit();
    void edtQTHExit();
    void edtGridExit();
    void cmbFreqExit();
    void cmbModeExit();
    void cmbIOTAExit();
    void edtZoneExit(); // edtITU and edtWAZ
    void edtAwardExit();
    void edtCountyExit();
    void edtDXCCRefExit();
    void edtStateExit(); // also edtDOK
    void edtRXFreqExit();
    void edtTXLOExit();
    void edtRXLOExit();
    void edtDateChange();
    void edtTimeChange(QLineEdit *edit); // edtStartTime, edtEndTime
    void edtGridChange();
    void cmbFreqChange();
    void cmbModeChange();
    void cmbIOTAChange();
    void cmbSatelliteChange();
    void cmbPropagationChange();
    void edtRXFreqChange();
    void cbTxLoChange();
    void cbRxLoChange();
    void cbSpotRXChange();
    void chkAutoModeChange();
    void cmbProfilesChange();
    void cbOfflineChange();
    void lblStateClick();
    void lblDOKClick();
    // edtState not empty, edtDate a valid date and the call resolved with
    // that state and date gives DXCCAdif.
    bool StateMatchesDxcc();
    // What the rules ask of code written elsewhere; empty does nothing.
    // ClearSatellitePage: the "Clear all" button of the satellite page.
    // StopCWKeyerSending: the keyer stops sending. SetRigAutoMode: the rig
    // window's automatic-mode flag.
    static inline std::function<void()> ClearSatellitePage;
    static inline std::function<void(TCWDevice *keyer)> StopCWKeyerSending;
    static inline std::function<void(bool on)> SetRigAutoMode;
    // The fields' event filter; a member so that it is gone before the
    // widgets it watches are destroyed.
    std::unique_ptr<QObject> FieldRulesFilter;

    // ---- QSO time timers and upload trigger (frmNewQSO_Timers.cpp) ----
    void ConnectTimers();
    void tmrStartStartTimer();
    void tmrStartTimer();
    void tmrEndStartTimer();
    void tmrEndTimer();
    void tmrUploadAllTimer();
    void StampStartTime();
    // After a save, an edit or a single delete: a quiet cycle over the
    // services switched on for uploads after a change.
    void StartUploadAllTimer();
    // Upload changes to all logs: every service, silently skipping those
    // that are not enabled.
    void acUploadToAllExecute();
    QDateTime QSOStartUtc;
    // The upload window's interface (services 0 Zorvan, 1 Club Log,
    // 2 HRDLog, 3 UDP log); until it exists nothing is started and no
    // upload counts as running.
    static inline std::function<void(int service, bool silent)> StartOnlineLogUpload;
    static inline std::function<bool()> OnlineLogUploadRunning;
    // Switching tmrStart or tmrEnd on runs one tick at once.
    QPropertyNotifier StartTimerOnNotifier, EndTimerOnNotifier;

    // ---- Shutdown and exit backups (frmNewQSO_Shutdown.cpp) ----
    // False when the operator cancelled the close.
    bool FormClose();
    void RunExitBackup();
    void BackupToAdif();
    void BackupCompleteLog();
    // Shows the export window of the exit ADIF backup modally; empty runs
    // its exec(). Tests put a recorder in its place.
    static inline std::function<int(class TfrmExportProgress &window)> ShowExportWindow;
    // Closes every graphical band map window; empty until they exist.
    static inline std::function<void()> CloseAllBandMapsGfx;

    // ---- Hotkeys (frmNewQSO_Keys.cpp) ----
    // The key preview of the window: every key of the window reaches these
    // before the focused control; a consumed key is set to 0 (key-down) or
    // to a null character (key-press). Sender is null for the buttons of the
    // CW key strips, which then send without setting the FKeyDown latch.
    void FormKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar &key);
    void FormKeyUp(int &key, Qt::KeyboardModifiers shift);
    void tmrESCTimer();
    void ConnectKeys();
    // The speed of the keyer by a step (PgUp, PgDn) and its status panel.
    void ChangeCWSpeed(int step);
    // The reference-call dialog of Ctrl+R.
    void ChangeIdCall();
    QTimer *tmrESC = nullptr;
    int FKeyDown = 0;
    // The QSO values a CW message is expanded with, for the CW windows.
    TCWMacroQso CWMacroQso() const;
    // The contest window's CQ mode and frequency labels on F1; empty until
    // that window has them.
    static inline std::function<void(const QString &mode, const QString &freqKHz)> SetContestCqLabels;
    // The reference-call dialog (true after OK, idCall holds its text); empty
    // until that window exists.
    static inline std::function<bool(QWidget *owner, QString &idCall)> RunRefCallDialog;

    // ---- Main menu and actions (frmNewQSO_Menu.cpp) ----
    // Builds the menu bar from the table of entries; the actions are found
    // by their object names.
    void ConnectMenu();
    class QAction *Action(const QString &name) const;
    void mnuQSOListClick();
    void acLongNoteExecute();
    void acCWMessagesExecute();
    void MenuItem45Click(); // hex bytes to the keyer
    void acRefreshTRXExecute();
    void acTuneExecute();
    void acCWTypeExecute();
    void acCWFKeyExecute();
    void MenuItem17Click(); // help index
    void acHotkeysExecute();
    void acBigSquareExecute();
    void acCountyExecute();
    void acQSOperModeExecute();
    // What the menu asks of windows that are not written yet; empty shows
    // "... is not available yet.". RunLongNoteDialog: true after OK, the
    // note edited in place. The others open their window.
    static inline std::function<bool(QWidget *owner, QString &note)> RunLongNoteDialog;
    static inline std::function<bool(QWidget *owner)> RunCWMessagesDialog;
    static inline std::function<void(QWidget *owner)> RunCommentToCallsign;
    static inline std::function<void()> OpenReminder;
    static inline std::function<void(bool manual)> StartVersionCheck;
    static inline std::function<void()> InitializeRotor;

    // ---- Rig-linked functions and window housekeeping (frmNewQSO_Rig.cpp) ----
    // Connects the rig poll and the window events, and links the rig window.
    void ConnectRigHandlers();
    void tmrRadioTimer();
    // The mode to log for a mode the rig reports.
    QString MapRigDataMode(const QString &mode);
    void AdjustReportsForMode();
    void SetSplit(const QString &key);
    void PlayVoiceMessage(const QString &fKey);
    void UpdateFKeyLabels();
    static QString NormalizeDecimalComma(const QString &text);
    void btnClearSatelliteClick();
    void BringToolWindowsToFront();
    void FormWindowStateChange();
    void FormActivate();
    void RebuildBandMapGfxMenu();
    void RebuildBandMapGfxMenuAsync();
    void BandMapWindowsChanged();
    void mnuBandMapGfxChoiceClick(class QAction *sender);
    void StorePlacementAndStatusBar();
    // What these functions ask of windows that are not written yet; empty
    // does nothing. UpdateCWKeyLabels: the function-key captions of the CW
    // type window's key panel and of the memory-keys window.
    // FillBandMapGfxChoice: fills the menu of graphical band maps (each
    // entry's hint: "auto" or a band). OpenBandMapGfx: shows the band map
    // of such a key. BringBandMapsGfxToFront: every graphical band map.
    // SaveGraylinePosition, SaveContestSettings: of those windows.
    static inline std::function<void()> UpdateCWKeyLabels;
    static inline std::function<void(class QMenu *menu)> FillBandMapGfxChoice;
    static inline std::function<void(const QString &bandKey)> OpenBandMapGfx;
    static inline std::function<void()> BringBandMapsGfxToFront;
    static inline std::function<void()> SaveGraylinePosition;
    static inline std::function<void()> SaveContestSettings;

    // ---- QSO save (frmNewQSO_Save.cpp) ----
    // Checks the entered QSO and writes it (new row, or the row EditQSOId in
    // edit mode), then returns to a fresh QSO. No exception leaves it.
    void btnSaveClick();
    // Whether the last btnSaveClick wrote the QSO to the log.
    bool LastSaveStored = false;
    void btnCancelClick();
    // What the save asks of code that is not written yet; empty does nothing.
    static inline std::function<QString(int nr)> QSODetailsClubNr; // ClubNr1..5 of the details window
    static inline std::function<void(const QString &call, const QString &mode, const QString &band)>
        BandMapAddWorked; // text band map
    static inline std::function<void(const QString &call, const QString &mode, const QString &band)>
        RemoveBandMapSpot; // spot store of the graphical band maps
    // The log window's acRefresh; afterNewQso: then its first page (Ctrl+Home).
    static inline std::function<void(bool afterNewQso)> RefreshLogWindow;
    static inline std::function<void()> FocusLogWindowGrid;
    static inline std::function<void()> ClearRigRitXit;
    static inline std::function<void()> UpdateWorkedGridsMap;

    // ---- Edit and view modes (frmNewQSO_Edit.cpp) ----
    void acEditQSOExecute();
    void acViewQSOExecute();
    void acNewQSOExecute(); // also Ctrl+F2 and Alt+F2
    void SetEditMode();
    void SetNewQSOMode();
    // Loads the current row of qQSOBefore (LoadFromQSOBefore) or qHAVRIK.
    void LoadQSOForEdit();
    void ResetToNewQSO();
    // Esc while a logged QSO is loaded.
    void LeaveEditViewMode();
    void ConnectEditModes();
    QString EditLotwQslr, EditMyLocator, OrigQslR;
    std::unique_ptr<QObject> KeyPreviewFilter;

    // ---- Entry points for spots and other windows (frmNewQSO_Entry.cpp) ----
    void NewQSOFromSpot(const QString &call, const QString &freqKHz, const QString &mode, bool keepSpotMode);
    void FocusCallField();
    void AddToField(const QString &fieldName, const QString &text);
    void acAddToBandMapExecute();
    void SendSpot();
    void ConnectEntryPoints();
    // The hooks of the contest, SCP and worked-grid windows (frmNewQSO_Contest.cpp).
    void ConnectContestWindows();
    static void DisconnectContestWindows();
    // The own-locator and operator dialogs and what follows their OK.
    void ChangeMyLocator();
    void ChangeOperator();
    // What these ask of windows that are not written yet; empty does nothing.
    // AddToTextBandMap: the text band map's AddToBandMap (kHz, call, mode,
    // band, split, latitude, longitude, text and back colour, a flag that
    // is always true, LoTW and eQSL user). AddBandMapSpot: the spot store
    // of the graphical band maps (kHz, call, mode, band, text, text and back
    // colour, source kind, LoTW, eQSL, text, number). WsjtxSendConfigure and
    // WsjtxCallHandedOver: the WSJT-X link's Configure message (mode,
    // frequency tolerance, submode, fast, T/R period, Rx DF, DX call, DX
    // grid, generate messages) and its flag that a call was handed over.
    // ContestTakeCall, ContestFocusCall: the contest window's call field
    // (copy and exit rule, focus). QSODetailsClubFields and QSODetailsSetClub:
    // Mode, Freq, QsoDate and SetClub1..5 of the details window.
    static inline std::function<void(double kHz, const QString &call, const QString &mode, const QString &band,
                                     const QString &split, double latitude, double longitude, int textColor,
                                     int backColor, bool flag, bool lotw, bool eqsl)>
        AddToTextBandMap;
    static inline std::function<void(double kHz, const QString &call, const QString &mode, const QString &band,
                                     const QString &text, int textColor, int backColor, int sourceKind, bool lotw,
                                     bool eqsl, const QString &text2, int number)>
        AddBandMapSpot;
    static inline std::function<void(const QString &mode, quint32 frequencyTolerance, const QString &submode,
                                     bool fastMode, quint32 trPeriod, quint32 rxDF, const QString &dxCall,
                                     const QString &dxGrid, bool generateMessages)>
        WsjtxSendConfigure;
    static inline std::function<void()> WsjtxCallHandedOver;
    static inline std::function<void(const QString &call)> ContestTakeCall;
    static inline std::function<void()> ContestFocusCall;
    static inline std::function<void(const QString &mode, const QString &freq, const QString &qsoDate)>
        QSODetailsClubFields;
    static inline std::function<void(int nr, const QString &value)> QSODetailsSetClub;

    // ---- Remote modes (frmNewQSO_Remote.cpp) and the WSJT-X link (frmNewQSO_RemoteWsjtx.cpp) ----
    // Kinds: 0 fldigi, 1 WSJT-X, 2 ADIF over UDP. The checked menu item of
    // a kind is the record that it runs.
    void ConnectRemoteModes();
    // The -r / --remote option, once, at the tenth counted tick of tmrStart.
    void CheckRemoteOption();
    void RunRemoteOptionCheck() { CheckRemoteOption(); }
    void EnableRemoteMode(int kind);
    void DisableRemoteMode();
    // fldigi is read over XML-RPC only: asks to switch it on, true when it is.
    bool AskFldigiXmlRpc();
    // Saves the QSO a remote link filled in through the ordinary checks and
    // write, but never opens a box: a QSO that fails is reported in the
    // status bar and the console and kept in the link's error file with
    // record (the window's fields as ADIF when empty) and note. An empty end
    // time is the start time. True when the QSO is in the log.
    bool SaveRemoteQSO(const QByteArray &record = QByteArray(), const QString &note = QString());
    // A remote link's report: the status bar's link panel and a console line.
    void ReportRemoteLink(const QString &text);
    QString RemoteLinkReport() const;
    // The link's frequency was taken because the rig did not answer: said on
    // the link panel (once while it stays so).
    void ReportFreqFromLink(const QString &link, const QString &freq);
    // The error file of the running link, in the configuration folder.
    QString RemoteErrorFilePath() const;
    // A failed bind of a link's listening port, said in words with the
    // settings that move it; the port stays unheard.
    void ReportRemoteBindFailure(const class QUdpSocket *socket, const QString &address, quint16 port,
                                 const QString &link, const QString &portSetting, const QString &addressSetting);
    void tmrWsjtxTimer();
    void tmrWsjtSpdTimer();
    // Configure to WSJT-X (nothing before WSJT-X was heard); works without
    // the decode monitor.
    void WsjtSendConfigure(const QString &mode, const QString &subMode, const QString &dxCall,
                           const QString &dxGrid, quint32 frequencyTolerance, quint32 trPeriod, quint32 rxDF,
                           bool fastMode, bool generateMessages);
    // A message to the WSJT-X peer last heard, through WsjtSocket.
    void SendToWsjtx(const QByteArray &message);
    // Socket set-up of the WSJT-X kind; false when it failed for good.
    bool OpenWsjtxSockets();
    // One message read after its Id; false for Close, which ends the tick.
    bool HandleWsjtMessage(const struct TWsjtHeader &header, class TWsjtReader &reader, const QString &myCall);
    void WsjtStatus(class TWsjtReader &reader);
    void WsjtDecode(const struct TWsjtHeader &header, class TWsjtReader &reader, const QString &myCall);
    void WsjtQsoLogged(class TWsjtReader &reader);
    class QAction *mnuRemoteMode = nullptr;     // acRemoteMode, Ctrl+M
    class QAction *mnuRemoteModeWsjt = nullptr; // acRemoteWsjt, Ctrl+J
    class QAction *mnuRemoteModeADIF = nullptr; // acRemoteModeADIF, Ctrl+K
    class QAction *mnuWsjtxmonitor = nullptr;
    bool SavedAutoMode = false;
    int StartTickCount = 0;
    bool FldigiXmlRpc = false;
    bool Js8CallSeen = false;
    bool RemoteModeStarting = false; // the bind retries process window messages
    class QUdpSocket *WsjtSocket = nullptr;
    class QUdpSocket *WsjtMulticastSendSocket = nullptr;
    bool WsjtMulticast = false;
    QByteArray WsjtTemplate;
    QString WsjtClientId, WsjtMode, WsjtBand;
    quint8 WsjtDxCallRepeats = 0;
    // The last new DX call of a Status and its report: taken when no other
    // Status follows for WsjtDxCallSettleMs, so the call typed last into
    // WSJT-X wins even when WSJT-X sends nothing more for a while.
    QString WsjtPendingDxCall, WsjtPendingReport;
    QTimer *tmrWsjtDxCall = nullptr;
    static inline int WsjtDxCallSettleMs = 1000;
    int WsjtSpecialOperation = 0;
    bool WsjtDecodeRunning = false;
    int WsjtFastInterval = 10, WsjtSlowInterval = 1000;
    bool SpotConfigureSent = false;
    QString WsjtPeerAddress; // the sender of the last datagram
    quint16 WsjtPeerPort = 0;
    QTimer *tmrWsjtx = nullptr;
    QTimer *tmrWsjtSpd = nullptr;
    QTimer *tmrFldigi = nullptr;
    QTimer *tmrADIF = nullptr;
    // Waits between the unicast bind retries (processing window messages)
    // and the clock of the FT periods; tests replace them.
    static inline std::function<void(int ms)> WsjtBindRetryWait;
    static inline std::function<QTime()> WsjtClock;
    // The decode monitor; every entry empty until the monitor exists, and
    // then the monitor counts as not there.
    struct TWsjtxMonitorLink
    {
        std::function<bool()> Exists;
        std::function<bool()> Showing;
        std::function<void()> Hide;
        std::function<void()> Free;
        std::function<void(const QString &band, const QString &mode)> NewBandMode;
        // Also empties the monitor's follow field.
        std::function<void()> ClearSgMonitor;
        std::function<void(const QString &time, const QString &modeCode, const QString &band, const QString &message,
                           const QByteArray &datagram, quint32 deltaFreq, qint32 snr)>
            AddCQCallMessage, AddMyCallMessage;
        std::function<void(const QString &time, const QString &message, const QByteArray &datagram,
                           quint32 deltaFreq, qint32 snr)>
            AddOtherMessage;
        std::function<QString()> DoubleClickedCall;
        std::function<void(const QString &call)> SetDoubleClickedCall;
        std::function<bool()> StopTxChecked;
    };
    static inline TWsjtxMonitorLink MonWsjtx;
    // acMonitorWsjtx (opens the decode monitor): empty until it exists.
    static inline std::function<void()> acMonitorWsjtx;
    // Creates the decode monitor when it does not exist, shows it and
    // records it as open; ConnectMonitorWsjtx sets acMonitorWsjtx and
    // MonWsjtx to the real monitor (frmNewQSO_MonWsjtx.cpp).
    void acMonitorWsjtxExecute();
    void ConnectMonitorWsjtx();
    static void DisconnectMonitorWsjtx();
    // ---- ADIF records over UDP (frmNewQSO_RemoteAdif.cpp) ----
    // Binds [n1mm] ip and port, retrying; false when it could not bind.
    bool OpenAdifSocket();
    void FreeAdifSocket();
    void tmrADIFTimer();
    // The records after the header, each logged through the save.
    void LogAdifRecords(const QByteArray &data);
    void LogAdifRecord(const QByteArray &record);
    // fldigi mode's poll (frmxfldigi) when [fldigi] xmlrpc is on.
    void tmrFldigiTimer();
    // What a remote link hands over; only the fields that are not empty
    // are put into the window, but an empty end time takes the start time.
    struct TRemoteFields
    {
        QString Date, StartTime, EndTime, Call, Freq, Mode, MyRst, HisRst, Name, Qth, Grid, State, County, Comment;
    };
    void FillRemoteFields(const TRemoteFields &fields);
    class QUdpSocket *AdifSocket = nullptr;
    // The wait between bind retries (processing window messages); tests
    // replace it.
    static inline std::function<void(int ms)> AdifBindRetryWait;
    // The contest window's contest-name box while it is showing, else empty.
    static inline std::function<QString()> ContestNameText;

private:
    void SetControlsReadOnly(bool readOnly);
    // False when the QSO-before grid has nothing to open or a remote mode runs.
    bool TakeQSOBeforeRow();
    void RefreshClubs(const QString &mainField, const QString &value);

private:
    void SaveEnteredQSO();
    // Frequency, mode, power and offline state for the next QSO, after the
    // save; one that cannot be stored is a warning, the QSO stays saved.
    void StoreNextQsoSettings(bool offline);
    // One box (or the remote link's report) for the steps after a stored
    // QSO that failed: the QSO is in the log all the same.
    void ReportFollowUpFailures(const QStringList &steps, QStringList reasons);
    bool SaveBusy = false; // a modal wait inside the save must not start a second one
    // Set while a remote link saves: a refusal is kept here instead of a box.
    bool RemoteSaveRunning = false;
    QString RemoteSaveRefusal;
    // The window's fields as one ADIF record with the band of its frequency,
    // for a link's error file; freq, when given, stands for the window's.
    QByteArray RemoteFieldsAdif(const QString &freq = QString());
    // The callbook wait of the remote links, only for a lookup that runs.
    void WaitForRemoteCallbook();
    class TElidedLabel *lblRemoteLink = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ConnectHandlers();
    void ShowToolWindow(QWidget *window, bool front);
    void EnsureStatusPanels();
    int CurrentRigNr() const;
    void SetSatellitePagesVisible(bool on);
    std::vector<class QLabel *> StatusPanels;
    bool FirstShowDone = false;
    std::unique_ptr<Ui::TfrmNewQSO> ui;
};

extern TfrmNewQSO *frmNewQSO;
