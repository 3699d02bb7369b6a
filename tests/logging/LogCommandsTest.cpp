// The log window's QSO commands on both engines: delete and its positions,
// edit and view, the row selection, the QSL marks, the online-log
// bookkeeping, the filter dialog and the group edit.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "data/dmSqlQsl.h"
#include "logging/frmFilter.h"
#include "logging/frmGroupEdit.h"
#include "logging/frmMain.h"
#include "logging/frmSearch.h"
#include "data/dmSqlQso.h"
#include "platform/db/SQLQuery.h"
#include "qsl/dmLogUpload.h"


#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>

#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Looks a widget or action up by its object name, so a renamed control fails here with the name in
// the message. The check is an EXPECT because a function that returns a value cannot use ASSERT;
// the null pointer still goes back to the caller, and a call through it would crash right after
// the recorded failure.
template <typename T> T *C(const QObject *owner, const char *name)
{
    T *child = owner->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Each test body runs once per engine; the int parameter is the backend constant. Expected texts
// and counts therefore have to hold on both engines, and a test that needs SQL of its own dialect
// asks GetParam(), as the injected trigger further down does.
class TLogCommandsTest : public TQsoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The engine is chosen before the base SetUp runs, so that the setup already sees it.
        Backend = GetParam();
        TQsoWindowTest::SetUp();
        // A fatal failure or a skip in the base SetUp just returns from that function. Without
        // this check the lines below would go on with a main window that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        frmMain->show();
        // Pins the program's clock to 2026-12-20 12:00 UTC. The QSL tests expect exactly this day
        // in qsls_date and qslr_date.
        TdmUtils::NowUtc = [] { return QDateTime(QDate(2026, 12, 20), QTime(12, 0), QTimeZone::utc()); };
    }
    void TearDown() override
    {
        // Both hooks are static and outlive the fixture, so they are cleared here; otherwise the
        // next test would run with this test's clock or contest window. The check on frmMain
        // covers a setup that ended before the window was made.
        TdmUtils::NowUtc = nullptr;
        TfrmMain::RunContestFilter = nullptr;
        if (frmMain)
            frmMain->hide();
        TQsoWindowTest::TearDown();
    }

    // n QSOs one a day back from 2026-12-01 (id 1 the newest), calls over
    // DL1ABC, K1XYZ, OK2QQ, JA1AA; then the first page in date order.
    void Fill(int n)
    {
        // The three arrays are parallel and share the index i % 4, so call, continent and entity
        // of a row agree. Row i gets id i + 1 in an empty log. For i = 4 that is id 5: DL1ABC, EU,
        // 230, 2026-11-27, 14.025 on 20M, CW, WAZ 14, ITU 28 and a power of 25.
        static const char *calls[] = {"DL1ABC", "K1XYZ", "OK2QQ", "JA1AA"};
        static const char *conts[] = {"EU", "NA", "EU", "AS"};
        static const int adifs[] = {230, 291, 503, 339};
        QStringList rows;
        auto flush = [&] {
            // An INSERT with no tuples after VALUES would be a syntax error. That case does occur:
            // for n = 1200 the sixth batch has just emptied the list when the final flush comes.
            if (!rows.isEmpty())
                Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, mode, rst_s, "
                       "rst_r, name, qth, adif, band, cont, waz, itu, loc, my_loc, pwr, qsl_via, qsl_s) VALUES ") +
                     rows.join(QLatin1Char(',')));
            rows.clear();
        };
        for (int i = 0; i < n; ++i) {
            // The order of the arg calls matters. The first call fills %1 to %4 together, and each
            // later one takes the lowest number still left: i goes to both %5, the entity to %6,
            // band and continent to %7 and %8, the zones to %9 and %10, the power to %11.
            rows << S("('%1','10:00','10:01','%2','%2',%3,'%4','599','599','Op %5','QTH %5',%6,'%7','%8',%9,%10,"
                      "'JO80LL','JO70FD','%11','','')")
                        .arg(QDate(2026, 12, 1).addDays(-i).toString(S("yyyy-MM-dd")), QLatin1String(calls[i % 4]),
                             i % 2 ? S("7.025") : S("14.025"), i % 3 ? S("CW") : S("SSB"))
                        .arg(i)
                        .arg(adifs[i % 4])
                        .arg(i % 2 ? S("40M") : S("20M"), QLatin1String(conts[i % 4]))
                        .arg(14 + i % 4)
                        .arg(28 + i % 4)
                        .arg(QString::number(5 * (1 + i % 20)));
            if (rows.size() == 200)
                flush();
        }
        flush();
        // The rows were inserted behind the window's back. Cancelling the filter reloads the list,
        // and without it the grid would still show the state before the inserts.
        QuietStdout([] { frmMain->acCancelFilterExecute(); });
    }

    QTableView *Grid() const { return C<QTableView>(frmMain, "dbgrdMain"); }
    TSQLQuery *List() const { return dmData->qHAVRIK; }
    int CurrentId() const { return List()->FieldByName(S("id_havrik_main"))->AsInteger(); }
    // Rows count from 0 here, as in the grid's model, while record numbers start at 1: GoToRow(29)
    // goes to record 30. After Fill, row r holds id r + 1 as long as nothing was deleted and the
    // date order stands.
    void GoToRow(int row) { QuietStdout([&] { List()->SetRecNo(row + 1); }); }
    // A multi-selection of exactly these rows (the current row is not added).
    void Select(std::initializer_list<int> rows)
    {
        Grid()->selectionModel()->clearSelection();
        // Selecting through the selection model leaves the current index where it was. Tests rely
        // on this to have a current row outside the selection.
        for (int row : rows)
            Grid()->selectionModel()->select(Grid()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Asks the database and not the list, so it sees rows beyond the loaded page and changes the
    // grid has not reloaded. An empty condition counts the whole log.
    int Count(const QString &where = QString())
    {
        return Rows(S("SELECT count(*) FROM havrik_main") + (where.isEmpty() ? QString() : S(" WHERE ") + where))
            .value(0)
            .toInt();
    }
    int ListRows() const
    {
        // The rest of the rows is fetched first, so the number covers the whole list and not just
        // the part read so far. It can still differ from Count(): without a filter the list holds
        // at most 500 rows, so a log of 1201 QSOs gives 500 here.
        List()->FetchMore(-1);
        return int(List()->RecordCount());
    }
    // Runs work while a modal dialog of type T is up; the dialog gets closed.
    template <typename T> bool WhileModal(const std::function<void()> &start, const std::function<void(T *)> &work)
    {
        bool seen = false;
        // The timer is queued before start runs. A modal dialog blocks start in its own event
        // loop, and that loop fires the timer, so work runs while the dialog is up and start has
        // not returned yet. The result tells whether a dialog of type T was found.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            work(dialog);
            // A dialog that work left open, for instance after a refused input, has to be closed
            // here or start would not return. One that closed itself through its OK button is left
            // with its own result.
            if (dialog->isVisible())
                dialog->reject();
        });
        QuietStdout(start);
        return seen;
    }
    void Trigger(QAction *action) { QuietStdout([action] { action->trigger(); }); }
};

