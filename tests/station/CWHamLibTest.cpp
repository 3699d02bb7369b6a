// The rig-daemon keyer against the real rigctld dummy (through a recording
// proxy) and against the scripted daemon for the replies the dummy never
// gives: the VFO argument, a newer hamlib, rejected and slow commands, and
// replies split across writes.
#include "station/CWHamLib.h"
#include "tests/station/FakeRigDaemon.h"
#include "tests/support/HamlibDaemon.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lines that start with "b" (the morse commands and the stop command).
QStringList MorseLines(const QStringList &lines)
{
    // Keeps the order of the lines, so the result still shows which command went out first.
    QStringList out;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1Char('b')))
            out << line;
    return out;
}

std::string Joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('|')).toStdString();
}

// The proxy sits between keyer and daemon and records the keyer's lines, while the replies come
// from the real rigctld.
TEST(CWHamLibTest, RealRigctldGetsTheChecksTheSpeedAndTheText)
{
    THamlibDaemon rig(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(rig.Start());
    TRecordingProxy proxy(rig.Port());
    ASSERT_TRUE(proxy.Listen());
    TCWHamLib keyer;
    keyer.Device = QStringLiteral("127.0.0.1");
    keyer.Port = QString::number(proxy.Port());
    keyer.Open();
    keyer.SetSpeed(30); // as the factory does, before the connection exists
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Lines().size() >= 3; }, 10000)) << rig.LogFile().toStdString();
    // The order matters: the two checks decide how later commands are written, so the speed set
    // before the connection is held back until both are done.
    EXPECT_EQ(proxy.Lines().mid(0, 3),
              QStringList({QStringLiteral("+\\chk_vfo"), QStringLiteral("+\\dump_caps"), QStringLiteral("L KEYSPD 30")}));
    EXPECT_TRUE(keyer.Connected);

    // The installed hamlib decides whether a blank follows the b. Taking it from the keyer lets
    // the test pass with either kind.
    const QString blank = keyer.HamlibNew ? QStringLiteral(" ") : QString();
    qsizetype before = proxy.Lines().size();
    keyer.SendText(QStringLiteral("cq test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Lines().size() > before; }));
    // This short text goes out as one command and keeps its lower case, unlike the texts of the
    // other two keyers.
    EXPECT_EQ(proxy.Lines().mid(before), QStringList(QStringLiteral("b") + blank + QStringLiteral("cq test")));

    before = proxy.Lines().size();
    const QString text = QStringLiteral("TNX FOR QSO 73");
    keyer.SendText(text);
    QStringList letters;
    // The longer text is sent one character per command. Its blanks count as characters too, so
    // each of them has a command of its own.
    for (const QChar c : text)
        letters << QStringLiteral("b") + blank + c;
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Lines().size() >= before + letters.size(); }));
    EXPECT_EQ(proxy.Lines().mid(before), letters);
}

