// Command texts the setters queue, and the start of the daemon as a child
// process (its arguments recorded by a stand-in script).
#include "station/RigControl.h"

#include "tests/support/LoopbackPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One row: the calls made on a fresh client and the whole queue they must leave, in order.
struct TQueueCase
{
    const char *name;
    std::function<void(TRigControl &)> call;
    QStringList queued;
};

TEST(RigControlCommands, SettersQueueTheirCommandTexts)
{
    // The client is never connected here, so nothing is sent and the texts stay in the queue to be
    // compared.
    const TQueueCase cases[] = {
        {"set_freq", [](TRigControl &r) { r.SetFreqKHz(7074); }, {"+\\set_freq 7074000"}},
        {"set_freq fraction", [](TRigControl &r) { r.SetFreqKHz(7074.1); }, {"+\\set_freq 7074100"}},
        {"set_freq tx offset",
         [](TRigControl &r) {
             // The offset is in MHz and is subtracted before sending: 144300 kHz - 116000 kHz =
             // 28300 kHz, sent as 28300000 Hz.
             r.TXOffset = 116;
             r.SetFreqKHz(144300);
         },
         {"+\\set_freq 28300000"}},
        {"set_mode", [](TRigControl &r) { r.SetModePass({QStringLiteral("CW"), 500, {}}); }, {"+\\set_mode CW 500"}},
        {"set_mode cwr",
         [](TRigControl &r) {
             // With this flag the caller still asks for CW, and the swap to CWR happens when the
             // command text is made.
             r.RigSendCWR = true;
             r.SetModePass({QStringLiteral("CW"), 500, {}});
         },
         {"+\\set_mode CWR 500"}},
        {"vfo", [](TRigControl &r) { r.SetCurrVFO(VfoA); }, {"+\\set_vfo VFOA"}},
        {"bad vfo", [](TRigControl &r) { r.SetCurrVFO(static_cast<TVfo>(7)); }, {}},
        {"rit",
         [](TRigControl &r) {
             r.ClearRit();
             r.DisableRit();
         },
         {"+\\set_rit 0", "+\\set_func RIT 0"}},
        {"xit",
         [](TRigControl &r) {
             // SetXit queues two commands, the value and then the function switch. ClearXit only
             // zeroes the value and leaves the function on; DisableXit switches it off.
             r.SetXit(150);
             r.ClearXit();
             r.DisableXit();
         },
         {"+\\set_xit 150", "+\\set_func XIT 1", "+\\set_xit 0", "+\\set_func XIT 0"}},
        {"ptt",
         [](TRigControl &r) {
             r.PttOn();
             r.PttOff();
         },
         {"+\\set_ptt 1", "+\\set_ptt 0"}},
        {"voice",
         [](TRigControl &r) {
             r.SendVoiceMemory(QStringLiteral("3"));
             r.StopVoiceMemory();
         },
         {"+\\send_voice_mem 3", "+\\stop_voice_mem"}},
        {"power",
         [](TRigControl &r) {
             r.PowerOff();
             r.PowerStandby();
         },
         {"+\\set_powerstat 0", "+\\set_powerstat 2"}},
        {"raw", [](TRigControl &r) { r.SendRawCommand(QStringLiteral("+\\get_level STRENGTH")); },
         {"+\\get_level STRENGTH"}},
        // A line break would make a second command of the rest: nothing goes.
        {"set_mode line break",
         [](TRigControl &r) {
             // The refused calls return false and leave the queue untouched. The valid call at the
             // end shows that a refusal does not block later commands.
             EXPECT_FALSE(r.SetModePass({QStringLiteral("USB\n+\\set_powerstat 0"), 2400, {}}));
             EXPECT_FALSE(r.SetModePass({QStringLiteral("USB\r"), 2400, {}}));
             EXPECT_TRUE(r.SetModePass({QStringLiteral("LSB"), 2400, {}}));
         },
         {"+\\set_mode LSB 2400"}},
        {"voice line break",
         [](TRigControl &r) {
             EXPECT_FALSE(r.SendVoiceMemory(QStringLiteral("1\r\n+\\set_ptt 1")));
             // A lone line feed is refused as well, even with no text behind it.
             EXPECT_FALSE(r.SendVoiceMemory(QStringLiteral("\n")));
             EXPECT_TRUE(r.SendVoiceMemory(QStringLiteral("2")));
         },
         {"+\\send_voice_mem 2"}},
    };
    // Each row gets its own client, so offsets and flags set by one row cannot change the texts of
    // the next.
    for (const TQueueCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRigControl rig;
        c.call(rig);
        EXPECT_EQ(rig.GetCommandQueue(), c.queued);
        // Queueing does not change the state: it stays at 1, from which a tick sends the next
        // command.
        EXPECT_EQ(rig.GetState(), 1);
    }
    TRigControl rig;
    // Switching on bypasses the queue: it moves the state to 8, and the next tick sends the
    // command from there.
    rig.PowerOn();
    EXPECT_TRUE(rig.GetCommandQueue().isEmpty());
    EXPECT_EQ(rig.GetState(), 8);
}

