/*
 * Tests how TdmUtils saves and restores window placement, grid columns, fonts and grid looks,
 * using real Qt widgets and a temporary pair of settings files. A typical test writes settings
 * through Ini, calls Utils on a window, then compares the widgets or re-reads the files with a
 * separate reader. The calls to Utils take no settings object, so ConfigIni has to point at Ini
 * before the first of them. The parameterised tests run the same steps once for the log's file and
 * once for this computer's file.
 */
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/MemDataset.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TempConfigDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>

#include <memory>
#include <ostream>

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class WindowPersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dir = Temp.MakeConfigDir();
        Ini = std::make_unique<TMyIni>(Dir + "havrik.cfg", Dir + "local.cfg");
        ConfigIni = Ini.get();
    }
    // ConfigIni is cleared while Ini still exists. The unique_ptr is only released later, when the
    // fixture is destroyed, so the pointer never dangles between tests.
    void TearDown() override { ConfigIni = nullptr; }

    // "WindowSize" kept on this computer, or with the log.
    void KeepLocal(bool local)
    {
        // The last argument of WriteString picks the file, so the list goes into both and reads
        // the same from either. "Fonts" is listed in both variants; only the place of "WindowSize"
        // changes.
        for (bool file : {false, true})
            Ini->WriteString("ConfigStorage", "Items", local ? "WindowSize,Fonts" : "Fonts", file);
        // Has to follow both writes, because the new list of local sections is read here.
        Ini->LoadLocalSections();
    }

    // What a fresh reader of a file on disk sees.
    QString OnDisk(bool local, const QString &section, const QString &key)
    {
        // The reader below opens the file by itself and can't see values still held by Ini, so
        // they are flushed first. "<absent>" tells a missing key from one stored with an empty
        // value.
        Ini->SaveToDisk();
        return TIniFile(Dir + (local ? "local.cfg" : "havrik.cfg")).ReadString(section, key, "<absent>");
    }

    QStringList KeysOnDisk(bool local, const QString &section)
    {
        // Flushed for the same reason as in OnDisk. The keys are compared as an ordered list, so
        // their order in the file counts too.
        Ini->SaveToDisk();
        return TIniFile(Dir + (local ? "local.cfg" : "havrik.cfg")).ReadSection(section);
    }

    // Members are destroyed in reverse order, so Ini goes before Temp, which supplied its
    // directory.
    TTempConfigDir Temp;
    QString Dir;
    std::unique_ptr<TMyIni> Ini;
    TdmUtils Utils;
};

// A window with a data grid, a string grid and the RBN monitor's grid.
struct GridFixtureWindow
{
    GridFixtureWindow()
    {
        Set.AddFieldDef("CALLSIGN", TFieldType::ftString, 20);
        Set.Open();
        Model.SetDataSet(&Set);
        Data = new QTableView(&Window);
        Data->setModel(&Model);
        Strings = new QTableWidget(3, 3, &Window);
        Monitor = new QTableWidget(3, 3, &Window);
        Monitor->setObjectName("sgMonitor");
        // Taken before any font settings are applied, so a test can tell whether the monitor
        // grid's row height was touched.
        MonitorRows = Monitor->verticalHeader()->defaultSectionSize();
    }

    // Set and Model are declared before Window and so outlive the grids that show them.
    TMemDataset Set;
    TDataSetModel Model;
    QWidget Window;
    QTableView *Data = nullptr;
    QTableWidget *Strings = nullptr;
    QTableWidget *Monitor = nullptr;
    int MonitorRows = 0;
};

// The parameter is true when window settings are kept on this computer and false when they go with
// the log.
class WindowPlacementStore : public WindowPersistenceTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WindowPlacementStore, RoundTripsInTheChosenFileOnly)
{
    const bool local = GetParam();
    KeepLocal(local);
    QWidget stored;
    stored.setObjectName("frmTest");
    stored.setGeometry(30, 40, 300, 200);
    Utils.StoreWindowPlacement(&stored);

    EXPECT_EQ(OnDisk(local, "frmTest", "Left"), "30");
    EXPECT_EQ(OnDisk(local, "frmTest", "Top"), "40");
    EXPECT_EQ(OnDisk(local, "frmTest", "Width"), "300");
    EXPECT_EQ(OnDisk(local, "frmTest", "Height"), "200");
    EXPECT_EQ(OnDisk(local, "frmTest", "Max"), "0");
    EXPECT_EQ(OnDisk(!local, "frmTest", "Left"), "<absent>");

