// The entry rules of the QSO window's fields, driven by keys as the
// operator types them.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Sends key presses, focus changes and pasted texts to the fields of the QSO window and compares
// what the fields then hold. Some rules act on each key, such as the hyphens of an offline date;
// others act when a field is left or reached, so the tests move the focus on before they look at
// the result. The fixture stops the window's timers and makes the window active, and tests that
// need the time put their own clock into TdmUtils::NowUtc. Table tests reuse one window for their
// rows, so each row sets the offline box and the text again before typing.
struct TTypingCase
{
    const char *Field;
    // State of the offline box during the typing. The date and time aids depend on it: "2024" in
    // the date becomes "2024-" offline and stays "2024" online.
    bool Offline;
    // Text in the field before the first key, with the caret behind it, so a Backspace takes its
    // last character.
    const char *Start;
    // Typed one by one; "\b" is Backspace.
    const char *Keys;
    const char *Expected;
};

} // namespace

// Prepares the window so that a text changes only through what the test does, and puts back the
// static satellite hook that one test replaces.
class TFieldRulesTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // Fixed texts: the clock must not rewrite the date and times.
        frmNewQSO->tmrStart->stop();
        frmNewQSO->tmrEnd->stop();
        frmNewQSO->tmrRadio->stop();
        // Qt gives the keyboard focus only to a widget of the active window. Without these two
        // lines the hasFocus() checks would fail and the rules run on entering or leaving a field
        // would not start.
        frmNewQSO->activateWindow();
        QApplication::setActiveWindow(frmNewQSO);
    }
    // Restores the hook before the base class cleans up, because the satellite test's lambda
    // refers to a counter on that test's stack, which is gone by now.
    void TearDown() override
    {
        TfrmNewQSO::ClearSatellitePage = SavedClearSatellite;
        TQsoWindowTest::TearDown();
    }
    // Sends one key event per character, so the field's rules run after each of them and the next
    // key meets the corrected text. With "2024\b" the Backspace already finds "2024-" and leaves
    // "202".
    void Type(QWidget *field, const QString &keys)
    {
        for (const QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, QString(c));
        }
    }
    // Moves the focus and lets pending events run before the check, so the rules for leaving the
    // old field and entering the new one are done on return. A failed ASSERT ends only this
    // helper; the calling test goes on.
    void Focus(QWidget *field)
    {
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString();
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    // Setting the state the box already has emits no toggled signal, so repeated rows with the
    // same value do not run the box's handler again.
    void SetOffline(bool on) { Widget<QCheckBox>("cbOffline")->setChecked(on); }

    // Copied when the fixture object is built, before SetUp and the test body, so it holds the
    // hook as it was before the test.
    std::function<void()> SavedClearSatellite = TfrmNewQSO::ClearSatellitePage;
};

// Characters that do not fit their position are dropped and the rest moves up: "1j2o7x0" loses 1,
// 2 and x and gives "JO70", and "2a0/2x4" gives "2024-". A locator ends after ten characters, so
// the x typed as the eleventh is lost.
TEST_F(TFieldRulesTest, TypedKeysGiveTheseTexts)
{
    const TTypingCase cases[] = {
        // Locator: field upper case, square digits, subsquare lower case.
        {"edtGrid", false, "", "jo70FD", "JO70fd"},
        {"edtGrid", false, "", "1j2o7x0", "JO70"},
        {"edtGrid", false, "", "jn89ab12cd", "JN89ab12cd"},
        {"edtGrid", false, "", "jn89ab12cdx", "JN89ab12cd"},
        {"edtGrid", false, "JO70", "\b\b", "JO"},
        // Offline date: hyphens come with the typing, Backspace takes
        // them back with the digit before them.
        {"edtDate", true, "", "2024", "2024-"},
        {"edtDate", true, "", "2024\b", "202"},
        {"edtDate", true, "", "20240115", "2024-01-15"},
        {"edtDate", true, "", "202401\b", "2024-0"},
        {"edtDate", true, "", "2a0/2x4", "2024-"},
        {"edtDate", false, "", "2024", "2024"},
        // Offline times.
        {"edtStartTime", true, "", "1234", "12:34"},
        {"edtStartTime", true, "", "12\b", "1"},
        {"edtEndTime", true, "", "2x3.5", "23:5"},
        {"edtStartTime", false, "", "1a2", "12"},
    };
    for (const TTypingCase &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Keys);
        // The box comes before the text: unticking it writes the current date and end time into
        // their fields and would overwrite the row's start text.
        SetOffline(c.Offline);
        QLineEdit *edit = Edit(c.Field);
        edit->setText(QString::fromLatin1(c.Start));
        edit->end(false);
        Type(edit, QString::fromLatin1(c.Keys));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.Expected));
    }
}

