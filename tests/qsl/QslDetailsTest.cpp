// The QSL dates editor, the QSL card viewer and the attachment window, and
// the commands of the QSO window and the log window that open them.
#include "tests/qsl/QslWindowFixture.h"

#include "core/MyIni.h"
#include "logging/frmMain.h"
#include "qsl/frmCallAttachment.h"
#include "qsl/frmEditDetails.h"
#include "qsl/frmLoTWExport.h"
#include "qsl/frmQSLViewer.h"
#include "qsl/frmeQSLUpload.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Adds to the QSL window fixture a launcher that starts nothing, and helpers that find edits by
// name and put files into a call's folder.
class TQslDetailsTest : public TQslWindowTest
{
protected:
    void SetUp() override
    {
        TQslWindowTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this must be asked
        // before dmUtils is used.
        if (HasFatalFailure())
            return;
        // Outside windows of the log window are not wanted here.
        dmUtils->ProgramLauncher = [](QProcess &, bool) {};
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when dmUtils may not exist.
        if (dmUtils)
            dmUtils->ProgramLauncher = nullptr;
        TQslWindowTest::TearDown();
    }
    QLineEdit *Edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // A picture of that size, as PNG or JPG by the file's extension.
    static void WriteImage(const QString &path, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path));
    }
    // The file stays empty, which is enough where only names are listed.
    static void WriteFile(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST_F(TQslDetailsTest, DatesAreSavedWithTheirMarksAndJournaled)
{
    const int id = AddQso(S("DL1ABC"), S("lotw_qsls, lotw_qslsdate, qsls_date"), S("'Y', '2025-03-01', '2025-02-01'"));
    // Switched on after the QSO is inserted, so that the count taken next can grow only through
    // the editor's save.
    EnableJournal();
    const int journal = JournalRows();
    SelectQso(id);
    TfrmEditDetails w(frmNewQSO);
    w.show();
    EXPECT_EQ(Edit(&w, "edtQSLSDate")->text(), S("2025-02-01"));
    EXPECT_EQ(Edit(&w, "edtLoTWQSLSDate")->text(), S("2025-03-01"));

    // A day that does not exist stops the save.
    Edit(&w, "edtLoTWQSLSDate")->clear();
    // Two changes are now pending, a cleared LoTW date and an impossible eQSL date. The refused
    // save must write neither, so the row is read back through the LoTW fields.
    Edit(&w, "edteQSLRDate")->setText(S("2023-02-30"));
    Click(&w, "btnOK");
    EXPECT_EQ(Boxes.Last().Text, S("Please enter correct date!"));
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Value(S("lotw_qsls, lotw_qslsdate"), id), S("Y|2025-03-01"));
    EXPECT_EQ(JournalRows(), journal);

    // Only the bad date is corrected; the LoTW date is still cleared from before and is saved
    // along with it.
    Edit(&w, "edteQSLRDate")->setText(S("2026-12-20"));
    Click(&w, "btnOK");
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Clearing a date takes its mark away too. The expected "|1" is an empty mark followed by a
    // true "is null".
    EXPECT_EQ(Value(S("lotw_qsls, lotw_qslsdate is null"), id), S("|1"));
    // A newly entered date sets the mark that belongs to it.
    EXPECT_EQ(Value(S("eqsl_qsl_rcvd, eqsl_qslrdate"), id), S("E|2026-12-20"));
    // Fields nobody touched keep their state: the paper date stays, and the eQSL sent side gets
    // neither mark nor date.
    EXPECT_EQ(Value(S("qsls_date, eqsl_qsl_sent, eqsl_qslsdate is null"), id), S("2025-02-01||1"));
    // One journal row for the whole save, although two dates and two marks changed.
    EXPECT_EQ(JournalRows(), journal + 1);
}