// Runs the keyer against a daemon whose replies each test can shape. A test calls Restart for a
// clean pair, sets the replies, then calls Connect, because the checks that read the version and
// the VFO mode run during the connection.
class CWHamLibFakeTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves only the function it stands in, so the wrapper is needed to end SetUp
    // as well.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Restart()); }

    // A new daemon and keyer, for each case of a table.
    void Restart()
    {
        // The old keyer goes before the daemon it is connected to is replaced.
        keyer.reset();
        daemon = std::make_unique<TFakeRigDaemon>();
        ASSERT_TRUE(daemon->Listen());
        daemon->OnLine = [this](const QString &line) { Answer(line); };
        keyer = std::make_unique<TCWHamLib>();
        keyer->Device = QStringLiteral("127.0.0.1");
        keyer->Port = QString::number(daemon->Port());
        // The counters and reply settings return to their defaults, so a test has to set
        // ChkVfoReply, Newer and MorseReply after Restart. ReplyDelayMs and OnMorse are left as
        // they are.
        MorseCount = 0;
        Answered = 0;
        ChkVfoReply = "ChkVFO: 0";
        Newer = false;
        MorseReply = nullptr;
    }

    // Plays the daemon's side for one received line. Lines that match no branch, such as "L KEYSPD
    // 30" or "\wait_morse", get no reply.
    void Answer(const QString &line)
    {
        if (line == QLatin1String("+\\chk_vfo")) {
            daemon->Send("chk_vfo:\n" + ChkVfoReply + "\nRPRT 0\n");
        } else if (line == QLatin1String("+\\dump_caps")) {
            // Split inside the lines that matter, as a 9 KB dump arrives.
            const QByteArray version = Newer ? "Hamlib version: 4.6.2\n" : "";
            // With the version line present the first part ends in "Hamlib ve" and the next begins
            // with "rsion"; without it both pieces are empty. The warnings line, which closes the
            // dump, is cut in "war" and "nings". The keyer has to join the parts before it looks
            // for either.
            daemon->SendInParts({"dump_caps:\nCaps dump for model: 1\n" + version.left(9),
                              version.mid(9) + "Can send Morse:\tY\nOverall backend war",
                              "nings: 0\nRPRT 0\n"},
                             20);
        } else if (line.startsWith(QLatin1Char('b'))) {
            // The number is taken before the hook runs, because the hook may call the keyer and
            // cause further morse lines.
            const int index = MorseCount++;
            if (OnMorse)
                OnMorse(line, index);
            // An empty reply stands for a daemon that stays silent; such a command is not counted
            // in Answered.
            const QByteArray reply = MorseReply ? MorseReply(index) : QByteArray("RPRT 0\n");
            if (reply.isEmpty())
                return;
            // Even with a delay of 0 the reply comes from the event loop and not from inside this
            // call. The daemon is the timer's context, so a reply still pending is dropped when
            // Restart destroys the daemon.
            QTimer::singleShot(ReplyDelayMs, daemon.get(), [this, reply] {
                daemon->Send(reply);
                ++Answered;
            });
        }
    }

    // Connected, checks done and the speed sent.
    void Connect(int speed = 30)
    {
        // Set before Open, so that the speed goes out as part of the connection.
        keyer->SetSpeed(uint16_t(speed));
        keyer->Open();
        // The speed is the last line of the start, so seeing a line with L means that both checks
        // are over.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const QString &l : daemon->SeenLines())
                if (l.startsWith(QLatin1Char('L')))
                    return true;
            return false;
        })) << Joined(daemon->SeenLines());
        ASSERT_TRUE(keyer->Connected);
    }

    QStringList LinesFrom(qsizetype from) const { return daemon->SeenLines().mid(from); }

    std::unique_ptr<TFakeRigDaemon> daemon;
    // Declared after the daemon and therefore destroyed before it.
    std::unique_ptr<TCWHamLib> keyer;
    QByteArray ChkVfoReply = "ChkVFO: 0";
    bool Newer = false;
    int ReplyDelayMs = 0;
    int MorseCount = 0;
    // Morse replies sent so far; compared with the index of a command, it shows whether the keyer
    // waited.
    int Answered = 0;
    // Gives the reply for the morse command with this index, counted from 0. Unset, it means "RPRT
    // 0" for each of them.
    std::function<QByteArray(int index)> MorseReply;
    // Called before the reply is scheduled, so the keyer is still waiting when the hook runs.
    std::function<void(const QString &line, int index)> OnMorse;
};

