// The RBN spot line and queue, the RBN connection against a fake server on
// 127.0.0.1, and the RBN control window with its source dialogs.
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/RbnConnection.h"
#include "spots/RbnSpotLine.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnSources.h"
#include "tests/data/OpenDataModule.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"
#include "tests/support/LoopbackPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One row of the parser table. The expected fields are joined with '|' in the order that Fields
// writes them. A rejected line leaves them empty here, because the loop then compares with the
// text of a cleared record instead.
struct TLineCase
{
    const char *line;
    bool ok;
    const char *fields; // Spotter|SpotterNode|Call|FreqText|Mode|Snr|Info|Time
};

// Flattens eight fields into one text, so that a single comparison covers them and a failure
// prints them all. Freq is not among them and needs its own check. A cleared record gives
// "|||||0||", as Snr prints 0 while the other fields are empty.
std::string Fields(const TRbnSpotLine &s)
{
    return QStringList{s.Spotter, s.SpotterNode, s.Call, s.FreqText, s.Mode, QString::number(s.Snr), s.Info, s.Time}
        .join(QLatin1Char('|'))
        .toStdString();
}

} // namespace

TEST(RbnSpotLine, WordsAndTheirTests)
{
    // The rows fix what counts as a word. "QA1SKIM-2-#" loses only "-#" for SpotterNode, but
    // everything from the first '-' for Spotter. Four digits and a Z of either case at the end
    // become Time, while "123Z" and "1234X" stay in Info. "dB" may have any case but must stand
    // alone, so "dBm" fails. A tab is accepted before "DX" but does not separate words.
    const TLineCase cases[] = {
        {"DX de QA1SKIM-#:   14025.0  QB9ZZZ       CW    24 dB  22 WPM  CQ      1234Z", true,
         "QA1SKIM|QA1SKIM|QB9ZZZ|14025.0|CW|24|22 WPM CQ|1234Z"},
        {"  \tdx de QA1SKIM-2-#: 7003.5 QB9ZZZ FT8 -12 db", true, "QA1SKIM|QA1SKIM-2|QB9ZZZ|7003.5|FT8|-12||"},
        {"DX DE QA1:  14025 QB9 CW 5 DB 1234Z", true, "QA1|QA1|QB9|14025|CW|5||1234Z"},
        {"DX de QA1: 14025 QB9 CW 5 dB 22 WPM 123Z", true, "QA1|QA1|QB9|14025|CW|5|22 WPM 123Z|"},
        {"DX de QA1: 14025 QB9 CW 5 dB 22 WPM 1234X", true, "QA1|QA1|QB9|14025|CW|5|22 WPM 1234X|"},
        {"DX de QA1: 14025 QB9 CW 5 dB 1234z", true, "QA1|QA1|QB9|14025|CW|5||1234z"},
        {"de QA1: 14025 QB9 CW 5 dB", false, ""},
        {"DX de : 14025 QB9 CW 5 dB", false, ""},
        {"DX de: 14025 QB9 CW 5 dB", false, ""},
        {"DX de Q:14025 QB9 CW 5 dB", true, "Q|Q|QB9|14025|CW|5||"},
        {"DX de QA1: 14025 QB9 CW 5", false, ""},
        {"DX de QA1: 14025 QB9 CW 5 dBm", false, ""},
        {"DX de QA 1: 14025 QB9 CW 5 dB", false, ""},
        {"DX de QA1: 0 QB9 CW 5 dB", false, ""},
        {"DX de QA1: -14025 QB9 CW 5 dB", false, ""},
        {"DX de QA1: 14025,5 QB9 CW 5 dB", false, ""},
        {"DX de QA1: 14025 QB9 CW five dB", false, ""},
        {"DX de QA1: 14025 QB9 CW 99999999999 dB", false, ""},
        {"DX de QA1:\t14025\tQB9\tCW\t5\tdB", false, ""},
    };
    for (const TLineCase &c : cases) {
        TRbnSpotLine spot;
        // A stale value goes in first to show that the parser clears the record even when it
        // refuses the line. Otherwise a caller that reuses one record could show the previous
        // call.
        spot.Call = QStringLiteral("left over");
        EXPECT_EQ(ParseRbnSpotLine(QString::fromLatin1(c.line), spot), c.ok) << c.line;
        EXPECT_EQ(Fields(spot), c.ok ? c.fields : "|||||0||") << c.line;
    }
    TRbnSpotLine spot;
    // FreqText keeps the digits as they were received, so the numeric frequency is tested on its
    // own, with a fraction that must survive the conversion.
    ASSERT_TRUE(ParseRbnSpotLine(QStringLiteral("DX de QA1: 14025.3 QB9 CW 5 dB"), spot));
    EXPECT_DOUBLE_EQ(spot.Freq, 14025.3);
}