TEST_F(TQslDetailsTest, CardViewerTakesThePngBeforeTheJpgAndSizesToThePicture)
{
    // The folder and file names use the call in lower case with the slash turned into an
    // underscore: QX9AB/P becomes qx9ab_p.
    const QString folder = Home() + S("call_data/qx9ab_p");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each picture has its own size, so the window's measures also tell which file was loaded: a
    // width of 300 means the PNG, 500 would mean the JPG.
    WriteImage(folder + S("/qsl_qx9ab_p_front.png"), 300, 200);
    WriteImage(folder + S("/qsl_qx9ab_p_front.jpg"), 500, 400);
    WriteImage(folder + S("/qsl_qx9ab_p_back.jpg"), 260, 150);
    TfrmQSLViewer w(frmNewQSO);
    w.Call = S("QX9AB/P");
    w.show();
    EXPECT_EQ(w.FrontFile(), folder + S("/qsl_qx9ab_p_front.png"));
    EXPECT_EQ(w.BackFile(), folder + S("/qsl_qx9ab_p_back.jpg"));
    EXPECT_EQ(w.width(), 300);
    const int panel = w.findChild<QWidget *>(S("Panel1"))->height();
    // The height is the button panel plus the picture plus 35, so panel + 235 for the front and
    // panel + 185 for the back.
    EXPECT_EQ(w.height(), panel + 200 + 35);
    // Changing the page must resize the window again, as the back is only 260 by 150.
    w.findChild<QTabWidget *>(S("pgQSL"))->setCurrentIndex(1);
    EXPECT_EQ(w.width(), 260);
    EXPECT_EQ(w.height(), panel + 150 + 35);
}

