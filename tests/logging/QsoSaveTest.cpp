// The QSO save of the QSO window on both engines: the stored row, the
// change journal, the refusals of the checks and the edit of a logged QSO.
#include "tests/logging/QsoWindowFixture.h"

#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "logging/frmMain.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/dmLogUpload.h"
#include "tests/support/MariaDbServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Reads the bytes as UTF-8, so an escape pair such as \xC3\x98 in the DOK cases becomes one letter
// and not two.
QString S(const char *text) { return QString::fromUtf8(text); }
// One entry per line: a whole row or journal compares as a single text, and a mismatch prints in
// readable form.
std::string T(const QStringList &list) { return list.join(QStringLiteral("\n")).toStdString(); }

// The order must match the expected list of the new-QSO test entry for entry. That test also picks
// out freq and rxfreq by position, as entries 4 and 36 counted from 0, so a column added before
// either one shifts those numbers.
const QString cColumns = S("qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,"
                           "pwr,itu,waz,loc,my_loc,county,award,remarks,adif,idcall,state,dok,cont,qso_dxcc,profile,"
                           "club_nr1,club_nr2,club_nr3,club_nr4,club_nr5,prop_mode,satellite,rxfreq,srx,stx,"
                           "srx_string,stx_string,contestname,operator,band");

} // namespace

// The QSO window with log 1 open on the engine of the parameter.
class TQsoSaveTest : public TQsoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    // The engine is chosen before the fixture's own SetUp runs. A fatal failure or a skip in there
    // only leaves that function, so it is checked here before anything else is touched.
    void SetUp() override
    {
        Backend = GetParam();
        TQsoWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Many tests below read the box list as a whole, so it has to start out empty.
        ASSERT_TRUE(Boxes.Calls().empty());
        // Stands in for the working window: it only notes which QSO id it was called with.
        TdmData::WorkingWindow = [this](int id) { WorkingWindowIds << id; };
    }
    // The hooks are static, and the tests bind them to lambdas that hold references to their local
    // variables or to this object. Clearing them here, which also happens after a failed ASSERT,
    // keeps a later call from reaching something already destroyed.
    void TearDown() override
    {
        TfrmNewQSO::QSODetailsClubNr = nullptr;
        TfrmNewQSO::BandMapAddWorked = nullptr;
        TfrmNewQSO::RemoveBandMapSpot = nullptr;
        TdmData::WorkingWindow = nullptr;
        TQsoWindowTest::TearDown();
    }

    int QsoCount() { return Rows(S("select count(*) from havrik_main")).value(0).toInt(); }
    // The text of an empty table's maximum is no number, so toInt turns it into 0.
    int LastId() { return Rows(S("select max(id_havrik_main) from havrik_main")).value(0).toInt(); }
    // Reads the row with the highest id, which is the newest insert, or the edited QSO when the
    // log holds just one. The row is cut at each "|", so a stored value that held a "|" itself
    // would shift the entries after it.
    QStringList Stored(const QString &columns)
    {
        return Rows(S("select ") + columns + S(" from havrik_main where id_havrik_main = %1").arg(LastId()))
            .value(0)
            .split(QLatin1Char('|'));
    }
    // Sorted by id, so the rows noted before a save stay in front and a test can take the new ones
    // with mid(). The ALLDONE rows are left out, as they are no change of a QSO.
    QStringList Journal()
    {
        return Rows(S("select cmd, callsign, old_callsign from log_changes where cmd <> 'ALLDONE' order by id"));
    }
    // Has to run before the save under test: the journal is written by triggers on the log, so a
    // change made earlier leaves no row.
    void EnableJournal()
    {
        ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
        QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    }

    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    QComboBox *Combo(const char *name) { return Widget<QComboBox>(name); }

    // A plain CW QSO whose every check passes; the focus is away from the
    // call field, so the save runs no call lookup.
    void EnterPlainQso()
    {
        // Only the fields set here are reset. Others, such as name and DOK, keep what the window
        // or the test put there, which the edit tests rely on.
        Edit("edtCall")->setText(S("DL1ABC"));
        Edit("edtDate")->setText(S("2026-12-24"));
        Edit("edtStartTime")->setText(S("10:00"));
        Edit("edtEndTime")->setText(S("10:05"));
        Combo("cmbFreq")->setEditText(S("14.025"));
        Combo("cmbMode")->setEditText(S("CW"));
        Edit("edtHisRST")->setText(S("599"));
        Edit("edtMyRST")->setText(S("579"));
        Edit("edtITU")->setText(S("28"));
        Edit("edtWAZ")->setText(S("14"));
        Edit("edtRemQSO")->setFocus();
    }
    // Calls the handler instead of clicking the button, so the focus stays where the test put it.
    // The lookup test needs this, because a real click could move the focus out of the call field
    // first.
    void Save()
    {
        QuietStdout([] { frmNewQSO->btnSaveClick(); });
    }
    // Chooses a real list entry, adding it when the list lacks it. Setting only the edit text
    // would leave the current index as it was.
    void SelectEntry(QComboBox *combo, const QString &entry)
    {
        if (combo->findText(entry) < 0)
            combo->addItem(entry);
        combo->setCurrentIndex(combo->findText(entry));
    }

    // The ids passed to the working window hook since SetUp, in call order.
    QList<int> WorkingWindowIds;
};

