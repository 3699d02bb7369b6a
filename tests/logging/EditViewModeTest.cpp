// The QSO window's edit and view modes: a crafted logged QSO loaded from the
// QSO-before grid and from the log window's list, the read-only state of
// viewing, the ways back to a new QSO, and the edit round trip on both
// engines.
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Drives the QSO window through loading, viewing, editing and saving logged contacts and checks
// the controls, flags and database rows after each step. SetUp stores two contacts of one call in
// havrik_main, and the tests load them either through the qQSOBefore query and its grid or through
// the log window's qHAVRIK query. The two paths meet in the same window, whose EditMode, ViewMode
// and LoadFromQSOBefore flags tell them apart. A query has to be open before the window is asked
// to load from it. The parameterised tests at the end save through the window and read the row
// back, once for each database engine.
QString S(const char *text) { return QString::fromUtf8(text); }

class TEditViewTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure or a skip in the base SetUp merely returns from that function, so it has
        // to be asked for here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Free texts with padding, a paper and a LoTW confirmation, no RX
        // frequency; a second QSO of the call with one.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, name, qth, "
               "qsl_s, qsl_r, qsl_via, iota, pwr, itu, waz, loc, my_loc, county, remarks, award, state, dok, "
               "rxfreq, contestname, stx, srx, stx_string, srx_string, operator, idcall, qso_dxcc, adif, band, "
               "lotw_qslr, lotw_qslrdate, qslr_date) VALUES ('2026-11-02', '08:15', '08:20', 'DL1ABC', 14.0255, "
               "'CW', '579', '559', ' Hans ', ' Berlin ', 'B', 'Q', 'DL0QSL', 'EU-001', '50', 28, 14, 'JO62QM', "
               "'JO70FD', ' Mitte ', ' nice ', ' DLD ', ' BE ', ' D01 ', 0, 'CQWW', '12', '34', 'AB', 'CD', "
               "'OK1OP', 'DL1ABC', 1, 230, '20M', 'L', '2026-11-10', '2026-11-20')"));
        // The later date makes this the second row in the queries' order, so a test can tell the
        // two contacts apart by mode, time and RX frequency.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, adif, band, "
               "rxfreq) VALUES ('2026-11-03', '09:00', '09:01', 'DL1ABC', 7.0255, 'SSB', '59', '59', 230, '40M', "
               "7.1255)"));
    }
    void TearDown() override
    {
        // The log window may still be showing after a test. The pointer is tested because TearDown
        // also runs when SetUp was skipped or failed.
        if (frmMain)
            frmMain->hide();
        TQsoWindowTest::TearDown();
    }

    // Points a query at the current table contents. The query is closed and its old transaction
    // ended before the new text is set, and a fresh transaction is started before the open, so
    // rows changed since the last open are read anew.
    static void Reopen(TSQLQuery *query, TSQLTransaction *transaction, const QString &where)
    {
        query->Close();
        if (transaction->Active())
            transaction->Rollback();
        // The condition is pasted between two pieces that bring their own spaces, so an empty one
        // still gives valid SQL. The sorting puts 2026-11-02 first and 2026-11-03 second, which
        // the tests rely on.
        query->SetSQL(S("SELECT * FROM view_havrik_main_by_qsodate ") + where + S(" ORDER BY qsodate, time_on"));
        transaction->StartTransaction();
        query->Open();
    }
    void OpenQsoBefore()
    {
        Reopen(dmData->qQSOBefore, dmData->trQSOBefore, S("WHERE callsign = 'DL1ABC'"));
        // The grid is set up after the query is open, on the rows it now holds.
        frmNewQSO->SetupQSOBeforeGrid();
    }
    // The log window's list on the same two QSOs, on the first.
    void OpenLogList() { Reopen(dmData->qHAVRIK, dmData->trHAVRIK, QString()); }
    // The log window's Edit or View entry.
    void EnterFromLog(bool view)
    {
        // The form is emptied before the flags are set, and the load comes last, when the flags
        // already say which mode is wanted. One boolean sets both flags, so exactly one of them is
        // true.
        frmNewQSO->ClearForm();
        frmNewQSO->EditMode = !view;
        frmNewQSO->ViewMode = view;
        if (!view)
            frmNewQSO->SetEditMode();
        QuietStdout([] { frmNewQSO->LoadQSOForEdit(); });
    }
    // A key as the keyboard delivers it: to the focused control.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        // Focus may be nowhere or in another window, for example when the platform does not
        // activate the test window. The key then goes to the QSO window itself.
        if (!target || target->window() != frmNewQSO)
            target = frmNewQSO;
        QuietStdout([&] { QTest::keyClick(target, Qt::Key(key), modifiers); });
    }
    QString Text(const char *edit) { return Widget<QLineEdit>(edit)->text(); }
    QString Combo(const char *combo) { return Widget<QComboBox>(combo)->currentText(); }

    // Every plain edit of the window (the combo boxes' own edits aside).
    QList<QLineEdit *> Edits()
    {
        QList<QLineEdit *> edits;
        // An editable combo box owns a line edit whose parent is the combo box, which is how those
        // are left out. The edtDXCCRef edit is left out because it is read-only in both states and
        // would spoil the count.
        for (QLineEdit *edit : frmNewQSO->findChildren<QLineEdit *>())
            if (!qobject_cast<QComboBox *>(edit->parentWidget()) && edit->objectName() != QLatin1String("edtDXCCRef"))
                edits << edit;
        return edits;
    }
    int ReadOnlyEdits()
    {
        int n = 0;
        // The boolean counts as 0 or 1, so the sum is the number of locked edits: 0 when writable,
        // the size of Edits() when viewing.
        for (QLineEdit *edit : Edits())
            n += edit->isReadOnly();
        return n;
    }
    bool Writable()
    {
        // A writable window still has edtDXCCRef read-only. It is checked apart because the count
        // does not include it.
        return ReadOnlyEdits() == 0 && !Widget<QPlainTextEdit>("mComment")->isReadOnly()
               && Widget<QPushButton>("btnSave")->isEnabled() && Widget<QLineEdit>("edtDXCCRef")->isReadOnly();
    }
};

