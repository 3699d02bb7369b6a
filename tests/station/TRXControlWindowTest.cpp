// The rig window over a real rig client: against the real rigctld dummy and
// against the scripted daemon, with the program's instances and an SQLite
// log open. Ticks of the rig client are driven by hand and its clock is
// injected; the display tick is called directly.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "core/Fixed4.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "station/frmTRXControl.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/station/FakeRigDaemon.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/LoopbackPort.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

const QString cPoll = QStringLiteral("+f +m +v");
constexpr int cPollMs = 100;

QByteArray Caps()
{
    return "dump_caps:\nCaps dump for model: 1\nCan set Power Stat:\tN\nCan get VFO:\tY\n"
           "Can send Morse:\tY\nCan send Voice:\tY\nRPRT 0\n";
}

QByteArray PollReply(const QByteArray &freqLines)
{
    return "get_freq:\n" + freqLines + "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n";
}

QByteArray FreqReply(qint64 hz)
{
    return PollReply("Frequency: " + QByteArray::number(hz) + "\nRPRT 0\n");
}

class TRXControlWindowTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        TfrmTRXControl::PrepareRadio = [this](TRigControl &radio) {
            radio.ConnectStepMs = 10;
            radio.Clock = [this] { return now; };
        };
    }
    void TearDown() override
    {
        TfrmTRXControl::PrepareRadio = nullptr;
        TQsoWindowTest::TearDown();
    }

    void ConfigureRig(const QString &host, uint16_t port, int poll = cPollMs)
    {
        const QString trx = QStringLiteral("TRX1");
        ConfigIni->WriteString(trx, QStringLiteral("model_win"), QStringLiteral("1"));
        ConfigIni->WriteString(trx, QStringLiteral("host_win"), host);
        ConfigIni->WriteInteger(trx, QStringLiteral("RigCtldPort_win"), port);
        ConfigIni->WriteInteger(trx, QStringLiteral("poll_win"), poll);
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
        frmTRXControl->tmrRadio->stop();
        Radio()->PollTimer()->stop();
        ASSERT_TRUE(QTest::qWaitFor([this] { return fake.HasClient(); }));
        ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\dump_caps")));
        fake.Send(Caps());
        ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
    }

    TRigControl *Radio() const { return frmTRXControl->Radio; }

    void Tick(const QString &expected)
    {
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
        ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetPendingReplies() == 0; }));
        frmTRXControl->RefreshRigDisplay();
    }

    uint64_t now = 1000000;
    TFakeRigDaemon fake;
};

TEST_F(TRXControlWindowTest, RealRigctldShowsTheTunedFrequencyAndFeedsTheQsoWindow)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
    ConfigureRig(daemon.Host(), daemon.Port());
    ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
    // SetModeFreq needs a frequency on the display first.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->DisplayShowsFreq(); }, 10000))
        << daemon.LogFile().toStdString();

    frmTRXControl->SetModeFreq(QStringLiteral("SSB"), QStringLiteral("14074"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Display() == QLatin1String("14.07400"); }, 10000)) << Display().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return frmTRXControl->GetMode() == QLatin1String("SSB"); }, 10000));
    EXPECT_EQ(frmTRXControl->GetRawMode(), QStringLiteral("USB"));
    QString mode, freq;
    ASSERT_TRUE(frmTRXControl->GetModeFreqNewQSO(mode, freq));
    EXPECT_EQ(freq, QStringLiteral("14.07400"));
    EXPECT_EQ(mode, QStringLiteral("SSB"));

    // The QSO window's rig poll takes both into its fields.
    auto *cmbFreq = Widget<QComboBox>("cmbFreq");
    auto *cmbMode = Widget<QComboBox>("cmbMode");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cmbFreq->currentText() == QLatin1String("14.07400"); }, 10000))
        << cmbFreq->currentText().toStdString();
    EXPECT_EQ(cmbMode->currentText(), QStringLiteral("SSB"));
    EXPECT_DOUBLE_EQ(TfrmNewQSO::RigFrequencyMHz(), 14.074);

    frmTRXControl->CloseRigs();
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

    const QByteArray failed = PollReply("RPRT -5\n");
    now += 2 * cPollMs;
    ASSERT_NO_FATAL_FAILURE(Poll(failed));
    EXPECT_EQ(Display(), QStringLiteral("14.07400"));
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
    now += 29999;
    Radio()->OnRigPollTimer();
    frmTRXControl->RefreshRigDisplay();
    EXPECT_EQ(Display(), QStringLiteral("7.07400"));
    now += 1;
    ASSERT_NO_FATAL_FAILURE(Tick(cPoll)); // the watchdog polls again
    frmTRXControl->RefreshRigDisplay();
    EXPECT_EQ(Display(), QStringLiteral("0.00000"));
}

