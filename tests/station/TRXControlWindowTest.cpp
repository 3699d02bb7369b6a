// The rig window over a real rig client: against the real rigctld dummy and
// against the scripted daemon, with the program's instances and an SQLite
// log open. Ticks of the rig client are driven by hand and its clock is
// injected; the display tick is called directly.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "core/Fixed4.h"
#include "data/dmData.h"
#include "logging/frmMain.h"
#include "platform/HavrikError.h"
#include "station/frmEnterFreq.h"
#include "station/frmRadioMemories.h"
#include "station/frmTRXControl.h"
#include "tests/station/StationDialogAnswers.h"
#include "ui_frmEnterFreq.h"
#include "ui_frmRadioMemories.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/station/FakeRigDaemon.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/LoopbackPort.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QWheelEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <QTimeZone>
#include <QPointer>

#include <functional>

namespace {

// Frequency, mode and VFO are asked for in one line, and the plus asks for labelled answers. Ticks
// are checked against this text, so a change in what the client polls shows up here first.
const QString cPoll = QStringLiteral("+f +m +v");
// Also the unit for ageing a frequency: the tests move the clock by multiples of it.
constexpr int cPollMs = 100;

// Answers the first query after connecting. It says the power state cannot be set, so the test
// that presses the power buttons has to allow that itself.
QByteArray Caps()
{
    return "dump_caps:\nCaps dump for model: 1\nCan set Power Stat:\tN\nCan get VFO:\tY\n"
           "Can send Morse:\tY\nCan send Voice:\tY\nRPRT 0\n";
}

// freqLines is the complete get_freq answer with its own RPRT line, so a caller can let the
// frequency fail while mode and VFO still succeed.
QByteArray PollReply(const QByteArray &freqLines)
{
    return "get_freq:\n" + freqLines + "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n";
}

// Like a good poll answer, but with mode and passband chosen by the caller, for tests that store
// what the rig reports.
QByteArray ModeReply(qint64 hz, const QByteArray &mode, int pass)
{
    return "get_freq:\nFrequency: " + QByteArray::number(hz) + "\nRPRT 0\nget_mode:\nMode: " + mode + "\nPassband: "
           + QByteArray::number(pass) + "\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n";
}

// A good poll at the given frequency in Hz; the mode is USB, as PollReply has it.
QByteArray FreqReply(qint64 hz)
{
    return PollReply("Frequency: " + QByteArray::number(hz) + "\nRPRT 0\n");
}

// BringUpFake connects the window's rig client to the fake and stops both timers. From then on
// Tick sends one command, the test answers it through the fake, and Poll does the full round up to
// the display. GetState() returning 1 is what the tests wait for after an answer, before they go
// on to the next command.
class TRXControlWindowTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A static hook the window applies to each client before it connects, which is why a test
        // can even change the host in it.
        TfrmTRXControl::PrepareRadio = [this](TRigControl &radio) {
            radio.ConnectStepMs = 10;
            // The clock reads the fixture's counter, so time stands still for the client until a
            // test adds to now.
            radio.Clock = [this] { return now; };
        };
    }
    void TearDown() override
    {
        // The lambda captures this fixture, so it is removed before the rest is taken down.
        TfrmTRXControl::PrepareRadio = nullptr;
        TQsoWindowTest::TearDown();
    }

    // Points the first rig at a running daemon and selects it. Everything is written before the
    // two selector calls at the end, which load the list and take the choice from the ini.
    void ConfigureRig(const QString &host, uint16_t port, int poll = cPollMs)
    {
        const QString trx = QStringLiteral("TRX1");
        ConfigIni->WriteString(trx, QStringLiteral("model_win"), QStringLiteral("1"));
        ConfigIni->WriteString(trx, QStringLiteral("host_win"), host);
        ConfigIni->WriteInteger(trx, QStringLiteral("RigCtldPort_win"), port);
        ConfigIni->WriteInteger(trx, QStringLiteral("poll_win"), poll);
        // The client must connect to the test's daemon and not start one. This also decides the
        // wording of the box when connecting fails.
        ConfigIni->WriteBool(trx, QStringLiteral("RunRigCtld_win"), false);
        ConfigIni->WriteBool(trx, QStringLiteral("ChkVfo_win"), false);
        ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 1);
        frmTRXControl->cmbRigGetItems();
        frmTRXControl->cmbRigCloseUp();
    }

    QString Display() const { return frmTRXControl->findChild<QLabel *>(QStringLiteral("lblFreq"))->text(); }

    // Connected to the scripted daemon, capabilities read, timers stopped.
    void BringUpFake()
    {
        ASSERT_TRUE(fake.Listen());
        ConfigureRig(QStringLiteral("127.0.0.1"), fake.Port());
        ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
        ASSERT_NE(frmTRXControl->Radio, nullptr);
        // The window's timer refreshes the display and the client's timer polls; with both stopped
        // nothing moves between two steps of a test.
        frmTRXControl->tmrRadio->stop();
        Radio()->PollTimer()->stop();
        ASSERT_TRUE(QTest::qWaitFor([this] { return fake.HasClient(); }));
        // The capabilities are asked for before the first poll, so Poll would fail on its expected
        // line if this exchange were left out.
        ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\dump_caps")));
        fake.Send(Caps());
        // Without this wait the next tick could come while the client is still busy with the
        // answer.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
    }

    // Read anew at each use, because setting up or closing the rig replaces the client, and it is
    // null when there is none.
    TRigControl *Radio() const { return frmTRXControl->Radio; }

    // Runs one poll tick and checks the line it sends. It fails when nothing goes out, so a tick
    // that may be silent has to call OnRigPollTimer directly.
    void Tick(const QString &expected)
    {
        // Counted before the tick, so that an older line with the same text cannot pass for the
        // new one.
        const qsizetype before = fake.Lines().size();
        Radio()->OnRigPollTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() > before; }))
            << "nothing sent, expected " << expected.toStdString();
        EXPECT_EQ(fake.Lines().last(), expected);
    }

    // One poll answered with reply; then the display tick.
    void Poll(const QByteArray &reply)
    {
        ASSERT_NO_FATAL_FAILURE(Tick(cPoll));
        fake.Send(reply);
        // The three answers are separate replies. Refreshing before the last is taken in could
        // show a mix of old and new values.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetPendingReplies() == 0; }));
        frmTRXControl->RefreshRigDisplay();
    }

    // The start value has no meaning; the tests depend on the differences.
    uint64_t now = 1000000;
    TFakeRigDaemon fake;
};

