// The QSL label file from the log window's list on both engines: exact
// lines for crafted logs, the marks as sent and their roll-back, and the
// journal left alone when QSL marks are not uploaded.
#include "core/FileDialogFolder.h"
#include "core/HelpViewer.h"
#include "core/MyIni.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/QslLabelFields.h"
#include "qsl/frmExLabelPrint.h"
#include "tests/qsl/JobFiles.h"
#include "tests/support/ModalWindows.h"
#include "tests/qsl/DxccLogFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <utility>

namespace {

// Export drives the real window: it opens the log list, sets the options, runs the export and
// returns the lines of the file read back from disk. Fields and the ini values decide the columns
// and have to be set before it is called.
class TLabelExportTest : public TDxccLogTest
{
protected:
    void SetUp() override
    {
        TQslImportTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp just returns from that function. Without
        // this check the lines below would go on and use a data module that may not be there.
        if (HasFatalFailure() || IsSkipped())
            return;
        ConfigIni->WriteString(S("Station"), S("Call"), S("OK1XYZ"));
        Path = Dm->HomeDir + S("labels/qsl.csv");
        QDir().mkpath(Dm->HomeDir + S("labels"));
    }
    void TearDown() override
    {
        TfrmExLabelPrint::AfterLabelQso = nullptr;
        TDxccLogTest::TearDown();
    }
    // Only the named fields of a block are on.
    static void Fields(const QStringList &on)
    {
        // Writes each field of the table, on or off, so a later call also switches off what an
        // earlier one had chosen.
        for (const TQslLabelField &f : cQslLabelFields)
            ConfigIni->WriteBool(S("QSLExport"), QLatin1String(f.StoredKey), on.contains(QLatin1String(f.Key)));
    }
    // Runs the export with the window's options set by setup.
    QStringList Export(const std::function<void(TfrmExLabelPrint &)> &setup = {})
    {
        OpenList();
        TfrmExLabelPrint window;
        window.show();
        window.findChild<QLineEdit *>(S("edtFile"))->setText(Path);
        // Runs after the window is shown and the path is set, so a setup can override both the
        // stored options and the file name.
        if (setup)
            setup(window);
        Quiet([&] { window.btnExportClick(); });
        // Closing stores the options, and the next Export in the same test starts with them.
        window.close();
        QString text = QString::fromUtf8(Bytes(Path));
        if (text == S("<missing>"))
            return {};
        // Each line ends in CR LF, the last one included. The final pair is cut off because the
        // split would otherwise return an empty line at the end.
        EXPECT_TRUE(text.endsWith(S("\r\n"))) << text.toStdString();
        text.chop(2);
        return text.split(S("\r\n"));
    }
    static void Check(TfrmExLabelPrint &w, const char *name, bool on) { w.findChild<QCheckBox *>(S(name))->setChecked(on); }
    static void PerLabel(TfrmExLabelPrint &w, const char *n) { w.findChild<QLineEdit *>(S("edtQSOsToLabel"))->setText(S(n)); }