TEST(RbnSpotQueue, KeepsTheNewestAndCountsTheDropped)
{
    // With room for 500, pushing 1 to 600 throws out 1 to 100, so the oldest entry left is 101.
    // Snr carries the same number as the line, which shows that text and spot stay paired.
    TRbnSpotQueue queue(500);
    TRbnSpotLine spot;
    for (int i = 1; i <= 600; ++i) {
        spot.Snr = i;
        queue.Push(QString::number(i), spot);
    }
    EXPECT_EQ(queue.Count(), 500);
    EXPECT_EQ(queue.DroppedCount(), 100);
    QString line;
    ASSERT_TRUE(queue.Pop(line, spot));
    EXPECT_EQ(line, "101");
    EXPECT_EQ(spot.Snr, 101);
    // Clear empties the queue but is not a drop: the counter neither grows by the 499 waiting
    // entries nor returns to 0.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.DroppedCount(), 100);
    // Popping an empty queue resets both outputs. They still held "101" and 101 from the earlier
    // Pop, so a caller that ignores the result gets blanks and not an old spot.
    EXPECT_FALSE(queue.Pop(line, spot));
    EXPECT_EQ(line, "");
    EXPECT_EQ(spot.Snr, 0);
    queue.Push("a", spot);
    ASSERT_TRUE(queue.Pop(line, spot));
    EXPECT_EQ(line, "a");

    // A capacity below 1 works as 1. The second push then drops "x", and "y" is the entry that
    // remains.
    for (int capacity : {0, -3}) {
        TRbnSpotQueue one(capacity);
        one.Push("x", spot);
        one.Push("y", spot);
        EXPECT_EQ(one.Count(), 1);
        EXPECT_EQ(one.DroppedCount(), 1);
        ASSERT_TRUE(one.Pop(line, spot));
        EXPECT_EQ(line, "y");
    }
}

TEST(RbnBackoff, DoublesUpTo300)
{
    TRbnReconnectBackoff b;
    EXPECT_FALSE(b.IsEnabled());
    b.Enable();
    QList<int> delays;
    // NextDelay hands out the current delay and then doubles it for the next call. After 160 the
    // double would be 320, so it is held at 300 from then on.
    for (int i = 0; i < 9; ++i)
        delays << b.NextDelay();
    EXPECT_EQ(delays, QList<int>({5, 10, 20, 40, 80, 160, 300, 300, 300}));
    // Disabling keeps the delay that was reached. Only ResetDelay takes it back to 5, so the two
    // calls are not interchangeable.
    b.Disable();
    EXPECT_EQ(b.Delay, 300);
    b.ResetDelay();
    EXPECT_EQ(b.NextDelay(), 5);
}

