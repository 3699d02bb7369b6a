// Worked-before grades and the worked-grid map on both engines.
#include "contest/frmWorkedGrids.h"
#include "tests/data/OpenDataModule.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

}
// The unnamed namespace is closed around this function because googletest looks for it in the
// namespace of QColor, which is the global one. Colours then appear in failures as #rrggbb.
inline void PrintTo(const QColor &c, std::ostream *os) { *os << c.name().toStdString(); }
namespace {

// Each test runs once per database engine and starts with an empty log. Contacts go straight into
// the table, so the grades are tested without the program's own way of saving them.
class TWorkedBeforeTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that method. Without this
        // check the statement below would run with no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(S("DELETE FROM havrik_main"));
    }
    void TearDown() override
    {
        // The answer is static and its lambda captures locals of the test by reference, so it must
        // not outlive the test.
        TfrmWorkedGrids::SaveDialogAnswer = nullptr;
        TOpenDataModuleTest::TearDown();
    }
    void Qso(const char *date, const char *call, const char *band, const char *mode, const char *loc,
             const char *state = "", const char *qslR = "")
    {
        // Only 40M gets a frequency of its own; any other band is stored with 14.02, so a test on
        // a further band needs another case here.
        const double freq = QString::fromLatin1(band) == QLatin1String("40M") ? 7.01 : 14.02;
        // All text values are filled in by a single arg call, so a percent sign in one of them
        // cannot be taken for a placeholder. A quote in the call is doubled, which stores O'K9Q as
        // written; the other values are inserted unescaped.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, loc, state, qsl_r, "
               "lotw_qslr, eqsl_qsl_rcvd) VALUES ('%1', '10:00', '10:01', '%2', %3, '%4', '%5', '%6', '%7', '%8', '', '')")
                 .arg(S(date), S(call).replace(S("'"), S("''")), QString::number(freq), S(band), S(mode), S(loc),
                      S(state), S(qslR)));
    }
    void Set(const char *section, const char *key, const QString &value)
    {
        ConfigIni->WriteString(QLatin1String(section), QLatin1String(key), value);
    }
};

TEST_P(TWorkedBeforeTest, GradesOfCallsSquaresFieldsAndStates)
{
    // The only contact with a locator, so every grade for a square or field below comes from it.
    // Only OK1BB has a state.
    Qso("2026-01-10", "OK1AA", "20M", "CW", "JO70FD", "");
    Qso("2026-01-10", "OK1BB", "20M", "SSB", "", "TX");
    Qso("2026-01-10", "OK1CC", "40M", "CW", "");
    Qso("2026-01-10", "O'K9Q", "20M", "CW", "");
    struct TCase
    {
        const char *What;
        std::function<int()> Ask;
        int Expected;
    };
    // Grade 1 means worked on this band and mode, 2 on this band in another mode, 3 on another
    // band only and 0 never. For a square not worked itself, 4 to 6 repeat the same steps for its
    // field: JO71 on 20M in SSB gives 5, because JO70 was worked there in CW.
    const TCase cases[] = {
        {"call on band and mode", [] { return TfrmWorkedGrids::WkdCall(S("OK1AA"), S("20M"), S("CW")); }, 1},
        {"call in another mode", [] { return TfrmWorkedGrids::WkdCall(S("OK1BB"), S("20M"), S("CW")); }, 2},
        {"call on another band", [] { return TfrmWorkedGrids::WkdCall(S("OK1CC"), S("20M"), S("CW")); }, 3},
        {"call never worked", [] { return TfrmWorkedGrids::WkdCall(S("OK1ZZ"), S("20M"), S("CW")); }, 0},
        {"call holding a quote", [] { return TfrmWorkedGrids::WkdCall(S("O'K9Q"), S("20M"), S("CW")); }, 1},
        {"quote is no wildcard", [] { return TfrmWorkedGrids::WkdCall(S("O' OR '1'='1"), S("20M"), S("CW")); }, 0},
        {"square worked", [] { return TfrmWorkedGrids::WkdGrid(S("JO70AA"), S("20M"), S("CW")); }, 1},
        {"square in another mode", [] { return TfrmWorkedGrids::WkdGrid(S("JO70"), S("20M"), S("SSB")); }, 2},
        {"square on another band", [] { return TfrmWorkedGrids::WkdGrid(S("JO70"), S("40M"), S("CW")); }, 3},
        {"other square of the field", [] { return TfrmWorkedGrids::WkdGrid(S("JO71"), S("20M"), S("CW")); }, 4},
        {"field in another mode", [] { return TfrmWorkedGrids::WkdGrid(S("JO71"), S("20M"), S("SSB")); }, 5},
        {"field on another band", [] { return TfrmWorkedGrids::WkdGrid(S("JO71"), S("40M"), S("CW")); }, 6},
        {"square of a new field", [] { return TfrmWorkedGrids::WkdGrid(S("KO10"), S("20M"), S("CW")); }, 0},
        {"field from two characters", [] { return TfrmWorkedGrids::WkdMainGrid(S("JO99"), S("20M"), S("CW")); }, 1},
        {"field on another band", [] { return TfrmWorkedGrids::WkdMainGrid(S("JO12"), S("40M"), S("CW")); }, 3},
        {"state in another mode", [] { return TfrmWorkedGrids::WkdState(S("TX"), S("20M"), S("CW")); }, 2},
        {"state never worked", [] { return TfrmWorkedGrids::WkdState(S("CA"), S("20M"), S("CW")); }, 0},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.Ask(), c.Expected) << c.What;
}