// Fills nearly every field, several with a value whose stored form differs: "io51" becomes IO51,
// "x 12" becomes X12, JO70FD12 becomes JO70fd12, and of "AO-7|AMSAT-OSCAR 7" only the part before
// the bar is kept.
TEST_P(TQsoSaveTest, NewQsoStoresTheMappedColumnsAndIsJournaled)
{
    EnableJournal();
    // The operator for the QSO after this one. The row must still carry OK1OP, set on the window
    // below, while the window itself has moved on to OK1NEXT after the save.
    ConfigIni->WriteString(S("TMPQSO"), S("OP"), S("OK1NEXT"));
    // Each club number gets its own value, c1 to c5, so two swapped columns would show.
    TfrmNewQSO::QSODetailsClubNr = [](int nr) { return S("c%1").arg(nr); };
    QStringList worked, removed;
    // Call, mode and band are joined without a separator, which is why the expected entry reads
    // DL1ABCCW20M.
    TfrmNewQSO::BandMapAddWorked = [&](const QString &c, const QString &m, const QString &b) { worked << c + m + b; };
    TfrmNewQSO::RemoveBandMapSpot = [&](const QString &c, const QString &m, const QString &b) { removed << c + m + b; };

    EnterPlainQso();
    // The apostrophe would end an SQL text early if it were not escaped or bound; the remark below
    // carries two more.
    Edit("edtName")->setText(S("O'Brien"));
    Edit("edtQTH")->setText(S("Cork"));
    Combo("cmbQSL_S")->setEditText(S("B"));
    Combo("cmbQSL_R")->setEditText(S("Q"));
    Edit("edtQSL_VIA")->setText(S("EI5XX"));
    Combo("cmbIOTA")->setEditText(S("EU-115"));
    Edit("edtPWR")->setText(S("50"));
    Edit("edtGrid")->setText(S("io51"));
    Edit("edtCounty")->setText(S("County"));
    Edit("edtAward")->setText(S("Award"));
    Edit("edtRemQSO")->setText(S("a 'remark'"));
    Edit("edtState")->setText(S("CO"));
    Edit("edtDOK")->setText(S("x 12"));
    Edit("edtRXFreq")->setText(S("14.0255"));
    Edit("edtContestSerialReceived")->setText(S("001"));
    Edit("edtContestSerialSent")->setText(S("002"));
    Edit("edtContestExchangeMessageReceived")->setText(S("AB"));
    Edit("edtContestExchangeMessageSent")->setText(S("CD"));
    Edit("edtContestName")->setText(S("TEST"));
    SelectEntry(Combo("cmbSatellite"), S("AO-7|AMSAT-OSCAR 7"));
    SelectEntry(Combo("cmbPropagation"), S("SAT|Satellite"));
    Widget<QLabel>("lblCont")->setText(S("EU"));
    frmNewQSO->DXCCAdif = 245;
    frmNewQSO->IdCall = S("DL1ABC");
    frmNewQSO->ManualDXCC = true;
    frmNewQSO->OperatorCall = S("OK1OP");
    frmNewQSO->MyLocator = S("JO70FD12"); // 8 characters are kept whole
    const int before = QsoCount();

    Save();

    // The text after << is evaluated only when the check fails, so Last() is not asked for a box
    // while there is none.
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    ASSERT_EQ(QsoCount(), before + 1);
    const QStringList expected = {
        S("2026-12-24"), S("10:00"), S("10:05"), S("DL1ABC"), S("14.025"), S("CW"), S("599"), S("579"), S("O'Brien"),
        S("Cork"), S("B"), S("Q"), S("EI5XX"), S("EU-115"), S("50"), S("28"), S("14"), S("IO51"), S("JO70fd12"),
        S("County"), S("Award"), S("a 'remark'"), S("245"), S("DL1ABC"), S("CO"), S("X12"), S("EU"), S("1"), S("-1"),
        S("c1"), S("c2"), S("c3"), S("c4"), S("c5"), S("SAT"), S("AO-7"), S("14.0255"), S("001"), S("002"), S("AB"),
        S("CD"), S("TEST"), S("OK1OP"), S("20M")};
    QStringList stored = Stored(cColumns);
    // The engines print a decimal with or without trailing zeros.
    for (int i : {4, 36})
        stored[i] = QString::number(stored[i].toDouble(), 'g', 10);
    EXPECT_EQ(T(stored), T(expected));
    // Exactly one journal row for one save; the "~" is in the place of the old callsign, which an
    // insert does not have.
    EXPECT_EQ(T(Journal()), "INSERT|DL1ABC|~");

    // What the next QSO starts with, and the window after the save.
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("FREQ"), QString()), S("14.025"));
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("Mode"), QString()), S("CW"));
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("PWR"), QString()), S("50"));
    // The default is true, so false can only come from a value that was really written.
    EXPECT_FALSE(ConfigIni->ReadBool(S("TMPQSO"), S("OFF"), true));
    EXPECT_EQ(frmNewQSO->ProfileNr, -1);
    EXPECT_EQ(frmNewQSO->RxFreqText, S("14.0255"));
    EXPECT_EQ(frmNewQSO->LastSavedCall, S("DL1ABC"));
    EXPECT_EQ(frmNewQSO->OperatorCall, S("OK1NEXT"));
    EXPECT_EQ(Edit("edtCall")->text(), QString());
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_EQ(worked, QStringList{S("DL1ABCCW20M")});
    EXPECT_EQ(removed, QStringList{S("DL1ABCCW20M")});
    // This test does not show the log window, so the save has nothing to reload there.
    EXPECT_TRUE(WorkingWindowIds.isEmpty());
}

