// The contest window driving the real QSO window: serials, dupes, messages,
// the Esc stages, refused saves, the status texts, SCP and the contest filter;
// and the window on a MariaDB log whose server goes away.
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/QsoWindowRig.h"

#include "contest/ScpIndex.h"
#include "contest/frmContest.h"
#include "contest/frmContestFilter.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "core/dmUtils.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQso.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "station/CWDevice.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

// Stands in the global namespace because GoogleTest looks the printer up where QString is
// declared; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Records what the contest window sends.
class TRecordingKeyer : public TCWDevice
{
public:
    uint16_t GetSpeed() override { return Speed; }
    int32_t GetStatus() override { return 0; }
    void Open() override {}
    void Close() override {}
    void SetSpeed(uint16_t wpm) override { Speed = wpm; }
    // Texts are kept in sending order and nothing is keyed, so a test can compare the whole list
    // at once and clear it between steps.
    void SendText(const QString &text) override { Sent << text; }
    void SendHex(const QString &) override {}
    // Counted, so a test can tell one stop from a stop on every key press.
    void StopSending() override { ++Stops; }
    void Backspace() override {}
    void SetPotRange(uint16_t, uint16_t) override {}
    void TuneOn() override {}
    void TuneOff() override {}
    QStringList Sent;
    int Stops = 0;
    uint16_t Speed = 24;
};

// Each test runs once for every database engine given at the instantiation. The fixture shows the
// real contest window over a started program, with a recording keyer in place of the real one and
// a QSO window set to 20M CW.
class TContestWindowTest : public TQsoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Set before the base class starts the program, which needs to know the engine by then.
        Backend = GetParam();
        TQsoWindowTest::SetUp();
        // A fatal failure or a skip inside the base SetUp() leaves that function only, so it has
        // to be asked for here before the windows are touched.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The tests count and compare whole tables, so rows left in the log would spoil the
        // numbers.
        Exec(S("DELETE FROM havrik_main"));
        // The run-mode bank of the function keys (F11..F20 stand for F1..F10).
        for (auto [key, text] : {std::pair{"F11", "cq"}, {"F12", "exch"}, {"F13", "dupe"}, {"F14", "tu"}})
            ConfigIni->WriteString(S("CW"), S(key), S(text));
        // The link is static and outlives the test, and the new function captures this fixture.
        // The old one is kept so that TearDown() can put it back.
        SavedKeyer = TfrmContest::QsoLink.Keyer;
        TfrmContest::QsoLink.Keyer = [this] { return &Keyer; };
        QuietStdout([] { frmContest->show(); });
        RunEvents(50);
        // This frequency and mode are what the dupe checks compare with, and CW is why the saved
        // reports read 599.
        QsoField("cmbFreq")->setEditText(S("14.025"));
        QsoCombo("cmbMode")->setEditText(S("CW"));
    }
    void TearDown() override
    {
        TfrmContest::QsoLink.Keyer = SavedKeyer;
        // Also static: a test that froze the clock would otherwise leave its fixed time to the
        // tests after it.
        TfrmContest::Now = [] { return QDateTime::currentDateTime(); };
        if (frmContest)
            frmContest->hide();
        TQsoWindowTest::TearDown();
    }
    template <class T> T *C(const char *name) const
    {
        T *w = frmContest->findChild<T *>(QString::fromLatin1(name));
        // An ASSERT cannot be used in a function that returns a value, so a wrong name or type is
        // recorded here, with the name that failed, and null is returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *Edit(const char *name) const { return C<QLineEdit>(name); }
    QComboBox *QsoField(const char *name) const { return Widget<QComboBox>(name); }
    QComboBox *QsoCombo(const char *name) const { return Widget<QComboBox>(name); }
    QLineEdit *QsoEdit(const char *name) const { return Widget<QLineEdit>(name); }
    // Writes a row straight into the log, past the checks of the save. The defaults give a QSO of
    // 2026-12-01 without contest, locators or country, so a test names just the columns it is
    // about.
    void Qso(const char *call, const char *band, double freq, const char *mode, const char *contest = "",
             const char *srx = "", const char *loc = "", const char *myLoc = "", int adif = 0, const char *cont = "",
             const char *date = "2026-12-01", const char *timeOff = "10:01")
    {
        // The first arg() call fills nine places in one pass and the chained calls take %10 to
        // %12. Only the contest name has its quotes doubled, so the other texts must not contain
        // any.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, contestname, "
               "srx_string, loc, my_loc, adif, cont) VALUES ('%1', '10:00', '%2', '%3', %4, '%5', '%6', '%7', '%8', "
               "'%9', '%10', %11, '%12')")
                 .arg(S(date), S(timeOff), S(call), QString::number(freq), S(band), S(mode),
                      S(contest).replace(S("'"), S("''")), S(srx), S(loc))
                 .arg(S(myLoc))
                 .arg(adif)
                 .arg(S(cont)));
    }
    int QsoCount() { return Rows(S("select count(*) from havrik_main")).value(0).toInt(); }
    // The QSO window's date and times of a save that passes its checks.
    void ValidQsoTimes()
    {
        QsoEdit("edtDate")->setText(S("2026-12-24"));
        QsoEdit("edtStartTime")->setText(S("10:00"));
        QsoEdit("edtEndTime")->setText(S("10:05"));
        QsoEdit("edtITU")->setText(S("28"));
        QsoEdit("edtWAZ")->setText(S("14"));
    }
    // Calls the exit handler directly after setting the text, so the lookups made on leaving the
    // field run without any change of focus.
    void TypeCall(const char *call)
    {
        QuietStdout([&] {
            Edit("edtCall")->setText(S(call));
            frmContest->edtCallExit();
        });
    }
    // Calls the save handler itself. The outage tests click the button instead, because the guard
    // around the click is part of what they test.
    void Save()
    {
        QuietStdout([] { frmContest->btSaveClick(); });
    }
    QString Status() const { return C<QPlainTextEdit>("mStatus")->toPlainText(); }

    TRecordingKeyer Keyer;
    std::function<TCWDevice *()> SavedKeyer;
};

