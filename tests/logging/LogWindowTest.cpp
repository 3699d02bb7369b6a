// The log window's QSO list on both engines: pages of 500 QSOs, sorting,
// the quick search, the column switches and the detail panel.
#include "core/GridColumns.h"
#include "data/dmDXCC.h"
#include "data/frmWorking.h"
#include "logging/LogListColumns.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "logging/frmSearch.h"
#include "logging/frmSort.h"
#include "platform/db/DataSetModel.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Looks a child object up by its object name. It uses EXPECT rather than ASSERT because an ASSERT
// macro can't stand in a function that returns a value, so an unknown name records a failure and
// still returns null.
template <typename T> T *Child(const QObject *owner, const char *name)
{
    T *child = owner->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Fixture that opens the log database through its base class and puts a real TfrmMain on top. A
// test fills the table, shows the window, drives it by keys, dialogs or actions, then reads the
// result back from the dataset Dm->qHAVRIK and the window's labels. The engine is the test
// parameter, handled by the base class.
class TLogWindowTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        // The program's instances of earlier tests leave their start-up hooks set.
        TdmData::RunImportJob = nullptr;
        // Cleared before the base SetUp runs, so that hooks bound to objects of an earlier test
        // can't be called while the data module opens.
        TdmData::LogOpenHooks = {};
        TOpenDataModuleTest::SetUp();
        // The base may have skipped the test or failed, and a return there doesn't stop this
        // function. Without the check the window would be built on a data module that isn't ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        Dxcc = std::make_unique<TdmDXCC>();
        TfrmWorking::InstallWorkingWindow();
        // Countries for the four adif numbers that Fill uses. A number already in the table is
        // left alone, so a database that comes with its own country list gets no duplicate rows.
        for (const auto &e : {std::pair{230, "DL"}, {291, "K"}, {503, "OK"}, {339, "JA"}})
            if (Rows(QStringLiteral("SELECT adif FROM dxcc_id WHERE adif = %1").arg(e.first)).isEmpty())
                Exec(QStringLiteral("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (%1, '%2', '%2')")
                         .arg(e.first)
                         .arg(QLatin1String(e.second)));
        Window = std::make_unique<TfrmMain>();
        // The global pointer has to name this window, because other code finds the main window
        // through it. TearDown clears it before the window is destroyed.
        frmMain = Window.get();
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: window first, then the DXCC module, and
        // the base's data module last, so nothing outlives what it was built on. Window is null
        // when SetUp returned early, hence the test before hide.
        Quiet([&] {
            if (Window)
                Window->hide();
            frmMain = nullptr;
            Window.reset();
            Dxcc.reset();
        });
        TdmData::WorkingWindow = nullptr;
        TOpenDataModuleTest::TearDown();
    }

    // n QSOs, one a day back from 2026-12-01; id 1 is the newest. Calls
    // cycle over DL1ABC, K1XYZ, OK2QQ, JA1AA.
    void Fill(int n)
    {
        // QSO i gets id i + 1 in an empty table and entry i % 4 of both arrays, which must stay in
        // step. So ids 1, 5, 9 are DL1ABC, ids 3, 7, 11 are OK2QQ, and 1200 QSOs hold 300 of each
        // call.
        static const char *calls[] = {"DL1ABC", "K1XYZ", "OK2QQ", "JA1AA"};
        static const int adifs[] = {230, 291, 503, 339};
        QStringList rows;
        // Writes the collected rows in one INSERT and empties the list. The empty check matters
        // for the last call: with 1200 QSOs the sixth batch of 200 has just been written and
        // nothing is left over.
        auto flush = [&] {
            if (!rows.isEmpty())
                Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, "
                                    "rst_s, rst_r, name, qth, adif, band, loc, my_loc) VALUES ") +
                     rows.join(QLatin1Char(',')));
            rows.clear();
        };
        for (int i = 0; i < n; ++i) {
            rows << QStringLiteral("('%1','%2','%2','%3',14.025,'CW','599','599','Op %4','QTH %4',%5,'20M','JO80LL','JO70FD')")
                        .arg(QDate(2026, 12, 1).addDays(-i).toString(QStringLiteral("yyyy-MM-dd")),
                             QTime(10, 0).addSecs(60 * (i % 600)).toString(QStringLiteral("HH:mm")),
                             QLatin1String(calls[i % 4]))
                        .arg(i)
                        .arg(adifs[i % 4]);
            if (rows.size() == 200)
                flush();
        }
        flush();
    }

    void Show()
    {
        Quiet([&] { Window->show(); });
        // Handles the events that showing the window has queued, so the checks that follow see the
        // grid in its settled state.
        QApplication::processEvents();
    }

    QTableView *Grid() const { return Child<QTableView>(Window.get(), "dbgrdMain"); }
    int CurrentId() const { return Dm->qHAVRIK->Fields(0)->AsInteger(); }

    // The ids of the whole page, the cursor left where it is.
    QList<int> PageIds() const
    {
        // Fetches the remaining rows first. Otherwise RecordCount could cover just the rows loaded
        // so far and the page would look shorter than it is.
        Dm->qHAVRIK->FetchMore(-1);
        QList<int> ids;
        for (qint64 r = 0; r < Dm->qHAVRIK->RecordCount(); ++r)
            ids << Dm->qHAVRIK->RowValue(r, 0).toInt();
        return ids;
    }

    // Sends press and release straight to the grid. sendEvent returns after the event has been
    // handled, so the caller can check the result on the next line.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Quiet([&] {
            QKeyEvent press(QEvent::KeyPress, key, mods);
            QApplication::sendEvent(Grid(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, mods);
            QApplication::sendEvent(Grid(), &release);
        });
    }

    // Runs a modal dialog of the window: work gets the dialog once it shows.
    template <typename TDialog> void WithDialog(const std::function<void(TDialog *)> &work)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget());
            // A failed ASSERT leaves just the lambda, not the test. The flag ran then stays false
            // and is reported after the dialog call.
            ASSERT_NE(dialog, nullptr);
            ran = true;
            Quiet([&] { work(dialog); });
            // Some buttons leave the dialog open. Rejecting it here ends the modal loop, without
            // which the test would hang.
            if (dialog->isVisible())
                dialog->reject();
        });
        // The dialog type picks the command: TfrmSort opens the sort dialog, and any other type
        // goes to the search.
        if constexpr (std::is_same_v<TDialog, TfrmSort>)
            Window->acSortExecute();
        else
            Window->acSearchExecute();
        EXPECT_TRUE(ran);
    }

    // One quick search: item of "Where:", the text, the two options.
    void Search(int item, const QString &text, bool include = false, bool sortByDate = false)
    {
        WithDialog<TfrmSearch>([&](TfrmSearch *dialog) {
            Child<QComboBox>(dialog, "cmbSearch")->setCurrentIndex(item);
            Child<QCheckBox>(dialog, "chkInclude")->setChecked(include);
            Child<QCheckBox>(dialog, "chkSortByDate")->setChecked(sortByDate);
            Child<QLineEdit>(dialog, "edtText")->setText(text);
            Child<QPushButton>(dialog, "btnSearch")->click();
        });
    }

    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TfrmMain> Window;
    // Records the message boxes, so a test can check their text and that none appeared.
    TMessageDlgRecorder Boxes;
};