TEST_F(CWHamLibFakeTest, VfoArgumentAndNewerHamlibFromRepliesSplitAcrossWrites)
{
    struct TCase
    {
        const char *chkVfo;
        bool newer;
        const char *speedLine;
        const char *morse;
    };
    // A 1 in the VFO reply, in whatever letter case, puts currVFO into the speed command. The
    // version line makes the keyer write a blank after the b.
    const TCase cases[] = {
        {"ChkVFO: 0", false, "L KEYSPD 30", "bcq test"},
        {"CHKVFO: 1", true, "L currVFO KEYSPD 30", "b cq test"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.chkVfo);
        ASSERT_NO_FATAL_FAILURE(Restart());
        ChkVfoReply = c.chkVfo;
        Newer = c.newer;
        ASSERT_NO_FATAL_FAILURE(Connect());
        EXPECT_EQ(keyer->HamlibNew, c.newer);
        EXPECT_EQ(LinesFrom(0), QStringList({QStringLiteral("+\\chk_vfo"), QStringLiteral("+\\dump_caps"),
                                             QString::fromLatin1(c.speedLine)}));
        const qsizetype before = daemon->SeenLines().size();
        keyer->SendText(QStringLiteral("cq test"));
        // No wait is needed: SendText returns only after the reply, and by then the daemon has
        // noted the line.
        EXPECT_EQ(LinesFrom(before), QStringList(QString::fromLatin1(c.morse)));
        keyer.reset();
    }
}

TEST_F(CWHamLibFakeTest, LetterModeSpeedStepsAndBuffer)
{
    struct TCase
    {
        const char *text;
        int speed;
        bool buffer;
        const char *lines;
        int speedAfter;
    };
    // Signs in a row are added up and sent as one speed after \wait_morse: "++" from 25 gives 35.
    // The sum is held within 5 to 60, so "---" from 10 gives 5, not -5. Here the new speed stays
    // after the text. With the buffer on, the text goes out whole, and a plus is ordinary text
    // that changes no speed.
    const TCase cases[] = {
        {"++CQ", 25, false, "\\wait_morse|L KEYSPD 35|bC|bQ", 35},
        {"---", 10, false, "\\wait_morse|L KEYSPD 5", 5},
        {"+++++++++++", 50, false, "\\wait_morse|L KEYSPD 60", 60},
        {"CQ+", 25, true, "bCQ+", 25},
        {"TNX FOR QSO 73", 25, true, "bTNX FOR QSO 73", 25},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(Restart());
        ASSERT_NO_FATAL_FAILURE(Connect(c.speed));
        keyer->UseHamlibBuffer = c.buffer;
        const qsizetype before = daemon->SeenLines().size();
        keyer->SendText(QString::fromLatin1(c.text));
        // Speed commands are not waited for.
        const qsizetype count = QString::fromLatin1(c.lines).split(QLatin1Char('|')).size();
        (void)QTest::qWaitFor([&] { return LinesFrom(before).size() >= count; });
        // The result of the wait is ignored, because lines that never came show up here with the
        // full list.
        EXPECT_EQ(Joined(LinesFrom(before)), c.lines);
        EXPECT_EQ(keyer->GetSpeed(), c.speedAfter);
        keyer.reset();
    }
}

TEST_F(CWHamLibFakeTest, EachLetterWaitsForItsReply)
{
    ReplyDelayMs = 30;
    bool early = false;
    // When the letter with index 2 arrives, exactly two replies must have gone out. Fewer means
    // that the keyer did not wait.
    OnMorse = [&](const QString &, int index) { early = early || Answered != index; };
    ASSERT_NO_FATAL_FAILURE(Connect());
    const qsizetype before = daemon->SeenLines().size();
    keyer->SendText(QStringLiteral("TNX FOR QSO 73"));
    EXPECT_EQ(LinesFrom(before).size(), 14);
    EXPECT_FALSE(early) << "a letter went out before the previous one was answered";
}