TEST_F(TRXControlWindowTest, RealRigctldShowsTheTunedFrequencyAndFeedsTheQsoWindow)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    // Replaces the fixture's hook to leave out the injected clock: here the timers really run, and
    // a clock that stands still would not fit them.
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
    ConfigureRig(daemon.Host(), daemon.Port());
    ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
    // SetModeFreq needs a frequency on the display first.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->DisplayShowsFreq(); }, 10000))
        << daemon.LogFile().toStdString();

    // Tuning takes kHz as text, while the display shows MHz with five decimals: 14074 becomes
    // 14.07400.
    frmTRXControl->SetModeFreq(QStringLiteral("SSB"), QStringLiteral("14074"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Display() == QLatin1String("14.07400"); }, 10000)) << Display().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return frmTRXControl->GetMode() == QLatin1String("SSB"); }, 10000));
    // The rig's own name for the mode is kept next to the SSB that is shown and logged.
    EXPECT_EQ(frmTRXControl->GetRawMode(), QStringLiteral("USB"));
    QString mode, freq;
    ASSERT_TRUE(frmTRXControl->GetModeFreqNewQSO(mode, freq));
    EXPECT_EQ(freq, QStringLiteral("14.07400"));
    EXPECT_EQ(mode, QStringLiteral("SSB"));

    // The QSO window's rig poll takes both into its fields.
    auto *cmbFreq = Widget<QComboBox>("cmbFreq");
    auto *cmbMode = Widget<QComboBox>("cmbMode");
    // The QSO window fetches the values by itself, so they arrive some time after the rig window
    // has them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cmbFreq->currentText() == QLatin1String("14.07400"); }, 10000))
        << cmbFreq->currentText().toStdString();
    EXPECT_EQ(cmbMode->currentText(), QStringLiteral("SSB"));
    EXPECT_DOUBLE_EQ(TfrmNewQSO::RigFrequencyMHz(), 14.074);

    frmTRXControl->CloseRigs();
    // CloseRigs removes the client, and asking for mode and frequency afterwards has to answer
    // false, not use the old values.
    EXPECT_EQ(frmTRXControl->Radio, nullptr);
    EXPECT_FALSE(frmTRXControl->GetModeFreqNewQSO(mode, freq));
}

TEST_F(TRXControlWindowTest, FailedGetFreqClearsTheFrequencyOnlyAfterThreePollIntervals)
{
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    QString mode, freq;
    EXPECT_FALSE(frmTRXControl->GetModeFreqNewQSO(mode, freq)); // no answer yet
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(14074000)));
    EXPECT_EQ(Display(), QStringLiteral("14.07400"));

    // Mode and VFO still succeed in this reply, so they must not keep the old frequency alive.
    const QByteArray failed = PollReply("RPRT -5\n");
    // 200 ms after the last good frequency, below the limit of three intervals, so one failure
    // does not make the display flicker to zero.
    now += 2 * cPollMs;
    ASSERT_NO_FATAL_FAILURE(Poll(failed));
    EXPECT_EQ(Display(), QStringLiteral("14.07400"));
    // Now 300 ms have passed. The failed poll in between did not restart the count.
    now += cPollMs;
    ASSERT_NO_FATAL_FAILURE(Poll(failed));
    EXPECT_EQ(Display(), QStringLiteral("0.00000"));
    EXPECT_FALSE(frmTRXControl->GetModeFreqNewQSO(mode, freq));
}

TEST_F(TRXControlWindowTest, ThirtySecondsOfSilenceClearTheFrequency)
{
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(7074000)));
    EXPECT_EQ(Display(), QStringLiteral("7.07400"));

    ASSERT_NO_FATAL_FAILURE(Tick(cPoll)); // never answered
    // One millisecond short of the limit. The three-interval rule is long exceeded here, yet it
    // does not apply: it takes a failed answer, and this is silence.
    now += 29999;
    // Called directly because Tick would fail if the client goes on waiting and sends nothing.
    Radio()->OnRigPollTimer();
    frmTRXControl->RefreshRigDisplay();
    EXPECT_EQ(Display(), QStringLiteral("7.07400"));
    // Reaches 30000 ms exactly. The client gives up the pending poll, so the tick below can send
    // again.
    now += 1;
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll)); // the watchdog polls again
    frmTRXControl->RefreshRigDisplay();
    EXPECT_EQ(Display(), QStringLiteral("0.00000"));
}

TEST_F(TRXControlWindowTest, FailedConnectionNamesHostAndPort)
{
    const TClosedLoopbackPort closed;
    const uint16_t port = closed.Port();
    ConfigureRig(QStringLiteral("127.0.0.1"), port);
    // Set-up runs later from the event loop, so the box has to be waited for.
    frmTRXControl->ScheduleRigInit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Boxes.Calls().empty(); }, 10000));
    const TMessageDlgCall &box = Boxes.Last();
    EXPECT_EQ(box.Caption, QStringLiteral("TRX control"));
    EXPECT_EQ(box.DlgType, mtWarning);
    EXPECT_EQ(box.Text, QStringLiteral("Could not connect to rigctld at 127.0.0.1:%1.\n\n"
                                       "HAVRIK does not start rigctld for this radio. Tick \"Run rigctld when "
                                       "program starts\" in Preferences - TRX control, or start rigctld yourself.")
                            .arg(port));
    EXPECT_EQ(frmTRXControl->Radio, nullptr);

    // On a log opening only a local daemon that nobody starts is worth a box.
    const size_t before = Boxes.Calls().size();
    ConfigureRig(QStringLiteral("192.0.2.1"), port);
    // Replaces the host just written with one that is not local. Whether to warn is decided by
    // this setting, while the hook below redirects the actual connection to loopback.
    ConfigIni->WriteString(QStringLiteral("TRX1"), QStringLiteral("host_win"), QStringLiteral("rig.example"));
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) {
        radio.ConnectStepMs = 1;
        radio.RigCtldHost = QStringLiteral("127.0.0.1"); // nothing leaves the machine
    };
    frmTRXControl->InitRigAndWarn();
    // Gives a box that is shown late the time to appear before the count is compared.
    RunEvents(100);
    // Proves that the set-up ran and failed, so the missing box is not simply a success.
    EXPECT_FALSE(frmTRXControl->RigInitError.isEmpty());
    EXPECT_EQ(Boxes.Calls().size(), before);
}

