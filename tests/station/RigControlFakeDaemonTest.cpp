// The rig client against a scripted daemon on loopback: replies the dummy
// rig never gives (split blocks, error codes, silence). Ticks are driven by
// hand and the clock is injected, so nothing here depends on timing.
#include "station/RigControl.h"
#include "tests/station/FakeRigDaemon.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The combined poll for a daemon without a VFO argument. It is one line but three commands, so it
// leaves three replies pending.
const QString cPoll = QStringLiteral("+f +m +v");

// Builds a capability dump whose two flags steer what the client does next: whether it may switch
// the power, and whether its polls ask for the VFO. The closing RPRT line ends the reply.
QByteArray Caps(bool powerStat, bool getVfo = true)
{
    return QByteArray("dump_caps:\nCaps dump for model: 1\nModel name:\tDummy\n")
           + "Can set Power Stat:\t" + (powerStat ? "Y" : "N") + "\n"
           + "Can get VFO:\t" + (getVfo ? "Y" : "N") + "\n"
           + "Can send Morse:\tY\nCan send Voice:\tY\nCan decode Events:\tN\n"
             "Overall backend warnings: 0\nRPRT 0\n";
}

// Three blocks, each closed by its own RPRT line; each RPRT takes one off the pending count, from
// 3 to 0.
const QByteArray cPollReply = "get_freq:\nFrequency: 14074000\nRPRT 0\n"
                              "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"
                              "get_vfo:\nVFO: VFOB\nRPRT 0\n";

class RigControlFakeDaemonTest : public ::testing::Test
{
protected:
    // With RunRigCtld off the client connects to the fake daemon instead of starting a process.
    // The clock returns the member now, so adding to it moves the client's time without waiting.
    void SetUp() override
    {
        ASSERT_TRUE(fake.Listen());
        rig.RunRigCtld = false;
        rig.RigCtldHost = QStringLiteral("127.0.0.1");
        rig.RigCtldPort = fake.Port();
        rig.RigId = 1;
        rig.ConnectStepMs = 10;
        rig.Clock = [this] { return now; };
    }

    void Connect()
    {
        ASSERT_TRUE(rig.Connect()) << rig.LastError.toStdString();
        // Stopped straight after connecting, since a poll sent by the timer would add lines that
        // the tests do not expect.
        rig.PollTimer()->stop(); // the test ticks by hand
        // The client side can be connected before the server has accepted it, and Send needs the
        // accepted socket.
        ASSERT_TRUE(QTest::qWaitFor([this] { return fake.HasClient(); }));
    }

    // One tick; the line it must send.
    void Tick(const QString &expected)
    {
        // Counted before the tick, so that the wait ends on a new line and not on one sent
        // earlier.
        const qsizetype before = fake.Lines().size();
        rig.OnRigPollTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() > before; }))
            << "nothing sent, expected " << expected.toStdString();
        EXPECT_EQ(fake.Lines().last(), expected);
    }

    // Send returns before the client has read anything, so the condition should be something that
    // only this reply brings about.
    void ReplyUntil(const QByteArray &reply, const std::function<bool()> &done)
    {
        fake.Send(reply);
        ASSERT_TRUE(QTest::qWaitFor(done)) << "reply not taken: " << reply.toStdString();
    }

    // Connected, capabilities read (no power switching), polling.
    void BringUp(bool getVfo = true)
    {
        // A failed ASSERT leaves just the function it stands in, so each helper call is wrapped to
        // stop the caller too.
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\dump_caps")));
        // The dump denies power switching, so the client goes straight to state 1 and the next
        // tick polls or sends a queued command.
        ASSERT_NO_FATAL_FAILURE(ReplyUntil(Caps(false, getVfo), [this] { return rig.GetState() == 1; }));
    }

    // The reply must hold three RPRT lines, or the pending count never returns to 0 and the wait
    // fails.
    void PollOnce(const QByteArray &reply)
    {
        ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
        ASSERT_NO_FATAL_FAILURE(ReplyUntil(reply, [this] { return rig.GetPendingReplies() == 0; }));
    }

    // Milliseconds, moved by the tests. Declared before rig because rig.Clock reads it, so it
    // lives until the client is gone.
    uint64_t now = 1000000;
    TFakeRigDaemon fake;
    TRigControl rig;
};

// One reply to the VFO question, the mode it must set, and the poll and frequency texts that
// follow from that mode.
struct TChkVfoCase
{
    const char *reply;
    int vfoMode;
    const char *poll;
    const char *setFreq;
};

