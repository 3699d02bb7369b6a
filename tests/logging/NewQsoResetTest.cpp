// The reset for the next QSO: what a save carries over and what offline
// entry keeps.
#include "tests/logging/QsoWindowFixture.h"

#include "platform/db/SQLConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the QSO window through a save or a direct ClearForm and reads its fields back, to pin
// down which values outlive the reset. The save test fills the fields, calls the save handler,
// lets events run and compares. The offline test calls ClearForm with the offline settings on, and
// the last test walks a table of edits for their length limits and for what typed letters turn
// into.
class TNewQsoResetTest : public TQsoWindowTest
{
protected:
    void Select(QComboBox *combo, const QString &text)
    {
        const int i = combo->findText(text);
        // findText gives -1 for an unknown text, and setCurrentIndex(-1) would quietly clear the
        // selection. The assertion leaves only this helper, so the calling test still runs on
        // after a failure.
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
    }
};

} // namespace

TEST_F(TNewQsoResetTest, ASaveCarriesFrequencyModePowerAndSatelliteIntoTheNextQso)
{
    Widget<QLineEdit>("edtCall")->setText(QStringLiteral("DL1ABC"));
    Widget<QComboBox>("cmbFreq")->setEditText(QStringLiteral("14.025"));
    Widget<QComboBox>("cmbMode")->setEditText(QStringLiteral("CW"));
    Widget<QLineEdit>("edtPWR")->setText(QStringLiteral("50"));
    Widget<QLineEdit>("edtName")->setText(QStringLiteral("Hans"));
    Select(Widget<QComboBox>("cmbSatellite"), QStringLiteral("AO-7|AMSAT-OSCAR 7"));
    Select(Widget<QComboBox>("cmbPropagation"), QStringLiteral("SAT|Satellite"));
    frmNewQSO->btnSaveClick();
    RunEvents(100);
    // A message box here would mean the save was interrupted, so the comparisons below would say
    // nothing about the reset. The text after << is built only on failure, so Last() is not asked
    // of an empty list.
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();

    // The window is ready for the next QSO with the kept values.
    EXPECT_EQ(Widget<QLineEdit>("edtCall")->text(), QString());
    EXPECT_EQ(Widget<QLineEdit>("edtName")->text(), QString());
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), QStringLiteral("14.025"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), QStringLiteral("CW"));
    EXPECT_EQ(Widget<QLineEdit>("edtPWR")->text(), QStringLiteral("50"));
    EXPECT_EQ(Widget<QComboBox>("cmbSatellite")->currentText(), QStringLiteral("AO-7|AMSAT-OSCAR 7"));
    EXPECT_EQ(Widget<QComboBox>("cmbPropagation")->currentText(), QStringLiteral("SAT|Satellite"));
    EXPECT_EQ(frmNewQSO->LastSavedCall, QStringLiteral("DL1ABC"));
}

TEST_F(TNewQsoResetTest, OfflineKeepsTheTypedDateAndTimes)
{
    Widget<QCheckBox>("cbOffline")->setChecked(true);
    Widget<QLineEdit>("edtDate")->setText(QStringLiteral("2019-05-04"));
    Widget<QLineEdit>("edtStartTime")->setText(QStringLiteral("10:11"));
    Widget<QLineEdit>("edtEndTime")->setText(QStringLiteral("10:15"));
    ConfigIni->WriteBool(QStringLiteral("TMPQSO"), QStringLiteral("OFF"), true);
    // Stopped beforehand, so a timer found running at the end can only have been started by
    // ClearForm.
    frmNewQSO->tmrStart->stop();
    frmNewQSO->ClearForm();
    EXPECT_EQ(Widget<QLineEdit>("edtDate")->text(), QStringLiteral("2019-05-04"));
    EXPECT_EQ(Widget<QLineEdit>("edtStartTime")->text(), QStringLiteral("10:11"));
    EXPECT_EQ(Widget<QLineEdit>("edtEndTime")->text(), QStringLiteral("10:15"));
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive()); // the clock does not take over
}

TEST_F(TNewQsoResetTest, FieldsKeepTheirLimitsAndCharacterCase)
{
    // Typed: what "ab" becomes, empty for fields whose own typing rules
    // take letters differently (call lookup, locator, date, times, report).
    const struct {
        const char *Name;
        int MaxLength;
        const char *Typed;
    } fields[] = {
        {"edtCall", 20, ""},       {"edtHisRST", 20, ""},    {"edtName", 40, "ab"},    {"edtQTH", 60, "ab"},
        {"edtGrid", 10, ""},       {"edtPWR", 10, "AB"},     {"edtState", 4, "AB"},    {"edtDOK", 12, "AB"},
        {"edtCounty", 30, "ab"},   {"edtAward", 50, "ab"},   {"edtRemQSO", 200, "ab"}, {"edtQSL_VIA", 30, "AB"},
        {"edtDate", 10, ""},       {"edtStartTime", 5, ""},
    };
    frmNewQSO->ShowDOKField(true); // the DOK field shares its place with the state
    for (const auto &f : fields) {
        SCOPED_TRACE(f.Name);
        QLineEdit *edit = Widget<QLineEdit>(f.Name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), f.MaxLength);
        // The length limit is checked for each field in the table, but the typing check is left
        // out for an empty Typed and for a field that is not visible at the moment.
        if (!*f.Typed || !edit->isVisible())
            continue;
        edit->clear();
        edit->setFocus();
        // Real key events pass through the edit's own case handling: "ab" stays "ab" in edtName
        // and becomes "AB" in edtPWR.
        QTest::keyClicks(edit, QStringLiteral("ab"));
        EXPECT_EQ(edit->text(), QString::fromLatin1(f.Typed));
    }
    QTest::keyClicks(Widget<QComboBox>("cmbIOTA")->lineEdit(), QStringLiteral("eu"));
    EXPECT_EQ(Widget<QComboBox>("cmbIOTA")->currentText(), QStringLiteral("EU"));
}