// Walks 1200 QSOs in pages of 500. The ids follow the date order, so the first and last id of a
// page show exactly which slice is loaded. Each step starts from the page and cursor the step
// before has left.
TEST_P(TLogWindowTest, PagesThroughTheLogKeepingTheCurrentQso)
{
    Fill(1200);
    Show();
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblQSOCount")->text(), QStringLiteral("1200"));
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblDXCC")->text(), QStringLiteral("4"));
    QList<int> ids = PageIds();
    ASSERT_EQ(ids.size(), 500);
    EXPECT_EQ(ids.first(), 1); // newest first
    EXPECT_EQ(ids.last(), 500);
    EXPECT_EQ(CurrentId(), 1);

    // Down past the last row: the next 500 from the same QSO on.
    Quiet([&] { Dm->qHAVRIK->Last(); });
    EXPECT_EQ(Grid()->currentIndex().row(), 499);
    Key(Qt::Key_Down);
    ids = PageIds();
    ASSERT_EQ(ids.size(), 500);
    // The current QSO is repeated as the first row, so the page is 500 to 999 and not 501 to 1000.
    EXPECT_EQ(ids.first(), 500);
    EXPECT_EQ(CurrentId(), 500);
    EXPECT_EQ(Grid()->currentIndex().row(), 0);

    // Fewer than 500 beyond the current QSO: the last page, on that QSO.
    Quiet([&] { Dm->qHAVRIK->Last(); });
    ASSERT_EQ(CurrentId(), 999);
    Key(Qt::Key_Down);
    ids = PageIds();
    ASSERT_EQ(ids.size(), 500);
    // After 999 there are 201 QSOs left, too few for a page starting there. The page is filled
    // from the end instead: 1200 - 500 + 1 = 701, and QSO 999 sits at row 999 - 701 = 298.
    EXPECT_EQ(ids.first(), 701);
    EXPECT_EQ(ids.last(), 1200);
    EXPECT_EQ(CurrentId(), 999);
    EXPECT_EQ(Grid()->currentIndex().row(), 298);

    // The oldest QSO: nothing further down.
    Quiet([&] { Dm->qHAVRIK->Last(); });
    Key(Qt::Key_Down);
    EXPECT_EQ(PageIds().first(), 701);
    EXPECT_EQ(CurrentId(), 1200);

    // Up before the first row: the 500 newer QSOs up to the current one.
    Quiet([&] { Dm->qHAVRIK->First(); });
    Key(Qt::Key_Up);
    ids = PageIds();
    ASSERT_EQ(ids.size(), 500);
    // The current QSO 701 becomes the bottom row, so the page begins at 701 - 499 = 202.
    EXPECT_EQ(ids.first(), 202);
    EXPECT_EQ(ids.last(), 701);
    EXPECT_EQ(CurrentId(), 701);

    // A plain Down inside the page moves only the cursor.
    Quiet([&] { Dm->qHAVRIK->First(); });
    Key(Qt::Key_Down);
    EXPECT_EQ(PageIds().first(), 202);
    EXPECT_EQ(CurrentId(), 203);

    // Ctrl+End and Ctrl+Home jump to the last and first page of the whole log, wherever the
    // current page is.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(PageIds().first(), 701);
    EXPECT_EQ(CurrentId(), 1200);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(PageIds().first(), 1);
    EXPECT_EQ(CurrentId(), 1);
    Key(Qt::Key_Up); // the newest QSO is already on top
    EXPECT_EQ(PageIds().first(), 1);

    // A filter or search result is not paged.
    Dm->IsFilter = true;
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(PageIds().first(), 1);
    EXPECT_TRUE(Boxes.Calls().empty());
}

