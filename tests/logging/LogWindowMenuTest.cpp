// The log window's commands that open other windows, with their questions,
// file dialogs and the fields they set; the eQSL card over a local https
// fake; auto mark QSL on both engines.
#include "tests/logging/QsoWindowFixture.h"

#include "platform/security/Protect.h"
#include "core/dmUtils.h"
#include "exchange/frmExportPref.h"
#include "exchange/frmExportProgress.h"
#include "logging/frmMain.h"
#include "logging/frmMarkQSL.h"
#include "data/SqlCursor.h"
#include "data/dmSqlQsl.h"
#include "platform/db/SQLQuery.h"
#include "platform/net/HttpClient.h"
#include "qsl/dmLogUpload.h"
#include "spots/frmGrayline.h"
#include "statistics/frmDOKStat.h"
#include "statistics/frmWAZITUStat.h"
#include "tests/data/SecondStation.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TestCertificates.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// One captured call of TdmData::RunImportJob, with the fields in the order of its arguments. The
// case tables build the same struct with braces, and equality compares all four, where a null
// QString equals an empty one.
struct TJob
{
    int Type;
    QString Comment, Dir, File;
    bool operator==(const TJob &o) const
    {
        return Type == o.Type && Comment == o.Comment && Dir == o.Dir && File == o.File;
    }
};

// Replaces the places where a command would leave the program: modal dialogs, import jobs, the
// browser and started programs. Each replacement notes what it was given, so a test triggers a
// menu action and then reads the lists.
class TLogMenuTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure or a skip in the base only returns from the base's SetUp, not from this
        // one. Without this check the lines below would go on with windows that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        frmMain->show();
        // The dialog is built by the command but never executed. Its fields are read at this
        // moment, so the lists show what the command had set before opening it, not what it
        // changed afterwards.
        TfrmMain::RunModal = [this](QDialog &dialog) {
            Opened << QString::fromLatin1(dialog.metaObject()->className());
            if (auto *kind = qobject_cast<TfrmWAZITUStat *>(&dialog))
                Kinds << kind->StatKind;
            if (auto *dok = qobject_cast<TfrmDOKStat *>(&dialog))
                Kinds << dok->StatKind;
            if (qobject_cast<TfrmExportPref *>(&dialog))
                Html << frmMain->ExportToHtml;
            if (auto *job = qobject_cast<TfrmExportProgress *>(&dialog))
                Exports << QString::number(job->ExportType) + u' ' + job->FileName;
            Owners << dialog.parentWidget();
            // With the default Rejected a command stops as if the user had cancelled. A test that
            // wants the step after a dialog sets ModalAnswer to Accepted first.
            return ModalAnswer;
        };
        TdmData::RunImportJob = [this](int job, const QString &comment, const QString &dir, const QString &file) {
            Jobs.push_back({job, comment, dir, file});
        };
        // The fully encoded form keeps escapes such as %2F visible in the string, so a test can
        // see how a call with a slash was put into the address.
        dmUtils->UrlOpener = [this](const QUrl &url) { Launched << url.toString(QUrl::FullyEncoded); };
        // The process is prepared but not started. Its command line goes into the same list as the
        // addresses, so a test need not know which of the two ways a page was opened.
        dmUtils->ProgramLauncher = [this](QProcess &process, bool) {
            Launched << process.program() + u' ' + process.arguments().join(u' ');
        };
    }
    void TearDown() override
    {
        // These hooks are static and their lambdas hold this fixture or locals of a test. Left in
        // place they would be called by the next test with dangling references.
        TfrmMain::RunModal = nullptr;
        TfrmMain::ChooseImportFile = nullptr;
        TfrmMain::ChooseExportFile = nullptr;
        TdmData::RunImportJob = nullptr;
        THttpClient::SetTestCaFile(QString());
        // SetUp can end early, so the objects may be missing here; the same holds for frmMain
        // below.
        if (dmUtils) {
            dmUtils->UrlOpener = nullptr;
            dmUtils->ProgramLauncher = nullptr;
        }
        if (frmMain)
            frmMain->hide();
        TQsoWindowTest::TearDown();
    }
    QAction *Action(const char *name) const
    {
        // An ASSERT cannot be used in a function that returns a value, so a wrong name is reported
        // here and the null pointer goes back to the caller. Trigger checks for it and does
        // nothing.
        auto *action = frmMain->findChild<QAction *>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    void Trigger(const char *name)
    {
        QAction *action = Action(name);
        if (action)
            QuietStdout([action] { action->trigger(); });
    }
    void Insert(const QString &values)
    {
        // Takes one or more bracketed rows with ten values each, in the order of this column list.
        // The rows go straight to the table, so the open list does not show them until ReloadList
        // or Filter opens it again.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, qth, qsl_s, qsl_r) VALUES ") +
             values);
    }
    // Cancelling the filter opens the list again over the whole log. It therefore also ends any
    // filter a test has set, which the mark QSL tests use to get back to the unfiltered state.
    void ReloadList() { QuietStdout([] { frmMain->acCancelFilterExecute(); }); }

    QStringList Opened, Exports, Launched;
    QList<int> Kinds;
    QList<bool> Html;
    QList<QWidget *> Owners;
    std::vector<TJob> Jobs;
    int ModalAnswer = QDialog::Rejected;
};