// Each case spoils one field of an otherwise valid QSO, so the message and the focus can only come
// from that field. The count is taken once before the loop, since no case may add a row.
TEST_P(TQsoSaveTest, EachCheckRefusesWithItsMessageAndFocusAndWritesNothing)
{
    struct TCase
    {
        // The object name of the widget, by which the loop finds it.
        const char *Field;
        const char *Value;
        const char *Message;
    };
    // The values cover different ways to be wrong: 2026-02-30 has the right form but does not
    // exist, 20261224 lacks the separators, 10:60 has a minute out of range, and 1A starts like a
    // number but is none.
    const TCase cases[] = {
        {"edtDate", "2026-02-30", "You must enter correct date!"},
        {"edtDate", "20261224", "You must enter correct date!"},
        {"edtStartTime", "25:00", "You must enter correct time!"},
        {"edtStartTime", "", "You must enter correct time!"},
        {"edtEndTime", "10:60", "You must enter correct time!"},
        {"edtWAZ", "1A", "You must enter correct WAZ zone!"},
        {"edtITU", "X", "You must enter correct ITU zone!"},
        {"cmbFreq", "1.0", "You must enter correct frequency (in MHz)"},
        {"cmbFreq", "abc", "You must enter correct frequency (in MHz)"},
    };
    // A widget has the focus only while its window is the active one; without this the hasFocus
    // check below could not succeed.
    frmNewQSO->activateWindow();
    const int before = QsoCount();
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " = " + c.Value);
        EnterPlainQso();
        // The save would turn this into DL1. Finding it unchanged afterwards shows that the
        // refusal comes before the window's texts are normalised.
        Edit("edtDOK")->setText(S("DL-1"));
        // Looked up as a plain QWidget, because the field may be a line edit or a combo box; the
        // casts below tell them apart.
        QWidget *field = frmNewQSO->findChild<QWidget *>(QString::fromLatin1(c.Field));
        ASSERT_NE(field, nullptr);
        if (auto *combo = qobject_cast<QComboBox *>(field))
            combo->setEditText(S(c.Value));
        else
            static_cast<QLineEdit *>(field)->setText(S(c.Value));
        // The boxes of earlier cases stay in the list, so each case counts from here.
        const std::size_t boxes = Boxes.Calls().size();

        Save();

        // Fatal on purpose: without a new box, Last() would describe that of an earlier case.
        ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
        EXPECT_EQ(Boxes.Last().Caption, S("Error"));
        EXPECT_EQ(Boxes.Last().Text, S(c.Message));
        EXPECT_EQ(Boxes.Last().DlgType, mtError);
        EXPECT_EQ(Boxes.Last().Buttons, TMsgDlgButtons(mbOK));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(QsoCount(), before);
        // Nothing typed is lost.
        EXPECT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
        EXPECT_EQ(Edit("edtDOK")->text(), S("DL-1")); // not yet "DL1"
        if (auto *combo = qobject_cast<QComboBox *>(field))
            EXPECT_EQ(combo->currentText(), S(c.Value));
        else
            EXPECT_EQ(static_cast<QLineEdit *>(field)->text(), S(c.Value));
    }
}

