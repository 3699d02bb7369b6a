// The QSO window's keyer factory over real peers: the keyer class, the hex
// menu item and the speed panel per keyer type, rebuilding on a rig change
// under the no-reset key, and a rebuild while the rig-daemon keyer waits.
#include "core/MyIni.h"
#include "logging/frmNewQSO.h"
#include "station/CWDaemon.h"
#include "station/CWHamLib.h"
#include "station/CWK3NG.h"
#include "station/CWWinKeyer.h"
#include "station/frmTRXControl.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/station/FakeRigDaemon.h"
#include "tests/station/KeyerPeers.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QTest>

namespace {

// Section with the keyer settings of rig 1, which SetUp makes the rig in use.
const QString cCW1 = QStringLiteral("CW1");
const QString cTRX1 = QStringLiteral("TRX1");

// fromHex() skips blanks, so the expected bytes can be grouped by command.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

class CWKeyerFactoryTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // Written before the selector is filled and closed, so that the window takes up rig 1. The
        // tests below write their keyer settings for that rig, which is why SetUp checks the
        // result.
        ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 1);
        frmTRXControl->cmbRigGetItems();
        frmTRXControl->cmbRigCloseUp();
        ASSERT_EQ(frmTRXControl->RigInUse(), 1);
    }
    void TearDown() override
    {
        // The hook is static and would otherwise stay set for the tests that follow in the same
        // process.
        TfrmTRXControl::PrepareRadio = nullptr;
        TQsoWindowTest::TearDown();
    }

    // Only writes the setting; the tests call InitCWKeyer afterwards to have it applied.
    void Cw(const char *key, const QString &value) { ConfigIni->WriteString(cCW1, QString::fromLatin1(key), value); }
    // A bool passed here would be converted and stored as an integer, so the switches are written
    // with WriteBool directly.
    void Cw(const char *key, int value) { ConfigIni->WriteInteger(cCW1, QString::fromLatin1(key), value); }
    QString Panel4() { return frmNewQSO->StatusPanelText(4); }
    bool HexMenuEnabled() { return frmNewQSO->findChild<QAction *>(QStringLiteral("MenuItem45"))->isEnabled(); }
    TCWDevice *Keyer() const { return frmNewQSO->CWKeyer; }
    // Keyer tag: a rebuilt keyer is a new object without it.
    static void Tag(TCWDevice *keyer) { keyer->setProperty("havrikTest", true); }
    // The mark is a property of the object, so it disappears with it. A null keyer also counts as
    // not tagged, so tests check for null separately.
    static bool Tagged(TCWDevice *keyer) { return keyer && keyer->property("havrikTest").toBool(); }
};

