// The contest window: a compact entry beside the QSO window that drives it
// (serials, exchanges, dupe marking, function-key messages, CQ repeat) and
// shows the contest's status. It never writes the log itself.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmContest;
}
class QLineEdit;
class QMenu;
class QTimer;
class TCWDevice;

// What the contest window needs of the QSO window, which lives in a library
// above this one; set by the QSO window while it exists. Fields are reached
// by their object names on Window.
struct TContestQsoLink
{
    std::function<QWidget *()> Window;
    std::function<void()> CallExit;      // the QSO window's call lookup
    std::function<void()> ClearForm;
    std::function<void()> SetNewQSOMode; // caption, new-QSO mode and to the front
    std::function<bool()> EditOrViewMode;
    std::function<bool()> RemoteModeActive;
    std::function<bool()> Save; // the QSO window's save; true when the QSO was stored
    std::function<TCWDevice *()> Keyer;
    std::function<void(const QString &fKey)> PlayVoiceMessage;
    std::function<void(const QString &key)> SetSplit;
    std::function<void()> UpdateFKeyLabels;
    std::function<void()> AddToBandMap;
    std::function<void(bool visible)> ShowContestGroup;
    std::function<QString(int panel)> StatusPanel;
    std::function<void(int panel, const QString &text)> SetStatusPanel;
};

class TfrmContest : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmContest(QWidget *owner = nullptr);
    ~TfrmContest() override;
    Ui::TfrmContest *Form() const { return ui.get(); }

    static inline TContestQsoLink QsoLink;
    // The clock of the "QS:" time and the rate statements; tests set it.
    static inline std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // The super-check-partial list of the SCP window: shown or not, and its
    // text; set by that window.
    static inline std::function<bool()> ScpShown;
    static inline std::function<void(const QString &text)> ShowScp;
    // The log window's distance text of two locators, without unit; set by it.
    static inline std::function<QString(const QString &a, const QString &b)> DistanceText;
    // The contest window is shown with "Dupe check" or "NoMode4Dupe".
    static bool DupeFromApplies();

    // Operations other windows call.
    void edtCallExit();
    void SaveSettings();
    void ClearAll();
    void cmbContestNameExit();
    void FocusCall();
    // A spot's call into edtCall, then edtCallExit.
    void TakeCall(const QString &call);

    void edtCallChange();
    void btSaveClick();
    void btClearQsoClick();
    void btClearAllClick();
    bool IsDupe(const QString &call);
    void IncSerialNumber(bool increment);
    void SetTabOrder();
    void SendFKeyMessage(int fKey); // 1..10
    void SetCqRepeat(bool on);
    void tmrCQTimer();
    void tmrESC2Timer();
    void tmrScoreTimer();
    void ResetReports();
    void ShowQsoInfo();
    void TakeLastExchange();
    void edtRSTrEnter();
    void SetMsgTarget(int index);
    void EscPressed(bool shift);
    void chkSPClick();
    void btnCQstartClick();
    void TuneToLastCq();
    // The rig's raw mode and frequency (kHz) into lblCqMode and lblCqFreq:
    // F1 here, and the QSO window's F1 and the CW keys window's F1 button
    // while this window is shown.
    void ShowLastCqFrequency();
    void btDupChkStartClick();
    // The calendar dialog's answer for tests: false when cancelled.
    static inline std::function<bool(QWidget *owner, QDate &date)> PickDupeDate;

    // Status and scoring.
    void ShowSuffixStatus();
    void ShowNacStatus();
    void ShowGeneralStatus();
    void ShowRate();
    // Keywords of the call-ending status, from [frmContest] SuffixContestKeys.
    static QStringList SuffixContestKeys();

    QString NextSerialSent;
    QString NextExchangeSent;
    QString DupeFromDate = QStringLiteral("1900-01-01");
    int MsgTarget = 1;
    int EscCount = 0;
    bool F2Sent = false;
    int CqCount = 0;
    QString OwnContinent;
    int QsoTotal = 0;
    QDateTime LastQsoTime;
    QTimer *tmrCQ = nullptr, *tmrScore = nullptr, *tmrESC2 = nullptr;
    QMenu *popSetMsg = nullptr, *popCommonStatus = nullptr;
    bool CommonItem(int i) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    bool FormKey(int key, Qt::KeyboardModifiers mods);
    void ReadSettings();
    void SetStatusBar(int panel, const QString &text);
    void ClearStatusBar();
    QString QsoMode() const;
    QString QsoBand() const;
    template <class T> T *QsoField(const char *name) const;
    QString PrefixList(const QString &sql);
    QList<QStringList> RunStatus(const QString &sql);
    std::unique_ptr<Ui::TfrmContest> ui;
    class QAction *CommonActions[11] = {};
    class QAction *MsgActions[8] = {};
    bool Clearing = false;
};

inline TfrmContest *frmContest = nullptr;
