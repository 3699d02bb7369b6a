/*
 * Runs the DX cluster window: it connects to a telnet node, logs in, splits the received text into
 * lines and decides where each line goes. Plain node text goes straight to the telnet memo, while
 * spots and chat are queued under QueueLock for the worker TelThread, which is then woken.
 * SynTelnet and SynChat add coloured lines to the memos while the telnet connection counts as up.
 * A watchdog reopens a lost or silent connection for as long as ReconnectWanted is set, so a
 * deliberate disconnect has to clear that flag.
 */
#include "spots/frmDXCluster.h"

#include "ui_frmDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/net/TelnetClient.h"
#include "platform/ui/MessageDlg.h"
#include "spots/TelThread.h"
#include "spots/dmDXCluster.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDialog>
#include <QMenu>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString Tag = QString::fromLatin1(TfrmDXCluster::cTag);


// Without a layout the memo fills the panel through a new layout with no margins. With one it is
// appended, and stretch 1 gives it the space the other controls leave.
TcolorMemo *FillWithMemo(QWidget *parent, QBoxLayout *layout = nullptr)
{
    auto *memo = new TcolorMemo(parent);
    memo->AutoScroll = true;
    memo->SetLanguage(1);
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(memo, 1);
    return memo;
}

} // namespace

TfrmDXCluster::TfrmDXCluster(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmDXCluster>())
{
    ui->setupUi(this);
    // ClockSource replaces the system time if it is set before the window is created. It must
    // return milliseconds, since the watchdog and Now_hhnn calculate with them.
    Clock = ClockSource ? ClockSource : [] { return QDateTime::currentMSecsSinceEpoch(); };
    TelnetClient = new TTelnetClient(this);
    LineFramer = new TRbnLineFramer();
    FirstWebFetch = true;
    // Tab 2 holds the function keys. It stays hidden until btnTelConnectClick starts a telnet
    // connection, and is hidden again on disconnecting.
    ui->pgDXCluster->setTabVisible(2, false);
    connect(TelnetClient, &TTelnetClient::OnConnect, this, [this] { RunGuarded(this, [this] { TelnetConnect(); }); });
    connect(TelnetClient, &TTelnetClient::OnDisconnect, this,
            [this] { RunGuarded(this, [this] { TelnetDisconnect(); }); });
    connect(TelnetClient, &TTelnetClient::OnReceive, this, [this] { RunGuarded(this, [this] { TelnetReceive(); }); });
    connect(TelnetClient, &TTelnetClient::OnError, this,
            [this](const QString &m) { RunGuarded(this, [this, m] { TelnetError(m); }); });
    // Checked every 30 s against a limit of 300 s without data, so a silent connection is noticed
    // roughly 300 to 330 s after its last data.
    Watchdog.setInterval(30000);
    connect(&Watchdog, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { WatchdogTimer(); }); });
    Watchdog.start();
    tmrSpots.setInterval(20000);
    tmrAutoConnect.setInterval(3000);
    tmrAutoConnect.setSingleShot(true);

    WebMemo = FillWithMemo(ui->pnlWeb);
    OpenQsoOnDoubleClick(WebMemo);
    TelnetMemo = FillWithMemo(ui->pnlTelnet, qobject_cast<QBoxLayout *>(ui->pnlTelnet->layout()));
    OpenQsoOnDoubleClick(TelnetMemo);
    ChatBackColor = clWindow;
    ui->pnlChat->setAutoFillBackground(true);
    QPalette chatPalette = ui->pnlChat->palette();
    chatPalette.setColor(QPalette::Window, ResolveColor(ChatBackColor));
    ui->pnlChat->setPalette(chatPalette);
    ChatMemo = FillWithMemo(ui->pnlChat);
    ChatMemo->setPalette(chatPalette);

    popPreferences = new QMenu(this);
    mnuCallalert = popPreferences->addAction(QStringLiteral("Enable callsign alert"));
    mnuCallalert->setObjectName(QStringLiteral("mnuCallalert"));
    mnuCallalert->setCheckable(true);
    QAction *acCallAlert = popPreferences->addAction(QStringLiteral("List of alerted callsigns"));
    acCallAlert->setObjectName(QStringLiteral("acCallAlert"));
    popPreferences->addSeparator();
    QAction *acChatSize = popPreferences->addAction(QStringLiteral("Chat Size"));
    acChatSize->setObjectName(QStringLiteral("acChatSize"));
    QAction *acFont = popPreferences->addAction(QStringLiteral("Font"));
    acFont->setObjectName(QStringLiteral("acFont"));
    popPreferences->addSeparator();
    QMenu *skimmer = popPreferences->addMenu(QStringLiteral("CW Skimmer"));
    mnuSkimAllowFreq = skimmer->addAction(QStringLiteral("Allow Set Frequency"));
    mnuSkimAllowFreq->setObjectName(QStringLiteral("mnuSkimAllowFreq"));
    mnuSkimAllowFreq->setCheckable(true);
    mnuSkimQSLCheck = skimmer->addAction(QStringLiteral("Send QSL State to Skimmer"));
    mnuSkimQSLCheck->setObjectName(QStringLiteral("mnuSkimQSLCheck"));
    mnuSkimQSLCheck->setCheckable(true);
    popPreferences->addSeparator();
    QAction *acProgPref = popPreferences->addAction(QStringLiteral("Preferences"));
    acProgPref->setObjectName(QStringLiteral("acProgPref"));
    // Wraps a member function into a slot that runs under RunGuarded. The handler is captured by
    // value because the slot outlives this call.
    auto guard = [this](void (TfrmDXCluster::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(acCallAlert, &QAction::triggered, this, guard(&TfrmDXCluster::acCallAlertExecute));
    connect(acChatSize, &QAction::triggered, this, guard(&TfrmDXCluster::acChatSizeExecute));
    connect(acFont, &QAction::triggered, this, guard(&TfrmDXCluster::acFontExecute));
    connect(acProgPref, &QAction::triggered, this, guard(&TfrmDXCluster::acProgPrefExecute));
    // Uses triggered, which fires when the user picks the item but not on setChecked(), so setting
    // a checkmark from code does not write the configuration. By then isChecked() already gives
    // the new state.
    auto toggle = [this](QAction *item, const char *section, const char *key) {
        connect(item, &QAction::triggered, this, [item, section, key] {
            if (ConfigIni)
                ConfigIni->WriteBool(QString::fromLatin1(section), QString::fromLatin1(key), item->isChecked());
        });
    };
    toggle(mnuCallalert, "DXCluster", "AlertEnabled");
    toggle(mnuSkimAllowFreq, "Skimmer", "AllowFreqEnable");
    toggle(mnuSkimQSLCheck, "Skimmer", "QSLEnable");
    // Uses toggled instead, which also fires when code changes the checkmark. CallAlertEnabled and
    // the caption thus follow the item however it was set.
    connect(mnuCallalert, &QAction::toggled, this, [this](bool on) {
        CallAlertEnabled = on;
        mnuCallalert->setText(on ? QStringLiteral("Callsign alert enabled") : QStringLiteral("Enable callsign alert"));
    });
    dlgDXfnt = new QFontDialog(this);
    dlgDXfnt->setObjectName(QStringLiteral("dlgDXfnt"));

    connect(ui->btnTelConnect, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnTelConnectClick(true); }); });
    connect(ui->btnSelect, &QPushButton::clicked, this, guard(&TfrmDXCluster::btnSelectClick));
    connect(ui->btnPreferences, &QPushButton::clicked, this, guard(&TfrmDXCluster::btnPreferencesClick));
    connect(ui->btnFont, &QPushButton::clicked, this, guard(&TfrmDXCluster::acFontExecute));
    connect(ui->btnClear, &QPushButton::clicked, this, [this] { WebMemo->Clear(); });
    connect(ui->btnHelp, &QPushButton::clicked, this, guard(&TfrmDXCluster::btnHelpClick));
    connect(ui->Button1, &QPushButton::clicked, this, guard(&TfrmDXCluster::btnHelpClick));
    connect(ui->Button2, &QPushButton::clicked, this, guard(&TfrmDXCluster::Button2Click));
    connect(ui->btnWebConnect, &QPushButton::clicked, this, guard(&TfrmDXCluster::btnWebConnectClick));
    connect(&tmrSpots, &QTimer::timeout, this, guard(&TfrmDXCluster::tmrSpotsTimer));
    connect(&tmrAutoConnect, &QTimer::timeout, this, guard(&TfrmDXCluster::tmrAutoConnectTimer));
    ui->edtCommand->installEventFilter(this);
    connect(ui->trChatSize, &QSlider::valueChanged, this, guard(&TfrmDXCluster::trChatSizeChange));
    connect(ui->trChatSize, &QSlider::sliderReleased, this, guard(&TfrmDXCluster::trChatSizeClick));
    ui->trChatSize->setRange(2, 100);
    ui->trChatSize->setValue(20);
    ui->trChatSize->setVisible(false);
    for (int n = 1; n <= 10; ++n)
        connect(FKeyEdit(n), &QLineEdit::editingFinished, this, guard(&TfrmDXCluster::edtFExit));
    connect(ui->pgDXCluster, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2)
            RunGuarded(this, [this] { tabFkeysShow(); });
    });
    // Key preview: the window sees key releases of all its controls first.
    qApp->installEventFilter(this);

    // The queues are emptied before the worker exists, so no lock is needed here.
    SpotQueue.clear();
    ChatQueue.clear();
    WebRunning = false;
    TelThread = new TTelThread(this);
    // The clock is handed over before start(), so the worker cannot run without it or read it
    // while it is being assigned.
    TelThread->Clock = Clock;
    connect(TelThread, &QThread::finished, TelThread, &QObject::deleteLater);
    TelThread->start();
    History.fill(QString());
    HistoryIndex = 0;
    StartCommandsSent = false;
}

