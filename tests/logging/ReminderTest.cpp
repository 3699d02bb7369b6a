// The reminder: its two kinds, the minutes and UTC fields' corrections,
// the timer it arms on closing and the [Reminder] keys, with the clock
// injected.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "logging/frmReminder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

// Stores the reminder's keys, has the program's own frmReminder load them and checks its timer,
// fields and visibility. No test waits for the timer: ReminderCheck is called directly in its
// place, and the test that depends on the time of day puts its own clock into TdmUtils::NowUtc.
// Store has to come before LoadSettings, which reads the keys. Closing through btClose writes the
// fields back and arms the timer, so the steps of a test build on each other.
QString S(const char *text) { return QString::fromUtf8(text); }

class TReminderTest : public TQsoWindowTest
{
protected:
    void TearDown() override
    {
        // The injected clock refers to a local variable of the test that is gone by now, so it is
        // replaced before the base TearDown takes the program down.
        TdmUtils::NowUtc = SavedClock;
        TQsoWindowTest::TearDown();
    }
    void Store(bool interval, bool utc, const char *minutes, const char *time)
    {
        ConfigIni->WriteBool(S("Reminder"), S("chRemi"), interval);
        ConfigIni->WriteBool(S("Reminder"), S("chUTRemi"), utc);
        ConfigIni->WriteString(S("Reminder"), S("RemindTimeSet"), S(minutes));
        ConfigIni->WriteString(S("Reminder"), S("RemindUThour"), S(time));
        ConfigIni->WriteString(S("Reminder"), S("RemiMemo"), S("Stretch"));
    }
    // Initialised when the fixture is built, before a test can replace the clock.
    std::function<QDateTime()> SavedClock = TdmUtils::NowUtc;
};

TEST_F(TReminderTest, StoredIntervalsArmTheTimer)
{
    ASSERT_NE(frmReminder, nullptr);
    // 005 is five minutes, 5 * 60000 = 300000 ms. 000 leaves the timer off, and the unreadable x7
    // falls back to one minute, shown as 001.
    struct TCase
    {
        const char *Stored;
        bool Active;
        int Interval;
        const char *Field;
    } cases[] = {{"005", true, 300000, "005"}, {"000", false, 0, "000"}, {"x7", true, 60000, "001"}};
    for (const TCase &c : cases) {
        Store(true, false, c.Stored, "00:00");
        frmReminder->LoadSettings();
        EXPECT_EQ(frmReminder->tmrRemi()->isActive(), c.Active) << c.Stored;
        // The interval of a stopped timer has no meaning, so the 0 of the second case is not
        // compared.
        if (c.Active) {
            EXPECT_EQ(frmReminder->tmrRemi()->interval(), c.Interval) << c.Stored;
        }
        EXPECT_EQ(frmReminder->RemindTimeSet()->text(), S(c.Field)) << c.Stored;
        EXPECT_FALSE(frmReminder->isVisible());
        EXPECT_EQ(frmReminder->RemiMemo()->text(), S("Stretch"));
    }
    // "000" with the interval kind on becomes "001" on leaving the field.
    frmReminder->RemindTimeSet()->setText(S("000"));
    // setText does not move the focus, so the handler for leaving the field is called by hand.
    frmReminder->RemindTimeSetExit();
    EXPECT_EQ(frmReminder->RemindTimeSet()->text(), S("001"));
}