class TLogMenuSqliteTest : public TLogMenuTest
{
};

class TLogMenuEnginesTest : public TLogMenuTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The engine has to be chosen before the base SetUp runs, as that is where the database is
        // prepared.
        Backend = GetParam();
        TLogMenuTest::SetUp();
    }
};

} // namespace

TEST_F(TLogMenuSqliteTest, MenusHoldEveryCommandAndEachOpensItsWindow)
{
    Insert(S("('2026-01-02','10:00','DL1ABC',14.025,'CW',230,'20M','Bonn','','')"));
    ReloadList();
    // The main menu in its order; the grayline menu is there but hidden.
    QStringList titles;
    // Menu texts carry an ampersand before their shortcut letter; it is removed so that the
    // comparison does not depend on which letter was chosen.
    for (QAction *menu : frmMain->findChild<QMenuBar *>(S("mnuMain"))->actions())
        if (menu->isVisible())
            titles << menu->text().remove(u'&');
    EXPECT_EQ(titles, (QStringList{S("File"), S("View"), S("Filter"), S("QSL"), S("Sort"), S("Statistics"),
                                   S("Callbook"), S("Data"), S("Online log"), S("Help")}));

    struct TCase
    {
        const char *Action;
        const char *Window;
        int Kind; // StatKind, -1: none
    };
    const TCase cases[] = {
        {"acDXCCCfm", "TfrmDXCCStat", -1},     {"acWAZCfm", "TfrmWAZITUStat", 0},
        {"acITUCfm", "TfrmWAZITUStat", 1},     {"acWACCfm", "TfrmWAZITUStat", 2},
        {"acWASCfm", "TfrmWAZITUStat", 3},     {"mnuIOTAStat", "TfrmIOTAStat", -1},
        {"acBigSquares", "TfrmBigSquareStat", -1}, {"acCounty", "TfrmCountyStat", -1},
        {"acRebuildMembStat", "TfrmRebuildMembStat", -1}, {"acSOTAExport", "TfrmSOTAExport", -1},
        {"acEDIExport", "TfrmEDIExport", -1},  {"acCabrilloExport", "TfrmCabrilloExport", -1},
        {"acSQL", "TfrmSQLConsole", -1},       {"acDownloadDataFromLoTW", "TfrmImportLoTWWeb", -1},
        {"aceQSLDwn", "TfrmeQSLDownload", -1}, {"acAbout", "TfrmAbout", -1},
        {"acMarkQSL", "TfrmMarkQSL", -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Action);
        Opened.clear();
        Kinds.clear();
        Owners.clear();
        // Boxes keeps its calls for the whole test, so the count before and after the trigger is
        // compared: opening a window must not bring up a message as well.
        const size_t boxes = Boxes.Calls().size();
        Trigger(c.Action);
        EXPECT_EQ(Opened, QStringList{S(c.Window)});
        if (c.Kind >= 0) {
            EXPECT_EQ(Kinds, QList<int>{c.Kind});
        }
        EXPECT_EQ(Boxes.Calls().size(), boxes);
    }
    // The two square statistics belong to the QSO window.
    Owners.clear();
    Trigger("acCounty");
    EXPECT_EQ(Owners, QList<QWidget *>{frmNewQSO});

    // Permanent windows are shown, not run modally.
    frmGrayline->hide();
    Opened.clear();
    Trigger("acGrayline");
    // The window was hidden just before, so being visible now is the work of the command. Opened
    // stays empty because the command did not go through RunModal.
    EXPECT_TRUE(frmGrayline->isVisible());
    EXPECT_TRUE(Opened.isEmpty());
    frmGrayline->hide();

    // Web pages of the current call; the QSL-manager search encodes it.
    Exec(S("UPDATE havrik_main SET callsign = 'DL1ABC/P'"));
    ReloadList();
    // Zorvan has no address until the user gives one.
    ConfigIni->WriteString(S("Callbook"), S("ZorvanHost"), S("https://zorvan.example.org"));
    // The suffix shows the difference: for DL1ABC/P the first two pages get the bare DL1ABC, while
    // the manager search gets the whole call as DL1ABC%2FP. That entry must stay last, since the
    // check after the loop reads the address it left in Launched.
    for (const auto &[web, call] : {std::pair{"acQRZ", "DL1ABC"}, {"acZorvan", "DL1ABC"}, {"mnuQSLMgrWeb", "DL1ABC%2FP"}}) {
        SCOPED_TRACE(web);
        Launched.clear();
        Trigger(web);
        ASSERT_EQ(Launched.size(), 1);
        EXPECT_TRUE(Launched[0].endsWith(QLatin1String(call))) << Launched[0].toStdString();
    }
    EXPECT_EQ(Launched[0], TfrmMain::QslManagerSearchUrl() + S("DL1ABC%2FP"));

    // Ctrl+H and the Help menu hand the help index to the browser.
    for (const char *help : {"key", "menu"}) {
        SCOPED_TRACE(help);
        Launched.clear();
        // Both sides are wrapped because comparing two char pointers with == would compare
        // addresses, not letters.
        if (QLatin1String(help) == QLatin1String("key"))
            QuietStdout([] { frmMain->FormKeyDown(Qt::Key_H, Qt::ControlModifier); });
        else
            Trigger("mnuHelpIndex");
        ASSERT_EQ(Launched.size(), 1);
        EXPECT_TRUE(Launched[0].contains(S("index.html"))) << Launched[0].toStdString();
    }
    for (const TMessageDlgCall &box : Boxes.Calls())
        EXPECT_FALSE(box.Text.endsWith(S("is not available yet."))) << box.Text.toStdString();
}