TEST_F(TRXControlWindowTest, FailedConnectionNamesHostAndPort)
{
    const uint16_t port = FreeLoopbackPort();
    ConfigureRig(QStringLiteral("127.0.0.1"), port);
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
    ConfigIni->WriteString(QStringLiteral("TRX1"), QStringLiteral("host_win"), QStringLiteral("rig.example"));
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) {
        radio.ConnectStepMs = 1;
        radio.RigCtldHost = QStringLiteral("127.0.0.1"); // nothing leaves the machine
    };
    frmTRXControl->InitRigAndWarn();
    RunEvents(100);
    EXPECT_FALSE(frmTRXControl->RigInitError.isEmpty());
    EXPECT_EQ(Boxes.Calls().size(), before);
}

TEST_F(TRXControlWindowTest, ModelNotSetLeavesNoRigAndSaysSo)
{
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 2);
    frmTRXControl->cmbRigGetItems();
    frmTRXControl->cmbRigCloseUp();
    EXPECT_FALSE(frmTRXControl->InitializeRig());
    auto *rig = frmTRXControl->findChild<QComboBox *>(QStringLiteral("cmbRig"));
    EXPECT_EQ(rig->currentText(), QStringLiteral("2 Is not Set"));
    EXPECT_EQ(TfrmNewQSO::RigNumber(), 2);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(TRXControlWindowTest, TransverterOffsetsApplyOnceTunedIntoTheBand)
{
    dmData->UpdateBand(QStringLiteral("2M"), TFixed4::FromDouble(144), TFixed4::FromDouble(146),
                       TFixed4::FromDouble(144.05), TFixed4::FromDouble(144.3), TFixed4::FromDouble(144.3),
                       TFixed4::FromDouble(116), TFixed4::FromDouble(116));
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(28300000)));
    EXPECT_EQ(Display(), QStringLiteral("28.30000")); // not tuned into 2 m yet

    frmTRXControl->SetModeFreq(QStringLiteral("SSB"), QStringLiteral("144300"));
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_freq 28300000")));
    fake.Send("set_freq: 28300000\nRPRT 0\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Tick(QStringLiteral("+\\set_mode USB 1800")));
    fake.Send("set_mode: USB 1800\nRPRT 0\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Radio()->GetState() == 1; }));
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

struct TTuneCase
{
    const char *mode;
    const char *kHz;
    const char *setMode;
};

TEST_F(TRXControlWindowTest, TuningResolvesSidebandAndDataModes)
{
    ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datacmd"), QStringLiteral("PKTUSB"));
    ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datamode"), QStringLiteral("FT8"));
    ConfigIni->WriteInteger(QStringLiteral("Band1"), QStringLiteral("CW"), 400);
    ASSERT_NO_FATAL_FAILURE(BringUpFake());

    // Nothing is sent while the display shows no frequency.
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("7020"));
    EXPECT_TRUE(Radio()->GetCommandQueue().isEmpty());
    ASSERT_NO_FATAL_FAILURE(Poll(FreqReply(7074000)));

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
        ASSERT_EQ(queue.size(), 2);
        EXPECT_EQ(queue[0], QStringLiteral("+\\set_freq ") + QString::fromLatin1(c.kHz) + QStringLiteral("000"));
        EXPECT_EQ(queue[1], QString::fromLatin1(c.setMode));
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
    EXPECT_THROW(frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("7,020x")), EHavrikError);
}

TEST_F(TRXControlWindowTest, SplitNineStaysOnTheSideOfItsBase)
{
    ConfigIni->WriteInteger(QStringLiteral("Split"), QStringLiteral("9"), -500);
    ConfigIni->WriteInteger(QStringLiteral("Split"), QStringLiteral("2"), 1500);
    ASSERT_NO_FATAL_FAILURE(BringUpFake());
    frmNewQSO->SetSplit(QStringLiteral("2"));
    EXPECT_EQ(Radio()->GetCommandQueue(),
              QStringList({QStringLiteral("+\\set_xit 1500"), QStringLiteral("+\\set_func XIT 1")}));
    for (int i = 0; i < 5; ++i) {
        frmNewQSO->SetSplit(QStringLiteral("9"));
        const QString command = Radio()->GetCommandQueue().at(2 + 2 * i);
        ASSERT_TRUE(command.startsWith(QStringLiteral("+\\set_xit "))) << command.toStdString();
        const int offset = command.mid(10).toInt();
        EXPECT_LE(offset, -500);
        EXPECT_GE(offset, -500 - 990);
        EXPECT_EQ(offset % 10, 0);
    }
}

TEST_F(TRXControlWindowTest, DefaultFrequenciesAndPassbands)
{
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("PKTUSB")), QStringLiteral("14025"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("SSB")), QStringLiteral("14195"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(10, QStringLiteral("FM")), QStringLiteral("145300"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(0, QStringLiteral("SSB")), QStringLiteral("1830"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(12, QStringLiteral("CW")), QStringLiteral("0"));
    ConfigIni->WriteString(QStringLiteral("DefFreq"), QStringLiteral("20cw"), QStringLiteral("14012.34567"));
    EXPECT_EQ(frmTRXControl->GetDefaultFreq(4, QStringLiteral("CW")), QStringLiteral("14012.3457"));

    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("USB")), 1800);
    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("FM")), 2500);
    EXPECT_EQ(frmTRXControl->GetModeBandwidth(QStringLiteral("PKTUSB")), 500);
}

} // namespace