TEST_P(TQsoSaveTest, EmptyCallOrViewModeSavesNothingAndSaysWhy)
{
    const int before = QsoCount();
    EnterPlainQso();
    Edit("edtCall")->clear();
    Edit("edtWAZ")->setText(S("bad")); // no check runs either
    Save();
    // The flag by which a caller can tell that this save wrote nothing.
    EXPECT_FALSE(frmNewQSO->LastSaveStored);
    // Puts the call and the zone back, so the view mode is the only reason left for the second
    // refusal.
    EnterPlainQso();
    frmNewQSO->ViewMode = true;
    Save();
    frmNewQSO->ViewMode = false;
    QStringList texts;
    for (const TMessageDlgCall &c : Boxes.Calls())
        texts << c.Text;
    // The list is exact, so the bad WAZ zone must not have produced a box of its own. The
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(texts, (QStringList{S("You must enter a callsign!"),
                                  S("The QSO is shown for viewing only; it cannot be saved.")}));
    EXPECT_EQ(QsoCount(), before);
}

// For the first case, the slashed zero becomes 0, the blank and the hyphen drop out and the
// letters go to upper case, which gives D01X. A zone of "0" ends up the same as an empty one.
TEST_P(TQsoSaveTest, DokAndEmptyZonesAreNormalised)
{
    struct TCase
    {
        // The first three are typed into the window; the three below are what the row must hold,
        // with "~" for a zone without a value.
        const char *Dok, *Itu, *Waz;
        const char *StoredDok, *StoredItu, *StoredWaz;
    };
    // In the last case the literal is split after \xA4, since a hex escape takes in every hex
    // digit that follows and would swallow the B.
    const TCase cases[] = {
        {"d\xC3\x98 1-x", "", "", "D01X", "~", "~"}, // slashed zero, blank, hyphen, lower case
        {"", "5", "", "", "5", "~"},
        {"--", "", "3", "", "~", "3"},
        {"\xC3\xA4" "B/c.9", "0", "0", "BC9", "~", "~"}, // non-ASCII letters go too
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Dok);
        EnterPlainQso();
        Edit("edtDOK")->setText(S(c.Dok));
        Edit("edtITU")->setText(S(c.Itu));
        Edit("edtWAZ")->setText(S(c.Waz));
        // Taken inside the loop, because each case adds a row.
        const int before = QsoCount();
        Save();
        ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
        ASSERT_EQ(QsoCount(), before + 1);
        const QStringList row = Stored(S("dok,itu,waz"));
        // An empty DOK is stored as the engine keeps an empty text.
        EXPECT_EQ(row.value(0) == S("~") ? QString() : row.value(0), S(c.StoredDok));
        EXPECT_EQ(row.value(1), S(c.StoredItu));
        EXPECT_EQ(row.value(2), S(c.StoredWaz));
    }
}

// A bad own locator does not refuse the save, unlike the fields checked above; it is only left out
// of the row. XX99ZZ has the right length, but its first pair goes beyond R, the last field
// letter, and JO7 is an incomplete pair.
TEST_P(TQsoSaveTest, InvalidOwnLocatorIsStoredEmpty)
{
    const std::pair<const char *, const char *> cases[] = {{"JO70", "JO70"}, {"XX99ZZ", ""}, {"JO7", ""}, {"", ""}};
    for (const auto &[locator, expected] : cases) {
        SCOPED_TRACE(locator);
        EnterPlainQso();
        frmNewQSO->MyLocator = S(locator);
        Save();
        ASSERT_TRUE(Boxes.Calls().empty());
        const QString stored = Stored(S("my_loc")).value(0);
        EXPECT_EQ(stored == S("~") ? QString() : stored, S(expected));
    }
}