// Each row gives the answers for the boxes in order, the texts expected and the jobs that run.
// With upload on, {mrYes, mrNo} brings both questions and no job; {mrYes, mrYes} brings both and
// runs job 8.
TEST_F(TLogMenuSqliteTest, QuestionsComeWithTheirExactTextsAndOnlyYesRunsTheJob)
{
    Insert(S("('2026-01-02','10:00','DL1ABC',14.025,'CW',230,'20M','Bonn','','')"));
    ReloadList();
    const QString dupes = S("PLEASE MAKE A BACKUP FIRST! THIS FUNCTION MAY DELETE QSO FROM YOUR LOG!\r\n\r\n"
                            "Do you really want to remove dupes from database?");
    const QString online = S("It seems you are using online log upload. First, please go to Online log menu and "
                             "click to  \"Mark all QSO as uploaded to all logs\".\r\n\r\nDo you want to continue?");
    struct TCase
    {
        const char *Action;
        bool Upload;
        std::initializer_list<TModalResult> Answers;
        QStringList Texts;
        QList<int> JobsRun;
    };
    const TCase cases[] = {
        {"acRemoveDupes", false, {mrNo}, {dupes}, {}},
        {"acRemoveDupes", false, {mrYes}, {dupes}, {8}},
        {"acRemoveDupes", true, {mrYes, mrNo}, {dupes, online}, {}},
        {"acRemoveDupes", true, {mrYes, mrYes}, {dupes, online}, {8}},
        {"acRegenDXCCStat", false, {mrNo}, {S("Do you really want to rebuild DXCC statistics?\rIt may take a long time.")}, {}},
        {"acRegenDXCCStat", false, {mrYes}, {S("Do you really want to rebuild DXCC statistics?\rIt may take a long time.")}, {0}},
        {"acAddQSLMgrs", false, {mrYes}, {S("Do you really want to find qsl managers for these QSOs?")}, {6}},
        {"acAddQSLMgrs", false, {mrNo}, {S("Do you really want to find qsl managers for these QSOs?")}, {}},
        {"acLabelsExport", false, {mrNo},
         {S("You do not have filter activated!\r\nThis could cause that you won't have more callsigns on one label "
            "and only last 500 QSO will be printed.\r\n\r\nDo you want to continue?")},
         {}},
    };
    for (const TCase &c : cases) {
        // Written for every row, also when false, so that the setting of the row before does not
        // bring a second question into this one.
        SCOPED_TRACE(std::string(c.Action) + (c.Upload ? " with an upload" : ""));
        // Only the UDP log's upload switched on is enough for the question.
        ConfigIni->WriteBool(S("OnlineLog"), S("UdUP"), c.Upload);
        // A new recorder for each row, so its answers and calls belong to that row alone.
        TMessageDlgRecorder boxes(c.Answers);
        Jobs.clear();
        Trigger(c.Action);
        QStringList texts;
        for (const TMessageDlgCall &box : boxes.Calls())
            texts << box.Text;
        EXPECT_EQ(texts, c.Texts);
        QList<int> ran;
        for (const TJob &job : Jobs)
            ran << job.Type;
        EXPECT_EQ(ran, c.JobsRun);
    }
    // The last row switched the upload off, so only the first question comes and a single answer
    // is enough.
    TMessageDlgRecorder boxes({mrYes});
    Trigger("acRemoveDupes");
    ASSERT_FALSE(boxes.Calls().empty());
    // A user who just presses Enter must not start a function that deletes QSOs.
    EXPECT_EQ(boxes.Calls()[0].DefaultButton, mbNo);
}