TfrmDXCluster::~TfrmDXCluster()
{
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Closing DXCluster window"));
    qApp->removeEventFilter(this);
    // Both threads are stopped while the members they may use still exist.
    StopWebThread();
    StopTelThread();
    // The client is a child object and is destroyed by the base class, after this class's members
    // are gone. Cutting its signals now keeps a late disconnect from calling handlers of a
    // half-destroyed window.
    TelnetClient->disconnect(this);
    delete LineFramer;
    LineFramer = nullptr;
}

void TfrmDXCluster::StopTelThread()
{
    if (!TelThread)
        return;
    // Stop, wait, delete must stay in this order: Qt aborts the program when a QThread is
    // destroyed while still running.
    TelThread->Stop();
    // The worker gives up a display call it waits for once stopped, so
    // waiting here cannot meet it waiting for this thread.
    TelThread->wait();
    delete TelThread.data();
}

void TfrmDXCluster::OpenQsoOnDoubleClick(TcolorMemo *memo)
{
    // The line is read at the moment of the click. The colours and the tag are fetched only
    // because ReadLine returns them along with the text.
    memo->OnLineDblClick = [this, memo](int line, Qt::MouseButton, Qt::KeyboardModifiers) {
        RunGuarded(this, [this, memo, line] {
            QString text;
            TColor tc, bc;
            qint32 tag;
            if (memo->ReadLine(text, tc, bc, tag, line))
                NewQsoFromSpotLine(text);
        });
    };
}