// A letter or digit typed over a selection takes its place: in "599" with the middle 9 selected, 7
// gives "579". With all three selected, 4 leaves just "4".
TEST_F(TFieldRulesTest, ReportKeysReplaceTheSelectedDigit)
{
    QLineEdit *sent = Edit("edtHisRST");
    const struct
    {
        // Position and length of the selection, counted from 0. A start of -1 means no selection
        // with the caret at the end, so the key is appended and "599" becomes "5999".
        int SelStart, SelLength;
        const char *Keys;
        const char *Expected;
    } cases[] = {
        {1, 1, "7", "579"},
        {1, 1, "a", "5a9"},
        {0, 3, "4", "4"},
        {1, 1, "-", "5-9"}, // not a letter or digit: typed as usual
        {-1, 0, "9", "5999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Keys);
        sent->setText(QStringLiteral("599"));
        if (c.SelStart >= 0)
            sent->setSelection(c.SelStart, c.SelLength);
        else
            sent->end(false);
        Type(sent, QString::fromLatin1(c.Keys));
        EXPECT_EQ(sent->text(), QString::fromLatin1(c.Expected));
    }
}

// Ctrl+A, a double-click or a selection made by the caret keys, then typing:
// the typed text takes the place of the selection, offline typing aids
// included.
TEST_F(TFieldRulesTest, TypingOverASelectionReplacesIt)
{
    // How the row makes its selection: the whole text by selectAll(), a real double-click in the
    // middle of the field, or the given part.
    enum TSelect { CtrlA, DoubleClick, Part };
    const struct
    {
        const char *Field;
        bool Offline;
        const char *Start;
        TSelect Select;
        // Read only for Part. In "2026-12-01" the values 5 and 2 select the month "12", and 7 and
        // 1 the second hyphen.
        int PartStart, PartLength;
        const char *Keys;
        const char *Expected;
    } cases[] = {
        {"edtDate", true, "2026-12-01", CtrlA, 0, 0, "2026-12-24", "2026-12-24"},
        {"edtDate", true, "2026-12-01", CtrlA, 0, 0, "20261224", "2026-12-24"},
        {"edtDate", true, "2026-12-01", DoubleClick, 0, 0, "2026-12-24", "2026-12-24"},
        {"edtDate", false, "2026-12-01", DoubleClick, 0, 0, "2026-12-24", "2026-12-24"},
        {"edtDate", false, "2026-12-01", CtrlA, 0, 0, "2026-12-24", "2026-12-24"},
        // Inside the text the caret stays where the typing is.
        {"edtDate", true, "2026-12-01", Part, 5, 2, "11", "2026-11-01"},
        {"edtDate", true, "2026-12-01", Part, 7, 1, "-", "2026-12-01"},
        {"edtDate", true, "2026-", CtrlA, 0, 0, "\b", ""},
        {"edtStartTime", true, "12:34", DoubleClick, 0, 0, "23:45", "23:45"},
        {"edtEndTime", true, "12:34", CtrlA, 0, 0, "2345", "23:45"},
        {"edtStartTime", false, "12:34", CtrlA, 0, 0, "0915", "0915"},
        {"edtStartTime", true, "12:", CtrlA, 0, 0, "\b", ""},
        {"edtGrid", false, "JO70fd", CtrlA, 0, 0, "jn89", "JN89"},
        {"edtGrid", false, "JO70fd", DoubleClick, 0, 0, "jn89ab", "JN89ab"},
        {"edtHisRST", false, "599", CtrlA, 0, 0, "57", "57"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Start + " " + c.Keys);
        SetOffline(c.Offline);
        QLineEdit *edit = Edit(c.Field);
        // The focus moves before the text and selection are set, since leaving the previous field
        // runs its completion rules and reaching a field can change its selection.
        Focus(edit);
        edit->setText(QString::fromLatin1(c.Start));
        edit->end(false);
        if (c.Select == CtrlA)
            edit->selectAll(); // the key Ctrl+A itself is the window's band-map key
        else if (c.Select == DoubleClick)
            QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        else
            edit->setSelection(c.PartStart, c.PartLength);
        // Checked before typing, because a double-click in a plain Qt line edit selects a word,
        // which need not be the whole of a date with hyphens. A shorter selection would leave old
        // characters among the typed ones.
        if (c.Select != Part) {
            EXPECT_EQ(edit->selectedText(), edit->text()) << "the whole text is selected";
        }
        // The first key replaces the selection and the aids work on from there. "20261224" gets
        // its hyphens added, while typing "2026-12-24" with its own hyphens does not double them,
        // so both end as "2026-12-24".
        Type(edit, QString::fromLatin1(c.Keys));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.Expected));
    }
}