TEST_P(TContestWindowTest, SerialNumbersCountUpKeepingTheirWidth)
{
    struct TCase
    {
        const char *Typed;
        bool Inc;
        const char *Next;
    };
    // Leading zeros hold the width, as in 009 to 010, and 999 grows to 1000. Spaces around the
    // number are dropped, a serial that is not a number stays as it is, and so does any serial
    // while the increment is off.
    const TCase cases[] = {{"009", true, "010"}, {"099", true, "100"},  {"999", true, "1000"},
                           {"7", true, "8"},     {"12A", true, "12A"},  {" 041 ", true, "042"},
                           {"009", false, "009"}};
    for (const TCase &c : cases) {
        C<QCheckBox>("chkNRInc")->setChecked(c.Inc);
        Edit("edtSTX")->setText(S(c.Typed));
        frmContest->IncSerialNumber(true);
        EXPECT_EQ(frmContest->NextSerialSent, S(c.Next)) << c.Typed << " inc " << c.Inc;
    }
}

TEST_P(TContestWindowTest, DupeOptionsDecideColourAndMark)
{
    // The stored QSO is SSB and the QSO window is on CW, both on 20M. rbDupeCheck compares the
    // band and finds a dupe; rbNoMode4Dupe wants the mode to match as well and finds none.
    Qso("OK1AA", "20M", 14.2, "SSB");
    auto *call = Edit("edtCall");
    C<QRadioButton>("rbDupeCheck")->setChecked(true);
    EXPECT_TRUE(frmContest->IsDupe(S("OK1AA"))) << "same band, other mode";
    EXPECT_TRUE(call->styleSheet().contains(S("red")));
    C<QRadioButton>("rbNoMode4Dupe")->setChecked(true);
    EXPECT_FALSE(frmContest->IsDupe(S("OK1AA")));
    EXPECT_FALSE(call->styleSheet().contains(S("red")));
    C<QRadioButton>("rbIgnoreDupes")->setChecked(true);
    call->setText(S("OK1AA"));
    EXPECT_FALSE(call->styleSheet().contains(S("red")));

    // Mark dupe adds "/D" to the stored report only when the call is a dupe.
    C<QCheckBox>("chkMarkDupe")->setChecked(true);
    C<QCheckBox>("chkSP")->setChecked(true);
    // The same call is saved under both options. The first save ignores dupes and stores 599; the
    // second finds the call worked on 20M and stores 599/D.
    for (const char *option : {"rbIgnoreDupes", "rbDupeCheck"}) {
        C<QRadioButton>(option)->setChecked(true);
        TypeCall("OK1AA");
        ValidQsoTimes();
        Save();
    }
    // The mode condition leaves out the SSB row seeded at the top, and the order by id puts the
    // two saves in the order they were made.
    EXPECT_EQ(Rows(S("select rst_s from havrik_main where mode = 'CW' order by id_havrik_main")),
              (QStringList{S("599"), S("599/D")}));
}

TEST_P(TContestWindowTest, DupeStartDateCountsOnlyUnderTheDupeChecks)
{
    Qso("OK1AA", "20M", 14.025, "CW"); // 2026-12-01
    ConfigIni->WriteString(S("frmContest"), S("DupeFrom"), S("2026-12-02"));
    ConfigIni->WriteString(S("wsjt"), S("wb4CCall"), S("0"));
    // Asks the worked-grid window's rule for the call on the same band and mode as the stored QSO:
    // 1 when that QSO counts, 0 when the start date shuts it out.
    const auto grade = [] { return TfrmWorkedGrids::WkdCall(S("OK1AA"), S("20M"), S("CW")); };
    // The QSO is from 2026-12-01 and the start date is a day later, so both dupe checks leave it
    // out.
    for (const char *option : {"rbDupeCheck", "rbNoMode4Dupe"}) {
        C<QRadioButton>(option)->setChecked(true);
        EXPECT_EQ(grade(), 0) << option;
    }
    C<QRadioButton>("rbIgnoreDupes")->setChecked(true);
    EXPECT_EQ(grade(), 1);
    C<QRadioButton>("rbDupeCheck")->setChecked(true);
    frmContest->hide();
    EXPECT_EQ(grade(), 1) << "a hidden contest window sets no date";
    // The start date is moved onto the day of the QSO, which tests the edge of the range: the date
    // is inclusive.
    ConfigIni->WriteString(S("frmContest"), S("DupeFrom"), S("2026-12-01"));
    QuietStdout([] { frmContest->show(); });
    C<QRadioButton>("rbDupeCheck")->setChecked(true);
    EXPECT_EQ(grade(), 1) << "the start date itself counts";
}

