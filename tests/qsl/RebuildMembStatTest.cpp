// The rebuild of club numbers on both engines: the clear and the fill within
// the membership dates and the since date, the store text, the upload
// journal, the one transaction, and the refused join fields.
#include "core/MyIni.h"
#include "qsl/frmRebuildMembStat.h"
#include "tests/qsl/QslImportFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fills club numbers into the log through the rebuild window, as a user would: clubs are set up in
// the settings, members and QSOs are inserted, and Rebuild ticks the clubs and presses the start
// button. The settings must be written before Rebuild, which loads them ahead of making the
// window. Results are read from the QSO rows, the recorded boxes and the window's last label. A
// separate test checks the store text's SQL without a log.
class TRebuildMembStatTest : public TQslImportTest
{
protected:
    // The header holds the short name and the description, parted by a semicolon. It goes to the
    // common Clubs section, while the other three values go to a section of the club's own.
    void SetClub(int slot, const QString &header, const QString &storeFields = QString(),
                 const QString &storeText = QString(), const QString &mainFields = QStringLiteral("call"))
    {
        ConfigIni->WriteString(S("Clubs"), ClubSlotKey(slot), header);
        const QString section = ClubSlotKey(slot) + S("Club");
        ConfigIni->WriteString(section, S("StoreFields"), storeFields);
        ConfigIni->WriteString(section, S("StoreText"), storeText);
        ConfigIni->WriteString(section, S("MainFields"), mainFields);
    }
    // The slot selects the table, so slot 2 writes to club2. The values are placed between quotes
    // as they are and must not contain an apostrophe.
    void Member(int slot, const char *nr, const char *call, const char *from, const char *to)
    {
        Exec(QStringLiteral("INSERT INTO club%1 (club_nr,clubcall,fromdate,todate) VALUES ('%2','%3','%4','%5')")
                 .arg(slot)
                 .arg(QLatin1String(nr), QLatin1String(call), QLatin1String(from), QLatin1String(to)));
    }
    // The time is the same for each QSO, so tests tell the rows apart by date and call.
    void Q(const char *call, const char *date, const char *award = "", const char *club2 = "")
    {
        Qso(QLatin1String(call), QLatin1String(date), S("10:00"), S("20M"), S("CW"), S("idcall,award,club_nr2"),
            QStringLiteral("'%1','%2','%3'").arg(QLatin1String(call), QLatin1String(award), QLatin1String(club2)));
    }
    // Runs the window on the given clubs and their since dates.
    void Rebuild(const QList<QPair<int, QString>> &clubs)
    {
        Quiet([&] { Dm->LoadClubSettings(); });
        TfrmRebuildMembStat window;
        window.show();
        for (const auto &c : clubs) {
            window.findChild<QCheckBox *>(QStringLiteral("chkRebClub%1").arg(c.first))->setChecked(true);
            window.findChild<QLineEdit *>(QStringLiteral("edtSince%1").arg(c.first))->setText(c.second);
        }
        Quiet([&] { window.findChild<QPushButton *>(S("btnStart"))->click(); });
        // The window ends with this method, so its label is copied for the checks that follow.
        Info = window.findChild<QLabel *>(S("lblInfo"))->text();
    }
    QStringList Qsos() { return Rows(S("SELECT callsign, qsodate, club_nr1, club_nr2, award FROM havrik_main ORDER BY qsodate, callsign")); }

    TMessageDlgRecorder Boxes;
    QString Info;
};

TEST_P(TRebuildMembStatTest, ClubNumbersAndStoreTextWithinTheDates)
{
    // The apostrophes in both names check that the text is quoted properly when it becomes part of
    // the SQL.
    SetClub(2, S("O'Club;It's club"), S("award"), S("%S member %n (%C) of %l"));
    Member(2, "12", "OK1AA", "2015-01-01", "2020-12-31");
    Member(2, "13", "OK1AB", "2010-01-01", "2014-12-31");
    // Within the membership but before the since date 2016-03-01: the old number is cleared and no
    // new one is filled in.
    Q("OK1AA", "2016-02-01", "", "OLD");
    // Inside both limits, so it gets number 12 and the full store text.
    Q("OK1AA", "2017-01-01");
    // Gets the number too, but its award field is not empty and so keeps its text.
    Q("OK1AA", "2018-01-01", "keep");
    // After the membership ended on 2020-12-31, so nothing is filled in.
    Q("OK1AA", "2021-06-01");
    // This membership ended in 2014, so the 13 already in the QSO is taken out.
    Q("OK1AB", "2017-01-01", "", "13");
    Rebuild({{2, S("2016-03-01")}});
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Info, S("Done ..."));
    EXPECT_EQ(Qsos(), (QStringList{S("OK1AA|2016-02-01|||"),
                                   S("OK1AA|2017-01-01||12|O'Club member 12 (OK1AA) of It's club"),
                                   S("OK1AB|2017-01-01|||"), S("OK1AA|2018-01-01||12|keep"),
                                   S("OK1AA|2021-06-01|||")}));
}

