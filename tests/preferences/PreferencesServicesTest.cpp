// The LoTW/eQSL, online log, callbook and fldigi/WSJT-X pages: defaults of
// a new settings file, the question of the ignore options, the browse
// buttons and the service passwords, kept protected and out of every log.
#include "tests/preferences/PreferencesFixture.h"

#include "core/DebugLog.h"
#include "data/dmData.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Erasing these sections makes the settings look new to the pages tested here.
const char *const cServiceSections[] = {"LoTW", "OnlineLog", "CallBook", "fldigi", "wsjt", "n1mm"};

} // namespace

TEST_F(TPreferencesTest, NewSettingsShowTheServiceDefaults)
{
    for (const char *section : cServiceSections)
        ConfigIni->EraseSection(S(section));
    Open();
    // Every upload service starts switched off, and the fields belonging to them are disabled as a
    // result.
    for (const char *off : {"chkZoUpEnabled", "chkClUpEnabled", "chkHrUpEnabled", "chkUdUpEnabled", "chkIgnoreEdit",
                            "chkRunFldigi", "cgLimit0"})
        EXPECT_FALSE(Check(off)->isChecked()) << off;
    for (const char *name : {"chkZoupOnline", "cmbZoColor", "edtClUserName", "edtClPasswd", "edtClApiKey",
                             "chkClUpOnline", "edtHrUserName", "edtHrCode", "cmbHrColor", "edtUdAddress", "chkUdIncExch",
                             "cmbUdColor"})
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
    for (const char *on : {"rbZorvan", "rgFreqFrom1", "rgModeFrom1", "rgRSTFrom0", "rgWsjtFreqFrom1", "rgWsjtModeFrom1"})
        EXPECT_TRUE(Child<QRadioButton>(on)->isChecked()) << on;
    const std::pair<const char *, const char *> edits[] = {
        {"edtWsjtPort", "2237"}, {"edtADIFPort", "2333"}, {"edtFldigiPort", "7362"}, {"edtDefaultFreq", "3.600"},
        {"edtDefaultRST", "599"}, {"edteQSLViewAddr", "https://www.eqsl.cc/qslcard/GeteQSL.cfm"},
        {"edtClubLogUrl", "https://clublog.org/realtime.php"}};
    for (const auto &[name, text] : edits)
        EXPECT_EQ(Edit(name)->text(), S(text)) << name;
    EXPECT_EQ(Child<QComboBox>("cmbDefaultMode")->currentText(), S("RTTY"));
    EXPECT_EQ(Child<QComboBox>("cmbWsjtDefaultMode")->currentText(), S("FT8"));
    EXPECT_FALSE(Child<QComboBox>("cmbWsjtDefaultMode")->isEditable());
    EXPECT_EQ(Child<QDateEdit>("DateEditLoc")->date(), QDate(1900, 1, 1));
    // Ticking one service frees its own fields and leaves those of the others disabled, as the two
    // checks that follow show.
    Check("chkClUpEnabled")->setChecked(true);
    EXPECT_TRUE(Edit("edtClApiKey")->isEnabled() && Child<QComboBox>("cmbClColor")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("cmbZoColor")->isEnabled());
    // Switched off again, so that OK saves the page with its defaults.
    Check("chkClUpEnabled")->setChecked(false);
    Child<QRadioButton>("rbQRZCQ")->setChecked(true);
    ClickOK();
    // The page was never edited here, so these values show that OK writes the defaults out and
    // does not leave the keys missing.
    EXPECT_EQ(ConfigIni->ReadString(S("wsjt"), S("port"), QString()), S("2237"));
    EXPECT_EQ(ConfigIni->ReadString(S("wsjt"), S("wb4calldate"), QString()), S("1900-01-01"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("fldigi"), S("freq"), 0), 1);
    EXPECT_EQ(ConfigIni->ReadInteger(S("OnlineLog"), S("ZoColor"), 0), 16711680);
    EXPECT_EQ(ConfigIni->ReadInteger(S("LoTW"), S("BckColor"), 0), 12639424);
    EXPECT_TRUE(ConfigIni->ReadBool(S("CallBook"), S("QRZCQ"), false));
    // The fallback is the opposite of the expected value, so a key that cannot be found would fail
    // the check. The same holds for the line above.
    EXPECT_FALSE(ConfigIni->ReadBool(S("Callbook"), S("Zorvan"), true));
    // Opening again shows that the choice is read back from the settings and not just left over in
    // the old dialog.
    Open();
    EXPECT_TRUE(Child<QRadioButton>("rbQRZCQ")->isChecked());
}