TEST_F(CWKeyerFactoryTest, KeyerTypeGivesItsClassMenuAndSpeed)
{
    TPtyKeyerPeer winkeyer;
    ASSERT_TRUE(winkeyer.Open());
    TPtyKeyerPeer k3ng;
    ASSERT_TRUE(k3ng.Open());
    TUdpRecorder cwdaemon;
    ASSERT_TRUE(cwdaemon.Listen());
    Cw("wk_port_win", winkeyer.DeviceName());
    // Each keyer type has a different speed, 21 to 24, so the number on the panel shows which
    // setting was read.
    Cw("wk_speed_win", 21);
    Cw("cw_address_win", QStringLiteral("127.0.0.1"));
    Cw("cw_port_win", QString::number(cwdaemon.Port()));
    Cw("cw_speed_win", 22);
    Cw("K3NGPort_win", k3ng.DeviceName());
    Cw("K3NGSerSpeed_win", 57600);
    Cw("K3NGSpeed_win", 23);
    Cw("HamLibSpeed_win", 24);
    ConfigIni->WriteString(cTRX1, QStringLiteral("host_win"), QStringLiteral("127.0.0.1"));
    // Nothing is started on this port. For the rig-daemon keyer the test checks only the class and
    // the settings, which do not need a connection.
    ConfigIni->WriteString(cTRX1, QStringLiteral("RigCtldPort_win"), QStringLiteral("4599"));

    struct TCase
    {
        int type;
        const char *className; // empty: no keyer
        bool hexMenu;
        const char *panel;
    };
    // Types 0 and 5 stand for no keyer and for an unknown number; both must leave none behind. The
    // rows run in one window, so each also replaces what the row before it built.
    const TCase cases[] = {
        {1, "TCWWinKeyerUSB", true, "21WPM"}, {2, "TCWDaemon", false, "22WPM"}, {3, "TCWK3NG", true, "23WPM"},
        {4, "TCWHamLib", false, "24WPM"},     {0, "", false, "0WPM"},           {5, "", false, "0WPM"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.type);
        Cw("Type_win", c.type);
        frmNewQSO->InitCWKeyer();
        TCWDevice *keyer = Keyer();
        // A cast to the wrong class, or of a null keyer, gives an empty name, so a wrong type
        // fails the comparison below.
        const std::string name = c.type == 1   ? (dynamic_cast<TCWWinKeyerUSB *>(keyer) ? "TCWWinKeyerUSB" : "")
                                 : c.type == 2 ? (dynamic_cast<TCWDaemon *>(keyer) ? "TCWDaemon" : "")
                                 : c.type == 3 ? (dynamic_cast<TCWK3NG *>(keyer) ? "TCWK3NG" : "")
                                 : c.type == 4 ? (dynamic_cast<TCWHamLib *>(keyer) ? "TCWHamLib" : "")
                                               : "";
        EXPECT_EQ(name, c.className);
        // An empty class name in the table means that the pointer itself must be null.
        EXPECT_EQ(keyer == nullptr, *c.className == 0);
        EXPECT_EQ(HexMenuEnabled(), c.hexMenu);
        EXPECT_EQ(Panel4(), QString::fromLatin1(c.panel));
        if (keyer) {
            // Cuts "WPM" off, so "21WPM" is compared as 21 with the keyer's own speed.
            EXPECT_EQ(keyer->GetSpeed(), QString::fromLatin1(c.panel).chopped(3).toInt());
        }
        if (c.type == 3) {
            EXPECT_EQ(keyer->PortSpeed, 57600);
        }
        if (c.type == 4) { // the rig's daemon, not the keyer section
            EXPECT_EQ(keyer->Port, QStringLiteral("4599"));
            EXPECT_EQ(keyer->Device, QStringLiteral("127.0.0.1"));
        }
    }
    // The serial keyers were really opened at their speed.
    EXPECT_TRUE(winkeyer.Settled().endsWith(Hex("021500 03")));
    // This keyer was replaced two rows before the end, yet its speed command is still the last
    // thing on the line: closing it writes nothing more.
    EXPECT_TRUE(k3ng.Settled().endsWith("\\W23\r"));
}

TEST_F(CWKeyerFactoryTest, PotSpeedWinKeyerGetsNoSpeedCommand)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    Cw("Type_win", 1);
    Cw("wk_port_win", peer.DeviceName());
    Cw("wk_speed_win", 25);
    ConfigIni->WriteBool(cCW1, QStringLiteral("PotSpeed_win"), true);
    frmNewQSO->InitCWKeyer();
    ASSERT_NE(Keyer(), nullptr);
    EXPECT_EQ(Panel4(), QStringLiteral("Pot WPM"));
    // Only the opening bytes appear. The two commands starting with 02, which follow them in the
    // next test, are absent when the speed comes from the pot.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(Hex("131313 000414 0002")));
    Keyer()->SetSpeed(30);
    // The new speed is not taken over either: with the pot in charge the keyer reports 0.
    EXPECT_EQ(Keyer()->GetSpeed(), 0);
    // The bytes were not cleared in between, so an equal result means that SetSpeed wrote nothing.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(Hex("131313 000414 0002")));
}

TEST_F(CWKeyerFactoryTest, SecondInitClosesTheFirstKeyerBeforeOpeningAgain)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    Cw("Type_win", 1);
    Cw("wk_port_win", peer.DeviceName());
    frmNewQSO->InitCWKeyer();
    frmNewQSO->InitCWKeyer();
    ASSERT_NE(Keyer(), nullptr);
    EXPECT_TRUE(static_cast<TCWWinKeyer *>(Keyer())->Active);
    // No speed was configured, so the default of 30 is used, which is 1E in the last command.
    const QByteArray open = Hex("131313 000414 0002 0200 021E");
    // The closing command 00 03 must stand between the two openings. Both keyers use the same
    // port, so the first has to release it before the second starts.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(open + Hex("0003") + open));
}