    QWidget restored;
    restored.setObjectName("frmTest");
    // A size unlike the stored 300 by 200, so that a restore that does nothing would fail the
    // check below.
    restored.resize(50, 50);
    Utils.RestoreWindowPlacement(&restored);
    EXPECT_EQ(restored.geometry(), QRect(30, 40, 300, 200));

    // A named section instead of the window's name.
    Utils.StoreWindowPlacementToSection(&stored, "Other");
    EXPECT_EQ(OnDisk(local, "Other", "Width"), "300");
}

// Bool() yields false and true, so each TEST_P of this suite runs once per storage place.
INSTANTIATE_TEST_SUITE_P(PerLogAndPerComputer, WindowPlacementStore, ::testing::Bool());

TEST_F(WindowPersistenceTest, WindowMaximisedStoresOnlyMaxAndRestoresMaximised)
{
    QWidget w;
    w.setObjectName("frmTest");
    w.setGeometry(30, 40, 300, 200);
    // The first store, in the normal state, writes Width 300. The second one sees a maximised
    // window that was last 111 wide; it has to change Max to 1 and leave the 300 alone.
    Utils.StoreWindowPlacement(&w);
    w.setGeometry(10, 10, 111, 111);
    w.setWindowState(Qt::WindowMaximized);
    Utils.StoreWindowPlacement(&w);
    EXPECT_EQ(OnDisk(false, "frmTest", "Max"), "1");
    EXPECT_EQ(OnDisk(false, "frmTest", "Width"), "300"); // the last normal size stays

    QWidget restored;
    restored.setObjectName("frmTest");
    // With Max at 1 the stored 30, 40, 300, 200 are not applied: the window keeps its own 5, 6,
    // 70, 80 and only gains the maximised state.
    restored.setGeometry(5, 6, 70, 80);
    Utils.RestoreWindowPlacement(&restored);
    EXPECT_TRUE(restored.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(restored.geometry(), QRect(5, 6, 70, 80));
}

TEST_F(WindowPersistenceTest, WindowFixedDialogGetsOnlyItsPosition)
{
    // The stored 500 by 400 must lose against the fixed 200 by 100. Left is taken from the file,
    // and Top is deliberately not written.
    Ini->WriteInteger("dlgFixed", "Width", 500);
    Ini->WriteInteger("dlgFixed", "Height", 400);
    Ini->WriteInteger("dlgFixed", "Left", 70);
    QDialog dialog;
    dialog.setObjectName("dlgFixed");
    dialog.setFixedSize(200, 100);
    Utils.RestoreWindowPlacement(&dialog);
    EXPECT_EQ(dialog.geometry(), QRect(70, 20, 200, 100)); // Top defaults to 20
}

TEST_F(WindowPersistenceTest, WindowStoredOffScreenComesBackInsideTheScreen)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1, so the edges are computed from the width and height to
    // avoid being one pixel short. With a work area from 0 and 800 wide, workRight is 800 and a
    // 300 wide window ends up at 500.
    const int workRight = work.left() + work.width();
    const int workBottom = work.top() + work.height();
    struct TCase
    {
        int Left, Top;
        bool KeepOnScreen;
        QPoint Expected;
    };
    // A window fully outside is pulled in just far enough to fit, on each axis separately: in the
    // first two cases Top stays 40 while Left becomes workRight - 300. The last case leaves 101
    // pixel columns of the window on the screen, which is enough for it not to move.
    const TCase cases[] = {
        {screen.right() + 3000, 40, true, {workRight - 300, 40}},
        {screen.right() + 3000, 40, false, {workRight - 300, 40}},            // also without asking
        {-5000, screen.bottom() + 900, false, {work.left(), workBottom - 200}}, // left and below
        {screen.right() - 100, 40, true, {screen.right() - 100, 40}},         // partly shown: stays
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " keep " << c.KeepOnScreen);
        Ini->WriteInteger("frmTest", "Left", c.Left);
        Ini->WriteInteger("frmTest", "Top", c.Top);
        Ini->WriteInteger("frmTest", "Width", 300);
        Ini->WriteInteger("frmTest", "Height", 200);
        QWidget w;
        w.setObjectName("frmTest");
        Utils.RestoreWindowPlacementFromSection(&w, "frmTest", c.KeepOnScreen);
        EXPECT_EQ(w.geometry(), QRect(c.Expected, QSize(300, 200)));
        w.show(); // the platform keeps it there
        EXPECT_TRUE(screen.intersects(w.geometry()));
    }

    // Larger than the work area: aligned to its top-left corner.
    Ini->WriteInteger("frmTest", "Left", screen.right() + 3000);
    // Top still holds 40 from the last case, so the expected corner has to come from aligning both
    // axes and not from the stored position.
    Ini->WriteInteger("frmTest", "Width", work.width() + 500);
    Ini->WriteInteger("frmTest", "Height", work.height() + 500);
    QWidget big;
    big.setObjectName("frmTest");
    Utils.RestoreWindowPlacementFromSection(&big, "frmTest", true);
    EXPECT_EQ(big.geometry().topLeft(), work.topLeft());
}