TEST_F(TRXControlWindowTest, ModelNotSetLeavesNoRigAndSaysSo)
{
    // The second rig has no model in the ini.
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 2);
    frmTRXControl->cmbRigGetItems();
    frmTRXControl->cmbRigCloseUp();
    EXPECT_FALSE(frmTRXControl->InitializeRig());
    auto *rig = frmTRXControl->findChild<QComboBox *>(QStringLiteral("cmbRig"));
    EXPECT_EQ(rig->currentText(), QStringLiteral("2 Is not Set"));
    // The QSO window follows the selected number even though no client stands behind it.
    EXPECT_EQ(TfrmNewQSO::RigNumber(), 2);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(TRXControlWindowTest, TransverterOffsetsApplyOnceTunedIntoTheBand)
{
    // The two values of 116 MHz at the end are the offsets: 144.3 on the band is 144.3 - 116 =
    // 28.3 at the rig.
    dmData->UpdateBand(QStringLiteral("2M"), TFixed4::FromDouble(144), TFixed4::FromDouble(146),
                       TFixed4::FromDouble(144.05), TFixed4::FromDouble(144.3), TFixed4::FromDouble(144.3),
                       TFixed4::FromDouble(116), TFixed4::FromDouble(116));
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(28300000)));
    EXPECT_EQ(Display(), QStringLiteral("28.30000")); // not tuned into 2 m yet

    frmTRXControl->SetModeFreq(QStringLiteral("SSB"), QStringLiteral("144300"));
    // 144300 kHz less 116000 kHz is 28300 kHz, sent in Hz. Frequency and mode are separate
    // commands, each sent by its own tick and answered before the next.
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_freq 28300000")));
    fake.Send("set_freq: 28300000\nRPRT 0\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_mode USB 1800")));
    fake.Send("set_mode: USB 1800\nRPRT 0\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
    // The same reply as at the start now reads 144.30000, because the offset took effect with the
    // tuning and not with the frequency.
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(28300000)));
    EXPECT_EQ(Display(), QStringLiteral("144.30000"));
    EXPECT_DOUBLE_EQ(frmTRXControl->GetFreqKHz(), 144300);

    // A lost frequency is no frequency, not the offset alone.
    now += 3 * cPollMs;
    ASSERT_NO_FATAL_FAILURE(Poll(PollReply("RPRT -5\n")));
    EXPECT_EQ(Display(), QStringLiteral("0.00000"));

    // Tuning back to a band without offsets drops them again.
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(28300000)));
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("14025"));
    ASSERT_FALSE(Radio()->GetCommandQueue().isEmpty());
    EXPECT_EQ(Radio()->GetCommandQueue().first(), QStringLiteral("+\\set_freq 14025000"));
}

// Frequencies are whole kHz: the expected command is made by adding three zeros to the text.
struct TTuneCase
{
    const char *mode;
    const char *kHz;
    const char *setMode;
};

TEST_F(TRXControlWindowTest, TuningResolvesSidebandAndDataModes)
{
    // Both names have to lead to this rig mode: the general RTTY and the band's own data mode,
    // which is matched without regard to case.
    ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datacmd"), QStringLiteral("PKTUSB"));
    ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datamode"), QStringLiteral("FT8"));
    ConfigIni->WriteInteger(QStringLiteral("Band1"), QStringLiteral("CW"), 400);
    ASSERT_NO_FATAL_FAILURE(BringUpFake());

    // Nothing is sent while the display shows no frequency.
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("7020"));
    EXPECT_TRUE(Radio()->GetCommandQueue().isEmpty());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(7074000)));

    // Sideband follows the frequency: 7080 and even 10000 are LSB, 14195 is USB, and 5357 is USB
    // although it lies low. CW takes its 400 from the ini, while the other widths are defaults.
    const TTuneCase cases[] = {
        {"SSB", "5357", "+\\set_mode USB 1800"},   {"SSB", "7080", "+\\set_mode LSB 1800"},
        {"SSB", "14195", "+\\set_mode USB 1800"},  {"SSB", "10000", "+\\set_mode LSB 1800"},
        {"CW", "7020", "+\\set_mode CW 400"},      {"RTTY", "14080", "+\\set_mode PKTUSB 500"},
        {"ft8", "14074", "+\\set_mode PKTUSB 500"}, {"AM", "7100", "+\\set_mode AM 3000"},
    };
    for (const TTuneCase &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.kHz);
        frmTRXControl->SetModeFreq(QString::fromLatin1(c.mode), QString::fromLatin1(c.kHz));
        const QStringList queue = Radio()->GetCommandQueue();
        // Exactly two commands, frequency first, so any left over from the case before would fail
        // here.
        ASSERT_EQ(queue.size(), 2);
        EXPECT_EQ(queue[0], QStringLiteral("+\\set_freq ") + QString::fromLatin1(c.kHz) + QStringLiteral("000"));
        EXPECT_EQ(queue[1], QString::fromLatin1(c.setMode));
        // A tick sends one command and the client waits for its answer, so the queue has to be
        // emptied step by step.
        while (!Radio()->GetCommandQueue().isEmpty()) {
            Radio()->OnRigPollTimer();
            fake.Send("RPRT 0\n");
            ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
        }
    }

    // With automatic mode off only the frequency goes out.
    frmTRXControl->AutoMode = false;
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("7020"));
    EXPECT_EQ(Radio()->GetCommandQueue(), QStringList{QStringLiteral("+\\set_freq 7020000")});
    // Text that is not a number raises an error the caller must handle; it is not taken as zero.
    EXPECT_THROW(frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("7,020x")), EHavrikError);
}

