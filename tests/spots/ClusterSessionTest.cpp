// The cluster window's telnet session and worker against a local node:
// login answers only while logging in, start commands at the node's prompt,
// the silence reconnect on a moved clock, telnet negotiation kept out of the
// text, the skimmer click, the worker's display path and its recovery.
#include "core/DebugLog.h"
#include "logging/frmNewQSO.h"
#include "platform/db/DatabaseError.h"
#include "platform/net/TelnetClient.h"
#include "spots/TelThread.h"
#include "spots/dmDXCluster.h"
#include "spots/frmDXCluster.h"
#include "tests/data/OpenDataModule.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <vector>

#include <atomic>

namespace {

// Runs the cluster window against a telnet server inside the test and checks what the node
// receives, what the panels show and what the debug log holds. Received text is cut into lines;
// spots and talk lines pass through queues to a worker thread, which judges each spot and has the
// window display it. Time comes from NowMs through ClockSource, so a test can skip minutes at
// once; it is atomic because the worker reads it too. The watchdog timer is stopped and ticked by
// hand. Checks that nothing happened call Settle first, since answers arrive asynchronously.
std::atomic<qint64> NowMs{0};

// A window whose spot judgement a test can steer: a spot holding "BOOM"
// raises a database error once, and every judgement is counted.
class TTestClusterWindow : public TfrmDXCluster
{
public:
    // The worker must be stopped here and not in the base destructor: by then the ShowSpot
    // override and both counters would be gone while the thread could still call it.
    ~TTestClusterWindow() override { StopTelThread(); }
    bool ShowSpot(const QString &spot, TColor &textColor, QString &country, TColor &backColor) override
    {
        // Counted before anything can throw, so a failing spot counts as well. The worker
        // increments it while the test reads it, hence the atomic.
        ++Judged;
        // exchange returns the old value, so the first BOOM spot throws and later ones pass. Other
        // spots stop at the first condition and leave the flag unset.
        if (spot.contains(QLatin1String("BOOM")) && !Boomed.exchange(true))
            throw EDatabaseError(QStringLiteral("lost connection to the cluster database"));
        return TfrmDXCluster::ShowSpot(spot, textColor, country, backColor);
    }
    std::atomic<int> Judged{0};
    std::atomic<bool> Boomed{false};
};

class ClusterSessionTest : public TDataModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        DebugLogStart();
        StartModules(cBackendSqlite);
        if (HasFatalFailure())
            return;
        Dm->tmrDBPing->stop();
        OpenFirstLog(cBackendSqlite);
        Dxc = std::make_unique<TdmDXCluster>();
        dmDXCluster = Dxc.get();
        // The clock gets its value before the window exists, because the window and its worker
        // read it through ClockSource.
        NowMs = QDateTime::currentMSecsSinceEpoch();
        TfrmDXCluster::ClockSource = [] { return NowMs.load(); };
        Window = std::make_unique<TTestClusterWindow>();
        Window->Watchdog.stop(); // the tests tick it themselves
        // Takes the place of opening a QSO window and records the request as call|freq|mode|keep,
        // for example "OK1ABC|14025.0|CW|false".
        TfrmNewQSO::NewQSOFromSpotLink = [this](const QString &call, const QString &freq, const QString &mode, bool keep) {
            Spotted << call + "|" + freq + "|" + mode + "|" + (keep ? "true" : "false");
        };
    }
    void TearDown() override
    {
        // Destroying the window ends the worker, so it comes before the clock, the cluster module
        // and the database that the worker uses are taken away.
        Window.reset();
        TfrmNewQSO::NewQSOFromSpotLink = nullptr;
        TfrmDXCluster::ClockSource = nullptr;
        Dxc.reset();
        dmDXCluster = nullptr;
        StopModules();
        DebugLogEnd();
    }

    static bool Pump(const std::function<bool()> &done, int timeoutMs = 5000) { return PumpUntil(done, timeoutMs); }
    // The button toggles, so this must be called while disconnected. It waits for both ends: the
    // node has to count one more connection, and the window has to be connected and in its login
    // phase.
    void Connect(const QString &user = QStringLiteral("OK1XX"), const QString &password = QStringLiteral("s3cret!"))
    {
        Window->SetNode(QStringLiteral("Test node"), QStringLiteral("127.0.0.1"), QString::number(Node.Port()), user,
                        password);
        const int before = Node.Connections();
        Window->btnTelConnectClick(false);
        ASSERT_TRUE(Pump([&] { return Node.Connections() >= before + 1; }));
        ASSERT_TRUE(Pump([&] { return Window->LoginPhase && Window->TelnetConnected; }));
    }
    // Everything the node sent so far has been handled and every answer to
    // it has reached the node.
    void Settle()
    {
        // Each call gets a new number, so a mark left in the panel or at the node by an earlier
        // call cannot end the waits too soon.
        static int n = 0;
        const QByteArray mark = "SYNC" + QByteArray::number(++n);
        ASSERT_TRUE(Node.Send("\r\n" + mark + "\r\n")); // ends a waiting prompt first
        ASSERT_TRUE(Pump([&] { return Window->TelnetMemo->FindLine(QString::fromLatin1(mark), 0, true, true) >= 0; }));
        // Sent only after the mark has appeared in the panel, when the text before it has been
        // handled. The connection keeps its order, so once the node has this line, answers written
        // earlier have arrived as well.
        Window->SendCommand(QString::fromLatin1(mark));
        ASSERT_TRUE(Pump([&] {
            for (const auto &l : Node.Lines())
                if (l.Text == mark)
                    return true;
            return false;
        }));
    }
    // What the node received, without the settling marks.
    QList<QByteArray> NodeLines(int connection = 0) const
    {
        // Connections are numbered from 1 in the order they were made; 0 selects the lines of all
        // of them.
        QList<QByteArray> r;
        for (const auto &l : Node.Lines())
            if (!l.Text.startsWith("SYNC") && (connection == 0 || l.Connection == connection))
                r << l.Text;
        return r;
    }
    // Leaves out the marks of Settle, which show up in the panel both as received text and as
    // echoed commands.
    QStringList Panel(TcolorMemo *memo) const
    {
        QStringList r;
        for (const QString &text : MemoLines(memo))
            if (!text.startsWith(QLatin1String("SYNC")))
                r << text;
        return r;
    }
    QStringList Log(const QString &tag) const { return DebugLogEntries(Config.ConfigDir(), tag); }
    bool LogHas(const QString &tag, const QString &part) const
    {
        for (const QString &l : Log(tag))
            if (l.contains(part))
                return true;
        return false;
    }
    // One hand-made watchdog tick must be enough to start the connection. The count is taken
    // before the tick, so an earlier connection does not satisfy the wait.
    void Reconnect()
    {
        const int before = Node.Connections();
        Window->WatchdogTimer();
        ASSERT_TRUE(Pump([&] { return Node.Connections() >= before + 1; }));
        ASSERT_TRUE(Pump([&] { return Window->LoginPhase && Window->TelnetConnected; }));
    }

    TLocalTelnetServer Node;
    std::unique_ptr<TdmDXCluster> Dxc;
    std::unique_ptr<TTestClusterWindow> Window;
    QStringList Spotted;
};