TEST_P(TWorkedBeforeTest, StartDatesLimitCallsAndLocators)
{
    Qso("2026-01-10", "OK1AA", "20M", "CW", "JO70FD", "TX");
    // The date counts only while its switch is 1. The single contact of 10 January lies before 1
    // February, so both call and state fall to 0.
    Set("wsjt", "wb4CCall", S("1"));
    Set("wsjt", "wb4Calldate", S("2026-02-01"));
    EXPECT_EQ(TfrmWorkedGrids::WkdCall(S("OK1AA"), S("20M"), S("CW")), 0);
    EXPECT_EQ(TfrmWorkedGrids::WkdState(S("TX"), S("20M"), S("CW")), 0);
    EXPECT_EQ(TfrmWorkedGrids::WkdGrid(S("JO70"), S("20M"), S("CW")), 1) << "the call date leaves locators alone";
    Set("wsjt", "wb4Calldate", S("2026-01-10"));
    EXPECT_EQ(TfrmWorkedGrids::WkdCall(S("OK1AA"), S("20M"), S("CW")), 1) << "the start date itself counts";

    Set("wsjt", "wb4CLoc", S("1"));
    Set("wsjt", "wb4locdate", S("2026-02-01"));
    EXPECT_EQ(TfrmWorkedGrids::WkdGrid(S("JO70"), S("20M"), S("CW")), 0);
    EXPECT_EQ(TfrmWorkedGrids::WkdMainGrid(S("JO70"), S("20M"), S("CW")), 0);
    // The locator date is still set; switching the limit off is enough to count the contact again.
    Set("wsjt", "wb4CLoc", S("0"));
    EXPECT_EQ(TfrmWorkedGrids::WkdMainGrid(S("JO70"), S("20M"), S("CW")), 1);
}

TEST_P(TWorkedBeforeTest, GridOkNeedsFourOrSixValidCharacters)
{
    // Small letters are accepted as well. ZZ99 has the right length but fails below, since the
    // field letters of a locator end at R.
    for (const char *loc : {"JO70", "JO70FD", "jo70fd"})
        EXPECT_TRUE(TfrmWorkedGrids::GridOK(S(loc))) << loc;
    for (const char *loc : {"JO7", "JO70F", "JO70FDAA", "ZZ99", ""})
        EXPECT_FALSE(TfrmWorkedGrids::GridOK(S(loc))) << loc;
}

