// The program, station, QSO, column, band and font pages: defaults, the
// exit rules of their edits and the stored proxy password.
#include "tests/preferences/PreferencesFixture.h"

#include "core/Fixed4.h"
#include "data/dmData.h"
#include "platform/security/Protect.h"

#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(TPreferencesTest, WithoutKeysThePagesShowTheirDefaults)
{
    // Without these sections the pages can't show stored values, so what appears comes from the
    // defaults in the code.
    for (const char *section : {"Program", "NewQSO", "Columns", "Bands", "Fonts"})
        ConfigIni->EraseSection(S(section));
    Open();
    const std::pair<const char *, const char *> edits[] = {
        {"edtOffset", "0"},         {"edtGrayLineOffset", "0"}, {"edtSunOffset", "0"},
        {"edtGCStep", "0.1"},       {"edtGCPolarDivisor", "10"}, {"edtGCLineWidth", "2"},
        {"edtGCBeamWidth", "2"},    {"edtGCBeamLength", "1500"}, {"edtRST_S", "599"},
        {"edtPWR", "100"},          {"edtRecetQSOs", "5"},       {"edtUsrBtn", "https://www.qrzcq.com/call/$CALL"},
        {"edtFirst", "5"},          {"edtSecond", "8"},          {"edtDisep", "12"},
    };
    for (const auto &[name, text] : edits)
        EXPECT_EQ(Edit(name)->text(), S(text)) << name;
    EXPECT_TRUE(Check("chkSysUTC")->isChecked());
    // While the UTC box is checked, the two offsets it replaces are locked. The grayline offset
    // doesn't depend on it and stays open.
    EXPECT_FALSE(Edit("edtOffset")->isEnabled());
    EXPECT_FALSE(Edit("edtSunOffset")->isEnabled());
    EXPECT_TRUE(Edit("edtGrayLineOffset")->isEnabled());
    // The colours are compared as numbers held in a property of the buttons. The lowest byte is
    // red: 0x0000FF is stored as clRed further down, and 0x00FFFF as clYellow.
    const std::pair<const char *, qint64> colours[] = {
        {"btnSPColor", 0x00FFFF}, {"btnLPColor", 0xFF00FF}, {"btnBPColor", 0x0000FF}, {"btnSelectQSOColor", 8388736}};
    for (const auto &[name, colour] : colours)
        EXPECT_EQ(Child<QPushButton>(name)->property("toolkitColor").toLongLong(), colour) << name;
    EXPECT_EQ(Child<QComboBox>("cmbFreq")->currentText(), S("7.025"));
    EXPECT_EQ(Child<QComboBox>("cmbMode")->currentText(), S("CW"));
    EXPECT_TRUE(Child<QRadioButton>("rbStatisticsMHz")->isChecked());
    for (const char *on : {"chkDate", "chkCallSign", "cb160m", "cb2m", "chkAutoQSLS", "chkUseDefaultSEttings"})
        EXPECT_TRUE(Check(on)->isChecked()) << on;
    for (const char *off : {"chkTimeOff", "cb136kHz", "cb60m", "chkUseSpaceBar", "chkgridgreenbar"})
        EXPECT_FALSE(Check(off)->isChecked()) << off;
    EXPECT_EQ(Child<QLabel>("lblgFont")->text(), S("Courier New 8"));
    // Both exports that read the contest info are named.
    QStringList contestInfo;
    // All the labels of the group are collected and searched by text, so the test doesn't depend
    // on the object name of the label.
    for (const QLabel *label : Child<QGroupBox>("gbContestInfo")->findChildren<QLabel *>())
        contestInfo << label->text();
    EXPECT_TRUE(contestInfo.contains(S("(used for Cabrillo and EDI exports)"))) << contestInfo.join(u'|').toStdString();

    // Unchecking the UTC box frees the two edits.
    Check("chkSysUTC")->click();
    EXPECT_TRUE(Edit("edtOffset")->isEnabled());
    EXPECT_TRUE(Edit("edtSunOffset")->isEnabled());

    // OK writes the keys in their stored forms.
    Edit("edtSunOffset")->setText(S("1.25"));
    // Blanks and an exponent are accepted on input, but the number is stored in its plain form: "
    // 1e0 " becomes "1".
    Edit("edtOffset")->setText(S(" 1e0 "));
    Edit("edtGrayLineOffset")->setText(S("-2.00005"));
    // The key is not named after the check box: cb136kHz is stored as 137kHz, and chkLoTWQSLR
    // below as LOTWQSLR.
    Check("cb136kHz")->setChecked(true);
    Check("chkLoTWQSLR")->setChecked(true);
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("Program"), S("SunOffset"), QString()), S("1.25"));
    // The line colours are stored by name, while the colour of the selected QSO is written as a
    // decimal number.
    EXPECT_EQ(ConfigIni->ReadString(S("Program"), S("GraylineGCLineSPColor"), QString()), S("clYellow"));
    EXPECT_EQ(ConfigIni->ReadString(S("Program"), S("GraylineGCLineBEColor"), QString()), S("clRed"));
    EXPECT_EQ(ConfigIni->ReadString(S("Program"), S("QSOColor"), QString()), S("8388736"));
    EXPECT_FALSE(ConfigIni->ReadBool(S("Program"), S("SysUTC"), true));
    EXPECT_TRUE(ConfigIni->ReadBool(S("Bands"), S("137kHz"), false));
    EXPECT_TRUE(ConfigIni->ReadBool(S("Columns"), S("LOTWQSLR"), false));
    EXPECT_EQ(ConfigIni->ReadString(S("Fonts"), S("Grids_win"), QString()), S("Courier New 8"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("Fonts"), S("gSize_win"), 0), 8);
    // OK also passes the new settings to the running program, so dmUtils has them without a
    // restart.
    EXPECT_FALSE(dmUtils->SysUTC);
    EXPECT_EQ(ConfigIni->ReadString(S("Program"), S("offset"), QString()), S("1"));
    EXPECT_EQ(TFixed4(dmUtils->TimeOffset).ToString(), S("1.0000"));
    // Four decimals are kept, and a half is rounded away from zero: -2.00005 becomes -2.0001.
    // Rounding half to even would give -2.0000.
    EXPECT_EQ(TFixed4(dmUtils->GraylineOffset).ToString(), S("-2.0001"));
}