namespace {

// Gives each test its own connection with a clock the test can move and a record of every status
// text reported. Timer handlers are called directly, so waits of minutes take no real time.
class RbnConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Conn = std::make_unique<TRbnConnection>();
        // The lambda reads Clock at each call, so assigning to Clock later changes the time the
        // connection sees.
        Conn->Now = [this] { return Clock; };
        Conn->AddStateListener(this, [this](TRbnConnection *c) { States << c->StatusText(); });
    }
    // States is declared after Conn and would be destroyed before it. Ending the connection here
    // keeps its listener from writing to a list that no longer exists.
    void TearDown() override { Conn.reset(); }
    bool WaitState(int state) { return PumpUntil([&] { return Conn->State() == state; }); }

    QDateTime Clock = QDateTime(QDate(2026, 12, 27), QTime(10, 0, 30));
    std::unique_ptr<TRbnConnection> Conn;
    QStringList States;
};

} // namespace

TEST_F(RbnConnectionTest, AnswersTheLoginPromptOncePerConnection)
{
    DebugLogStart();
    TLocalTelnetServer node;
    // The prompt ends without a line break, so the connection has to recognise it in an unfinished
    // line. Waiting for a complete line would leave both sides silent.
    node.SetGreeting("Welcome\r\nPlease enter your call: ");
    const QString port = QString::number(node.Port());
    Conn->Connect("127.0.0.1", node.Port(), "QA1XYZ");
    // Connect only starts the attempt. The state is still Connecting on return, and the rest
    // happens while events are pumped.
    EXPECT_EQ(Conn->State(), TRbnConnection::Connecting);
    EXPECT_EQ(Conn->StatusText(), "Connecting to 127.0.0.1:" + port + " ...");
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 1; }));
    EXPECT_EQ(node.Lines().at(0).Text, "QA1XYZ");
    EXPECT_TRUE(node.Raw().endsWith("QA1XYZ\r\n"));
    EXPECT_EQ(Conn->StatusText(), "Connected to RBN");

    // A second prompt in the same connection goes unanswered.
    QList<std::pair<QString, TRbnSpotLine>> spots;
    Conn->AddSpotListener(&spots, [&](const QString &l, const TRbnSpotLine &s) { spots.append({l, s}); });
    // The prompt goes out before the spot on the same stream. When the spot has reached the
    // listener, the prompt has therefore been read too, and the line count below can show that no
    // second answer was recorded.
    ASSERT_TRUE(node.Send("login:\r\n"));
    ASSERT_TRUE(node.Send("DX de QA1SKIM-#: 14025.0 QB9ZZZ CW 24 dB 22 WPM CQ 1234Z\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return spots.size() == 1; })) << Conn->StatusText().toStdString();
    EXPECT_EQ(spots.at(0).second.Call, "QB9ZZZ");
    EXPECT_EQ(Conn->TotalSpots(), 1);
    EXPECT_EQ(node.Lines().size(), 1);

    // After a drop the new connection's prompt is answered again.
    node.Drop();
    ASSERT_TRUE(WaitState(TRbnConnection::Retrying));
    EXPECT_EQ(Conn->StatusText(), "Disconnected, next try in 5 s");
    // Calls the retry handler by hand instead of waiting out the 5 seconds.
    Conn->ReconnectTimerTimer();
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 2; }));
    EXPECT_EQ(node.Lines().at(1).Text, "QA1XYZ");
    EXPECT_EQ(node.Lines().at(1).Connection, 2);
    ASSERT_TRUE(WaitState(TRbnConnection::ConnectedState));
    // The whole history is compared, so a status reported twice or an extra step in between fails
    // the test, even if the final state is right.
    EXPECT_EQ(States, QStringList({"Connecting to 127.0.0.1:" + port + " ...", "Connected to RBN",
                                   "Disconnected, next try in 5 s", "Connecting to 127.0.0.1:" + port + " ...",
                                   "Connected to RBN"}));
    Conn->Disconnect();
    EXPECT_EQ(Conn->StatusText(), "Disconnected");
    EXPECT_TRUE(PumpUntil([&] { return !node.ClientConnected(); }));
    DebugLogEnd();

    // The log is read only after DebugLogEnd. The prompt appears in it without its trailing blank,
    // although the server sent one.
    QFile log(DebugLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("RBN: connection: Connected to RBN")) << text.toStdString();
    EXPECT_TRUE(text.contains("RBN: connection: login prompt \"Please enter your call:\", sending QA1XYZ"));
    EXPECT_TRUE(text.contains("RBN: connection: server: Welcome"));
    EXPECT_TRUE(text.contains("RBN: connection: Disconnected, next try in 5 s"));
}