    TMessageDlgRecorder Boxes;
    QString Path;
};

TEST_P(TLabelExportTest, LabelsHoldTheQsosOfOneStationSortedByPrefixAndCall)
{
    const QString sb = S("qsl_s"), sbv = S("'SB'");
    // The marks SB, SMB and SM are exported in the first run. OK1BB with SD is not, and neither is
    // OK1CC, which has the mark SB but no band.
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"), S("qsl_s,rst_s,name"), S("'SB','59','Jan, Petr'"));
    Qso(S("OK1AA"), S("2024-01-02"), S("10:01"), S("20M"), S("CW"), S("qsl_s,rst_s"), S("'SB','57'"));
    Qso(S("OK1AA"), S("2024-01-02"), S("10:02"), S("20M"), S("CW"), S("qsl_s,rst_s"), S("'SMB','599'"));
    Qso(S("DL1AB"), S("2024-01-02"), S("10:03"), S("20M"), S("CW"), S("qsl_s,rst_s"), S("'SB','5'"));
    Qso(S("JA1AA"), S("2024-01-02"), S("10:04"), S("20M"), S("CW"), S("qsl_s,rst_s,qsl_via"), S("'SM','59','OK1MGR'"));
    Qso(S("ZL1AA"), S("2024-01-02"), S("10:05"), S("20M"), S("CW"), S("qsl_s,rst_s,qsl_via"), S("'SB','59','DIRECT'"));
    Qso(S("OK1BB"), S("2024-01-02"), S("10:06"), S("20M"), S("CW"), sb, S("'SD'"));
    Qso(S("OK1CC"), S("2024-01-02"), S("10:07"), S(""), S("CW"), sb, sbv);

    Fields({S("time_on"), S("CallSign"), S("RST_S"), S("Name"), S("QSL_VIA")});
    // The split report takes three columns, with a blank for a missing digit: "59" becomes "5,9,
    // ," and "5" becomes "5, , ,".
    ConfigIni->WriteBool(S("QSLExport"), S("SplitRST_S"), true);
    // A block has seven columns here: time, call, three for the report, name and manager. Each
    // column ends with a comma, so an empty second block is seven commas.
    const QString pad(7, u',');
    // At two QSOs a label, the three of OK1AA fill one line and start another. JA1AA follows OK1AA
    // because it sorts by its manager OK1MGR. DIRECT is no manager: ZL1AA keeps its own place and
    // its manager column stays empty. The comma in "Jan, Petr" becomes a semicolon.
    EXPECT_EQ(Export([](TfrmExLabelPrint &w) { PerLabel(w, "2"); }),
              (QStringList{S("10:03,DL1AB,5, , ,,,") + pad, S("10:00,OK1AA,5,9, ,Jan; Petr,,10:01,OK1AA,5,7, ,,,"),
                           S("10:02,OK1AA,5,9,9,,,") + pad, S("10:04,JA1AA,5,9, ,,OK1MGR,") + pad,
                           S("10:05,ZL1AA,5,9, ,,,") + pad}));
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    // The box for marking as sent was not ticked, so the export may not have set any date.
    EXPECT_EQ(Rows(S("SELECT count(*) FROM havrik_main WHERE qsls_date IS NOT NULL")).value(0), S("0"));

    // Every column of a block kept: the unchosen fields as empty columns;
    // only SD ticked, the file asked about and overwritten; two QSOs a
    // label, as the window stored when it closed.
    ConfigIni->WriteInteger(S("QSLExport"), S("DateFormat"), 3);
    Fields({S("Date"), S("CallSign"), S("RST_S")});
    Boxes.Answer({mrYes});
    const QStringList kept = Export([](TfrmExLabelPrint &w) {
        Check(w, "chkKeepCsvStructure", true);
        // SD is the one kind left ticked, and OK1BB is the one QSO that has it, so a single line
        // is expected.
        for (const char *item : {"gchkExport_0", "gchkExport_2", "gchkExport_4"})
            Check(w, item, false);
        Check(w, "gchkExport_1", true);
    });
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("File already exists! Do you want to overvrite it?"));
    // A full block has 31 columns. The text holds 9 commas and 22 more complete the first block,
    // then 31 stand for the empty second one.
    EXPECT_EQ(kept.join(u'\n').toStdString(),
              (S("02 Jan 2024,,,OK1BB,,, , , ,") + QString(22, u',') + QString(31, u',')).toStdString());

    // Refusing to overwrite leaves the file as it is.
    Boxes.Answer({mrNo});
    // Export returns what is on disk, so the lines of the previous run show that the refused
    // export wrote nothing.
    EXPECT_EQ(Export(), kept);
}

TEST(LabelExportText, DateFormatsAndPerLabelField)
{
    const QDate d(2024, 5, 7);
    // Index f is the stored format number. The last entry, 8, is outside the known formats and
    // gives an empty text.
    const char *const expected[] = {"2024-05-07",  "2024-May-07", "07.05.2024", "07 May 2024", "07-May-2024",
                                    "2024/05/07", "2024/May/07", "05/07/2024", ""};
    for (int f = 0; f <= 8; ++f)
        EXPECT_EQ(TfrmExLabelPrint::FormatLabelDate(d, f), S(expected[f])) << f;
    // Values below 1 or above the limit, and texts that are no number, all fall back to 100: "120"
    // becomes "100" and so does "-3". A usable number such as 7 is kept.
    for (const char *text : {"-3", "x", "120", "0", ""})
        EXPECT_EQ(TfrmExLabelPrint::NormalizedPerLabel(S(text)), S("100")) << text;
    EXPECT_EQ(TfrmExLabelPrint::NormalizedPerLabel(S("7")), S("7"));
    // A comma inside a value would shift the columns after it, so each one is replaced, with two
    // in a row giving two semicolons.
    EXPECT_EQ(TfrmExLabelPrint::RemoveSep(S("a,b,,c")), S("a;b;;c"));
}

