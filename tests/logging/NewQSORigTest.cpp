// The QSO window's rig-linked rules: the mode to log for a rig mode and the
// reports that follow the mode.
#include "core/MyIni.h"
#include "station/frmTRXControl.h"
#include "tests/logging/QsoWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Checks the QSO window's mode mapping, report adjustment and radio poll by calling the window's
// methods directly and comparing the returned text or the widgets afterwards. Mapping cases feed
// their input through ConfigIni, report cases through the form's own fields. Both loops reuse one
// window and one set of settings, so every case writes all its inputs again and nothing carries
// over from the row before.
class NewQSORigTest : public TQsoWindowTest
{
};

struct TMapCase
{
    bool useReverse;
    const char *datacmd;
    const char *rigMode;
    const char *logged;
};

TEST_F(NewQSORigTest, MapRigDataModeLogsTheDataModeForTheRigsDataCommand)
{
    // The data mode replaces the rig's mode only with useReverse on and a match against Datacmd.
    // Datacmd USB or lsb is compared as SSB, so a rig reporting SSB logs FT8, while one reporting
    // USB matches nothing and passes through unchanged.
    const TMapCase cases[] = {
        {true, "USB", "SSB", "FT8"},     // USB and LSB count as SSB
        {true, "USB", "USB", "USB"},
        {true, "lsb", "SSB", "FT8"},
        {true, "PKTUSB", "PKTUSB", "FT8"},
        {true, "PKTUSB", "pktusb", "pktusb"}, // the rig's text exactly
        {true, "PKTUSB", "CW", "CW"},
        {false, "USB", "SSB", "SSB"},
        {false, "RTTY", "RTTY", "RTTY"},
    };
    for (const TMapCase &c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(std::string(c.datacmd) + " " + c.rigMode);
        ConfigIni->WriteBool(QStringLiteral("Band1"), QStringLiteral("UseReverse"), c.useReverse);
        ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datacmd"), QString::fromLatin1(c.datacmd));
        ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datamode"), QStringLiteral("FT8"));
        EXPECT_EQ(frmNewQSO->MapRigDataMode(QString::fromLatin1(c.rigMode)), QString::fromLatin1(c.logged));
    }
    // Another rig in use reads its own section.
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 2);
    frmTRXControl->cmbRigGetItems();
    EXPECT_EQ(frmNewQSO->MapRigDataMode(QStringLiteral("PKTUSB")), QStringLiteral("PKTUSB"));
}

struct TReportCase
{
    const char *mode;
    const char *his;
    const char *my;
    const char *hisAfter;
    const char *myAfter;
};

TEST_F(NewQSORigTest, ReportsFollowTheMode)
{
    auto *mode = Widget<QComboBox>("cmbMode");
    auto *his = Widget<QLineEdit>("edtHisRST");
    auto *my = Widget<QLineEdit>("edtMyRST");
    auto *autoMode = Widget<QCheckBox>("chkAutoMode");
    // Phone modes cut 599 to 59 and 579 to 57, and RTTY extends 57 to 579. Empty reports get the
    // mode's default, such as 595 for SSTV. A lone 5, the longer 59912 and FT8's signed reports
    // stay as they are.
    const TReportCase cases[] = {
        {"SSB", "599", "599", "59", "59"}, {"CW", "59", "59", "599", "599"}, {"FM", "579", "5", "57", "5"},
        {"AM", "", "", "59", "59"},        {"SSTV", "", "", "595", "595"},   {"RTTY", "", "57", "599", "579"},
        {"CW", "59912", "5", "59912", "5"}, {"FT8", "-10", "+05", "-10", "+05"},
    };
    autoMode->setChecked(true);
    for (const TReportCase &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.his + "/" + c.my);
        mode->setEditText(QString::fromLatin1(c.mode));
        // Set after the mode, so the row's reports are what the adjustment starts from, whatever
        // the mode change did to the fields.
        his->setText(QString::fromLatin1(c.his));
        my->setText(QString::fromLatin1(c.my));
        frmNewQSO->AdjustReportsForMode();
        EXPECT_EQ(his->text(), QString::fromLatin1(c.hisAfter));
        EXPECT_EQ(my->text(), QString::fromLatin1(c.myAfter));
    }
    // Without automatic mode the reports stay as typed.
    autoMode->setChecked(false);
    mode->setEditText(QStringLiteral("SSB"));
    // The first row turned this same 599 into 59 under SSB, so an unchanged value shows that the
    // check box decides.
    his->setText(QStringLiteral("599"));
    my->clear();
    frmNewQSO->AdjustReportsForMode();
    EXPECT_EQ(his->text(), QStringLiteral("599"));
    EXPECT_EQ(my->text(), QString());
}

TEST_F(NewQSORigTest, DecimalCommaAndRigPollWithoutRig)
{
    // Only the first comma becomes a point; the second stays.
    EXPECT_EQ(TfrmNewQSO::NormalizeDecimalComma(QStringLiteral("14,074,5")), QStringLiteral("14.074,5"));
    EXPECT_EQ(TfrmNewQSO::NormalizeDecimalComma(QStringLiteral("7.025")), QStringLiteral("7.025"));
    // Without a rig client the poll leaves the fields alone.
    auto *freq = Widget<QComboBox>("cmbFreq");
    freq->setEditText(QStringLiteral("3.525"));
    // Called directly, so the test need not wait for a timer to fire.
    frmNewQSO->tmrRadioTimer();
    EXPECT_EQ(freq->currentText(), QStringLiteral("3.525"));
    // The busy flag must be down again even when the poll had no rig to ask.
    EXPECT_FALSE(frmNewQSO->RadioPollBusy);
    EXPECT_EQ(TfrmNewQSO::RigFrequencyMHz(), 0.0);
}

} // namespace