class TWorkedGridMapTest : public TWorkedBeforeTest
{
protected:
    void SetUp() override
    {
        TWorkedBeforeTest::SetUp();
        // Checked again here, because the return in the parent's SetUp does not leave this one.
        if (IsSkipped() || HasFatalFailure())
            return;
        // JO71 worked, JN81 worked and later confirmed, JO75 only before the locator date.
        Qso("2026-01-10", "OK1AA", "20M", "CW", "JO71AA");
        Qso("2026-01-10", "DL1AA", "20M", "CW", "JN81BB");
        Qso("2026-01-12", "DL1AA", "20M", "CW", "JN81CC", "", "Q");
        Qso("2026-01-11", "OK2AA", "40M", "SSB", "JO71XX");
        // Created after the contacts are in the log, because the first test reads the map without
        // asking for a redraw.
        Map = std::make_unique<TfrmWorkedGrids>();
        Map->show();
    }
    void TearDown() override
    {
        // The form goes first, while the data module it was opened on still exists.
        Map.reset();
        TWorkedBeforeTest::TearDown();
    }
    // Reads the picture itself and not the label, so these coordinates do not depend on the size
    // of the window.
    QColor Main(int x, int y) const { return Map->MainPicture.pixelColor(x, y); }
    QColor Field(int x, int y) const { return Map->FieldPicture.pixelColor(x, y); }
    // The centre of a cell of the main map as the label shows it.
    QPoint CellPoint(int col, int row) const
    {
        const QLabel *m = W<QLabel>("LocMap");
        // Clicks are in label coordinates, so the cell is scaled by the label's current size. Half
        // a cell is added to land in the middle, away from rounding at the borders.
        return QPoint(static_cast<int>((col + 0.5) * m->width() / 18.0), static_cast<int>((row + 0.5) * m->height() / 18.0));
    }
    template <class T> T *W(const char *name) const { return Map->findChild<T *>(QString::fromLatin1(name)); }
    std::unique_ptr<TfrmWorkedGrids> Map;
};

TEST_P(TWorkedGridMapTest, SquaresHaveTheirColoursOnTheMainAndTheFieldMap)
{
    // Maroon outlines and red marks stand for worked, green and lime for confirmed.
    const QColor maroon(128, 0, 0), green(0, 128, 0), red(255, 0, 0), lime(0, 255, 0);
    // JO71: field J/O at x 360, y 60; outline from x + 2; mark at (x + 28, y + 16).
    EXPECT_EQ(Main(362, 70), maroon);
    // A field cell is 40 by 20 pixels, so each square in it is 4 by 2. For 71 that gives 7 * 4 =
    // 28 across and, counted from the top, (9 - 1) * 2 = 16 down.
    EXPECT_EQ(Main(389, 76), red);
    // JN81 confirmed: x 360, y 80; mark at (x + 32, y + 16).
    EXPECT_EQ(Main(362, 90), green);
    EXPECT_EQ(Main(393, 96), lime);
    // A square never worked keeps the bare map.
    EXPECT_EQ(Main(363, 50), Map->LocMapBase.pixelColor(363, 50));
    // Four contacts, but only the squares JO71 and JN81 in the fields JO and JN: repeats of a
    // square count once.
    EXPECT_EQ(W<QLabel>("Nrgrids")->text(), S("2main/2sub grids"));
    EXPECT_EQ(W<QLabel>("Nrqsos")->text(), S("4/4qsos"));

    // Rows count from the top while the letters count from the bottom. O has index 14, so its row
    // is 17 - 14 = 3; J has index 9 and is the column.
    Map->LocMapClickAt(CellPoint(9, 17 - 14));
    ASSERT_EQ(Map->SelectedField, S("JO"));
    EXPECT_TRUE(W<QLabel>("LocMap")->isHidden());
    // Square 71 of the field: x 280, y 160, filled from (x + 3, y + 3).
    EXPECT_EQ(Field(285, 165), red);
    // Goes back to the main map, which has to be visible again before another field is chosen.
    Map->ZooMapClick();
    Map->LocMapClickAt(CellPoint(9, 17 - 13));
    ASSERT_EQ(Map->SelectedField, S("JN"));
    EXPECT_EQ(Field(325, 165), lime); // square 81: x 320, y 160
}

TEST_P(TWorkedGridMapTest, BandModeAndLocatorDateChooseTheSquares)
{
    Map->SelectBand(S("40M"));
    Map->SelectMode(S("any"));
    Map->Redraw();
    EXPECT_EQ(Main(362, 70), QColor(128, 0, 0)) << "JO71 on 40M";
    EXPECT_EQ(Main(362, 90), Map->LocMapBase.pixelColor(362, 90)) << "JN81 only on 20M";
    // The first number follows the selection, the second is the whole log: only OK2AA was on 40M.
    EXPECT_EQ(W<QLabel>("Nrqsos")->text(), S("1/4qsos"));
    EXPECT_EQ(Map->FileBase, S("Wkd_locs_") + Dm->LogName + S("_40M_any"));

    Set("wsjt", "wb4CLoc", S("1"));
    // Leaves OK2AA in JO71 on the 11th and the confirmed DL1AA in JN81 on the 12th, so both
    // squares stay although two contacts drop out.
    Set("wsjt", "wb4locdate", S("2026-01-11"));
    Map->SelectBand(S("all"));
    Map->Redraw();
    EXPECT_EQ(Main(362, 70), QColor(128, 0, 0)) << "JO71 again on 2026-01-11";
    EXPECT_EQ(Main(362, 90), QColor(0, 128, 0)) << "only the confirmed JN81 is late enough";
    EXPECT_EQ(W<QLabel>("Nrgrids")->text(), S("2main/2sub grids"));
}