// Checks that a sort reloads the page from the whole log rather than reordering the 500 rows at
// hand: oldest first gives ids 1200 down to 701, none of which were on the first page.
TEST_P(TLogWindowTest, SortsByDateBothWaysAndByCallsign)
{
    Fill(1200);
    Show();
    bool stillOpen = false;
    WithDialog<TfrmSort>([&](TfrmSort *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("btnDateTimeAsc"))->click();
        // Has to be read inside the dialog's work, because WithDialog closes a dialog that is
        // still open afterwards.
        stillOpen = dialog->isVisible();
    });
    EXPECT_TRUE(stillOpen);
    QList<int> ids = PageIds();
    ASSERT_EQ(ids.size(), 500);
    EXPECT_EQ(ids.first(), 1200); // the oldest QSO first
    EXPECT_EQ(ids.last(), 701);
    // SortOrder is 0 for the date in both directions and 1 for the callsign, so it doesn't tell
    // ascending from descending.
    EXPECT_EQ(Dm->SortOrder, 0);
    EXPECT_EQ(Grid()->currentIndex().row(), 0);

    WithDialog<TfrmSort>([&](TfrmSort *dialog) { dialog->findChild<QPushButton *>(QStringLiteral("btnCall"))->click(); });
    EXPECT_EQ(Dm->SortOrder, 1);
    EXPECT_EQ(Dm->qHAVRIK->FieldByName(QStringLiteral("callsign"))->AsString(), QStringLiteral("DL1ABC"));
    Quiet([&] { Dm->qHAVRIK->Last(); });
    // By callsign the 300 DL1ABC come first and the 300 JA1AA next, so row 500 is the 200th JA1AA.
    EXPECT_EQ(Dm->qHAVRIK->FieldByName(QStringLiteral("callsign"))->AsString(), QStringLiteral("JA1AA"));

    // Cancelling a filter goes back to the first page in date order.
    Dm->IsFilter = true;
    Quiet([&] { Window->acCancelFilterExecute(); });
    EXPECT_FALSE(Dm->IsFilter);
    EXPECT_EQ(PageIds().first(), 1);
    // The callsign order was still set before the cancel, so this shows that cancelling resets the
    // sort as well as the flag.
    EXPECT_EQ(Dm->SortOrder, 0);
}

