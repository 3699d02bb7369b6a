// The rotator client against hamlib's real rotctld (dummy model) and against
// a scripted daemon on loopback for chosen ranges, error and split replies.
#include "station/RotControl.h"
#include "tests/station/FakeRigDaemon.h"

#include "core/MyIni.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A whole successful answer to a position query. RPRT 0 closes it, so one Send of this text gives
// the client one good reply with azimuth 0.
const QByteArray cPosZero = "get_pos:\nAzimuth: 0.000000\nElevation: 0.000000\nRPRT 0\n";

// Each test gets a fresh ini in a temporary directory, one client and one fake daemon that stays
// idle unless ConnectFake is called. AzMin, AzMax and UseAzMinMax are statics of the client class,
// so they can outlast a test; one that depends on exact values sets them itself or has a daemon
// report them.
class RotControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + QStringLiteral("havrik.cfg"),
                                       Config.ConfigDir() + QStringLiteral("local.cfg"));
        ConfigIni = Ini.get();
        rot = std::make_unique<TRotControl>();
        rot->RunRotCtld = false;
        rot->RotCtldHost = QStringLiteral("127.0.0.1");
        rot->CommandGapMs = 5;
    }
    void TearDown() override
    {
        // The client goes while ConfigIni still points at a live ini; the ini itself is freed
        // later, with the fixture.
        rot.reset();
        ConfigIni = nullptr;
    }
    // Both callers write this before connecting, because the range query is already in the queue
    // when Connect has returned.
    void UseRange(bool on)
    {
        ConfigIni->WriteBool(QStringLiteral("ROT1"), QStringLiteral("RotAzMinMax_win"), on);
    }
    // Connects to the fake with the poll timer stopped: ticks are driven by hand.
    void ConnectFake()
    {
        // Listening comes first: the client needs the port the fake got.
        ASSERT_TRUE(fake.Listen());
        rot->RotCtldPort = fake.Port();
        // A minute between ticks leaves no chance of one firing before the timer is stopped two
        // lines below.
        rot->RotPoll = 60000;
        ASSERT_TRUE(rot->Connect());
        rot->PollTimer()->stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.HasClient(); }, 10000));
    }

    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    std::unique_ptr<TRotControl> rot;
    TFakeRigDaemon fake;
};

TEST_F(RotControlTest, RealDaemonPollsAndFollowsASetPositionAndGivesItsRange)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rotator);
    HAVRIK_REQUIRE(daemon.Start());
    UseRange(true);
    // Set up before Connect so that the count below includes the first signal.
    QSignalSpy syn(rot.get(), &TRotControl::SynROT);
    rot->RotCtldPort = daemon.Port();
    rot->RotPoll = 50;
    ASSERT_TRUE(rot->Connect());
    EXPECT_TRUE(rot->PollTimer()->isActive());
    EXPECT_EQ(rot->PollTimer()->interval(), 50);
    // The range query goes out on the first tick; the dummy turns -180..450.
    ASSERT_TRUE(QTest::qWaitFor([&] { return TRotControl::AzMin < 0; }, 10000));
    EXPECT_EQ(TRotControl::AzMin, -180);
    EXPECT_EQ(TRotControl::AzMax, 450);
    // The range answer raises this signal too, as the split-reply test shows, so three signals
    // mean that at least two came from elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return syn.size() >= 3; }, 10000)) << "positions are polled";
    const double start = rot->GetAzimuth();
    rot->SetAzimuth(QStringLiteral("90"));
    // No events run between the call and this check, so the command is still waiting for its tick.
    EXPECT_EQ(rot->GetCommandQueue(), QStringList({QStringLiteral("P 90 0")}));
    // The dummy turns gradually. More than one degree past the start proves the movement without
    // waiting for 90.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rot->GetAzimuth() > start + 1; }, 15000))
        << "the dummy turns towards 90 from " << start;
    EXPECT_EQ(rot->PanelColour(), TRotPanelColour::Default);
}

// One azimuth as typed, the range in force, the command it must queue and the panel colour after
// the next good reply.
struct TNormCase
{
    bool useRange;
    double min, max;
    const char *input;
    const char *queued;
    TRotPanelColour colourAfter;
};

