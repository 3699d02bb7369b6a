// The DOK window on both engines: the DOK table read from "dok.csv" and
// "sdok.csv", which rows the kind list and the logged-only box give, the
// marks, TOTAL and summary, the messages for missing or empty files, and the
// page and station list of a small log against golden files.
#include "data/dmData.h"
#include "statistics/frmDOKStat.h"
#include "tests/statistics/StatFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

namespace {

// Tests write the files and QSOs first and call Open last, because the DOK table and the grid are
// checked right after it.
class TDokStatTest : public TStatTest
{
protected:
    void SetUp() override
    {
        TStatTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // tested again before Dm is used here.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(Dm->HomeDir).mkpath(S("dok_data"));
    }
    void TearDown() override
    {
        // The window goes first, so it does not outlive what the base fixture tears down, and the
        // folder goes while Dm can still give its path.
        Window.reset();
        QDir(Dm->HomeDir + S("dok_data")).removeRecursively();
        TStatTest::TearDown();
    }

    // A null text means the file is absent, which is not the same as an empty file.
    void WriteDok(const char *dok, const char *sdok)
    {
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // second follows it.
        for (const auto &[name, text] : {std::pair{"dok.csv", dok}, {"sdok.csv", sdok}}) {
            const QString path = Dm->HomeDir + S("dok_data/") + S(name);
            // Removing first makes null work for a second call in the same test, when a file from
            // the first call is still there.
            QFile::remove(path);
            if (text)
                WriteHomeFile(S("dok_data/") + S(name), QByteArray(text));
        }
    }
    // Values are SQL literals, so text carries its own quotes.
    void DokQso(const char *dok, std::map<QString, QString> values = {})
    {
        // emplace leaves an existing key alone, so these are only defaults: a caller that passes
        // adif 291 keeps 291 instead of 230.
        values.emplace(S("dok"), S("'%1'").arg(S(dok)));
        values.emplace(S("adif"), S("230"));
        values.emplace(S("callsign"), S("'DL1ABC'"));
        Qso(values);
    }
    // show() does not block, unlike ShowModal, so the test goes on with the window open.
    void Open()
    {
        Window = std::make_unique<TfrmDOKStat>();
        Window->show();
    }
    QTableWidget *Grid() { return Child<QTableWidget>(Window.get(), "grdStat"); }
    QStringList Summary() { return GridRows(Child<QTableWidget>(Window.get(), "grdSumStat")); }