// Covers text with a quote in it, exact and partial matches, and a search without a hit. The
// searches build on one another: later ones start while the result of an earlier one is shown.
TEST_P(TLogWindowTest, QuickSearchMatchesLiterallyAndLeavesTheListAloneWhenNothingMatches)
{
    Fill(1200);
    // Two names that differ just in the quote. If the quote were dropped or ended the SQL string,
    // the searches below would find the wrong row, both rows or fail.
    Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, name, qth, adif, "
                        "band) VALUES ('2020-01-01','10:00','10:00','EI7XX',14.025,'CW','O''Brien','Cork',230,'20M'), "
                        "('2020-01-02','10:00','10:00','EI8XX',14.025,'CW','OBrien','Cork',230,'20M')"));
    Show();

    Search(3, QStringLiteral("NOWHERE"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("NOWHERE not found"));
    // A search that finds nothing must not leave the window in filter mode, or paging would stop
    // working on the full list.
    EXPECT_FALSE(Dm->IsFilter);
    EXPECT_EQ(PageIds().size(), 500);
    EXPECT_EQ(CurrentId(), 1);

    Search(2, QStringLiteral("O'Brien"));
    EXPECT_TRUE(Dm->IsFilter);
    // IsSearch marks the filtered list as a search result. That is what lets the next search start
    // from the whole log, while a list with IsFilter alone is searched in place.
    EXPECT_TRUE(Dm->IsSearch);
    ASSERT_EQ(PageIds().size(), 1);
    EXPECT_EQ(Dm->qHAVRIK->FieldByName(QStringLiteral("callsign"))->AsString(), QStringLiteral("EI7XX"));
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblQSOCount")->text(), QStringLiteral("1"));

    // A second search searches the whole log again; a quote in a pattern too.
    Search(2, QStringLiteral("'B"), true);
    EXPECT_EQ(PageIds().size(), 1);
    Search(1, QStringLiteral("1A"), true); // DL1ABC and JA1AA
    // 300 DL1ABC plus 300 JA1AA. The result is longer than a page of 500, so it also shows that a
    // search result comes in one piece.
    EXPECT_EQ(PageIds().size(), 600);
    Search(1, QStringLiteral("DL1ABC"), false, true);
    EXPECT_EQ(PageIds().size(), 300);
    // DL1ABC has ids 1, 5, 9 and so on up to 1197, and the highest id is the oldest QSO.
    EXPECT_EQ(CurrentId(), 1197); // the oldest first
    Search(0, QStringLiteral("2026-11-30"));
    // Fill dates id 1 on 2026-12-01 and goes one day back per QSO, so 2026-11-30 is id 2.
    EXPECT_EQ(PageIds(), QList<int>{2});
    // Still the one box from the first search: those that found something stay silent.
    EXPECT_EQ(Boxes.Calls().size(), 1u);
}