TEST_F(TEditViewTest, TheQsoBeforeGridFillsEveryControlTrimmedAndStopsTheTimers)
{
    // No row is picked here, so the edit takes the one the freshly opened query stands on, the
    // contact of 2026-11-02.
    OpenQsoBefore();
    QuietStdout([] { frmNewQSO->acEditQSOExecute(); });
    EXPECT_TRUE(frmNewQSO->EditMode);
    EXPECT_FALSE(frmNewQSO->ViewMode);
    EXPECT_TRUE(frmNewQSO->LoadFromQSOBefore);
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("Call (edit mode):"));
    EXPECT_TRUE(frmNewQSO->windowTitle().startsWith(S("Edit QSO")));
    EXPECT_TRUE(Widget<QCheckBox>("cbOffline")->isChecked());

    // The values differ from the stored ones on purpose: ' Hans ' loses its padding, JO62QM
    // becomes JO62qm, the RX frequency 0 shows as an empty text, and the row with adif 230 shows
    // DL.
    const std::pair<const char *, const char *> expected[] = {
        {"edtDate", "2026-11-02"},   {"edtStartTime", "08:15"},   {"edtEndTime", "08:20"},
        {"edtCall", "DL1ABC"},       {"edtHisRST", "579"},        {"edtMyRST", "559"},
        {"edtName", "Hans"},         {"edtQTH", "Berlin"},        {"edtQSL_VIA", "DL0QSL"},
        {"edtPWR", "50"},            {"edtITU", "28"},            {"edtWAZ", "14"},
        {"edtGrid", "JO62qm"},       {"edtCounty", "Mitte"},      {"edtRemQSO", "nice"},
        {"edtDXCCRef", "DL"},        {"edtAward", "DLD"},         {"edtState", "BE"},
        {"edtDOK", "D01"},           {"edtRXFreq", ""},           {"edtContestName", "CQWW"},
        {"edtContestSerialSent", "12"}, {"edtContestSerialReceived", "34"},
        {"edtContestExchangeMessageSent", "AB"}, {"edtContestExchangeMessageReceived", "CD"},
    };
    // A failed expectation does not end the loop, so the control's name is added to tell the
    // failures apart.
    for (const auto &[edit, text] : expected)
        EXPECT_EQ(Text(edit), S(text)) << edit;
    EXPECT_EQ(Combo("cmbFreq"), S("14.0255"));
    EXPECT_EQ(Combo("cmbMode"), S("CW"));
    EXPECT_EQ(Combo("cmbQSL_S"), S("B"));
    EXPECT_EQ(Combo("cmbQSL_R"), S("Q"));
    EXPECT_EQ(Combo("cmbIOTA"), S("EU-001"));
    EXPECT_EQ(Widget<QLabel>("lblWAZ")->text(), S("14"));
    EXPECT_EQ(Widget<QLabel>("lblITU")->text(), S("28"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): JO70FD"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(1), S("Ref.call (CTRL+R): DL1ABC"));
    EXPECT_EQ(frmNewQSO->OperatorCall, S("OK1OP"));
    EXPECT_EQ(frmNewQSO->IdCall, S("DL1ABC"));
    // The row was stored with qso_dxcc 1 and adif 230, and both come back as the window's state.
    EXPECT_TRUE(frmNewQSO->ManualDXCC);
    EXPECT_EQ(frmNewQSO->DXCCAdif, 230);
    // The text joins the row's lotw_qslrdate, its band and a fixed ending. The inserted row names
    // no eQSL column, so the eQSL text further down stays empty.
    EXPECT_EQ(frmNewQSO->LotwCfmInfo, S("2026-11-10  20M  LoTW cfmd"));
    EXPECT_EQ(frmNewQSO->QslRcvdInfo, S("2026-11-20  20M  QSL rcvd"));
    EXPECT_EQ(frmNewQSO->EqslRcvdInfo, QString());

    // The snapshot the save compares with.
    EXPECT_EQ(frmNewQSO->OrigCall, S("DL1ABC"));
    EXPECT_EQ(frmNewQSO->OrigDate, S("2026-11-02"));
    EXPECT_EQ(frmNewQSO->OrigTimeOn, S("08:15"));
    EXPECT_EQ(frmNewQSO->OrigMode, S("CW"));
    EXPECT_EQ(frmNewQSO->OrigRstS, S("579"));
    EXPECT_EQ(frmNewQSO->OrigRstR, S("559"));
    EXPECT_EQ(frmNewQSO->OrigAdif, 230);
    // An edited contact keeps its stored times, so none of the three timers may run now. The
    // viewing test expects the radio timer back once the mode is left.
    EXPECT_FALSE(frmNewQSO->tmrRadio->isActive());
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive());
    EXPECT_FALSE(frmNewQSO->tmrEnd->isActive());
    EXPECT_TRUE(Writable());
    // A widget has focus only inside the active window, so the check gives way where the platform
    // did not activate it.
    EXPECT_TRUE(Widget<QLineEdit>("edtCall")->hasFocus() || !frmNewQSO->isActiveWindow());

    // The second row of the grid, as clicked, with its RX frequency.
    auto *grid = Widget<QTableView>("dbgrdQSOBefore");
    // Rows count from 0, so this is the contact of 2026-11-03. The window is still in edit mode
    // from the first load, which shows that a second load replaces the first, snapshot included.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QuietStdout([] { frmNewQSO->acEditQSOExecute(); });
    EXPECT_EQ(Text("edtRXFreq"), S("7.1255"));
    EXPECT_EQ(Combo("cmbMode"), S("SSB"));
    EXPECT_EQ(frmNewQSO->OrigTimeOn, S("09:00"));
}