TEST_P(TContestWindowTest, DupeInRunModeSendsF3AndNoF2)
{
    Qso("OK1AA", "20M", 14.025, "CW");
    C<QRadioButton>("rbDupeCheck")->setChecked(true);
    C<QCheckBox>("chkSP")->setChecked(false);
    // setChecked() does not emit clicked(), so the click handler is called by hand to make the
    // window take over the new mode.
    frmContest->chkSPClick();
    TypeCall("OK1AA");
    // Entering the received report is what sends the exchange in run mode. For a dupe it sends the
    // text of F13, the run-mode F3, in place of the exchange.
    frmContest->edtRSTrEnter();
    EXPECT_EQ(Keyer.Sent, QStringList{S("dupe")});

    Keyer.Sent.clear();
    frmContest->ClearAll();
    TypeCall("OK2NEW");
    frmContest->edtRSTrEnter();
    // Coming back to the field for the same call must not send the exchange a second time.
    frmContest->edtRSTrEnter();
    EXPECT_EQ(Keyer.Sent, QStringList{S("exch")}) << "F2 once for a new call";

    Keyer.Sent.clear();
    frmContest->ClearAll();
    // In S&P mode entering the field sends nothing, not even the dupe message for a call that is a
    // dupe.
    C<QCheckBox>("chkSP")->setChecked(true);
    frmContest->chkSPClick();
    TypeCall("OK1AA");
    frmContest->edtRSTrEnter();
    EXPECT_TRUE(Keyer.Sent.isEmpty()) << Keyer.Sent.join(S(",")).toStdString();
}

TEST_P(TContestWindowTest, ThreeEscWithinASecondClearBothWindows)
{
    auto fill = [&] {
        Edit("edtCall")->setText(S("OK1AA"));
        Edit("edtSRX")->setText(S("12"));
        QsoEdit("edtName")->setText(S("Jan"));
        QsoEdit("edtCall")->setText(S("OK1AA"));
    };
    fill();
    // The three presses come without the event loop running between them, so the stage timer has
    // no chance to expire and the stages add up.
    QuietStdout([] {
        for (int i = 0; i < 3; ++i)
            frmContest->EscPressed(false);
    });
    EXPECT_TRUE(Edit("edtCall")->text().isEmpty());
    EXPECT_TRUE(Edit("edtSRX")->text().isEmpty());
    EXPECT_TRUE(QsoEdit("edtCall")->text().isEmpty());
    // Only one of the three presses stops the keyer; the others belong to the clearing.
    EXPECT_EQ(Keyer.Stops, 1);

    // The stage timer's second runs out between the presses.
    fill();
    QuietStdout([] {
        for (int i = 0; i < 3; ++i) {
            frmContest->EscPressed(false);
            // Calling the timer's handler stands for the second running out. Each press is then a
            // first press again, so the third one clears nothing and leaves the timer running, as
            // no expiry follows it.
            if (i < 2)
                frmContest->tmrESC2Timer();
        }
    });
    EXPECT_EQ(Edit("edtCall")->text(), S("OK1AA"));
    EXPECT_EQ(Edit("edtSRX")->text(), S("12"));
    EXPECT_EQ(QsoEdit("edtCall")->text(), S("OK1AA"));
    EXPECT_TRUE(frmContest->tmrESC2->isActive());
}

TEST_P(TContestWindowTest, RefusedSavesKeepEntriesAndSerial)
{
    C<QCheckBox>("chkNRInc")->setChecked(true);
    Edit("edtSTX")->setText(S("007"));
    TypeCall("OK1AA");
    Edit("edtSRX")->setText(S("15"));

    // Remote mode is switched off again right after the attempt, so the next refusal is caused by
    // the date alone.
    frmNewQSO->RemoteModeActive = true;
    Save();
    frmNewQSO->RemoteModeActive = false;
    // Boxes.Last() needs at least one recorded box, so an empty list ends the test here.
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Text, S("Log is in remote mode, please disable it."));
    EXPECT_EQ(Boxes.Last().Caption, S("Info ..."));

    ValidQsoTimes();
    // All other fields are made valid first; month 13 is then the one thing wrong with the QSO.
    QsoEdit("edtDate")->setText(S("2026-13-45"));
    Save();
    EXPECT_EQ(Boxes.Last().Text, S("You must enter correct date!"));
    EXPECT_EQ(QsoCount(), 0);
    EXPECT_EQ(Edit("edtCall")->text(), S("OK1AA"));
    EXPECT_EQ(Edit("edtSTX")->text(), S("007"));
    EXPECT_EQ(Edit("edtSRX")->text(), S("15"));

    // The call and the received number are not typed again: the entries kept by the two refusals
    // are what gets stored. The serial moves to 008 only now, so refused saves use up no number.
    ValidQsoTimes();
    Save();
    EXPECT_EQ(QsoCount(), 1);
    EXPECT_EQ(Rows(S("select stx, srx from havrik_main")), QStringList{S("007|15")});
    EXPECT_EQ(Edit("edtSTX")->text(), S("008"));
    EXPECT_TRUE(Edit("edtCall")->text().isEmpty());
}