TEST_F(RotControlTest, SetAzimuthNormalisesAndClampsAndThePanelShowsAClamp)
{
    // 370 wraps to 10 and -20 is held at 0, and both count as clamped. With -180..180, 270 becomes
    // 270 - 360 = -90; with 0..300, 330 stops at 300. Text that is no number passes through
    // unchanged and uncoloured.
    const TNormCase cases[] = {
        {false, 0, 360, "370", "P 10 0", TRotPanelColour::Clamped},
        {false, 0, 360, "-20", "P 0 0", TRotPanelColour::Clamped},
        {false, 0, 360, "180.5", "P 180.5 0", TRotPanelColour::Default},
        {true, -180, 180, "270", "P -90 0", TRotPanelColour::Clamped},
        {true, -180, 180, "90", "P 90 0", TRotPanelColour::Default},
        {true, 0, 300, "330", "P 300 0", TRotPanelColour::Clamped},
        {false, 0, 360, "abc", "P abc 0", TRotPanelColour::Default},
    };
    ASSERT_NO_FATAL_FAILURE(ConnectFake());
    for (const TNormCase &c : cases) {
        SCOPED_TRACE(c.input);
        // The range has to be in place before SetAzimuth, which works out the final value when it
        // is called, not when the tick sends it.
        TRotControl::UseAzMinMax = c.useRange;
        TRotControl::AzMin = c.min;
        TRotControl::AzMax = c.max;
        rot->SetAzimuth(QString::fromLatin1(c.input));
        EXPECT_EQ(rot->GetCommandQueue(), QStringList({QString::fromLatin1(c.queued)}));
        // The tick empties the queue, so the next case again finds exactly one command in it.
        rot->OnPollTimer();
        QSignalSpy colour(rot.get(), &TRotControl::PanelColourChanged);
        fake.Send(cPosZero);
        // The first two cases both end as Clamped, so the signal has to follow a reply even when
        // the colour repeats.
        ASSERT_TRUE(colour.wait(10000));
        EXPECT_EQ(rot->PanelColour(), c.colourAfter);
    }
    // The yellow shows once: the next good reply is back to the default.
    TRotControl::UseAzMinMax = false;
    TRotControl::AzMin = 0;
    TRotControl::AzMax = 360;
    // No tick follows: the clamp is remembered from this call and shown by the next good reply,
    // sent or not.
    rot->SetAzimuth(QStringLiteral("-5"));
    QSignalSpy colour(rot.get(), &TRotControl::PanelColourChanged);
    fake.Send(cPosZero);
    ASSERT_TRUE(colour.wait(10000));
    EXPECT_EQ(rot->PanelColour(), TRotPanelColour::Clamped);
    fake.Send(cPosZero);
    ASSERT_TRUE(colour.wait(10000));
    EXPECT_EQ(rot->PanelColour(), TRotPanelColour::Default);
    // An error reply turns it red until the next good one.
    fake.Send("RPRT -1\n");
    ASSERT_TRUE(colour.wait(10000));
    EXPECT_EQ(rot->PanelColour(), TRotPanelColour::Error);
}

TEST_F(RotControlTest, PositionCommandsWaitForTheTickWhileStopAndMoveGoOutAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(ConnectFake());
    rot->SetAzimuth(QStringLiteral("45"));
    rot->SetAzimuth(QStringLiteral("50"));
    rot->StopRot();
    rot->MoveLeft();
    rot->MoveRight();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() >= 3; }, 10000));
    // Neither P line is here although both positions were asked for first. Direction 8 is left and
    // 16 is right.
    EXPECT_EQ(fake.Lines(), QStringList({QStringLiteral("S"), QStringLiteral("M 8 -1"), QStringLiteral("M 16 -1")}));
    // One tick sends both queued commands and no position query.
    rot->OnPollTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() >= 5; }, 10000));
    // The second position does not replace the first; both go out in the order they were asked
    // for.
    EXPECT_EQ(fake.Lines().mid(3), QStringList({QStringLiteral("P 45 0"), QStringLiteral("P 50 0")}));
    EXPECT_TRUE(rot->GetCommandQueue().isEmpty());
    rot->OnPollTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() >= 6; }, 10000));
    EXPECT_EQ(fake.Lines().last(), QStringLiteral("+p"));
}

TEST_F(RotControlTest, RepliesSplitAcrossWritesAreParsedOnceComplete)
{
    UseRange(true);
    ASSERT_NO_FATAL_FAILURE(ConnectFake());
    // Using the range puts this query in the queue on connecting, ahead of any position poll.
    EXPECT_EQ(rot->GetCommandQueue(), QStringList({QStringLiteral("+\\dump_state")}));
    QSignalSpy syn(rot.get(), &TRotControl::SynROT);
    // The cuts fall inside numbers and inside RPRT: read too early, -180 would be -18 and -90
    // would be -9. No tick has run, so the client takes these replies without having asked.
    fake.SendInParts({"dump_state:\nMinimum Azimuth:\t-18", "0.000000\nMaximum Azimuth: 180.000000\n",
                      "RPRT 0\nget_pos:\nAzimuth: -9", "0.000000\nElevation: 0.000000\nRP", "RT 0\n"},
                     30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return syn.size() >= 2; }, 10000));
    ASSERT_EQ(syn.size(), 2);
    // The range answer is reported with the azimuth known so far, still 0.
    EXPECT_EQ(syn.at(0), QVariantList({0.0, -180.0, 180.0, true}));
    // Reported to the window as read, stored as 0..360.
    EXPECT_EQ(syn.at(1), QVariantList({-90.0, -180.0, 180.0, true}));
    EXPECT_EQ(rot->GetAzimuth(), 270);
}

TEST_F(RotControlTest, ADaemonThatEndsAtOnceFailsTheConnect)
{
    rot->RunRotCtld = true;
    // This program starts but does not stay, so Connect has to notice the exit and leave the poll
    // timer off.
    rot->RotCtldPath = Config.MakeProgram(QStringLiteral("rotctld"));
    ASSERT_FALSE(rot->RotCtldPath.isEmpty());
    rot->StartWaitMs = 2000;
    EXPECT_FALSE(rot->Connect());
    EXPECT_FALSE(rot->PollTimer()->isActive());
    // Here there is nothing to start at all, a different failure with the same result.
    rot->RotCtldPath = Config.Root() + QStringLiteral("/missing-rotctld");
    EXPECT_FALSE(rot->Connect());
}

} // namespace
