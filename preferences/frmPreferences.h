// The preferences dialog: every user setting on 27 pages. It reads the
// settings store when it opens, writes and re-applies everything on OK and
// puts the radio sections back on Cancel. The methods are split over files
// per page group: frmPreferences.cpp (frame), frmPreferences_Ok.cpp (the OK
// sequence), frmPreferences_General.cpp (program, station, QSO window,
// columns, bands and fonts pages), frmPreferences_Radio.cpp (rigs,
// rotators, modes, CW keyers), frmPreferences_Spots.cpp (cluster, zones,
// IOTA, band map, xplanet, RBN, propagation), frmPreferences_Services.cpp
// (LoTW/eQSL, online logs, callbooks, fldigi/WSJT-X), frmPreferences_Members.cpp
// (QTH profiles, export, membership, ZIP codes, backups, viewers).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Ui {
class TfrmPreferences;
}

class QColorDialog;
class QComboBox;
class QFileDialog;
class QFontDialog;
class QLineEdit;
class QWidget;

class TfrmPreferences : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPreferences(QWidget *owner = nullptr);
    ~TfrmPreferences() override;

    Ui::TfrmPreferences *Form() const { return ui.get(); }

    // ---- Frame (frmPreferences.cpp) ----
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void btnOKClick();
    void lbPreferencesClick();
    void pgPreferencesChange();
    void btnHelpClick();
    void btnHelp1Click();
    // Works without a dialog instance (the cluster window calls it so).
    static void btnAlertCallsignsClick(TfrmPreferences *dialog = nullptr);

    // The help anchor of each page, in page order.
    static const QStringList &HelpAnchors();

    // ---- Program, station, QSO window, columns, bands, fonts
    //      (frmPreferences_General.cpp) ----
    void btnCfgStorageClick();
    void edtWebBrowserClick();
    void edtWebBrowserExit();
    void chkSysUTCClick();
    void edtGCStepExit();
    void edtGCPolarDivisorExit();
    void edtGCLineWidthExit();
    void edtGCBeamWidthChange() {}
    void edtLocChange();
    void edtLocExit();
    void btnChangeDefFreqClick();
    void btnChangeDefModeClick();
    void edtOperatorExit();
    void btnFrequenciesClick();
    void btnSelbFontClick();
    void btnSeleFontClick();
    void btnSelsFontClick();
    void btnSelqFontClick();

    // ---- Rigs, rotators, modes, CW keyers (frmPreferences_Radio.cpp) ----
    void cmbRadioNrChange();
    void cmbRadioModesChange();
    void cmbCWRadioChange();
    void cmbRadioNrCloseUp();
    void cmbRadioModesCloseUp();
    void cmbCWRadioCloseUp();
    void tabTRXcontrolEnter();
    void tabModesExit();
    void tabCWInterfaceExit();
    void tabCWInterfaceContextPopup() {}
    void edtRigCountChange();
    void edtPollExit();
    void TRXParamsChange();
    void RotorParamsChange();
    // sender null: run by the opening, not by the operator.
    void cmbModelRigChange(QObject *sender);
    void cmbModelRot1Change();
    void cmbModelRot2Change();
    void SerialPortDropDown(QObject *sender);
    void edtDigiModesExit();
    void edtDataCmdChange();
    void cmbIfaceTypeChange();
    void cmbIfaceTypeCloseUp();
    void cbNoKeyerResetChange();
    void chkPotSpeedChange();
    void edtWinSpeedChange();
    void edtK3NGSerSpeedChange() {}
    void btnChangeDefaultFreqClick();
    void btnSplitClick();
    void btnAddTrxMemClick();
    void btnKeyMacrosClick();

    // ---- Cluster, zones, IOTA, band map, xplanet, RBN, propagation
    //      (frmPreferences_Spots.cpp) ----
    void edtAlertCmdExit();
    void chkUseDXCColorsChange();
    void btnSelectBandFontClick();
    void Button1Click();
    void Button2Click();
    void edtXplanetLocChange();
    void btnTestXplanetClick();
    void chkRBNLinkChange();

    // ---- LoTW/eQSL, online logs, callbooks, fldigi/WSJT-X
    //      (frmPreferences_Services.cpp) ----
    void chkZoUpEnabledChange();
    void chkClUpEnabledChange();
    void chkHrUpEnabledChange();
    void chkUdUpEnabledChange();
    void chkIgnoreLoTWChange();
    void chkIgnoreQSLChange();
    void chkIgnoreEditChange();
    void btnFldigiPathClick();
    void btnWsjtPathClick();

    // ---- QTH profiles, export, membership, ZIP codes, backups, viewers
    //      (frmPreferences_Members.cpp) ----
    void chkUseProfilesChange();
    void chkProfileLocatorClick();
    void btnDefineProfileClick();
    void btnSetClubClick(int club);
    void btnForceMembershipUpdateClick();
    void edtHtmlFilesExit();
    // A club list ("name;description" of a list file) into club<clubNr>;
    // empty texts and headings do nothing.
    void LoadClubList(const QString &clubText, const QString &clubNr);
    void LoadZipList(int nr);

    // The editors of the rig page and the CW messages, modal; empty says
    // the editor is not available yet.
    static inline std::function<void(QWidget *owner)> RunDefaultFreqEditor;
    static inline std::function<void(QWidget *owner)> RunSplitEditor;
    static inline std::function<void(QWidget *owner)> RunRadioMemories;
    static inline std::function<void(QWidget *owner)> RunKeyTexts;

    // Where the windows of other parts are not written yet, the dialog asks
    // these; empty does nothing. RunCallAlert: the call-alert list, modal
    // (owner may be null). RunFreqEditor: the band-limit editor, modal.
    // RunPickListEditor: the pick-list editor with its list name and values;
    // the values joined by "|" (with the leading "|") after OK, nothing
    // after Cancel. InitializeRotor: the rotator window. Band maps, grayline, cluster,
    // RBN monitor and propagation: their settings re-apply.
    static inline std::function<void(QWidget *owner)> RunCallAlert;
    static inline std::function<void()> RunFreqEditor;
    static inline std::function<std::optional<QString>(const QString &desc, const QString &values)>
        RunPickListEditor;
    // RunQTHProfiles: the QTH profile window, modal. OnLoadWindow: called
    // with each list loading window right before it is shown modally.
    static inline std::function<void(QWidget *owner)> RunQTHProfiles;
    static inline std::function<void(class TfrmLoadClub *window)> OnLoadWindow;
    static inline std::function<void()> InitializeRotor;
    static inline std::function<void()> BandMapLoadSettings;
    static inline std::function<void()> BandMapLoadFonts;
    static inline std::function<void()> BandMapGfxReloadSettings;
    static inline std::function<void()> GraylineRedraw;
    static inline std::function<void()> GraylineLoadSettings;
    static inline std::function<void()> ClusterLoadSettings;
    static inline std::function<void()> RbnLoadFilter;
    static inline std::function<void()> RefreshPropagation;
    // Each re-apply step of OK reports its name here before it runs (the
    // debug log and the tests follow the sequence through it).
    static inline std::function<void(const QString &step)> OnReapplyStep;

    // Unit-level state: set by the rig, rotator and CW controls' change
    // handlers, cleared at the end of FormShow; they decide three of the
    // re-apply steps of OK.
    static inline bool TrxSettingsChanged = false;
    static inline bool RotorSettingsChanged = false;
    static inline bool CWSettingsChanged = false;
    static inline int EditsFontSize = 10;
    static inline int ButtonsFontSize = 10;
    static inline int GridsFontSize = 8;
    static inline int QsoListFontSize = 10;
    static inline int BandMapFontSize = 8;
    // Set when the default frequency or mode list was edited; never reset.
    static inline bool FreqListChanged = false;
    static inline bool ModeListChanged = false;

    // The per-radio pages' numbers (radio whose sections they show).
    int TrxRadioShown = 1;
    int ModesRadioShown = 1;
    int CWRadioShown = 1;