TEST_P(TContestWindowTest, CqRepeatSendsF1PerPeriodAndStopsAfterTheLast)
{
    C<QCheckBox>("chkSP")->setChecked(false);
    frmContest->chkSPClick();
    C<QSpinBox>("spCQrepeat")->setValue(3);
    frmContest->SetCqRepeat(true);
    // With a repeat of three, the start sends the first CQ and two timer periods send the others.
    // The third period sends nothing, stops the timer and gives the button its starting text back.
    EXPECT_EQ(Keyer.Sent, QStringList{S("cq")}) << "the first CQ at once";
    // The handler is called directly, so the test does not have to wait for real periods.
    frmContest->tmrCQTimer();
    frmContest->tmrCQTimer();
    EXPECT_EQ(Keyer.Sent.size(), 3);
    EXPECT_EQ(C<QPushButton>("btnCQstart")->text(), S("CQ 3"));
    frmContest->tmrCQTimer();
    EXPECT_EQ(Keyer.Sent.size(), 3);
    EXPECT_FALSE(frmContest->tmrCQ->isActive());
    EXPECT_EQ(C<QPushButton>("btnCQstart")->text(), S("CQ start"));

    frmContest->SetCqRepeat(true);
    // One character in the call field is enough to end the repeat, which also stops what the keyer
    // is sending.
    Edit("edtCall")->setText(S("O"));
    EXPECT_FALSE(frmContest->tmrCQ->isActive()) << "typing stops the repeat";
    EXPECT_GE(Keyer.Stops, 2);
}

TEST_P(TContestWindowTest, EnterSavesOnlyAwayFromTheCallField)
{
    ValidQsoTimes();
    TypeCall("OK1AA");
    // Focus is set as well as the key being sent to the field, because the rule under test depends
    // on which field the operator is in.
    Edit("edtCall")->setFocus();
    QTest::keyClick(Edit("edtCall"), Qt::Key_Return);
    EXPECT_EQ(QsoCount(), 0);
    Edit("edtSRX")->setFocus();
    QuietStdout([&] { QTest::keyClick(Edit("edtSRX"), Qt::Key_Return); });
    EXPECT_EQ(QsoCount(), 1);

    ValidQsoTimes();
    TypeCall("OK");
    Edit("edtSRX")->setFocus();
    QuietStdout([&] { QTest::keyClick(Edit("edtSRX"), Qt::Key_Return); });
    EXPECT_EQ(QsoCount(), 1) << "a call of two characters is not saved";
    // The received number takes digits only: the comma and the space are dropped as they are
    // typed.
    QTest::keyClicks(Edit("edtSRX"), S("1,2 3"));
    EXPECT_EQ(Edit("edtSRX")->text(), S("123"));
}

TEST_P(TContestWindowTest, LocatorMessageIsNormalisedAndDupeDateChosen)
{
    C<QCheckBox>("chkLoc")->setChecked(true);
    frmContest->SetMsgTarget(1);
    auto *msg = Edit("edtSRXStr");
    // The first four characters become upper case and the rest lower case. Five characters are not
    // a complete locator, so the field is red.
    msg->setText(S("jo70f"));
    EXPECT_EQ(msg->text(), S("JO70f"));
    EXPECT_TRUE(msg->styleSheet().contains(S("red")));
    // Everything past the sixth character is cut off. With six valid characters the red goes, and
    // the same text appears in the QSO window's field for the received message.
    msg->setText(S("jo70fdx"));
    EXPECT_EQ(msg->text(), S("JO70fd"));
    EXPECT_FALSE(msg->styleSheet().contains(S("red")));
    EXPECT_EQ(QsoEdit("edtContestExchangeMessageReceived")->text(), S("JO70fd"));

    // Takes the place of the date dialog. With no start date stored it is handed 1900-01-01;
    // returning true accepts the date written back through the reference. It is static and has to
    // be reset after the click.
    TfrmContest::PickDupeDate = [](QWidget *, QDate &date) {
        EXPECT_EQ(date, QDate(1900, 1, 1));
        date = QDate(2026, 12, 20);
        return true;
    };
    C<QPushButton>("btDupChkStart")->click();
    TfrmContest::PickDupeDate = nullptr;
    EXPECT_EQ(C<QPushButton>("btDupChkStart")->text(), S("from 2026-12-20"));
    EXPECT_EQ(ConfigIni->ReadString(S("frmContest"), S("DupeFrom"), QString()), S("2026-12-20"));
}