TEST_F(ClusterSessionTest, ALoginPromptWithoutLineEndIsAnsweredOncePerConnection)
{
    Node.SetGreeting("Welcome to the node\r\nlogin: ");
    Connect();
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 1; }));
    // A second prompt, in capitals this time, on the same connection must stay without an answer.
    Node.Send("LOGIN: ");
    Settle();
    EXPECT_EQ(NodeLines(1), QList<QByteArray>{"OK1XX"});

    Node.Drop();
    ASSERT_TRUE(Pump([&] { return !Window->TelnetConnected; }));
    Reconnect();
    // The new connection starts a new login phase, so the user name is sent once more.
    ASSERT_TRUE(Pump([&] { return NodeLines(2).size() == 1; }));
    EXPECT_EQ(NodeLines(2), QList<QByteArray>{"OK1XX"});
}

TEST_F(ClusterSessionTest, ThePasswordGoesOnlyToThePromptWhileLoggingIn)
{
    Node.SetGreeting("login: ");
    Connect();
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 1; }));
    Node.Send("password: ");
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 2; }));
    // The password has already been given on this connection, so a repeated prompt gets nothing.
    Node.Send("\r\npassword: ");
    Settle();
    EXPECT_EQ(NodeLines(), (QList<QByteArray>{"OK1XX", "s3cret!"}));
    // The password must be missing both from the panel, where sent commands are echoed, and from
    // the log.
    for (const QStringList &texts : {Panel(Window->TelnetMemo), Log(QStringLiteral("DXC"))})
        for (const QString &t : texts)
            EXPECT_FALSE(t.contains(QLatin1String("s3cret!"))) << t.toStdString();

    // A new connection that meets the node's prompt before any password
    // prompt: later lines that ask for it get nothing.
    Node.Drop();
    ASSERT_TRUE(Pump([&] { return !Window->TelnetConnected; }));
    // Drops the lines of the first login so that the counts and the comparison below see only the
    // new connection.
    Node.ClearReceived();
    Reconnect();
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 1; }));
    // The user's call followed by "de" and a closing ">" is the node's prompt. It ends the login
    // phase, after which even a genuine-looking "password: " is ordinary text.
    Node.Send("\r\nOK1XX de NODE 27-Dec-2026 0200Z dxspider >");
    Node.Send("\r\nTo ALL de OK2YY: password please\r\n"
              "OK1XX de OK3ZZ: what is your password\r\n"
              "Enter your password:\r\n"
              "password: ");
    Settle();
    EXPECT_EQ(NodeLines(), QList<QByteArray>{"OK1XX"});
}