TEST_P(TLogCommandsTest, DeletePositionsTheListAndOnlyASingleDeleteStartsTheUploadTimer)
{
    Fill(30);
    // Stopped first, so that an active timer further down can be traced to the delete. The same is
    // done again after each single delete.
    frmNewQSO->tmrUploadAll->stop();

    GoToRow(29); // the last row, id 30
    ASSERT_EQ(CurrentId(), 30);
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to delete this QSO?"));
    EXPECT_EQ(Boxes.Last().Caption, S("Question ..."));
    EXPECT_EQ(Boxes.Last().DefaultButton, mbNo);
    // The last row has no successor, so the list steps back to id 29.
    EXPECT_EQ(CurrentId(), 29);
    EXPECT_EQ(Count(S("id_havrik_main = 30")), 0);
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    frmNewQSO->tmrUploadAll->stop();

    GoToRow(5); // id 6: the list goes on to the row after it
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    EXPECT_EQ(CurrentId(), 7);
    frmNewQSO->tmrUploadAll->stop();

    // No is the default: nothing is deleted.
    Boxes.Answer({mrNo});
    // Two of the 30 QSOs are gone by now, so the count has to stay at 28 after the No.
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    EXPECT_EQ(Count(), 28);

    GoToRow(0);
    // The current row is among the selected ones, and three rows selected make it a multiple
    // delete: another question, 28 - 3 = 25 QSOs left, and the upload timer, stopped above, stays
    // stopped.
    Select({0, 1, 2});
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to delete selected QSOs?"));
    EXPECT_EQ(Count(S("id_havrik_main IN (1,2,3)")), 0);
    EXPECT_EQ(Count(), 25);
    EXPECT_FALSE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_LE(frmMain->SelectedCount(), 1); // the current row only
}