TEST_F(TPreferencesTest, LeavingTheGraylineEditsPutsBackTheirDefaults)
{
    struct TCase
    {
        // Left is the text expected in the edit once the focus has moved away from it.
        const char *Edit, *Typed, *Left;
        const char *Checked = nullptr; // another edit whose rule runs
    };
    // The cases stand on both sides of the limits. A step of 40 stays and 41 goes back to 0.1, as
    // do 0 and a text that is no number; fractions such as 0.5 are allowed. The divisor keeps 1
    // and 40 and otherwise returns to 10. The line width keeps 5 and returns to 2 for 0 and 6.
    const TCase cases[] = {
        {"edtGCStep", "0", "0.1"},          {"edtGCStep", "41", "0.1"},        {"edtGCStep", "40", "40"},
        {"edtGCStep", "x", "0.1"},          {"edtGCStep", "0.5", "0.5"},       {"edtGCPolarDivisor", "0", "10"},
        {"edtGCPolarDivisor", "41", "10"},  {"edtGCPolarDivisor", "40", "40"}, {"edtGCPolarDivisor", "1", "1"},
        {"edtGCLineWidth", "0", "2"},       {"edtGCLineWidth", "6", "2"},      {"edtGCLineWidth", "5", "5"},
        // Leaving the beam edits checks the divisor.
        {"edtGCBeamWidth", "3", "3", "edtGCPolarDivisor"},
    };
    Open();
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Edit) + " " + c.Typed);
        // The divisor gets its bad value by setText, without being left, so its own exit rule has
        // not run. Leaving the beam width has to correct it from 0 to 10, while the width of 3
        // stays as typed.
        if (c.Checked)
            Edit(c.Checked)->setText(S("0"));
        Leave(Edit(c.Edit), S(c.Typed));
        EXPECT_EQ(Edit(c.Edit)->text(), S(c.Left));
        if (c.Checked) {
            EXPECT_EQ(Edit(c.Checked)->text(), S("10"));
        }
    }
}

TEST_F(TPreferencesTest, LocatorAndOperatorEditsWhenLeft)
{
    Open();
    frmNewQSO->SetStatusPanelText(0, S("My Loc (CTRL+L): JO70FD"));
    QLineEdit *loc = Edit("edtLoc");
    loc->setFocus();
    loc->clear();
    // Real key events are used because the text is brought into its normal form while it is typed,
    // before the edit is left. The cursor check shows that this rewriting keeps the cursor at the
    // end, after the sixth character.
    QTest::keyClicks(loc, S("jn89ab"));
    EXPECT_EQ(loc->text(), dmUtils->NormalizeLocator(S("jn89ab")));
    EXPECT_EQ(loc->cursorPosition(), 6);
    const QString valid = loc->text();
    Edit("edtName")->setFocus();
    QApplication::processEvents();
    // A valid locator reaches the QSO window at once, before OK.
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): ") + valid);
    EXPECT_EQ(frmNewQSO->MyLocator, valid);

    loc->setFocus();
    // The first two letters of a locator go from A to R, so ZZ is invalid. The edit is emptied and
    // takes the focus back, and the QSO window keeps the last valid locator.
    loc->setText(S("ZZ99"));
    Edit("edtName")->setFocus();
    // The focus may come back later through the event loop, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(WaitFor([&] { return loc->hasFocus(); }));
    EXPECT_EQ(loc->text(), QString());
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): ") + valid);
    EXPECT_EQ(frmNewQSO->MyLocator, valid);

    // Blanks at both ends are removed and the letters become capitals.
    Leave(Edit("edtOperator"), S("  ok1abc/p "));
    EXPECT_EQ(Edit("edtOperator")->text(), S("OK1ABC/P"));
    // The QSO window keeps the locator it took even when the dialog is cancelled.
    ClickCancel();
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): ") + valid);
}