TEST_F(ClusterSessionTest, AnEmptyPasswordOrUserNameAnswersNothing)
{
    Node.SetGreeting("login: ");
    Connect(QStringLiteral("OK1XX"), QString());
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 1; }));
    Node.Send("\r\npassword: ");
    Settle();
    EXPECT_EQ(NodeLines(), QList<QByteArray>{"OK1XX"});

    Node.Drop();
    ASSERT_TRUE(Pump([&] { return !Window->TelnetConnected; }));
    Node.ClearReceived();
    // Start commands are configured so that their absence below shows a decision and not an empty
    // setting.
    ConfigIni->WriteString(QStringLiteral("DXCluster"), QStringLiteral("StartCmd_win"), QStringLiteral("sh/dx"));
    Window->SetNode(QStringLiteral("Test node"), QStringLiteral("127.0.0.1"), QString::number(Node.Port()), QString(),
                    QStringLiteral("pw"));
    Reconnect();
    // With an empty user name the prompt and talk patterns would shrink to a bare " de ...", which
    // the second line fits exactly. Neither line may be taken for a prompt or for talk.
    Node.Send("\r\nOK1XX de OK2YY: hi\r\n DE NODE >");
    Settle();
    EXPECT_TRUE(NodeLines().isEmpty()) << "no user: no login, no prompt, no start commands";
    EXPECT_TRUE(Panel(Window->ChatMemo).isEmpty());
}