TEST_F(RbnConnectionTest, AnEmptyCallNeverAnswers)
{
    TLocalTelnetServer node;
    node.SetGreeting("Please enter your call: ");
    Conn->Connect("127.0.0.1", node.Port(), QString());
    ASSERT_TRUE(WaitState(TRbnConnection::ConnectedState));
    ASSERT_TRUE(PumpUntil([&] { return node.ClientConnected(); }));
    ASSERT_TRUE(node.Send("login:\r\n"));
    // The condition never holds, so this pumps events for the full limit and gives a wrong answer
    // time to arrive. Its result is false by design and is not checked.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(node.Raw(), QByteArray());
}

TEST_F(RbnConnectionTest, RetriesWithAGrowingDelayUntilOneConnectionSucceeds)
{
    // Nothing listens on this port, so each attempt fails by itself and leads to Retrying with an
    // error text.
    TClosedLoopbackPort closed;
    Conn->Connect("127.0.0.1", closed.Port(), "QA1XYZ");
    QList<int> delays;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_TRUE(WaitState(TRbnConnection::Retrying)) << attempt;
        const QString text = Conn->StatusText();
        ASSERT_TRUE(text.startsWith("Error: ")) << text.toStdString();
        // Takes the number out of the status text: "Error: ..., next try in 20 s" is cut to "20 s"
        // and then to 20. The timer interval, in milliseconds, must agree with it, so what the
        // user reads is what the timer does.
        delays << text.section(", next try in ", 1).section(' ', 0, 0).toInt();
        EXPECT_TRUE(Conn->ReconnectTimer.isActive());
        EXPECT_EQ(Conn->ReconnectTimer.interval() / 1000, delays.last());
        Conn->ReconnectTimerTimer();
        EXPECT_EQ(Conn->State(), TRbnConnection::Connecting);
    }
    EXPECT_EQ(delays, QList<int>({5, 10, 20, 40, 80, 160, 300, 300}));

    // One success puts the delay back to 5.
    TLocalTelnetServer node;
    // The last pass of the loop left an attempt running. It has to fail first, or its error could
    // mix with the connection to the real server.
    ASSERT_TRUE(WaitState(TRbnConnection::Retrying));
    Conn->Connect("127.0.0.1", node.Port(), "QA1XYZ");
    ASSERT_TRUE(WaitState(TRbnConnection::ConnectedState));
    ASSERT_TRUE(PumpUntil([&] { return node.ClientConnected(); }));
    // The delay had reached 300 before this connection succeeded. A drop now has to start again at
    // 5, so the reset comes from the successful connection and not from a call by the user.
    node.Drop();
    ASSERT_TRUE(WaitState(TRbnConnection::Retrying));
    EXPECT_EQ(Conn->StatusText(), "Disconnected, next try in 5 s");

    // Disconnect while a retry waits: no attempt follows.
    Conn->Disconnect();
    EXPECT_FALSE(Conn->ReconnectTimer.isActive());
    EXPECT_EQ(Conn->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(Conn->StatusText(), "Disconnected");
    // A tick that arrives after Disconnect must be ignored. The state stays Disconnected and the
    // server still counts one connection, so a late timer event cannot undo the user's choice.
    Conn->ReconnectTimerTimer();
    EXPECT_EQ(Conn->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(node.Connections(), 1);
}

TEST_F(RbnConnectionTest, ASilentConnectionIsDroppedAfter180Seconds)
{
    DebugLogStart();
    TLocalTelnetServer node;
    Conn->Connect("127.0.0.1", node.Port(), "QA1XYZ");
    ASSERT_TRUE(WaitState(TRbnConnection::ConnectedState));
    EXPECT_TRUE(Conn->Watchdog.isActive());
    // The timer only sets how often the silence is checked, every 30 seconds. The limit itself is
    // measured with the clock, so the handler can be called directly after moving Clock.
    EXPECT_EQ(Conn->Watchdog.interval(), 30000);
    const QDateTime start = Clock;
    // The limit is inclusive: 179 seconds of silence keep the connection, 180 drop it.
    Clock = start.addSecs(179);
    Conn->WatchdogTimer();
    EXPECT_EQ(Conn->State(), TRbnConnection::ConnectedState);
    Clock = start.addSecs(180);
    Conn->WatchdogTimer();
    EXPECT_EQ(Conn->State(), TRbnConnection::Retrying);
    EXPECT_EQ(Conn->StatusText(), "Silent connection dropped, next try in 5 s");
    // Closing the socket from this side must not also be reported as an ordinary disconnect. That
    // would replace the reason in the status text and could use up a second step of the retry
    // delay.
    EXPECT_FALSE(States.contains("Disconnected, next try in 5 s"));
    EXPECT_TRUE(PumpUntil([&] { return !node.ClientConnected(); }));
    // Outside state 2 the watchdog closes nothing.
    Clock = start.addSecs(1000);
    Conn->WatchdogTimer();
    EXPECT_EQ(Conn->StatusText(), "Silent connection dropped, next try in 5 s");
    Conn->Disconnect();
    DebugLogEnd();
    QFile log(DebugLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The server sent no prompt here, which is why the log line says that the login was not
    // answered.
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains("RBN: connection: no data for 180 s while connected, login answered=False, reconnecting"));
}

TEST_F(RbnConnectionTest, CountsTheSpotsOfTheLastTenMinutes)
{
    TLocalTelnetServer node;
    Conn->Connect("127.0.0.1", node.Port(), "QA1XYZ");
    ASSERT_TRUE(WaitState(TRbnConnection::ConnectedState));
    // A listener that removes itself does not keep the others from the spot.
    int first = 0, second = 0;
    Conn->AddSpotListener(&first, [&](const QString &, const TRbnSpotLine &) {
        ++first;
        // Removing a listener while the spot is being handed round must not disturb the round. The
        // first listener sees one spot and the second still sees all 12.
        Conn->RemoveSpotListener(&first);
    });
    Conn->AddSpotListener(&second, [&](const QString &, const TRbnSpotLine &) { ++second; });
    QByteArray lines;
    for (int i = 0; i < 12; ++i)
        lines += "DX de QA1SKIM-#: 14025.0 QB9ZZZ CW 24 dB 22 WPM CQ 1234Z\r\n";
    ASSERT_TRUE(PumpUntil([&] { return node.ClientConnected(); }));
    // The last line does not parse as a spot, so it must reach neither the listeners nor the
    // counters.
    ASSERT_TRUE(node.Send(lines + "not a spot\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return second == 12; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(Conn->SpotsInLast10Min(), 12);
    const QDateTime start = Clock;
    // The count is worked out against the clock at each call. All 12 spots remain through minute 9
    // and are gone at exactly 600 seconds, while TotalSpots never ages.
    for (int minute = 1; minute <= 9; ++minute) {
        Clock = start.addSecs(60 * minute);
        EXPECT_EQ(Conn->SpotsInLast10Min(), 12) << minute;
    }
    Clock = start.addSecs(600);
    EXPECT_EQ(Conn->SpotsInLast10Min(), 0);
    EXPECT_EQ(Conn->TotalSpots(), 12);
}

// ---------------------------------------------------------------- the window

namespace {

// Runs the window against an opened log database with no RBN sources and no main source chosen.
// The window uses the shared connection from GetRbnConnection, so that has to be freed after each
// test or its state would carry over.
class RbnControlTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // code below would use a data module that did not open.
        if (HasFatalFailure())
            return;
        Dm->tmrDBPing->stop();
        // The log comes with its migrated source; these tests make their own.
        for (const TRbnSource &s : Sources())
            dmSqlRef->DeleteRbnSource(s.Id);
        ConfigIni->WriteInteger("RBN", "MainSourceId", 0);
        Window = std::make_unique<TfrmRbnControl>();
    }
    void TearDown() override
    {
        // The window goes before the connection it shows. The two hooks are static and would
        // otherwise stay set for later tests, and the database closes last because the window uses
        // it.
        Window.reset();
        FreeRbnConnection();
        TfrmRbnControl::RunSourcesDialog = nullptr;
        TfrmRbnSources::RunEditor = nullptr;
        TOpenDataModuleTest::TearDown();
    }
    QList<TRbnSource> Sources()
    {
        QList<TRbnSource> list;
        dmSqlRef->LoadRbnSources(list);
        return list;
    }
    int Add(const char *name, const QString &server, int port, const char *call = "")
    {
        TRbnSource s;
        s.Name = QString::fromLatin1(name);
        s.Server = server;
        s.Port = port;
        s.Call = QString::fromLatin1(call);
        return dmSqlRef->AddRbnSource(s);
    }
    template <class T>
    T *Child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<TfrmRbnControl> Window;
};

} // namespace

TEST_P(RbnControlTest, ConnectNeedsASourceAndUsesTheStationCallWhenItHasNone)
{
    TMessageDlgRecorder boxes;
    Window->show();
    EXPECT_FALSE(Window->ConnectToRbn());
    ASSERT_EQ(static_cast<int>(boxes.Calls().size()), 1);
    EXPECT_EQ(boxes.Last().Caption, "Warning ...");
    EXPECT_EQ(boxes.Last().Text, "No RBN source is defined. Add one with the button next to the list.");
    EXPECT_EQ(GetRbnConnection()->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(Window->windowTitle(), "RBN control - disconnected");

    TLocalTelnetServer node;
    node.SetGreeting("Please enter your call:\r\n");
    ConfigIni->WriteString("Station", "Call", "QA9STN");
    const int first = Add("Local", "127.0.0.1", node.Port());
    Add("Public", "Telnet.ReverseBeacon.net", 7000);
    Window->LoadSources();
    // No main source yet: the public server is preferred and stored.
    auto *combo = Child<QComboBox>(Window.get(), "cmbSource");
    EXPECT_EQ(combo->currentText(), "Public (Telnet.ReverseBeacon.net:7000)");
    // Only two sources exist, so an id that is neither 0 nor the first one must be that of the
    // public server, although it was added second.
    EXPECT_NE(ConfigIni->ReadInteger("RBN", "MainSourceId", 0), 0);
    EXPECT_NE(ConfigIni->ReadInteger("RBN", "MainSourceId", 0), first);

    // The handler is called directly to act as the user's choice. It stores the id, which
    // ConnectToRbn then follows to the local server.
    combo->setCurrentIndex(0);
    Window->cmbSourceChange();
    EXPECT_EQ(ConfigIni->ReadInteger("RBN", "MainSourceId", 0), first);
    ASSERT_TRUE(Window->ConnectToRbn());
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 1; }));
    EXPECT_EQ(node.Lines().at(0).Text, "QA9STN");
    ASSERT_TRUE(PumpUntil([] { return GetRbnConnection()->State() == TRbnConnection::ConnectedState; }));
    EXPECT_EQ(Window->windowTitle(), "RBN control - connected");
    EXPECT_EQ(Window->shpState->Color(), QColor(0, 0, 255));
    EXPECT_EQ(Child<QToolButton>(Window.get(), "btnConnect")->toolTip(), "Disconnect RBN");

    ASSERT_TRUE(node.Send("DX de QA1SKIM-#: 14025.0 QB9ZZZ CW 24 dB 22 WPM CQ 1234Z\r\n"));
    ASSERT_TRUE(PumpUntil([] { return GetRbnConnection()->TotalSpots() == 1; }));
    // The counts reach the status bar through this timer handler, so it is called once the spot
    // has been counted.
    Window->tmrStatusTimer();
    EXPECT_EQ(Child<QStatusBar>(Window.get(), "sbStatus")->currentMessage(), "1 spots in the last 10 min, 1 total");

    // The same button connects and disconnects, depending on the state. Here it ends a live
    // connection, and its hint changes back.
    Child<QToolButton>(Window.get(), "btnConnect")->click();
    EXPECT_EQ(GetRbnConnection()->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(Window->shpState->Color(), QColor(192, 192, 192));
    EXPECT_EQ(Child<QStatusBar>(Window.get(), "sbStatus")->currentMessage(), "Disconnected");
    EXPECT_EQ(Child<QToolButton>(Window.get(), "btnConnect")->toolTip(), "Connect to RBN");
}