// Raw digits are put into a field that has the focus, and the focus then moves on, since
// completion happens on leaving. Offline, leaving the start time also copies it to the end time;
// online the two stay apart.
TEST_F(TFieldRulesTest, LeavingDateAndTimeFieldsCompletesThem)
{
    SetOffline(true);
    QLineEdit *date = Edit("edtDate");
    QLineEdit *start = Edit("edtStartTime");
    QLineEdit *end = Edit("edtEndTime");
    Focus(start);
    start->setText(QStringLiteral("1234")); // as pasted: the typing aid is not involved
    Focus(Edit("edtName"));
    EXPECT_EQ(start->text(), QStringLiteral("12:34"));
    EXPECT_EQ(end->text(), QStringLiteral("12:34")) << "offline the end follows the start";

    SetOffline(false);
    // Stopped again after the box has changed, so that the clock cannot replace the start time set
    // below.
    frmNewQSO->tmrStart->stop();
    Focus(date);
    date->setText(QStringLiteral("20240115"));
    Focus(start);
    EXPECT_EQ(date->text(), QStringLiteral("2024-01-15"));
    start->setText(QStringLiteral("1015"));
    end->setText(QStringLiteral("0905"));
    // Leaving the start completes "1015" to "10:15". The end time now has the focus and keeps its
    // raw "0905" until it is left in turn.
    Focus(end);
    EXPECT_EQ(start->text(), QStringLiteral("10:15"));
    EXPECT_EQ(end->text(), QStringLiteral("0905")) << "online the end does not follow the start";
    Focus(Edit("edtName"));
    EXPECT_EQ(end->text(), QStringLiteral("09:05"));
}

TEST_F(TFieldRulesTest, LeavingADateResolvesTheEntityForThatDate)
{
    Edit("edtCall")->setText(QStringLiteral("OK1ABC"));
    // Cleared after the call is set, so the 503 expected below can only come from leaving the date
    // field.
    frmNewQSO->DXCCAdif = 0;
    Focus(Edit("edtDate"));
    Edit("edtDate")->setText(QStringLiteral("20240115"));
    Focus(Edit("edtName"));
    EXPECT_EQ(Edit("edtDate")->text(), QStringLiteral("2024-01-15"));
    EXPECT_EQ(frmNewQSO->DXCCAdif, 503);
}

// Tab into the report selects all of "599" for a new report; Down selects just the second digit,
// so a single 7 turns it into "579".
TEST_F(TFieldRulesTest, ReportSelectionDependsOnHowTheFieldIsReached)
{
    QLineEdit *sent = Edit("edtHisRST");
    auto *mode = Widget<QComboBox>("cmbMode");
    Focus(mode);
    QTest::keyClick(mode, Qt::Key_Tab);
    EXPECT_TRUE(sent->hasFocus());
    EXPECT_EQ(sent->selectedText(), QStringLiteral("599"));
    // The flag must be down again before the next part, where the same field is reached by Down
    // and has to select one digit instead of the whole report.
    EXPECT_FALSE(frmNewQSO->TabPressed);

    Focus(mode);
    QTest::keyClick(mode, Qt::Key_Down);
    EXPECT_TRUE(sent->hasFocus());
    EXPECT_EQ(sent->selectionStart(), 1);
    EXPECT_EQ(sent->selectedText(), QStringLiteral("9"));
    QTest::keyClicks(sent, QStringLiteral("7"));
    EXPECT_EQ(sent->text(), QStringLiteral("579"));

    // Leaving clears the selection.
    QTest::keyClick(sent, Qt::Key_Up);
    EXPECT_TRUE(mode->hasFocus());
    EXPECT_FALSE(sent->hasSelectedText());
}