TEST_F(TQslDetailsTest, AttachmentListShowsTheMaskAndOpensTheChosenFile)
{
    const QString folder = Home() + S("call_data/qx9ab_p");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Nine files, of which six pass the mask. The exe, the doc and the htm drop out, although html
    // is accepted. The names are created out of order to show that the list sorts them.
    for (const char *name : {"card.pdf", "scan.jpg", "logo.png", "anim.gif", "notes.txt", "page.html", "setup.exe",
                             "letter.doc", "page.htm"})
        WriteFile(folder + QLatin1Char('/') + QLatin1String(name));
    TfrmCallAttachment w(frmNewQSO);
    w.SetDirectory(dmUtils->CallAttachmentDir(S("QX9AB/P")));
    w.show();
    auto *list = w.findChild<QListWidget *>(S("flAttach"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    EXPECT_EQ(shown, (QStringList{S("anim.gif"), S("card.pdf"), S("logo.png"), S("notes.txt"), S("page.html"),
                                  S("scan.jpg")}));
    Click(&w, "btnView"); // nothing chosen: nothing opens
    EXPECT_TRUE(Urls.isEmpty());
    // Row 1 is card.pdf, after anim.gif, in the sorted list.
    list->setCurrentRow(1);
    Click(&w, "btnView");
    EXPECT_EQ(Urls, QStringList{QUrl::fromLocalFile(folder + S("/card.pdf")).toString()});
}

TEST_F(TQslDetailsTest, NoCallsignLeadsOutsideTheAttachmentFolder)
{
    // The trailing slash matters: without it a neighbour such as call_data2 would pass the prefix
    // test, and so would call_data itself.
    const QString root = QDir(Home() + S("call_data")).absolutePath() + QLatin1Char('/');
    for (const char *call : {"..", "../..", "a\\..\\b", "/", "QX9AB/../../x"}) {
        SCOPED_TRACE(call);
        // absolutePath() resolves "." and "..", so the comparison is made on the place the path
        // really leads to.
        const QString dir = QDir(dmUtils->CallAttachmentDir(S(call))).absolutePath();
        EXPECT_TRUE(dir.startsWith(root)) << dir.toStdString();
        // What follows the root must be a single folder name, so a call can't open a deeper path
        // either.
        EXPECT_FALSE(dir.mid(root.size()).contains(QLatin1Char('/')));
        TfrmQSLViewer viewer(frmNewQSO);
        viewer.Call = S(call);
        viewer.show();
        // The viewer builds its file names from the call as well, and must find no picture for any
        // of these.
        EXPECT_EQ(viewer.FrontFile(), QString());
    }
}

TEST_F(TQslDetailsTest, QsoWindowAndLogWindowOpenTheWindowsOnTheirCall)
{
    const QString folder = Home() + S("call_data/qx9ab_p");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteImage(folder + S("/qsl_qx9ab_p_front.png"), 120, 80);
    // The date is there for the last case, where the dates window is recognised by showing it.
    const int id = AddQso(S("QX9AB/P"), S("qsls_date"), S("'2025-02-01'"));
    SelectQso(id);
    // Turns each dialog into a short text naming its kind and what it was opened on, so that a
    // right window on the wrong call fails too.
    auto describe = [](QDialog *d) {
        if (auto *v = qobject_cast<TfrmQSLViewer *>(d))
            return S("viewer ") + v->Call;
        if (auto *a = qobject_cast<TfrmCallAttachment *>(d))
            return S("attachment ") + a->Directory();
        // Two commands open this same window and differ only in the page they select, so the
        // page's name is part of the text.
        if (qobject_cast<TfrmLoTWExport *>(d))
            return S("LoTW page ")
                   + (d->findChild<QTabWidget *>(S("pgLoTWExport"))->currentWidget()->objectName());
        if (qobject_cast<TfrmeQSLUpload *>(d))
            return S("eQSL");
        if (qobject_cast<TfrmEditDetails *>(d))
            return S("dates of ") + d->findChild<QLineEdit *>(S("edtQSLSDate"))->text();
        // The working window of the log window's refresh closes itself.
        return d->objectName() == QLatin1String("frmWorking") ? QString() : S("other ") + d->objectName();
    };
    Widget<QLineEdit>("edtCall")->setText(S("QX9AB/P"));
    const QString attachments = dmUtils->CallAttachmentDir(S("QX9AB/P"));
    struct TCase
    {
        const char *name;
        std::function<void()> run;
        QString expected;
    };
    // The name is captured by value because the returned function runs later, from the table. The
    // widget is looked up only then.
    auto button = [this](const char *name) { return [this, name] { Widget<QAbstractButton>(name)->click(); }; };
    auto action = [](const char *name) {
        return [name] { frmMain->findChild<QAction *>(QString::fromLatin1(name))->trigger(); };
    };
    const TCase cases[] = {
        {"sbtnQSL", button("sbtnQSL"), S("viewer QX9AB/P")},
        {"sbtnAttach", button("sbtnAttach"), S("attachment ") + attachments},
        {"acQSLImage", action("acQSLImage"), S("viewer QX9AB/P")},
        {"acAttach", action("acAttach"), S("attachment ") + attachments},
        {"acUploadQSOToLoTWWeb", action("acUploadQSOToLoTWWeb"), S("LoTW page tabUpload")},
        {"acExportToLocalFile", action("acExportToLocalFile"), S("LoTW page tabLocalFile")},
        {"aceQSLUp", action("aceQSLUp"), S("eQSL")},
        {"acEditDetails", action("acEditDetails"), S("dates of 2025-02-01")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CatchModals(c.run, describe), QStringList{c.expected});
    }
    // The eQSL window's preferences button opens the dialog on its page.
    const auto program = TfrmeQSLUpload::RunPreferences;
    ASSERT_TRUE(program); // the program's instances set it
    int opened = 0;
    TfrmeQSLUpload::RunPreferences = [&](QWidget *) {
        ++opened;
        // Checked inside the replacement because the page has to be stored before the dialog is
        // asked for.
        EXPECT_EQ(ConfigIni->ReadInteger(S("Pref"), S("ActPageIdx"), 0), 18);
    };
    TfrmeQSLUpload eqsl(frmNewQSO);
    eqsl.show();
    Click(&eqsl, "btnPreferences");
    // The hook is static and the replacement refers to the local counter, so leaving it in place
    // would let later calls use a variable that no longer exists.
    TfrmeQSLUpload::RunPreferences = program;
    EXPECT_EQ(opened, 1);
}