TEST_P(TRebuildMembStatTest, NotUploadKeepsTheJournalEmpty)
{
    ConfigIni->WriteBool(S("OnlineLog"), S("ClUp"), true);
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    SetClub(1, S("AB;AB club"));
    Member(1, "7", "OK1AA", "2000-01-01", "2030-12-31");
    Q("OK1AA", "2017-01-01");
    const QString before = Rows(S("SELECT count(*) FROM log_changes")).value(0);
    ConfigIni->WriteBool(S("Clubs"), S("NotUpload"), true);
    Rebuild({{1, S("2010-01-01")}});
    EXPECT_EQ(Rows(S("SELECT club_nr1 FROM havrik_main")), QStringList{S("7")});
    EXPECT_EQ(Rows(S("SELECT count(*) FROM log_changes")).value(0), before);
    // The journal must stay still without the triggers being lost, or later changes to the log
    // would go unrecorded.
    EXPECT_TRUE(Dm->OnlineLogTriggersExist());

    ConfigIni->WriteBool(S("Clubs"), S("NotUpload"), false);
    // The new number gives the second run a real change to write, so the journal has to grow once
    // NotUpload is off.
    Exec(S("UPDATE club1 SET club_nr = '8'"));
    Rebuild({{1, S("2010-01-01")}});
    EXPECT_NE(Rows(S("SELECT count(*) FROM log_changes")).value(0), before);
}

// An error in club 3 takes back clubs 1 and 2; a join field outside the
// dialog's lists never reaches SQL.
TEST_P(TRebuildMembStatTest, ErrorsRollBackTheWholeRun)
{
    SetClub(1, S("A;A club"));
    SetClub(2, S("B;B club"));
    SetClub(3, S("C;C club"));
    Member(1, "1", "OK1AA", "2000-01-01", "2030-12-31");
    Member(2, "2", "OK1AA", "2000-01-01", "2030-12-31");
    Q("OK1AA", "2017-01-01", "", "OLD");
    Exec(S("DROP TABLE club3"));
    Rebuild({{1, S("2010-01-01")}, {2, S("2010-01-01")}, {3, S("2010-01-01")}});
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, S("Error..."));
    // The label reads the same after an error as after success, so only the box tells them apart.
    EXPECT_EQ(Info, S("Done ..."));
    // The empty first number and the OLD in the second show that the work on clubs 1 and 2,
    // clearing included, was undone.
    EXPECT_EQ(Qsos(), QStringList{S("OK1AA|2017-01-01||OLD|")});

    // The first is a real column of the log and is refused all the same, so being a column is not
    // enough.
    for (const char *bad : {"callsign", "idcall = idcall OR 1"}) {
        SetClub(2, S("B;B club"), QString(), QString(), QLatin1String(bad));
        Rebuild({{2, S("2010-01-01")}});
        EXPECT_TRUE(Boxes.Last().Text.contains(QLatin1String(bad))) << Boxes.Last().Text.toStdString();
        EXPECT_EQ(Qsos(), QStringList{S("OK1AA|2017-01-01||OLD|")}) << bad;
    }
    // The field to store into is checked as well, and the box names the refused text.
    SetClub(2, S("B;B club"), S("remarks; DROP TABLE x"), S("t"));
    Rebuild({{2, S("2010-01-01")}});
    EXPECT_TRUE(Boxes.Last().Text.contains(S("remarks; DROP TABLE x"))) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Qsos(), QStringList{S("OK1AA|2017-01-01||OLD|")});
}

TEST(TRebuildStoreText, LiteralsAndColumnsOfTheStoreText)
{
    TClub club;
    club.Name = S("AB");
    club.Description = S("A'B");
    club.StoreText = S("%s member %n");
    // Fixed text and the club name merge into one literal, and only the member number stays a
    // column.
    EXPECT_EQ(TfrmRebuildMembStat::StoreTextSql(club), S("CONCAT('AB member ',c.club_nr)"));
    club.StoreText = S("%L");
    // With no column in the text there is no CONCAT, and the apostrophe is doubled. The letter
    // after the percent sign may be of either case.
    EXPECT_EQ(TfrmRebuildMembStat::StoreTextSql(club), S("'A''B'"));
    // A long literal must come through uncut.
    club.StoreText = QString(300, u'x') + S("%c");
    EXPECT_EQ(TfrmRebuildMembStat::StoreTextSql(club),
              S("CONCAT('") + QString(300, u'x') + S("',havrik_main.callsign)"));
}

// Runs the fixture's tests for each engine; the plain TEST above is outside it and runs once.
HAVRIK_DATA_MODULE_ENGINES(TRebuildMembStatTest);

} // namespace