TEST_F(RigControlFakeDaemonTest, ChkVfoRepliesWithoutRprtSetTheVfoArgument)
{
    // The colon matters: "ChkVFO: 1" gives mode 1, with the argument on +f and +m, while "CHKVFO
    // 1" gives mode 2, where +v takes it too. A 0 leaves the argument out.
    const TChkVfoCase cases[] = {
        {"ChkVFO: 1\n", 1, "+f currVFO +m currVFO +v", "+\\set_freq currVFO 7074000"},
        {"CHKVFO 1\n", 2, "+f currVFO +m currVFO +v currVFO", "+\\set_freq currVFO 7074000"},
        {"ChkVFO: 0\n", 0, "+f +m +v", "+\\set_freq 7074000"},
    };
    for (const TChkVfoCase &c : cases) {
        SCOPED_TRACE(c.reply);
        // Each row needs a fresh connection, because the question is asked at its start; the pair
        // in the fixture is not used.
        TFakeRigDaemon daemon;
        ASSERT_TRUE(daemon.Listen());
        TRigControl client;
        client.RunRigCtld = false;
        client.RigCtldHost = QStringLiteral("127.0.0.1");
        client.RigCtldPort = daemon.Port();
        client.RigChkVfo = true;
        client.ConnectStepMs = 10;
        ASSERT_TRUE(client.Connect());
        client.PollTimer()->stop();
        auto tick = [&](const QString &expected) {
            const qsizetype before = daemon.Lines().size();
            client.OnRigPollTimer();
            ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Lines().size() > before; }));
            EXPECT_EQ(daemon.Lines().last(), expected);
        };
        ASSERT_NO_FATAL_FAILURE(tick(QStringLiteral("+\\chk_vfo")));
        daemon.Send(c.reply); // hamlib sends no RPRT line after it
        // State 9 means that the VFO question is settled and the capability dump is still to be
        // asked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetState() == 9; }));
        EXPECT_EQ(client.GetVfoMode(), c.vfoMode);
        ASSERT_NO_FATAL_FAILURE(tick(QStringLiteral("+\\dump_caps")));
        daemon.Send(Caps(false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetState() == 1; }));
        ASSERT_NO_FATAL_FAILURE(tick(QString::fromLatin1(c.poll)));

        // The poll just sent is unanswered, yet commands can be queued. Only set_freq carries the
        // VFO argument; set_vfo and the voice command have the same text in all three modes.
        client.SetFreqKHz(7074);
        client.SetCurrVFO(VfoB);
        client.SendVoiceMemory(QStringLiteral("2"));
        EXPECT_EQ(client.GetCommandQueue(),
                  QStringList({QString::fromLatin1(c.setFreq), QStringLiteral("+\\set_vfo VFOB"),
                               QStringLiteral("+\\send_voice_mem 2")}));
    }
}

TEST_F(RigControlFakeDaemonTest, UnansweredChkVfoGoesOnToTheCapabilityDump)
{
    rig.RigChkVfo = true;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\chk_vfo")));
    // One millisecond short of the 30000 ms limit: the tick sends nothing and the state stays -1,
    // waiting.
    now += 29999;
    rig.OnRigPollTimer();
    EXPECT_EQ(rig.GetState(), -1);
    // At exactly 30000 ms the same tick gives up on the reply and sends the next command.
    now += 1;
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\dump_caps")));
    EXPECT_EQ(fake.Lines(), QStringList({QStringLiteral("+\\chk_vfo"), QStringLiteral("+\\dump_caps")}));
}

// The conditions for switching the rig on, and the line the second tick must send.
struct TCapsCase
{
    int rigId;
    bool rigPowerOn;
    bool canPowerStat;
    const char *next;
};

