/*
 * Checks the plain start window and the command line handling. The window tests find the actions
 * by object name and trigger them, while a TMessageDlgRecorder takes the place of the message
 * boxes, so that their texts can be read back and their answers scripted. Two tests call the
 * argument functions directly. The last one runs the built program as a child process and expects
 * the same version line that the About box shows.
 */
#include "app/CommandLine.h"
#include "app/StartWindow.h"
#include "platform/ui/MessageDlgRecorder.h"

#include <QAction>
#include <QMenuBar>
#include <QProcess>
#include <gtest/gtest.h>

TEST(StartWindow, IsTheHavrikMainWindowWithItsNamedComponents)
{
    TfrmStartWindow window;
    window.show();
    EXPECT_EQ(window.objectName(), "frmStartWindow");
    EXPECT_EQ(window.windowTitle(), "HAVRIK");
    EXPECT_NE(window.findChild<QMenuBar *>(), nullptr);
    EXPECT_NE(window.findChild<QAction *>("acAbout"), nullptr);
    EXPECT_NE(window.findChild<QAction *>("acExit"), nullptr);
}

TEST(StartWindow, AboutShowsTheVersionLine)
{
    TfrmStartWindow window;
    window.show();
    TMessageDlgRecorder recorder;
    window.findChild<QAction *>("acAbout")->trigger();
    ASSERT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(recorder.Last().Caption, "Info ...");
    EXPECT_EQ(recorder.Last().Text, "Havrik Ver:3.4.0_Win Date:2026-11-21");
    EXPECT_EQ(recorder.Last().DlgType, mtInformation);
    EXPECT_EQ(recorder.Last().Buttons, mbOK);
}

TEST(StartWindow, ExitClosesOnlyOnYes)
{
    TfrmStartWindow window;
    window.show();
    QAction *exit = window.findChild<QAction *>("acExit");
    ASSERT_NE(exit, nullptr);
    // The answers are used up in order: mrNo for the first trigger, mrYes for the second. One
    // recorder serves both, so its call count goes on from 1 to 2.
    TMessageDlgRecorder recorder{mrNo, mrYes};

    exit->trigger();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(recorder.Last().Caption, "Question ...");
    EXPECT_EQ(recorder.Last().Text, "Do you want to close HAVRIK?");
    EXPECT_EQ(recorder.Last().DlgType, mtConfirmation);
    EXPECT_EQ(recorder.Last().Buttons, mbYesNo);

    exit->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(recorder.Calls().size(), 2u);
}

TEST(CommandLine, VersionOptionInAnyLetterCase)
{
    // Letter case is ignored, but dashes and the whole word count: --VeRsIoN matches, while
    // -version, --versions and a bare v do not. The option need not come first, as the case after
    // --debug=1 shows.
    const std::pair<QStringList, bool> cases[] = {
        {{"-v"}, true},
        {{"-V"}, true},
        {{"--version"}, true},
        {{"--VeRsIoN"}, true},
        {{"--debug=1", "-v"}, true},
        {{}, false},
        {{"-version"}, false},
        {{"--versions"}, false},
        {{"v"}, false},
        {{"-h"}, false},
        {{"sqlite", "log.havrik"}, false},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(HasVersionOption(arguments), expected) << arguments.join(' ').toStdString();
}

TEST(CommandLine, ProgramArgumentsLeaveOutTheProgramName)
{
    char program[] = "havrik";
    char first[] = "--debug=1";
    char second[] = "-v";
    // As in a real argv a null pointer closes the list; the count of 3 includes the program name
    // but not that pointer.
    char *argv[] = {program, first, second, nullptr};
    EXPECT_EQ(ProgramArguments(3, argv), QStringList({"--debug=1", "-v"}));
}

TEST(Program, VersionOptionPrintsTheVersionLineWithoutAWindow)
{
    for (const char *option : {"--version", "-v", "-V", "--VERSION"}) {
        SCOPED_TRACE(option);
        QProcess process;
        // A platform that does not exist: creating the application object
        // (and so any window) would end the program with an error.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "havrik-no-such-platform");
        process.setProcessEnvironment(environment);
        process.start(HAVRIK_BINARY, {option});
        // Exit code and output are read once the process has ended. A program that hangs fails
        // here after 10 seconds instead of blocking the run.
        ASSERT_TRUE(process.waitForFinished(10000)) << process.errorString().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardOutput(), "Havrik Ver:3.4.0_Win Date:2026-11-21\n");
        EXPECT_EQ(process.readAllStandardError(), "");
    }
}