TEST_P(TLogCommandsTest, EditViewSelectionAndTheRefreshGuard)
{
    Fill(12);

    // Three rows selected: Edit is the group edit.
    Select({1, 2, 3});
    // Starts as false, so a true afterwards can only come from the dialog. EditMode is checked as
    // well, because the same action edits a single QSO in the QSO window when no group is
    // selected.
    bool selectedOnly = false;
    EXPECT_TRUE(WhileModal<TfrmGroupEdit>([&] { C<QAction>(frmMain, "acEditQSO")->trigger(); },
                                          [&](TfrmGroupEdit *d) { selectedOnly = d->SelectedOnly; }));
    EXPECT_TRUE(selectedOnly);
    EXPECT_FALSE(frmNewQSO->EditMode);

    // View with rows selected views the current one.
    GoToRow(4);
    // The current row 4 is id 5 with the call DL1ABC, while the selected rows 1 and 2 hold K1XYZ
    // and OK2QQ. The call shown in the QSO window thus tells which of them was taken.
    Select({1, 2});
    Trigger(C<QAction>(frmMain, "acView"));
    EXPECT_TRUE(frmNewQSO->ViewMode);
    EXPECT_EQ(frmNewQSO->findChild<QLineEdit *>(S("edtCall"))->text(), S("DL1ABC"));
    EXPECT_TRUE(frmNewQSO->windowTitle().startsWith(S("View QSO")));

    // Remote mode: both say so and do nothing else.
    frmNewQSO->RemoteModeActive = true;
    // Boxes are counted relative to this point: one for Edit and one for View make two more. The
    // flag goes back to false before the checks, so a failing ASSERT does not leave the window in
    // remote mode.
    const size_t before = Boxes.Calls().size();
    Trigger(C<QAction>(frmMain, "acEditQSO"));
    Trigger(C<QAction>(frmMain, "acView"));
    frmNewQSO->RemoteModeActive = false;
    ASSERT_EQ(Boxes.Calls().size(), before + 2);
    EXPECT_EQ(Boxes.Last().Text, S("Log is in remote mode, please disable it."));
    EXPECT_EQ(Boxes.Last().Caption, S("Info ..."));

    // Select all asks, and No selects nothing.
    Grid()->selectionModel()->clearSelection();
    Boxes.Answer({mrNo});
    Trigger(C<QAction>(frmMain, "acSelAll"));
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to select all records\n\rnow in buffer (Max 500)?"));
    EXPECT_EQ(frmMain->SelectedCount(), 0);
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acSelAll"));
    EXPECT_EQ(frmMain->SelectedCount(), 12);
    Trigger(C<QAction>(frmMain, "acUnselAll"));
    GoToRow(3);
    Trigger(C<QAction>(frmMain, "acSelRecord"));
    EXPECT_EQ(frmMain->SelectedRowList(), QList<int>{3});
    Trigger(C<QAction>(frmMain, "acUnselRecord"));
    EXPECT_EQ(frmMain->SelectedCount(), 0);

    // A refresh while one runs is ignored: the list stays closed.
    frmMain->RefreshBusy = true;
    // The flag plays the part of a running refresh, and closing the list makes the outcome
    // visible: a refresh that got through would open it again, as the second one does once the
    // flag is cleared.
    List()->Close();
    Trigger(C<QAction>(frmMain, "acRefresh"));
    EXPECT_FALSE(List()->Active());
    frmMain->RefreshBusy = false;
    Trigger(C<QAction>(frmMain, "acRefresh"));
    EXPECT_TRUE(List()->Active());
}