TEST_P(TLabelExportTest, MarksAsSentAreRolledBackAfterAFailureAndNotJournaledWhenAsked)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"), S("qsl_s"), S("'SB'"));
    Qso(S("OK1BB"), S("2024-01-02"), S("10:01"), S("20M"), S("CW"), S("qsl_s"), S("'SMD'"));
    Qso(S("OK1CC"), S("2024-01-02"), S("10:02"), S("20M"), S("CW"), S("qsl_s"), S("''"));
    Qso(S("OK1DD"), S("2024-01-02"), S("10:03"), S("20M"), S("CW"), S("qsl_s"), S("'Q'"));
    Fields({S("CallSign")});
    auto markAll = [](TfrmExLabelPrint &w) {
        Check(w, "chkAllQSOs", true);
        Check(w, "chkMarkSent", true);
    };
    const QString marks = S("SELECT callsign, qsl_s, qsls_date FROM havrik_main ORDER BY callsign");
    // In the text from Rows, "~" stands for NULL and an empty string shows as nothing, so
    // "OK1CC||~" is an empty mark with no date.
    const QStringList unmarked{S("OK1AA|SB|~"), S("OK1BB|SMD|~"), S("OK1CC||~"), S("OK1DD|Q|~")};

    ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreQSL"), true);
    Quiet([&] { Upload->EnableOnlineLogSupport(true); });
    const QString journal = S("SELECT count(*) FROM log_changes");
    const QString before = Rows(journal).value(0);

    // The throw comes in the middle of the four QSOs, so there are earlier ones whose marks have
    // to be undone.
    TfrmExLabelPrint::AfterLabelQso = [](int nr) {
        if (nr == 3)
            throw EHavrikError(S("injected"));
    };
    Export(markAll);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("QSL export error: injected"));
    EXPECT_EQ(Rows(marks), unmarked);
    EXPECT_EQ(Bytes(Path), QByteArray("<missing>")) << "no half-written file";
    EXPECT_EQ(Rows(journal).value(0), before);
    // With the hook gone the same export runs through. It starts from unmarked QSOs, as the
    // roll-back left them.
    TfrmExLabelPrint::AfterLabelQso = nullptr;

    // Six QSOs a label by default: each line is padded to six blocks.
    EXPECT_EQ(Export(markAll),
              (QStringList{S("OK1AA,,,,,,"), S("OK1BB,,,,,,"), S("OK1CC,,,,,,"), S("OK1DD,,,,,,")}));
    const QString today = Utils->IsoDateText(Utils->GetUtcDateTime().date());
    // Marking drops the leading S: SB becomes B and SMD becomes MD. An empty mark becomes B, and Q
    // stays as it is. All four get today's UTC date.
    EXPECT_EQ(Rows(marks), (QStringList{S("OK1AA|B|") + today, S("OK1BB|MD|") + today, S("OK1CC|B|") + today,
                                        S("OK1DD|Q|") + today}));
    EXPECT_EQ(Rows(journal).value(0), before);
    // A plain save afterwards must add exactly one journal row, which shows that the skip ended
    // with the export.
    Qso(S("OK1EE"), S("2024-01-02"), S("11:00"), S("20M"), S("CW"));
    EXPECT_EQ(Rows(journal).value(0).toInt(), before.toInt() + 1) << "the triggers are back";
}

HAVRIK_DATA_MODULE_ENGINES(TLabelExportTest);

} // namespace

