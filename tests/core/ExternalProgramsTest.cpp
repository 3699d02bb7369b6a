// Finding and starting outside programs, user scripts, editors, viewers and
// web pages. No real browser or editor is started: the launcher and the
// desktop's URL handler are replaced by recorders (only the script test
// runs /bin/sh for real).
#include "core/CommandWords.h"
#include "core/MyIni.h"
#include "core/ProgramStartError.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/support/TempConfigDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Decodes UTF-8, so the two bytes of the letter in "ÖK1" become one character; the callsign test
// counts on this when it expects a single underscore for it.
QString S(const char *text) { return QString::fromUtf8(text); }

// Replaces the whole content of an existing file. A failed ASSERT leaves only this helper, so the
// calling test goes on and fails later at its own checks.
void WriteFile(const QString &path, const QByteArray &content, bool executable = false)
{
    // Missing parent folders are made first, because opening a file for writing does not create
    // them. This lets a test name a deep path such as opt/hamlib-4.6/bin/rigctld directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // The execute bits are added to the permissions the file already has, so it stays readable and
    // writable. Without the flag the file exists but is no program, which several search tests
    // rely on.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// What one call of the launcher was asked to start. The values are copied out of the QProcess, so
// tests can check them after that object is gone.
struct TLaunch
{
    QString Program;
    QStringList Arguments;
    QString WorkingFolder;
    bool Wait = false;
};

// Points every configurable search folder into a temporary tree and records starts and opened URLs
// instead of performing them. PATH stays that of the machine, so lookups can still reach real
// programs such as sh.
class ExternalProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        // ConfigIni is a global that does not own the object. TearDown has to clear it, because
        // Ini is destroyed with the fixture right after and the pointer would dangle into the next
        // test.
        ConfigIni = Ini.get();
        // Only notes the request and starts nothing. A test that needs a real start, or a real
        // failure to start, sets ProgramLauncher to nullptr.
        Utils.ProgramLauncher = [this](QProcess &p, bool wait) {
            Launches.push_back({p.program(), p.arguments(), p.workingDirectory(), wait});
        };
        Utils.UrlOpener = [this](const QUrl &url) { Urls.push_back(url); };
        // These folders do not exist yet. A test creates just the programs it wants found, so what
        // is installed in the machine's own folders cannot decide the result.
        Utils.OwnProgramFolder = Path("own");
        Utils.ProgramPackageRoots = QStringList{Path("opt")};
        Utils.StandardProgramFolders = QStringList{Path("usr/bin")};
        // The folder ends with a slash, and expected paths such as home/call_data/ok1_dl1abc are
        // built on that.
        Utils.HomeFolder = [this] { return Path("home/"); };
    }
    void TearDown() override { ConfigIni = nullptr; }

    // Only builds the name, nothing is created, so it also serves for files that must be missing.
    QString Path(const QString &relative) const { return Tmp.path() + QLatin1Char('/') + relative; }
    // Creates an executable stub script and returns its absolute path. With the recorder in place
    // the stub is never run; it only has to pass the check for an executable file.
    QString Program(const QString &relative)
    {
        WriteFile(Path(relative), "#!/bin/sh\n", true);
        return Path(relative);
    }

    // Declared before Ini, so it is destroyed after it and the configuration folder outlives the
    // object that uses its files.
    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    QTemporaryDir Tmp;
    TdmUtils Utils;
    std::vector<TLaunch> Launches;
    std::vector<QUrl> Urls;
};