TEST_F(RigControlFakeDaemonTest, PowerOnAfterTheCapabilityDumpOnlyForSmallModelNumbers)
{
    // The first row meets all the conditions, and each later row breaks one: the model number, the
    // setting, or the capability. Model 10 is already too high.
    const TCapsCase cases[] = {
        {1, true, true, "+\\set_powerstat 1"},
        {10, true, true, "+f +m +v"},
        {1, false, true, "+f +m +v"},
        {1, true, false, "+f +m +v"},
    };
    for (const TCapsCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.rigId << " power on " << c.rigPowerOn
                                        << " power stat " << c.canPowerStat);
        TFakeRigDaemon daemon;
        ASSERT_TRUE(daemon.Listen());
        TRigControl client;
        client.RunRigCtld = false;
        client.RigCtldHost = QStringLiteral("127.0.0.1");
        client.RigCtldPort = daemon.Port();
        client.RigId = c.rigId;
        client.RigPowerOn = c.rigPowerOn;
        client.ConnectStepMs = 10;
        ASSERT_TRUE(client.Connect());
        client.PollTimer()->stop();
        client.OnRigPollTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Lines().size() == 1; }));
        daemon.Send(Caps(c.canPowerStat));
        // The state after the dump differs between rows (8 before a power-on, 1 otherwise), so the
        // wait is for leaving -1.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetState() != -1; }));
        EXPECT_EQ(client.CanPowerStat, c.canPowerStat);
        EXPECT_TRUE(client.CanSendVoice);
        client.OnRigPollTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Lines().size() == 2; }));
        EXPECT_EQ(daemon.Lines().last(), QString::fromLatin1(c.next));
    }
}

TEST_F(RigControlFakeDaemonTest, CapabilityDumpSplitBeforeItsRprtStillPowersOn)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\dump_caps")));
    // The dump is cut before its RPRT line. The capabilities are taken line by line, so the client
    // can already choose state 8, power-on next.
    fake.Send("dump_caps:\nCan set Power Stat:\tY\nCan get VFO:\tY\nCan send Morse:\tY\n"
              "Can send Voice:\tY\nCan decode Events:\tN\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return rig.CanSendVoice; }));
    EXPECT_EQ(rig.GetState(), 8);
    // The rest of the dump with its RPRT; the line after it shows that the
    // whole write has been read.
    fake.Send("Can set Bank:\tY\nOverall backend warnings: 0\nRPRT 0\nHamlib version: 4.5.4\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return rig.NewHamlib; }));
    // The late RPRT belongs to the dump. Taken as the answer to a command it would put the state
    // back to 1, and the power-on would be lost.
    EXPECT_EQ(rig.GetState(), 8);
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_powerstat 1")));
}

TEST_F(RigControlFakeDaemonTest, LineSplitAcrossTwoWritesIsReadWhenItsLineFeedArrives)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    QSignalSpy changes(&rig, &TRigControl::FrequencyChanged);
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    // The first part closes just the get_freq block, so pending goes from 3 to 2. "Pass" has no
    // line feed yet and must wait for "band: 500".
    ReplyUntil("get_freq:\nFrequency: 7000000\nRPRT 0\nget_mode:\nMode: CW\nPass",
               [this] { return rig.GetPendingReplies() == 2; });
    EXPECT_EQ(rig.GetFreqKHz(), 7000);
    ReplyUntil("band: 500\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n",
               [this] { return rig.GetPendingReplies() == 0; });

    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    // Nothing visible tells that half a line has arrived, so the condition is true at once. Read
    // too early, this would be a frequency of 140 Hz.
    ReplyUntil("get_freq:\nFrequency: 140", [] { return true; });
    ReplyUntil("74000\nRPRT 0\nget_mode:\nMode: CW\nPassband: 500\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n",
               [this] { return rig.GetPendingReplies() == 0; });
    EXPECT_EQ(rig.GetFreqKHz(), 14074);
    // One signal for each of the two frequencies, with the value in Hz.
    ASSERT_EQ(changes.count(), 2); // never a value from half a line
    EXPECT_EQ(changes.at(0).at(0).toDouble(), 7000000);
    EXPECT_EQ(changes.at(1).at(0).toDouble(), 14074000);
}

