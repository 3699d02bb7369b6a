// The big-square and county windows on both engines: the page for each
// choice of band and boxes (a golden file for one), the log window's filter
// and a filter whose view cannot be made, the blinking button, "Save to ..."
// and the page files removed on closing. Also the QSO-per-mode chart window.
#include "data/dmData.h"
#include "statistics/frmBigSquareStat.h"
#include "statistics/frmGraphStat.h"
#include "tests/statistics/StatFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

namespace {

// Checks the pages that the square and county windows write and the files, settings and global
// pointers they leave behind. A test saves QSOs, opens one of the windows, sets band and boxes
// with Choose and presses the button with Refresh; the page is then read from disk. Nothing is
// written before that button is pressed, so Shown needs a Refresh first. The same helpers serve
// both windows. The chart window is tested at the end without this fixture.
class TSquareStatTest : public TStatTest
{
protected:
    void SetUp() override
    {
        TStatTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Set("Station", "Call", S("OK1XYZ"));
        // Save dialogs are expected to start in UserHomeDir, while the page files themselves go
        // under HomeDir.
        Dm->UserHomeDir = Out.path() + S("/");
        SetSaveDialogAnswerer([this](QFileDialog *dialog) {
            Folder = dialog->directory().absolutePath();
            return SaveAnswer;
        });
    }
    void TearDown() override
    {
        // The filter flag is kept in Dm and not in the window, so destroying the window would not
        // clear it.
        Dm->IsFilter = false;
        Window.reset();
        TStatTest::TearDown();
    }

    // Assigning to Window destroys the window held before, but only after the new one has been
    // constructed. Where that overlap matters, reset Window first.
    template <typename W> void Open()
    {
        Window = std::make_unique<W>();
        Window->show();
    }
    // Band 0 is ALL, 1 is 40M and 2 is 20M. A change here does not write a page; it takes a
    // Refresh.
    void Choose(int band, bool qsl, bool lotw, bool eqsl)
    {
        Child<QComboBox>(Window.get(), "cmbBands")->setCurrentIndex(band);
        Child<QCheckBox>(Window.get(), "chkQSL")->setChecked(qsl);
        Child<QCheckBox>(Window.get(), "chkLoTW")->setChecked(lotw);
        Child<QCheckBox>(Window.get(), "chkeQSL")->setChecked(eqsl);
    }
    void Refresh() { Child<QPushButton>(Window.get(), "btnRefresh")->click(); }
    QStringList Shown()
    {
        return QString::fromUtf8(ReadTestFile(Window->PageFile + S(".html"))).split(QLatin1Char('\n'));
    }
    QString ShownText() { return Shown().join(QLatin1Char('\n')); }
    QProgressBar *Bar() { return Child<QProgressBar>(Window.get(), "pbTot"); }

    // Four locators in three squares, since JO70AA and jo70bb both fall in JO70. The last QSO has
    // a paper QSL but no locator, and it must not add to any count.
    void SquareLog()
    {
        Qso({{S("loc"), S("'JO70AA'")}, {S("qsl_r"), S("'Q'")}});
        Qso({{S("loc"), S("'jo70bb'")}, {S("band"), S("'40M'")}});
        Qso({{S("loc"), S("'JO71'")}, {S("eqsl_qsl_rcvd"), S("'E'")}});
        Qso({{S("loc"), S("'IO91'")}, {S("band"), S("'40M'")}, {S("lotw_qslr"), S("'L'")}});
        Qso({{S("loc"), S("''")}, {S("qsl_r"), S("'Q'")}});
    }