TEST_F(WindowPersistenceTest, WindowNothingHappensWithoutAnOpenLog)
{
    QWidget w;
    w.setObjectName("frmTest");
    w.setGeometry(30, 40, 300, 200);
    // An empty database name stands for no open log. Storing must then write nothing, and
    // restoring must ignore the 99 written below, leaving the window at 30.
    Utils.OpenLogDatabaseName = [] { return QString(); };
    Utils.StoreWindowPlacement(&w);
    EXPECT_EQ(OnDisk(false, "frmTest", "Left"), "<absent>");
    Ini->WriteInteger("frmTest", "Left", 99);
    Utils.RestoreWindowPlacement(&w);
    EXPECT_EQ(w.geometry().left(), 30);

    // Now the settings object itself is missing. The four calls have to return without using it,
    // and the column list must still come back with its 47 entries.
    ConfigIni = nullptr;
    Utils.OpenLogDatabaseName = nullptr;
    Utils.StoreWindowPlacement(&w);
    Utils.RestoreWindowPlacement(&w);
    Utils.SaveForm(&w);
    Utils.LoadForm(&w);
    EXPECT_EQ(Utils.LoadColumnVisibility().size(), 47u);
}

// The log window with its QSO grid over an in-memory data set.
class GridFixture : public WindowPersistenceTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // The base runs first, so that Ini and ConfigIni exist before anything here can use them.
        WindowPersistenceTest::SetUp();
        // The window and grid names joined by an underscore give the section "frmMain_dbgrdMain"
        // that the layout tests read and write.
        Window.setObjectName("frmMain");
        Grid = new QTableView(&Window);
        Grid->setObjectName("dbgrdMain");
        for (const char *name : {"QSODATE", "CALLSIGN", "MODE", "FREQ"})
            Data.AddFieldDef(name, TFieldType::ftString, 20);
        Data.Open();
        Model.SetDataSet(&Data);
        Grid->setModel(&Model);
    }

    // Shown columns in display order as "FIELD=width".
    QStringList Shown() const
    {
        QStringList shown;
        const QHeaderView *h = Grid->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            // The header counts v by position on screen, while the model and the hidden flag go by
            // logical column. Without this mapping a moved column would be reported in its old
            // place.
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical))
                shown << QString("%1=%2").arg(Model.ColumnField(logical)->FieldName()).arg(h->sectionSize(logical));
        }
        return shown;
    }

    TMemDataset Data;
    TDataSetModel Model;
    QWidget Window; // destroyed before the model its grid shows
    QTableView *Grid = nullptr;
};