TEST_F(TEditViewTest, TheLogWindowsListIsTakenAsStoredAndEscReturnsToIt)
{
    OpenLogList();
    // Hidden first, so that its being visible after Esc can only come from the key.
    frmMain->hide();
    EnterFromLog(false);
    EXPECT_FALSE(frmNewQSO->LoadFromQSOBefore);
    // The padding survives on this path, while the same row loaded from the grid is trimmed.
    EXPECT_EQ(Text("edtName"), S(" Hans "));
    EXPECT_EQ(Text("edtCounty"), S(" Mitte "));
    EXPECT_EQ(Text("edtDOK"), S(" D01 "));
    EXPECT_EQ(Text("edtRXFreq"), QString());
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive());

    Press(Qt::Key_Escape);
    EXPECT_FALSE(frmNewQSO->EditMode);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("Call:"));
    EXPECT_TRUE(frmNewQSO->windowTitle().startsWith(S("New QSO")));
    EXPECT_EQ(Text("edtCall"), QString());

    // From the grid, Esc leaves the log window where it is.
    frmMain->hide();
    // The same key and the same contact, but loaded from the grid. The log window must now stay
    // hidden.
    OpenQsoBefore();
    QuietStdout([] { frmNewQSO->acEditQSOExecute(); });
    Press(Qt::Key_Escape);
    EXPECT_FALSE(frmNewQSO->EditMode);
    EXPECT_FALSE(frmMain->isVisible());
}