TEST_P(RbnControlTest, ChoosingAnotherSourceWhileConnectedReconnectsThere)
{
    TLocalTelnetServer one, two;
    Add("One", "127.0.0.1", one.Port(), "QA1ONE");
    const int second = Add("Two", "127.0.0.1", two.Port(), "QA2TWO");
    one.SetGreeting("login: ");
    two.SetGreeting("login: ");
    Window->show();
    ASSERT_TRUE(Window->ConnectToRbn());
    ASSERT_TRUE(PumpUntil([&] { return one.Lines().size() >= 1; }));
    EXPECT_EQ(one.Lines().at(0).Text, "QA1ONE");
    auto *combo = Child<QComboBox>(Window.get(), "cmbSource");
    combo->setCurrentIndex(1);
    // Choosing a source normally just stores it. With a live connection it also closes the old one
    // and logs in at the new server with that source's own call.
    Window->cmbSourceChange();
    EXPECT_EQ(ConfigIni->ReadInteger("RBN", "MainSourceId", 0), second);
    ASSERT_TRUE(PumpUntil([&] { return two.Lines().size() >= 1; }));
    EXPECT_EQ(two.Lines().at(0).Text, "QA2TWO");
    EXPECT_TRUE(PumpUntil([&] { return !one.ClientConnected(); }));

    // A server that refuses: red dot, retrying caption.
    TClosedLoopbackPort closed;
    // Connects without going through the window, which still follows because it shows the state of
    // the shared connection.
    GetRbnConnection()->Connect("127.0.0.1", closed.Port(), "QA1");
    ASSERT_TRUE(PumpUntil([] { return GetRbnConnection()->State() == TRbnConnection::Retrying; }));
    EXPECT_EQ(Window->windowTitle(), "RBN control - problem, retrying");
    EXPECT_EQ(Window->shpState->Color(), QColor(255, 0, 0));
    GetRbnConnection()->Disconnect();
}