TEST_F(TRXControlWindowTest, SplitNineStaysOnTheSideOfItsBase)
{
    // A negative base: split 9 starts at this offset and moves further down from it.
    ConfigIni->WriteInteger(QStringLiteral("Split"), QStringLiteral("9"), -500);
    ConfigIni->WriteInteger(QStringLiteral("Split"), QStringLiteral("2"), 1500);
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    frmNewQSO->SetSplit(QStringLiteral("2"));
    // The offset is set before XIT is switched on, so the rig does not transmit with an old offset
    // in between.
    EXPECT_EQ(Radio()->GetCommandQueue(),
              QStringList({QStringLiteral("+\\set_xit 1500"), QStringLiteral("+\\set_func XIT 1")}));
    // Split 9 varies its offset, so it is tried several times; a wrong sign might not show in a
    // single run.
    for (int i = 0; i < 5; ++i) {
        frmNewQSO->SetSplit(QStringLiteral("9"));
        // Two commands are queued before the loop and two more in each round, so the offset of
        // round i is at 2 + 2i: 2, 4, 6 and so on.
        const QString command = Radio()->GetCommandQueue().at(2 + 2 * i);
        ASSERT_TRUE(command.startsWith(QStringLiteral("+\\set_xit "))) << command.toStdString();
        // The command text before the number, with its blank, is ten characters long.
        const int offset = command.mid(10).toInt();
        EXPECT_LE(offset, -500);
        // The offset lies between -1490 and -500, in whole tens as checked below.
        EXPECT_GE(offset, -500 - 990);
        EXPECT_EQ(offset % 10, 0);
    }
}

TEST_F(TRXControlWindowTest, DefaultFrequenciesAndPassbands)
{
    // The first argument picks the band: 4 is 20 m here. A data mode without a default of its own
    // gets the CW frequency, 14025.
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("PKTUSB")), QStringLiteral("14025"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("SSB")), QStringLiteral("14195"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(10, QStringLiteral("FM")), QStringLiteral("145300"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(0, QStringLiteral("SSB")), QStringLiteral("1830"));
    // Where there is no default the result is the text 0, not an empty one.
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(12, QStringLiteral("CW")), QStringLiteral("0"));
    ConfigIni->WriteString(QStringLiteral("DefFreq"), QStringLiteral("20cw"), QStringLiteral("14012.34567"));
    // An ini value wins over the built-in one and is rounded to four decimals: 14012.34567 gives
    // 14012.3457.
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("CW")), QStringLiteral("14012.3457"));

    // USB is treated as SSB and takes its width.
    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("USB")), 1800);
    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("FM")), 2500);
    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("PKTUSB")), 500);
}

// One control with how to work it and what has to follow. The commands must match exactly, an
// empty list meaning that none may be sent; without box, no message may appear.
struct TControlCase
{
    const char *control;
    std::function<void()> run;
    QStringList commands;          // sent to the rig, in order
    const char *box = nullptr;     // or the box shown
    std::function<bool()> done {}; // or what else shows the work done
};

// Looks up the controls by object name as its members are initialised, so it has to be created
// after the window. A renamed control fails here under its own name.
struct TRigControls
{
    QAction *acAddModMem = Find<QAction>("acAddModMem");
    QAbstractButton *btPoff = Find<QAbstractButton>("btPoff");
    QAbstractButton *btPon = Find<QAbstractButton>("btPon");
    QAbstractButton *btPstby = Find<QAbstractButton>("btPstby");
    QAbstractButton *btn20m = Find<QAbstractButton>("btn20m");
    QAbstractButton *btn40m = Find<QAbstractButton>("btn40m");
    QAbstractButton *btnAM = Find<QAbstractButton>("btnAM");
    QAbstractButton *btnCW = Find<QAbstractButton>("btnCW");
    QAbstractButton *btnDATA = Find<QAbstractButton>("btnDATA");
    QAbstractButton *btnFM = Find<QAbstractButton>("btnFM");
    QAbstractButton *btnMemDwn = Find<QAbstractButton>("btnMemDwn");
    QAbstractButton *btnMemUp = Find<QAbstractButton>("btnMemUp");
    QAbstractButton *btnMemWri = Find<QAbstractButton>("btnMemWri");
    QAbstractButton *btnSSB = Find<QAbstractButton>("btnSSB");
    QAbstractButton *btnUsr1 = Find<QAbstractButton>("btnUsr1");
    QAbstractButton *btnUsr2 = Find<QAbstractButton>("btnUsr2");
    QAbstractButton *btnVFOA = Find<QAbstractButton>("btnVFOA");
    QAbstractButton *btnVFOB = Find<QAbstractButton>("btnVFOB");
    QComboBox *cmbRig = Find<QComboBox>("cmbRig");
    QLineEdit *edtFreqInput = Find<QLineEdit>("edtFreqInput");
    QLineEdit *edtMemNr = Find<QLineEdit>("edtMemNr");
    QWidget *gbInfo = Find<QWidget>("gbInfo");
    QWidget *gbVfo = Find<QWidget>("gbVfo");
    QWidget *lblFreq = Find<QWidget>("lblFreq");
    QWidget *lblInitRig = Find<QWidget>("lblInitRig");
    QAction *mnuOpenMem = Find<QAction>("mnuOpenMem");
    QAction *mnuProgPref = Find<QAction>("mnuProgPref");
    QAction *mnuShowInfo = Find<QAction>("mnuShowInfo");
    QAction *mnuShowPwr = Find<QAction>("mnuShowPwr");
    QAction *mnuShowUsr = Find<QAction>("mnuShowUsr");
    QAction *mnuShowVfo = Find<QAction>("mnuShowVfo");
    QWidget *pnlPower = Find<QWidget>("pnlPower");
    QWidget *pnlUsr = Find<QWidget>("pnlUsr");

    // Static because it runs while the object is still being built. It reports a missing control
    // but returns null, since a function with a result cannot use ASSERT.
    template <typename T> static T *Find(const char *name)
    {
        T *found = frmTRXControl->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(TRXControlWindowTest, EveryControlDoesItsWorkOrSaysItIsNotAvailable)
{
    // The blanks at both ends have to be gone from what the rig gets.
    ConfigIni->WriteString(QStringLiteral("TRX1"), QStringLiteral("usr1_win"), QStringLiteral(" +\\set_level RFPOWER 0.5 "));
    const QString program = Config.MakeProgram(QStringLiteral("usr2"));
    ASSERT_FALSE(program.isEmpty());
    // The word run makes this a program to start, not a command for the rig.
    ConfigIni->WriteString(QStringLiteral("TRX1"), QStringLiteral("usr2_win"), QStringLiteral("run ") + program);
    ConfigIni->WriteInteger(QStringLiteral("Split"), QStringLiteral("2"), 1500);
    QStringList started;
    // Records the program and starts nothing. The lambda refers to a local, so the launcher is
    // reset at the end of the test.
    dmUtils->ProgramLauncher = [&](QProcess &process, bool) { started << process.program(); };
    // Shown before the cases run, since isVisible() is false for a control in a hidden window.
    frmTRXControl->show();
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    // Overrides the capabilities just read, in which the fake denied this.
    Radio()->CanPowerStat = true; // the power buttons are enabled for such a rig
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(14074000))); // USB