TEST_F(TEditViewTest, ViewingRefusesTypingUntilEscOrCtrlF2OrAltF2)
{
    // Set to false to match the unchecked cbOffline that each round expects after leaving.
    ConfigIni->WriteBool(S("TMPQSO"), S("OFF"), false);
    struct TLeave
    {
        const char *Name;
        // A key of 0 marks the way that triggers the acNewQSO action and presses no key.
        int Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const TLeave ways[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier},
                           {"Ctrl+F2", Qt::Key_F2, Qt::ControlModifier},
                           {"Alt+F2", Qt::Key_F2, Qt::AltModifier},
                           {"New QSO", 0, Qt::NoModifier}};
    for (const TLeave &way : ways) {
        SCOPED_TRACE(way.Name);
        OpenQsoBefore();
        QuietStdout([] { frmNewQSO->acViewQSOExecute(); });
        // Fatal, because leaving a mode that was never entered would prove nothing.
        ASSERT_TRUE(frmNewQSO->ViewMode);
        EXPECT_FALSE(frmNewQSO->EditMode);
        EXPECT_TRUE(frmNewQSO->windowTitle().startsWith(S("View QSO")));
        // Viewing takes no snapshot, since there is no save to compare it with.
        EXPECT_EQ(frmNewQSO->OrigCall, QString());
        EXPECT_FALSE(Widget<QPushButton>("btnSave")->isEnabled());
        EXPECT_EQ(ReadOnlyEdits(), Edits().size());
        EXPECT_TRUE(Widget<QPlainTextEdit>("mComment")->isReadOnly());
        EXPECT_TRUE(Widget<QLineEdit>("edtDXCCRef")->isReadOnly());
        // The keys go straight to the edit, whatever has the focus. A writable name would now read
        // Hansx or similar.
        QTest::keyClicks(Widget<QLineEdit>("edtName"), S("x"));
        QTest::keyClicks(Widget<QLineEdit>("edtDate"), S("1"));
        EXPECT_EQ(Text("edtName"), S("Hans"));
        EXPECT_EQ(Text("edtDate"), S("2026-11-02"));

        if (way.Key)
            Press(way.Key, way.Modifiers);
        else
            Widget<QAction>("acNewQSO")->trigger();
        EXPECT_FALSE(frmNewQSO->ViewMode);
        EXPECT_FALSE(frmNewQSO->EditMode);
        EXPECT_TRUE(Writable());
        EXPECT_FALSE(Widget<QCheckBox>("cbOffline")->isChecked());
        EXPECT_TRUE(frmNewQSO->tmrRadio->isActive());
        EXPECT_EQ(Text("edtCall"), QString());
        // The exact text Jo shows two things at once: the edit takes keys again and the viewed
        // name was cleared.
        QTest::keyClicks(Widget<QLineEdit>("edtName"), S("Jo"));
        EXPECT_EQ(Text("edtName"), S("Jo"));
    }
}

TEST_F(TEditViewTest, AnEmptyGridOrARemoteModeOpensNothing)
{
    OpenQsoBefore();
    // The rows are there and open, so the remote flag alone has to stop both commands.
    frmNewQSO->RemoteModeActive = true;
    frmNewQSO->acEditQSOExecute();
    frmNewQSO->acViewQSOExecute();
    frmNewQSO->RemoteModeActive = false;
    EXPECT_FALSE(frmNewQSO->EditMode || frmNewQSO->ViewMode);
    // With the flag lowered again, the closed query is the one remaining reason for the edit to
    // refuse.
    dmData->qQSOBefore->Close();
    frmNewQSO->acEditQSOExecute();
    EXPECT_FALSE(frmNewQSO->EditMode);
    EXPECT_EQ(Text("edtCall"), QString());
}