// Quotes group characters but do not end a word: x"y z"w has no blank outside the quotes and gives
// the single word "xy zw". A quoted empty string is a word of its own, while a blank line gives no
// words. A quote left open takes the rest of the line.
TEST(CommandWordsTest, SplitsWordsLikeTheUserMeantThem)
{
    struct TCase
    {
        const char *line;
        QStringList words;
    } cases[] = {
        {"prog -a \"two words\" b", {S("prog"), S("-a"), S("two words"), S("b")}},
        {"a \"\" b", {S("a"), QString(), S("b")}},
        {"\"\"", {QString()}},
        {"  a\t b\r\nc  ", {S("a"), S("b"), S("c")}},
        {"x\"y z\"w", {S("xy zw")}},
        {"\"unclosed rest", {S("unclosed rest")}},
        {"", {}},
        {"   ", {}},
        // Shell characters are plain text of a word.
        {"tool;rm -rf $(id) `x`", {S("tool;rm"), S("-rf"), S("$(id)"), S("`x`")}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SplitCommandWords(S(c.line)), c.words) << c.line;
}

// Lets an unquoted program path contain blanks. For "/opt/My Tools/run -x" the prefix "/opt/My"
// does not resolve, the longer "/opt/My Tools/run" does, and what remains is split into arguments.
TEST(CommandWordsTest, ProgramIsTheShortestPrefixThatResolves)
{
    const QString tool = S("/opt/My Tools/run");
    // Knows exactly one program and answers with an empty string for any other name, which is how
    // a resolver says "not found".
    const TProgramResolver resolver = [&](const QString &name) { return name == tool ? name : QString(); };
    struct TCase
    {
        const char *line;
        bool ok;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"/opt/My Tools/run", true, tool, {}},
        {"  /opt/My Tools/run  ", true, tool, {}},
        {"/opt/My Tools/run -x \"a b\"", true, tool, {S("-x"), S("a b")}},
        {"\"/opt/My Tools/run\" -x", true, tool, {S("-x")}},
        {"missing -x y", false, S("missing"), {S("-x"), S("y")}},
        {"   ", false, QString(), {}},
    };
    for (const TCase &c : cases) {
        // Both outputs start with stale content to show that they are overwritten in every case,
        // also on failure. A blank line leaves both empty; "missing -x y" returns false but still
        // reports its first word as the program and the rest as arguments.
        QString program = S("stale");
        QStringList arguments{S("stale")};
        EXPECT_EQ(SplitQuotedArgs(S(c.line), resolver, program, arguments), c.ok) << c.line;
        EXPECT_EQ(program, c.program) << c.line;
        EXPECT_EQ(arguments, c.arguments) << c.line;
    }
    // Replacement works on words that are already split, so the blank in the value cannot make a
    // new argument. Each occurrence counts: "%f%f" becomes the path twice within one word.
    EXPECT_EQ(ReplaceInArgs({S("--file=%f"), S("%f%f"), S("x")}, S("%f"), S("/tmp/a b.tq8")),
              (QStringList{S("--file=/tmp/a b.tq8"), S("/tmp/a b.tq8/tmp/a b.tq8"), S("x")}));
    // An empty placeholder must leave the list as it is, since an empty string would otherwise
    // match at every position.
    EXPECT_EQ(ReplaceInArgs({S("%f")}, QString(), S("v")), QStringList{S("%f")});
}

// Builds the search order from its weak end: each step adds a file in a place that ranks higher
// and expects it to win over those created before. The steps therefore cannot be reordered freely.
TEST_F(ExternalProgramTest, LocateExternalProgramSearchOrder)
{
    const QString missing = S("havrik-no-such-program-4711");
    // A name found nowhere comes back unchanged, not empty, unlike with ResolveProgramPath.
    EXPECT_EQ(Utils.LocateExternalProgram(missing), missing);

    const QString std = Program(S("usr/bin/rigctld"));
    EXPECT_EQ(Utils.LocateExternalProgram(S("rigctld")), std);
    // Of several hamlib folders the one that sorts last, before the standard folders.
    Program(S("opt/hamlib-4.5/bin/rigctld"));
    const QString newest = Program(S("opt/hamlib-4.6/bin/rigctld"));
    // This folder would sort last and win over 4.6, but its file lacks the execute bit and has to
    // be skipped.
    WriteFile(Path("opt/hamlib-4.9/bin/rigctld"), "not executable");
    EXPECT_EQ(Utils.LocateExternalProgram(S("rigctld")), newest);
    const QString own = Program(S("own/rigctld"));
    EXPECT_EQ(Utils.LocateExternalProgram(S("rigctld")), own);

    // These two packages keep the program directly in their own folder, without the bin level that
    // the hamlib folders have.
    const QString tqsl = Program(S("opt/TrustedQSL/tqsl"));
    EXPECT_EQ(Utils.LocateExternalProgram(S("tqsl")), tqsl);
    const QString xplanet = Program(S("opt/xplanet/xplanet"));
    EXPECT_EQ(Utils.LocateExternalProgram(S("xplanet")), xplanet);
    // Falls back to PATH.
    EXPECT_EQ(Utils.LocateExternalProgram(S("sh")), QStandardPaths::findExecutable(S("sh")));
}