    // Has to exist before a control opens a dialog, which would otherwise wait for a user. No
    // script is queued here, so each dialog is noted and cancelled.
    TStationDialogAnswers answers;
    const TRigControls controls;
    const TRigControls *ui = &controls;
    int prefsPage = -1;
    auto click = [](QAbstractButton *button) { return [button] { button->click(); }; };
    auto menu = [](QAction *action) { return [action] { action->trigger(); }; };
    auto bold = [](QWidget *widget) { return widget->font().bold(); };
    // Three notches in one go, each sent as its own event, so the case can check that every notch
    // tunes.
    auto wheel = [ui](Qt::KeyboardModifiers mods) {
        return [ui, mods] {
            for (int notch = 0; notch < 3; ++notch) {
                QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, mods,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(ui->edtFreqInput, &event);
            }
        };
    };
    // The cases share one window and their order counts: btn40m must take the bold from btn20m,
    // the memory buttons and the list need what btnMemWri stored, and powering on comes last
    // because it changes the client's state. No tick runs, so the queue only grows and the rig
    // stays at 14.07400 USB, which is why btnSSB gives USB even after btn40m.
    const TControlCase cases[] = {
        {"btn20m", click(ui->btn20m), {"+\\set_freq 14195000", "+\\set_mode USB 1800"}, nullptr,
         [&] { return bold(ui->btn20m); }},
        {"btn40m", click(ui->btn40m), {"+\\set_freq 7080000", "+\\set_mode LSB 1800"}, nullptr,
         [&] { return bold(ui->btn40m) && !bold(ui->btn20m); }},
        {"btnCW", click(ui->btnCW), {"+\\set_mode CW 500"}},
        {"btnSSB", click(ui->btnSSB), {"+\\set_mode USB 1800"}},
        {"btnDATA", click(ui->btnDATA), {"+\\set_mode RTTY 500"}},
        {"btnAM", click(ui->btnAM), {"+\\set_mode AM 3000"}},
        {"btnFM", click(ui->btnFM), {"+\\set_mode FM 2500"}},
        {"btnVFOB", click(ui->btnVFOB), {"+\\set_vfo VFOB"}},
        {"btnVFOA", click(ui->btnVFOA), {"+\\set_vfo VFOA"}},
        {"btnUsr1", click(ui->btnUsr1), {"+\\set_level RFPOWER 0.5"}},
        {"btnUsr2", click(ui->btnUsr2), {}, nullptr, [&] { return started == QStringList{program}; }},
        {"btnMemWri", click(ui->btnMemWri), {}, nullptr,
         [&] {
             // The memory keeps the rig's own mode name USB, not the SSB of the display, and the
             // frequency in kHz.
             return ui->edtMemNr->text() == QLatin1String("MW ok")
                    && Rows(QStringLiteral("SELECT freq, mode, bandwidth FROM freqmem"))
                           == QStringList{QStringLiteral("14074|USB|0")};
         }},
        // Passbands are not read from the rig: 0, its normal width.
        {"btnMemUp", click(ui->btnMemUp), {"+\\set_freq 14074000", "+\\set_mode USB 0"}},
        {"btnMemDwn", click(ui->btnMemDwn), {"+\\set_freq 14074000", "+\\set_mode USB 0"}},
        {"lblFreq, typed and Enter",
         [ui] {
             QTest::mouseClick(ui->lblFreq, Qt::LeftButton);
             ui->edtFreqInput->clear();
             // The x and the second point must not spoil the number: 14.0741 MHz, or 14074100 Hz,
             // goes out, and the last digit typed does not reach the rig.
             QTest::keyClicks(ui->edtFreqInput, QStringLiteral("14.07x.412"));
             QTest::keyClick(ui->edtFreqInput, Qt::Key_Return);
         },
         {"+\\set_freq 14074100", "+\\set_mode USB 1800"}, nullptr, [ui] { return ui->edtFreqInput->isHidden(); }},
        {"edtFreqInput, wheel with Ctrl",
         [ui, wheel] {
             QTest::mouseClick(ui->lblFreq, Qt::LeftButton);
             // With Ctrl a notch is 10 kHz: from 14074 the rig is sent to 14084, 14094 and 14104.
             // Each notch tunes at once and the edit stays open.
             wheel(Qt::ControlModifier)();
         },
         {"+\\set_freq 14084000", "+\\set_freq 14094000", "+\\set_freq 14104000"}, nullptr,
         [ui] { return ui->edtFreqInput->text() == QLatin1String("14.10400") && ui->edtFreqInput->isVisible(); }},
        {"Ctrl+2", [ui] { QTest::keyClick(ui->btnCW, Qt::Key_2, Qt::ControlModifier); },
         {"+\\set_xit 1500", "+\\set_func XIT 1"}},
        {"Ctrl+0", [ui] { QTest::keyClick(ui->btnCW, Qt::Key_0, Qt::ControlModifier); }, {"+\\set_func XIT 0"}},
        {"Alt+F", [ui] { QTest::keyClick(ui->btnCW, Qt::Key_F, Qt::AltModifier); }, {}, nullptr,
         [&] { return answers.Shown.endsWith(QStringLiteral("TfrmEnterFreq")); }},
        {"mnuOpenMem", menu(ui->mnuOpenMem), {}, nullptr,
         [&] {
             // The list opens beside the window and leaves it usable, without the panel the editor
             // shows. Its one row is the memory written by btnMemWri.
             return frmTRXControl->MemoryList && frmTRXControl->MemoryList->isVisible()
                    && frmTRXControl->MemoryList->Form()->Panel1->isHidden()
                    && frmTRXControl->MemoryList->Grid()->rowCount() == 1;
         }},
        {"acAddModMem", menu(ui->acAddModMem), {}, nullptr,
         [&] { return answers.Shown.endsWith(QStringLiteral("TfrmRadioMemories")) && !frmTRXControl->MemoryList; }},
        // The preferences open on their rig page (closed here at once).
        {"mnuProgPref",
         [ui, &prefsPage] {
             // Queued before the menu is triggered, because the trigger does not return while the
             // dialog is open. The timer fires inside the dialog's own loop.
             QTimer::singleShot(0, [&prefsPage] {
                 QElapsedTimer waited;
                 waited.start();
                 // The dialog may not be up yet when the timer fires, so events are run until it
                 // is, for at most three seconds. If it does not come, prefsPage stays at -1 and
                 // the case fails.
                 while (!QApplication::activeModalWidget() && waited.elapsed() < 3000)
                     QApplication::processEvents(QEventLoop::AllEvents, 20);
                 if (QWidget *dialog = QApplication::activeModalWidget()) {
                     if (auto *pages = dialog->findChild<QTabWidget *>(QStringLiteral("pgPreferences")))
                         prefsPage = pages->currentIndex();
                     dialog->close();
                 }
             });
             ui->mnuProgPref->trigger();
         },
         {}, nullptr, [&prefsPage] { return prefsPage == 5; }},
        {"mnuShowInfo", menu(ui->mnuShowInfo), {}, nullptr,
         [&] {
             // Checked in three places: the panel, the tick in the menu and the stored setting.
             // The read defaults to false, so a setting that was not written fails.
             return ui->gbInfo->isVisible() && ui->mnuShowInfo->isChecked()
                    && ConfigIni->ReadBool(QStringLiteral("TRX"), QStringLiteral("MemShowInfo_win"), false);
         }},
        {"mnuShowVfo", menu(ui->mnuShowVfo), {}, nullptr,
         [&] { return ui->gbVfo->isVisible() && ConfigIni->ReadBool(QStringLiteral("TRX"), QStringLiteral("ShowVfo_win"), false); }},
        {"mnuShowUsr", menu(ui->mnuShowUsr), {}, nullptr,
         [&] { return ui->pnlUsr->isVisible() && ConfigIni->ReadBool(QStringLiteral("TRX"), QStringLiteral("ShowUsr_win"), false); }},
        {"mnuShowPwr", menu(ui->mnuShowPwr), {}, nullptr,
         [&] { return ui->pnlPower->isVisible() && ConfigIni->ReadBool(QStringLiteral("TRX"), QStringLiteral("PowerButtons_win"), false); }},
        {"btPstby", click(ui->btPstby), {"+\\set_powerstat 2"}, nullptr, [&] { return bold(ui->btPstby); }},
        {"btPoff", click(ui->btPoff), {"+\\set_powerstat 0"}, nullptr,
         [&] { return bold(ui->btPoff) && !bold(ui->btPstby); }},
        {"btPon", click(ui->btPon), {}, nullptr,
         [&] { return bold(ui->btPon) && !bold(ui->btPoff) && Radio()->GetState() == 8; }}, // powering on
    };
    for (const TControlCase &c : cases) {
        SCOPED_TRACE(c.control);
        // The queue is not emptied between cases, so just the commands added after this point
        // belong to the case.
        const qsizetype sent = Radio()->GetCommandQueue().size();
        const size_t boxes = Boxes.Calls().size();
        c.run();
        // Compared as one joined string, so a failure prints both lists in readable form.
        EXPECT_EQ(Radio()->GetCommandQueue().mid(sent).join(QLatin1Char('|')).toStdString(),
                  c.commands.join(QLatin1Char('|')).toStdString());
        if (c.box) {
            ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
            EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Info ..."));
            EXPECT_EQ(Boxes.Last().Text, QString::fromLatin1(c.box));
        } else {
            EXPECT_EQ(Boxes.Calls().size(), boxes);
        }
        if (c.done) {
            EXPECT_TRUE(c.done());
        }
        EXPECT_TRUE(c.box || c.done || !c.commands.isEmpty()) << "a case that checks nothing";
    }