TEST_F(ClusterSessionTest, StartCommandsGoAtTheFirstPromptAndAgainOnlyAfterTheSilenceReconnect)
{
    // The semicolon separates the commands and the blank after it is dropped: the node gets
    // "set/page 0" and "sh/dx 5".
    ConfigIni->WriteString(QStringLiteral("DXCluster"), QStringLiteral("StartCmd_win"),
                           QStringLiteral("set/page 0; sh/dx 5"));
    Node.SetGreeting("login: ");
    Connect();
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 1; }));
    // The pause between the commands is timed where they are written: at the
    // receiving end a busy machine may hand both lines over at once.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> writtenAtNs;
    auto *socket = Window->TelnetClient->findChild<QTcpSocket *>();
    ASSERT_NE(socket, nullptr);
    const auto written = QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                          [&](qint64) { writtenAtNs.push_back(clock.nsecsElapsed()); });
    // The call is in small letters here, so the prompt has to be recognised whatever its case.
    Node.Send("\r\nok1xx de NODE 27-Dec-2026 0200Z dxspider >");
    ASSERT_TRUE(Pump([&] { return Node.Lines().size() >= 3; }));
    // The lambda refers to local variables of this test, while the socket lives on until TearDown
    // and writes again in later steps.
    QObject::disconnect(written);
    const auto lines = Node.Lines();
    EXPECT_EQ(lines[1].Text, "set/page 0");
    EXPECT_EQ(lines[2].Text, "sh/dx 5");
    ASSERT_EQ(writtenAtNs.size(), 2u);
    // The values are nanoseconds: at least 100 ms must lie between the two writes.
    EXPECT_GE(writtenAtNs[1] - writtenAtNs[0], 100'000'000);
    EXPECT_TRUE(Panel(Window->TelnetMemo).contains(QStringLiteral("sh/dx 5"))) << "commands are echoed";

    Node.Send("\r\nOK1XX de NODE >");
    Settle();
    // Still the user name and two commands; the second prompt on this connection added none.
    EXPECT_EQ(NodeLines().size(), 3);

    // A plain drop and the watchdog's reconnect: no new round.
    Node.Drop();
    ASSERT_TRUE(Pump([&] { return !Window->TelnetConnected; }));
    Reconnect();
    ASSERT_TRUE(Pump([&] { return NodeLines(2).size() == 1; })); // the user name
    Node.Send("\r\nOK1XX de NODE >");
    Settle();
    EXPECT_EQ(NodeLines(2), QList<QByteArray>{"OK1XX"});

    // Data keeps the session; 300 s of silence reconnect it and the next
    // prompt gets the commands again.
    NowMs += 299 * 1000;
    Window->WatchdogTimer();
    EXPECT_EQ(Node.Connections(), 2);
    NowMs += 301 * 1000;
    Reconnect();
    EXPECT_TRUE(LogHas(QStringLiteral("DXC"), QStringLiteral("telnet: no data for 300 s while connected, reconnecting")));
    ASSERT_TRUE(Pump([&] { return NodeLines(3).size() == 1; }));
    Node.Send("\r\nOK1XX de NODE >");
    ASSERT_TRUE(Pump([&] { return NodeLines(3).size() == 3; }));
    EXPECT_EQ(NodeLines(3), (QList<QByteArray>{"OK1XX", "set/page 0", "sh/dx 5"}));

    // The button ends every reconnect attempt.
    Window->btnTelConnectClick(false);
    EXPECT_FALSE(Window->ReconnectWanted);
    // Twice the silence limit passes, and a tick still opens no fourth connection.
    NowMs += 600 * 1000;
    Window->WatchdogTimer();
    EXPECT_EQ(Node.Connections(), 3);
}