void TfrmDXCluster::NotAvailable(const QString &caption)
{
    RunGuarded(this, [this, caption] { ShowNotAvailable(caption, this); });
}

// Stores the node for the next connection and leaves a running one alone. The description alone is
// shown, and later code takes an empty field to mean that no node is chosen. A reconnect by the
// watchdog uses whatever address was set last.
void TfrmDXCluster::SetNode(const QString &description, const QString &address, const QString &port,
                            const QString &user, const QString &password)
{
    NodeDescription = description;
    NodeAddress = address;
    NodePort = port;
    NodeUser = user;
    NodePassword = password;
    ui->edtTelAddress->setText(description);
}

QString TfrmDXCluster::Now_hhnn() const
{
    // Local time on the 24-hour clock with leading zeros, for example 09:05 or 21:30.
    return QDateTime::fromMSecsSinceEpoch(Clock()).toLocalTime().toString(QStringLiteral("hh:mm"));
}

// ---- Connection ----

void TfrmDXCluster::ConnectToTelnet()
{
    if (ui->edtTelAddress->text().isEmpty())
        return;
    // Set before the attempt, so that the watchdog keeps trying even if this first one fails.
    ReconnectWanted = true;
    try {
        OpenSocket();
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error!"),
                   QStringLiteral("Cannot connect to telnet!:") + QLatin1Char('\r') + QStringLiteral("Error: ")
                       + QString::fromUtf8(e.what()),
                   mtError, mbOK, this);
    }
    // Covers a connection that is already up at this point. One that completes later gets the same
    // button text and flag from TelnetConnect.
    if (TelnetClient->Connected()) {
        ui->edtCommand->setFocus();
        ui->btnTelConnect->setText(QStringLiteral("Disconnect"));
        TelnetConnected = true;
    }
}