TEST_F(ExternalProgramTest, ResolveProgramPathNeverTakesAFileOfTheCurrentFolder)
{
    // A path with a blank is taken as one name here, without quotes.
    const QString tool = Program(S("dir with blank/tool"));
    EXPECT_EQ(Utils.ResolveProgramPath(tool), tool);
    EXPECT_EQ(Utils.ResolveProgramPath(Path("nothing/here")), QString());
    EXPECT_EQ(Utils.ResolveProgramPath(S("sh")), QStandardPaths::findExecutable(S("sh")));

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. The check in between is an EXPECT, because a failing ASSERT would return before the
    // restore.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(Path("dir with blank"));
    EXPECT_EQ(Utils.ResolveProgramPath(S("tool")), QString());
    QDir::setCurrent(saved);

    // Takes a full command line and judges only its program part, here a path that itself contains
    // a blank.
    EXPECT_TRUE(Utils.IsProgramOnPath(tool + S(" --arg")));
    EXPECT_FALSE(Utils.IsProgramOnPath(S("havrik-no-such-program-4711 --arg")));
}

TEST_F(ExternalProgramTest, SetupProcessCommandFillsProgramAndArguments)
{
    const QString tool = Program(S("dir with blank/tqsl"));
    QProcess process;
    // Old arguments on the process show that setting up a command replaces them and does not
    // append.
    process.setArguments({S("old")});
    // The words of the line come first and the extra arguments last. The placeholder is filled in
    // after splitting, so the blanks and the semicolon of the file name stay inside one argument.
    ASSERT_TRUE(Utils.SetupProcessCommand(process, tool + S(" -d -u \"%f\""), {S("-x")}, false, S("%f"),
                                          S("/tmp/log; rm -rf ~.tq8")));
    EXPECT_EQ(process.program(), tool);
    EXPECT_EQ(process.arguments(), (QStringList{S("-d"), S("-u"), S("/tmp/log; rm -rf ~.tq8"), S("-x")}));

    // On failure the function returns false, yet the process already carries the new arguments.
    // Callers have to look at the result before they start it.
    EXPECT_FALSE(Utils.SetupProcessCommand(process, S("havrik-no-such-program-4711 a")));
    EXPECT_EQ(process.arguments(), QStringList{S("a")});
}

// Four calls, but two launches: the blank line and the unknown program return without reaching the
// launcher and without raising.
TEST_F(ExternalProgramTest, StartProgramLaunchesOnlyWhatWasFound)
{
    const QString tool = Program(S("bin/tool"));
    Utils.StartProgram(tool + S(" \"a b\""), {S("c")}, false);
    Utils.RunAndWait(tool);
    Utils.StartProgram(S("   "), {}, false);
    Utils.RunOnBackground(S("havrik-no-such-program-4711 x"));
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[0].Program, tool);
    EXPECT_EQ(Launches[0].Arguments, (QStringList{S("a b"), S("c")}));
    EXPECT_FALSE(Launches[0].Wait);
    EXPECT_TRUE(Launches[1].Wait);
    EXPECT_TRUE(Launches[1].Arguments.isEmpty());
}

TEST_F(ExternalProgramTest, ProgramThatCannotStartRaises)
{
    // With no recorder the start is really attempted, so the operating system can refuse it.
    Utils.ProgramLauncher = nullptr;
    WriteFile(Path("bin/plain.txt"), "no program");
    // The file exists but is not executable. Both the waiting and the background start must report
    // that, so each way of starting is checked.
    EXPECT_THROW(Utils.StartProgram(Path("bin/plain.txt"), {}, false), EProgramStartError);
    EXPECT_THROW(Utils.StartProgram(Path("bin/plain.txt"), {}, true), EProgramStartError);
}