TEST_F(TLogMenuSqliteTest, FileImportsSetTheJobWindowAndRefuseMissingFiles)
{
    QDir dir(Config.ConfigDir());
    // Empty files are enough: the commands only need them to exist, as the job that would read
    // them is captured.
    for (const char *name : {"cty.tbl", "qslmgr.csv", "lotw.adi"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString folder = QDir(Config.ConfigDir()).absolutePath() + u'/';
    struct TCase
    {
        const char *Action, *File, *Filter;
        TJob Job;
    };
    // The three commands fill the job differently. The DXCC import hands over only the folder,
    // even though cty.tbl was chosen; the manager import hands over folder and file; the LoTW
    // import only the file, with no comment.
    const TCase cases[] = {
        {"mnuDXCCData", "cty.tbl", "*.tbl", {1, S("Importing DXCC data ..."), folder, QString()}},
        {"acImpQslMgrs", "qslmgr.csv", "*.csv",
         {4, S("Importing QSL mangers ..."), folder, folder + S("qslmgr.csv")}},
        {"acImportLoTWADIF", "lotw.adi", "*.adi", {3, QString(), QString(), folder + S("lotw.adi")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Action);
        QString filter;
        // Stands in for the file dialog and keeps the filter it was offered, so the test can check
        // the file type without a dialog on the screen.
        TfrmMain::ChooseImportFile = [&](QWidget *, const QString &f) {
            filter = f;
            return folder + QLatin1String(c.File);
        };
        Jobs.clear();
        Trigger(c.Action);
        EXPECT_TRUE(filter.contains(QLatin1String(c.Filter))) << filter.toStdString();
        ASSERT_EQ(Jobs.size(), 1u);
        EXPECT_TRUE(Jobs[0] == c.Job) << Jobs[0].Type << ' ' << Jobs[0].Comment.toStdString() << ' '
                                      << Jobs[0].Dir.toStdString() << ' ' << Jobs[0].File.toStdString();
        // A file that is gone is refused in a plain box.
        TfrmMain::ChooseImportFile = [&](QWidget *, const QString &) { return folder + S("gone.file"); };
        Jobs.clear();
        TMessageDlgRecorder boxes;
        Trigger(c.Action);
        EXPECT_TRUE(Jobs.empty());
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, S("File not found!"));
    }
}

TEST_F(TLogMenuSqliteTest, ExportsSetTheKindBeforeTheColumnDialogAndStopOnItsCancel)
{
    // The name has no extension on purpose: the exports add .html or .adi themselves, and the
    // expected strings below depend on that.
    const QString file = QDir(Config.ConfigDir()).filePath(S("list"));
    TfrmMain::ChooseExportFile = [&](QWidget *, const QString &) { return file; };
    for (bool html : {true, false}) {
        SCOPED_TRACE(html ? "HTML" : "ADIF");
        const char *action = html ? "acExHTML" : "acExADIF";
        Html.clear();
        Exports.clear();
        ModalAnswer = QDialog::Rejected;
        // Set to the opposite first, so a value left from an earlier run cannot pass for one the
        // command has set.
        frmMain->ExportToHtml = !html;
        Trigger(action);
        // Html was filled while the column dialog was opening, which proves the kind was set
        // before it. The dialog was then rejected, so no export window followed.
        EXPECT_EQ(Html, QList<bool>{html});
        EXPECT_TRUE(Exports.isEmpty());
        ModalAnswer = QDialog::Accepted;
        Trigger(action);
        // The recorded text is the export type, a space and the file name, so HTML gives "1 " and
        // a path ending in list.html, ADIF "0 " and one ending in list.adi.
        EXPECT_EQ(Exports, QStringList{(html ? S("1 ") + file + S(".html") : S("0 ") + file + S(".adi"))});
    }
    // The save dialog cancelled: nothing opens.
    TfrmMain::ChooseExportFile = [](QWidget *, const QString &) { return QString(); };
    Opened.clear();
    Trigger("acExHTML");
    EXPECT_TRUE(Opened.isEmpty());
}

// The real file dialogs: the first of each kind opens in the home folder,
// never in the hidden configuration folder; then in the folder last used for
// that kind, whichever kind was used between.
TEST_F(TLogMenuSqliteTest, FileDialogsStartInTheFolderLastUsedForTheirKind)
{
    QTemporaryDir imports, exports;
    ASSERT_TRUE(imports.isValid() && exports.isValid());
    const QString in = imports.path() + u'/', out = exports.path() + u'/', home = QDir::homePath() + u'/';
    // old.adi lies in the export folder because the last step needs an existing file to import
    // after the import folder has been deleted.
    for (const QString &name : {in + S("lotw.adi"), in + S("cty.tbl"), out + S("old.adi")}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ModalAnswer = QDialog::Rejected; // the column dialog of the exports
    // The expected value is the folder the dialog started in, not the one of the chosen file. No
    // choose hook is set in this test, so the real dialogs run.
    const auto folderOf = [this](const QString &file, const char *action) {
        return AnswerFileDialog(file, [&] { Trigger(action); });
    };
    // Only the folder of the same kind counts. The LoTW import starts at home and later in the
    // import folder, although an export came between; cty.tbl still starts at home, although LoTW
    // has already used that folder.
    EXPECT_EQ(folderOf(in + S("lotw.adi"), "acImportLoTWADIF"), home);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(Jobs[0].File, in + S("lotw.adi"));
    EXPECT_EQ(folderOf(out + S("list.adi"), "acExADIF"), home);
    EXPECT_EQ(folderOf(in + S("cty.tbl"), "mnuDXCCData"), home);
    EXPECT_EQ(folderOf(in + S("lotw.adi"), "acImportLoTWADIF"), in);
    EXPECT_EQ(folderOf(out + S("list.adi"), "acExADIF"), out);
    // HTML and ADIF exports are remembered apart: ADIF has used the export folder twice by now,
    // yet the first HTML export starts at home.
    EXPECT_EQ(folderOf(out + S("list.html"), "acExHTML"), home);
    // A remembered folder that is gone gives the home again.
    ASSERT_TRUE(imports.remove());
    EXPECT_EQ(folderOf(out + S("old.adi"), "acImportLoTWADIF"), home);
}

TEST_F(TLogMenuSqliteTest, PreferencesOkAppliesTheColumnsAgain)
{
    ConfigIni->WriteBool(S("Columns"), S("Remarks"), false);
    // The column is really off before the command runs, so finding it visible afterwards shows
    // that the grid was set up again and not that it was on from the start.
    frmMain->SetupGridColumns();
    TfrmNewQSO::RunPreferences = [](QWidget *) {
        ConfigIni->WriteBool(S("Columns"), S("Remarks"), true);
        ConfigIni->WriteInteger(S("Program"), S("QSOColor"), 0x123456);
        return int(QDialog::Accepted);
    };
    Trigger("acPreferences");
    // TearDown does not clear this hook, so the test has to do it.
    TfrmNewQSO::RunPreferences = nullptr;
    // Stays false when the grid has no such column at all, so a missing column fails the test too.
    bool shown = false;
    for (const auto &column : frmMain->GridLayout())
        if (column.FieldName.compare(S("remarks"), Qt::CaseInsensitive) == 0)
            shown = column.Visible;
    EXPECT_TRUE(shown);
}

TEST_F(TLogMenuSqliteTest, EqslCardIsFetchedOverHttpsAndThePasswordGoesNowhereElse)
{
    Insert(S("('2026-03-04','05:06','DL1ABC',14.074,'FT4',230,'20M','Bonn','','')"));
    ReloadList();
    Exec(S("UPDATE havrik_main SET eqsl_qsl_rcvd = 'E'"));
    ReloadList();

    // No account: the error with its second line, under the window's caption.
    ConfigIni->WriteString(S("LoTW"), S("eQSLName"), QString());
    {
        TMessageDlgRecorder boxes;
        Trigger("mnueQSLView");
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, S(" eQSL Username or Password not set!\n(see: preferences|LoTW/eQSL support)"));
        EXPECT_EQ(boxes.Last().Caption, frmMain->windowTitle());
    }

    // The & would end the value and the space would break the address if the password were put
    // into the query unencoded.
    const QString password = S("p&ss w0rd");
    ConfigIni->WriteString(S("LoTW"), S("eQSLName"), S("OK1XYZ"));
    ConfigIni->WriteString(S("LoTW"), S("eQSLPass"), ProtectText(password));

    TTestCertificates certs;
    // The local server's certificate comes from a test authority the system does not know, so the
    // client must be given that authority before the https request.
    THttpClient::SetTestCaFile(certs.CaFile());
    // The odd size of 4 by 3 is looked for in the dialog later, to tell this picture from an empty
    // label.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TLocalHttpServer https;
    // The card takes two requests: the page, then the picture its img tag names by a path on the
    // same server.
    https.Route("GET", "/card.cfm", [](const auto &) {
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "text/html"}},
                                           "<html><body><img src=\"/img/card.png\"></body></html>"};
    });
    https.Route("GET", "/img/card.png", [png](const auto &) {
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "image/png"}}, png};
    });
    https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());

    // An http address is refused and nothing is sent.
    TLocalHttpServer plain;
    ConfigIni->WriteString(S("LoTW"), S("eQSViewAddr"), plain.BaseUrl() + S("/card.cfm"));
    {
        TMessageDlgRecorder boxes;
        Trigger("mnueQSLView");
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, S("The eQSL card page must be an https address."));
        EXPECT_TRUE(plain.Requests().isEmpty());
    }

    ConfigIni->WriteString(S("LoTW"), S("eQSViewAddr"), https.BaseUrl() + S("/card.cfm"));
    // The request is written to standard output only with debugging on, and the checks on the
    // output need that text.
    dmData->DebugLevel = 1;
    QStringList labels;
    Opened.clear();
    // Replaces the fixture's hook, because here the picture inside the dialog has to be measured
    // while the dialog still exists.
    TfrmMain::RunModal = [&](QDialog &dialog) {
        Opened << dialog.objectName();
        if (auto *label = dialog.findChild<QLabel *>(S("imgCard")))
            labels << QString::number(label->pixmap().width()) + u'x' + QString::number(label->pixmap().height());
        return int(QDialog::Accepted);
    };
    Launched.clear();
    ::testing::internal::CaptureStdout();
    // Triggered directly and not through Trigger, which silences the output this test has to read.
    frmMain->findChild<QAction *>(S("mnueQSLView"))->trigger();
    const std::string out = ::testing::internal::GetCapturedStdout();
    dmData->DebugLevel = 0;
    EXPECT_EQ(Opened, QStringList{S("frmeQSLCard")});
    EXPECT_EQ(labels, QStringList{S("4x3")});
    ASSERT_EQ(https.Requests().size(), 2);
    // The QSO of 2026-03-04 05:06 is split into fields that keep their leading zeros, and its mode
    // FT4 is sent as MFSK.
    const QUrlQuery query = https.Requests()[0].QueryItems();
    EXPECT_EQ(query.queryItemValue(S("UserName")), S("OK1XYZ"));
    // The default decoding would leave %26 as it is, so the password would not compare equal
    // without FullyDecoded.
    EXPECT_EQ(query.queryItemValue(S("Password"), QUrl::FullyDecoded), password);
    EXPECT_EQ(query.queryItemValue(S("CallsignFrom")), S("DL1ABC"));
    EXPECT_EQ(query.queryItemValue(S("QSOYear")), S("2026"));
    EXPECT_EQ(query.queryItemValue(S("QSOMonth")), S("03"));
    EXPECT_EQ(query.queryItemValue(S("QSODay")), S("04"));
    EXPECT_EQ(query.queryItemValue(S("QSOHour")), S("05"));
    EXPECT_EQ(query.queryItemValue(S("QSOMinute")), S("06"));
    EXPECT_EQ(query.queryItemValue(S("QSOBand")), S("20M"));
    EXPECT_EQ(query.queryItemValue(S("QSOMode")), S("MFSK"));
    // The address with the password was not handed to the browser either.
    EXPECT_TRUE(Launched.isEmpty());
    // Finding the user name shows that the request was really printed; otherwise the missing
    // password below would prove nothing.
    EXPECT_NE(out.find("UserName=OK1XYZ"), std::string::npos);
    for (const QString &secret : {password, TdmUtils::UrlEncode(password)})
        EXPECT_EQ(out.find(secret.toStdString()), std::string::npos);
}

