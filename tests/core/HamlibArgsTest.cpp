// Arguments of the hamlib daemons, their model listings and the serial-port
// ordering; the generated lines are also fed to the real dummy daemons.
#include "core/HamlibArgs.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/Requirement.h"
#include "tests/support/TempConfigDir.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// The smallest settings that give a line at all, since an empty model makes the whole line empty.
// The cases below change single fields of it.
THamlibCtldSettings WithModel()
{
    THamlibCtldSettings s;
    s.Model = S("1");
    return s;
}

// The blanks are part of the expected text. The extra arguments are always followed by one blank,
// even when empty, so "-m 1 " plus nothing plus " " ends in two. The speed part brings its own
// trailing blank and the --set-conf part its own leading one.
TEST(HamlibArgs, ExactTextOfEachPart)
{
    struct TCase
    {
        const char *name;
        THamlibCtldSettings settings;
        const char *expected;
    };
    // Gives each case a fresh copy with its changes applied, so no case inherits a setting from
    // another.
    auto with = [](auto change) {
        THamlibCtldSettings s = WithModel();
        change(s);
        return s;
    };
    const TCase cases[] = {
        {"model only", WithModel(), "-m 1  "},
        {"empty model wins over everything", with([](auto &s) {
             // Everything else is filled in to show that none of it leaks out once the model is
             // missing.
             s.Model.clear();
             s.Device = S("/dev/ttyUSB0");
             s.SerialSpeed = 4;
             s.Parity = 1;
             s.LocalOnly = true;
         }),
         ""},
        {"device port local extra", with([](auto &s) {
             s.Device = S("/dev/ttyUSB0");
             s.Port = S("4532");
             s.LocalOnly = true;
             s.ExtraArgs = S("-vvv");
         }),
         "-m 1 -r /dev/ttyUSB0 -t 4532 -T 127.0.0.1 -vvv "},
        {"blank device and port are left out", with([](auto &s) {
             // Fields with blanks only count as unset; otherwise -r or -t would stand without a
             // value and swallow the next option.
             s.Device = S("  ");
             s.Port = S(" ");
         }),
         "-m 1  "},
        {"speed 9600 and parity None", with([](auto &s) {
             // The numbers are positions in a selection list, not the values themselves: speed
             // item 4 is 9600 and parity item 1 is None.
             s.SerialSpeed = 4;
             s.Parity = 1;
         }),
         "-m 1  -s 9600  --set-conf=serial_parity=None"},
        {"lowest and highest speed", with([](auto &s) { s.SerialSpeed = 9; }), "-m 1  -s 115200 "},
        {"stop bits item 1 is 0", with([](auto &s) { s.StopBits = 1; }), "-m 1   --set-conf=stop_bits=0"},
        {"stop bits item 3 is 2", with([](auto &s) { s.StopBits = 3; }), "-m 1   --set-conf=stop_bits=2"},
        {"every item, joined by commas", with([](auto &s) {
             // Each item maps to its own text: data bits 4 means 8, stop bits 2 means 1. All of
             // them share one --set-conf option, in a fixed order and joined by commas.
             s.SerialSpeed = 1;
             s.DataBits = 4;
             s.StopBits = 2;
             s.Parity = 3;
             s.HandShake = 2;
             s.Dtr = 2;
             s.Rts = 3;
         }),
         "-m 1  -s 1200  --set-conf=data_bits=8,stop_bits=1,serial_parity=Even,serial_handshake=XONXOFF,"
         "dtr_state=ON,rts_state=OFF"},
        {"last items of each list", with([](auto &s) {
             // The highest valid positions, paired with the out-of-range case below: data bits 5
             // still gives 9, while 6 adds nothing.
             s.DataBits = 5;
             s.Parity = 5;
             s.HandShake = 3;
             s.Dtr = 1;
             s.Rts = 1;
         }),
         "-m 1   --set-conf=data_bits=9,serial_parity=Space,serial_handshake=Hardware,dtr_state=Unset,"
         "rts_state=Unset"},
        {"items out of range add nothing", with([](auto &s) {
             // A position that is negative or past the end is dropped without an error, so a
             // damaged setting cannot index outside a list.
             s.SerialSpeed = 10;
             s.DataBits = 6;
             s.StopBits = 5;
             s.Parity = -1;
             s.HandShake = 4;
             s.Dtr = 4;
             s.Rts = 99;
         }),
         "-m 1  "},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(RigctldSerialArgs(c.settings), S(c.expected)) << c.name;
}

// The address may follow -T after a blank, be attached to it, or use the long option. The test is
// case-sensitive, since lower-case -t is the port.
TEST(HamlibArgs, ListenAddressInExtraArguments)
{
    EXPECT_TRUE(HamlibArgsHaveListenAddress(S("-T 0.0.0.0")));
    EXPECT_TRUE(HamlibArgsHaveListenAddress(S("-vv -T192.168.1.2")));
    EXPECT_TRUE(HamlibArgsHaveListenAddress(S("--listen-addr=::")));
    EXPECT_FALSE(HamlibArgsHaveListenAddress(S("")));
    EXPECT_FALSE(HamlibArgsHaveListenAddress(S("-vvv -t 4532")));
}

// Gives TdmUtils a temporary configuration, so the argument lines are built from stored keys and
// not from a settings object.
class HamlibSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        ConfigIni = Ini.get();
    }
    // Clears the global before Ini is destroyed, as it does not own the object.
    void TearDown() override { ConfigIni = nullptr; }
    void Set(const char *section, const char *key, const QString &value)
    {
        ConfigIni->WriteString(S(section), S(key), value);
    }

    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    TdmUtils Utils;
};