TEST_P(GridFixture, GridColumnsRoundTripPerLogAndPerComputer)
{
    const bool local = GetParam();
    KeepLocal(local);
    const QString section = "frmMain_dbgrdMain";
    // Neither "1ABC" nor "GONE" is a field of Data, so neither shows up as a column. They part
    // ways on saving: "1ABC" is removed, "GONE" keeps its 70.
    Ini->WriteInteger(section, "1ABC", 50, local);
    Ini->WriteInteger(section, "CALLSIGN", 120, local);
    Ini->WriteInteger(section, "MODE", 80, local);
    Ini->WriteInteger(section, "GONE", 70, local);
    Ini->WriteString(section, "FREQ", "", local); // no number: default width
    Utils.LoadForm(&Window);
    // The order of the keys is the display order. QSODATE has no key and is therefore hidden, and
    // the empty FREQ value turns into a width of 100.
    EXPECT_EQ(Shown(), QStringList({"CALLSIGN=120", "MODE=80", "FREQ=100"}));

    // The user moves and widens columns; saving drops keys of columns the
    // grid no longer has and keeps the display order.
    Grid->horizontalHeader()->resizeSection(Model.FieldColumn("MODE"), 66);
    // moveSection expects positions on screen, not logical columns, hence the visualIndex call.
    Grid->horizontalHeader()->moveSection(Grid->horizontalHeader()->visualIndex(Model.FieldColumn("FREQ")), 0);
    Utils.SaveForm(&Window);
    // FREQ was moved to the front, so the shown columns are written as FREQ, CALLSIGN, MODE. GONE
    // came after MODE before the save and stays there.
    EXPECT_EQ(KeysOnDisk(local, section), QStringList({"FREQ", "CALLSIGN", "MODE", "GONE"}));
    EXPECT_EQ(OnDisk(local, section, "MODE"), "66");
    EXPECT_EQ(OnDisk(local, section, "GONE"), "70"); // not in this query: kept after its neighbour
    EXPECT_EQ(KeysOnDisk(!local, section), QStringList());
    EXPECT_FALSE(Ini->GetCacheUpdates());

    // Reopening the query keeps the layout.
    Data.Close();
    // Saving while the data set is closed must not replace the stored layout with an empty one.
    // The key list is compared again after reopening.
    Utils.SaveForm(&Window); // closed: nothing lost
    Data.Open();
    EXPECT_EQ(Shown(), QStringList({"FREQ=100", "CALLSIGN=120", "MODE=66"}));
    EXPECT_EQ(KeysOnDisk(local, section), QStringList({"FREQ", "CALLSIGN", "MODE", "GONE"}));
}

INSTANTIATE_TEST_SUITE_P(PerLogAndPerComputer, GridFixture, ::testing::Bool());

TEST_F(GridFixture, GridWithoutStoredLayoutKeepsItsColumns)
{
    Utils.LoadForm(&Window);
    EXPECT_EQ(Shown().size(), 4);
    Data.Close();
    Utils.LoadForm(&Window); // a layout loaded while the query is closed ...
    // Written after the first load, so only the second LoadForm can pick it up. MODE is then the
    // sole key in the section, which hides the other three columns.
    Ini->WriteInteger("frmMain_dbgrdMain", "MODE", 90);
    Utils.LoadForm(&Window);
    Data.Open(); // ... takes effect once it opens
    EXPECT_EQ(Shown(), QStringList({"MODE=90"}));
}

TEST_F(WindowPersistenceTest, FontCaptionsOfTheQsoWindow)
{
    QWidget qso;
    qso.setObjectName("frmNewQSO");
    auto *save = new QPushButton(&qso);
    save->setObjectName("btnSave");
    auto *quit = new QPushButton(&qso);
    quit->setObjectName("btnCancel");

    Utils.ApplyFontSettings(&qso); // UseDefault is on by default
    EXPECT_EQ(save->text(), "Save QSO [enter]");
    EXPECT_EQ(quit->text(), "Quit [CTRL+Q]");
    // With the default fonts off, the captions lose their shortcut hints and the button size is
    // taken from bSize_win.
    Ini->WriteBool("Fonts", "UseDefault_win", false);
    Ini->WriteInteger("Fonts", "bSize_win", 11);
    Utils.ApplyFontSettings(&qso);
    EXPECT_EQ(save->text(), "Save QSO");
    EXPECT_EQ(quit->text(), "Quit");
    EXPECT_EQ(save->font().pointSize(), 11);
}

// True if the family is installed or is the one the system font resolves to. QFontInfo is needed
// because QFont::family() gives the requested name, which may differ from the font really used.
bool InstalledOr(const QString &family, QFontDatabase::SystemFont system)
{
    return QFontDatabase::hasFamily(family) || family == QFontInfo(QFontDatabase::systemFont(system)).family();
}