// ---------------------------------------------------------------- auto mark QSL

namespace {

class TMarkQslTest : public TLogMenuEnginesTest
{
protected:
    // Puts the list into the state a filter of the window leaves: the parts first, as FilterSql is
    // taken from them, then the flag the dialog looks at, then the query opened again with the new
    // text.
    void Filter(const QString &where)
    {
        dmData->SetFilterParts(where, QString(), QString());
        dmData->IsFilter = true;
        QuietStdout([] {
            dmData->qHAVRIK->Close();
            dmData->qHAVRIK->SetSQL(dmData->FilterSql);
            dmData->qHAVRIK->Open();
        });
    }
    // One pass of the dialog with the type and the ticked items.
    void Pass(int type, std::initializer_list<int> items, const QString &code = S("SB"))
    {
        TfrmMarkQSL dialog(frmMain);
        // The dialog is never shown, so its show handler is called by hand before the controls are
        // used.
        dialog.FormShow();
        dialog.findChild<QComboBox *>(S("cmbType"))->setCurrentIndex(type);
        for (int i : items)
            dialog.Checks()[i]->setChecked(true);
        dialog.findChild<QComboBox *>(S("cmbQSLS"))->setCurrentText(code);
        QuietStdout([&] { dialog.btnApplyClick(); });
        // The label tells whether the pass ran: it stays empty when the dialog refuses for want of
        // a filter. It reads "Complete!" even when the database has refused the condition.
        EXPECT_EQ(dialog.findChild<QLabel *>(S("lblProg"))->text(), dmData->IsFilter ? S("Complete!") : QString());
    }
    QStringList Marked()
    {
        // Sorted by id and not in list order, so the expected lists do not show which QSO was
        // marked first.
        return Rows(S("SELECT id_havrik_main FROM havrik_main WHERE qsl_s = 'SB' ORDER BY id_havrik_main"));
    }
    // Clears only the code the passes set. The D of QSO 4 stays, and the next pass starts from the
    // same log.
    void Reset() { Exec(S("UPDATE havrik_main SET qsl_s = '' WHERE qsl_s = 'SB'")); }
};

} // namespace