    // Can also hold a TfrmCountyStat, which derives from this type.
    std::unique_ptr<TfrmBigSquareStat> Window;
    QString Folder;
};

TEST_P(TSquareStatTest, SquarePageMatchesGoldenFile)
{
    SquareLog();
    Open<TfrmBigSquareStat>();
    EXPECT_EQ(Window->windowTitle(), S("Big square statistic"));
    EXPECT_EQ(Window->PageFile, Dm->HomeDir + S("square"));
    EXPECT_FALSE(QFile::exists(Window->PageFile)); // nothing before the button
    Choose(0, true, true, false);
    Refresh();
    const QStringList expected =
        QString::fromUtf8(ReadTestFile(S(HAVRIK_STAT_GOLDEN "/square.html"))).split(QLatin1Char('\n'));
    const QStringList page = Shown();
    // Runs to the longer of the two, with <end> standing in for lines beyond the shorter, so an
    // extra or missing tail fails as well.
    for (int i = 0; i < std::max(page.size(), expected.size()); ++i)
        ASSERT_EQ(page.value(i, S("<end>")), expected.value(i, S("<end>"))) << "line " << i + 1;
    // The page is written twice, with and without the extension, and both copies must agree.
    EXPECT_EQ(ReadTestFile(Window->PageFile), ReadTestFile(Window->PageFile + S(".html")));
    EXPECT_TRUE(Child<QTextBrowser>(Window.get(), "IpHtmlPanel1")->toPlainText().contains(S("IO91")));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

// The two locators that differ in case are one square; the field and
// square counts over all bands compare the stored characters.
TEST_P(TSquareStatTest, SquarePageForEachChoice)
{
    SquareLog();
    Open<TfrmBigSquareStat>();
    struct Case { int band; bool qsl, lotw, eqsl; QStringList has, hasNot; };
    // Black marks a square confirmed by one of the ticked ways, gray one that is worked only.
    const QString gray = S("<font color=\"gray\">");
    const QString black = S("<font color=\"black\">");
    // The pair over all bands is fields, then squares. JO, jo and IO make 3 and JO70, jo70, JO71
    // and IO91 make 4, while Worked is 3 because it ignores case. The number for this band counts
    // fields: on 20M JO70 and JO71 share JO, so 1; on 40M jo and IO give 2.
    const Case cases[] = {
        {0, false, false, false,
         {gray + S("IO91</font>"), gray + S("JO70</font>, ") + gray + S("JO71</font></font>"), S("Worked:3<br>"),
          S("Confirmed:0<br>"), S("On all bands:3/4"), S("Station:OK1XYZ; Band: ALL")},
         {S("CFM:"), S("On this band:"), black + S("JO70")}},
        {2, true, false, true,
         {black + S("JO70</font>, ") + black + S("JO71</font></font>"), S("<b>CFM: 2</font></b>"),
          S("Worked:2<br>"), S("Confirmed:2<br>"), S("On this band:1<br>"), S("Band: 20M")},
         {S("IO91")}},
        {1, false, true, false,
         {black + S("IO91</font>"), gray + S("JO70</font></font>"), S("Worked:2<br>"), S("Confirmed:1<br>"),
          S("On this band:2<br>"), S("On all bands:3/4")},
         {S("JO71")}},
    };
    for (const Case &c : cases) {
        Choose(c.band, c.qsl, c.lotw, c.eqsl);
        Refresh();
        const QString page = ShownText();
        for (const QString &text : c.has)
            EXPECT_TRUE(page.contains(text)) << c.band << " " << text.toStdString();
        for (const QString &text : c.hasNot)
            EXPECT_FALSE(page.contains(text)) << c.band << " " << text.toStdString();
    }
}

TEST_P(TSquareStatTest, FilterCountsOnlyFilteredQsos)
{
    SquareLog();
    // Set before opening, since the label is checked straight after the window is shown.
    Dm->IsFilter = true;
    Dm->FilterSql = S("select * from havrik_main where band = '40M'");
    Open<TfrmBigSquareStat>();
    EXPECT_TRUE(Child<QLabel>(Window.get(), "lblFIlterActive")->isVisible());
    Choose(0, true, true, true);
    Refresh();
    const QString page = ShownText();
    // The filter leaves jo70bb and IO91. The counts over all bands go through it too, so they are
    // 2/2 and not 3/4.
    EXPECT_TRUE(page.contains(S("Worked:2<br>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(S("On all bands:2/2")));
    EXPECT_FALSE(page.contains(S("JO71")));
    // The view is dropped after use.
    EXPECT_TRUE(Rows(S("select count(*) from havrik_main")).value(0) == S("5"));
    // Selecting from the view has to fail now. The count above shows that the log itself still has
    // its five QSOs.
    EXPECT_ANY_THROW(Rows(S("select * from statistic_filter")));

    // A filter statement the view cannot take: the message, and the page
    // shown before stays as it was.
    const QByteArray before = ReadTestFile(Window->PageFile + S(".html"));
    Dm->FilterSql = S("select from where");
    // The choice differs from the page on disk, so a page written in spite of the error would not
    // match the bytes kept in before.
    Choose(1, false, false, false);
    TMessageDlgRecorder boxes;
    Refresh();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("Can not create filter view!"));
    EXPECT_EQ(ReadTestFile(Window->PageFile + S(".html")), before);
    EXPECT_EQ(ReadTestFile(Window->PageFile), before);
    // The error path must also take back any wait cursor, or it would stay on for the whole
    // application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Dm->IsFilter = false;
    Window.reset();
    Open<TfrmBigSquareStat>();
    EXPECT_FALSE(Child<QLabel>(Window.get(), "lblFIlterActive")->isVisible());
}

TEST_P(TSquareStatTest, BlinkSaveAndClose)
{
    SquareLog();
    Set("SquareStat", "Band", S("9")); // beyond the list
    Open<TfrmBigSquareStat>();
    auto *button = Child<QPushButton>(Window.get(), "btnRefresh");
    // A stored index outside the list falls back to the first entry.
    EXPECT_EQ(Child<QComboBox>(Window.get(), "cmbBands")->currentText(), S("ALL"));
    // The button blinks as long as the choice has no page yet: from opening, and again after a
    // change, until a refresh.
    EXPECT_TRUE(Window->tmrBlink->isActive());
    EXPECT_EQ(button->text(), S("Press to"));
    Refresh();
    EXPECT_FALSE(Window->tmrBlink->isActive());
    EXPECT_EQ(button->text(), S("Refresh statistic"));
    // Ticking a box makes the page out of date, so the blinking starts again and the progress bar
    // goes back to 0.
    Child<QCheckBox>(Window.get(), "chkQSL")->setChecked(true);
    EXPECT_TRUE(Window->tmrBlink->isActive());
    EXPECT_EQ(Bar()->value(), 0);
    Refresh();

    // Save to another folder: the page is copied and the folder kept.
    QDir(Out.path()).mkpath(S("saved"));
    SaveAnswer = Out.filePath(S("saved/mine.html"));
    Child<QPushButton>(Window.get(), "btnSaveTo")->click();
    // With no folder stored yet, the dialog starts in UserHomeDir.
    EXPECT_EQ(Folder, QDir(Out.path()).absolutePath());
    EXPECT_EQ(ReadTestFile(SaveAnswer), ReadTestFile(Window->PageFile));
    // The folder is stored with a slash at its end.
    EXPECT_EQ(Get("SquareStat", "Directory"), Out.filePath(S("saved")) + S("/"));

    Child<QComboBox>(Window.get(), "cmbBands")->setCurrentIndex(2);
    const QString page = Window->PageFile;
    // Closing deletes both page files but not the copy saved elsewhere, and the band and boxes
    // last chosen are found in the settings afterwards.
    Child<QPushButton>(Window.get(), "btnClose")->click();
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_FALSE(QFile::exists(page + S(".html")));
    EXPECT_TRUE(QFile::exists(SaveAnswer));
    EXPECT_EQ(Get("SquareStat", "Band"), S("2"));
    EXPECT_EQ(Get("SquareStat", "QSL"), S("1"));

    // Without a refresh there is no page to save.
    Open<TfrmBigSquareStat>();
    TMessageDlgRecorder boxes;
    // The answer names a usable file, so if nothing is written it is not for want of a path.
    SaveAnswer = Out.filePath(S("none.html"));
    Child<QPushButton>(Window.get(), "btnSaveTo")->click();
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_FALSE(QFile::exists(SaveAnswer));
}

// Counties in either case are one; "Worked:" counts QSOs, the counties are
// under "Different counties"; an empty county never counts.
TEST_P(TSquareStatTest, CountyPage)
{
    // Three QSOs for one county in two spellings, two on 20M and one on 40M, then a name with a
    // character that HTML must escape, and an empty county with a paper QSL.
    Qso({{S("county"), S("'Cook'")}, {S("qsl_r"), S("'Q'")}});
    Qso({{S("county"), S("'COOK'")}, {S("band"), S("'40M'")}});
    Qso({{S("county"), S("'Cook'")}});
    Qso({{S("county"), S("'Lake & Co'")}, {S("lotw_qslr"), S("'L'")}});
    Qso({{S("county"), S("''")}, {S("qsl_r"), S("'Q'")}});
    Open<TfrmCountyStat>();
    EXPECT_EQ(Window->objectName(), S("frmCountyStat"));
    EXPECT_EQ(Window->windowTitle(), S("County statistic"));
    EXPECT_EQ(Window->PageFile, Dm->HomeDir + S("county"));
    Choose(0, true, false, false);
    Refresh();
    const QStringList page = Shown();
    EXPECT_EQ(page.value(4), S("<title>County statistic (OK1XYZ)</title>"));
    EXPECT_EQ(page.value(8), S("<h1>County statistic</h1><br>"));
    const QString text = page.join(QLatin1Char('\n'));
    // Names are shown in upper case. COOK has 3 QSOs, of which 1 is on paper. LAKE & CO adds the
    // fourth to Worked, but its LoTW mark does not count because that box is off. Its name is
    // black all the same, unlike an unconfirmed square.
    for (const char *line : {"<font color=\"black\"><b>COOK</b></font>", "<b>WKD: 3</b><br>",
                             "<font color=\"black\"><b>CFM: 1</font></b>", "<font color=\"black\"><b>LAKE &amp; CO</b></font>",
                             "Worked:4<br>", "Confirmed:1<br>", "<b>Different counties:</b><br>\nOn all bands:2\n"})
        EXPECT_TRUE(text.contains(S(line))) << line;
    // The bar takes one step per county listed, so its maximum follows the choice: 2 here and 1 on
    // 40M below.
    EXPECT_EQ(Bar()->maximum(), 2);
    EXPECT_EQ(Bar()->value(), 2);

    Choose(1, false, false, false);
    Refresh();
    const QString onBand = ShownText();
    // On 40M there is one QSO, for COOK. The count over all bands stays at 2 because it does not
    // depend on the chosen band.
    EXPECT_TRUE(onBand.contains(S("Worked:1<br>\nConfirmed:0<br>\n<b>Different counties:</b><br>\nOn this band:1<br>\n"
                                  "On all bands:2")))
        << onBand.toStdString();
    EXPECT_FALSE(onBand.contains(S("CFM:")));
    EXPECT_EQ(Bar()->maximum(), 1);
    Window->close();
    EXPECT_FALSE(QFile::exists(Dm->HomeDir + S("county.html")));
    // The county window has a settings section of its own, apart from SquareStat.
    EXPECT_EQ(Get("CountyStat", "Band"), S("1"));
}

// Opened as the menu entries open them: modal, held in the global while
// open, which is empty again afterwards.
TEST_P(TSquareStatTest, OpenedModallyAndHeldWhileOpen)
{
    QWidget owner;
    for (bool county : {false, true}) {
        QString seen;
        QElapsedTimer clock;
        clock.start();
        // ShowModal does not return while the window is open, so the checks run from a timer
        // inside its loop and ask again every 10 ms until a modal window appears.
        std::function<void()> look = [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal) {
                QWidget *held = county ? static_cast<QWidget *>(frmCountyStat) : frmBigSquareStat;
                // The text carries the result out of the loop: the object name if the global
                // points to the open window, a marker if not, and still empty if no window was
                // seen.
                seen = held == modal ? modal->objectName() : S("<not held>");
                EXPECT_EQ(modal->parentWidget(), &owner);
                modal->close();
            } else if (clock.elapsed() < 10000) {
                QTimer::singleShot(10, look);
            }
        };
        QTimer::singleShot(0, look);
        if (county)
            TfrmCountyStat::ShowModal(&owner);
        else
            TfrmBigSquareStat::ShowModal(&owner);
        EXPECT_EQ(seen, county ? S("frmCountyStat") : S("frmBigSquareStat"));
        // Both globals are checked in both rounds, so neither window may leave a pointer in the
        // other's global.
        EXPECT_EQ(frmBigSquareStat, nullptr);
        EXPECT_EQ(frmCountyStat, nullptr);
    }
}

HAVRIK_DATA_MODULE_ENGINES(TSquareStatTest);

// Titled, with empty axes, whatever the log holds; Save writes nothing.
TEST(GraphStatTest, TitledEmptyChartThatCloses)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // A file saved under a relative name would land in this empty folder and be noticed below.
    QDir::setCurrent(dir.path());
    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    std::function<void()> look = [&] {
        // The cast gives null both when there is no modal window and when it is of another type;
        // in either case the timer tries again.
        auto *window = qobject_cast<TfrmGraphStat *>(QApplication::activeModalWidget());
        if (!window) {
            if (clock.elapsed() < 10000)
                QTimer::singleShot(10, look);
            return;
        }
        seen = true;
        QChart *chart = window->chrtStat()->chart();
        EXPECT_EQ(window->windowTitle(), S("Graphical statistics"));
        EXPECT_EQ(chart->title(), S("QSO per mode"));
        EXPECT_TRUE(chart->series().isEmpty());
        // The two axes are there although no series is attached to them.
        EXPECT_EQ(chart->axes().size(), 2);
        TMessageDlgRecorder boxes;
        // Button1 answers with one message box. The recorder has to exist before the click to
        // catch it.
        Child<QPushButton>(window, "Button1")->click();
        EXPECT_EQ(boxes.Calls().size(), 1u);
        window->close(); // the window frame
    };
    QTimer::singleShot(0, look);
    QWidget owner;
    TfrmGraphStat::ShowQsoPerMode(&owner);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // The current directory belongs to the whole process, so it is put back for later tests and
    // before the temporary folder is removed.
    QDir::setCurrent(before);

    // Here the window is shown without a modal loop, so Button2 can be clicked directly and the
    // result read at once.
    TfrmGraphStat window;
    window.show();
    Child<QPushButton>(&window, "Button2")->click();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