    std::unique_ptr<TfrmDOKStat> Window;
};

TEST_P(TDokStatTest, TableFromBothFiles)
{
    const QByteArray longName(60, 'n');
    // The lines hold code, extra and name in dok.csv, but only code and name in sdok.csv. The
    // temporary behind constData() lives until the call ends.
    WriteDok(("A01;x;Aachen-Nord\nB02\n\nTOOLONGCODE12345;e;" + longName + "\n").constData(),
             "S1;First\nS1;Repeat\nS2;Second\nS1;Again");
    Open();
    const QList<TDokEntry> &t = Window->DokTable;
    // Place 0 is a blank entry, then come four places from dok.csv and three from sdok.csv. The
    // empty line takes a place, the newline at the end of the file does not. A wrong size must
    // stop the test, as the places are indexed below.
    ASSERT_EQ(t.size(), 8);
    EXPECT_TRUE(t[0].Kind.isEmpty() && t[0].Code.isEmpty());
    struct Case { int place; const char *kind, *code, *name, *extra; };
    // The 16-character code is cut to 12 and the 60-character name to 50. A repeated code is
    // dropped only directly after its twin: "Repeat" goes, while "Again" stays because S2 stands
    // between. The name of place 4 is left empty here and built in the loop.
    const Case cases[] = {
        {1, "DOK", "A01", "Aachen-Nord", "x"},
        {2, "DOK", "B02", "", ""},
        {3, "DOK", "", "", ""},
        {4, "DOK", "TOOLONGCODE1", "", "e"},
        {5, "SDOK", "S1", "First", ""},
        {6, "SDOK", "S2", "Second", ""},
        {7, "SDOK", "S1", "Again", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(t[c.place].Kind, S(c.kind)) << c.place;
        EXPECT_EQ(t[c.place].Code, S(c.code)) << c.place;
        EXPECT_EQ(t[c.place].Name, c.place == 4 ? QString(50, QLatin1Char('n')) : S(c.name)) << c.place;
        EXPECT_EQ(t[c.place].Extra, S(c.extra)) << c.place;
    }
    // All table places from 1 on are rows when the box is off.
    EXPECT_EQ(GridRows(Grid()).value(0), S("DOK|Name|7|14|144|TOTAL"));
    // Header row plus places 1 to 7, the blank code and the second S1 included.
    EXPECT_EQ(Grid()->rowCount(), 8);
}

// Worked on 20M and LoTW-confirmed on 40M under type 6: "L" and "X", TOTAL
// "Q"; WKD counts both bands, CFM only 40M. Other entities never count.
TEST_P(TDokStatTest, MarksTotalAndSummary)
{
    WriteDok("A01;;Aachen\nB02;;Bonn\n", "Z11;Zentral\n");
    DokQso("A01", {{S("band"), S("'20M'")}});
    DokQso("A01", {{S("band"), S("'40M'")}, {S("lotw_qslr"), S("'L'")}});
    DokQso("B02", {{S("adif"), S("291")}, {S("qsl_r"), S("'Q'")}});
    DokQso("Z11", {{S("band"), S("'6M'")}, {S("qsl_r"), S("'Q'")}}); // band not enabled
    Open();
    EXPECT_EQ(Window->windowTitle(), S("DOK Statistic"));
    EXPECT_EQ(GridRows(Grid()), (QStringList{S("DOK|Name|7|14|144|TOTAL"), S("A01|Aachen|L|X||Q"),
                                              S("B02|Bonn||||"), S("Z11|Zentral||||")}));
    // The 6M QSO has no column, so it adds nothing here and leaves even the TOTAL of Z11 empty.
    EXPECT_EQ(Summary(), (QStringList{S("|7|14|144"), S("WKD|1|1|0"), S("CFM|1|0|0")}));

    // Paper only: the LoTW confirmation counts as worked.
    Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(0);
    // The click recomputes the grid with the newly chosen type.
    Child<QPushButton>(Window.get(), "btnRefresh")->click();
    EXPECT_EQ(GridRows(Grid()).value(1), S("A01|Aachen|X|X||X"));
    EXPECT_EQ(Get("DOKStat", "LastStat"), S("0"));
}

TEST_P(TDokStatTest, KindListAndLoggedOnlyBox)
{
    WriteDok("A01;;Aachen\nB02;;Bonn\n", "S50;Sonder\n");
    DokQso("B02");
    DokQso("S50");
    DokQso("Q99"); // not in the table
    Open();
    auto *kind = Child<QComboBox>(Window.get(), "cbChoosingDokType");
    auto *logged = Child<QCheckBox>(Window.get(), "cbHideEmpty");
    struct Case { int kind; bool logged; QStringList codes; };
    // With the box off the rows come from the table, with it on from the log. Q99 has no table
    // entry and so no kind, and shows up only when both kinds are chosen. It was logged last but
    // stands before S50, so the rows are not in log order.
    const Case cases[] = {
        {TfrmDOKStat::cDokAndSdok, false, {S("A01"), S("B02"), S("S50")}},
        {TfrmDOKStat::cOnlyDok, false, {S("A01"), S("B02")}},
        {TfrmDOKStat::cOnlySdok, false, {S("S50")}},
        {TfrmDOKStat::cDokAndSdok, true, {S("B02"), S("Q99"), S("S50")}},
        {TfrmDOKStat::cOnlyDok, true, {S("B02")}},
        {TfrmDOKStat::cOnlySdok, true, {S("S50")}},
    };
    for (const Case &c : cases) {
        kind->setCurrentIndex(c.kind);
        // A click on the box toggles it and refreshes, so either branch refreshes once with the
        // new kind in place.
        if (logged->isChecked() != c.logged)
            logged->click(); // refreshes
        else
            Child<QPushButton>(Window.get(), "btnRefresh")->click();
        QStringList codes;
        for (int r = 1; r < Grid()->rowCount(); ++r)
            codes << GridText(Grid(), 0, r);
        EXPECT_EQ(codes, c.codes) << c.kind << " " << c.logged;
    }
    // The loop ends with the box on and SDOK only. Two clicks around the change of kind bring the
    // box back on and refresh for both kinds.
    logged->click();
    kind->setCurrentIndex(TfrmDOKStat::cDokAndSdok);
    logged->click();
    EXPECT_EQ(GridRows(Grid()).value(2), S("Q99|||X||X")); // empty name
    Window->close();
    EXPECT_EQ(Get("DOKStat", "whichDOKs"), S("0"));
    EXPECT_EQ(Get("DOKStat", "hideEmpty"), S("1"));
}

TEST_P(TDokStatTest, MissingAndEmptyFilesAreReported)
{
    // Has to exist before the first message, since it records the boxes the window code shows.
    TMessageDlgRecorder boxes;
    WriteDok("A01;;Aachen\n", nullptr);
    // One missing file is enough for the message. The call returns by itself, with nothing here to
    // close a modal window.
    TfrmDOKStat::ShowModal(nullptr);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("DOK table is empty. Please ensure that the folder ") + Dm->HomeDir
                                     + S("dok_data exists and the files dok.csv and sdok.csv therein.\n"
                                         "You might also consider enabling the automatic update function in "
                                         "preferences."));

    // Opening the window directly gives the other message, about the content, even though both
    // files are missing.
    WriteDok(nullptr, nullptr);
    Open();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Last().Caption, S("Problem"));
    EXPECT_EQ(boxes.Last().Text, S("DOK table is empty. Please make sure that the content of dok.csv and sdok.csv "
                                   "is valid."));
    EXPECT_EQ(boxes.Last().Buttons, TMsgDlgButtons(mbOK));
}