TEST_F(HamlibSettingsTest, SectionsAndKeysOfRigAndRotator)
{
    // Nothing has been written yet, so there is no model and the line is empty.
    EXPECT_EQ(Utils.RigctldArguments(1), QString()) << "no model configured";
    Set("TRX2", "model_win", S("3073"));
    Set("TRX2", "device_win", S("/dev/ttyUSB1"));
    Set("TRX2", "RigCtldPort_win", S("4534"));
    Set("TRX2", "ExtraRigCtldArgs_win", S("-vv"));
    Set("TRX2", "SerialSpeed_win", S("8"));
    Set("TRX2", "DTR_win", S("3"));
    Set("TRX2", "model", S("9999")); // keys without "_win" are not read
    // The number passed in selects the section, here TRX2. No listen address is set anywhere, and
    // the extra arguments name none, so the loopback address is added. Speed item 8 becomes 57600
    // and DTR item 3 becomes OFF.
    EXPECT_EQ(Utils.RigctldArguments(2),
              S("-m 3073 -r /dev/ttyUSB1 -t 4534 -T 127.0.0.1 -vv -s 57600  --set-conf=dtr_state=OFF"));

    Set("ROT1", "model_win", S("601"));
    Set("ROT1", "RotCtldPort_win", S("4533"));
    Set("ROT1", "RigCtldPort_win", S("1111")); // the rig's key is not the rotator's
    Set("ROT1", "ExtraRotCtldArgs_win", S("-T 0.0.0.0"));
    EXPECT_EQ(Utils.RotctldArguments(1), S("-m 601 -t 4533 -T 0.0.0.0 ")) << "the user's address is kept alone";
}

// Starts program with the line generate makes for a port (retried on a new
// port when another program takes the first) and asks it one question.
void ExpectDaemonAnswers(const QString &program, const std::function<QString(uint16_t)> &generate,
                         const QByteArray &question)
{
    QTemporaryDir dir;
    TChildProcess daemon;
    uint16_t port = 0;
    QString arguments;
    // The lambda runs again for each port that is tried, so arguments holds the line of the last
    // attempt for the failure messages.
    const TRequirement started = StartOnFreeLoopbackPort(
        daemon, program,
        [&](uint16_t p) {
            arguments = generate(p);
            return SplitHamlibArguments(arguments);
        },
        dir.filePath(S("log")), port);
    // Leaves only this helper; the loop in the calling test goes on with the next daemon.
    ASSERT_TRUE(started.IsReady()) << started.message << " " << arguments.toStdString();
    const QByteArray answer = AskLoopbackDaemon(port, question);
    EXPECT_FALSE(answer.isEmpty()) << arguments.toStdString();
    // Hamlib daemons report an error as RPRT with a negative number. Any other non-empty reply
    // shows that the daemon took the line and serves its model.
    EXPECT_FALSE(answer.startsWith("RPRT -")) << answer.constData();
    daemon.Kill();
}