// The edit round trip through the save, on the engine of the parameter.
class TEditRoundTripTest : public TEditViewTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The engine has to be chosen before the base SetUp runs, because that is where the two
        // contacts are stored.
        Backend = GetParam();
        TEditViewTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Without a condition this marks both contacts as sent, so a cleared mark later is the
        // work of the save.
        Exec(S("UPDATE havrik_main SET eqsl_qsl_sent = 'Y', lotw_qsls = 'Y'"));
    }
    QString Marks()
    {
        // Null and empty marks read alike through coalesce. The row is found by its date, not its
        // time, so it is still found after the start time changes. With no match the result is an
        // empty string.
        return Rows(S("SELECT coalesce(eqsl_qsl_sent, ''), coalesce(lotw_qsls, ''), name, time_on FROM havrik_main "
                      "WHERE qsodate = '2026-11-02'"))
            .value(0);
    }
    void EditFirst()
    {
        // Reopening picks up what an earlier save wrote. A failed assertion leaves just this
        // helper, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        OpenQsoBefore();
        dmData->qQSOBefore->First();
        QuietStdout([] { frmNewQSO->acEditQSOExecute(); });
        ASSERT_TRUE(frmNewQSO->EditMode);
    }
    void Save()
    {
        // Gives each save the same starting focus, whichever edit was changed before it.
        Widget<QLineEdit>("edtRemQSO")->setFocus();
        QuietStdout([] { frmNewQSO->btnSaveClick(); });
        // A save that went through shows no message box. If one came up, its text becomes the
        // failure message.
        ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    }
};

TEST_P(TEditRoundTripTest, ANameChangeKeepsTheSentMarksANewStartTimeClearsThem)
{
    ASSERT_NO_FATAL_FAILURE(EditFirst());
    Widget<QLineEdit>("edtName")->setText(S("Hansi"));
    ASSERT_NO_FATAL_FAILURE(Save());
    // Both marks survive, since the name is not part of what the snapshot holds.
    EXPECT_EQ(Marks(), S("Y|Y|Hansi|08:15"));
    EXPECT_FALSE(frmNewQSO->EditMode);
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("Call:"));
    EXPECT_TRUE(frmNewQSO->windowTitle().startsWith(S("New QSO")));
    // Still two rows, so the save updated the contact and did not add another.
    EXPECT_EQ(Rows(S("SELECT count(*) FROM havrik_main")).value(0), S("2"));

    ASSERT_NO_FATAL_FAILURE(EditFirst());
    // One minute away from the loaded 08:15. The start time is in the snapshot, and the changed
    // value empties both marks while the name from the first round stays.
    Widget<QLineEdit>("edtStartTime")->setText(S("08:16"));
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(Marks(), S("||Hansi|08:16"));
    EXPECT_FALSE(frmNewQSO->EditMode);
}

// The zones are stored each in its own column, and the next edit shows them
// back in their own edits.
TEST_P(TEditRoundTripTest, EditedZonesAreStoredEachInItsOwnColumn)
{
    // Four different numbers are used, 28 and 14 before, 27 and 15 after. Swapped columns would
    // therefore read 15|27 and fail.
    ASSERT_NO_FATAL_FAILURE(EditFirst());
    ASSERT_EQ(Text("edtITU"), S("28"));
    ASSERT_EQ(Text("edtWAZ"), S("14"));
    Widget<QLineEdit>("edtITU")->setText(S("27"));
    Widget<QLineEdit>("edtWAZ")->setText(S("15"));
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(Rows(S("SELECT itu, waz FROM havrik_main WHERE qsodate = '2026-11-02'")).value(0), S("27|15"));
    ASSERT_NO_FATAL_FAILURE(EditFirst());
    EXPECT_EQ(Text("edtITU"), S("27"));
    EXPECT_EQ(Text("edtWAZ"), S("15"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TEditRoundTripTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // GoogleTest adds this to the test's name and accepts letters, digits
                             // and underscores there.
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