TEST_F(ClusterSessionTest, TelnetNegotiationIsRefusedAndNeverReachesThePanels)
{
    Connect();
    // In telnet, FF FD 01 is DO for option 1 and must be answered FF FC 01, WONT; FF FB 03 is WILL
    // for option 3, answered FF FE 03, DONT. Another DO sits in the middle of the spot line, which
    // must come out joined again.
    Node.Send(QByteArray("\xFF\xFD\x01\xFF\xFB\x03", 6) + "Hello \xFF\xFA\x18\x01\xFF\xF0node\xFF\xFF!\r\n"
              + "DX de XX9XX: 14025.0 \xFF\xFD\x1FYY1YY cq 1234Z\r\n");
    ASSERT_TRUE(Pump([&] { return Node.Raw().contains(QByteArray("\xFF\xFC\x01", 3)); })) << "DO is answered WONT";
    ASSERT_TRUE(Pump([&] { return Node.Raw().contains(QByteArray("\xFF\xFE\x03", 3)); })) << "WILL is answered DONT";
    ASSERT_TRUE(Pump([&] { return Node.Raw().contains(QByteArray("\xFF\xFC\x1F", 3)); }));
    ASSERT_TRUE(Pump([&] { return Panel(Window->TelnetMemo).size() == 2; }));
    const QStringList panel = Panel(Window->TelnetMemo);
    // A lone 0xFF is not valid UTF-8, so it is displayed as the replacement character U+FFFD,
    // written here as its three UTF-8 bytes.
    EXPECT_EQ(panel[0], QStringLiteral("Hello node") + QString::fromUtf8("\xEF\xBF\xBD") + QStringLiteral("!"))
        << "IAC IAC is one 0xFF byte; the sub-negotiation is gone";
    EXPECT_EQ(panel[1], QStringLiteral("DX de XX9XX: 14025.0 YY1YY cq 1234Z"));

    // A command cut between two reads is still taken out whole.
    Node.Send("split \xFF");
    // Waiting until the first part has been read forces the command FF FD 05 to arrive in two
    // pieces. The pending text must not contain the FF that was held back.
    ASSERT_TRUE(Pump([&] { return Window->LineFramer->Pending() == QStringLiteral("split "); }));
    Node.Send(QByteArray("\xFD\x05", 2) + "line\r\n");
    ASSERT_TRUE(Pump([&] { return Node.Raw().contains(QByteArray("\xFF\xFC\x05", 3)); }));
    ASSERT_TRUE(Pump([&] { return Panel(Window->TelnetMemo).size() == 3; }));
    EXPECT_EQ(Panel(Window->TelnetMemo)[2], QStringLiteral("split line"));
}

TEST_F(ClusterSessionTest, SpotsAndTalkLinesReachTheirPanelsThroughTheWorker)
{
    Connect();
    Node.Send("DX de XX9XX: 14025.0 YY1YY \"cq\"; [test] 1234Z\r\n"
              "OK1XX de OK2YY: hello there\r\n"
              "14074.0 ZZ1ZZ 27-Dec-2026 0200Z ft8 <XX9XX>\r\n"
              "WWV de VE7CC <18>: SFI=150\r\n");
    // Four lines in the main panel and one in the chat panel: the talk line goes to both.
    ASSERT_TRUE(Pump([&] { return Panel(Window->TelnetMemo).size() == 4 && Panel(Window->ChatMemo).size() == 1; }));
    const QStringList telnet = Panel(Window->TelnetMemo);
    // Quotes, semicolon and square brackets disappear, so "cq"; [test] becomes cq test.
    EXPECT_TRUE(telnet.contains(QStringLiteral("DX de XX9XX: 14025.0 YY1YY cq test 1234Z"))) << "unsafe characters go";
    EXPECT_TRUE(telnet.contains(QStringLiteral("14074.0 ZZ1ZZ 27-Dec-2026 0200Z ft8 <XX9XX>")));
    EXPECT_TRUE(telnet.contains(QStringLiteral("OK1XX de OK2YY: hello there")));
    EXPECT_TRUE(telnet.contains(QStringLiteral("WWV de VE7CC <18>: SFI=150")));
    // The chat panel puts the local time of the test's clock in front and leaves out the user's
    // own call.
    const QString hhnn = QDateTime::fromMSecsSinceEpoch(NowMs).toLocalTime().toString(QStringLiteral("hh:mm"));
    EXPECT_EQ(Panel(Window->ChatMemo), QStringList{hhnn + QStringLiteral("_OK2YY: hello there")});
    // No node prompt was sent in this test, yet the login phase is over once these lines have been
    // handled.
    EXPECT_FALSE(Window->LoginPhase);

    // After Disconnect the lines still queued are dropped.
    Window->btnTelConnectClick(false);
    const int judged = Window->Judged;
    {
        // The worker takes from the same queues under this lock. The block ends before the wait
        // below, as the worker could not empty them while the lock was held.
        std::lock_guard lock(Window->QueueLock);
        Window->SpotQueue << QStringLiteral("DX de XX9XX: 7010.0 LATE1 1234Z");
        Window->ChatQueue << QStringLiteral("12:00_late talk");
    }
    // A higher count shows that the worker judged the late spot, so its absence from the panel is
    // due to the disconnect and not to a spot never taken up.
    ASSERT_TRUE(Pump([&] {
        std::lock_guard lock(Window->QueueLock);
        return Window->Judged > judged && Window->SpotQueue.isEmpty() && Window->ChatQueue.isEmpty();
    }));
    // Runs display calls that may still be waiting for the main thread, so that a late line would
    // be visible to the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->TelnetMemo->FindLine(QStringLiteral("LATE1"), 0, true, false), -1);
    EXPECT_EQ(Panel(Window->ChatMemo).size(), 1);
}