TEST_P(TContestWindowTest, RigGivesReportsAndTheLastCqFrequency)
{
    if (GetParam() != cBackendSqlite)
        GTEST_SKIP() << "the rig does not depend on the engine";
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    frmTRXControl->SetModeFreq(S("USB"), S("14074"));
    // The rig's frequency and mode are read back some time after they are set, so each is polled
    // for up to ten seconds. The frequency is compared within 0.001 kHz because it is a
    // floating-point value.
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(frmTRXControl->GetFreqKHz() - 14074) < 1e-3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->GetRawMode() == S("USB"); }, 10000));
    // The reports follow the rig's mode: 59 on USB here, and 599 once the rig is on CW further
    // down.
    frmContest->ResetReports();
    EXPECT_EQ(Edit("edtRSTs")->text(), S("59"));
    EXPECT_EQ(Edit("edtRSTr")->text(), S("59"));

    // The worked-grid map follows the rig's band and mode.
    frmWorkedGrids->show();
    frmWorkedGrids->findChild<QCheckBox *>(S("FollowRig"))->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            QString mode, band;
            return frmTRXControl->GetModeBand(mode, band) && band == S("20M");
        },
        10000));
    // The handler is called directly instead of waiting for the timer. The rig reports USB, but
    // the map's mode list groups it under SSB.
    QuietStdout([] { frmWorkedGrids->AutoUpdateTimer(); });
    EXPECT_EQ(frmWorkedGrids->findChild<QComboBox *>(S("BandSelector"))->currentText(), S("20M"));
    EXPECT_EQ(frmWorkedGrids->findChild<QComboBox *>(S("WsMode"))->currentText(), S("SSB"));
    frmWorkedGrids->close();

    // F1 in the contest window notes the rig's mode and frequency as the last CQ. Ctrl+L below has
    // to bring both back after the rig has moved to 7010 kHz CW.
    QTest::keyClick(Edit("edtCall"), Qt::Key_F1);
    EXPECT_EQ(C<QLabel>("lblCqMode")->text(), S("USB"));
    EXPECT_EQ(C<QLabel>("lblCqFreq")->text(), S("14074.00"));

    frmTRXControl->SetModeFreq(S("CW"), S("7010"));
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(frmTRXControl->GetFreqKHz() - 7010) < 1e-3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->GetRawMode() == S("CW"); }, 10000));
    frmContest->ResetReports();
    EXPECT_EQ(Edit("edtRSTs")->text(), S("599"));
    QTest::keyClick(Edit("edtCall"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return std::abs(frmTRXControl->GetFreqKHz() - 14074) < 1e-3; }, 10000))
        << frmTRXControl->GetFreqKHz();
    EXPECT_TRUE(QTest::qWaitFor([] { return frmTRXControl->GetRawMode() == S("USB"); }, 10000));
}

TEST_P(TContestWindowTest, CallEndingStatus)
{
    ConfigIni->WriteString(S("frmContest"), S("SuffixContestKeys"), S("MEMO,OK1XX"));
    // Three 40M CW calls end in A, which makes one multiplier, and OK1B7 adds a second. The call
    // ending in "/" counts as a QSO without a multiplier. The SSB and the 20M QSO do not appear in
    // the status.
    Qso("OK1AA", "40M", 7.01, "CW", "MEMO-CW");
    Qso("OK1BA", "40M", 7.02, "CW", "MEMO-CW");
    Qso("OK2CA", "40M", 7.02, "CW", "MEMO-CW");
    Qso("OK1B7", "40M", 7.02, "CW", "MEMO-CW");
    Qso("OK1C/", "40M", 7.03, "CW", "MEMO-CW");
    Qso("OK1DZ", "40M", 7.08, "SSB", "MEMO-CW");
    Qso("OK1EZ", "20M", 14.02, "CW", "MEMO-CW");
    Qso("OK1FB", "80M", 3.52, "CW", "MEMO-CW");
    C<QComboBox>("cmbContestName")->setCurrentText(S("MEMO-CW|a description"));
    QuietStdout([] { frmContest->cmbContestNameExit(); });
    EXPECT_EQ(C<QComboBox>("cmbContestName")->currentText(), S("MEMO-CW"));
    // A row has 36 places, 26 letters and then the digits 0 to 9. A is place 0 and 7 is place 26 +
    // 7 = 33, so 32 dots lie between them and two follow.
    const QString dots40 = S("A") + QString(32, QLatin1Char('.')) + S("7") + S("..");
    const QString dots80 = S(".B") + QString(34, QLatin1Char('.'));
    // Both bands together give 5 + 1 = 6 points and 2 + 1 = 3 multipliers, hence a score of 18.
    ASSERT_EQ(dots40.size(), 36);
    EXPECT_EQ(Status(), QStringList({S("40M CW:    ") + dots40 + S("   2   QSOs:5"),
                                     S("80M CW:    ") + dots80 + S("   1   QSOs:1"), QString(82, QLatin1Char('-')),
                                     S(" Total    Pts: 6   Multipliers: 3   Score: 18")})
                            .join(QLatin1Char('\n')));
    EXPECT_EQ(frmContest->QsoTotal, 6);
}