    // The selector: choosing a rig sets it up at once; one without a model says so.
    ui->cmbRig->setCurrentIndex(2);
    // Setting the index from code does not raise activated, which Qt keeps for a user's choice, so
    // it is raised by hand.
    emit ui->cmbRig->activated(2);
    EXPECT_EQ(ui->cmbRig->currentText(), QStringLiteral("2 Is not Set"));
    EXPECT_EQ(frmTRXControl->Radio, nullptr);
    EXPECT_TRUE(ui->cmbRig->isVisible());
    EXPECT_TRUE(ui->lblInitRig->isHidden());
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 0), 2);
    // The launcher still refers to the local list, which ends with this function.
    dmUtils->ProgramLauncher = nullptr;
}

TEST_F(TRXControlWindowTest, RealRigctldBandButtonsTuneTheDefaultOfTheRigsMode)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    // No injected clock here, because the client runs on its real timers.
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
    ConfigureRig(daemon.Host(), daemon.Port());
    ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->DisplayShowsFreq(); }, 10000));
    auto *btn20m = frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btn20m"));
    auto *btnCW = frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btnCW"));
    auto *btnSSB = frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btnSSB"));
    frmTRXControl->show(); // the band buttons learn their bands
    // Refreshes the display itself in each round and waits for frequency and mode together, since
    // the daemon takes them as two commands and one can arrive before the other.
    auto settled = [this](const char *display, const char *raw) {
        return QTest::qWaitFor(
            [&] {
                frmTRXControl->RefreshRigDisplay();
                return Display() == QLatin1String(display) && frmTRXControl->GetRawMode() == QLatin1String(raw);
            },
            10000);
    };
    struct TCase
    {
        const char *mode;
        int pass;
        const char *key20cw; // [DefFreq] 20cw, or the reader's default
        const char *display;
        const char *raw;
    };
    // USB leads to the SSB default, while PKTUSB shares the CW one. The row that writes the ini
    // key comes last because the key stays set for whatever follows.
    const TCase cases[] = {
        {"CW", 500, nullptr, "14.02500", "CW"},
        {"USB", 1800, nullptr, "14.19500", "USB"},
        {"PKTUSB", 500, nullptr, "14.02500", "PKTUSB"},
        {"CW", 500, "14030", "14.03000", "CW"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.key20cw)
            ConfigIni->WriteString(QStringLiteral("DefFreq"), QStringLiteral("20cw"), QString::fromLatin1(c.key20cw));
        // Moves away to 80 m first, so that pressing the 20 m button makes a visible change.
        frmTRXControl->SetModeFreqBandwidth(3600, QString::fromLatin1(c.mode), c.pass);
        // The button takes the mode last read from the rig, so that mode has to have arrived
        // before the click.
        ASSERT_TRUE(settled("3.60000", c.mode)) << Display().toStdString();
        btn20m->click();
        ASSERT_TRUE(settled(c.display, c.raw)) << Display().toStdString() << " " << frmTRXControl->GetRawMode().toStdString();
        EXPECT_TRUE(btn20m->font().bold());
        EXPECT_EQ(btnCW->font().bold(), QLatin1String(c.mode) == QLatin1String("CW"));
    }

    // The SSB button takes the side from the displayed frequency.
    const std::pair<double, const char *> sides[] = {{7074, "LSB"}, {5357, "USB"}, {14074, "USB"}};
    for (const auto &[kHz, side] : sides) {
        SCOPED_TRACE(side);
        // Starts in CW so that the change of mode by the button can be seen.
        frmTRXControl->SetModeFreqBandwidth(kHz, QStringLiteral("CW"), 500);
        // The temporary byte array lives until the whole expression ends, so the pointer stays
        // valid for the full wait.
        ASSERT_TRUE(settled(QString::number(kHz / 1000, 'f', 5).toLatin1().constData(), "CW"));
        btnSSB->click();
        ASSERT_TRUE(settled(QString::number(kHz / 1000, 'f', 5).toLatin1().constData(), side));
        EXPECT_TRUE(btnSSB->font().bold());
    }
}