TEST_P(TLogWindowTest, SearchOnAFilterResultOnlyMovesTheCursor)
{
    Fill(20);
    Show();
    Dm->IsFilter = true; // as after the filter dialog
    // Starts as true so that the check below also fails if the dialog work never ran.
    bool optionsEnabled = true;
    WithDialog<TfrmSearch>([&](TfrmSearch *dialog) {
        EXPECT_EQ(Child<QComboBox>(dialog, "cmbSearch")->currentText(), QStringLiteral("Callsign"));
        optionsEnabled = Child<QGroupBox>(dialog, "grbOptions")->isEnabled();
        Child<QLineEdit>(dialog, "edtText")->setText(QStringLiteral("ok2qq"));
        Child<QPushButton>(dialog, "btnSearch")->click();
    });
    EXPECT_FALSE(optionsEnabled);
    // The text was typed in lower case, yet it finds OK2QQ. The first match is id 3, which is row
    // 2 in the unchanged list of 20.
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    EXPECT_EQ(PageIds().size(), 20);
    // Stays false, so the search that follows is again done inside the filtered list.
    EXPECT_FALSE(Dm->IsSearch);

    Search(1, QStringLiteral("W1AW"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("W1AW not found"));
    EXPECT_EQ(PageIds().size(), 20);
}

// Instantiates the tests written for TLogWindowTest on the data module's engines. Tests of the
// derived class below need their own instantiation.
HAVRIK_DATA_MODULE_ENGINES(TLogWindowTest);

// Engine-independent behaviour of the window, on SQLite.
class TLogWindowSqliteTest : public TLogWindowTest
{
protected:
    // Names of the columns the grid shows, in lower case because the spelling differs between the
    // layout, the key table and the dataset.
    QStringList ShownFields() const
    {
        QStringList names;
        for (const TGridColumn &column : GridColumnsOf(Grid()))
            names << column.FieldName.toLower();
        return names;
    }
    // Width of a field's column as the grid has it. The column number comes from the model, so the
    // test needn't know the field order of the query.
    int WidthOf(const QString &field) const
    {
        auto *model = qobject_cast<TDataSetModel *>(Grid()->model());
        return Grid()->horizontalHeader()->sectionSize(model->FieldColumn(field));
    }
};

TEST_P(TLogWindowSqliteTest, EveryColumnsKeyIsAppliedAndAHiddenColumnStaysInTheLayout)
{
    Fill(3);
    // Every key flipped from its default, spelled as the settings store it.
    for (const TLogColumnKey &key : LogColumnKeys())
        ConfigIni->WriteBool(QStringLiteral("Columns"), QLatin1String(key.Key), !key.Default);
    Show();
    QStringList expected;
    for (const TLogColumnKey &key : LogColumnKeys())
        if (!key.Default)
            expected << QString::fromLatin1(key.FieldName).toLower();
    QStringList shown = ShownFields();
    // Both lists are sorted because this test is about which columns show, not about their order.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(LogColumnKeys().size(), 47u);

}

TEST_P(TLogWindowSqliteTest, AColumnMissingFromTheStoredLayoutIsAppendedWithWidth60)
{
    Fill(3);
    for (const TLogColumnKey &key : LogColumnKeys())
        ConfigIni->WriteBool(QStringLiteral("Columns"), QLatin1String(key.Key), false);
    // The switches go by their own keys, which need not be field names: "Date" governs qsodate.
    // The layout section below uses the field names.
    ConfigIni->WriteBool(QStringLiteral("Columns"), QStringLiteral("Date"), true);
    ConfigIni->WriteBool(QStringLiteral("Columns"), QStringLiteral("CallSign"), true);
    ConfigIni->WriteBool(QStringLiteral("Columns"), QStringLiteral("time_on"), true);
    // The stored entries give the column order as well as the widths: callsign comes before
    // qsodate because it is written first. time_on is switched on but has no entry, so it goes to
    // the end.
    ConfigIni->WriteInteger(QStringLiteral("frmMain_dbgrdMain"), QStringLiteral("callsign"), 90);
    ConfigIni->WriteInteger(QStringLiteral("frmMain_dbgrdMain"), QStringLiteral("qsodate"), 0);
    ConfigIni->WriteInteger(QStringLiteral("frmMain_dbgrdMain"), QStringLiteral("id_havrik_main"), 40);
    Show();
    EXPECT_EQ(ShownFields(), (QStringList{QStringLiteral("callsign"), QStringLiteral("qsodate"), QStringLiteral("time_on")}));
    EXPECT_EQ(WidthOf(QStringLiteral("callsign")), 90);
    EXPECT_EQ(WidthOf(QStringLiteral("qsodate")), 60); // a stored width of 0
    EXPECT_EQ(WidthOf(QStringLiteral("time_on")), 60);

    ConfigIni->WriteBool(QStringLiteral("Columns"), QStringLiteral("time_on"), false);
    Quiet([&] { Window->SetupGridColumns(); });
    EXPECT_EQ(ShownFields(), (QStringList{QStringLiteral("callsign"), QStringLiteral("qsodate")}));
    const TLogListColumns &layout = Window->GridLayout();
    // Three stored columns plus the appended time_on. Switching a column off clears its Visible
    // flag and keeps the entry, so its place and width are there when it is switched on again.
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(layout[3].FieldName, QStringLiteral("time_on"));
    EXPECT_FALSE(layout[3].Visible);
    EXPECT_FALSE(layout[2].Visible); // id_havrik_main never shows
}

TEST_P(TLogWindowSqliteTest, CtrlIImportsAnAdifFileAndRefreshesTheList)
{
    Show();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("import.adi"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<EOH><CALL:6>OK1ABC<QSO_DATE:8>20240105<TIME_ON:4>1200<FREQ:4>7.01<MODE:2>CW<EOR>");
    }
    QString filter;
    // Stands in for the file dialog and keeps the filter it was given. The hook is static and
    // holds locals by reference, so it is set back to nullptr after use.
    TfrmMain::ChooseImportFile = [&](QWidget *, const QString &f) {
        filter = f;
        return file;
    };
    // The import window opens modally: import, then close it.
    QString title, shownFile;
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        title = w->windowTitle();
        shownFile = w->findChild<QLabel *>(QStringLiteral("lblFileName"))->text();
        w->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
        w->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    });
    TMessageDlgRecorder boxes;
    Key(Qt::Key_I, Qt::ControlModifier);
    TfrmMain::ChooseImportFile = nullptr;
    EXPECT_EQ(title, QStringLiteral("Importing ADIF file ..."));
    EXPECT_EQ(shownFile, file);
    EXPECT_TRUE(filter.contains(QStringLiteral("*.adi")));
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblQSOCount")->text(), QStringLiteral("1"));
    // A file that is gone is said so.
    TfrmMain::ChooseImportFile = [&](QWidget *, const QString &) { return dir.filePath(QStringLiteral("gone.adi")); };
    Quiet([&] { Child<QAction>(Window.get(), "acImportADIF")->trigger(); });
    TfrmMain::ChooseImportFile = nullptr;
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("File not found!"));
}

