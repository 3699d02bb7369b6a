// The band map filter dialog offscreen: opening on the stored rule, the
// checks on OK and what OK takes, and storing through the band map.
#include "platform/ui/MessageDlg.h"
#include "spots/BandMapWindows.h"
#include "spots/frmBandMapGfx.h"
#include "spots/frmBandMapGfxFilter.h"
#include "tests/spots/BandMapGfxFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Records message boxes instead of showing them, so a refused OK can be checked without a modal
// box waiting for an answer.
class BandMapGfxFilterTest : public TBandMapGfxFixture
{
protected:
    void SetUp() override
    {
        TBandMapGfxFixture::SetUp();
        // The answerer is global and this one captures the fixture, so the one it replaces is kept
        // and must be put back before the fixture is destroyed.
        Previous = SetMessageDlgAnswerer([this](const TMessageDlgCall &call) {
            Messages << call.Caption + S(": ") + call.Text;
            return mrOK;
        });
    }
    void TearDown() override
    {
        SetMessageDlgAnswerer(Previous);
        TBandMapGfxFixture::TearDown();
    }
    // Finds a control by object name and type; findChild gives null when either does not match, so
    // the names used here must stay those of the dialog.
    template <typename T>
    static T *Get(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(S(name));
    }
    TMessageDlgAnswerer Previous;
    QStringList Messages;
};

} // namespace

TEST_F(BandMapGfxFilterTest, OkChecksOnlyTheChosenRuleAndTakesTheRest)
{
    // Each row fills all fields but picks one rule. With rbGlobal the unreadable "ab" raises no
    // message and the hours stay 12; with rbCustomHours " 6 " becomes 6 while "not a date" is
    // stored unchecked. The time 24:00 passes, 25:00 does not.
    struct Case
    {
        const char *radio, *hours, *date, *time;
        const char *message; // empty: the dialog closes
        int rule, lastHours;
        const char *storedDate;
    } cases[] = {
        {"rbCustomDate", "48", "2026-03-01", "25:00", "Please enter correct time (HH:MM)", 0, 0, ""},
        {"rbCustomDate", "48", "2026-13-01", "12:00", "Please enter correct date (yyyy-mm-dd)", 0, 0, ""},
        {"rbCustomHours", "4x", "2026-03-01", "12:00", "Please enter correct number of hours", 0, 0, ""},
        {"rbGlobal", "ab", "2026-03-01", "12:00", "", 0, 12, "2026-03-01"},
        {"rbCustomHours", " 6 ", "not a date", "", "", 1, 6, "not a date"},
        {"rbCustomDate", "48", " 2026-03-01 ", "24:00", "", 1, 48, "2026-03-01"},
        {"rbNone", "48", "", "", "", 2, 48, ""},
    };
    for (const Case &c : cases) {
        TfrmBandMapGfxFilter dialog;
        // Differs from the 48 and 6 typed below, so a kept value can be told from one that was
        // read.
        dialog.Instance.LastHours = 12;
        // Shown before the fields are set, because opening fills them from Instance and would
        // overwrite the case's values.
        dialog.show();
        Get<QRadioButton>(&dialog, c.radio)->setChecked(true);
        Get<QLineEdit>(&dialog, "edtLastHours")->setText(S(c.hours));
        Get<QLineEdit>(&dialog, "edtDate")->setText(S(c.date));
        Get<QLineEdit>(&dialog, "edtTime")->setText(S(c.time));
        Get<QCheckBox>(&dialog, "chkOnlyeQSL")->setChecked(true);
        Messages.clear();
        Get<QPushButton>(&dialog, "btnOK")->click();
        if (*c.message) {
            EXPECT_EQ(Messages, QStringList({S("Info...: ") + S(c.message)})) << c.radio;
            EXPECT_TRUE(dialog.isVisible()) << c.message;
            // A refused case ends here; its rule, hours and date columns are placeholders that are
            // not compared.
            continue;
        }
        EXPECT_TRUE(Messages.isEmpty()) << c.radio;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.radio;
        EXPECT_EQ(dialog.Instance.QsoRule, c.rule) << c.radio;
        EXPECT_EQ(dialog.Instance.LastHours, c.lastHours) << c.radio;
        EXPECT_EQ(dialog.Instance.SinceDate, S(c.storedDate)) << c.radio;
        EXPECT_TRUE(dialog.Instance.OnlyEQSL);
        // The hours and the date button both store rule 1; only UseLastHours tells them apart, so
        // it is compared for that rule alone.
        if (c.rule == 1) {
            EXPECT_EQ(dialog.Instance.UseLastHours, QString::fromLatin1(c.radio) == S("rbCustomHours"));
        }
    }
}