bool TfrmDXCluster::NodeAddressKnown()
{
    if (!NodeAddress.trimmed().isEmpty() || ui->edtTelAddress->text().isEmpty())
        return true;
    // The new log's Zorvan row has no address: nobody runs that node for
    // this program, so it waits for the user's setting.
    const bool zorvan = NodeDescription == QLatin1String("Zorvan");
    // The configured host is kept in NodeAddress, so later reconnects use it without asking again.
    // It is trimmed, so a setting of only spaces counts as not set.
    if (zorvan && ConfigIni)
        NodeAddress = ConfigIni->ReadString(QStringLiteral("DXCluster"), QStringLiteral("ZorvanClusterHost"), QString())
                          .trimmed();
    if (!NodeAddress.isEmpty())
        return true;
    const QString text = zorvan ? HostNotSetText(QStringLiteral("The Zorvan cluster address"), QStringLiteral("DXCluster"),
                                                 QStringLiteral("ZorvanClusterHost"))
                                : QStringLiteral("The node ") + NodeDescription
                                      + QStringLiteral(" has no address: fill it in the cluster list (Select).");
    WriteDebugLog(Tag, text);
    TelnetMemo->AddLine(text, clWindowText, clWindow, 0);
    ui->lblInfo->setText(text);
    return false;
}

void TfrmDXCluster::OpenSocket()
{
    TelnetClient->SetHost(NodeAddress);
    TelnetClient->SetPort(quint16(NodePort.trimmed().toUInt()));
    TelnetClient->Connect();
    TelnetClient->CallAction();
}

void TfrmDXCluster::StopConnections()
{
    if (WebConnected)
        tmrSpots.stop();
    // Cleared before the socket is closed; otherwise the next watchdog tick would bring back the
    // connection the user just ended.
    ReconnectWanted = false;
    // Also a connection still being made: it must not come up afterwards.
    TelnetClient->Disconnect(true);
    if (TelnetConnected) {
        TelnetConnected = false;
        StartCommandsSent = false;
    }
    LoginPhase = false;
}

// Both click handlers are switches that would connect if nothing were connected, hence the tests
// before them. Web comes first because btnTelConnectClick refuses to act while the web connection
// is on. Passing false leaves the keyboard focus alone.
void TfrmDXCluster::StopAllConnections()
{
    if (WebConnected)
        btnWebConnectClick();
    if (TelnetConnected)
        btnTelConnectClick(false);
    WebMemo->Clear();
    TelnetMemo->Clear();
    ChatMemo->Clear();
}

void TfrmDXCluster::btnTelConnectClick(bool realClick)
{
    if (WebConnected) {
        MessageDlg(QStringLiteral("Info ..."),
                   QStringLiteral("You are connected to web, you must disconnect it before connect to telnet."),
                   mtInformation, mbOK, this);
        return;
    }
    if (TelnetConnected) {
        StopConnections();
        ui->btnTelConnect->setText(QStringLiteral("Connect"));
        ui->pgDXCluster->setTabVisible(2, false);
    } else {
        if (!NodeAddressKnown())
            return;
        ConnectToTelnet();
        ui->btnTelConnect->setText(QStringLiteral("Disconnect"));
        // Set without waiting for the socket, so that a second click during a slow connection
        // attempt cancels it instead of starting another. The watchdog therefore also asks the
        // socket itself.
        TelnetConnected = true;
        ui->pgDXCluster->setTabVisible(2, true);
        ui->pgDXCluster->setCurrentIndex(1);
        if (realClick)
            ui->edtCommand->setFocus();
    }
}