TEST_F(ExternalProgramTest, StartScriptRunsThroughShWithItsArguments)
{
    Utils.ProgramLauncher = nullptr;
    // The script name is given without its ending and ScriptFileName adds ".sh".
    const QString script = Utils.ScriptFileName(Path("home/start"));
    EXPECT_EQ(script, Path("home/start.sh"));
    const QString marker = Path("home/marker");
    // Not executable: /bin/sh reads it. The marker appears whole (mv).
    WriteFile(script, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                      "printf '%s\\n' \"$#\" >> \"$0.tmp\"\n"
                      "mv \"$0.tmp\" \"$(dirname \"$0\")/marker\"\n");
    // One argument with a blank, two that a shell would execute if they were pasted into a command
    // line, and an empty one that is easily lost. Each must reach the script as exactly one
    // argument.
    const QStringList args{S("a b"), S("; touch pwned"), S("$(touch pwned2)"), QString()};
    Utils.RunScriptFile(script, args);

    // The script may still be running when RunScriptFile returns, so the test polls for the marker
    // for up to ten seconds. The script renames the finished file into place, so once the marker
    // exists it is complete.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the script did not run";
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Six pieces: the four arguments, the count "4", and an empty string after the final newline.
    // The first empty entry is the fourth argument, the last one only comes from the split.
    EXPECT_EQ(lines, (QStringList{S("a b"), S("; touch pwned"), S("$(touch pwned2)"), QString(), S("4"), QString()}));
    // These files would appear if a shell had interpreted the arguments, either next to the script
    // or in the current folder of the test.
    EXPECT_FALSE(QFile::exists(Path("home/pwned")));
    EXPECT_FALSE(QFile::exists(S("pwned")));
    EXPECT_FALSE(QFile::exists(S("pwned2")));
}

TEST_F(ExternalProgramTest, OpenInTextEditor)
{
    // Catches message boxes for the time it lives, so that text and type can be checked without
    // anyone closing a dialog.
    TMessageDlgRecorder boxes;
    const QString missing = Path("no/such file.txt");
    // A missing file is reported with its own message and no program is started for it.
    Utils.OpenInTextEditor(missing);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("File not found:\r\n") + missing);
    EXPECT_EQ(boxes.Last().DlgType, mtError);
    EXPECT_TRUE(Launches.empty());

    const QString file = Path("notes.txt");
    WriteFile(file, "x");
    const QString editor = Program(S("bin/my editor"));
    // The setting has blanks around it and a quoted program path. The options of the line are kept
    // and the file follows as the last argument.
    ConfigIni->WriteString(S("ExtView"), S("txt_win"), S(" \"") + editor + S("\" --new-window "));
    Utils.OpenInTextEditor(file);
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Program, editor);
    EXPECT_EQ(Launches[0].Arguments, (QStringList{S("--new-window"), file}));
    EXPECT_FALSE(Launches[0].Wait);

    // An editor that cannot be found gives the second box, and the launch count stays at one.
    ConfigIni->WriteString(S("ExtView"), S("txt_win"), S("havrik-no-such-editor"));
    Utils.OpenInTextEditor(file);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Last().Text, S("Cannot open the file in a text editor:\r\n") + file
                                     + S("\r\n\r\nChoose the program for text files in Preferences -> External viewers."));
    EXPECT_EQ(Launches.size(), 1u);
}