TEST_P(TMarkQslTest, FirstQsosAndNewCountriesAgainstTheRestOfTheLog)
{
    // ids 1..7; the list shows the filter newest first.
    Insert(S("('2026-05-01','10:00','DL1ABC',14.025,'CW',230,'20M','in','',''),"   // 1
             "('2026-05-02','10:00','DL1ABC',14.025,'CW',230,'20M','in','',''),"   // 2
             "('2026-05-03','10:00','K1XYZ',14.025,'CW',291,'20M','in','',''),"    // 3
             "('2026-05-04','10:00','K1XYZ',7.025,'CW',291,'40M','in','D',''),"    // 4 has a code
             "('2026-01-01','10:00','K1XYZ',14.025,'SSB',291,'20M','out','',''),"  // 5 outside
             "('2026-05-05','10:00','W1AW',14.025,'CW',291,'20M','in','',''),"     // 6
             "('2026-01-02','10:00','DL2XX',14.025,'CW',230,'20M',NULL,'','Q')")); // 7 outside, qth NULL
    // The list now runs 6, 4, 3, 2, 1. QSOs 5 and 7 are outside and serve as the rest of the log
    // that each pass compares with.
    Filter(S("qth = 'in'"));

    // Two QSOs of a new station on 20 m: only the first in list order.
    Pass(0, {1});
    // QSO 6 is the first with W1AW and 2 comes before 1 for DL1ABC. QSO 3 is left out because QSO
    // 5 already has K1XYZ on 20 m outside the filter.
    EXPECT_EQ(Marked(), (QStringList{S("2"), S("6")}));
    // The pass has committed its marks: what a cursor may have left open
    // is rolled back without them.
    dmSqlQsl->StatementCursor()->Close();
    dmSqlQsl->CommandCursor()->Close();
    EXPECT_EQ(Marked(), (QStringList{S("2"), S("6")}));
    // The code set before is never changed.
    EXPECT_EQ(Rows(S("SELECT qsl_s FROM havrik_main WHERE id_havrik_main = 4")), QStringList{S("D")});
    Reset();

    // Items 1 and 2: the second DL1ABC QSO stops at item 2's key.
    Pass(0, {1, 2});
    // QSO 3 is new here: QSO 5 has the same station and band but in SSB, so it does not count
    // against CW under item 2.
    EXPECT_EQ(Marked(), (QStringList{S("2"), S("3"), S("6")}));
    Reset();

    // K1XYZ has a QSO on 20 m outside the filter: "First QSO" and "First
    // band QSO" both find it.
    Pass(0, {0, 1});
    EXPECT_EQ(Marked(), (QStringList{S("2"), S("6")}));
    Reset();

    // By country: K is worked outside (id 5), DL is worked outside (id 7,
    // whose NULL qth counts as outside).
    Pass(1, {0});
    // In SQL, NOT (qth = 'in') is NULL for a NULL qth and would drop QSO 7. DL would then look new
    // and QSO 2 would be marked.
    EXPECT_TRUE(Marked().isEmpty());
    // QSL needed: DL is confirmed outside on 20 m CW; K is not.
    Pass(1, {3});
    // QSOs 6 and 3 share country, band and mode, so only 6, the first in the list, is marked.
    EXPECT_EQ(Marked(), QStringList{S("6")});
    Reset();

    // A filter on the country prefix of the list's view.
    Filter(S("dxcc_ref = 'K' AND qth = 'in'"));
    Pass(0, {2});
    EXPECT_EQ(Marked(), (QStringList{S("3"), S("6")}));
    Reset();

    // A filter value holding "order" is a value, nothing more.
    Exec(S("UPDATE havrik_main SET qth = 'in order' WHERE id_havrik_main = 6"));
    // Code that looked for the word ORDER in the text of the query would cut the condition in the
    // middle of this value.
    Filter(S("qth = 'in order'"));
    Pass(0, {0});
    EXPECT_EQ(Marked(), QStringList{S("6")});
    Reset();

    // Unfiltered: refused, nothing marked.
    ReloadList();
    // ReloadList has ended the filter, and the recorder must be in place before the pass to catch
    // the refusal.
    TMessageDlgRecorder boxes;
    Pass(0, {0});
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("First, you must filter QSO which you want to mark!"));
    EXPECT_EQ(boxes.Last().Caption, S("Info..."));
    EXPECT_TRUE(Marked().isEmpty());
}