TEST_F(CWKeyerFactoryTest, ModeChangeFromCwStopsAndShutdownFreesTheKeyer)
{
    TUdpRecorder recorder;
    ASSERT_TRUE(recorder.Listen());
    Cw("Type_win", 2);
    Cw("cw_address_win", QStringLiteral("127.0.0.1"));
    Cw("cw_port_win", QString::number(recorder.Port()));
    frmNewQSO->InitCWKeyer();
    // Becomes null when the object is destroyed, which lets the end of the test see that the keyer
    // was really freed.
    QPointer<TCWDevice> keyer(Keyer());
    ASSERT_TRUE(keyer);
    auto *mode = Widget<QComboBox>("cmbMode");
    // The checks in here leave only the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    auto choose = [mode](const QString &text) { // as the operator picks it
        const int index = mode->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        mode->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so it is sent by hand.
        emit mode->activated(index);
    };
    // CW is chosen first so that the next choice really leaves it. Anything sent on the way in is
    // cleared and does not count.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("CW")));
    recorder.Settled();
    recorder.Clear();
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("SSB")));
    // The literal is split because "\x1B4" would be read as one longer hex escape.
    EXPECT_EQ(recorder.Settled(), QList<QByteArray>({QByteArray("\x1B" "4")}));

    frmNewQSO->SaveWindowSettings();
    EXPECT_EQ(Keyer(), nullptr);
    // The window drops its pointer at once, while the object may be freed later by the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyer.isNull(); }));
}

// Rig changes through the rig window against the scripted daemon.
class CWKeyerRigChangeTest : public CWKeyerFactoryTest
{
protected:
    // The rig settings point to the scripted daemon, so that picking the rig gives the window a
    // radio to connect to.
    void SetUp() override
    {
        CWKeyerFactoryTest::SetUp();
        ASSERT_TRUE(rig.Listen());
        // Applied to a radio before it connects; the short step keeps the rig changes quick.
        TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
        ConfigIni->WriteString(cTRX1, QStringLiteral("model_win"), QStringLiteral("1"));
        ConfigIni->WriteString(cTRX1, QStringLiteral("host_win"), QStringLiteral("127.0.0.1"));
        ConfigIni->WriteInteger(cTRX1, QStringLiteral("RigCtldPort_win"), rig.Port());
        ConfigIni->WriteBool(cTRX1, QStringLiteral("RunRigCtld_win"), false);
        ConfigIni->WriteBool(cTRX1, QStringLiteral("ChkVfo_win"), false);
    }

    // The user picks rig 1 in the selector.
    void ChangeRig()
    {
        auto *combo = frmTRXControl->findChild<QComboBox *>(QStringLiteral("cmbRig"));
        combo->setCurrentIndex(1);
        const int connects = rig.ConnectedClients();
        emit combo->activated(1);
        // The change is over when the window has a radio and shows the selector again.
        // isVisibleTo() asks relative to the window, so it also works while the window itself is
        // not shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frmTRXControl->Radio && combo->isVisibleTo(frmTRXControl); }, 10000));
        ASSERT_GE(rig.ConnectedClients(), connects);
    }

    TFakeRigDaemon rig;
};

TEST_F(CWKeyerRigChangeTest, NoResetKeyOfTheRigInUseKeepsTheKeyer)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    Cw("wk_port_win", peer.DeviceName());
    struct TCase
    {
        int type;
        bool rigNoReset;    // [CW1] NoReset_win
        bool commonNoReset; // [CW] NoReset_win, no longer read
        bool kept;
    };
    // Only the key in the rig's own section keeps the keyer. The second row sets just the common
    // key and the keyer is rebuilt; the third shows that type 4 is rebuilt in spite of the rig's
    // key.
    const TCase cases[] = {
        {1, true, false, true},
        {1, false, true, false},
        {4, true, false, false}, // the rig-daemon keyer follows the rig always
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.rigNoReset ? " CW1" : " CW"));
        Cw("Type_win", c.type);
        ConfigIni->WriteBool(cCW1, QStringLiteral("NoReset_win"), c.rigNoReset);
        ConfigIni->WriteBool(QStringLiteral("CW"), QStringLiteral("NoReset_win"), c.commonNoReset);
        frmNewQSO->InitCWKeyer();
        ASSERT_NE(Keyer(), nullptr);
        // Marks the keyer built for this row. If the mark is gone after the rig change, the window
        // holds a new object.
        Tag(Keyer());
        ASSERT_NO_FATAL_FAILURE(ChangeRig());
        EXPECT_EQ(Tagged(Keyer()), c.kept);
        // Needed besides the tag check, which would also be false if the rig change had left no
        // keyer at all.
        ASSERT_NE(Keyer(), nullptr);
    }
}