TEST_F(RigControlFakeDaemonTest, PollRepliesAndErrorCodes)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    // In MHz: 14074 kHz + 500 kHz = 14574 kHz.
    rig.RXOffset = 0.5;
    ASSERT_NO_FATAL_FAILURE(PollOnce(cPollReply));
    EXPECT_EQ(rig.GetFreqKHz(), 14574);
    EXPECT_EQ(rig.GetMode(), QStringLiteral("SSB"));
    EXPECT_EQ(rig.GetRawMode(), QStringLiteral("USB"));
    EXPECT_EQ(rig.GetCurrVFO(), VfoB);
    rig.RXOffset = 0;

    // A failed get_freq keeps a frequency younger than three poll intervals.
    now += 1499;
    // The last good frequency is 1499 ms old, just under the limit of 1500, so it is kept. The
    // reply also brings other spellings: "TX Mode" counts as the mode, CWR is shown as CW, and
    // Main is taken as VfoA.
    ASSERT_NO_FATAL_FAILURE(PollOnce("get_freq:\nRPRT -5\nget_mode:\nTX Mode: CWR\nRPRT 0\n"
                                     "get_vfo:\nVFO: Main\nRPRT 0\n"));
    EXPECT_EQ(rig.GetFreqKHz(), 14074);
    EXPECT_EQ(rig.GetMode(), QStringLiteral("CW"));
    EXPECT_EQ(rig.GetRawMode(), QStringLiteral("CWR"));
    EXPECT_EQ(rig.GetCurrVFO(), VfoA);

    // The failed reply did not renew the frequency's age, so it now reaches 1500 ms and the next
    // failure clears it to 0. SubB is taken as VfoB although an error code follows it.
    now += 1;
    ASSERT_NO_FATAL_FAILURE(PollOnce("get_freq:\nRPRT -5\nget_mode:\nMode: LSB\nRPRT 0\n"
                                     "get_vfo:\nVFO: SubB\nRPRT -11\n"));
    EXPECT_EQ(rig.GetFreqKHz(), 0);
    EXPECT_EQ(rig.GetMode(), QStringLiteral("SSB"));
    EXPECT_EQ(rig.GetCurrVFO(), VfoB);

    // A frequency that is no number reads as none.
    ASSERT_NO_FATAL_FAILURE(PollOnce(cPollReply));
    // The clock has not moved since the good poll, so unlike a failed get_freq, an unreadable
    // number clears the frequency at once.
    ASSERT_NO_FATAL_FAILURE(PollOnce("get_freq:\nFrequency: abc\nRPRT 0\nget_mode:\nMode: USB\nRPRT 0\n"
                                     "get_vfo:\nVFO: VFOA\nRPRT 0\n"));
    EXPECT_EQ(rig.GetFreqKHz(), 0);
}

TEST_F(RigControlFakeDaemonTest, SilentDaemonClearsTheFrequencyAndPollsAgain)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    ASSERT_NO_FATAL_FAILURE(PollOnce(cPollReply));
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll)); // never answered
    // The frequency is now far older than 1500 ms but still shown: its age is checked when a
    // get_freq fails, and here no reply has come.
    now += 29999;
    rig.OnRigPollTimer();
    EXPECT_EQ(rig.GetPendingReplies(), 3);
    EXPECT_EQ(rig.GetFreqKHz(), 14074);
    // At 30000 ms the tick drops the three pending replies, clears the frequency and sends a new
    // poll.
    now += 1;
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    EXPECT_EQ(rig.GetFreqKHz(), 0);
    EXPECT_EQ(fake.Lines(), QStringList({QStringLiteral("+\\dump_caps"), cPoll, cPoll, cPoll}));
}

TEST_F(RigControlFakeDaemonTest, UnansweredQueuedCommandDoesNotStopPolling)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    ASSERT_NO_FATAL_FAILURE(PollOnce(cPollReply));
    rig.StopVoiceMemory();
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\stop_voice_mem"))); // hamlib 4.5.4 never answers
    // A queued command is not counted as a pending reply; the wait for it shows as state -1.
    EXPECT_EQ(rig.GetPendingReplies(), 0);
    now += 29999;
    rig.OnRigPollTimer();
    EXPECT_EQ(rig.GetState(), -1);
    // The same 30000 ms limit frees the client, which goes back to polling without sending the
    // command again.
    now += 1;
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    EXPECT_EQ(fake.Lines(), QStringList({QStringLiteral("+\\dump_caps"), cPoll,
                                         QStringLiteral("+\\stop_voice_mem"), cPoll}));
}

TEST_F(RigControlFakeDaemonTest, PowerOffSuspendsPollingUntilPowerOnIsEchoed)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    rig.PowerOff();
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_powerstat 0")));
    ReplyUntil("set_powerstat: 0\nRPRT 0\n", [this] { return rig.GetState() == 1; });
    // State 1 would normally poll. That these ticks send nothing is proved by the full list of
    // lines at the end.
    for (int i = 0; i < 3; ++i)
        rig.OnRigPollTimer(); // no polls while the rig is off
    rig.PowerOn();
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_powerstat 1")));
    // The echoed line is enough to lift the suspension, without an RPRT, and it starts the
    // countdown at 92.
    ReplyUntil("set_powerstat: 1\n", [this] { return !rig.IsPowerOffIssued(); });
    EXPECT_EQ(rig.GetState(), 92);
    for (int i = 0; i < 2; ++i)
        rig.OnRigPollTimer(); // the power-on countdown: 92, 91
    EXPECT_EQ(rig.GetState(), 1);
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    EXPECT_EQ(fake.Lines(), QStringList({QStringLiteral("+\\dump_caps"), QStringLiteral("+\\set_powerstat 0"),
                                         QStringLiteral("+\\set_powerstat 1"), cPoll}));
}