// The desktop's opener that finds no program for the file (xdg-open exits 3)
// gives the same box as an editor that is not there.
TEST_F(ExternalProgramTest, OpenerThatFindsNoProgramGivesTheCannotOpenBox)
{
    // No editor is configured here and the recorder is off, so the desktop's opener really runs
    // and its exit code can come back.
    Utils.ProgramLauncher = nullptr;
    const QString file = Path("errors file.adi");
    WriteFile(file, "x");
    const QString seen = Path("opener-args");
    // Stands in for the opener: it writes its arguments to a file, one per line, and exits with 3.
    WriteFile(Path("path/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + seen.toUtf8() + "\"\nexit 3\n", true);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", Path("path").toUtf8() + ':' + oldPath);
    TMessageDlgRecorder boxes;
    Utils.OpenInTextEditor(file);
    QDeadlineTimer deadline(20000);
    // The failure is known only after the opener has exited, and it is delivered through the event
    // loop. Without processEvents the box would never appear; the limit is twenty seconds.
    while (boxes.Calls().empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Restored before the first ASSERT, which could leave the test and keep the changed PATH for
    // later ones.
    qputenv("PATH", oldPath);
    ASSERT_EQ(boxes.Calls().size(), 1u) << "no box after the opener failed";
    EXPECT_EQ(boxes.Last().DlgType, mtError);
    EXPECT_EQ(boxes.Last().Text, S("Cannot open the file in a text editor:\r\n") + file
                                     + S("\r\n\r\nChoose the program for text files in Preferences -> External viewers."));
    QFile args(seen);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // A single line proves that the file name with its blank arrived as one argument.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), file + u'\n');
}

// Letters become lower case, and characters other than ASCII letters, digits, "-" and "_" each
// become one underscore. "../../etc" has six dots and slashes before "etc" and gives six
// underscores, so no name can climb out of the folder. An empty callsign gives "_", never an empty
// folder name.
TEST_F(ExternalProgramTest, CallsignFileNamesStayInsideTheAttachmentFolder)
{
    struct TCase
    {
        const char *call;
        const char *name;
    } cases[] = {
        {"SP/OK1ABC/P", "sp_ok1abc_p"}, {"DL1ABC", "dl1abc"}, {"../../etc", "______etc"},
        {"..", "__"},                   {".", "_"},           {"", "_"},
        {"a\\b c*", "a_b_c_"},          {"W1-AW_x", "w1-aw_x"}, {"ÖK1", "_k1"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Utils.CallToFileName(S(c.call)), S(c.name)) << c.call;
    EXPECT_EQ(Utils.CallAttachmentDir(S("OK1/DL1ABC")), Path("home/call_data/ok1_dl1abc"));
}

TEST_F(ExternalProgramTest, QslImagesPreferPngAndOpenInTheViewer)
{
    const QString dir = Path("home/call_data/ok1abc/");
    // Without any image nothing is opened, neither by a program nor by the desktop.
    Utils.OpenQSLImage(S("OK1ABC"));
    EXPECT_TRUE(Launches.empty());
    EXPECT_TRUE(Urls.empty());

    WriteFile(dir + S("qsl_ok1abc_front.jpg"), "j");
    WriteFile(dir + S("qsl_ok1abc_back.jpg"), "j");
    EXPECT_EQ(Utils.QSLFrontImageFile(S("ok1abc")), dir + S("qsl_ok1abc_front.jpg"));
    // The JPG is still there, so this shows that PNG wins and not merely that the only file is
    // found. The back side is looked up separately and stays a JPG.
    WriteFile(dir + S("qsl_ok1abc_front.png"), "p");
    EXPECT_EQ(Utils.QSLFrontImageFile(S("ok1abc")), dir + S("qsl_ok1abc_front.png"));
    EXPECT_EQ(Utils.QSLBackImageFile(S("ok1abc")), dir + S("qsl_ok1abc_back.jpg"));
    EXPECT_EQ(Utils.QSLBackImageFile(S("dl1xyz")), QString());

    const QString viewer = Program(S("bin/viewer"));
    ConfigIni->WriteString(S("ExtView"), S("img_win"), viewer + S(" -f"));
    const QString cwd = QDir::currentPath();
    Utils.OpenQSLImage(S("OK1ABC"));
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Program, viewer);
    EXPECT_EQ(Launches[0].Arguments, (QStringList{S("-f"), dir + S("qsl_ok1abc_front.png")}));
    // The viewer's working folder is set on its process only; the current folder of this program
    // must not change.
    EXPECT_EQ(Launches[0].WorkingFolder, Path("home/call_data/ok1abc"));
    EXPECT_EQ(QDir::currentPath(), cwd);

    // With no viewer configured the image goes to the desktop as a file URL.
    ConfigIni->WriteString(S("ExtView"), S("img_win"), QString());
    Utils.OpenQSLImage(S("OK1ABC"));
    ASSERT_EQ(Urls.size(), 1u);
    EXPECT_EQ(Urls[0], QUrl::fromLocalFile(dir + S("qsl_ok1abc_front.png")));
}

TEST_F(ExternalProgramTest, WebPagesEncodeEveryValue)
{
    // The locator holds "&" and "=", which would add a query part if they were inserted raw.
    ConfigIni->WriteString(S("Station"), S("LOC"), S("JO70&x=1"));
    Utils.OpenGridMapPage(S("JN89 aa"));
    Utils.OpenQRZPage(S("OK1ABC"));
    ASSERT_EQ(Urls.size(), 2u);
    // Compared in fully encoded form, because the default text of a QUrl shows some escapes
    // decoded, such as %20 as a blank.
    EXPECT_EQ(Urls[0].toString(QUrl::FullyEncoded), S("https://k7fry.com/grid/?qth=JN89%20aa&from=JO70%26x%3D1"));
    EXPECT_EQ(Urls[1].toString(), S("https://www.qrz.com/db/OK1ABC"));

    // A configured browser gets the page as its one argument.
    const QString browser = Program(S("bin/browser"));
    ConfigIni->WriteString(S("Program"), S("WebBrowser_win"), browser + S(" --private"));
    EXPECT_EQ(Utils.ConfiguredBrowser(), browser + S(" --private"));
    Utils.OpenInBrowser(S("https://example.org/a?b=c"));
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Program, browser);
    EXPECT_EQ(Launches[0].Arguments, (QStringList{S("--private"), S("https://example.org/a?b=c")}));
    Utils.SetHelpBrowser();
    EXPECT_EQ(Utils.HelpBrowserProgram, browser + S(" --private"));
    // The help system gets the page through "%s", while the browser's own options stay in the
    // program line.
    EXPECT_EQ(Utils.HelpBrowserParams, S("%s"));

    // A plain file goes to the desktop, an HTML page to the browser.
    Utils.OpenFileInBrowser(Path("report.adi"));
    // The ending is compared without regard to case, so "HTML" counts as a web page.
    Utils.OpenFileInBrowser(Path("Stats.HTML"));
    EXPECT_EQ(Urls.back(), QUrl::fromLocalFile(Path("report.adi")));
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[1].Arguments.last(), Path("Stats.HTML"));
}