TEST_P(TQsoSaveTest, OfflineSaveLeavesBandMapsAloneAndFocusesTheDate)
{
    // One counter for both hooks: a single call of either one would fail the test.
    int bandMapCalls = 0;
    TfrmNewQSO::BandMapAddWorked = [&](const QString &, const QString &, const QString &) { ++bandMapCalls; };
    TfrmNewQSO::RemoveBandMapSpot = [&](const QString &, const QString &, const QString &) { ++bandMapCalls; };
    frmNewQSO->activateWindow();
    EnterPlainQso();
    Widget<QCheckBox>("cbOffline")->setChecked(true);
    // The fields are set again after the box is ticked, so the test does not depend on what the
    // switch does to them.
    EnterPlainQso();
    // Online the same form is completed, as OnlineTimesAreCompletedBeforeTheChecks shows with
    // 0915; offline it stays as typed and the time check refuses it.
    Edit("edtStartTime")->setText(S("1000")); // not completed offline
    Save();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("You must enter correct time!"));
    EXPECT_EQ(Edit("edtStartTime")->text(), S("1000"));

    // Only the start time is put right. The rest of the refused QSO is still in the window and is
    // saved as it stands.
    Edit("edtStartTime")->setText(S("10:00"));
    const int before = QsoCount();
    Save();
    EXPECT_EQ(QsoCount(), before + 1);
    EXPECT_EQ(bandMapCalls, 0);
    // Read with the default false, so true proves that the offline state was written.
    EXPECT_TRUE(ConfigIni->ReadBool(S("TMPQSO"), S("OFF"), false));
    EXPECT_TRUE(Edit("edtDate")->hasFocus());
}

// Without its colon 0915 would fail the time check, so an accepted save storing 09:15 shows that
// the completion runs first.
TEST_P(TQsoSaveTest, OnlineTimesAreCompletedBeforeTheChecks)
{
    EnterPlainQso();
    Edit("edtStartTime")->setText(S("0915"));
    Edit("edtEndTime")->setText(S("0920"));
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(T(Stored(S("time_on,time_off"))), "09:15\n09:20");
}

TEST_P(TQsoSaveTest, ACallNotYetLookedUpIsLookedUpBeforeTheWrite)
{
    // An earlier QSO whose name the lookup fills in.
    EnterPlainQso();
    Edit("edtName")->setText(S("Hans"));
    Save();
    // The fresh QSO the save left behind: only the call is typed.
    frmNewQSO->activateWindow();
    // The name must be empty at this point; otherwise the Hans found at the end could be left over
    // from the first save.
    ASSERT_EQ(Edit("edtName")->text(), QString());
    Edit("edtCall")->setFocus();
    // Checked separately, because without the focus in the call field the save would run no lookup
    // and the test would prove nothing.
    ASSERT_TRUE(Edit("edtCall")->hasFocus());
    // Typed, Enter pressed, the field never left.
    QTest::keyClicks(Edit("edtCall"), S("DL1ABC"));
    ASSERT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    // The name is in the stored row and not just in the window, so the lookup must have finished
    // before the write.
    EXPECT_EQ(T(Stored(S("callsign,name"))), "DL1ABC\nHans");
}

// With the table gone the write fails on either engine. No row can be counted afterwards, so the
// test looks at the box and at the fields, which must still hold the QSO for another try.
TEST_P(TQsoSaveTest, AFailedWriteIsReportedAndKeepsTheQso)
{
    EnterPlainQso();
    Edit("edtName")->setText(S("Hans"));
    Exec(S("drop table havrik_main"));
    Save();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_EQ(Boxes.Last().DlgType, mtError);
    EXPECT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
    EXPECT_EQ(Edit("edtName")->text(), S("Hans"));
    // Still empty, because no save has succeeded in this window.
    EXPECT_EQ(frmNewQSO->LastSavedCall, QString());
}