protected:
    void showEvent(class QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, class QEvent *event) override;

private:
    // ---- Frame ----
    bool ValidateNumbers();
    bool CheckNumberEdit(QLineEdit *edit, const QString &text, const QString &label, bool integerOnly);
    void SnapshotRadioSections();
    void RestoreRadioSections();
    bool ConfirmMultipleOnlineLogs(bool checked);
    void ConnectHandlers();
    void ShowPage(int index);
    void ReapplyStep(const QString &step, const std::function<void()> &work);
    void OpenHelp(const QString &page);

    // ---- OK sequence (frmPreferences_Ok.cpp) ----
    void WriteSettings();
    void ReapplySettings();
    void SwitchOnlineLogTriggers();

    // ---- Page groups (frmPreferences_General.cpp) ----
    void ConnectGeneralHandlers();
    void LoadStation();
    void SaveStation();
    void LoadNewQSO();
    void SaveNewQSO();
    void LoadProgram();
    void SaveProgram();
    void LoadColumns();
    void SaveColumns();
    void LoadBands();
    void SaveBands();
    void LoadFonts();
    void SaveFonts();

    // ---- Rigs, rotators, modes, CW keyers ----
    void ConnectRadioHandlers();
    void LoadTRXSettings(int radio);
    void SaveTRXSettings(int radio);
    void LoadModeSettings(int radio);
    void SaveModeSettings(int radio);
    void LoadCWSettings(int radio);
    void SaveCWSettings(int radio);
    void FillRadioCombos(bool applyRigInUse);
    void TrimRadioSections();
    void LoadRadioPages();
    void LoadModesPage();
    void SaveRadioPages();
    void RotorModelChange(int rotor);
    void RadioPageChanged(int left, int entered);

    // ---- Cluster, zones, IOTA, band map, xplanet, RBN, propagation ----
    void ConnectSpotHandlers();
    void LoadSpotPages();
    void SaveSpotPages();
    void RunBandMapList(bool watch);
    // The argument list of the xplanet test run.
    QStringList XplanetArguments() const;

    // ---- LoTW/eQSL, online logs, callbooks, fldigi/WSJT-X ----
    void ConnectServiceHandlers();
    void LoadServicePages();
    void SaveServicePages();
    void BrowseProgram(const QString &title, QLineEdit *edit);

    // ---- QTH profiles, export, membership, ZIP codes, backups, viewers ----
    void ConnectMemberHandlers();
    void LoadMemberPages();
    void SaveMemberPages();
    void FillClubCombos();
    void SaveClubs();
    void BrowseFolder(QLineEdit *edit, const QString &title, const QString &start);
    QString FindViewerProgram(const QString &current, const QString &title);
    void ViewerEditExit(QLineEdit *edit, const QString &title);
    std::array<QComboBox *, 5> ClubCombos() const;
    std::array<QLineEdit *, 5> ClubDates() const;

    // Focus-out handlers of the page groups' edits (the frame's event
    // filter runs them).
    void OnExit(QWidget *widget, std::function<void()> handler);
    std::vector<std::pair<QObject *, std::function<void()>>> ExitHandlers;
    // Above 0 while a page is filled from the store: the change handlers
    // then set no change flag and act as without a sender.
    int Loading = 0;
    int CurrentPage = -1;
    void SelectFont(int &size, class QLabel *caption, class QLabel *sample);
    bool ChangePickList(const QString &desc, const QString &key, const QString &defaultValues);

    std::unique_ptr<QStringList> RadioSnapshot;
    int ActivePageIdx = 0;
    bool OnlineLogWasEnabled = false;
    bool Shown = false;
    bool Closing = false;
    QFontDialog *dlgFont = nullptr;
    QColorDialog *dlgColor = nullptr;
    QFileDialog *odFindBrowser = nullptr;
    QFileDialog *dlgOpen = nullptr;
    std::unique_ptr<Ui::TfrmPreferences> ui;
};