TEST_P(TMarkQslTest, IgnoreQslKeepsThePassOutOfTheJournalAndAnErrorIsShown)
{
    Insert(S("('2026-05-01','10:00','DL1ABC',14.025,'CW',230,'20M','in','','')"));
    ConfigIni->WriteBool(S("OnlineLog"), S("UdUP"), true);
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreQSL"), true);
    QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    const QString journal = S("SELECT count(*) FROM log_changes");
    // Counted after the insert and after the support was switched on, so the difference later
    // comes from the pass alone.
    const QString before = Rows(journal).value(0);
    Filter(S("qth = 'in'"));
    Pass(0, {0});
    EXPECT_EQ(Marked(), QStringList{S("1")});
    EXPECT_EQ(Rows(journal).value(0), before);
    // An ordinary change is still journaled after the pass: only the marks were kept out.
    Exec(S("UPDATE havrik_main SET name = 'x'"));
    EXPECT_NE(Rows(journal).value(0), before);

    // A condition the database refuses: an error box after the pass.
    Reset();
    Filter(S("qth = 'in'"));
    // Changed after the list has been opened with a valid filter, so the list stays usable and the
    // error comes from the query of the pass.
    dmData->FilterWhere = S("no_such_column = 1");
    TMessageDlgRecorder boxes;
    Pass(0, {0});
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, S("Error ..."));
    // Read again because Reset has changed a row since the last count. The update that follows
    // shows that a failed pass does not leave the journal switched off.
    const QString after = Rows(journal).value(0);
    Exec(S("UPDATE havrik_main SET name = 'y'"));
    EXPECT_NE(Rows(journal).value(0), after);
}