TEST_P(RbnControlTest, TheSourceDialogsCheckAndStoreTheirEntries)
{
    TMessageDlgRecorder boxes;
    struct TEntry
    {
        const char *name, *server, *port, *login;
        const char *message; // empty: accepted
    };
    // The ports cover both edges: 0 and 65536 are refused, 1 and 65535 accepted. A name or server
    // made only of blanks counts as empty. The last row is accepted after trimming, and its login
    // is also turned to upper case.
    const TEntry entries[] = {
        {"A", "host", "0", "", "Port must be a number between 1 and 65535."},
        {"A", "host", "65536", "", "Port must be a number between 1 and 65535."},
        {"A", "host", "abc", "", "Port must be a number between 1 and 65535."},
        {" ", "host", "7000", "", "Name and server must be filled in."},
        {"A", "  ", "7000", "", "Name and server must be filled in."},
        {"A", "host", "1", "", ""},
        {" Mine ", " rbn.example ", " 65535 ", " qa1xyz ", ""},
    };
    for (const TEntry &e : entries) {
        TfrmRbnSourceEdit editor;
        editor.Source.Port = 7000;
        editor.show();
        Child<QLineEdit>(&editor, "edtDescription")->setText(e.name);
        Child<QLineEdit>(&editor, "edtAddress")->setText(e.server);
        Child<QLineEdit>(&editor, "edtPort")->setText(e.port);
        Child<QLineEdit>(&editor, "edtUserName")->setText(e.login);
        // The recorder keeps the messages of all rows, so each row compares with the count taken
        // just before OK.
        const int before = static_cast<int>(boxes.Calls().size());
        editor.btnOKClick();
        if (*e.message) {
            ASSERT_EQ(static_cast<int>(boxes.Calls().size()), before + 1) << e.port;
            EXPECT_EQ(boxes.Last().Text, e.message);
            EXPECT_NE(editor.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(static_cast<int>(boxes.Calls().size()), before) << e.port;
            EXPECT_EQ(editor.result(), QDialog::Accepted);
        }
        if (QString::fromLatin1(e.name) == " Mine ") {
            EXPECT_EQ(editor.Source.Name, "Mine");
            EXPECT_EQ(editor.Source.Server, "rbn.example");
            EXPECT_EQ(editor.Source.Port, 65535);
            EXPECT_EQ(editor.Source.Call, "QA1XYZ");
        }
    }

    // The list: add, edit, delete with the question.
    TfrmRbnSources::RunEditor = [](TfrmRbnSourceEdit &editor) {
        // Holds only when the port is not 0: a new source with port 0 would compare 7000 with 0
        // and fail. So this checks that the editor opens with a port already filled in.
        EXPECT_EQ(editor.Source.Port == 0 ? 7000 : editor.Source.Port, editor.Source.Port);
        // An empty name means the editor was opened for a new source. Otherwise it is an edit, and
        // the added "2" makes the change visible in the list.
        editor.Source.Name = editor.Source.Name.isEmpty() ? QStringLiteral("New") : editor.Source.Name + "2";
        editor.Source.Server = QStringLiteral("rbn.example");
        return true;
    };
    TfrmRbnSources list;
    list.show();
    list.btnAddClick();
    ASSERT_EQ(Sources().size(), 1);
    EXPECT_EQ(Sources().at(0).Port, 7000);
    list.btnAddClick();
    auto *lb = Child<QListWidget>(&list, "lbSources");
    ASSERT_EQ(lb->count(), 2);
    EXPECT_EQ(lb->item(0)->text(), "New (rbn.example:7000)");
    EXPECT_EQ(lb->currentRow(), 1);
    list.btnEditClick();
    EXPECT_EQ(lb->item(1)->text(), "New2 (rbn.example:7000)");
    // The same deletion is tried with both answers. No leaves two sources, Yes leaves one, and the
    // selection moves to the row that remains.
    boxes.Answer({mrNo});
    list.btnDeleteClick();
    EXPECT_EQ(boxes.Last().Caption, "Question ...");
    EXPECT_EQ(boxes.Last().Text, "Delete \"New2\"?");
    EXPECT_EQ(Sources().size(), 2);
    boxes.Answer({mrYes});
    list.btnDeleteClick();
    ASSERT_EQ(Sources().size(), 1);
    EXPECT_EQ(lb->currentRow(), 0);

    // The control window keeps an id that is gone until its list is rebuilt.
    ConfigIni->WriteInteger("RBN", "MainSourceId", 99999);
    // The dialog is replaced by one that changes nothing, so the click only makes the window
    // rebuild its list. The unknown id 99999 is then replaced by that of the one source left.
    TfrmRbnControl::RunSourcesDialog = [](TfrmRbnSources &) {};
    Child<QToolButton>(Window.get(), "btnSources")->click();
    EXPECT_EQ(ConfigIni->ReadInteger("RBN", "MainSourceId", 0), Sources().at(0).Id);
}

HAVRIK_DATA_MODULE_ENGINES(RbnControlTest);
