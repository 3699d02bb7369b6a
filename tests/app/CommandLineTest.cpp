/*
 * Tests command line handling at two levels. The first tests call the option functions directly
 * with argument lists. The others start the built program through RunProgram and compare its exit
 * code, output and error text byte for byte. A TTempConfigDir made before each start keeps these
 * runs out of the user's own configuration.
 */
#include "app/CommandLine.h"
#include "tests/support/TempConfigDir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(CommandLine, OptionsInAnyLetterCase)
{
    struct Case
    {
        QStringList Arguments;
        bool Version, Help, Debug;
    };
    // The negative cases show that the whole argument must match: "-version" with one dash,
    // "--versions" and a bare "v" set nothing. "--debug=1" shows that the debug option is also
    // recognised with a value.
    const Case cases[] = {
        {{"-v"}, true, false, false},
        {{"-V"}, true, false, false},
        {{"--VeRsIoN"}, true, false, false},
        {{"--debug=1", "-v"}, true, false, true},
        {{"-H"}, false, true, false},
        {{"--HELP", "--version"}, true, true, false},
        {{"--DEBUG"}, false, false, true},
        {{}, false, false, false},
        {{"-version"}, false, false, false},
        {{"--versions"}, false, false, false},
        {{"v"}, false, false, false},
        {{"sqlite", "log.havrik"}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        EXPECT_EQ(HasVersionOption(c.Arguments), c.Version);
        EXPECT_EQ(HasHelpOption(c.Arguments), c.Help);
        EXPECT_EQ(HasDebugOption(c.Arguments), c.Debug);
    }
}

TEST(CommandLine, ProgramArgumentsLeaveOutTheProgramName)
{
    char program[] = "havrik";
    char first[] = "--debug=1";
    char second[] = "-v";
    // Laid out as main receives it: the count of 3 includes the program name but not the closing
    // null pointer.
    char *argv[] = {program, first, second, nullptr};
    EXPECT_EQ(ProgramArguments(3, argv), QStringList({"--debug=1", "-v"}));
}

namespace {

struct TRun
{
    // Stays -1 when the program does not start or finish in time, so a comparison with 0 fails.
    int ExitCode = -1;
    QByteArray Out, Err;
};

// The temporary configuration folder of the test reaches the program through
// the environment.
TRun RunProgram(const QStringList &arguments)
{
    QProcess process;
    // A platform that does not exist: creating the application object (and
    // so any window) would end the program with an error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "havrik-no-such-platform");
    process.setProcessEnvironment(environment);
    process.start(HAVRIK_BINARY, arguments);
    TRun run;
    // Waits up to 10 seconds. On a timeout the output is left empty, and the QProcess destructor
    // kills a program that still runs.
    if (!process.waitForFinished(10000))
        return run;
    // A crash is reported as -2, because exitCode is not valid unless the program ended normally.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// Shared by all the program tests, and also the first line of the help text, so a change of the
// program's version line is followed here once.
const QByteArray cVersionLine = "Havrik Ver:3.4.0_Win Date:2026-11-21\n";

} // namespace

TEST(Program, VersionAndHelpPrintWithoutAWindow)
{
    TTempConfigDir config;
    const QByteArray help = cVersionLine
                            + "\n"
                              "-h     --help           Print this help and exit\n"
                              "-r KEY --remote=KEY     Start with remote mode KEY= one of J,M,K\n"
                              "                        (for KEY see: NewQSO shortcut keys)\n"
                              "-v     --version        Print version and exit\n"
                              "       --debug=NR       Set debug level to NR\n"
                              "\n"
                              "Debug level NRs:\n"
                              "     0  No debug messages\n"
                              "     1  All debug messages\n"
                              "     2  All debug messages + some additional RBNmonitor & DXCluster debugs\n"
                              "Negative values can be combined (binary bitwise OR)\n"
                              "    -2  AdifImport & ImportProgress debug messages\n"
                              "    -4  Wsjtx remote & Worked grids debug messages\n"
                              "    -8  CW keying & TRXControl debug messages\n"
                              "   -16  Grayline map RBN debug messages\n"
                              "\n";
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"--version"}, cVersionLine},
        {{"-V"}, cVersionLine},
        {{"--help"}, help},
        {{"-H"}, help},
        {{"--help", "--version"}, cVersionLine},
    };
    // Of both options together the version wins: the last case expects the version line alone,
    // although HasHelpOption is true for the same arguments.
    for (const auto &[arguments, expected] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, expected);
        EXPECT_EQ(run.Err, "");
    }
}

TEST(Program, DebugSendsTheOutputToTheConsoleLogEmptiedAtEachStart)
{
    TTempConfigDir config;
    // The file name is appended without a separator, so ConfigDir() has to end with one.
    const QString log = config.ConfigDir() + QStringLiteral("havrik-console.log");
    // Both starts share one configuration folder, so the second finds the log of the first.
    // Appending would leave the line there twice and fail the comparison.
    for (int start = 0; start < 2; ++start) {
        const TRun run = RunProgram({"--version", "--debug"});
        EXPECT_EQ(run.ExitCode, 0);
        // With debug on, the version line goes to the log file and standard output stays empty.
        EXPECT_EQ(run.Out, "");
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), cVersionLine); // once, not appended to the first start's
    }
}
