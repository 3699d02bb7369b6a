// The DX cluster window: its form, the telnet session to a cluster node
// (connect, login answers, the node's prompt and the start commands, the
// silence watchdog, line sorting) and the worker that hands spot and chat
// lines to the coloured panels. Everything but the worker runs on the GUI
// thread.
#pragma once

#include "spots/RbnLineFramer.h"
#include "spots/colorMemo.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Ui {
class TfrmDXCluster;
}

class QAction;
class QFontDialog;
class QLineEdit;
class QMenu;
class TTelThread;
class TWebThread;
class TTelnetClient;

// A flag the GUI thread sets and the workers read; used like a plain bool
// (copies read the value).
class TSharedFlag
{
public:
    TSharedFlag(bool value = false) : Value(value) {}
    TSharedFlag(const TSharedFlag &other) : Value(other.Value.load()) {}
    TSharedFlag &operator=(const TSharedFlag &other)
    {
        Value = other.Value.load();
        return *this;
    }
    TSharedFlag &operator=(bool value)
    {
        Value = value;
        return *this;
    }
    operator bool() const { return Value.load(); }

private:
    std::atomic<bool> Value;
};

class TfrmDXCluster : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDXCluster(QWidget *owner = nullptr);
    ~TfrmDXCluster() override;

    Ui::TfrmDXCluster *Form() const { return ui.get(); }

    // ---- Session (GUI thread) ----
    void ConnectToTelnet();
    void StopConnections();
    void StopAllConnections();
    // Sent and echoed only while the socket is connected.
    void SendCommand(const QString &command);
    // The node chosen in the server list or read from the settings.
    void SetNode(const QString &description, const QString &address, const QString &port, const QString &user,
                 const QString &password);
    void btnTelConnectClick(bool realClick);

    // ---- Web source (frmDXCluster_Web.cpp, GUI thread) ----
    void btnWebConnectClick();
    // Refresh timer on; starts a fetch unless one is running.
    void ConnectWeb();
    // One 20 s tick: a fetch only while the Web tab is shown.
    void tmrSpotsTimer();
    // The worker's display call: the status text, and a spot line with its
    // colours unless the web panel already holds that exact line.
    void SynWeb(const QString &status, const QString &line, TColor textColor, TColor backColor);
    // The worker's call when no HTTP exchange came about.
    void WebUnreachable();
    // Stops a running fetch and waits for its end; the destructor does it too.
    void StopWebThread();
    void WatchdogTimer();

    // ---- Window (GUI thread) ----
    void FormShow();
    void FormClose();
    void tmrAutoConnectTimer();
    void btnSelectClick();
    // Ctrl+Z (26) recalls the history, Ctrl+S (19) stores the start
    // commands, Enter (13) sends; true when the character was handled.
    bool edtCommandKeyPress(QChar key);
    // Key preview of the whole window; true when the key was consumed.
    bool FormKeyUp(int key, Qt::KeyboardModifiers shift);
    void tabFkeysShow();
    void edtFExit();
    void btnPreferencesClick();
    void acCallAlertExecute();
    void acProgPrefExecute();
    void acFontExecute();
    void acChatSizeExecute();
    void trChatSizeChange();
    void trChatSizeClick();
    void btnHelpClick();
    void Button2Click();
    // Reads the spot filter's display settings into FilterSettings.
    void LoadSettings();
    // The three panels' font from [DXCluster] Font, FontSize, FontStyle.
    QFont StoredFont() const;
    static QFont FontFromStyle(const QString &family, int size, const QString &style);
    static QString StyleOfFont(const QFont &font);
    // The node's password as the window holds it (plain, for the login).
    QString NodePasswordText() const { return NodePassword; }

    // Set by the program: the QSO window's preferences action. Empty:
    // "Preferences is not available yet."
    static inline std::function<void()> RunPreferencesAction;

    // ---- Judging and display (frmDXCluster_Filter.cpp) ----
    // Whether a spot line is shown, with its text colour, background colour
    // and country; feeds the band maps and the marker file and raises the
    // callsign alert. Worker threads only.
    virtual bool ShowSpot(const QString &spot, TColor &textColor, QString &country, TColor &backColor);
    // The split named in a spot comment ("UP 5", "QSX 14.030"), or empty.
    static QString GetSplit(const QString &comment);

    // The display settings ShowSpot judges by; written and copied only
    // under SettingsLock.
    struct TFilterSettings
    {
        bool UseBackColor = true, eUseBackColor = true;
        TColor BckColor = 12639424, eBckColor = 15780518;
        QString wDXCC = QStringLiteral("*"), iDXCC, wWAZ = QStringLiteral("*"), iWAZ, wITU = QStringLiteral("*"), iITU;
        bool CW = true, SSB = true, DATA = true;
        bool wEU = true, wAS = true, wNA = true, wSA = true, wAF = true, wAN = true, wOC = true, wIOTA = true;
        TColor NewCountry = clWindowText, NewBand = clWindowText, NewMode = clWindowText, NeedQSL = clWindowText;
        int ShowFrom = 0;
        QString LastSpots = QStringLiteral("20");
        bool IgnoreBandFreq = true, UseDXCColors = false;
        TColor ClusterColor = clWindowText;
        QString NotShow;
        QString IgnoredPrefixes; // iDXCC again, for the band-map test
    };
    TFilterSettings FilterSettings;
    // The "Callsign alert enabled" item as the workers read it.
    TSharedFlag CallAlertEnabled;
    void SynTelnet(const QString &text, TColor textColor, TColor backColor);
    void SynChat(const QString &text);
    void NewQsoFromSpotLine(const QString &line);
    // Stops the worker and waits for its end; the destructor does it too.
    void StopTelThread();

    TSharedFlag TelnetConnected;
    bool ReconnectWanted = false;
    bool UserSent = false;
    bool PasswordSent = false;
    bool StartCommandsSent = false;
    // Until the node's prompt, the first spot or the first chat line: the
    // only time the login and password prompts are answered.
    bool LoginPhase = false;
    qint64 LastDataTime = 0; // clock milliseconds

    // The session's and the worker's clock in milliseconds since the epoch,
    // taken when the window is made; tests put their own in place first.
    std::function<qint64()> Clock;
    static inline std::function<qint64()> ClockSource;

    std::mutex QueueLock;
    std::mutex SettingsLock;
    QStringList SpotQueue; // under QueueLock
    QStringList ChatQueue; // under QueueLock

    TcolorMemo *WebMemo = nullptr;
    TcolorMemo *TelnetMemo = nullptr;
    TcolorMemo *ChatMemo = nullptr;
    TTelnetClient *TelnetClient = nullptr;
    TRbnLineFramer *LineFramer = nullptr;
    QTimer Watchdog;
    QTimer tmrSpots;
    QTimer tmrAutoConnect;
    QMenu *popPreferences = nullptr;
    QFontDialog *dlgDXfnt = nullptr;
    // In place of dlgDXfnt when set (the toolkit's dialog shows only the
    // installed fonts): edits the font, false for Cancel.
    std::function<bool(QFont &font)> RunFontDialog;
    QAction *mnuCallalert = nullptr;
    QAction *mnuSkimAllowFreq = nullptr;
    QAction *mnuSkimQSLCheck = nullptr;
    bool WebConnected = false;
    TSharedFlag WebRunning; // set here, cleared by the worker
    bool FirstWebFetch = true;
    std::array<QString, 5> History;
    int HistoryIndex = 0;
    TColor ChatBackColor = clWindow;

    // Messages the worker writes to the debug log carry this tag.
    static constexpr const char *cTag = "DXC";

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FocusCall();
    void SetChatHeight(int height);
    QLineEdit *FKeyEdit(int n) const;
    void OpenSocket();
    // Whether the chosen node has an address to connect to; says what to fill in when not.
    bool NodeAddressKnown();
    void TelnetConnect();
    void TelnetDisconnect();
    void TelnetReceive();
    void TelnetError(const QString &message);
    void ProcessLogin(const QString &line);
    void ProcessLine(const QString &line);
    void SendStartCommands();
    void SkimmerClick(const QString &line, bool &drop);
    // The status of a skimmer's spot against the log, sent back to the node.
    void SkimmerStatusAnswer(const QString &line);
    void edtCommandReturn();
    void NotAvailable(const QString &caption);
    void OpenQsoOnDoubleClick(TcolorMemo *memo);
    void ShowWhileConnected(TcolorMemo *memo, const QString &text, TColor textColor, TColor backColor);
    QString Now_hhnn() const;

    std::unique_ptr<Ui::TfrmDXCluster> ui;
    QString NodeDescription, NodeAddress, NodePort, NodeUser, NodePassword;
    QPointer<TTelThread> TelThread;
    QPointer<TWebThread> WebThread;
};

inline TfrmDXCluster *frmDXCluster = nullptr;