TEST_F(HamlibSettingsTest, RealDummyDaemonsAcceptTheGeneratedLine)
{
    const QString rigctld = TChildProcess::FindProgram({S("rigctld")});
    const QString rotctld = TChildProcess::FindProgram({S("rotctld")});
    // Both daemons are needed, so one missing program is enough to leave the test before the loop.
    HAVRIK_REQUIRE(rigctld.isEmpty() || rotctld.isEmpty()
                       ? TRequirement::Missing("rigctld/rotctld not installed (package libhamlib-utils)")
                       : TRequirement::Ready());

    const struct
    {
        QString Program;
        const char *Section, *PortKey, *Speed, *Expected;
        // A member pointer lets one loop drive both generators. Speed is a list position as in the
        // settings: 4 gives 9600 and 6 gives 19200.
        QString (TdmUtils::*Generate)(int) const;
        QByteArray Question;
    } daemons[] = {
        {rigctld, "TRX1", "RigCtldPort_win", "4", "-m 1 -t %1 -T 127.0.0.1  -s 9600 ", &TdmUtils::RigctldArguments, "f\n"},
        {rotctld, "ROT1", "RotCtldPort_win", "6", "-m 1 -t %1 -T 127.0.0.1  -s 19200 ", &TdmUtils::RotctldArguments, "p\n"},
    };
    for (const auto &d : daemons) {
        SCOPED_TRACE(d.Section);
        Set(d.Section, "model_win", S("1"));
        Set(d.Section, "SerialSpeed_win", S(d.Speed));
        ExpectDaemonAnswers(
            d.Program,
            [&](uint16_t port) {
                // The generator reads the port from the configuration, so it must be stored before
                // the call. A retry simply overwrites it.
                Set(d.Section, d.PortKey, QString::number(port));
                const QString line = (Utils.*d.Generate)(1);
                // %1 is replaced by the port of this attempt, so the exact line is checked on
                // every try.
                EXPECT_EQ(line, S(d.Expected).arg(port));
                return line;
            },
            d.Question);
    }
}

QStringList Items(const QComboBox &combo)
{
    QStringList r;
    for (int i = 0; i < combo.count(); ++i)
        r << combo.itemText(i);
    return r;
}

TEST(HamlibModels, FixedColumnListing)
{
    // Only lines that begin with a number become entries: the header, the continuation line and
    // the empty line are skipped. The line for 29 ends before the model column and must still be
    // accepted.
    const QStringList listing = {
        S(" Rig #  Mfg                    Model                   Version         Status      Macro"),
        S("     1  Hamlib                 Dummy                   20221128.0      Stable      RIG_MODEL_DUMMY"),
        S("       continuation line without an id"),
        S(""),
        S("  3073  Icom                   IC-7300                 20221111.0      Stable      RIG_MODEL_IC7300"),
        S("    29  Short"),
    };
    QComboBox combo;
    ParseModelList(S("3073"), listing, &combo);
    // Each entry is number, maker and model, each followed by a blank. With no model the last two
    // blanks meet, as in "29 Short  ".
    EXPECT_EQ(Items(combo), (QStringList{S("1 Hamlib Dummy "), S("3073 Icom IC-7300 "), S("29 Short  ")}));
    EXPECT_EQ(combo.currentText(), S("3073 Icom IC-7300 "));

    QComboBox none;
    ParseModelList(S("42"), listing, &none);
    // A model that is not in the list leaves nothing selected, so no other rig is shown by
    // mistake.
    EXPECT_EQ(none.currentIndex(), -1);
    ParseModelList(S("1"), {listing.first()}, &none); // header only
    // The parser adds to the combo and does not clear it: the three entries of the first call
    // remain and the header adds none.
    EXPECT_EQ(none.count(), 3);

    TdmUtils utils;
    // The model is the text before the first blank. Without a blank the result is empty, even if
    // the text is a plain number.
    EXPECT_EQ(utils.RigModelFromComboItem(S("3073 Icom IC-7300 ")), S("3073"));
    EXPECT_EQ(utils.RigModelFromComboItem(S("3073")), QString());
}