TEST_F(BandMapGfxFilterTest, OpensOnTheStoredRuleWithTheRbnNote)
{
    TfrmBandMapGfxFilter dialog;
    dialog.Instance.QsoRule = 1;
    // Together with rule 1 this selects the date button rather than the hours button.
    dialog.Instance.UseLastHours = false;
    dialog.Instance.SinceDate = S("2026-02-03");
    dialog.Instance.OnlyCurrMode = true;
    dialog.GlobalText = S("worked stations shown");
    dialog.RbnText = S("EU,NA");
    dialog.show();
    EXPECT_TRUE(Get<QRadioButton>(&dialog, "rbCustomDate")->isChecked());
    EXPECT_EQ(Get<QLineEdit>(&dialog, "edtDate")->text(), S("2026-02-03"));
    EXPECT_TRUE(Get<QCheckBox>(&dialog, "chkOnlyCurrMode")->isChecked());
    EXPECT_EQ(Get<QLabel>(&dialog, "lblGlobal")->text(), S("Currently: worked stations shown"));
    EXPECT_EQ(Get<QLabel>(&dialog, "lblRbn")->text(),
              S("RBN spots are already limited to spotters in EU,NA (RBN control window > Filter); this map "
                "cannot bring the others back."));

    TfrmBandMapGfxFilter plain;
    plain.show();
    EXPECT_TRUE(Get<QRadioButton>(&plain, "rbGlobal")->isChecked());
    EXPECT_TRUE(Get<QLabel>(&plain, "lblRbn")->text().isEmpty());
}

TEST_F(BandMapGfxFilterTest, OkStoresTheWindowsSectionAndReloadsIt)
{
    TfrmBandMapGfx *w = BandMapWindows.OpenBandMap(BandChoice(S("20M")));
    ASSERT_NE(w, nullptr);
    // Written before the dialog opens, since its note is built from this setting.
    ConfigIni->WriteString(S("RBNFilter"), S("SrcCont"), S("EU,NA"));
    QString note;
    // Must be armed before the click below: the dialog runs its own event loop inside that call,
    // and the timer fires there to work the controls.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmBandMapGfxFilter *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        note = Get<QLabel>(dialog, "lblRbn")->text();
        Get<QRadioButton>(dialog, "rbNone")->setChecked(true);
        Get<QCheckBox>(dialog, "chkOnlyLoTW")->setChecked(true);
        Get<QPushButton>(dialog, "btnOK")->click();
    });
    // Returns once the dialog is closed, so the captured note and the stored values can be read
    // right after it.
    w->pumFilterClick();
    EXPECT_TRUE(note.contains(S("EU,NA")));
    // The "show all" rule is stored as 2, in a section named after the window's band.
    EXPECT_EQ(ConfigIni->ReadString(S("BandMapGfx.20M"), S("QsoRule"), QString()), S("2"));
    EXPECT_EQ(ConfigIni->ReadString(S("BandMapGfx.20M"), S("OnlyLoTW"), QString()), S("1"));
    // The running window has taken the new settings over without being reopened.
    EXPECT_TRUE(w->Store.OnlyLoTW);
    EXPECT_EQ(w->StatusPanels[1]->text(), S("QSO: all | LoTW"));
}