TEST_P(TLogCommandsTest, QslSentRulesOnCraftedRows)
{
    struct TCase
    {
        // cur is the mark the QSO has before, via its manager, code the mark asked for and
        // expected what has to be stored.
        const char *cur, *via, *code, *expected;
    };
    // The table shows how the manager counts. A new "SB" becomes "SMB" with DL0QSL, but stays "SB"
    // where the manager text contains "home" in either case. "B" on a QSO marked "SB" or "SD"
    // becomes "MB" with a manager; without one the letter after the S stays, so "SD" gives "D". On
    // a QSO with no mark, "B" stays "B" even with a manager.
    const TCase cases[] = {
        {"", "", "SB", "SB"},           {"", "DL0QSL", "SB", "SMB"},  {"", "via Home", "SB", "SB"},
        {"", "HOME CALL", "SB", "SB"},  {"SB", "", "B", "B"},         {"SB", "DL0QSL", "B", "MB"},
        {"SD", "DL0QSL", "B", "MB"},    {"", "DL0QSL", "B", "B"},     {"D", "", "N", "N"},
        {"SD", "", "B", "D"},           {"", "DL0QSL", "D", "D"},
    };
    // The callsign column carries code and old mark as a label, for example "B/SD". All rows share
    // one date and time, so their order in the list says nothing about the case they belong to.
    for (const TCase &c : cases)
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, qsl_s, qsl_via) VALUES "
               "('2026-01-01','10:00','%1',14.0,'CW',230,'20M','%2','%3')")
                 .arg(QString::fromLatin1(c.code) + QLatin1Char('/') + QString::fromLatin1(c.cur), QLatin1String(c.cur),
                      QLatin1String(c.via)));
    QuietStdout([] { frmMain->acCancelFilterExecute(); });
    const int n = int(std::size(cases));
    ASSERT_EQ(ListRows(), n);
    for (int row = 0; row < n; ++row) {
        GoToRow(row);
        const int id = CurrentId();
        // The case is found through the id and not through the row: ids start at 1 in the order of
        // the inserts, so id 5 is cases[4].
        const TCase &c = cases[id - 1];
        SCOPED_TRACE(QString::number(id).toStdString());
        QuietStdout([&] { frmMain->MarkQslSentSelected(QLatin1String(c.code)); });
        // Read back from the database, with the two columns joined by "|". The date is the day of
        // the pinned clock.
        EXPECT_EQ(Rows(S("SELECT qsl_s, qsls_date FROM havrik_main WHERE id_havrik_main = %1").arg(id)).value(0),
                  QLatin1String(c.expected) + S("|2026-12-20"));
        // the list is reloaded on the marked QSO
        EXPECT_EQ(CurrentId(), id);
    }

    // Ctrl+S takes the code from the current row ("SD" gives "D") for all
    // selected QSOs, whatever their own mark or manager.
    Exec(S("UPDATE havrik_main SET qsl_s = 'SB', qsl_via = 'DL0QSL'"));
    // The current row gets a mark that differs from the others. Under the rules above, a "B" on
    // the others would give "MB"; three times "D" proves that the current row's code was written
    // to all of them as it is.
    Exec(S("UPDATE havrik_main SET qsl_s = 'SD' WHERE id_havrik_main = 1"));
    QuietStdout([] { frmMain->acCancelFilterExecute(); });
    GoToRow(0);
    ASSERT_EQ(CurrentId(), 1);
    Select({0, 1, 2});
    Trigger(C<QAction>(frmMain, "acQSL_S"));
    EXPECT_EQ(Count(S("qsl_s = 'D'")), 3);
    EXPECT_LE(frmMain->SelectedCount(), 1);

    // Ctrl+N marks the selected QSOs "N".
    Select({3, 4});
    QuietStdout([] { frmMain->FormKeyDown(Qt::Key_N, Qt::ControlModifier); });
    EXPECT_EQ(Count(S("qsl_s = 'N'")), 2);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_P(TLogCommandsTest, QslReceivedTheJournalAndARolledBackError)
{
    Fill(6);
    const QString s = S("OnlineLog");
    ConfigIni->WriteBool(s, S("UdUP"), true);
    ConfigIni->WriteBool(s, S("IgnoreQSL"), true);
    QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    // The journal's size before the marks. With IgnoreQSL set, marking two QSOs as received must
    // not add an entry, so the count is compared for equality; the plain change of a name after it
    // must add one, which shows that journalling was only suspended.
    const int journal = Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt();

    Select({0, 1});
    Trigger(C<QAction>(frmMain, "acQSL_R"));
    EXPECT_EQ(Count(S("qsl_r = 'Q' AND qslr_date = '2026-12-20'")), 2);
    EXPECT_EQ(Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt(), journal);
    // the triggers are back: an ordinary change is journalled
    Exec(S("UPDATE havrik_main SET name = 'x' WHERE id_havrik_main = 6"));
    EXPECT_GT(Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt(), journal);

    // A failing statement in the middle: nothing is kept, the triggers are
    // restored and the error is shown.
    Exec(S("DROP TABLE IF EXISTS qsl_guard"));
    Exec(S("CREATE TABLE qsl_guard (x INTEGER)"));
    // Lets the update of id 4 to "E" fail, in each engine's own way of raising an error from a
    // trigger. The condition on 'E' keeps other updates of that row working.
    Exec(GetParam() == cBackendSqlite
             ? S("CREATE TRIGGER qsl_fail BEFORE UPDATE ON havrik_main WHEN new.id_havrik_main = 4 AND new.qsl_s = 'E' "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             : S("CREATE TRIGGER qsl_fail BEFORE UPDATE ON havrik_main FOR EACH ROW BEGIN IF new.id_havrik_main = 4 "
                 "AND new.qsl_s = 'E' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected failure'; END IF; END"));
    QuietStdout([] { frmMain->acCancelFilterExecute(); });
    const int before = Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt();
    // Rows 2, 3 and 4 are ids 3, 4 and 5, so the failing QSO has one neighbour on each side. No
    // "E" left afterwards means that a mark already written to a neighbour was taken back too.
    Select({2, 3, 4});
    Trigger(C<QAction>(frmMain, "mnuEQSL"));
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_TRUE(Boxes.Last().Text.contains(S("injected failure"))) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Count(S("qsl_s = 'E'")), 0);
    // The injected trigger goes first; then an ordinary change has to reach log_changes again. A
    // count above the one taken before the failure shows that the upload triggers came back on the
    // error path as well.
    Exec(S("DROP TRIGGER qsl_fail"));
    Exec(S("UPDATE havrik_main SET name = 'y' WHERE id_havrik_main = 6"));
    EXPECT_GT(Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt(), before);
}

TEST_P(TLogCommandsTest, RemoveAllUploadTriggersAsksOnlyWithAnUploadEnabled)
{
    Fill(2);
    Trigger(C<QAction>(frmMain, "MenuItem107"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("You do not have any log uploads enabled!"));

    ConfigIni->WriteBool(S("OnlineLog"), S("UdUP"), true);
    QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    // Changes both QSOs, so the journal has at least two entries that the removal can take away.
    Exec(S("UPDATE havrik_main SET name = 'x'"));
    const int journal = Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt();
    ASSERT_GE(journal, 2);
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "MenuItem107"));
    // One box from the first attempt, then the question and the closing message. The question is
    // therefore Calls()[1] and the message is the last.
    ASSERT_EQ(Boxes.Calls().size(), 3u);
    EXPECT_EQ(Boxes.Calls()[1].Text,
              S("You do not have any immediately uploads active\r\n\r\nRemoving ALL upload triggers MAY GIVE "
                "UNEXPECTED RESULTS\r\nif you use MORE THAN ONE ONLINE LOG\r\n\r\nAre you SURE you want to remove "
                "ALL upload triggers?"));
    EXPECT_EQ(Boxes.Last().Text, S("Triggers removed"));
    // Removing the triggers also takes entries out of the journal, so the count has to fall and
    // not merely stop growing.
    EXPECT_LT(Rows(S("SELECT count(*) FROM log_changes")).value(0).toInt(), journal);
}