// Help opens the label page, in the program's help window on a computer
// without a browser; Browse opens in the home folder rather than the hidden
// configuration folder, and then in the folder last chosen for labels.
TEST_P(TLabelExportTest, TheFileStartsInTheHomeOrTheFolderLastUsedNotTheHiddenOne)
{
    QTemporaryDir used;
    ASSERT_TRUE(used.isValid());
    const QString key = TdmUtils::PlatformKey(S("Path"));
    struct TCase
    {
        // Shown is what the file field must hold when the window opens. A remembered file gives
        // its folder and not its name: x.csv in the used folder leads to qsl.csv there.
        QString Stored, Remembered, Shown;
    } cases[] = {
        {QString(), QString(), QDir::homePath() + S("/qsl.csv")},
        {Dm->DataDir + S("qsl.csv"), QString(), QDir::homePath() + S("/qsl.csv")}, // earlier versions' default
        {QString(), used.path() + S("/x.csv"), used.path() + S("/qsl.csv")},
        {Path, used.path() + S("/x.csv"), Path}, // a file the user chose stays
    };
    for (const TCase &c : cases) {
        // The key is deleted first and written just for a non-empty value, so the cases without a
        // stored path meet a missing key and not an empty one.
        ConfigIni->DeleteKey(S("QSLExport"), key);
        if (!c.Stored.isEmpty())
            ConfigIni->WriteString(S("QSLExport"), key, c.Stored);
        // The folder is blanked before it is set, since two of the cases remember an empty name
        // and must not inherit the folder of the case before them.
        ConfigIni->WriteString(S("FileDialogs"), S("LabelExport"), QString(), true);
        RememberFileDialogFolder(S("LabelExport"), c.Remembered);
        TfrmExLabelPrint window;
        window.show();
        EXPECT_EQ(window.findChild<QLineEdit *>(S("edtFile"))->text(), c.Shown) << c.Stored.toStdString();
        window.close();
    }
}

TEST_P(TLabelExportTest, HelpShowsTheLabelPageAndBrowseStartsInTheFolderLastUsed)
{
    OpenList();
    TfrmExLabelPrint window;
    window.show();
    WebBrowserCheck = [] { return false; };
    const auto launcher = std::exchange(Utils->ProgramLauncher, nullptr); // a replaced one stands for a browser
    window.findChild<QPushButton *>(S("btnHelp"))->click();
    // Both replacements are put back before the first ASSERT, so a failure there cannot leave them
    // set for other tests.
    Utils->ProgramLauncher = launcher;
    WebBrowserCheck = nullptr;
    ASSERT_NE(THelpViewer::Instance(), nullptr);
    EXPECT_TRUE(THelpViewer::Instance()->isVisible());
    EXPECT_EQ(THelpViewer::Instance()->Browser()->source(), QUrl::fromLocalFile(Dm->HelpDir + S("h8.html")));
    EXPECT_TRUE(THelpViewer::Instance()->Browser()->toPlainText().startsWith(S("Export for label printing")));
    // The viewer is reached through Instance and does not belong to the label window, so closing
    // that window would leave it open.
    delete THelpViewer::Instance();

    auto *file = window.findChild<QLineEdit *>(S("edtFile"));
    file->setText(Path); // inside the configuration folder
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString chosen = elsewhere.path() + S("/labels.csv");
    auto *browse = window.findChild<QPushButton *>(S("edtBrowse"));
    // AnswerFileDialog gives the dialog the chosen file and returns the folder in which it had
    // opened. The field holds a path in the configuration folder, yet the dialog must start in the
    // home folder.
    EXPECT_EQ(AnswerFileDialog(chosen, [&] { browse->click(); }), QDir::homePath() + S("/"));
    EXPECT_EQ(file->text(), chosen);
    EXPECT_EQ(FileDialogFolder(S("LabelExport")), elsewhere.path() + S("/"));
    EXPECT_EQ(FileDialogFolder(S("AdifExport")), QDir::homePath() + S("/")); // each kind its own
    // The field is set back to the configuration folder, so the second start folder can only come
    // from the remembered one.
    file->setText(Path);
    EXPECT_EQ(AnswerFileDialog(chosen, [&] { browse->click(); }), elsewhere.path() + S("/"));
    window.close();
}