TEST_F(TPreferencesTest, IgnoreOptionsAskOnlyWhenTheOperatorTicksThem)
{
    // Stored as ticked, so that opening the dialog has to tick the box from code. That must not
    // raise the question.
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreEdit"), true);
    // The answers are used up in order: No and Yes for the first box, No for the second one.
    TMessageDlgRecorder boxes({mrNo, mrYes, mrNo});
    Open();
    EXPECT_TRUE(Check("chkIgnoreEdit")->isChecked());
    EXPECT_TRUE(boxes.Calls().empty());
    // A widget on a hidden page cannot take the focus, so the page is brought to the front first.
    Pages()->setCurrentWidget(Child<QWidget>("tabOnlineLog"));
    QCheckBox *box = Check("chkIgnoreEdit");
    // click() does not move the focus as a real mouse click would, so the test sets it. The focus
    // may arrive only after some events have run, hence the wait.
    box->setFocus();
    ASSERT_TRUE(WaitFor([box] { return box->hasFocus(); }));
    box->click(); // unticked: nothing asked
    EXPECT_TRUE(boxes.Calls().empty());
    // The box goes from ticked to unticked to ticked with these two clicks, and only the second
    // one asks.
    box->click(); // ticked, No
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, S("Question ..."));
    EXPECT_EQ(boxes.Last().Text, S("Using this option MAY GIVE UNEXPECTED RESULTS\r\nif you use MORE THAN ONE ONLINE "
                                   "LOG\r\n\r\nAre you SURE you want to check this?"));
    // Answering No takes the tick away again.
    EXPECT_FALSE(box->isChecked());
    box->click(); // ticked, Yes
    EXPECT_TRUE(box->isChecked());
    // The other two ask the same question.
    QCheckBox *qsl = Check("chkIgnoreQSL");
    qsl->setFocus();
    ASSERT_TRUE(WaitFor([qsl] { return qsl->hasFocus(); }));
    qsl->click();
    // Two questions from the first box and one from this.
    EXPECT_EQ(boxes.Calls().size(), 3u);
    EXPECT_FALSE(qsl->isChecked());
}

TEST_F(TPreferencesTest, BrowseButtonsTakeOnlyAFileThatExists)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString fldigi = bin.filePath(S("fldigi"));
    const QString wsjtx = bin.filePath(S("wsjtx"));
    // Empty files are enough, since only their existence matters. Each one is closed when its
    // QFile goes out of scope.
    for (const QString &name : {fldigi, wsjtx}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Chooses the file in the open dialog; vanish deletes it right after.
    auto browse = [this](const char *button, const QString &file, bool vanish) {
        // The timer's lambda fills this by reference. That works because click() does not return
        // until the modal dialog has closed, so the lambda has finished before the title is
        // returned.
        QString title;
        // Has to be queued before the click: once the dialog is open, only its own event loop
        // runs, and the timer fires in there.
        QTimer::singleShot(0, [&] {
            WaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; });
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // In a lambda this leaves only the lambda and not the whole test, but it does keep the
            // null pointer from being used.
            ASSERT_NE(dlg, nullptr);
            title = dlg->windowTitle();
            // Typed as the operator does; the list may still be loading.
            dlg->findChild<QLineEdit *>(S("fileNameEdit"))->setText(file);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, it still runs the file dialog's version. The page's code goes on only after
            // this lambda returns, so a file removed below is already gone when the page looks for
            // it.
            static_cast<QDialog *>(dlg)->accept();
            if (vanish)
                QFile::remove(file);
        });
        Child<QPushButton>(button)->click();
        return title;
    };
    Open();
    TMessageDlgRecorder boxes;
    EXPECT_EQ(browse("btnFldigiPath", fldigi, false), S("Locate fldigi binary ..."));
    EXPECT_EQ(Edit("edtFldigiPath")->text(), fldigi);
    EXPECT_EQ(browse("btnWsjtPath", wsjtx, false), S("Locate wsjtx binary ..."));
    EXPECT_EQ(Edit("edtWsjtPath")->text(), wsjtx);
    EXPECT_TRUE(boxes.Calls().empty());
    // The dialog accepts the file while it still exists, then it disappears. This reaches the
    // page's own check, which must report it and leave the earlier path in the field.
    browse("btnWsjtPath", fldigi, true);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("File not found!"));
    EXPECT_EQ(Edit("edtWsjtPath")->text(), wsjtx);
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("wsjt"), S("path_win"), QString()), wsjtx);
}