TEST_P(TContestWindowTest, VhfLocatorStatus)
{
    Qso("OK1AA", "2M", 144.3, "SSB", "VHF NAC", "", "JO70FD", "JO70FE");   // a few km: 10 points
    Qso("OK1BB", "13CM", 2320.1, "CW", "VHF NAC", "", "JO70FD", "JO70FD"); // 0 km: 10 x 2
    Qso("OK1CC", "2M", 144.3, "CW", "VHF NAC", "", "", "JO70FD");          // no locator: nothing
    Qso("OK1DD", "20M", 14.2, "SSB", "VHF NAC", "", "JN79", "JO70FD");     // HF: only the locator list
    C<QComboBox>("cmbContestName")->setCurrentText(S("VHF NAC"));
    QuietStdout([] { frmContest->cmbContestNameExit(); });
    const QString dashes(59, QLatin1Char('-'));
    // The points are 10 + 20 = 30 and each of the two locator squares is worth 500, so the total
    // is 1030. The count of three leaves out the HF QSO, though its square JN79 is in the list.
    EXPECT_EQ(Status(), QStringList({S("QSO count: 3"), S("QSO points: 30"), dashes, S("Locator count: 2"),
                                     S("Locator points: 1000"), S("Locator list: JN79,JO70,"), dashes,
                                     S("Total points: 1030          Max QRB: ") + QStringLiteral("%1").arg(
                                         frmMain->GetDistanceText(S("JO70FE"), S("JO70FD"), false).toInt())})
                            .join(QLatin1Char('\n')));
}

// The country table is replaced by two entries, so the names in the status depend on nothing but
// this test. The call with the number 999 has no entry and is listed as "?".
TEST_P(TContestWindowTest, CommonStatusAndRates)
{
    Exec(dmSqlImpExp->ClearDxccRefSql());
    Exec(dmSqlImpExp->InsertDxccRefSql(S("OK"), S("Czech Republic"), S("EU"), S("-1"), S("50.00N"), S("14.00E"),
                                       S("28"), S("15"), 503));
    Exec(dmSqlImpExp->InsertDxccRefSql(S("K"), S("United States"), S("NA"), S("5"), S("37.60N"), S("91.87W"), S("8"),
                                       S("5"), 291));
    // Decides which side a QSO is counted on: the two EU calls are set apart, and the NA and AF
    // calls make the three DX QSOs.
    frmContest->OwnContinent = S("EU");
    Qso("OK1AA", "40M", 7.01, "CW", "TEST'S CUP", "abc", "", "", 503, "EU");
    Qso("OK1BB", "40M", 7.01, "CW", "TEST'S CUP", "ABC", "", "", 503, "EU");
    Qso("W1AW", "20M", 14.01, "CW", "TEST'S CUP", "xyz", "", "", 291, "NA");
    Qso("W2AA", "20M", 14.01, "CW", "TEST'S CUP", "", "", "", 291, "NA");
    Qso("ZZ9ZZ", "20M", 14.01, "CW", "TEST'S CUP", "abc", "", "", 999, "AF");
    Qso("OK1ZZ", "40M", 7.01, "CW", "OTHER");
    C<QComboBox>("cmbContestName")->setCurrentText(S("TEST'S CUP"));
    // The time is taken once and handed out by a fixed clock, so the 65 seconds since the last QSO
    // read exactly 01:05 however slowly the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    frmContest->LastQsoTime = now.addSecs(-65);
    TfrmContest::Now = [now] { return now; };
    QuietStdout([] { frmContest->cmbContestNameExit(); });
    // Received messages count once per band without regard to case: abc and ABC are one on 40M,
    // while 20M has ABC and XYZ. The empty message adds nothing, which gives 1 + 2 = 3.
    EXPECT_EQ(Status(), QStringList({S("QSO count: 5"), S("Country count (all): 3"), S("DX QSO count: 3"),
                                     S("DX Country count : 2"), S("DX Country list : ?,K,"),
                                     S("EU Country count : 1"), S("EU Country list : OK,"),
                                     S("Msg multipliers total=3"), S("-40M=1, 20M=2"), S("Msg multipliers list:"),
                                     S("-40M=ABC"), S("-20M=ABC,XYZ")})
                            .join(QLatin1Char('\n')));
    EXPECT_EQ(C<QLabel>("lblQSOSince")->text(), S("QS: 01:05"));
    EXPECT_TRUE(C<QLabel>("lblRate10")->text().endsWith(S("/10")));

    // Items 0 and 2 off: the total of the previous refresh stays.
    frmContest->popCommonStatus->actions().at(0)->setChecked(false);
    frmContest->popCommonStatus->actions().at(2)->setChecked(false);
    // Four QSOs of the contest are left, yet QsoTotal still says 5 because the count was not
    // refreshed. The DX line does drop from 3 to 2, and the clock moved on by 60 seconds gives 65
    // + 60 = 125, shown as 02:05.
    Exec(S("DELETE FROM havrik_main WHERE callsign = 'W2AA'"));
    TfrmContest::Now = [now] { return now.addSecs(60); };
    QuietStdout([] { frmContest->cmbContestNameExit(); });
    EXPECT_EQ(frmContest->QsoTotal, 5);
    EXPECT_TRUE(Status().startsWith(S("DX QSO count: 2\n")));
    EXPECT_EQ(C<QLabel>("lblQSOSince")->text(), S("QS: 02:05"));
}