TEST_P(TLogCommandsTest, FilterDialogAppliesItsStatementAndKeepsTheParts)
{
    // More QSOs than the 500 the unfiltered list holds, so a filter that searched just the loaded
    // rows would give wrong counts below. The extra QSO from 2020 is older than all the others and
    // lies outside that first page.
    Fill(1200);
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, qth, remarks) VALUES "
           "('2020-01-01','10:00','EI7XX',14.0,'CW',245,'20M','a\\'' order by x','O''Brien')"));
    QuietStdout([] { frmMain->acCancelFilterExecute(); });

    // Opens the filter dialog, lets set fill in the criteria and presses OK. Each call starts a
    // new filter; stillOpen can report whether OK left the dialog up.
    auto filter = [&](const std::function<void(TfrmFilter *)> &set, bool *stillOpen = nullptr) {
        return WhileModal<TfrmFilter>([] { frmMain->RunFilter(false, false); }, [&](TfrmFilter *d) {
            set(d);
            C<QPushButton>(d, "btnOK")->click();
            if (stillOpen)
                *stillOpen = d->isVisible();
        });
    };

    // A number that fails the check: the message, the focus, nothing applied.
    bool open = false;
    QWidget *focused = nullptr;
    EXPECT_TRUE(WhileModal<TfrmFilter>([] { frmMain->RunFilter(false, false); }, [&](TfrmFilter *d) {
        C<QLineEdit>(d, "edtFreqFrom")->setText(S("0x10"));
        C<QLineEdit>(d, "edtFreqTo")->setText(S("14"));
        d->activateWindow();
        C<QPushButton>(d, "btnOK")->click();
        open = d->isVisible();
        // The dialog's own focusWidget() names the field that has the focus within it, so the
        // check does not depend on the window system having activated the dialog.
        focused = d->focusWidget();
        EXPECT_EQ(focused, C<QLineEdit>(d, "edtFreqFrom"));
    }));
    EXPECT_TRUE(open);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("\"0x10\" is not a number!"));
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_FALSE(dmData->IsFilter);
    EXPECT_EQ(ListRows(), 500);

    // No criterion: the list stays as it was.
    EXPECT_TRUE(filter([](TfrmFilter *f) { C<QComboBox>(f, "cmbSort")->setCurrentIndex(1); }));
    EXPECT_FALSE(dmData->IsFilter);
    EXPECT_EQ(ListRows(), 500);

    // Callsign include "DL" with NOT, ordered by call.
    EXPECT_TRUE(filter([](TfrmFilter *f) {
        C<QLineEdit>(f, "edtCallSign")->setText(S("dl"));
        C<QCheckBox>(f, "chkNot")->setChecked(true);
        C<QComboBox>(f, "cmbSort")->setCurrentIndex(1);
    }));
    EXPECT_TRUE(dmData->IsFilter);
    EXPECT_EQ(frmMain->StatusPanelText(2), S("Filter is ACTIVE!"));
    // The call was typed as "dl" and has to arrive in capitals. The parts are kept separately from
    // the whole statement, because other readers build their own statements from them.
    EXPECT_EQ(dmData->FilterWhere, S("NOT ((callsign LIKE '%DL%'))"));
    EXPECT_EQ(dmData->FilterOrderBy, S("ORDER BY callsign"));
    EXPECT_EQ(dmData->FilterSql, S("SELECT * FROM view_havrik_main_by_qsodate WHERE NOT ((callsign LIKE '%DL%'))  "
                                   "ORDER BY callsign"));
    // 300 of the 1200 filled QSOs are DL1ABC and drop out through NOT; the other 900 and EI7XX
    // make 901. In call order EI7XX comes before JA1AA, K1XYZ and OK2QQ.
    EXPECT_EQ(ListRows(), 901);
    List()->First();
    EXPECT_EQ(List()->FieldByName(S("callsign"))->AsString(), S("EI7XX"));

    // Literal texts: a quote, a backslash and "order by" inside the value.
    EXPECT_TRUE(filter([](TfrmFilter *f) { C<QLineEdit>(f, "edtQTH")->setText(S("a\\' order by x")); }));
    EXPECT_EQ(ListRows(), 1);
    // a reader asking for date order gets exactly the filter's rows
    EXPECT_EQ(Rows(dmData->FilterStatement(S("view_havrik_main_by_qsodate"), S("ORDER BY qsodate"))).size(), 1);
    EXPECT_TRUE(filter([](TfrmFilter *f) { C<QLineEdit>(f, "edtRemarks")->setText(S("O'Brien")); }));
    EXPECT_EQ(ListRows(), 1);

    // Dates: from 2026-11-01 to an empty box (today) in date order.
    EXPECT_TRUE(filter([](TfrmFilter *f) {
        C<QDateEdit>(f, "edtDateFrom")->setDate(QDate(2026, 11, 1));
        // The separator at the end must not add an empty continent: the expected condition has
        // just 'EU' and 'AS'.
        C<QLineEdit>(f, "edtCont")->setText(S("EU;AS;"));
    }));
    EXPECT_EQ(ListRows(), Count(S("qsodate >= '2026-11-01' AND cont IN ('EU','AS')")));
    EXPECT_TRUE(dmData->FilterWhere.contains(S("qsodate <= '") + QDate::currentDate().toString(S("yyyy-MM-dd"))));

    // LoTW "N": everything but "Y".
    Exec(S("UPDATE havrik_main SET lotw_qsls = 'Y'"));
    Exec(S("UPDATE havrik_main SET lotw_qsls = '' WHERE id_havrik_main BETWEEN 11 AND 12"));
    Exec(S("UPDATE havrik_main SET lotw_qsls = 'N' WHERE id_havrik_main = 13"));
    EXPECT_TRUE(filter([](TfrmFilter *f) { C<QComboBox>(f, "cmbLoTW_qsls")->setCurrentIndex(2); }));
    EXPECT_EQ(ListRows(), 3);

    // Every criterion's statement runs on the engine, with each grouping.
    TFilterInput all;
    all.Call = S("DL");
    all.Dxcc = S("DL");
    all.FreqFrom = S("7");
    all.FreqTo = S("14,5");
    all.Mode = S("CW");
    all.ContestName = S("X");
    all.Stx = S("1");
    all.Srx = S("2");
    all.StxString = S("a");
    all.SrxString = S("b");
    all.DateFrom = QDate(2020, 1, 1);
    all.DateTo = QDate(2027, 1, 1);
    all.Locator = S("JO");
    all.Qth = S("Q");
    all.QslVia = S("V");
    all.QslSent = S("Empty");
    all.QslRcvd = S("Empty");
    all.Iota = S("EU");
    all.Dok = S("D");
    all.IotaOnly = true;
    all.Remarks = S("r");
    all.Award = S("a");
    all.MyLoc = S("JO");
    all.Waz = S("14");
    all.Itu = S("28");
    all.County = S("c");
    all.State = S("s");
    all.Profile = 1;
    all.LoTWSent = S("N");
    all.LoTWRcvd = S("N");
    all.Cont = S("EU;AS");
    all.EqslSent = S("N");
    all.EqslRcvd = S("N");
    all.PwrFrom = S("1");
    all.PwrTo = S("100");
    all.PropMode = S("SAT");
    all.SatName = S("AO");
    all.ClubNr = S("3");
    // One index drives grouping and sorting together, so 18 statements cover the values 0 to 17 of
    // both; NOT is on for the odd ones.
    for (int g = 0; g <= 17; ++g) {
        all.GroupIndex = g;
        all.SortIndex = g;
        all.Not = g % 2;
        const TFilterResult r = BuildFilter(all);
        // Guards the test itself: if a criterion above yielded no term, its SQL would go untested
        // without notice. A new criterion needs a value above and a higher number here.
        ASSERT_EQ(r.Terms.size(), 35u);
        dmData->SetFilterParts(r.Where, r.GroupBy, r.OrderBy);
        EXPECT_NO_THROW(Rows(dmData->FilterSql)) << dmData->FilterSql.toStdString();
    }

    // Cancel after a callsign sort: the first page in date order, no parts.
    QuietStdout([] { C<QAction>(frmMain, "acCancelFilter")->trigger(); });
    EXPECT_TRUE(dmData->FilterSql.isEmpty());
    EXPECT_TRUE(dmData->FilterWhere.isEmpty());
    GoToRow(0);
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_EQ(ListRows(), 500);
}