TEST_F(CWKeyerRigChangeTest, RebuildDuringARigDaemonKeyerWait)
{
    // The rig-daemon keyer uses the rig's daemon; morse is answered slowly.
    TFakeRigDaemon daemon;
    ASSERT_TRUE(daemon.Listen());
    // Leads the keyer to a daemon of this test, whose script answers the checks and the morse
    // commands.
    ConfigIni->WriteInteger(cTRX1, QStringLiteral("RigCtldPort_win"), daemon.Port());
    Cw("Type_win", 4);
    bool rebuilt = false;
    daemon.OnLine = [&](const QString &line) {
        if (line == QLatin1String("+\\chk_vfo")) {
            daemon.Send("ChkVFO: 0\nRPRT 0\n");
        } else if (line == QLatin1String("+\\dump_caps")) {
            // No version line is sent, so the keyer uses the older form without a blank, and the
            // second letter arrives as "bN".
            daemon.Send("Overall backend warnings: 0\nRPRT 0\n");
        } else if (line.startsWith(QLatin1Char('b'))) {
            // The rebuild happens while SendText of the old keyer is still waiting for the reply
            // to this letter. The flag limits it to once.
            if (line == QLatin1String("bN") && !rebuilt) {
                rebuilt = true;
                frmNewQSO->InitCWKeyer();
            }
            QTimer::singleShot(40, &daemon, [&daemon] { daemon.Send("RPRT 0\n"); });
        }
    };
    frmNewQSO->InitCWKeyer();
    QPointer<TCWDevice> old(Keyer());
    ASSERT_TRUE(old);
    // The speed follows the checks, so from here on the keyer is ready to send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.SeenLines().contains(QStringLiteral("L KEYSPD 30")); }));

    // The window gives this keyer up during the call, so the object has to outlive its replacement
    // until SendText has returned.
    old->SendText(QStringLiteral("TNX FOR QSO 73"));
    EXPECT_TRUE(rebuilt);
    ASSERT_NE(Keyer(), nullptr);
    EXPECT_NE(Keyer(), old.data());
    // The old keyer stopped with the rebuild and is freed once its wait is over.
    EXPECT_FALSE(daemon.SeenLines().contains(QStringLiteral("bX")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }));
    // The old connection must be closed and the new one open, which leaves exactly one client.
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon.ConnectedClients() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<TCWHamLib *>(Keyer())->Connected; }));
}

// At start-up the keyer is built when the rig in use has the no-reset key.
class CWKeyerStartupTest : public TQsoWindowTest
{
protected:
    // The window builds its keyer while starting, so the settings have to be in place beforehand;
    // writing them in the test body would be too late.
    void BeforeStart() override
    {
        recorder.Listen();
        ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 1);
        // The rig window may not exist yet at this point. If it does, its selector is reloaded to
        // take up the rig just written.
        if (frmTRXControl) {
            frmTRXControl->cmbRigGetItems();
            frmTRXControl->cmbRigCloseUp();
        }
        ConfigIni->WriteInteger(cCW1, QStringLiteral("Type_win"), 2);
        ConfigIni->WriteString(cCW1, QStringLiteral("cw_address_win"), QStringLiteral("127.0.0.1"));
        ConfigIni->WriteString(cCW1, QStringLiteral("cw_port_win"), QString::number(recorder.Port()));
        // The key under test: with it set, the start itself has to build the keyer, as no test
        // code calls InitCWKeyer here.
        ConfigIni->WriteBool(cCW1, QStringLiteral("NoReset_win"), true);
    }
    TUdpRecorder recorder;
};

TEST_F(CWKeyerStartupTest, NoResetKeyBuildsTheKeyerAtStartUp)
{
    ASSERT_NE(frmNewQSO->CWKeyer, nullptr);
    EXPECT_NE(dynamic_cast<TCWDaemon *>(frmNewQSO->CWKeyer), nullptr);
    // No speed is configured, so the panel shows the default of 30.
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), QStringLiteral("30WPM"));
}

} // namespace