TEST_F(ClusterSessionTest, TheWorkerLogsItsLifeAndRecoversFromADatabaseError)
{
    Connect();
    ASSERT_TRUE(Pump([&] { return LogHas(QStringLiteral("DXC"), QStringLiteral("telnet thread started")); }));
    Node.Send("DX de XX9XX: 14025.0 BOOM1 first 1234Z\r\nDX de XX9XX: 14026.0 NEXT1 second 1234Z\r\n");
    // NEXT1 stands behind the failing spot, so its appearance shows that the worker survived the
    // error and went on.
    ASSERT_TRUE(Pump([&] { return Window->TelnetMemo->FindLine(QStringLiteral("NEXT1"), 0, true, false) >= 0; }));
    const QStringList dxc = Log(QStringLiteral("DXC"));
    // The log line must name the spot that was being handled when the error was raised.
    const auto exception = std::find_if(dxc.begin(), dxc.end(), [](const QString &l) {
        return l.startsWith(QLatin1String("EXCEPTION"))
               && l.contains(QLatin1String(" | while: telnet spot=DX de XX9XX: 14025.0 BOOM1 first 1234Z"));
    });
    EXPECT_NE(exception, dxc.end());
    EXPECT_TRUE(LogHas(QStringLiteral("DB"), QStringLiteral("dbDXC: reconnected")));
    EXPECT_TRUE(Dm->dbDXC->Connected());

    // The alive line once five minutes have passed on the worker's clock; the
    // worker comes round every half second whether spots wait or not.
    NowMs += 301 * 1000;
    // The count is 2 because the spot that failed is included along with NEXT1.
    ASSERT_TRUE(Pump([&] { return LogHas(QStringLiteral("DXC"), QStringLiteral("telnet alive, spots processed=2 queue=0")); }));

    Window.reset();
    // Checked without any waiting: the window's destructor returns only after the worker has left
    // its loop and logged it.
    EXPECT_TRUE(LogHas(QStringLiteral("DXC"), QStringLiteral("telnet thread leaving Execute")));
}

TEST_F(ClusterSessionTest, DestroyingTheWindowWhileTheWorkerWaitsForItEndsCleanly)
{
    Connect();
    const int judged = Window->Judged;
    {
        std::lock_guard lock(Window->QueueLock);
        Window->SpotQueue << QStringLiteral("DX de XX9XX: 14025.0 WAIT1 1234Z");
    }
    // No events processed here: the worker's display call stays waiting.
    QElapsedTimer t;
    t.start();
    // Sleeps without running the event loop. Judged rises at the start of ShowSpot, after which
    // the worker goes on to the display call that only this thread could serve.
    while (Window->Judged == judged && t.elapsed() < 5000)
        QThread::msleep(2);
    ASSERT_GT(Window->Judged, judged);
    QElapsedTimer destroy;
    destroy.start();
    // Simply joining the thread here would deadlock, since the worker waits for the very thread
    // that is destroying the window. The destructor has to release that wait first.
    Window.reset();
    EXPECT_LT(destroy.elapsed(), 15000); // a hang, not a slow machine
    QCoreApplication::processEvents(); // the abandoned call is gone with the window
}

