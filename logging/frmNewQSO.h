// The QSO window: the program's main window. It holds one QSO at a time and
// carries the start-up of everything that needs an open log.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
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
    // Fills the QTH profile box and selects the default profile.
    void InsertProfiles(class QComboBox *combo);
    void FillSatelliteLists();

    // What the start-up and the log switch ask of windows that are not
    // written yet; each is set by its window once it exists, empty does
    // nothing.
    static inline std::function<void()> ConnectToRbn;
    static inline std::function<void()> DisconnectFromRbn;
    static inline std::function<void()> StopAllClusterConnections;
    static inline std::function<void()> CloseRigs;
    static inline std::function<void()> CloseCWKeyer;
    static inline std::function<int()> RigNumber; // item index of the rig selector
    static inline std::function<void()> StartUpdateChecks;
    static inline std::function<void(const QString &myLocator)> UpdateGraylineMap;
    static inline std::function<void(const QString &lat, const QString &lon, const QString &dxcc)>
        DrawGraylinePathsToDx;
    static inline std::function<void(const QString &call, const QString &freq, const QString &mode)>
        NewQSOFromSpot;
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
    void SetTimeToNow(bool alsoEnd);
    void ShowDOKField(bool show);
    void OfferDxccUpdate();
    void OfferDokUpdate();
    void OfferQslMgrUpdate();
    void UpdateCallbookLabel();
    void SetupQSOBeforeGrid();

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

protected:
    void showEvent(QShowEvent *event) override;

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