TEST_F(TRXControlWindowTest, RigClockIsSetOnceAtTheFirstChangeOfMinute)
{
    QDateTime clock(QDate(2026, 3, 5), QTime(7, 40, 10), QTimeZone::utc());
    // A static hook that reads a local by reference, so it is cleared at the end of the test.
    // Moving clock is then all it takes to move the time.
    TdmUtils::NowUtc = [&clock] { return clock; };
    ConfigIni->WriteBool(QStringLiteral("TRX1"), QStringLiteral("UTC2Rig_win"), true);
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    // Connecting started this timer because the setting above was written first.
    EXPECT_TRUE(frmTRXControl->tmrSetRigTime->isActive());
    auto clockCommands = [this] {
        return Radio()->GetCommandQueue().filter(QStringLiteral("set_clock"));
    };
    // The steps add up: 07:40:10, 07:40:11 and 07:40:59, all within the minute in which the rig
    // was connected.
    for (int seconds : {0, 1, 48}) { // up to 07:40:59
        clock = clock.addSecs(seconds);
        frmTRXControl->tmrSetRigTimeTimer();
        EXPECT_TRUE(frmTRXControl->tmrSetRigTime->isActive());
    }
    EXPECT_TRUE(clockCommands().isEmpty());
    clock = QDateTime(QDate(2026, 3, 5), QTime(7, 41, 0), QTimeZone::utc());
    frmTRXControl->tmrSetRigTimeTimer();
    // The command carries hours and minutes but no seconds, so it is right only at the very start
    // of a minute, which is why the window waits for the change.
    EXPECT_EQ(clockCommands(), QStringList{QStringLiteral("+\\set_clock 2026-03-05T07:41+00")});
    EXPECT_FALSE(frmTRXControl->tmrSetRigTime->isActive());
    // Lets a timer that was left running fire, to show that no second command follows.
    RunEvents(50);
    EXPECT_EQ(clockCommands().size(), 1);
    TdmUtils::NowUtc = nullptr;
}

TEST_F(TRXControlWindowTest, EnterFreqDialogTunesInTheSegmentsModeUnlessOneIsChosen)
{
    TStationDialogAnswers answers;
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(14074000)));
    // The rig reports VFO A.
    EXPECT_TRUE(frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btnVFOA"))->font().bold());
    EXPECT_FALSE(frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btnVFOB"))->font().bold());
    struct TCase
    {
        const char *typed;
        const char *mode; // chosen in the box, or untouched
        QStringList commands;
    };
    // Untouched, the mode comes from the part of the band: 7030 is CW and 14074.5 is data. A
    // chosen FM wins over it. The text inf can be read as a number, so it needs refusing just as
    // abc does.
    const TCase cases[] = {
        {"7030", nullptr, {"+\\set_freq 7030000", "+\\set_mode CW 500"}},
        {"7030", "FM", {"+\\set_freq 7030000", "+\\set_mode FM 2500"}},
        {"14074.5", nullptr, {"+\\set_freq 14074500", "+\\set_mode RTTY 500"}},
        {"abc", nullptr, {}},
        {"inf", "FM", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.typed);
        const qsizetype sent = Radio()->GetCommandQueue().size();
        bool closed = false;
        // Queued before the dialog is opened, which takes the script as it runs. The call returns
        // after the script has ended, so the references to locals hold.
        answers.Then([&](QDialog &dialog) {
            auto *f = static_cast<TfrmEnterFreq &>(dialog).Form();
            // The box starts at SSB, yet 7030 is tuned in CW: what it shows counts after a choice
            // by the user.
            EXPECT_EQ(f->cmbMode->currentText(), QStringLiteral("SSB")); // the rig's display mode
            QTest::keyClicks(f->edtFreq, QString::fromLatin1(c.typed));
            if (c.mode) {
                f->cmbMode->setCurrentIndex(f->cmbMode->findText(QString::fromLatin1(c.mode)));
                // Choosing the index from code does not count as a user's choice, so the signal is
                // raised as well.
                emit f->cmbMode->activated(f->cmbMode->currentIndex());
            }
            QTest::keyClick(f->edtFreq, Qt::Key_Return);
            // Noted inside the script, because the runner closes any dialog left open and would
            // hide that Enter did not close it.
            closed = !dialog.isVisible();
        });
        dmUtils->ShowEnterFreqDialog();
        EXPECT_TRUE(closed);
        EXPECT_EQ(Radio()->GetCommandQueue().mid(sent).join(QLatin1Char('|')).toStdString(),
                  c.commands.join(QLatin1Char('|')).toStdString());
    }

    // The log window's Alt+F reaches the same dialog.
    answers.Shown.clear();
    ASSERT_NE(frmMain, nullptr);
    // Sent to the log grid and not to the window, as it would be with the focus in the list.
    QTest::keyClick(frmMain->findChild<QWidget *>(QStringLiteral("dbgrdMain")), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("TfrmEnterFreq")});
}