TEST_P(TContestWindowTest, HelpButtonsOpenTheirShippedPagesInTheBrowser)
{
    // A browser that only writes down what it was asked to open.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString browser = dir.filePath(S("browser")), opened = dir.filePath(S("opened"));
    {
        QFile f(browser);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The page is written under another name and then renamed, so the file the test waits for
        // is complete as soon as it exists. arg() fills the numbered places and leaves the shell's
        // %s alone.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                    .arg(opened)
                    .toUtf8());
    }
    QFile::setPermissions(browser, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ConfigIni->WriteString(S("Program"), TdmUtils::PlatformKey(S("WebBrowser")), browser);
    const auto openedPage = [&](QPushButton *button) {
        // The result of an earlier click is removed first; otherwise the wait would end at once
        // with the old page.
        QFile::remove(opened);
        button->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(opened); }, 10000));
        QFile f(opened);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    const QString page = openedPage(C<QPushButton>("btnHelp"));
    EXPECT_EQ(page, S("file://") + dmData->HelpDir + S("contest.html"));
    EXPECT_TRUE(QFileInfo::exists(dmData->HelpDir + S("contest.html"))) << dmData->HelpDir.toStdString();

    TfrmContestFilter filter;
    auto *filterHelp = filter.findChild<QPushButton *>(S("btnHelp"));
    ASSERT_NE(filterHelp, nullptr);
    EXPECT_EQ(openedPage(filterHelp), S("file://") + dmData->HelpDir + S("h23.html#ah22"));
    // A browser opens a page even when the anchor is missing from it, so the page itself is
    // searched for the id.
    QFile h23(dmData->HelpDir + S("h23.html"));
    ASSERT_TRUE(h23.open(QIODevice::ReadOnly));
    EXPECT_TRUE(h23.readAll().contains("id=\"ah22\""));
}

// The engine's name becomes part of the test's name, so a failure or a filter shows which database
// was used.
INSTANTIATE_TEST_SUITE_P(Engines, TContestWindowTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

// The contest window on a MariaDB log whose server goes away: the call saved
// is the call the operator sees here, whatever the QSO window held; a failed
// dupe check marks the dupe state unknown and blocks nothing; while the
// server is away statements fail at once, the status line says so and then
// that it is back.
class TContestOutageTest : public TContestWindowTest
{
protected:
    void SetUp() override
    {
        TContestWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Short times keep the three outages of the first test brief. They are set after the base
        // SetUp(), once the data module exists.
        dmData->LostReconnectMs = 1500;
        dmData->MainConBackMs = 100;
        Edit("edtSTX")->setText(S("123"));
        C<QCheckBox>("chkNRInc")->setChecked(true);
    }
    void TearDown() override
    {
        // The server is shared with other tests, and the base class may still need the log to
        // clean up, so a server left stopped is started again first.
        if (!TMariaDbServer::Shared().IsRunning())
            (void)TMariaDbServer::Shared().Restart();
        TContestWindowTest::TearDown();
    }
    // The button, as the operator clicks it: through the window's guard.
    void SaveByButton()
    {
        ValidQsoTimes();
        QuietStdout([this] { C<QPushButton>("btSave")->click(); });
        // The timer is stopped right after the click, so that it does not fire during the waits
        // that follow a save.
        frmNewQSO->tmrUploadAll->stop();
    }
    // Rows of the log counted by a session of its own: "call/serial" each.
    QStringList Stored()
    {
        return TMariaDbServer::Shared().QueryColumn(
            S("select concat(callsign, '/', stx) from %1.havrik_main order by id_havrik_main").arg(dmData->LogDatabase));
    }
    QString ServerState() const
    {
        auto *l = frmNewQSO->findChild<QLabel *>(S("lblServerState"));
        return l ? l->text() : QString();
    }
    bool WaitForServerBack()
    {
        // Keeps the event loop running while it waits, up to a minute, because the reconnection
        // and the status line need it.
        return RunEventsWhile([this] { return ServerState() != S("The database server is back"); }, 60000);
    }
    // Joined into the failure messages, so a failed comparison also shows which boxes the operator
    // would have seen.
    QStringList BoxTexts()
    {
        QStringList r;
        for (const TMessageDlgCall &c : Boxes.Calls())
            r << c.Text;
        return r;
    }
};

TEST_P(TContestOutageTest, TheCallSavedIsTheCallInTheContestWindowAfterAnOutage)
{
    TMariaDbServer &server = TMariaDbServer::Shared();
    enum TQsoCall { Empty, Stale, TypedKeyByKey };
    struct TCase
    {
        TQsoCall QsoCall;
        const char *Call;
    };
    // The QSO window starts out empty or with another call, S2X00123, that must not be the one
    // saved. In the third case each key is typed while the server is away, so the checks on the
    // way fail too.
    const TCase cases[] = {{Empty, "S2X00124"}, {Stale, "S2X00125"}, {TypedKeyByKey, "S1X00169"}};
    QStringList expected;
    int serial = 123;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Call);
        const size_t boxesBefore = Boxes.Calls().size();
        // What the QSO window holds when the outage begins.
        QsoEdit("edtCall")->setText(c.QsoCall == Stale ? S("S2X00123") : QString());
        // The server stops after the QSO window is filled and before the call is entered, so the
        // entry itself meets the outage.
        server.Stop();
        if (c.QsoCall == TypedKeyByKey) {
            Edit("edtCall")->setFocus();
            QTest::keyClicks(Edit("edtCall"), S(c.Call));
        } else {
            Edit("edtCall")->setText(S(c.Call));
        }
        EXPECT_EQ(Edit("edtCall")->text(), S(c.Call));
        ASSERT_TRUE(server.Restart().IsReady());

        SaveByButton();
        // Whether the first click succeeds depends on the program having noticed the restart yet,
        // so both outcomes are allowed. An unchanged row count means that the save was refused.
        if (Stored().size() == expected.size()) {
            // Refused while the server was still taken for away: told so,
            // and the QSO stays in the contest window for the next try.
            ASSERT_GT(Boxes.Calls().size(), boxesBefore);
            EXPECT_TRUE(Boxes.Last().Text.contains(S("Nothing was written"))) << Boxes.Last().Text.toStdString();
            EXPECT_EQ(Edit("edtCall")->text(), S(c.Call));
            ASSERT_TRUE(WaitForServerBack()) << ServerState().toStdString();
            SaveByButton();
        }
        // The serial rises once per stored QSO, giving 123, 124 and 125: a refused first try must
        // not use up a number.
        expected << S(c.Call) + S("/") + QString::number(serial++);
        EXPECT_EQ(Stored(), expected) << BoxTexts().join(S("\n")).toStdString();
        EXPECT_EQ(Edit("edtCall")->text(), QString());
        EXPECT_EQ(QsoEdit("edtCall")->text(), QString());
        // The next case needs a working connection to lose, so the program has to have seen the
        // server back before the loop goes on.
        ASSERT_TRUE(WaitForServerBack()) << ServerState().toStdString();
    }
}