// The settings for the next QSO are written after the QSO: a settings file
// that cannot be written (here a folder in its place) is a warning, and the
// window goes on to a fresh QSO as after any save.
TEST_P(TQsoSaveTest, ASettingsFileThatCannotBeWrittenDoesNotKeepTheQsoOut)
{
    EnterPlainQso();
    const QString file = ConfigIni->IniFileName;
    // The file has to go first, as a folder cannot be made under a name in use. From here on the
    // path exists but cannot be opened for writing.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    const int count = QsoCount();
    Save();
    EXPECT_EQ(QsoCount(), count + 1);
    EXPECT_EQ(T(Stored(S("callsign,freq"))), "DL1ABC\n14.025");
    ASSERT_EQ(Boxes.Calls().size(), 1u) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Boxes.Last().Caption, S("Warning"));
    EXPECT_EQ(Boxes.Last().DlgType, mtWarning);
    // Compares only the start of the text; the path of the file is checked on its own below.
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("The QSO is saved, but the settings TMPQSO/FREQ, TMPQSO/Mode")))
        << Boxes.Last().Text.toStdString();
    EXPECT_TRUE(Boxes.Last().Text.contains(file)) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(frmNewQSO->LastSavedCall, S("DL1ABC"));
    EXPECT_EQ(Edit("edtCall")->text(), QString());
    // Kept in memory for the next QSO all the same.
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("FREQ"), QString()), S("14.025"));
    // Frees the path again. rmdir removes only an empty folder, so this also shows that nothing
    // was put inside it.
    ASSERT_TRUE(QDir().rmdir(file));
}

TEST_P(TQsoSaveTest, TheVisibleLogWindowIsRefreshedUnlessSwitchedOff)
{
    // Visible for both saves, so the setting alone decides whether the list is reloaded.
    frmMain->show();
    ConfigIni->WriteBool(S("NewQSO"), S("RefreshAfterSave"), false);
    EnterPlainQso();
    Save();
    EXPECT_TRUE(WorkingWindowIds.isEmpty());
    ConfigIni->WriteBool(S("NewQSO"), S("RefreshAfterSave"), true);
    EnterPlainQso();
    Save();
    // One id after two saves: the first save, with the setting off, added none.
    EXPECT_EQ(WorkingWindowIds.size(), 1);
    EXPECT_EQ(QsoCount(), 2);
    frmMain->hide();
}

// The counters count the whole log: one refresh of them per saved QSO,
// also when the working window's reload of the list refreshed them.
TEST_P(TQsoSaveTest, ASaveRefreshesTheCountersOnce)
{
    frmMain->show();
    // A working window whose reload refreshes the counters itself. If the save then refreshed them
    // once more, the difference below would be 2.
    TdmData::WorkingWindow = [](int) { frmMain->RefreshCounters(); };
    ConfigIni->WriteBool(S("NewQSO"), S("RefreshAfterSave"), true);
    // Two rounds, so that something remembered from the first save cannot suppress or double the
    // refresh of the second.
    for (int i = 0; i < 2; ++i) {
        const quint64 before = frmMain->CounterRefreshes;
        EnterPlainQso();
        Save();
        EXPECT_EQ(frmMain->CounterRefreshes, before + 1) << "save " << i;
    }
    frmMain->hide();
}

// An edit as the edit modes leave the window: the logged QSO loaded, its
// before-edit values noted.
class TQsoEditTest : public TQsoSaveTest
{
protected:
    // Does not read the row into the window: it types the plain QSO again and notes the old values
    // by hand. A test that has already changed the call must therefore correct OrigCall itself.
    // Fields the plain QSO leaves alone, such as the name, keep their text.
    void LoadForEdit(bool fromQsoBefore)
    {
        const int id = LastId();
        // Both marks are set, so a save that resets them can be told from one that leaves them.
        Exec(S("update havrik_main set eqsl_qsl_sent = 'Y', lotw_qsls = 'Y' where id_havrik_main = %1").arg(id));
        EnterPlainQso();
        frmNewQSO->EditMode = true;
        frmNewQSO->LoadFromQSOBefore = fromQsoBefore;
        frmNewQSO->EditQSOId = id;
        frmNewQSO->OrigCall = S("DL1ABC");
        frmNewQSO->OrigMode = S("CW");
        // Read back from the row, because the engines print decimals differently; a fixed 14.025
        // could look like a changed frequency where trailing zeros are printed.
        frmNewQSO->OrigFreq = Rows(S("select freq from havrik_main where id_havrik_main = %1").arg(id)).value(0);
        frmNewQSO->OrigDate = S("2026-12-24");
        frmNewQSO->OrigTimeOn = S("10:00");
        frmNewQSO->OrigRstS = S("599");
        frmNewQSO->OrigRstR = S("579");
    }
    // A null and an empty mark both come out as an empty text, so "Y|Y" means both are set and "|"
    // means both are gone.
    QStringList SentMarks()
    {
        return Rows(S("select coalesce(eqsl_qsl_sent, ''), coalesce(lotw_qsls, '') from havrik_main where "
                      "id_havrik_main = %1")
                        .arg(LastId()));
    }
    // Leaves exactly one saved QSO in the log, so that LastId is the one to edit.
    void SetUp() override
    {
        TQsoSaveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EnterPlainQso();
        Save();
        ASSERT_EQ(QsoCount(), 1);
    }
};