TEST_P(TLogWindowSqliteTest, CtrlEExportsTheListAsAdifAfterTheColumnChoice)
{
    Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, loc, my_loc) "
                        "VALUES ('2024-01-05', '12:00', 'OK1ABC', 7.01, 'CW', 503, '40M', '', '')"));
    Show();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("export"));
    TfrmMain::ChooseExportFile = [&](QWidget *, const QString &) { return file; };
    // The column choice comes first: OK it; the export window runs by itself.
    QStringList windows;
    // Answers the modal windows one after another. It calls itself again every 10 ms until two
    // different windows have been seen, since the second opens some time after the first is
    // closed. Names already noted are skipped, so no window is answered twice.
    std::function<void()> answer = [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && !windows.contains(w->objectName())) {
            windows << w->objectName();
            if (QPushButton *ok = w->findChild<QPushButton *>(QStringLiteral("btnOK")))
                ok->click();
        }
        if (windows.size() < 2)
            QTimer::singleShot(10, answer);
    };
    QTimer::singleShot(0, answer);
    TMessageDlgRecorder boxes;
    Quiet([&] { Child<QAction>(Window.get(), "acExADIF")->trigger(); });
    TfrmMain::ChooseExportFile = nullptr;
    EXPECT_EQ(windows, (QStringList{QStringLiteral("frmExportPref"), QStringLiteral("frmExportProgress")}));
    ASSERT_FALSE(boxes.Calls().empty());
    // The chosen name had no extension, and the export adds ".adi" itself.
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Export complete.\nFile: ") + file + QStringLiteral(".adi"));
    QFile f(file + QStringLiteral(".adi"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<CALL:6>OK1ABC"));
    // The action was triggered directly above, so the key is checked separately.
    EXPECT_EQ(Child<QAction>(Window.get(), "acExADIF")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
}

TEST_P(TLogWindowSqliteTest, EmptyLogAndDetailPanel)
{
    Show();
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblQSOCount")->text(), QStringLiteral("0"));
    EXPECT_FALSE(Child<QAction>(Window.get(), "acAttach")->isEnabled());
    EXPECT_FALSE(Child<QAction>(Window.get(), "acQSLImage")->isEnabled());
    // Jumping to the last page of an empty log must simply leave the list empty.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(PageIds().isEmpty());

    Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, loc, my_loc) "
                        "VALUES ('2026-01-01','10:00','DL1ABC',14.025,'CW',230,'20M','JO80','JO70FD'),"
                        "('2026-01-02','10:00','OK2QQ',14.025,'CW',503,'20M','JO80','JO70FD')"));
    ConfigIni->WriteBool(QStringLiteral("Columns"), QStringLiteral("Distance"), true);
    // Hiding and showing again makes the window reload the list and read the column switches, so
    // it picks up the two rows and the Distance key.
    Quiet([&] { Window->hide(); });
    Show();
    const QString km = Window->GetDistanceText(QStringLiteral("JO70FD"), QStringLiteral("JO80LL"), false);
    ASSERT_FALSE(km.isEmpty());
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblDist")->text(), km + QStringLiteral("km")); // "JO80" is the square's centre
    // A locator that can't be read gives an empty text, without a unit, even though the last
    // argument asks for one.
    EXPECT_EQ(Window->GetDistanceText(QStringLiteral("JO70FD"), QStringLiteral("XX"), true), QString());
    ConfigIni->WriteBool(QStringLiteral("Program"), QStringLiteral("ShowMiles"), true);
    // The last argument adds the unit. The miles are worked out from the whole kilometres, and the
    // setting takes effect at once, without showing the window again.
    EXPECT_EQ(Window->GetDistanceText(QStringLiteral("JO70FD"), QStringLiteral("JO80"), true),
              QString::number(Utils->KmToMiles(km.toInt())) + QStringLiteral("mi"));

    Grid()->selectAll();
    QApplication::processEvents();
    EXPECT_EQ(Window->StatusPanelText(3), QStringLiteral("2 records selected"));
    Quiet([&] { Window->RefreshDetailPanel(); });
    EXPECT_TRUE(Child<QLabel>(Window.get(), "lblDistance")->isHidden());
}