// The pass keeps its marks out of the journal with the triggers in place: a
// QSO another station saves during the pass gets its journal row.
TEST_P(TMarkQslTest, AQsoAnotherStationSavesDuringAnIgnoredPassIsJournaled)
{
    Insert(S("('2026-05-01','10:00','DL1ABC',14.025,'CW',230,'20M','in','','')"));
    Insert(S("('2026-05-01','10:05','OK1ABC',14.025,'CW',503,'20M','in','','')"));
    ConfigIni->WriteBool(S("OnlineLog"), S("UdUP"), true);
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreQSL"), true);
    QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    // An empty journal has no max(id), so coalesce gives 0 and the later condition id > 0 still
    // works.
    const QString last = Rows(S("SELECT coalesce(max(id), 0) FROM log_changes")).value(0);
    Filter(S("qth = 'in'"));
    TSecondStation station;
    // Fires after the first of the two QSOs, so the other station saves while the pass is still
    // under way, and saves only once.
    TfrmMarkQSL::AfterQsoChecked = [&](int nr) {
        if (nr == 1)
            station.Save(S("S2PASS"));
    };
    Pass(0, {0});
    // The lambda holds station and is not cleared in TearDown, so it must go before the test ends.
    TfrmMarkQSL::AfterQsoChecked = nullptr;
    // The errors and the journal can be read only once the other station has finished.
    station.Join();
    EXPECT_TRUE(station.Errors.isEmpty()) << station.Errors.join(u'\n').toStdString();
    EXPECT_EQ(Marked().size(), 2);
    // Exactly one row: the marks on both QSOs left none, and the other station's insert was not
    // lost with them. Rows joins the columns with a bar.
    EXPECT_EQ(Rows(S("SELECT cmd, callsign FROM log_changes WHERE id > %1 ORDER BY id").arg(last)),
              QStringList{S("INSERT|S2PASS")});
}

// Runs each mark QSL test once per engine. The returned names become part of the test names, where
// GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, TMarkQslTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const auto &info) { return info.param == cBackendSqlite ? "Sqlite" : "MariaDb"; });