// The two settings that shape a poll, and the lines one tick must then send.
struct TPollCase
{
    bool combined;
    bool getVfo;
    QStringList lines;
};

TEST_F(RigControlFakeDaemonTest, PollForms)
{
    // Dropping +v from the combined form leaves a space at the end of the line, which is part of
    // the expected text.
    const TPollCase cases[] = {
        {true, true, {QStringLiteral("+f +m +v")}},
        {true, false, {QStringLiteral("+f +m ")}},
        {false, true, {QStringLiteral("+f"), QStringLiteral("+m"), QStringLiteral("+v")}},
        {false, false, {QStringLiteral("+f"), QStringLiteral("+m")}},
    };
    for (const TPollCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "combined " << c.combined << " get vfo " << c.getVfo);
        TFakeRigDaemon daemon;
        ASSERT_TRUE(daemon.Listen());
        TRigControl client;
        client.RunRigCtld = false;
        client.RigCtldHost = QStringLiteral("127.0.0.1");
        client.RigCtldPort = daemon.Port();
        client.CombinedPoll = c.combined;
        client.ConnectStepMs = 10;
        ASSERT_TRUE(client.Connect());
        client.PollTimer()->stop();
        client.OnRigPollTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Lines().size() == 1; }));
        daemon.Send(Caps(false, c.getVfo));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetState() == 1; }));
        client.OnRigPollTimer();
        // The 1 is the dump_caps line sent first; with separate polls and VFO reading this makes 1
        // + 3 = 4.
        const qsizetype want = 1 + c.lines.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Lines().size() == want; }));
        EXPECT_EQ(daemon.Lines().mid(1), c.lines);
        // Replies are counted per command and not per line, so the combined and separate forms
        // give the same number.
        EXPECT_EQ(client.GetPendingReplies(), c.getVfo ? 3 : 2);
    }
}

TEST_F(RigControlFakeDaemonTest, QueuedCommandsGoOneAtATimeBeforeTheNextPoll)
{
    ASSERT_NO_FATAL_FAILURE(BringUp());
    // Queues two commands, the value and the function switch, so the raw command behind them is
    // third in line.
    rig.SetXit(-200);
    // The blanks at both ends are dropped; the text between them goes out as given.
    rig.SendRawCommand(QStringLiteral("  +\\set_level RFPOWER 0.5 \t"));
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_xit -200")));
    rig.OnRigPollTimer(); // waiting for the reply: nothing sent
    ReplyUntil("set_xit: -200\nRPRT 0\n", [this] { return rig.GetState() == 1; });
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_func XIT 1")));
    // An error code ends the wait just as success does, so a refused command does not hold up the
    // queue.
    ReplyUntil("set_func: XIT 1\nRPRT -11\n", [this] { return rig.GetState() == 1; });
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_level RFPOWER 0.5")));
    ReplyUntil("set_level: RFPOWER 0.5\nRPRT 0\n", [this] { return rig.GetState() == 1; });
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
    // dump_caps, three commands and one poll make 5, so the tick made while waiting sent nothing.
    EXPECT_EQ(fake.Lines().size(), 5);
    // Checked on the raw bytes because Lines drops the CR: a queued command ends in CR LF, a poll
    // in LF alone.
    EXPECT_TRUE(fake.Received().endsWith("+\\set_level RFPOWER 0.5\r\n+f +m +v\n"));
}

TEST(RigControlConnect, UnreachableDaemonFailsWithItsMessage)
{
    TRigControl rig;
    rig.RunRigCtld = false;
    rig.RigCtldHost = QStringLiteral("127.0.0.1");
    {
        // Borrows a free port and gives it back when the block ends, so that nothing listens there
        // when Connect tries it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        rig.RigCtldPort = probe.serverPort();
    }
    rig.ConnectStepMs = 1;
    EXPECT_FALSE(rig.Connect());
    EXPECT_EQ(rig.LastError, QStringLiteral("Could not connect to rigctld"));
    EXPECT_FALSE(rig.IsConnected());

    TRigControl noHost;
    noHost.RunRigCtld = false;
    // A missing host must fail in the same way, with the same message as an unreachable one.
    noHost.RigCtldHost = QString();
    EXPECT_FALSE(noHost.Connect());
    EXPECT_EQ(noHost.LastError, QStringLiteral("Could not connect to rigctld"));
}

} // namespace