void TfrmDXCluster::TelnetConnect()
{
    WriteDebugLog(Tag, QStringLiteral("telnet socket connected"));
    // The silence limit counts from the connection, not from data of an earlier one. The framer is
    // emptied so that half a line from before is not joined to the new text, and the cleared flags
    // let the login run again.
    LastDataTime = Clock();
    LineFramer->Reset();
    UserSent = false;
    PasswordSent = false;
    LoginPhase = true;
    ui->btnTelConnect->setText(QStringLiteral("Disconnect"));
    TelnetConnected = true;
}

void TfrmDXCluster::TelnetDisconnect()
{
    WriteDebugLog(Tag, QStringLiteral("telnet socket disconnected"));
    ui->btnTelConnect->setText(QStringLiteral("Connect"));
    // ReconnectWanted is left as it is: if the node dropped the line, the watchdog opens it again,
    // and if the user did, StopConnections has already cleared it.
    TelnetConnected = false;
    LoginPhase = false;
}

void TfrmDXCluster::TelnetError(const QString &message)
{
    // The error is only shown and logged; the state stays unchanged, and any retry comes from the
    // watchdog.
    WriteDebugLog(Tag, QStringLiteral("telnet socket error: ") + message);
    TelnetMemo->AddLine(message, clWindowText, clWindow, 0);
}

void TfrmDXCluster::WatchdogTimer()
{
    if (!ReconnectWanted)
        return;
    // Flag and socket must both say connected for the silence test to apply; otherwise the code
    // goes straight to reconnecting. With data 200 s ago, 200000 is below 300000 and nothing
    // happens; after 310 s the connection is closed and reopened.
    if (TelnetConnected && TelnetClient->Connected()) {
        if (Clock() - LastDataTime < 300 * 1000)
            return;
        WriteDebugLog(Tag, QStringLiteral("telnet: no data for ") + QString::number(300)
                               + QStringLiteral(" s while connected, reconnecting"));
        TelnetClient->Disconnect(true);
        TelnetConnected = false;
        StartCommandsSent = false;
    }
    WriteDebugLog(Tag, QStringLiteral("telnet: reconnecting to ") + NodeAddress + QLatin1Char(':') + NodePort);
    try {
        OpenSocket();
    } catch (const std::exception &e) {
        // Logged without a message box, as this can repeat every 30 s with nobody at the screen.
        WriteDebugLog(Tag, QStringLiteral("telnet: reconnect failed: ") + QString::fromUtf8(e.what()));
    }
}

// ---- Receiving ----

void TfrmDXCluster::TelnetReceive()
{
    QByteArray data;
    if (TelnetClient->GetMessage(data) == 0)
        return;
    LastDataTime = Clock();
    // The pairs are replaced before the single CR, or one line end would become two: "A\r\nB\rC"
    // turns into "A\nB\nC". The length 2 is needed because a plain literal would end at its zero
    // byte. If a CR LF is split between two reads, the extra empty line is ignored by ProcessLine.
    data.replace("\r\n", "\n");
    data.replace(QByteArray("\r\0", 2), "\n");
    data.replace('\r', '\n');
    LineFramer->Feed(data);
    QString line;
    while (LineFramer->NextLine(line))
        ProcessLine(TrimControlChars(line));
    // Prompts arrive without a line end, so the unfinished rest has to be looked at too; waiting
    // for a full line would stall the login.
    const QString pending = LineFramer->Pending().trimmed();
    if (!pending.isEmpty()) {
        if (!NodeUser.isEmpty() && pending.endsWith(QLatin1Char('>'))
            && pending.toUpper().contains(NodeUser.toUpper() + QStringLiteral(" DE"))) {
            // For user N0CALL, "N0CALL de NODE >" is the node's finished prompt and is handled as
            // a line. The framer is emptied so that the same text does not come out again in front
            // of the next data.
            LineFramer->Reset();
            ProcessLine(pending);
        } else {
            // This text stays in the framer and may be seen again with the next data; UserSent and
            // PasswordSent keep an answer from being sent twice.
            ProcessLogin(pending);
        }
    }
    TelnetClient->CallAction();
}