TEST_F(TReminderTest, KindsExcludeEachOtherAndCloseWritesTheKeys)
{
    frmReminder->OpenReminder();
    EXPECT_TRUE(frmReminder->isVisible());
    EXPECT_FALSE(frmReminder->tmrRemi()->isActive());
    frmReminder->chRemi()->setChecked(true);
    frmReminder->chUTRemi()->setChecked(true);
    EXPECT_FALSE(frmReminder->chRemi()->isChecked());
    // Ticked again to try the other direction, and to leave the interval kind on for the close
    // below.
    frmReminder->chRemi()->setChecked(true);
    EXPECT_FALSE(frmReminder->chUTRemi()->isChecked());
    frmReminder->RemindTimeSet()->setText(S("012"));
    frmReminder->RemiMemo()->setText(S("Drink water"));
    frmReminder->btClose()->click();
    EXPECT_FALSE(frmReminder->isVisible());
    // 012 is twelve minutes: 12 * 60000 = 720000 ms.
    EXPECT_EQ(frmReminder->tmrRemi()->interval(), 720000);
    // The defaults of these two reads are the opposite of what is expected, so a key that was not
    // written fails the test.
    EXPECT_TRUE(ConfigIni->ReadBool(S("Reminder"), S("chRemi"), false));
    EXPECT_FALSE(ConfigIni->ReadBool(S("Reminder"), S("chUTRemi"), true));
    EXPECT_EQ(ConfigIni->ReadString(S("Reminder"), S("RemindTimeSet"), QString()), S("012"));
    EXPECT_EQ(ConfigIni->ReadString(S("Reminder"), S("RemindUThour"), QString()), S("00:00"));
    EXPECT_EQ(ConfigIni->ReadString(S("Reminder"), S("RemiMemo"), QString()), S("Drink water"));

    // The interval fires once and the window waits to be closed.
    frmReminder->ReminderCheck();
    EXPECT_TRUE(frmReminder->isVisible());
    EXPECT_FALSE(frmReminder->tmrRemi()->isActive());
    EXPECT_EQ(frmReminder->RemindTimeSet()->text(), S("012"));
    frmReminder->btClose()->click();
}

TEST_F(TReminderTest, UtcTimeDigitsAreCorrected)
{
    // A digit that cannot stand in its place becomes 0 and the others stay: 29 gives 20, 30 gives
    // 00, and 24:60 gives 20:00. The 9 of 19:45 stays, since it follows a 1.
    struct TCase
    {
        const char *Text, *Corrected;
    } cases[] = {
        {"9-:--", "0-:--"}, {"29:--", "20:--"}, {"20:7-", "20:0-"}, {"23:59", "23:59"}, {"24:60", "20:00"},
        {"19:45", "19:45"}, {"30:--", "00:--"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TfrmReminder::CorrectUtcTime(S(c.Text)), S(c.Corrected)) << c.Text;

    // Typed digit by digit: 2, 9, 7, 5 give 20:05.
    frmReminder->OpenReminder();
    QLineEdit *field = frmReminder->RemindUThour();
    // Cleared and with the cursor at the start, so that the first key lands on the first hour
    // digit. The 9 cannot follow a 2 and the 7 cannot be the tens of minutes, so both turn into 0.
    field->clear();
    field->setFocus();
    field->setCursorPosition(0);
    QTest::keyClicks(field, S("2975"));
    EXPECT_EQ(field->text(), S("20:05"));
    frmReminder->btClose()->click();
}

TEST_F(TReminderTest, UtcReminderShowsInItsMinuteAgainAfterClose)
{
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(23, 58, 50), QTimeZone::utc());
    // Captured by reference: moving now forward moves the program's clock.
    TdmUtils::NowUtc = [&now] { return now; };
    Store(false, true, "000", "23:59");
    frmReminder->LoadSettings();
    EXPECT_TRUE(frmReminder->tmrRemi()->isActive());
    // This kind looks at the clock every ten seconds, so several checks fall within the chosen
    // minute.
    EXPECT_EQ(frmReminder->tmrRemi()->interval(), 10000);
    frmReminder->ReminderCheck();
    EXPECT_FALSE(frmReminder->isVisible());

    // 23:58:50 plus 15 seconds is 23:59:05, inside the chosen minute.
    now = now.addSecs(15);
    frmReminder->ReminderCheck();
    EXPECT_TRUE(frmReminder->isVisible());
    EXPECT_FALSE(frmReminder->tmrRemi()->isActive());

    frmReminder->btClose()->click();
    EXPECT_TRUE(frmReminder->tmrRemi()->isActive());
    // At 23:59:15 the minute is not over, so closing the window does not silence the reminder yet.
    now = now.addSecs(10);
    frmReminder->ReminderCheck();
    EXPECT_TRUE(frmReminder->isVisible());
    frmReminder->btClose()->click();

    now = now.addSecs(50); // the next day's 00:00
    frmReminder->ReminderCheck();
    EXPECT_FALSE(frmReminder->isVisible());
}

} // namespace