TEST_F(TFieldRulesTest, CursorKeysWalkTheFieldsInOrder)
{
    // The order in which Down visits the fields. The loops below check neighbours in this list, so
    // a field added to the window's chain needs its place here.
    const char *forward[] = {"edtName", "edtQTH", "edtGrid", "edtPWR", "cmbQSL_S", "cmbQSL_R", "edtITU",
                             "edtWAZ", "cmbIOTA", "edtState", "edtCounty", "edtAward", "edtDXCCRef", "edtRemQSO",
                             "edtQSL_VIA", "edtDate", "edtStartTime", "edtEndTime", "mComment"};
    auto field = [this](const char *name) { return Widget<QWidget>(name); };
    Focus(field(forward[0]));
    // The key goes to whatever has the focus, not to a named field, so each step starts where the
    // one before it ended.
    for (size_t i = 1; i < std::size(forward); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_TRUE(field(forward[i])->hasFocus()) << forward[i];
    }
    // The way back starts at the end time, the last entry but one, so Up out of the comment is not
    // covered. The index runs from size - 2 down to 1 and the last step checks forward[0], the
    // name.
    Focus(field("edtEndTime"));
    for (size_t i = std::size(forward) - 2; i > 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_TRUE(field(forward[i - 1])->hasFocus()) << forward[i - 1];
    }
    // With the DOK field shown, it takes the state field's place.
    frmNewQSO->ShowDOKField(true);
    Focus(field("cmbIOTA"));
    QTest::keyClick(field("cmbIOTA"), Qt::Key_Down);
    EXPECT_TRUE(field("edtDOK")->hasFocus());
}

// With the switch off, Space is typed and "Jan" becomes "Jan "; with it on, the same key moves
// from the name to the QTH. There "New York" keeps its space and the focus stays.
TEST_F(TFieldRulesTest, SpaceMovesOnOnlyWhenSwitchedOnAndNotFromFreeTextFields)
{
    QLineEdit *name = Edit("edtName");
    QLineEdit *qth = Edit("edtQTH");
    Focus(name);
    name->setText(QStringLiteral("Jan"));
    name->end(false);
    QTest::keyClick(name, Qt::Key_Space);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->text(), QStringLiteral("Jan "));

    frmNewQSO->UseSpaceBar = true;
    QTest::keyClick(name, Qt::Key_Space);
    EXPECT_TRUE(qth->hasFocus());
    QTest::keyClicks(qth, QStringLiteral("New York"));
    EXPECT_EQ(qth->text(), QStringLiteral("New York")) << "the QTH moves on with Down only";
}

TEST_F(TFieldRulesTest, LocatorLabelShowsWhetherTheLocatorIsValid)
{
    auto *label = Widget<QLabel>("lblGrid");
    QLineEdit *grid = Edit("edtGrid");
    // The label is updated on leaving the locator, so the empty field is entered and left once
    // before the first check.
    Focus(grid);
    Focus(Edit("edtPWR"));
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("bold"))) << "an empty locator is marked";
    Focus(grid);
    QTest::keyClicks(grid, QStringLiteral("jo70fd"));
    Focus(Edit("edtPWR"));
    EXPECT_TRUE(label->styleSheet().isEmpty());
    EXPECT_FALSE(Widget<QWidget>("sbtnLocatorMap")->isHidden());
}

TEST_F(TFieldRulesTest, AnotherBandClearsTheSatellitePageTheSameBandKeepsIt)
{
    int clears = 0;
    TfrmNewQSO::ClearSatellitePage = [&clears] { ++clears; };
    auto *freq = Widget<QComboBox>("cmbFreq");
    // Sets the band the first step is compared with. "14.200" lies in the same band as 14.025, so
    // it must not count as a change.
    frmNewQSO->LastBand = dmUtils->BandFromFreq(QStringLiteral("14.025"));
    const struct
    {
        const char *Freq;
        // Running total after the step, not the clears of that step: 7.010 raises it to 1, 7.030
        // stays in the band and leaves it at 1, and the return to 14.025 makes it 2.
        int Clears;
    } steps[] = {{"14.200", 0}, {"7.010", 1}, {"7.030", 1}, {"14.025", 2}};
    for (const auto &step : steps) {
        Focus(freq);
        freq->setEditText(QString::fromLatin1(step.Freq));
        Focus(Widget<QComboBox>("cmbMode"));
        EXPECT_EQ(clears, step.Clears) << step.Freq;
    }
}