void TfrmDXCluster::ProcessLogin(const QString &line)
{
    if (NodeUser.isEmpty() || !LoginPhase)
        return;
    const QString upper = line.toUpper();
    // Other users' announcements and spots may say anything.
    if (upper.startsWith(QLatin1String("TO ALL")) || upper.contains(QLatin1String("DX DE")))
        return;
    // One answer per call: the user name goes out first, and the function returns, so the password
    // can only follow a later text that asks for it.
    if (!UserSent) {
        if (upper.contains(QLatin1String("LOGIN")) || line.toLower().contains(QLatin1String("please enter your call"))) {
            TelnetClient->SendMessage(NodeUser + QStringLiteral("\r\n"));
            UserSent = true;
        }
        return;
    }
    if (!PasswordSent && !NodePassword.isEmpty() && upper.contains(QLatin1String("PASSWORD"))) {
        TelnetClient->SendMessage(NodePassword + QStringLiteral("\r\n"));
        PasswordSent = true;
    }
}

void TfrmDXCluster::SendStartCommands()
{
    const QString commands = ConfigIni ? ConfigIni->ReadString(QStringLiteral("DXCluster"),
                                                               TdmUtils::PlatformKey(QStringLiteral("StartCmd")), QString())
                                       : QString();
    // With nothing configured StartCommandsSent stays false, and the setting is simply read again
    // at the next prompt.
    if (commands.isEmpty())
        return;
    // "sh/dx; sh/wwv" is sent as two commands with the spaces trimmed. The pause after each one
    // blocks this thread, so three commands hold the window for about 0.3 s.
    for (const QString &part : commands.split(QLatin1Char(';'))) {
        SendCommand(part.trimmed());
        QThread::msleep(100);
    }
    StartCommandsSent = true;
}

// From a line ending in "N0CALL" in quotes, then at 14025.3, it takes the call between the first
// two quotes and everything after "at " as the frequency. If that is not a number, or no mode is
// found for it, drop tells ProcessLine to forget the line. Otherwise the QSO window gets the data
// and the line is processed further.
void TfrmDXCluster::SkimmerClick(const QString &line, bool &drop)
{
    drop = false;
    const qsizetype q1 = line.indexOf(QLatin1Char('"'));
    const qsizetype q2 = q1 < 0 ? -1 : line.indexOf(QLatin1Char('"'), q1 + 1);
    const QString call = q2 < 0 ? QString() : line.mid(q1 + 1, q2 - q1 - 1);
    const qsizetype at = line.indexOf(QLatin1String("at "));
    const QString freq = at < 0 ? QString() : line.mid(at + 3);
    bool ok = false;
    freq.toDouble(&ok);
    QString mode, band;
    if (!ok || !dmData || !dmData->BandModFromFreq(freq, mode, band) || mode.isEmpty()) {
        drop = true;
        return;
    }
    if (TfrmNewQSO::NewQSOFromSpotLink)
        TfrmNewQSO::NewQSOFromSpotLink(call, freq, mode, false);
}