TEST_P(TWorkedGridMapTest, ClicksInTheCornerCellsOpenTheirFields)
{
    const QLabel *m = W<QLabel>("LocMap");
    // The top left cell is column A in the highest row, R. The bottom left one below is AA, so the
    // last pixel row must still belong to row A.
    Map->LocMapClickAt(QPoint(1, 1));
    EXPECT_EQ(Map->SelectedField, S("AR"));
    Map->ZooMapClick();
    EXPECT_FALSE(W<QLabel>("LocMap")->isHidden());
    Map->LocMapClickAt(QPoint(1, m->height() - 1));
    EXPECT_EQ(Map->SelectedField, S("AA"));
}

TEST_P(TWorkedGridMapTest, SavedPictureHasItsHeaderAndTheFormatOfItsExtension)
{
    QTemporaryDir out;
    QString answer;
    QString offered;
    // Stands in for the file dialog: it notes the name offered and returns the one the test wants.
    // An empty answer acts as Cancel.
    TfrmWorkedGrids::SaveDialogAnswer = [&](QFileDialog *d) {
        offered = d->selectedFiles().value(0);
        return answer;
    };
    const QString qsos = S("4/4qsos");
    EXPECT_EQ(Map->HeaderLines(), QStringList{S("Log:") + Dm->LogName + S(" Band:all Mode:any  2main/2sub grids  Db:")
                                              + Dm->LogDatabase + S("     ") + qsos});
    struct TCase
    {
        const char *Name;
        QByteArray Magic;
    };
    // The first bytes of the file show its real format, which a matching extension alone would not
    // prove.
    for (const TCase &c : {TCase{"map.png", QByteArray("\x89PNG")}, TCase{"map.bmp", QByteArray("BM")},
                           TCase{"map.jpg", QByteArray("\xFF\xD8")}}) {
        answer = out.filePath(S(c.Name));
        Map->SaveMapClick();
        QFile f(answer);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Name;
        EXPECT_TRUE(f.read(c.Magic.size()) == c.Magic) << c.Name;
        const QImage saved(answer);
        // The map is 18 rows of 20 pixels, 360 high, and the single header line adds 20.
        EXPECT_EQ(saved.size(), QSize(720, 380)) << c.Name;
    }
    // The name offered ends in .jpg whichever format was chosen before.
    EXPECT_TRUE(offered.endsWith(Map->FileBase + S(".jpg")));

    // Two pixels inside column 9 and row 3, so the click also works close to a cell's edge.
    Map->LocMapClickAt(QPoint(9 * W<QLabel>("LocMap")->width() / 18 + 2, 3 * W<QLabel>("LocMap")->height() / 18 + 2));
    ASSERT_EQ(Map->SelectedField, S("JO"));
    // The field view has two header lines and counts only its own squares: both JO contacts are in
    // JO71, which gives 1. The contact count is still that of the whole log.
    EXPECT_EQ(Map->HeaderLines(), (QStringList{S("Log:") + Dm->LogName + S(" Band:all Mode:any Main Grid:JO 1sub grids"),
                                               S("Db:") + Dm->LogDatabase + S("  ") + qsos}));
    answer = out.filePath(S("field.png"));
    Map->SaveMapClick();
    // Ten squares of 40 by 20 pixels each way make 400 by 200, and two header lines add 40.
    EXPECT_EQ(QImage(answer).size(), QSize(400, 240));
    EXPECT_TRUE(offered.endsWith(S("_JO.jpg")));

    // A cancelled dialog writes nothing.
    const int files = static_cast<int>(QDir(out.path()).entryList(QDir::Files).size());
    answer.clear();
    Map->SaveMapClick();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), files);
}

// Parameterised tests run only for a suite that is instantiated, and a derived fixture is a suite
// of its own, so each needs its line.
HAVRIK_DATA_MODULE_ENGINES(TWorkedBeforeTest);
HAVRIK_DATA_MODULE_ENGINES(TWorkedGridMapTest);

} // namespace
