// The rig client against hamlib's real rigctld with the dummy rig (model 1),
// its commands recorded by a proxy between the two.
#include "station/RigControl.h"
#include "tests/station/FakeRigDaemon.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/LoopbackPort.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString cPoll = QStringLiteral("+f +m +v");

class RigControlDaemonTest : public ::testing::Test
{
protected:
    void StartDaemon(QStringList extraArgs = {})
    {
        daemon = std::make_unique<THamlibDaemon>(THamlibDaemon::Kind::Rig, 1, std::move(extraArgs));
        HAVRIK_REQUIRE(daemon->Start());
        proxy = std::make_unique<TRecordingProxy>(daemon->Port());
        ASSERT_TRUE(proxy->Listen());
        rig.RunRigCtld = false;
        rig.RigCtldHost = QStringLiteral("127.0.0.1");
        rig.RigCtldPort = proxy->Port();
        rig.RigId = 1;
        rig.RigPoll = 20;
    }

    // Waits until the client has polled at least twice since the wire held
    // `from` lines, so that the state seen is that of the daemon now.
    bool WaitForPolls(qsizetype from, const QString &poll = cPoll, int polls = 2)
    {
        return QTest::qWaitFor(
            [&] { return proxy->Lines().mid(from).count(poll) >= polls && rig.GetPendingReplies() == 0; },
            10000);
    }

    std::unique_ptr<THamlibDaemon> daemon;
    std::unique_ptr<TRecordingProxy> proxy;
    TRigControl rig;
};

TEST_F(RigControlDaemonTest, ConnectSequenceThenPollingAndFrequencyRoundTrip)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_TRUE(rig.Connect()) << rig.LastError.toStdString();
    ASSERT_TRUE(WaitForPolls(0)) << proxy->Lines().join(QLatin1Char('|')).toStdString();
    const QStringList start = proxy->Lines().mid(0, 4);
    // The dummy rig can switch its power: model 1 is switched on first.
    EXPECT_EQ(start, QStringList({QStringLiteral("+\\dump_caps"), QStringLiteral("+\\set_powerstat 1"), cPoll, cPoll}));
    EXPECT_TRUE(rig.CanPowerStat);
    EXPECT_TRUE(rig.CanGetVfo);
    EXPECT_TRUE(rig.CanSendMorse);
    EXPECT_TRUE(rig.CanSendVoice);
    EXPECT_EQ(rig.GetFreqMHz(), 145); // the dummy's start frequency
    EXPECT_EQ(rig.GetMode(), QStringLiteral("FM"));
    EXPECT_EQ(rig.GetCurrVFO(), VfoA);

    const qsizetype before = proxy->Lines().size();
    rig.SetFreqKHz(14074);
    rig.SetModePass({QStringLiteral("USB"), 2400, {}});
    rig.SetCurrVFO(VfoA);
    ASSERT_TRUE(WaitForPolls(before));
    EXPECT_DOUBLE_EQ(rig.GetFreqMHz(), 14.074);
    EXPECT_EQ(rig.GetMode(), QStringLiteral("SSB"));
    EXPECT_EQ(rig.GetRawMode(), QStringLiteral("USB"));

    // Queued commands go oldest first, all before the next poll (a poll
    // already under way may reach the proxy just before them).
    const QStringList sent = proxy->Lines().mid(before);
    const qsizetype first = sent.indexOf(QStringLiteral("+\\set_freq 14074000"));
    ASSERT_GE(first, 0);
    EXPECT_LE(first, 1);
    EXPECT_EQ(sent.mid(first, 4), QStringList({QStringLiteral("+\\set_freq 14074000"),
                                               QStringLiteral("+\\set_mode USB 2400"),
                                               QStringLiteral("+\\set_vfo VFOA"), cPoll}));
}

TEST_F(RigControlDaemonTest, VfoModeDaemonGetsTheVfoArgument)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon({QStringLiteral("-o")})); // rigctld --vfo
    rig.RigChkVfo = true;
    rig.RigPowerOn = false;
    ASSERT_TRUE(rig.Connect()) << rig.LastError.toStdString();
    ASSERT_TRUE(WaitForPolls(0, QStringLiteral("+f currVFO +m currVFO +v"))) << proxy->Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proxy->Lines().mid(0, 3),
              QStringList({QStringLiteral("+\\chk_vfo"), QStringLiteral("+\\dump_caps"),
                           QStringLiteral("+f currVFO +m currVFO +v")}));
    EXPECT_EQ(rig.GetVfoMode(), 1);

    const qsizetype before = proxy->Lines().size();
    rig.SetFreqKHz(7074);
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->Lines().mid(before).contains(
                                              QStringLiteral("+\\set_freq currVFO 7074000")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.GetFreqKHz() == 7074; }, 10000));
}

TEST_F(RigControlDaemonTest, PlainDaemonAnswersChkVfoWithoutVfoMode)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    rig.RigChkVfo = true;
    ASSERT_TRUE(rig.Connect()) << rig.LastError.toStdString();
    ASSERT_TRUE(WaitForPolls(0)) << proxy->Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proxy->Lines().mid(0, 3), QStringList({QStringLiteral("+\\chk_vfo"), QStringLiteral("+\\dump_caps"),
                                                     QStringLiteral("+\\set_powerstat 1")}));
    EXPECT_EQ(rig.GetVfoMode(), 0);
    EXPECT_TRUE(rig.GetVfoArgument().isEmpty());
}

TEST(RigControlOwnDaemon, StartsRigctldAndEndsItWhenFreed)
{
    const QString program = TChildProcess::FindProgram({QStringLiteral("rigctld")});
    if (program.isEmpty())
        HAVRIK_REQUIRE(TRequirement::Missing("rigctld not installed (package libhamlib-utils)"));
    // The port chosen may be taken by another program before rigctld binds
    // it; then rigctld ends at once and the run goes on with another port.
    bool ran = false;
    QString lastError;
    for (int attempt = 0; attempt < 5 && !ran; ++attempt) {
        const uint16_t port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        {
            TRigControl rig;
            rig.RigCtldPath = program;
            rig.RigCtldArgs = QStringLiteral("-m 1 -T 127.0.0.1 -t %1").arg(port);
            rig.RigId = 1;
            rig.RigCtldHost = QStringLiteral("127.0.0.1");
            rig.RigCtldPort = port;
            rig.RigPoll = 20;
            const bool connected = rig.Connect();
            lastError = rig.LastError;
            if (!connected || !QTest::qWaitFor([&] { return ChildListensOn(port); }, 10000))
                continue;
            ran = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.GetFreqMHz() == 145; }, 10000));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ChildListensOn(port); }, 5000));
    }
    EXPECT_TRUE(ran) << lastError.toStdString();
}

} // namespace