bool AnyFixedPitchFamily()
{
    // Private families are skipped, so they don't count as a fixed pitch font being available. The
    // answer decides which of two expectations the font test applies.
    for (const QString &family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isFixedPitch(family))
            return true;
    return false;
}

TEST_F(WindowPersistenceTest, FontWindowsNamesMapToInstalledFonts)
{
    KeepLocal(false); // [Fonts] is kept on this computer
    Ini->WriteBool("Fonts", "UseDefault_win", false);
    Ini->WriteInteger("Fonts", "eSize_win", 12);
    QWidget w;
    auto *edit = new QLineEdit(&w);
    auto *label = new QLabel(&w);
    auto *freq = new QLabel(&w);
    freq->setObjectName("lblFreq");
    auto *strings = new QTableWidget(&w);
    // Bold, italic and 15 points are set beforehand so that the effect shows: an ordinary label
    // loses bold and italic but keeps 15, while lblFreq stays bold.
    QFont bold = label->font();
    bold.setBold(true);
    bold.setItalic(true);
    bold.setPointSize(15);
    label->setFont(bold);
    freq->setFont(bold);

    Utils.ApplyFontSettings(&w);
    // "Segoe UI 10" and "Courier New 8" are Windows fonts: each becomes an
    // installed family, or the system's own font where none is installed.
    EXPECT_TRUE(InstalledOr(edit->font().family(), QFontDatabase::GeneralFont)) << edit->font().family().toStdString();
    EXPECT_EQ(edit->font().pointSize(), 12);
    EXPECT_TRUE(InstalledOr(label->font().family(), QFontDatabase::GeneralFont));
    EXPECT_FALSE(label->font().bold());
    EXPECT_FALSE(label->font().italic());
    EXPECT_EQ(label->font().pointSize(), 15); // a label keeps its size
    EXPECT_TRUE(freq->font().bold());
    // No grid font size was written, so this is the 8 of the default "Courier New 8".
    EXPECT_EQ(strings->font().pointSize(), 8);
    // The monospaced one is a family the font database calls fixed pitch,
    // whichever fonts this machine has; only without any such family the
    // system fixed font stands in.
    const QString fixed = strings->font().family();
    if (AnyFixedPitchFamily())
        EXPECT_TRUE(QFontDatabase::isFixedPitch(fixed)) << fixed.toStdString();
    else
        EXPECT_EQ(fixed, QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    EXPECT_EQ(OnDisk(true, "Fonts", "UseDefault_win"), "0");

    // An installed family is used as it is.
    Ini->WriteString("Fonts", "Edits_win", "DejaVu Serif");
    Utils.ApplyFontSettings(&w);
    // The family may be missing on this machine, so the exact name is only checked where it is
    // installed.
    if (QFontDatabase::hasFamily("DejaVu Serif")) {
        EXPECT_EQ(edit->font().family(), "DejaVu Serif");
    }
}

TEST_F(WindowPersistenceTest, GridRowHeightsColoursAndTitles)
{
    struct TCase
    {
        bool SmallRows;
        int QSize, GSize;
        int DataRows, StringRows;
    };
    // With small rows on, a given size leads to size plus 8: 12 gives 20 and 9 gives 17. A size of
    // 0 gives 22 for the data grid and 20 for the string grid. With small rows off, the heights
    // are 22 and 25 in spite of the sizes 12 and 9.
    const TCase cases[] = {{true, 12, 0, 20, 20}, {true, 0, 9, 22, 17}, {false, 12, 9, 22, 25}};
    Ini->WriteBool("Fonts", "UseDefault_win", false);
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.SmallRows << " " << c.QSize << " " << c.GSize);
        Ini->WriteBool("Fonts", "GridSmallRows", c.SmallRows);
        Ini->WriteInteger("Fonts", "qSize_win", c.QSize);
        Ini->WriteInteger("Fonts", "gSize_win", c.GSize);
        // A fresh window for each case, so that no row height is left over from the previous one.
        GridFixtureWindow f;
        Utils.ApplyFontSettings(&f.Window);
        EXPECT_EQ(f.Data->verticalHeader()->defaultSectionSize(), c.DataRows);
        EXPECT_EQ(f.Strings->verticalHeader()->defaultSectionSize(), c.StringRows);
        EXPECT_EQ(f.Monitor->verticalHeader()->defaultSectionSize(), f.MonitorRows); // left alone
    }

    Ini->WriteBool("Fonts", "GridGreenBar", true);
    Ini->WriteBool("Fonts", "GridBoldTitle", true);
    GridFixtureWindow f;
    Utils.ApplyFontSettings(&f.Window);
    // The casts give both grids one pointer type, which the braced list needs to deduce its
    // element type.
    for (QTableView *grid : {static_cast<QTableView *>(f.Data), static_cast<QTableView *>(f.Strings)}) {
        EXPECT_TRUE(grid->alternatingRowColors());
        EXPECT_EQ(grid->palette().color(QPalette::AlternateBase), Utils.GetGreenBarColor());
        EXPECT_TRUE(grid->horizontalHeader()->font().bold());
    }
    EXPECT_EQ(f.Strings->selectionBehavior(), QAbstractItemView::SelectRows);

    Ini->WriteBool("Fonts", "GridGreenBar", false);
    Ini->WriteBool("Fonts", "GridBoldTitle", false);
    // Applied to the same window again, so this call has to undo what the previous one set.
    Utils.ApplyFontSettings(&f.Window);
    EXPECT_FALSE(f.Data->alternatingRowColors());
    EXPECT_FALSE(f.Data->horizontalHeader()->font().bold());
    EXPECT_EQ(f.Strings->selectionBehavior(), QAbstractItemView::SelectItems);
}

