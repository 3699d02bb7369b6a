// The IOTA report on both engines: its layout for an empty and a crafted
// log, "confirmed only" under a type, the rebuild triggers and the saved
// text file.
#include "statistics/frmIOTAStat.h"
#include "tests/statistics/StatFixture.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>

namespace {

// Compares the lines of the IOTA report with expected lists and follows when the window rebuilds
// it and stores the chosen type. The expected report is a list of references grouped by continent,
// followed by the tail that Counts builds. Type and check box are changed through the widgets,
// since their signals are what trigger a rebuild.
class TIotaStatTest : public TStatTest
{
protected:
    void Open()
    {
        Window = std::make_unique<TfrmIOTAStat>();
        Window->show();
    }
    void Iota(const char *reference, const char *call, const char *qsl = "", const char *lotw = "")
    {
        Qso({{S("iota"), S("'%1'").arg(S(reference))}, {S("callsign"), S("'%1'").arg(S(call))},
             {S("qsl_r"), S("'%1'").arg(S(qsl))}, {S("lotw_qslr"), S("'%1'").arg(S(lotw))}});
    }
    // The numbers come in the order of the continents below, which is also the order of the groups
    // in the report. The two dashed lines differ in length, and the comparison is exact.
    static QStringList Counts(const std::array<int, 7> &n)
    {
        const char *continents[] = {"EU", "AF", "AN", "AS", "NA", "OC", "SA"};
        QStringList lines{S("------------------")};
        int total = 0;
        for (size_t i = 0; i < 7; ++i) {
            lines << S(continents[i]) + S(" islands: ") + QString::number(n[i]);
            total += n[i];
        }
        return lines << S("-------------------") << S("Total: ") + QString::number(total);
    }
    void TearDown() override
    {
        Window.reset();
        TStatTest::TearDown();
    }

    std::unique_ptr<TfrmIOTAStat> Window;
};

TEST_P(TIotaStatTest, EmptyLog)
{
    Open();
    EXPECT_EQ(Window->windowTitle(), S("IOTA statistics"));
    // Each continent closes with a blank line even when it has no reference, hence seven.
    EXPECT_EQ(Window->ReportLines(), QStringList(7, QString()) + Counts({0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(TIotaStatTest, ReferencesByContinentAndConfirmedOnly)
{
    Iota("EU-005", "OK1AA", "Q");
    Iota("EU-005", "OK1AA");
    Iota("EU-001", "DL1ABC", "", "L");
    Iota("AF-012", "EA8XX", "Q");
    Iota("OC-001", "VK2AA");
    Iota("EUR-1", "K1XYZ", "Q"); // continent letters not followed by "-"
    Iota("EU005", "K1XYZ", "Q");
    Open();
    // The two QSOs with EU-005 give one line, and EU-001 comes first although it was saved later.
    // The four blanks after AF-012 close AF, AN, AS and NA.
    const QStringList all{S("EU-001\tDL1ABC"), S("EU-005\tOK1AA"), S(""), S("AF-012\tEA8XX"), S(""), S(""), S(""),
                          S(""), S("OC-001\tVK2AA"), S(""), S("")};
    EXPECT_EQ(Window->ReportLines(), all + Counts({2, 1, 0, 0, 0, 1, 0}));

    // LoTW only: the references with paper QSLs alone drop out.
    Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(2);
    EXPECT_EQ(Window->ReportLines(), all + Counts({2, 1, 0, 0, 0, 1, 0})); // unchecked: no rebuild
    // The new type is not stored either until a rebuild uses it.
    EXPECT_EQ(Get("IOTA", "LastStat"), S("6"));
    Child<QCheckBox>(Window.get(), "chkOnlyCFM")->setChecked(true);
    // One reference and seven closing blanks. EU-001 is the one reference with a LoTW mark.
    EXPECT_EQ(Window->ReportLines(), (QStringList{S("EU-001\tDL1ABC"), S(""), S(""), S(""), S(""), S(""), S(""), S("")}
                                      + Counts({1, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(Get("IOTA", "LastStat"), S("2"));

    // While checked a type change rebuilds at once.
    Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(0);
    // With paper only, EU-001 drops out because it has LoTW alone, and OC-001 because it is
    // unconfirmed.
    EXPECT_EQ(Window->ReportLines(), (QStringList{S("EU-005\tOK1AA"), S(""), S("AF-012\tEA8XX"), S(""), S(""), S(""),
                                                  S(""), S(""), S("")}
                                      + Counts({1, 1, 0, 0, 0, 0, 0})));
    EXPECT_EQ(Get("IOTA", "LastStat"), S("0"));

    // The next window starts with the stored type, unchecked.
    Open();
    // The type comes back from the settings, while the check box, left checked in the window
    // before, does not.
    EXPECT_EQ(Child<QComboBox>(Window.get(), "cmbCfmType")->currentIndex(), 0);
    EXPECT_FALSE(Child<QCheckBox>(Window.get(), "chkOnlyCFM")->isChecked());
}

TEST_P(TIotaStatTest, SavedAsText)
{
    Iota("EU-005", "OK1AA", "Q");
    Open();
    QString filter, suffix;
    // The lambda writes into locals of this test, which outlast both clicks.
    SetSaveDialogAnswerer([&](QFileDialog *dialog) {
        filter = dialog->nameFilters().join(S(";"));
        suffix = dialog->defaultSuffix();
        return SaveAnswer;
    });
    SaveAnswer = Out.filePath(S("iota.txt"));
    // The file already exists, so the exact comparison below also shows that saving replaces the
    // old text instead of appending to it.
    WriteTestFile(SaveAnswer, "an older, longer report\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    Child<QPushButton>(Window.get(), "btnSave")->click();
    EXPECT_EQ(suffix, S("txt"));
    EXPECT_EQ(filter, S("Text files (*.txt)"));
    // The last line ends with a line break too.
    EXPECT_EQ(QString::fromUtf8(ReadTestFile(SaveAnswer)), Window->ReportLines().join(S("\n")) + S("\n"));

    // Cancelled: nothing is written.
    SaveAnswer.clear();
    Child<QPushButton>(Window.get(), "btnSave")->click();
    EXPECT_EQ(QDir(Out.path()).entryList(QDir::Files), QStringList{S("iota.txt")});
}

HAVRIK_DATA_MODULE_ENGINES(TIotaStatTest);

} // namespace