TEST_F(TRXControlWindowTest, MemoriesAreWrittenSteppedAndTunedFromTheList)
{
    TStationDialogAnswers answers;
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    auto *btnMemWri = frmTRXControl->findChild<QAbstractButton *>(QStringLiteral("btnMemWri"));
    auto *edtMemNr = frmTRXControl->findChild<QLineEdit *>(QStringLiteral("edtMemNr"));
    ASSERT_NO_FATAL_FAILURE(Poll(ModeReply(14074000, "USB", 2400)));
    btnMemWri->click();
    EXPECT_EQ(edtMemNr->text(), QStringLiteral("MW ok"));
    // The confirmation takes the place of the memory number and is marked by its colour.
    EXPECT_TRUE(edtMemNr->styleSheet().contains(QLatin1String("red")));
    // The rig has to report another frequency and mode before the second write, since a write
    // stores what was last read.
    ASSERT_NO_FATAL_FAILURE(Poll(ModeReply(7030000, "CW", 500)));
    btnMemWri->click();
    EXPECT_EQ(Rows(QStringLiteral("SELECT freq, mode FROM freqmem ORDER BY freq")),
              (QStringList{QStringLiteral("7030|CW"), QStringLiteral("14074|USB")}));

    // Stepping visits both memories in turn and wraps.
    auto step = [this](const char *button) {
        const qsizetype sent = Radio()->GetCommandQueue().size();
        frmTRXControl->findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
        return Radio()->GetCommandQueue().mid(sent).value(0);
    };
    // The test does not fix which memory comes first. With two of them the third step up must be
    // back at the first, and one step down from there must give the second.
    const QString first = step("btnMemUp");
    const QString second = step("btnMemUp");
    EXPECT_NE(first, second);
    EXPECT_EQ(step("btnMemUp"), first);
    EXPECT_EQ(step("btnMemDwn"), second);
    // Ties the comparison to real data; otherwise two different but wrong commands would pass.
    EXPECT_TRUE((QStringList{first, second}).contains(QStringLiteral("+\\set_freq 7030000")));

    // The list: a double click tunes and names the memory; the last one in fuchsia.
    frmTRXControl->findChild<QAction *>(QStringLiteral("mnuOpenMem"))->trigger();
    // A guarded pointer, because the program deletes this list later in the test and the pointer
    // then becomes null by itself.
    QPointer<TfrmRadioMemories> list = frmTRXControl->MemoryList;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Grid()->rowCount(), 2);
    // Names the memory on the second row. The first stays without a name and is shown by its
    // number, as M 1.
    list->Grid()->item(1, 3)->setText(QStringLiteral("FT8"));
    struct TTune
    {
        int row;
        const char *command;
        const char *shown;
        bool fuchsia;
    };
    const TTune tunes[] = {{0, "+\\set_freq 7030000", "M 1", false}, {1, "+\\set_freq 14074000", "FT8", true}};
    for (const TTune &t : tunes) {
        SCOPED_TRACE(t.shown);
        const qsizetype sent = Radio()->GetCommandQueue().size();
        // Setting the current cell counts as a new choice. The double click uses it up, which is
        // why the repeated one below the loop has no effect.
        list->Grid()->setCurrentCell(t.row, 0);
        list->sgrdMemDblClick();
        EXPECT_EQ(Radio()->GetCommandQueue().mid(sent).value(0), QString::fromLatin1(t.command));
        EXPECT_EQ(edtMemNr->text(), QString::fromLatin1(t.shown));
        EXPECT_EQ(edtMemNr->styleSheet().contains(QLatin1String("#ff00ff")), t.fuchsia);
        EXPECT_EQ(frmTRXControl->MemInfoStep, 1);
    }
    // A second double click without a new choice tunes nothing.
    const qsizetype sent = Radio()->GetCommandQueue().size();
    list->sgrdMemDblClick();
    EXPECT_EQ(Radio()->GetCommandQueue().size(), sent);

    // The next memory operation frees the list; the editor saves only on OK.
    answers.Then([](QDialog &dialog) {
        auto &editor = static_cast<TfrmRadioMemories &>(dialog);
        // Row 0 is 7030, as the tuning above showed, so deleting it and accepting must leave
        // 14074.
        editor.Grid()->setCurrentCell(0, 0);
        editor.acDelete->trigger();
        editor.Form()->btnOK->click();
    });
    frmTRXControl->findChild<QAction *>(QStringLiteral("acAddModMem"))->trigger();
    EXPECT_FALSE(list);
    EXPECT_EQ(Rows(QStringLiteral("SELECT freq FROM freqmem")), QStringList{QStringLiteral("14074")});
    // Everything is deleted in the editor and then cancelled, so the stored memory has to survive.
    answers.Then([](QDialog &dialog) {
        static_cast<TfrmRadioMemories &>(dialog).Form()->btnDelAll->click();
        static_cast<TfrmRadioMemories &>(dialog).Form()->btnCancel->click();
    });
    frmTRXControl->findChild<QAction *>(QStringLiteral("acAddModMem"))->trigger();
    EXPECT_EQ(Rows(QStringLiteral("SELECT freq FROM freqmem")), QStringList{QStringLiteral("14074")});
}

TEST_F(TRXControlWindowTest, RigSelectorListsTheConfiguredRigs)
{
    // Three rigs are announced but one has a description; the others still get their lines, with
    // None in its place.
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigCount_win"), 3);
    ConfigIni->WriteString(QStringLiteral("TRX1"), QStringLiteral("Desc_win"), QStringLiteral("IC-7300"));
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 3);
    frmTRXControl->cmbRigGetItems();
    auto *rig = frmTRXControl->findChild<QComboBox *>(QStringLiteral("cmbRig"));
    QStringList items;
    for (int i = 0; i < rig->count(); ++i)
        items << rig->itemText(i);
    // The blank first line makes the index equal to the rig number, so rig 3 is found at index 3.
    EXPECT_EQ(items, (QStringList{QString(), QStringLiteral("1 IC-7300"), QStringLiteral("2 None"), QStringLiteral("3 None")}));
    EXPECT_EQ(rig->currentIndex(), 3);
}

} // namespace