TEST_F(ClusterSessionTest, OnlyTheSkimmersOwnClickLineOpensAQso)
{
    Connect();
    const QByteArray click = "To ALL de SKIMMER <7.1.2>: Clicked on \"OK1ABC\" at 14025.0\r\n";
    Node.Send(click); // the item is off
    Settle();
    EXPECT_TRUE(Spotted.isEmpty());

    Window->mnuSkimAllowFreq->setChecked(true);
    Node.Send(click);
    // The first three lines carry the skimmer's words inside a spot, a talk line and another
    // station's announcement, and must open nothing. The fourth has the right form in small
    // letters, but its frequency belongs to no band.
    Node.Send("DX de XX9XX: 14025.0 YY1YY TO ALL DE SKIMMER \"OK1ABC\" at 14025.0 1234Z\r\n"
              "OK1XX de OK3ZZ: To ALL de SKIMMER \"OK1ABC\" at 14025.0\r\n"
              "To ALL de OK2YY: to all de skimmer \"OK1ABC\" at 14025.0\r\n"
              "to all de skimmer <7.1.2>: Clicked on \"OK2DEF\" at 99999999.0\r\n");
    Settle();
    // One entry for the single valid click sent after the menu item was checked. CW follows from
    // 14025.0, and the node's text supplies the call and frequency.
    EXPECT_EQ(Spotted, QStringList{"OK1ABC|14025.0|CW|false"});
    EXPECT_EQ(Window->TelnetMemo->FindLine(QStringLiteral("OK2DEF"), 0, true, false), -1)
        << "a click line without a band is dropped";
    EXPECT_GE(Window->TelnetMemo->FindLine(QStringLiteral("Clicked on \"OK1ABC\""), 0, true, false), 0);
}

TEST_F(ClusterSessionTest, DoubleClickingASpotLineOpensAQsoAndOtherLinesDoNothing)
{
    Connect();
    Node.Send("DX de XX9XX: 14025.0 YY1YY cq 1234Z\r\nWWV de VE7CC: SFI=150\r\n");
    ASSERT_TRUE(Pump([&] { return Panel(Window->TelnetMemo).size() == 2; }));
    TcolorMemo *memo = Window->TelnetMemo;
    // The filter never shows a spot outside every band; one in the panel
    // anyway opens nothing.
    memo->AddLine(QStringLiteral("DX de XX9XX: 99999.0 YY2YY nowhere 1234Z"), clWindowText, clWindow, 0);
    for (int i = 0; i <= memo->LastLineIndex(); ++i) {
        // The scroll position turns a line index into a visible row. The click then lands a few
        // pixels inside that row: for row 2 at y = 2 + 2 * line height + 3.
        const int row = i - memo->VerticalBar()->value();
        memo->DblClick(Qt::LeftButton, Qt::NoModifier, 10, 2 + row * memo->GetLineHeight() + 3);
    }
    // Three lines were double-clicked, and only the spot inside a band opened a QSO.
    EXPECT_EQ(Spotted, QStringList{"YY1YY|14025.0|CW|false"});
}

TEST_F(ClusterSessionTest, ConnectWithoutANodeOpensNothingButTheButtonToggles)
{
    auto *button = Window->findChild<QPushButton *>(QStringLiteral("btnTelConnect"));
    auto *pages = Window->findChild<QTabWidget *>(QStringLiteral("pgDXCluster"));
    ASSERT_TRUE(button && pages);
    // SetNode was not called, so there is no address to connect to. The button changes its caption
    // and the page with index 2 appears all the same.
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(pages->isTabVisible(2));
    // Without a node the watchdog must not be asked to keep trying.
    EXPECT_FALSE(Window->ReconnectWanted);
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_EQ(Node.Connections(), 0);
}

} // namespace