TEST_P(TLogCommandsTest, GroupEditChecksScopesAndTheCallPath)
{
    Fill(8);
    // Runs one group edit: queues the answers, picks the field by its index, enters the value and
    // presses Apply. The label and the button are read while the dialog is still up, then it is
    // closed. The return value is the info text and whether Apply is still enabled; selected is
    // the scope the dialog is expected to have.
    auto run = [&](int field, const QString &value, std::initializer_list<TModalResult> answers,
                   bool selected = false) {
        Boxes.Answer(answers);
        QString info;
        bool applyEnabled = true;
        WhileModal<TfrmGroupEdit>([] { frmMain->acGroupEditExecute(); }, [&](TfrmGroupEdit *d) {
            C<QComboBox>(d, "cmbField")->setCurrentIndex(field);
            // Some fields offer a fixed list of values, where typing is not possible and the entry
            // has to be found by its text.
            if (C<QComboBox>(d, "cmbValue")->isEditable())
                C<QComboBox>(d, "cmbValue")->setEditText(value);
            else
                C<QComboBox>(d, "cmbValue")->setCurrentIndex(C<QComboBox>(d, "cmbValue")->findText(value));
            C<QPushButton>(d, "btnApply")->click();
            info = C<QLabel>(d, "lblInfo")->text();
            applyEnabled = C<QPushButton>(d, "btnApply")->isEnabled();
            EXPECT_EQ(d->SelectedOnly, selected);
        });
        return std::pair{info, applyEnabled};
    };
    struct TCheck
    {
        int field;
        const char *value;
        const char *text;
        TMsgDlgType type;
    };
    // An empty value means different things by field: for name, locator or field 23 it asks
    // whether to clear, for report, IOTA or field 27 it is an error. Other rows have the right
    // form but an impossible value, such as month 13 or 25:00; "nan" is there because number
    // parsers may accept it, and 0 and 76 probe both ends of the ITU range.
    const TCheck checks[] = {
        {0, "2026-13-01", "Please enter correct date\nas YYYY-MM-DD !", mtError},
        {1, "25:00", "Please enter correct time!", mtError},
        {4, "nan", "Please enter correct frequency!", mtError},
        {6, "", "Please enter correct report!", mtError},
        {8, "", "Do you really want to clear name field?", mtConfirmation},
        {11, "0", "Please enter correct ITU zone!", mtError},
        {11, "76", "Please enter correct ITU zone!", mtError},
        {12, "x", "Please enter correct WAZ zone!", mtError},
        {16, "", "Please enter correct IOTA!", mtError},
        {18, "XX99", "Please enter correct locator!", mtError},
        {19, "", "Do you really want to clear Locator field?", mtConfirmation},
        {22, "", "Do you really want to clear QSL_S field?\nIt also clears QSLS_DATE.", mtConfirmation},
        {23, "", "Do you really want to clear DATE?", mtConfirmation},
        {27, "", "Please enter correct date\nas YYYY-MM-DD !", mtError},
        {36, "", "Do you really want to clear Satellite field?", mtConfirmation},
    };
    // The whole table as one text. The comparison after the loop covers all refused and declined
    // edits at once, in every column.
    const QString before = Rows(S("SELECT * FROM havrik_main ORDER BY id_havrik_main")).join(QLatin1Char('\n'));
    for (const TCheck &c : checks) {
        SCOPED_TRACE(c.text);
        const size_t n = Boxes.Calls().size();
        run(c.field, QLatin1String(c.value), {mrNo});
        ASSERT_EQ(Boxes.Calls().size(), n + 1);
        EXPECT_EQ(Boxes.Last().Text, QLatin1String(c.text));
        EXPECT_EQ(Boxes.Last().DlgType, c.type);
        EXPECT_EQ(Boxes.Last().Caption, c.type == mtError ? S("Error ...") : S("Question ..."));
        if (c.type == mtConfirmation) {
            EXPECT_EQ(Boxes.Last().DefaultButton, mbNo);
        }
    }
    // Power left empty does nothing and says nothing.
    const size_t n = Boxes.Calls().size();
    run(10, QString(), {});
    EXPECT_EQ(Boxes.Calls().size(), n);
    EXPECT_EQ(Rows(S("SELECT * FROM havrik_main ORDER BY id_havrik_main")).join(QLatin1Char('\n')), before);

    // The whole log: the ALL question, No changes nothing, Yes all.
    run(9, S("Brno"), {mrNo});
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to change ALL QSOs in the log?"));
    EXPECT_EQ(Count(S("qth = 'Brno'")), 0);
    const auto [done, enabled] = run(9, S("Brno"), {mrYes});
    EXPECT_EQ(Count(S("qth = 'Brno'")), 8);
    EXPECT_EQ(done, S("Group edit done to whole log"));
    // Apply is disabled once the edit is done, so the same change cannot be applied a second time
    // by another click.
    EXPECT_FALSE(enabled);
    run(26, S("N"), {mrYes});
    // "N" in field 26 is stored as an empty mark without a date, not as the letter.
    EXPECT_EQ(Count(S("lotw_qsls = '' AND lotw_qslsdate IS NULL")), 8);

    // Selected rows win over a filter and get no ALL question.
    dmData->IsFilter = true;
    Select({0, 1, 2});
    const size_t m = Boxes.Calls().size();
    // The No answers the question about the date: the mark "B" is written all the same, and
    // qsls_date stays empty.
    run(22, S("B"), {mrNo}, true);
    EXPECT_EQ(Boxes.Calls().size(), m + 1); // only the date question
    EXPECT_EQ(Count(S("qsl_s = 'B' AND qsls_date IS NULL")), 3);

    // Rows apart from each other: exactly their QSOs change, no neighbour.
    QStringList chosen;
    for (int row : {1, 4, 6}) {
        GoToRow(row);
        // The ids are read from the list rather than assumed. Both lists are sorted as text before
        // they are compared, so the order in which the database returns the rows does not matter.
        chosen << QString::number(CurrentId());
    }
    chosen.sort();
    Select({1, 4, 6});
    run(9, S("Tabor"), {}, true);
    QStringList changed = Rows(S("SELECT id_havrik_main FROM havrik_main WHERE qth = 'Tabor'"));
    changed.sort();
    EXPECT_EQ(changed.join(u',').toStdString(), chosen.join(u',').toStdString());
    // Selected rows win over a filter, so the selection has to go before the next run can reach
    // the filtered QSOs.
    Grid()->selectionModel()->clearSelection();

    // "Call" on filtered QSOs: callsign, idcall, and the entity where it was
    // not chosen by hand.
    Exec(S("UPDATE havrik_main SET qso_dxcc = 1 WHERE id_havrik_main = 2"));
    // Gives id 1 a wrong entity and continent, so that the correct values afterwards must have
    // been worked out from the new call. Id 2, marked through qso_dxcc as chosen by hand, has to
    // keep its 291 although its call changes too.
    Exec(S("UPDATE havrik_main SET adif = 1, cont = 'NA' WHERE id_havrik_main = 1"));
    QuietStdout([&] {
        // Narrows the list to the two QSOs. IsFilter is still true from the selection check above,
        // which makes this list the scope of the edit.
        frmMain->ReloadList(S("SELECT * FROM view_havrik_main_by_qsodate WHERE id_havrik_main IN (1,2)"));
    });
    const auto [info, _] = run(3, S("dl1xx/p"), {}, false);
    // The typed call is stored in capitals, and idcall loses the "/P".
    EXPECT_EQ(Count(S("callsign = 'DL1XX/P' AND idcall = 'DL1XX'")), 2);
    EXPECT_EQ(Rows(S("SELECT adif, cont, waz, itu FROM havrik_main WHERE id_havrik_main = 1")).value(0),
              S("230|EU|14|28"));
    EXPECT_EQ(Rows(S("SELECT adif FROM havrik_main WHERE id_havrik_main = 2")).value(0), S("291"));
    EXPECT_EQ(info, S("Group edit done to filtered qsos"));
    dmData->IsFilter = false;
}