TEST_P(TLogWindowSqliteTest, TheHooksOfOtherWindowsReachTheList)
{
    Fill(600);
    Show();
    Quiet([&] { Dm->qHAVRIK->Last(); });
    Key(Qt::Key_Down);
    // Moves away from the first page first: 600 - 500 + 1 = 101. Otherwise the return to the first
    // page below would prove nothing.
    ASSERT_EQ(PageIds().first(), 101);

    // A new QSO saved in the QSO window: refreshed, then the first page.
    Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band) "
                        "VALUES ('2027-01-01','10:00','W1AW',14.025,'CW',291,'20M')"));
    ASSERT_TRUE(bool(TfrmNewQSO::RefreshLogWindow));
    Quiet([&] { TfrmNewQSO::RefreshLogWindow(true); });
    EXPECT_EQ(Dm->qHAVRIK->FieldByName(QStringLiteral("callsign"))->AsString(), QStringLiteral("W1AW"));
    EXPECT_EQ(Child<QLabel>(Window.get(), "lblQSOCount")->text(), QStringLiteral("601"));

    // The keep-alive's reopening after a reconnect cancels the filter.
    Dm->IsFilter = true;
    EXPECT_TRUE(TdmData::LogWindowVisible && TdmData::LogWindowVisible());
    Quiet([&] { TdmData::LogWindowCancelFilter(); });
    EXPECT_FALSE(Dm->IsFilter);
    EXPECT_EQ(PageIds().size(), 500);
}