TEST_F(ExternalProgramTest, UserButtonTemplate)
{
    TdmUtils::TUserButtonFields fields;
    fields.Call = S("OK1/DL1ABC");
    fields.Freq = S("14.025");
    fields.Mode = S("CW");
    fields.Grid = S("JO70");
    fields.MyLocator = S("JN89");
    fields.EditedMyLocator = S("JO60");
    // Captures fields by reference, so later changes to it are seen by the next button press.
    Utils.UserButtonFields = [&] { return fields; };
    Utils.LoadBandTable(); // the default plan

    Utils.OpenUserButtonUrl(); // the default page
    ASSERT_EQ(Urls.size(), 1u);
    EXPECT_EQ(Urls[0].toString(QUrl::FullyEncoded), S("https://www.qrzcq.com/call/OK1%2FDL1ABC"));

    // The same placeholder appears twice on purpose: each occurrence must be filled.
    ConfigIni->WriteString(S("NewQSO"), S("UsrBtn"),
                           S("https://x.org/?c=$CALL&again=$CALL&b=$BAND&m=$MODE&f=$FREQ&l=$LOC&my=$MYLOC"));
    Utils.OpenUserButtonUrl();
    const QString band = Utils.BandFromFreq(S("14.025"));
    // The expected URLs are built from this value, so an empty band would let a placeholder that
    // was never filled pass.
    ASSERT_FALSE(band.isEmpty());
    EXPECT_EQ(Urls.back().toString(QUrl::FullyEncoded),
              S("https://x.org/?c=OK1%2FDL1ABC&again=OK1%2FDL1ABC&b=") + band + S("&m=CW&f=14.025&l=JO70&my=JN89"));

    // Edit mode: the edited QSO's own locator. A value can neither add a
    // query part nor bring in another placeholder.
    fields.EditMode = true;
    // "$MODE" inside the callsign has to end as %24MODE and not as CW, so inserted values must not
    // be searched again. A raw "#" would cut off the rest of the query as a fragment.
    fields.Call = S("X&evil=1 $MODE#");
    Utils.OpenUserButtonUrl();
    EXPECT_EQ(Urls.back().toString(QUrl::FullyEncoded),
              S("https://x.org/?c=X%26evil%3D1%20%24MODE%23&again=X%26evil%3D1%20%24MODE%23&b=") + band
                  + S("&m=CW&f=14.025&l=JO70&my=JO60"));

    // A key that is present but empty turns the button off, whereas a missing key gave the default
    // page above. The count stays at three.
    ConfigIni->WriteString(S("NewQSO"), S("UsrBtn"), QString());
    Utils.OpenUserButtonUrl();
    EXPECT_EQ(Urls.size(), 3u);
}