TEST(HamlibModels, RealListerHoldsTheDummyModel)
{
    const QString rigctld = TChildProcess::FindProgram({S("rigctld")});
    HAVRIK_REQUIRE(rigctld.isEmpty() ? TRequirement::Missing("rigctld not installed (package libhamlib-utils)")
                                     : TRequirement::Ready());
    TdmUtils utils;
    QComboBox combo;
    // Shows that filling from a program clears old entries, which ParseModelList alone does not
    // do.
    combo.addItem(S("stale"));
    utils.FillRigModelCombo(S("1"), rigctld, &combo);
    // A loose lower bound, because the number of models depends on the installed hamlib.
    EXPECT_GT(combo.count(), 100);
    EXPECT_FALSE(Items(combo).contains(S("stale")));
    EXPECT_EQ(combo.currentText(), S("1 Hamlib Dummy "));
    EXPECT_EQ(utils.RigModelFromComboItem(combo.currentText()), S("1"));

    QComboBox missing;
    // A lister that cannot be started leaves an empty combo without a selection and raises
    // nothing.
    utils.FillRigModelCombo(S("1"), S("/nonexistent/rigctld"), &missing);
    EXPECT_EQ(missing.count(), 0);
    EXPECT_EQ(missing.currentIndex(), -1);
}

TEST(HamlibSerialPorts, OrderAndConfiguredPortKept)
{
    QStringList names = {S("COM10"), S("COM2"), S("COM1"), S("com2"), S("LPT"), S("COM3")};
    SortSerialPortNames(names);
    // Numbers are compared by value, so COM2 comes before COM10. Names that differ only in case
    // stay together, and a name without a number goes last.
    EXPECT_EQ(names, (QStringList{S("COM1"), S("COM2"), S("com2"), S("COM3"), S("COM10"), S("LPT")}));
    QStringList unix = {S("/dev/ttyUSB1"), S("/dev/ttyS10"), S("/dev/ttyUSB0")};
    SortSerialPortNames(unix);
    // The number decides before the text: ttyUSB1 precedes ttyS10 although "ttyS" sorts before
    // "ttyUSB".
    EXPECT_EQ(unix, (QStringList{S("/dev/ttyUSB0"), S("/dev/ttyUSB1"), S("/dev/ttyS10")}));

    QStringList listed = {S("stale")};
    ListSerialPortsInto(listed);
    EXPECT_FALSE(listed.contains(S("stale")));
    // The real ports of the machine are unknown, so the test only requires that sorting the list
    // again changes nothing.
    QStringList sorted = listed;
    SortSerialPortNames(sorted);
    EXPECT_EQ(listed, sorted);

    TdmUtils utils;
    QComboBox combo;
    // A configured port that is not present is appended and selected, so that opening the settings
    // with the device unplugged does not lose it.
    utils.FillSerialPortCombo(S("/dev/havrik-unplugged"), &combo);
    ASSERT_GE(combo.count(), 1);
    EXPECT_EQ(combo.itemText(combo.count() - 1), S("/dev/havrik-unplugged"));
    EXPECT_EQ(combo.currentText(), S("/dev/havrik-unplugged"));
    // One more than the ports listed above, which expects that none is plugged in or removed
    // between the two calls.
    EXPECT_EQ(combo.count(), listed.size() + 1);
}

} // namespace