TEST_P(TLogCommandsTest, QuickSearchAndContestFilterRecordTheirConditionAndCancelClearsIt)
{
    Fill(40);
    Exec(S("UPDATE havrik_main SET contestname = 'CQ-WW-CW' WHERE id_havrik_main <= 5"));
    EXPECT_TRUE(WhileModal<TfrmSearch>([] { frmMain->acSearchExecute(); }, [](TfrmSearch *d) {
        C<QComboBox>(d, "cmbSearch")->setCurrentIndex(1);
        // Without "include" the search asks for the exact call, hence "=" in the recorded
        // condition and not LIKE.
        C<QCheckBox>(d, "chkInclude")->setChecked(false);
        C<QLineEdit>(d, "edtText")->setText(S("OK2QQ"));
        C<QPushButton>(d, "btnSearch")->click();
    }));
    ASSERT_TRUE(dmData->IsSearch);
    EXPECT_EQ(dmData->FilterWhere, S("callsign = 'OK2QQ'"));
    EXPECT_EQ(dmData->FilterSql, List()->SQL());
    // The recorded condition, put into a statement of its own, has to give as many rows as the
    // list shows.
    EXPECT_EQ(Rows(dmData->FilterStatement(S("view_havrik_main_by_qsodate"), QString())).size(), ListRows());

    // The contest window reopens the list itself; its condition is recorded.
    TfrmMain::RunContestFilter = [](QWidget *, QString &contest) {
        contest = S("CQ-WW-CW");
        frmMain->ReloadList(dmSqlQso->ContestQsosSql(contest));
        return true;
    };
    QuietStdout([] { C<QAction>(frmMain, "acCreateContestFilter")->trigger(); });
    EXPECT_EQ(frmMain->StatusPanelText(2), S("Filter is ACTIVE!"));
    EXPECT_EQ(dmData->FilterWhere, S("`contestname` = 'CQ-WW-CW'"));
    EXPECT_EQ(ListRows(), 5);
    EXPECT_EQ(Rows(dmData->FilterStatement(S("view_havrik_main_by_qsodate"), S("ORDER BY qsodate"))).size(), 5);

    QuietStdout([] { C<QAction>(frmMain, "acCancelFilter")->trigger(); });
    EXPECT_FALSE(dmData->IsFilter);
    EXPECT_TRUE(dmData->FilterWhere.isEmpty());
    EXPECT_TRUE(dmData->FilterSql.isEmpty());
    EXPECT_EQ(ListRows(), 40);
}