TEST_F(ExternalProgramTest, SmallHelpers)
{
    EXPECT_EQ(TdmUtils::PlatformKey(S("RigCtldPath")), S("RigCtldPath_win"));
    // The function key number is the code minus 111: 112 gives F1 and 123 gives F12.
    EXPECT_EQ(Utils.FKeyName(112), S("F1"));
    EXPECT_EQ(Utils.FKeyName(123), S("F12"));
    EXPECT_TRUE(Utils.IsControlKey(Qt::ControlModifier));
    // Control has to be the only modifier; with Shift added it no longer counts.
    EXPECT_FALSE(Utils.IsControlKey(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(Utils.IsControlKey(Qt::NoModifier));
    EXPECT_EQ(Utils.KmToMiles(0), 0);
    EXPECT_EQ(Utils.KmToMiles(100), 62);
    EXPECT_EQ(Utils.KmToMiles(1000), 621);
    EXPECT_EQ(Utils.KmToMiles(20000), 12427);
    EXPECT_EQ(Utils.SotaDateText(QDate(2024, 3, 5)), S("05/03/24"));
    // Empty or impossible dates give a fallback one second after midnight. A valid date gives
    // midnight exactly, so the two can be told apart; 2023-02-29 falls back because 2023 is no
    // leap year.
    EXPECT_EQ(Utils.ParseYmdDate(QString()), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));
    EXPECT_EQ(Utils.ParseYmdDate(S("2023-02-29")), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));
    EXPECT_EQ(Utils.ParseYmdDate(S("2024-02-29")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(Utils.YmdDateTimeText(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3))), S("2024-02-09 07:05:03"));
    EXPECT_TRUE(Utils.GetHomeDirectory().endsWith(QLatin1Char('/')));

    const QDateTime now(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    // The clock is static and shared by all TdmUtils objects, so it is reset below. The expected
    // offset is taken from the same fixed moment, which makes the check hold in any time zone.
    TdmUtils::NowUtc = [&] { return now; };
    EXPECT_DOUBLE_EQ(Utils.LocalUtcDeltaHours(), now.toLocalTime().offsetFromUtc() / 3600.0);
    TdmUtils::NowUtc = nullptr;

    // The rotator daemon is assumed beside the rig daemon: the folder is kept and only the file
    // name changes. A bare name stays bare.
    ConfigIni->WriteString(S("TRX"), S("RigCtldPath_win"), S("/opt/hamlib-4.6/bin/rigctld"));
    EXPECT_EQ(Utils.DefaultRotctldPath(), S("/opt/hamlib-4.6/bin/rotctld"));
    ConfigIni->WriteString(S("TRX"), S("RigCtldPath_win"), S("rigctld"));
    EXPECT_EQ(Utils.DefaultRotctldPath(), S("rotctld"));

    WriteFile(Path("list/b.adi"), "");
    WriteFile(Path("list/A.adi"), "");
    WriteFile(Path("list/c.txt"), "");
    QDir().mkpath(Path("list/dir.adi"));
    // The old entry must vanish, and a folder whose name matches the pattern is not listed.
    // Results are full paths sorted by name.
    QStringList files{S("stale")};
    Utils.ListMatchingFiles(Path("list/"), S("*.adi"), files);
    EXPECT_EQ(files, (QStringList{Path("list/A.adi"), Path("list/b.adi")}));
}

} // namespace
