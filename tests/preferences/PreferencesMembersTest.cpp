// The QTH profile, membership, ZIP-code, backup and viewer pages, the club
// settings dialog and the club and ZIP-code list loader.
#include "tests/preferences/PreferencesFixture.h"

#include "data/DatabaseBackend.h"
#include "data/dmData.h"
#include "preferences/PreferencesWidgets.h"
#include "preferences/frmClubSettings.h"
#include "preferences/frmLoadClub.h"
#include "qsl/dmMembership.h"
#include "spots/RbnLogCache.h"
#include "tests/support/LocalHttpServer.h"

#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Finds a child by object name and type. The check is an EXPECT because a gtest ASSERT can't be
// used in a function that returns a value; a wrong name is therefore reported, and the null
// pointer still goes back to the caller.
template <typename T> T *C(const QObject *owner, const char *name)
{
    T *child = owner->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Creates the folder first, since opening a QFile for writing doesn't create missing directories.
// An existing file is replaced. The content is flushed when f goes out of scope, so a loader
// started after this call reads all of it.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// ---- club settings dialog ----

TEST_F(TPreferencesTest, ClubSettingsShowDefaultsAndOkWritesEveryKey)
{
    TfrmClubSettings dialog(frmNewQSO);
    // The key is set before show() and selects the section: "Third" stands for ThirdClub in the
    // configuration, which is read further down.
    dialog.ClubKey = S("Third");
    dialog.show();
    EXPECT_EQ(C<QLineEdit>(&dialog, "edtNewInfo")->text(), S("New %s member! (%c #%n)"));
    EXPECT_EQ(C<QLineEdit>(&dialog, "edtAlreadyCmfInfo")->text(), S("Already confirmed %s member! (%c #%n)"));
    EXPECT_EQ(C<TColorBox>(&dialog, "cmbBandColor")->Selected(), 16711680);
    EXPECT_EQ(C<TColorBox>(&dialog, "cmbQSLColor")->Selected(), 16711935);
    EXPECT_EQ(C<QComboBox>(&dialog, "cmbClubFields")->currentText(), S("clubcall"));
    EXPECT_EQ(C<QComboBox>(&dialog, "cmbMainFields")->currentText(), S("call"));
    // The field to store has no default, so nothing is selected, unlike in the two boxes above.
    EXPECT_EQ(C<QComboBox>(&dialog, "cmbStoreFileds")->currentIndex(), -1);
    C<QLineEdit>(&dialog, "edtNewModeInfo")->setText(S("Mode %s for %c"));
    // The entry is looked up by its text. If it were missing, findText would give -1, the box
    // would lose its selection and the check of MainFields below would fail.
    C<QComboBox>(&dialog, "cmbMainFields")->setCurrentIndex(C<QComboBox>(&dialog, "cmbMainFields")->findText(S("county")));
    C<QComboBox>(&dialog, "cmbStoreFileds")->setCurrentIndex(C<QComboBox>(&dialog, "cmbStoreFileds")->findText(S("remarks")));
    C<QLineEdit>(&dialog, "edtStoreText")->setText(S("%s #%n"));
    C<TColorBox>(&dialog, "cmbAlreadyColor")->SetSelected(255);
    C<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList keys;
    ConfigIni->ReadSection(S("ThirdClub"), keys);
    // OK writes the whole section, including the values nobody touched, so the count is 14
    // although five controls were changed.
    EXPECT_EQ(keys.size(), 14) << keys.join(S(",")).toStdString();
    // What the club check and the rebuild read back.
    dmData->LoadClubSettings();
    // Number 3 belongs to the key "Third". ClubFields was not edited, so its value shows that a
    // default also gets through the file and back.
    const TClub club = dmData->GetClub(3);
    EXPECT_EQ(club.NewModeInfo, S("Mode %s for %c"));
    EXPECT_EQ(club.MainFields, S("county"));
    EXPECT_EQ(club.StoreFields, S("remarks"));
    EXPECT_EQ(club.StoreText, S("%s #%n"));
    EXPECT_EQ(club.AlreadyColor, 255);
    EXPECT_EQ(club.ClubFields, S("clubcall"));
}

TEST_F(TPreferencesTest, ClubSettingsEmptyValuesAndCancel)
{
    // Both keys exist but are empty. The main field then falls back to "call", while an empty
    // store field is a valid choice and stays unselected.
    ConfigIni->WriteString(S("FirstClub"), S("MainFields"), QString());
    ConfigIni->WriteString(S("FirstClub"), S("StoreFields"), QString());
    ConfigIni->WriteString(S("FirstClub"), S("NewInfo"), S("mine"));
    {
        // The inner block destroys this dialog before the second one is created, so the second
        // starts from the configuration alone.
        TfrmClubSettings dialog(frmNewQSO);
        dialog.ClubKey = S("First");
        dialog.show();
        EXPECT_EQ(C<QComboBox>(&dialog, "cmbMainFields")->currentText(), S("call"));
        EXPECT_EQ(C<QComboBox>(&dialog, "cmbStoreFileds")->currentIndex(), -1);
        C<QLineEdit>(&dialog, "edtNewInfo")->setText(S("edited"));
        // Button2 closes without storing: the edited text is dropped and the file keeps "mine".
        C<QPushButton>(&dialog, "Button2")->click();
    }
    EXPECT_EQ(ConfigIni->ReadString(S("FirstClub"), S("NewInfo"), QString()), S("mine"));
    TfrmClubSettings dialog(frmNewQSO);
    dialog.ClubKey = S("First");
    dialog.show();
    C<QPushButton>(&dialog, "btnOK")->click();
    // A missing key would give back the default "x". An empty result therefore means that the key
    // was written with an empty value.
    EXPECT_EQ(ConfigIni->ReadString(S("FirstClub"), S("StoreFields"), S("x")), QString());
    EXPECT_EQ(ConfigIni->ReadString(S("FirstClub"), S("MainFields"), QString()), S("call"));
}

// ---- list loader ----

class TLoadClubTest : public TPreferencesTest, public ::testing::WithParamInterface<int>
{
protected:
    // Backend takes the test parameter before the base SetUp runs, so that the setup already works
    // with the chosen engine. In the other order the parameter would come too late for it.
    void SetUp() override
    {
        Backend = GetParam();
        TPreferencesTest::SetUp();
    }
    // Runs the member loader directly, without showing the window or waiting for its timer, and
    // returns the text of its memo. SourceFile is copied after the load because the loader
    // replaces a bare file name with the full path it used. The number is the suffix of the table,
    // so "1" fills club1.
    QString Load(const QString &fileName, const QString &nr = S("1"))
    {
        TfrmLoadClub window(frmNewQSO);
        window.ClubNr = nr;
        window.SourceFile = fileName;
        window.LoadClubList();
        Source = window.SourceFile;
        return C<QPlainTextEdit>(&window, "mLoad")->toPlainText();
    }
    // The rows come back as texts with | between the columns. Sorting by call makes the order the
    // same on both engines.
    QStringList Members(const QString &table = S("club1"))
    {
        return Rows(S("SELECT clubcall, club_nr, fromdate, todate FROM ") + table + S(" ORDER BY clubcall"));
    }
    // Path the window held after the last Load().
    QString Source;
};

TEST_P(TLoadClubTest, MemberLinesBecomeRows)
{
    // The first two lines are the heading; members follow as call;number;from;to. Everything after
    // the call may be missing: OK1AB gets its own call as number, and absent dates become
    // 1945-01-01 and 2050-12-31. A lone "-" as end date also means 2050-12-31.
    WriteFile(dmData->MembersDir + S("agcw.txt"),
              "AGCW\nAGCW-DL\n"
              "OK1AA;7\n"
              "OK1AB\n"
              "OK1AC;3;2016-01-05;2016-02\n"
              "OK1AD;4;2010-00;2019-02\n"
              "OK1AE;5;2010-01-01;2015-00\n"
              "OK1AF;6;2010-01-01;2015-00-15\n"
              "OK1AG;8;2010-01-01;-\n");
    // Nine lines went in and seven are counted, because the two heading lines are not members.
    const QString memo = Load(S("agcw.txt"));
    EXPECT_TRUE(memo.endsWith(S("7 records converted"))) << memo.toStdString();
    EXPECT_EQ(Source, dmData->MembersDir + S("agcw.txt"));
    // Incomplete dates are filled up by their side of the range. A start of 2010-00 becomes
    // 2010-01-01. An end without a day takes the last day of its month, so 2016-02 gives the 29th
    // in a leap year and 2019-02 gives the 28th. Month 00 in an end date means December: 2015-00
    // becomes 2015-12-31, and 2015-00-15 keeps its day as 2015-12-15.
    EXPECT_EQ(Members(), (QStringList{S("OK1AA|7|1945-01-01|2050-12-31"), S("OK1AB|OK1AB|1945-01-01|2050-12-31"),
                                      S("OK1AC|3|2016-01-05|2016-02-29"), S("OK1AD|4|2010-01-01|2019-02-28"),
                                      S("OK1AE|5|2010-01-01|2015-12-31"), S("OK1AF|6|2010-01-01|2015-12-15"),
                                      S("OK1AG|8|2010-01-01|2050-12-31")}));
}

TEST_P(TLoadClubTest, PerUserFileWinsAndAHeaderOnlyListEmptiesTheTable)
{
    // The same file name in both folders, with a different member in each. A merge of the two
    // would show OK1ZZ beside OK1YY.
    WriteFile(dmData->ShareMembersDir + S("cwops.txt"), "CWops\nshared\nOK1ZZ;1\n");
    WriteFile(dmData->MembersDir + S("cwops.txt"), "CWops\nmine\nOK1YY;2\n");
    Load(S("cwops.txt"));
    EXPECT_EQ(Members(), QStringList{S("OK1YY|2|1945-01-01|2050-12-31")});
    // The table still holds OK1YY here. A list without members is a valid load, so the old row has
    // to go although no new one comes in.
    WriteFile(dmData->MembersDir + S("cwops.txt"), "CWops\nmine\n");
    const QString memo = Load(S("cwops.txt"));
    EXPECT_TRUE(memo.endsWith(S("0 records converted"))) << memo.toStdString();
    EXPECT_TRUE(Members().isEmpty());
    // With both copies gone, the message names the path in the shared folder, not the one in the
    // user's folder.
    QFile::remove(dmData->MembersDir + S("cwops.txt"));
    QFile::remove(dmData->ShareMembersDir + S("cwops.txt"));
    EXPECT_EQ(Load(S("cwops.txt")),
              S("Source file ") + dmData->ShareMembersDir + S("cwops.txt") + S(" does not exist!"));
}

// A bad date stops the load and keeps the previous members, even when a
// timer tries to commit another transaction on the connection meanwhile;
// the window cannot be closed while it loads.
TEST_P(TLoadClubTest, ABadDateKeepsThePreviousMembers)
{
    // This row is the witness for the rollback: a load empties the table first, so the row
    // survives only if that step is undone too.
    Exec(S("INSERT INTO club2 (club_nr,clubcall,fromdate,todate) VALUES ('1','OLD','2000-01-01','2001-01-01')"));
    QByteArray list = "FOC\nFirst Class CW\n";
    // 150 good lines come before the bad one, so the progress line for 100 records appears while
    // the transaction is open. The last line has a start date of "2010" without a month, which the
    // loader doesn't accept.
    for (int i = 0; i < 150; ++i)
        list += "OK1A" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\n";
    list += "OK1XX;99;2010;2012-01-01\n";
    WriteFile(dmData->MembersDir + S("foc.txt"), list);
    TfrmLoadClub window(frmNewQSO);
    window.ClubNr = S("2");
    window.SourceFile = S("foc.txt");
    // Keeps the window's own timer from starting the load after show(); the test calls the timer
    // method itself once everything is in place.
    window.tmrLoad->setInterval(60000);
    window.show();
    bool visibleAfterClose = false;
    bool otherCommitted = false;
    // Acts at the repaint after the first hundred rows, inside the load.
    QTimer meanwhile;
    // An interval of 0 makes the timer fire whenever events are processed. The load runs inside
    // one call, so the timer gets its turn only when the loader lets events through.
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, &window, [&] {
        if (!C<QPlainTextEdit>(&window, "mLoad")->toPlainText().contains(S("100 records ...")))
            return;
        // Stopped first, so that the part below runs once. A refused close() leaves the window
        // visible, which is what the flag records.
        meanwhile.stop();
        window.close();
        visibleAfterClose = window.isVisible();
        // One of the two calls has to throw, as the load holds a transaction on this connection.
        // The exception ends here because Qt doesn't support exceptions passing through its event
        // loop; otherCommitted then stays false.
        try {
            dmData->trQ1->StartTransaction();
            dmData->trQ1->Commit();
            otherCommitted = true;
        } catch (const std::exception &) {
        }
    });
    meanwhile.start();
    window.tmrLoadTimer();
    // A stopped timer proves that the attempt took place. Otherwise otherCommitted would be false
    // simply because nothing had been tried.
    EXPECT_FALSE(meanwhile.isActive());
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(otherCommitted);
    EXPECT_FALSE(window.Busy);
    const QStringList memo = C<QPlainTextEdit>(&window, "mLoad")->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(memo.size(), 5);
    // The memo ends with the reason, the rejected line and the count. The count is 0, not 150,
    // because the rows inserted before the error are taken back as well.
    EXPECT_EQ(memo.mid(memo.size() - 5), (QStringList{S("Wrong date to encode!"), S("Call: OK1XX"), S("Club nr: 99"),
                                                     S("From date: 2010"), S("0 records converted")}));
    EXPECT_EQ(Members(S("club2")), QStringList{S("OLD|1|2000-01-01|2001-01-01")});
    // The same close() that was refused during the load works now that Busy is false.
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_P(TLoadClubTest, ALoadDropsTheSpotCacheMembershipAnswers)
{
    WriteFile(dmData->MembersDir + S("hsc.txt"), "HSC\nHigh Speed Club\nOK1AA;1\n");
    // A differing version is enough; the test doesn't depend on the direction or the size of the
    // step.
    const quint32 before = dmData->RbnLogCache->Version();
    Load(S("hsc.txt"));
    EXPECT_NE(dmData->RbnLogCache->Version(), before);
}

TEST_P(TLoadClubTest, ZipCodeLists)
{
    // After the two heading lines comes the list of prefixes, which goes to the configuration and
    // not to the table. The line "single" has no separator: it counts as converted but gives no
    // row. That makes 1200 + 1 + 1 = 1202 records in the memo and 1201 rows in the table.
    QByteArray list = "USA\nUS counties\nK;W;N\nsingle\n";
    for (int i = 0; i < 1200; ++i)
        list += QByteArray::number(10000 + i) + ";County " + QByteArray::number(i) + ";extra\n";
    list += "99501;O'Brien\n";
    WriteFile(dmData->ZipCodeDir + S("usa.txt"), list);
    TfrmLoadClub window(frmNewQSO);
    window.LoadZip = true;
    // Number 2 selects both the table zipcode2 and the key SecondDXCC.
    window.ZipNr = 2;
    window.SourceFile = dmData->ZipCodeDir + S("usa.txt");
    window.LoadZipCodeList();
    EXPECT_TRUE(C<QPlainTextEdit>(&window, "mLoad")->toPlainText().endsWith(S("1202 records converted")))
        << C<QPlainTextEdit>(&window, "mLoad")->toPlainText().toStdString();
    EXPECT_EQ(ConfigIni->ReadString(S("ZipCode"), S("SecondDXCC"), QString()), S("K;W;N"));
    EXPECT_EQ(Rows(S("SELECT count(*) FROM zipcode2")).value(0), S("1201"));
    // The apostrophe has to survive the way into the SQL statement.
    EXPECT_EQ(Rows(S("SELECT county FROM zipcode2 WHERE zip = '99501'")).value(0), S("O'Brien"));
    // Row 499 has the code 10000 + 499. Its county comes without ";extra", so fields after the
    // second are ignored.
    EXPECT_EQ(Rows(S("SELECT county FROM zipcode2 WHERE zip = '10499'")).value(0), S("County 499"));
}

// The complete-log copy follows the ADIF backup switch only on a file-based log.
TEST_P(TLoadClubTest, CompleteLogCopyDefaultsFollowTheAdifBackup)
{
    // Only the ADIF backup keys are written. Path and compression of the complete copy take their
    // defaults from them on both engines, while the switch itself does so just on SQLite.
    ConfigIni->WriteBool(S("Backup"), S("Enable"), true);
    ConfigIni->WriteBool(S("Backup"), S("Compress"), false);
    ConfigIni->WriteString(S("Backup"), TdmUtils::PlatformKey(S("Path")), S("/srv/adif/"));
    Open();
    EXPECT_EQ(Check("chkFullBackup")->isChecked(), GetParam() == cBackendSqlite);
    EXPECT_EQ(Edit("edtFullBackupPath")->text(), S("/srv/adif/"));
    EXPECT_FALSE(Check("chkFullBackupCompress")->isChecked());
}

// Runs each TLoadClubTest case once per engine. The function supplies a readable end for the test
// name, Sqlite or MariaDb, in place of the parameter's index.
INSTANTIATE_TEST_SUITE_P(Engines, TLoadClubTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

TEST_F(TPreferencesTest, ZipLoadErrorRollsBackWithItsMessage)
{
    Exec(S("INSERT INTO zipcode1 (zip,county) VALUES ('00001','Old')"));
    // The trigger is in SQLite syntax, so this test is not one of the parameterized ones. It
    // refuses the code 99999 alone: the line before it is inserted normally and the error comes in
    // the middle of the load.
    Exec(S("CREATE TRIGGER refuse_zip BEFORE INSERT ON zipcode1 WHEN NEW.zip = '99999' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    WriteFile(dmData->ZipCodeDir + S("bad.txt"), "Bad\nlist\nOK\n12345;A\n99999;B\n");
    TfrmLoadClub window(frmNewQSO);
    window.LoadZip = true;
    window.ZipNr = 1;
    window.SourceFile = dmData->ZipCodeDir + S("bad.txt");
    window.LoadZipCodeList();
    // Stops the test if no box appeared, since Last() below needs a recorded call.
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("Can not import file to database!"))) << Boxes.Last().Text.toStdString();
    EXPECT_TRUE(Boxes.Last().Text.contains(S("refused")));
    // Neither 12345, which had been inserted, nor the emptying of the table may remain.
    EXPECT_EQ(Rows(S("SELECT zip, county FROM zipcode1")), QStringList{S("00001|Old")});
}

// ---- the pages ----

TEST_F(TPreferencesTest, NewSettingsShowTheDefaults)
{
    Open();
    EXPECT_FALSE(Check("chkUseProfiles")->isChecked());
    // The group follows the check box above it, so without profiles its controls can't be used.
    EXPECT_FALSE(Child<QGroupBox>("gbProfiles")->isEnabled());
    EXPECT_TRUE(Check("chkProfileLocator")->isChecked());
    EXPECT_TRUE(Check("chkProfileQTH")->isChecked());
    EXPECT_FALSE(Check("chkProfileRig")->isChecked());
    EXPECT_FALSE(Check("chkEnableBackup")->isChecked());
    EXPECT_EQ(Edit("edtBackupPath")->text(), dmData->DataDir);
    EXPECT_TRUE(Check("chkCompressBackup")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("rgBackupType0")->isChecked());
    EXPECT_FALSE(Check("chkAskBackup")->isChecked());
    EXPECT_FALSE(Check("chkFullBackup")->isChecked());
    EXPECT_EQ(Edit("edtFullBackupPath")->text(), dmData->DataDir);
    EXPECT_FALSE(Check("chkFullBackupLast")->isChecked());
    EXPECT_TRUE(Check("chkFullBackupCompress")->isChecked());
    for (const char *date : {"edtClub1Date", "edtClub3Date", "edtClub5Date"})
        EXPECT_EQ(Edit(date)->text(), S("1945-01-01")) << date;
    for (const char *pos : {"rgFirstZipPos0", "rgSecondZipPos0", "rgThirdZipPos0"})
        EXPECT_TRUE(Child<QRadioButton>(pos)->isChecked()) << pos;
    EXPECT_TRUE(Check("chkIntQSLViewer")->isChecked());
    // Cancel and not OK: values stored here would take the place of the defaults which the second
    // opening has to show.
    ClickCancel();

    // On a file-based log the complete copy follows the ADIF backup switch.
    ConfigIni->WriteBool(S("Backup"), S("Enable"), true);
    // Type 1 of the ADIF backup is also the source of the "last" switch of the complete copy,
    // which was off above.
    ConfigIni->WriteInteger(S("Backup"), S("BackupType"), 1);
    Open();
    EXPECT_TRUE(Check("chkFullBackup")->isChecked());
    EXPECT_TRUE(Check("chkFullBackupLast")->isChecked());
}

TEST_F(TPreferencesTest, ProfileDescriptionFlagsRefillTheListAndKeepTheChoice)
{
    Exec(S("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (1, 'JO70FD', 'Prague', 'IC-7300', '', 1)"));
    Exec(S("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (2, 'JN89AA', 'Brno', 'FT-991', '', 1)"));
    // The choice is stored as the nr of the profile, and the text of the list entry begins with
    // the same number.
    ConfigIni->WriteInteger(S("Profiles"), S("Selected"), 2);
    Open();
    auto *combo = Child<QComboBox>("cmbProfiles");
    const QString before = combo->currentText();
    ASSERT_TRUE(before.startsWith(S("2"))) << before.toStdString();
    EXPECT_TRUE(before.contains(S("JN89AA")));
    // This click has to come first. It enables the group, and click() on a disabled button does
    // nothing, so the locator flag could not be changed before it.
    Check("chkUseProfiles")->click();
    EXPECT_TRUE(Child<QGroupBox>("gbProfiles")->isEnabled());
    // The flag is on by default, so the click turns it off. The list is filled again with shorter
    // descriptions, and profile 2 must still be the current entry.
    Check("chkProfileLocator")->click();
    EXPECT_TRUE(combo->currentText().startsWith(S("2")));
    EXPECT_FALSE(combo->currentText().contains(S("JN89AA")));
    EXPECT_LT(combo->currentText().size(), before.size());
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadInteger(S("Profiles"), S("Selected"), 0), 2);
    EXPECT_FALSE(ConfigIni->ReadBool(S("Profiles"), S("Locator"), true));
    EXPECT_TRUE(ConfigIni->ReadBool(S("Profiles"), S("Use"), false));
}

TEST_F(TPreferencesTest, MembershipPageLoadsAGlobalListAndListsItLocally)
{
    WriteFile(dmData->ShareMembersDir + S("hsc.txt"), "HSC\nHigh Speed Club\nOK1AA;1\nOK1AB;2\n");
    QFile::remove(dmData->MembersDir + S("hsc.txt"));
    // Called with the loader window that the button opens, so the test can operate it without a
    // user. The interval of 0 starts the load at once.
    TfrmPreferences::OnLoadWindow = [](TfrmLoadClub *window) {
        window->tmrLoad->setInterval(0);
        auto *closer = new QTimer(window);
        QObject::connect(closer, &QTimer::timeout, window, [window] {
            // Both conditions are needed. Busy is false before the load starts too, and the memo
            // check keeps the window from being closed at that point.
            if (!window->Busy && !C<QPlainTextEdit>(window, "mLoad")->toPlainText().isEmpty())
                window->close();
        });
        closer->start(20);
    };
    Open();
    auto *combo = Child<QComboBox>("cmbSecondClub");
    const int global = combo->findText(S("HSC;High Speed Club"));
    // The entry stands below the global heading, which shows that the file in the shared folder
    // was listed. The copy in the user's folder was removed above for this.
    ASSERT_GT(global, combo->findText(S("--- Global files ---")));
    combo->setCurrentIndex(global);
    Child<QPushButton>("btnLoadSecond")->click();
    EXPECT_EQ(Rows(S("SELECT count(*) FROM club2")).value(0), S("2"));
    // Loading a global list copies it to the user's folder. The box is then filled again, and the
    // same text has to be selected under the local heading; the global heading may be gone if no
    // file is left for it.
    EXPECT_TRUE(QFile::exists(dmData->MembersDir + S("hsc.txt")));
    const int local = combo->findText(S("--- Local files ---"));
    ASSERT_GE(local, 0);
    EXPECT_EQ(combo->currentText(), S("HSC;High Speed Club"));
    EXPECT_GT(combo->currentIndex(), local);
    const int globalHeading = combo->findText(S("--- Global files ---"));
    EXPECT_TRUE(globalHeading < 0 || combo->currentIndex() < globalHeading);

    // A heading chosen: nothing loads.
    Exec(S("DELETE FROM club2"));
    // The table was emptied just before. With the two old rows still there, a count could not tell
    // a skipped load from a repeated one.
    combo->setCurrentIndex(local);
    Child<QPushButton>("btnLoadSecond")->click();
    EXPECT_EQ(Rows(S("SELECT count(*) FROM club2")).value(0), S("0"));
}

TEST_F(TPreferencesTest, UpdateNowStoresTheClubsAndStartsOneCheck)
{
    // A local server stands in for the membership host and gives the same answer to each request,
    // so the number of requests can be counted without using the network.
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {}, "ERR"};
    });
    ConfigIni->WriteString(S("Clubs"), S("MembershipHost"), http.BaseUrl());
    WriteFile(dmData->MembersDir + S("agcw.txt"), "AGCW\nAGCW-DL\nOK1AA\n");
    Open();
    auto *combo = Child<QComboBox>("cmbFirstClub");
    // The entry is made of the two heading lines of the file, joined by a semicolon.
    combo->setCurrentIndex(combo->findText(S("AGCW;AGCW-DL")));
    Check("chkCheckMembershipUpdate")->setChecked(true);
    Child<QPushButton>("btnForceMembershipUpdate")->click();
    // The check runs in the background. The requests are counted after it has ended, or a second
    // one could be missed.
    EXPECT_TRUE(WaitFor([] { return !dmMembership->CheckRunning(); }, 10000));
    EXPECT_EQ(http.Requests().size(), 1u);
    // The dialog is cancelled, so the values read below were stored by the update button and not
    // by OK.
    ClickCancel();
    EXPECT_EQ(ConfigIni->ReadString(S("Clubs"), S("First"), QString()), S("AGCW;AGCW-DL"));
    EXPECT_TRUE(ConfigIni->ReadBool(S("Clubs"), S("CheckForUpdate"), false));
}

TEST_F(TPreferencesTest, BackupFolderAndHtmlViewerOnOk)
{
    Open();
    // The missing slash at the end is added when the folder is stored. An empty folder stays empty
    // and doesn't become "/"; the default "x" below tells this from a missing key.
    Edit("edtBackupPath")->setText(S("/srv/logs"));
    Edit("edtBackupPath1")->clear();
    // A bare program name is refused when the edit is left: the field is emptied and the label
    // asks for a full path. OK then finds an empty viewer and stores the system's default browser
    // instead.
    Leave(Edit("edtHtmlFiles"), S("firefox"));
    EXPECT_TRUE(Edit("edtHtmlFiles")->text().isEmpty());
    EXPECT_EQ(Child<QLabel>("Label17")->text(), S("NOTE: You have to give full path for program file names!"));
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("Backup"), TdmUtils::PlatformKey(S("Path")), QString()), S("/srv/logs/"));
    EXPECT_EQ(ConfigIni->ReadString(S("Backup"), TdmUtils::PlatformKey(S("Path1")), S("x")), QString());
    EXPECT_EQ(ConfigIni->ReadString(S("ExtView"), TdmUtils::PlatformKey(S("html")), QString()),
              dmUtils->SystemDefaultBrowser());
}

} // namespace