// The count the window shows is the log's, after deletes through the
// window, and after an open that found the kept count changed behind the
// program's back.
TEST_P(TLogCommandsTest, TheShownQsoCountIsAFreshCount)
{
    Fill(30);
    // Reads the label anew at each call, so every check sees what the window shows at that moment.
    auto shown = [] { return C<QLabel>(frmMain, "lblQSOCount")->text(); };
    EXPECT_EQ(shown(), S("30"));
    GoToRow(3);
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    EXPECT_EQ(shown(), S("29"));
    GoToRow(0);
    Select({0, 1, 2});
    Boxes.Answer({mrYes});
    Trigger(C<QAction>(frmMain, "acDeleteQSO"));
    EXPECT_EQ(Count(), 26);
    EXPECT_EQ(shown(), S("26"));

    // Raises the kept count from 26 to 35 without touching a QSO. Opening the log again has to put
    // it right before the label is refreshed; a label fed from the old value would show 35.
    Exec(S("UPDATE qso_count SET n = n + 9"));
    QuietStdout([] {
        dmData->OpenLog(1);
        frmMain->RefreshCounters();
    });
    EXPECT_EQ(shown(), S("26"));
}

// The last argument names the runs, so a failure reads ".../Sqlite" or ".../MariaDb" instead of a
// bare index. GoogleTest wants these names unique, so a third engine needs a branch of its own
// here.
INSTANTIATE_TEST_SUITE_P(Engines, TLogCommandsTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