TEST(RigControlCommands, FrequencyTextAndOffsets)
{
    // Whole values get neither a decimal point nor an exponent, even at 1e20, while a real
    // fraction such as 1836.5 is kept. The tiny excess in 7074100.000000001 is dropped.
    const std::pair<double, const char *> cases[] = {
        {14074000, "14074000"}, {1296000000, "1296000000"}, {7074100.000000001, "7074100"},
        {1836.5, "1836.5"},     {0, "0"},                   {1e20, "100000000000000000000"},
    };
    for (const auto &[hz, text] : cases)
        EXPECT_EQ(TRigControl::FormatRigFreq(hz), QString::fromLatin1(text)) << hz;

    TRigControl rig;
    // The receive offset is in MHz and is added to the frequency read, so with 0 read it gives 0 +
    // 116 MHz, or 116000 kHz.
    rig.RXOffset = 116;
    EXPECT_EQ(rig.GetFreqMHz(), 116); // no frequency yet: the offset alone
    EXPECT_EQ(rig.GetFreqKHz(), 116000);
}

TEST(RigControlCommands, PasswordMaskedInTheSettingsBlock)
{
    // Covers the short option, the form with an equals sign and a quoted value. The quoted "a b"
    // is replaced as one value together with its quotes; text without a password comes back
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"-m 1 -A secret -t 4532", "-m 1 -A *** -t 4532"},
        {"--password=secret -m 1", "--password=*** -m 1"},
        {"-m 1 --password \"a b\"", "-m 1 --password ***"},
        {"-m 2 -r /dev/ttyUSB0", "-m 2 -r /dev/ttyUSB0"},
    };
    for (const auto &[args, masked] : cases)
        EXPECT_EQ(TRigControl::MaskPassword(QString::fromLatin1(args)), QString::fromLatin1(masked)) << args;
}

// A stand-in for rigctld that records its arguments and stays up.
class RigControlStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        script = QDir(dir.path()).filePath(QStringLiteral("fake-rigctld"));
        // Writes one argument per line to a file named after the script itself. The exec replaces
        // the shell with sleep, so the process the client started is the one that stays up and no
        // child is left behind when it is ended.
        WriteScript(QStringLiteral("printf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 60\n"));
    }

    // Can be called again to replace the script, because the file is truncated. It is closed
    // before use, since Linux refuses to run a file still open for writing.
    void WriteScript(const QString &body)
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList RecordedArgs()
    {
        // The script runs on its own, and the shell creates the file before printf fills it, so
        // the wait is for content and not mere existence. A timeout or a failed open gives an
        // empty list.
        QFile f(script + QStringLiteral(".args"));
        if (!QTest::qWaitFor([&] { return f.exists() && f.size() > 0; }) || !f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void Prepare(TRigControl &rig, int rigId, const QString &args)
    {
        rig.RigCtldPath = script;
        rig.RigCtldArgs = args;
        rig.RigId = rigId;
        rig.RigCtldHost = QStringLiteral("127.0.0.1");
        rig.RigCtldPort = closed.Port(); // nothing answers there
        rig.StartWaitMs = 100;
        rig.ConnectStepMs = 1;
    }

    QTemporaryDir dir;
    QString script;
    TClosedLoopbackPort closed;
};

// The argument text given to the client and the separate arguments the script must have received.
struct TStartCase
{
    int rigId;
    bool powerOn;
    const char *args;
    QStringList recorded;
};

TEST_F(RigControlStartTest, AutoPowerOnArgumentAboveModel10)
{
    // The option is added above model 10 when power-on is wanted, and an auto_power_on setting
    // already in the text wins. The quotes in the first row keep the path with its space in one
    // argument.
    const TStartCase cases[] = {
        {11, true, "-m 11 -r \"/dev/my rig\"", {"-m", "11", "-r", "/dev/my rig", "-C", "auto_power_on=1"}},
        {10, true, "-m 10", {"-m", "10"}},
        {11, false, "-m 11", {"-m", "11"}},
        {11, true, "-m 11 -C auto_power_on=0", {"-m", "11", "-C", "auto_power_on=0"}},
    };
    for (const TStartCase &c : cases) {
        SCOPED_TRACE(c.args);
        // Without this, RecordedArgs would find the file of the previous row at once and compare
        // old arguments.
        QFile::remove(script + QStringLiteral(".args"));
        TRigControl rig;
        Prepare(rig, c.rigId, QString::fromLatin1(c.args));
        rig.RigPowerOn = c.powerOn;
        // Connect fails because the port is closed, but by then the script has been started, which
        // is what this test needs.
        EXPECT_FALSE(rig.Connect());
        EXPECT_EQ(rig.LastError, QStringLiteral("Could not connect to rigctld"));
        EXPECT_EQ(RecordedArgs(), c.recorded);
        // The member keeps the longer text.
        EXPECT_EQ(rig.RigCtldArgs.contains(QLatin1String("auto_power_on=1")),
                  c.recorded.contains(QLatin1String("auto_power_on=1")));
    }
}

TEST_F(RigControlStartTest, DaemonThatCannotStartOrEndsAtOnce)
{
    TRigControl missing;
    Prepare(missing, 1, QStringLiteral("-m 1"));
    // A program that cannot be started must give a message of its own, not the one for a failed
    // connection; its wording is left open.
    missing.RigCtldPath = QDir(dir.path()).filePath(QStringLiteral("no-such-rigctld"));
    EXPECT_FALSE(missing.Connect());
    EXPECT_FALSE(missing.LastError.isEmpty());
    EXPECT_NE(missing.LastError, QStringLiteral("Could not connect to rigctld"));

    // Replaces the script from SetUp with one that ends at once; its exit code must turn up in the
    // message.
    WriteScript(QStringLiteral("exit 3\n"));
    TRigControl ends;
    Prepare(ends, 1, QStringLiteral("-m 1"));
    ends.StartWaitMs = 5000; // returns as soon as the script has ended
    EXPECT_FALSE(ends.Connect());
    EXPECT_EQ(ends.LastError, QStringLiteral("rigctld ended at once (exit code 3)"));
}

} // namespace