TEST_F(CWHamLibFakeTest, RejectedCommandIsRepeatedUnchanged)
{
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer hamlib" : "older hamlib");
        ASSERT_NO_FATAL_FAILURE(Restart());
        Newer = newer;
        // Only the first command is refused; its repeat is accepted.
        MorseReply = [](int index) { return QByteArray(index == 0 ? "RPRT -9\n" : "RPRT 0\n"); };
        ASSERT_NO_FATAL_FAILURE(Connect());
        const qsizetype before = daemon->SeenLines().size();
        keyer->SendText(QStringLiteral("CQ"));
        const QString once = newer ? QStringLiteral("b CQ") : QStringLiteral("bCQ");
        // The repeat must equal the first line. Adding the prefix to a finished command a second
        // time would show here, above all with the newer form and its blank.
        EXPECT_EQ(LinesFrom(before), QStringList({once, once}));
        const QList<qint64> times = daemon->LineTimes().mid(before);
        ASSERT_EQ(times.size(), 2);
        // The repeat follows after a pause and not at once.
        EXPECT_GE(times[1] - times[0], 50);
        keyer.reset();
    }

    // Silence ends the attempt after the reply wait.
    ASSERT_NO_FATAL_FAILURE(Restart());
    MorseReply = [](int) { return QByteArray(); };
    ASSERT_NO_FATAL_FAILURE(Connect());
    const qsizetype before = daemon->SeenLines().size();
    QElapsedTimer timer;
    timer.start();
    keyer->SendText(QStringLiteral("CQ"));
    EXPECT_GE(timer.elapsed(), 150);
    // Silence is treated differently from a refusal: the command is not repeated.
    EXPECT_EQ(LinesFrom(before), QStringList(QStringLiteral("bCQ")));
}

TEST_F(CWHamLibFakeTest, StopDuringALetterTextEndsItAfterTheCurrentCommand)
{
    ReplyDelayMs = 40;
    OnMorse = [this](const QString &, int index) {
        // The stop command starts with b too and comes back through this hook. Acting on index 1
        // alone keeps it from stopping again.
        if (index == 1)
            keyer->StopSending();
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    const qsizetype before = daemon->SeenLines().size();
    keyer->SendText(QStringLiteral("TNX FOR QSO 73"));
    const QStringList sent = MorseLines(LinesFrom(before));
    // Without the stop there would be 14 lines, one for each character.
    ASSERT_EQ(sent.size(), 4) << Joined(sent);
    EXPECT_EQ(sent.mid(0, 2), QStringList({QStringLiteral("bT"), QStringLiteral("bN")}));
    EXPECT_EQ(sent.last(), QStringLiteral("b  ")); // the older daemon's stop
    EXPECT_FALSE(keyer->Sending);
}

TEST_F(CWHamLibFakeTest, TextSentDuringAWaitGoesOutAfterTheRunningOne)
{
    ReplyDelayMs = 40;
    bool nestedReturned = false;
    OnMorse = [&](const QString &, int index) {
        if (index == 0) {
            // This runs inside the wait for the first letter, before its reply is even scheduled.
            // The nested call must therefore queue its text and return instead of waiting for its
            // turn.
            keyer->SendText(QStringLiteral("AB"));
            nestedReturned = true;
        }
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    const qsizetype before = daemon->SeenLines().size();
    keyer->SendText(QStringLiteral("TNX FOR QSO 73"));
    EXPECT_TRUE(nestedReturned);
    QStringList expected;
    for (const QChar c : QStringLiteral("TNX FOR QSO 73"))
        expected << QStringLiteral("b") + c;
    expected << QStringLiteral("bAB");
    // The queued text follows all 14 letters as one short command. The outer SendText sends it
    // before returning, so no extra wait is needed.
    EXPECT_EQ(LinesFrom(before), expected);
}

TEST_F(CWHamLibFakeTest, DaemonThatIsNotRunningLeavesItDisconnected)
{
    // Listening once and closing again yields a port number on which nothing answers.
    auto server = std::make_unique<TFakeRigDaemon>();
    ASSERT_TRUE(server->Listen());
    keyer->Port = QString::number(server->Port());
    server.reset(); // nobody listens there now
    keyer->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyer->Socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(keyer->Connected);
    // The speed is stored without a connection as well.
    keyer->SetSpeed(20);
    EXPECT_EQ(keyer->GetSpeed(), 20);
}

} // namespace