TEST_P(TLogWindowSqliteTest, CommandsWithoutTheirWindowSayTheyAreNotAvailable)
{
    Fill(2);
    Show();
    struct TCase
    {
        const char *what;
        std::function<void()> run;
        const char *text;
    };
    // Makes a function that presses the key later, so the table can be built before any key is
    // sent.
    auto press = [this](int key, Qt::KeyboardModifiers mods) { return [this, key, mods] { Key(key, mods); }; };
    const TCase cases[] = {
        {"Alt+F", press(Qt::Key_F, Qt::AltModifier), "Enter freq is not available yet."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Counting from the present number lets each case require exactly one new box, whatever
        // the earlier cases have added.
        const size_t before = Boxes.Calls().size();
        c.run();
        ASSERT_EQ(Boxes.Calls().size(), before + 1);
        EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Info ..."));
        EXPECT_EQ(Boxes.Last().DlgType, mtInformation);
        EXPECT_EQ(Boxes.Last().Text, QString::fromLatin1(c.text));
    }

    // Once its code is there the key runs it and says nothing.
    QStringList ran;
    Utils->EnterFreqDialog = [&] { ran << QStringLiteral("freq"); };
    const size_t before = Boxes.Calls().size();
    Key(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("freq")}));
    EXPECT_EQ(Boxes.Calls().size(), before);
}

// The parameter is an engine number, and the name function turns it into the readable suffix
// "Sqlite" in the test name. With a single value the fixed name can't clash.
INSTANTIATE_TEST_SUITE_P(Engines, TLogWindowSqliteTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

// Needs neither window nor database. Frequencies are shown with three decimals, and zero or null
// gives an empty cell rather than "0.000".
TEST(LogListColumnsTest, FrequencyCellsAndTheLayoutRules)
{
    EXPECT_EQ(FreqCellText(QVariant(14.025)), QStringLiteral("14.025"));
    EXPECT_EQ(FreqCellText(QVariant(QStringLiteral("7"))), QStringLiteral("7.000"));
    EXPECT_EQ(FreqCellText(QVariant(0.0)), QString());
    EXPECT_EQ(FreqCellText(QVariant()), QString());

    TLogListColumns layout = {{QStringLiteral("band"), 50, true}, {QStringLiteral("MODE"), 0, false}};
    // The result tells whether the column was already in the layout, not whether it is visible
    // now. Showing one stored with width 0 sets it to 60, as it would otherwise stay unseen.
    EXPECT_TRUE(SetLogColumnVisible(layout, QStringLiteral("MODE"), true));
    EXPECT_FALSE(layout[0].Visible);
    EXPECT_EQ(layout[1].Width, 60);
    EXPECT_FALSE(SetLogColumnVisible(layout, QStringLiteral("DOK"), false));
    EXPECT_EQ(layout.size(), 2u); // a hidden column is not created
    // False again because DOK was not there, but this time it is appended, with its name in lower
    // case and the default width of 60.
    EXPECT_FALSE(SetLogColumnVisible(layout, QStringLiteral("DOK"), true));
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[2].FieldName, QStringLiteral("dok"));
    EXPECT_EQ(layout[2].Width, 60);
}

} // namespace