TEST_F(TPreferencesTest, ServicePasswordsAreStoredProtectedAndNeverLogged)
{
    struct TSecret
    {
        // The name of the edit field, and the section and key where its value is stored.
        const char *Edit, *Section, *Key;
    };
    const TSecret secrets[] = {
        {"edtLoTWPass", "LoTW", "LoTWPass"},          {"edteQSLPass", "LoTW", "eQSLPass"},
        {"edtCbZorvanPass", "CallBook", "CbZorvanPass"}, {"edtCbQRZPass", "CallBook", "CbQRZPass"},
        {"edtCbQRZCQPass", "CallBook", "CbQRZCQPass"}, {"edtZoPasswd", "OnlineLog", "ZoPasswd"},
        {"edtClPasswd", "OnlineLog", "ClPasswd"},       {"edtHrCode", "OnlineLog", "HrCode"},
        {"edtClApiKey", "OnlineLog", "ClApiKey"},
    };
    // Each value contains its key, for example "Pw-HrCode-7f3", so no two fields share one. A
    // value saved under the wrong key would be noticed.
    auto typed = [](const TSecret &s) { return S("Pw-") + S(s.Key) + S("-7f3"); };
    // Clear values from an older file are shown and used.
    ConfigIni->WriteString(S("OnlineLog"), S("HrCode"), S("oldClearCode"));
    ConfigIni->WriteString(S("CallBook"), S("CbQRZPass"), S("oldClearQrz"));
    // Raised before the first Open(), so that loading and saving the passwords is covered with
    // debug output turned up. It is set back to 0 after the last save.
    dmData->DebugLevel = 3;
    ::testing::internal::CaptureStdout();
    Open();
    EXPECT_EQ(Edit("edtHrCode")->text(), S("oldClearCode"));
    EXPECT_EQ(Edit("edtCbQRZPass")->text(), S("oldClearQrz"));
    for (const TSecret &s : secrets) {
        QLineEdit *edit = Edit(s.Edit);
        // The field hides its text and the style supplies an asterisk as the mask character.
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << s.Edit;
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), int('*')) << s.Edit;
    }
    ClickOK();
    // Entries 3 and 7 are CbQRZPass and HrCode, the two stored in clear above. Reordering the
    // table would break this. Neither field was edited, so OK alone must have turned them into
    // protected text.
    for (const TSecret &s : {secrets[3], secrets[7]}) {
        const QString stored = ConfigIni->ReadString(S(s.Section), S(s.Key), QString());
        EXPECT_TRUE(IsProtectedText(stored)) << s.Key;
    }
    EXPECT_EQ(UnprotectText(ConfigIni->ReadString(S("OnlineLog"), S("HrCode"), QString())), S("oldClearCode"));

    // The second round types a new value into every field, so that all nine go through saving.
    Open();
    for (const TSecret &s : secrets)
        Edit(s.Edit)->setText(typed(s));
    ClickOK();
    // Ends the capture begun before the first Open(), so the text covers both rounds. It can be
    // fetched only once.
    const QString console = QString::fromStdString(::testing::internal::GetCapturedStdout());
    dmData->DebugLevel = 0;
    // Collects every place a password could end up: the console, the debug log, the settings files
    // and the copy of the settings in the database.
    QStringList texts{console, FileText(DebugLogFileName())};
    // The file name is appended to HomeDir as it is, so HomeDir has to end with a separator.
    for (const QString &file : QDir(dmData->HomeDir).entryList({S("*.cfg")}, QDir::Files))
        texts << FileText(dmData->HomeDir + file);
    const QStringList config = Rows(S("select config_file from havrik_config"));
    // Fatal, because the row is indexed right after.
    ASSERT_EQ(config.size(), 1);
    texts << config[0];
    for (const TSecret &s : secrets) {
        SCOPED_TRACE(s.Key);
        // The old clear values are searched for too: after saving they must not remain in any of
        // these texts.
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(typed(s)) || text.contains(S("oldClear")));
        const QString stored = ConfigIni->ReadString(S(s.Section), S(s.Key), QString());
        EXPECT_TRUE(IsProtectedText(stored));
        EXPECT_EQ(UnprotectText(stored), typed(s));
    }
    // Shows that the database copy does hold the key, in its protected form. Without this, an
    // empty copy would pass the search above.
    EXPECT_TRUE(config[0].contains(S("ClApiKey=HVKP1:")));

    // Protected under another computer's key: an empty field, no box, and
    // OK stores the rest.
    ConfigIni->WriteString(S("LoTW"), S("LoTWPass"), ProtectedElsewhere(S("foreign")));
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_EQ(Edit("edtLoTWPass")->text(), QString());
    // The password next to it still opens, so one unreadable value does not affect the others.
    EXPECT_EQ(Edit("edteQSLPass")->text(), typed(secrets[1]));
    Edit("edtLoTWName")->setText(S("N0CALL"));
    ClickOK();
    EXPECT_TRUE(boxes.Calls().empty());
    // The dialog has closed, so the unreadable password did not hold up OK.
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(ConfigIni->ReadString(S("LoTW"), S("LoTWName"), QString()), S("N0CALL"));
    EXPECT_EQ(UnprotectText(ConfigIni->ReadString(S("LoTW"), S("LoTWPass"), QString())), QString());
}
