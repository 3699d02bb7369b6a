// The HTML pages of the DXCC and the WAC window for a small fixed log on
// both engines, line by line against the golden files kept beside the
// tests; texts from the log and the reference rows are escaped.
#include "statistics/frmDXCCStat.h"
#include "statistics/frmWAZITUStat.h"
#include "tests/statistics/StatFixture.h"
#include "tests/support/TestFiles.h"

#include <QFileDialog>
#include <QPushButton>

namespace {

// Exports statistics windows to HTML through their export button and checks the written file.
// SetUp saves a small log and answers the save dialog with SaveAnswer, noting what the dialog
// proposed. ExpectGolden then compares the file with a stored page, so changing the log in SetUp
// means changing the golden files too.
class THtmlPagesTest : public TStatTest
{
protected:
    void SetUp() override
    {
        TStatTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here.
        if (IsSkipped() || HasFatalFailure())
            return;
        Set("Station", "Call", S("OK1XYZ"));
        Qso({{S("callsign"), S("'9Y4AA'")}, {S("adif"), S("90")}, {S("mode"), S("'SSB'")}, {S("qsl_r"), S("'Q'")},
             {S("cont"), S("'SA'")}});
        Qso({{S("callsign"), S("'9Y4AA'")}, {S("adif"), S("90")}, {S("band"), S("'40M'")}, {S("mode"), S("'FT8'")},
             {S("cont"), S("'SA'")}});
        Qso({{S("callsign"), S("'DL1ABC'")}, {S("adif"), S("230")}, {S("lotw_qslr"), S("'L'")}, {S("cont"), S("'EU'")}});
        // SaveAnswer is read when the dialog opens, not now, so a test can still change it before
        // clicking.
        SetSaveDialogAnswerer([this](QFileDialog *dialog) {
            Folder = dialog->directory().absolutePath();
            Suffix = dialog->defaultSuffix();
            Filter = dialog->nameFilters().join(S(";"));
            return SaveAnswer;
        });
        SaveAnswer = Out.filePath(S("page.html"));
    }

    void ExpectGolden(const char *golden)
    {
        const QStringList expected =
            QString::fromUtf8(ReadTestFile(S(HAVRIK_STAT_GOLDEN "/") + S(golden))).split(QLatin1Char('\n'));
        const QStringList written = QString::fromUtf8(ReadTestFile(SaveAnswer)).split(QLatin1Char('\n'));
        // Guards against a golden file that is empty or cut short.
        ASSERT_GT(expected.size(), 50) << golden;
        // Running to the longer length makes a missing tail fail too: the shorter side yields
        // <end> there. The first difference leaves this helper, but not the calling test.
        for (int i = 0; i < std::max(expected.size(), written.size()); ++i)
            ASSERT_EQ(written.value(i, S("<end>")), expected.value(i, S("<end>"))) << golden << " line " << i + 1;
        EXPECT_EQ(Suffix, S("html"));
        EXPECT_EQ(Filter, S("html (*.html *.HTML)"));
    }

    QString Folder, Suffix, Filter;
};

TEST_P(THtmlPagesTest, DxccPage)
{
    Dm->UserHomeDir = Out.path();
    TfrmDXCCStat window;
    window.show();
    Child<QPushButton>(&window, "btnHTMLExport")->click();
    ExpectGolden("dxcc.html");
    EXPECT_EQ(Folder, QDir(Out.path()).absolutePath());

    // Cancelled: nothing is written.
    QFile::remove(SaveAnswer);
    // An empty answer stands for Cancel. The earlier page is removed first, while its path is
    // still known, so that the folder must be empty afterwards.
    SaveAnswer.clear();
    Child<QPushButton>(&window, "btnHTMLExport")->click();
    EXPECT_TRUE(QDir(Out.path()).isEmpty());
}

TEST_P(THtmlPagesTest, WacPage)
{
    TfrmWAZITUStat window;
    window.StatKind = TfrmWAZITUStat::cWAC;
    window.show();
    Child<QPushButton>(&window, "btnHTMLExport")->click();
    ExpectGolden("wac.html");
}

TEST_P(THtmlPagesTest, FileThatCannotBeCreatedIsReported)
{
    TfrmWAZITUStat window;
    window.StatKind = TfrmWAZITUStat::cITU;
    window.show();
    // The parent folder does not exist, so opening the file for writing fails.
    SaveAnswer = Out.filePath(S("no such folder/page.html"));
    TMessageDlgRecorder boxes;
    Child<QPushButton>(&window, "btnHTMLExport")->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.contains(SaveAnswer)) << boxes.Last().Text.toStdString();
}

HAVRIK_DATA_MODULE_ENGINES(THtmlPagesTest);

} // namespace