TEST_F(WindowPersistenceTest, GridGreenBarFollowsTheDesktopTheme)
{
    Ini->WriteBool("Fonts", "GridGreenBar", true);
    GridFixtureWindow f;
    Utils.ApplyFontSettings(&f.Window);
    const QColor light = Utils.GetGreenBarColor();
    QPalette other = f.Strings->palette();
    other.setColor(QPalette::AlternateBase, QColor(1, 2, 3)); // chosen by its window: not ours
    f.Strings->setPalette(other);

    Utils.HookThemeChange();
    Utils.HookThemeChange(); // once is enough
    // The palette belongs to the whole application and would carry over into later tests. The
    // results are therefore read into locals while the dark palette is active, and the saved one
    // is put back before they are checked.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    const bool wasDark = Utils.IsDarkTheme();
    const QColor darkBar = f.Data->palette().color(QPalette::AlternateBase);
    const QColor otherAfter = f.Strings->palette().color(QPalette::AlternateBase);
    QApplication::setPalette(saved);

    EXPECT_TRUE(wasDark);
    EXPECT_FALSE(Utils.IsDarkTheme());
    EXPECT_EQ(darkBar, QColor(30, 58, 36));
    EXPECT_EQ(otherAfter, QColor(1, 2, 3));
    EXPECT_EQ(light, QColor(235, 255, 231));
    EXPECT_EQ(f.Data->palette().color(QPalette::AlternateBase), light); // back with the light theme
}

TEST_F(WindowPersistenceTest, GridColumnVisibilityOfTheQsoList)
{
    Ini->WriteBool("Columns", "time_on", false);
    Ini->WriteBool("Columns", "LOTWQSLR", true);
    const TdmUtils::TColumnVisibleArray columns = Utils.LoadColumnVisibility();
    // ASSERT stops the test here on a wrong size, since front() and back() below are undefined on
    // an empty vector.
    ASSERT_EQ(columns.size(), 47u);
    QStringList visible;
    for (const TdmUtils::TVisibleColumn &c : columns) {
        EXPECT_FALSE(c.Exists);
        EXPECT_LE(c.FieldName.size(), 20);
        if (c.Visible)
            visible << c.FieldName;
    }
    EXPECT_EQ(columns.front().FieldName, "QSODATE");
    EXPECT_EQ(columns.back().FieldName, "OPERATOR");
    // Fields come in the order of the array, not of the settings. The setting "LOTWQSLR" switches
    // on the field LOTW_QSLR, so the two names need not match; the others listed are visible
    // without any setting.
    EXPECT_EQ(visible, QStringList({"QSODATE", "CALLSIGN", "MODE", "FREQ", "RST_S", "RST_R", "NAME", "QTH", "QSL_S",
                                    "QSL_R", "LOTW_QSLR"}));
}

} // namespace