TEST_P(TQsoEditTest, ANameChangeKeepsTheSentMarksAStartTimeChangeResetsThem)
{
    LoadForEdit(true);
    Edit("edtName")->setText(S("Hans"));
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    // Still one row: the edit updated the QSO and did not add a second one.
    EXPECT_EQ(QsoCount(), 1);
    EXPECT_EQ(Stored(S("name")).value(0), S("Hans"));
    EXPECT_EQ(T(SentMarks()), "Y|Y");
    // The save ends the edit, which is why the next change has to load the QSO again.
    EXPECT_FALSE(frmNewQSO->EditMode);

    LoadForEdit(true);
    // The same name as stored, so the start time is the only difference from the row: 10:01
    // against 10:00.
    Edit("edtName")->setText(S("Hans"));
    Edit("edtStartTime")->setText(S("10:01"));
    Save();
    EXPECT_EQ(Stored(S("time_on")).value(0), S("10:01"));
    EXPECT_EQ(T(SentMarks()), "|");
}

TEST_P(TQsoEditTest, IgnoreEditDropsTheJournalOnlyForAnEditFromTheLogWindow)
{
    EnableJournal();
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreEdit"), true);

    LoadForEdit(true);
    Edit("edtCall")->setText(S("DL2ABC"));
    // Taken after LoadForEdit, whose own update of the sent marks may be journaled too and must
    // not count as a row of the save.
    qsizetype journaled = Journal().size();
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    // The new call comes first, then the old one, even though IgnoreEdit is on: this edit was
    // loaded from the QSO list of the window.
    EXPECT_EQ(T(Journal().mid(journaled)), "UPDATE|DL2ABC|DL1ABC");
    EXPECT_TRUE(WorkingWindowIds.isEmpty());

    LoadForEdit(false);
    // LoadForEdit notes DL1ABC, but the first edit has already turned the stored call into DL2ABC.
    frmNewQSO->OrigCall = S("DL2ABC");
    Edit("edtCall")->setText(S("DL3ABC"));
    const int id = LastId();
    journaled = Journal().size();
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    // Only the journal is skipped; the change itself must reach the log.
    EXPECT_EQ(Stored(S("callsign")).value(0), S("DL3ABC"));
    EXPECT_EQ(Journal().size(), journaled);
    // The edit from the log window reports its QSO id to the working window, which the first edit
    // did not.
    EXPECT_EQ(WorkingWindowIds, QList<int>{id});
    // The triggers are back for the next change.
    EXPECT_TRUE(dmData->OnlineLogTriggersExist());
}

TEST_P(TQsoEditTest, EditStoresTheOwnLocatorOfTheStatusBar)
{
    LoadForEdit(true);
    // Differs from the locator in the status bar, so the stored value shows which of the two was
    // taken.
    frmNewQSO->MyLocator = S("JO70FD");
    // The status bar shows the locator of the QSO being edited.
    for (QLabel *panel : frmNewQSO->statusBar()->findChildren<QLabel *>())
        if (panel->text().startsWith(S("My Loc (CTRL+L): ")))
            panel->setText(S("My Loc (CTRL+L): JN89ab12cd"));
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Stored(S("my_loc")).value(0), S("JN89ab12cd"));
}

// Tests belong to the suite they are declared in, so the derived edit suite needs an instantiation
// of its own and does not run the save tests again. The lambda names each run after its engine,
// and gtest allows only letters, digits and underscores there.
#define HAVRIK_QSO_SAVE_ENGINES(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(cBackendSqlite, cBackendMySql),                 \
                             [](const ::testing::TestParamInfo<int> &i) {                                      \
                                 return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");        \
                             })
HAVRIK_QSO_SAVE_ENGINES(TQsoSaveTest);
HAVRIK_QSO_SAVE_ENGINES(TQsoEditTest);