void TfrmDXCluster::ProcessLine(const QString &line)
{
    if (line.isEmpty())
        return;
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(line);
    const QString upper = line.toUpper();
    if (!NodeUser.isEmpty() && upper.contains(NodeUser.toUpper() + QStringLiteral(" DE"))) {
        const qsizetype gt = line.indexOf(QLatin1Char('>'));
        LoginPhase = false;
        // The first '>' being the last character marks the node's prompt; anything else addressed
        // to the user is chat. For N0CALL the cut is 6 + 4 = 10 characters, which removes "N0CALL
        // de ", so "N0CALL de NODE hello" is queued as "12:30_NODE hello".
        if (gt < 0 || gt != line.size() - 1) {
            const QString chat = Now_hhnn() + QLatin1Char('_') + line.mid(NodeUser.size() + 4);
            {
                // The lock covers just the append and is released before Wake(), so the woken
                // worker does not have to wait for it.
                std::lock_guard lock(QueueLock);
                ChatQueue.append(chat);
            }
            if (TelThread)
                TelThread->Wake();
        } else if (!StartCommandsSent) {
            SendStartCommands();
        }
    }
    // Only the skimmer's own click line may tune the rig.
    if (mnuSkimAllowFreq->isChecked() && upper.startsWith(QLatin1String("TO ALL DE SKIMMER"))
        && !upper.contains(QLatin1String("DX DE"))) {
        bool drop = false;
        SkimmerClick(line, drop);
        if (drop)
            return;
    }
    // A line without "DX de" can still be a spot when its first word is a number, as in a listing
    // that begins with the frequency: "14025.0 N0CALL ..." is queued. Other text is first offered
    // to the login, for prompts that did end with a line break, and then shown.
    if (!upper.contains(QLatin1String("DX DE"))) {
        const QString first = line.section(QLatin1Char(' '), 0, 0);
        bool number = false;
        first.toDouble(&number);
        if (!number || line[0].toUpper() == QLatin1Char('E')) {
            ProcessLogin(line);
            TelnetMemo->AddLine(line, clWindowText, clWindow, 0);
            return;
        }
    }
    // Spots mean the login is over, so a later line that happens to contain "password" is not
    // answered.
    LoginPhase = false;
    {
        std::lock_guard lock(QueueLock);
        SpotQueue.append(line);
    }
    if (TelThread)
        TelThread->Wake();
    // "-#:" after the spotter's call marks a spot made by a skimmer, as in "DX de N0CALL-#:".
    if (mnuSkimQSLCheck->isChecked() && upper.contains(QLatin1String("-#:")))
        SkimmerStatusAnswer(line);
}

// ---- Commands and display ----

void TfrmDXCluster::SendCommand(const QString &command)
{
    // Without a connection the command is neither sent nor shown, though edtCommandReturn has
    // already put it in the history.
    if (!TelnetClient->Connected())
        return;
    TelnetClient->SendMessage(command + QStringLiteral("\r\n"));
    TelnetMemo->AddLine(command, clWindowText, clWindow, 0);
}

void TfrmDXCluster::edtCommandReturn()
{
    const QString text = ui->edtCommand->text();
    // Runs from the oldest slot down, so each entry is copied before it is overwritten; upwards,
    // the first would fill them all. Entering x turns a, b, c, d, e into x, a, b, c, d.
    for (int i = 4; i > 0; --i)
        History[size_t(i)] = History[size_t(i - 1)];
    History[0] = text;
    HistoryIndex = 0;
    SendCommand(text);
    ui->edtCommand->clear();
}

void TfrmDXCluster::ShowWhileConnected(TcolorMemo *memo, const QString &text, TColor textColor, TColor backColor)
{
    // Lines that arrive after the user disconnected are dropped.
    if (text.isEmpty() || !TelnetConnected)
        return;
    // Automatic repainting is off during the change and restored straight after it.
    memo->DisableAutoRepaint(true);
    memo->AddLine(text, textColor, backColor, 0);
    memo->DisableAutoRepaint(false);
}

void TfrmDXCluster::SynTelnet(const QString &text, TColor textColor, TColor backColor)
{
    ShowWhileConnected(TelnetMemo, text, textColor, backColor);
}

void TfrmDXCluster::SynChat(const QString &text)
{
    // Chat takes the panel's own background colour instead of one given by the caller, so its
    // lines blend with the panel.
    ShowWhileConnected(ChatMemo, text, clWindowText, ChatBackColor);
}

void TfrmDXCluster::NewQsoFromSpotLine(const QString &line)
{
    QString call, freq, message;
    TdmDXCluster::ParseSpotLine(line, call, freq, message);
    bool ok = false;
    freq.toDouble(&ok);
    QString mode, band;
    // A double-click can hit any line, so one without a usable frequency or mode is passed over
    // silently. A spot on 14025.0 goes on with the mode that BandModFromFreq finds for it.
    if (!ok || !dmData || !dmData->BandModFromFreq(freq, mode, band) || mode.isEmpty())
        return;
    // The link to the QSO window is optional; while it is unset the click has no effect.
    if (TfrmNewQSO::NewQSOFromSpotLink)
        TfrmNewQSO::NewQSOFromSpotLink(call, freq, mode, false);
}