TEST_F(TFieldRulesTest, FrequencyAndRxFrequencyTakeADecimalPoint)
{
    auto *freq = Widget<QComboBox>("cmbFreq");
    freq->lineEdit()->clear();
    QTest::keyClicks(freq->lineEdit(), QStringLiteral("14,025"));
    EXPECT_EQ(freq->currentText(), QStringLiteral("14.025"));

    QLineEdit *rx = Edit("edtRXFreq");
    // The receive frequency is limited as soon as its text changes, without a focus change: eight
    // digits are cut to "143500", and "999999.9999" empties the field.
    rx->setText(QStringLiteral("14350000"));
    EXPECT_EQ(rx->text(), QStringLiteral("143500"));
    rx->setText(QStringLiteral("999999.9999"));
    EXPECT_EQ(rx->text(), QString());
    rx->setText(QStringLiteral("145,9"));
    // The comma becomes a point in the exit handler, which is called directly here instead of
    // moving the focus.
    frmNewQSO->edtRXFreqExit();
    EXPECT_EQ(rx->text(), QStringLiteral("145.9"));
}

TEST_F(TFieldRulesTest, ReachingTheReceivedReportStartsTheQsoClockOnce)
{
    QDateTime now(QDate(2024, 5, 1), QTime(10, 15, 0), Qt::UTC);
    // The hook reads the local variable by reference, so changing now later in the test moves the
    // window's clock.
    TdmUtils::NowUtc = [&now] { return now; };
    Edit("edtCall")->setText(QStringLiteral("OK1ABC"));
    // SetUp stopped this timer. It has to run here, or the check that reaching the received report
    // stops it would prove nothing.
    frmNewQSO->tmrStart->start();
    Focus(Edit("edtMyRST"));
    EXPECT_EQ(Edit("edtStartTime")->text(), QStringLiteral("10:15"));
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive());
    EXPECT_TRUE(frmNewQSO->tmrEnd->isActive());
    EXPECT_FALSE(Widget<QLabel>("lblQSOTakes")->isHidden());
    EXPECT_EQ(frmNewQSO->QSOStartUtc, now);

    // 125 seconds after 10:15:00 is 10:17:05, which gives the end time "10:17" and a duration of
    // 02min 05sec.
    now = now.addSecs(125);
    Focus(Edit("edtName"));
    Focus(Edit("edtMyRST"));
    EXPECT_EQ(Edit("edtStartTime")->text(), QStringLiteral("10:15")) << "the start stays frozen";
    frmNewQSO->tmrEndTimer();
    EXPECT_EQ(Edit("edtEndTime")->text(), QStringLiteral("10:17"));
    EXPECT_EQ(Widget<QLabel>("lblQSOTakes")->text(), QStringLiteral("QSO takes: 00hr 02min 05sec"));
    frmNewQSO->tmrEnd->stop();
    // Cleared while now still exists, because the hook holds a reference to it.
    TdmUtils::NowUtc = nullptr;
}

TEST_F(TFieldRulesTest, OfflineBoxStoresItsStateAndMarksThePanel)
{
    SetOffline(true);
    // The default given to ReadBool is the opposite of the expected value, here and for the
    // unticked box below, so a key that was never written fails the check.
    EXPECT_TRUE(ConfigIni->ReadBool(QStringLiteral("TMPQSO"), QStringLiteral("OFF"), false));
    EXPECT_FALSE(Widget<QWidget>("pnlOffline")->styleSheet().isEmpty());
    EXPECT_TRUE(Widget<QLabel>("lblQSOTakes")->isHidden());

    QDateTime now(QDate(2024, 5, 1), QTime(8, 0, 0), Qt::UTC);
    TdmUtils::NowUtc = [&now] { return now; };
    // An end time unlike the clock's 08:00, to show that unticking the box replaces it.
    Edit("edtEndTime")->setText(QStringLiteral("07:00"));
    SetOffline(false);
    EXPECT_EQ(Edit("edtEndTime")->text(), QStringLiteral("08:00"));
    EXPECT_EQ(Edit("edtDate")->text(), QStringLiteral("2024-05-01"));
    EXPECT_TRUE(Widget<QWidget>("pnlOffline")->styleSheet().isEmpty());
    EXPECT_FALSE(ConfigIni->ReadBool(QStringLiteral("TMPQSO"), QStringLiteral("OFF"), true));
    TdmUtils::NowUtc = nullptr;
}