// Opened as the DOK actions open it: modal, kind 0, the grid filled.
TEST_P(TDokStatTest, OpenedModallyWithItsGridFilled)
{
    WriteDok("A01;;Aachen\n", "S1;Sonder\n");
    DokQso("A01", {{S("qsl_r"), S("'Q'")}});
    QElapsedTimer clock;
    clock.start();
    QStringList rows;
    // A std::function, because the lambda passes itself to the timer again. The captured locals
    // stay valid while ShowModal blocks.
    std::function<void()> look = [&] {
        // The cast gives null while no modal window or a different one is active, and the look is
        // repeated after 10 ms, for up to 10 s.
        auto *window = qobject_cast<TfrmDOKStat *>(QApplication::activeModalWidget());
        if (window) {
            EXPECT_EQ(window->StatKind, 0);
            rows = GridRows(Child<QTableWidget>(window, "grdStat"));
            // Ends the modal loop so that ShowModal returns; the rows have been copied by then.
            window->reject();
        } else if (clock.elapsed() < 10000) {
            QTimer::singleShot(10, look);
        }
    };
    // Queued before ShowModal, which blocks; the timer then fires inside its event loop.
    QTimer::singleShot(0, look);
    QWidget owner;
    TfrmDOKStat::ShowModal(&owner);
    EXPECT_EQ(rows, (QStringList{S("DOK|Name|7|14|144|TOTAL"), S("A01|Aachen||Q||Q"), S("S1|Sonder||||")}));
}

TEST_P(TDokStatTest, PageAndStationListMatchGoldenFiles)
{
    Set("Station", "Call", S("OK1XYZ"));
    // The names contain markup characters, so the page also shows how they are escaped.
    WriteDok("A01;;Aachen & Umland\nB02;;<Bonn>\n", "Y01;Sonder\n");
    DokQso("A01", {{S("band"), S("'40M'")}, {S("freq"), S("7.010")}, {S("qsl_r"), S("'Q'")}});
    DokQso("B02", {{S("callsign"), S("'DK2XX'")}, {S("eqsl_qsl_rcvd"), S("'E'")}, {S("mode"), S("'SSB'")}});
    DokQso("Y01", {{S("callsign"), S("'DA0XYZ'")}, {S("freq"), S("14.200")}, {S("lotw_qslr"), S("'L'")}});
    DokQso("B02", {{S("callsign"), S("'DF3XX'")}, {S("band"), S("'2M'")}, {S("freq"), S("144.300")}});
    Open();
    // The answer for the save dialog has to be set before the click that asks for it.
    SaveAnswer = Out.filePath(S("dok.html"));
    Child<QPushButton>(Window.get(), "btnHTMLExport")->click();
    // A final newline gives an empty last element; the station list comparison below cuts it off.
    const auto golden = [](const char *name) {
        return QString::fromUtf8(ReadTestFile(S(HAVRIK_STAT_GOLDEN "/") + S(name))).split(QLatin1Char('\n'));
    };
    const QStringList page = QString::fromUtf8(ReadTestFile(SaveAnswer)).split(QLatin1Char('\n'));
    const QStringList expected = golden("dok.html");
    // Runs to the longer of the two lists, with "<end>" for absent lines, so a missing or extra
    // tail also fails, at its first line.
    for (int i = 0; i < std::max(page.size(), expected.size()); ++i)
        ASSERT_EQ(page.value(i, S("<end>")), expected.value(i, S("<end>"))) << "line " << i + 1;
    EXPECT_EQ(Window->dlgSave->defaultSuffix(), S("html"));

    // Only the confirmed QSOs, an empty line before each band.
    EXPECT_EQ(Window->StationListLines(), golden("dokstations.txt").mid(0, golden("dokstations.txt").size() - 1));
}

HAVRIK_DATA_MODULE_ENGINES(TDokStatTest);

} // namespace