TEST_F(TPreferencesTest, DaysEditTakesOnlyDigits)
{
    Open();
    QLineEdit *days = Edit("edtRecetQSOs");
    days->setFocus();
    days->clear();
    QTest::keyClicks(days, S("1a2 3"));
    // The letter and the blank were dropped while typing. The text still reads 123 after this key,
    // so Backspace is not accepted either.
    QTest::keyClick(days, Qt::Key_Backspace);
    EXPECT_EQ(days->text(), S("123"));
}

TEST_F(TPreferencesTest, BrowserEditTakesAProgramFoundOnThePathOnly)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile program(bin.path() + S("/mybrowser"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The execute permission makes the file a program; a search along PATH passes over files
    // without it.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front and the old value stays behind it, so other programs are still
    // found. The variable belongs to the whole process and is therefore put back at the end.
    qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
    Open();
    const QString notFound = S(" is not found!\r\nCheck file name,\r\nor give full path.");
    struct TCase
    {
        const char *Typed;
        QString Left, Message;
    };
    // A name found on PATH is trimmed and replaced by its full path. An empty edit is accepted
    // without a message. Anything not found empties the edit and shows the box; the slash in the
    // third case makes it a different name although the program exists.
    const TCase cases[] = {
        {"  mybrowser ", program.fileName(), QString()},
        {"", QString(), QString()},
        {"mybrowser/", QString(), S("File:mybrowser/") + notFound},
        {"no-such-browser-here", QString(), S("File:no-such-browser-here") + notFound},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        // A fresh recorder for each case, so that a box from the case before can't be taken for
        // this one's. An empty Message in the table means that no box may appear.
        TMessageDlgRecorder boxes;
        Leave(Edit("edtWebBrowser"), S(c.Typed));
        EXPECT_EQ(Edit("edtWebBrowser")->text(), c.Left);
        EXPECT_EQ(boxes.Calls().empty() ? QString() : boxes.Last().Text, c.Message);
    }
    qputenv("PATH", oldPath);
}

TEST_F(TPreferencesTest, ProxyPasswordIsStoredProtectedOnly)
{
    // A value stored in clear by an older version is shown and stored
    // protected at the next OK.
    ConfigIni->WriteString(S("Program"), S("Passwd"), S("oldClearPass"));
    Open();
    EXPECT_EQ(Edit("edtPasswd")->text(), S("oldClearPass"));
    EXPECT_EQ(Edit("edtPasswd")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit("edtPasswd")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Edit("edtPasswd")), int('*'));
    ClickOK();
    // The stored text must be in the protected form and still give back the same password.
    const QString stored = ConfigIni->ReadString(S("Program"), S("Passwd"), QString());
    EXPECT_TRUE(IsProtectedText(stored)) << stored.toStdString();
    EXPECT_EQ(UnprotectText(stored), S("oldClearPass"));

    // This time the stored value is already protected, so the opening has to turn it back into
    // readable text for the edit.
    Open();
    EXPECT_EQ(Edit("edtPasswd")->text(), S("oldClearPass"));
    Edit("edtPasswd")->setText(S("n3wS3cret"));
    ClickOK();
    // Goes through all the .cfg files in the home folder, not just the one expected to hold the
    // key, and looks for both the old and the new password.
    for (const QString &file : QDir(dmData->HomeDir).entryList({S("*.cfg")}, QDir::Files)) {
        const QString text = FileText(dmData->HomeDir + file);
        EXPECT_FALSE(text.contains(S("n3wS3cret")) || text.contains(S("oldClearPass"))) << file.toStdString();
    }
    // The configuration is also kept as text in the database, so that copy is searched too. The
    // prefix HVKP1: marks a protected value.
    const QStringList config = Rows(S("select config_file from havrik_config"));
    ASSERT_EQ(config.size(), 1);
    EXPECT_FALSE(config[0].contains(S("n3wS3cret")));
    EXPECT_TRUE(config[0].contains(S("Passwd=HVKP1:")));

    // Protected under another computer's key: an empty field, no box.
    ConfigIni->WriteString(S("Program"), S("Passwd"), ProtectedElsewhere(S("foreign")));
    // Created before the dialog opens, because a message would come up during loading. A value
    // that can't be unprotected here is treated like a missing one.
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_EQ(Edit("edtPasswd")->text(), QString());
    EXPECT_TRUE(boxes.Calls().empty());
}