TEST_P(TContestOutageTest, AnOutageCostsOneBoundedWaitAndOneBoxForASave)
{
    TMariaDbServer &server = TMariaDbServer::Shared();
    // A longer wait makes the sum easy to tell apart: one wait of 4 seconds stays well under the
    // limit of 12, while a wait for each of the six dupe checks would take 24.
    dmData->LostReconnectMs = 4000;
    server.Stop();

    // Eight keys, six dupe checks and the lookups on leaving the field: one
    // bounded wait in all, no box.
    QElapsedTimer clock;
    clock.start();
    Edit("edtCall")->setFocus();
    QTest::keyClicks(Edit("edtCall"), S("S1X00170"));
    // Leaving the field, guarded as the window's focus handler guards it.
    QuietStdout([] { RunGuarded(frmContest, [] { frmContest->edtCallExit(); }); });
    const qint64 typing = clock.elapsed();
    EXPECT_LT(typing, 3 * dmData->LostReconnectMs);
    EXPECT_TRUE(Boxes.Calls().empty()) << BoxTexts().join(S("\n")).toStdString();
    EXPECT_EQ(Edit("edtCall")->toolTip(), S("dupe check unavailable"));
    EXPECT_TRUE(ServerState().startsWith(S("The database server is away"))) << ServerState().toStdString();
    // The call is handed to the QSO window on leaving the field even though the lookups could not
    // be made.
    EXPECT_EQ(QsoEdit("edtCall")->text(), S("S1X00170"));

    // The save fails at once with one box and keeps the QSO.
    clock.restart();
    SaveByButton();
    // Less than one reconnect wait: the server is already known to be away, so the save does not
    // wait for it again.
    EXPECT_LT(clock.elapsed(), dmData->LostReconnectMs);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.contains(S("Nothing was written"))) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Edit("edtCall")->text(), S("S1X00170"));
    EXPECT_EQ(QsoEdit("edtCall")->text(), S("S1X00170"));

    ASSERT_TRUE(server.Restart().IsReady());
    ASSERT_TRUE(WaitForServerBack()) << ServerState().toStdString();
    SaveByButton();
    // Still the one box from the refused save, so the second save went through silently. It stores
    // the first serial, 123, and the tooltip about the missing dupe check is gone.
    EXPECT_EQ(Boxes.Calls().size(), 1u) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Stored(), QStringList{S("S1X00170/123")});
    EXPECT_EQ(Edit("edtCall")->toolTip(), QString());
}

// Runs on MariaDB alone, as these tests stop and restart a database server.
INSTANTIATE_TEST_SUITE_P(Engines, TContestOutageTest, ::testing::Values(cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("MariaDb"); });

} // namespace
