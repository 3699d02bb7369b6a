// The change journal: its statement texts, the change triggers the upload
// module creates and drops, and the upload marks, on both engines.
#include "data/dmSqlUpload.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Compares the builders' texts character for character without opening a database.
TEST(ChangeJournalStatements, Texts)
{
    using S = TdmSqlUpload;
    // A quote inside a name is doubled, so the whole name stays one string literal. The upddeleted
    // expression keeps 0 as 0; with 2 as the second argument, 1 becomes 4 + 2 = 6, 2 becomes (0 |
    // 4) + 2 = 6 and 3 becomes (1 | 4) + 2 = 7. Applying it again to 6 gives (4 | 4) + 2 = 6, so a
    // repeat changes nothing.
    const std::pair<QString, const char *> cases[] = {
        {S::AllDoneSql(), "insert into log_changes (cmd) values('ALLDONE')"},
        {S::LogDoneSql(QStringLiteral("ClubLog")), "insert into log_changes (cmd) values('ClubLogDONE')"},
        {S::LogDoneSql(QStringLiteral("O'Log")), "insert into log_changes (cmd) values('O''LogDONE')"},
        {S::FirstAllDoneSql(), "insert into log_changes (id,cmd) values(1,'ALLDONE')"},
        {S::LastChangeIdSql(), "select coalesce(max(id),0) from log_changes"},
        {S::DeleteChangesBeforeSql(42), "delete from log_changes where id < 42"},
        {S::ChangeByIdSql(7), "select * from log_changes where id = 7"},
        {S::ChangesAfterSql(-1), "select * from log_changes where id > -1 order by id"},
        {S::ClearUpdDeletedSql(9, 2), "update log_changes set upddeleted = case when upddeleted = 0 then 0 when "
                                      "upddeleted >= 2 then ((upddeleted - 2) | 4) + 2 else 4 + 2 end where id = 9"},
        {S::QsoByIdSql(123456), "select * from havrik_main where id_havrik_main = 123456"},
        {S::AddUploadStatusSql(QStringLiteral("HRDLog")),
         "insert into upload_status (logname, id_log_changes) values ('HRDLog',1)"},
        {S::SetAllUploadStatusSql(5), "update upload_status set id_log_changes=5"},
        {S::SetUploadStatusSql(QStringLiteral("a'; delete from x; --"), 3),
         "update upload_status set id_log_changes = 3 where logname = 'a''; delete from x; --'"},
        {S::UploadStatusSql(QStringLiteral("UDPLog")), "select * from upload_status where logname='UDPLog'"},
        {S::DropTriggerSql(QStringLiteral("havrik_main_bd")), "DROP TRIGGER IF EXISTS havrik_main_bd"},
        {S::ClearTableSql(QStringLiteral("log_changes")), "DELETE FROM log_changes"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(text, QLatin1String(expected));
    // Names that enter unquoted must be plain names.
    for (const char *bad : {"", "log_changes; drop table havrik_main", "a b", "`x`"}) {
        // Doubling quotes does not help for a table or trigger name, so both builders throw
        // instead of returning a text. The empty name is refused too.
        EXPECT_THROW(S::DropTriggerSql(QLatin1String(bad)), EHavrikError) << bad;
        EXPECT_THROW(S::ClearTableSql(QLatin1String(bad)), EHavrikError) << bad;
    }
}

// A data module with log 1 open on the engine of the parameter, and the
// upload module over it.
class ChangeJournalTest : public TOpenDataModuleTest
{
protected:
    // Rows come back as "id|cmd" in id order, so tests can compare the whole journal with a list.
    QStringList Journal() { return Rows(QStringLiteral("select id, cmd from log_changes order by id")); }
    QStringList Positions()
    {
        // Ordering by id keeps the order in which the positions were seeded, whatever updates
        // follow.
        return Rows(QStringLiteral("select logname, id_log_changes from upload_status order by id"));
    }
    QStringList Triggers()
    {
        // Sorted by name to match the alphabetical lists below. The information_schema query is
        // limited to the current database because that view also lists triggers of others.
        return Rows(GetParam() == cBackendSqlite
                        ? QStringLiteral("select name from sqlite_master where type = 'trigger' order by name")
                        : QStringLiteral("select trigger_name from information_schema.triggers where "
                                         "trigger_schema = database() order by trigger_name"));
    }
    // Puts the call into the SQL without escaping, so pass plain call signs only. The highest id
    // is that of the new row, returned as text for building expected journal rows.
    QString InsertQso(const char *call)
    {
        Exec(QStringLiteral("insert into havrik_main (qsodate, time_on, callsign, freq, mode, band) values "
                            "('2026-12-21', '10:00', '%1', 14.025, 'CW', '20M')")
                .arg(QLatin1String(call)));
        return Rows(QStringLiteral("select max(id_havrik_main) from havrik_main")).value(0);
    }
    // Moving a table away makes statements on it fail, which is how the tests provoke errors. It
    // has to be moved back before Positions() reads it.
    void RenameTable(const char *from, const char *to)
    {
        Exec(QStringLiteral("alter table %1 rename to %2").arg(QLatin1String(from), QLatin1String(to)));
    }
    // The four positions in seeded order, all on the same journal id.
    static QStringList Seeded(const QString &id = QStringLiteral("1"))
    {
        return {"Zorvan|" + id, "ClubLog|" + id, "HRDLog|" + id, "UDPLog|" + id};
    }

    // The kept QSO count's triggers stay whatever the journal does.
    const QStringList CountTriggers{"qso_count_ad", "qso_count_ai"};
    // The three havrik_main triggers come and go with the journal; the list must stay in
    // alphabetical order to match Triggers().
    const QStringList AllTriggers{"havrik_main_ai", "havrik_main_bd", "havrik_main_bu", "qso_count_ad", "qso_count_ai"};
};

TEST_P(ChangeJournalTest, TriggersJournalEveryChangeWhileTheyExist)
{
    // A new log: the ALLDONE row and four positions on it, no triggers.
    EXPECT_EQ(Journal(), QStringList{"1|ALLDONE"});
    EXPECT_EQ(Positions(), Seeded());
    EXPECT_FALSE(Dm->OnlineLogTriggersExist());

    // Errors are written out rather than thrown, so an empty output is the sign of success.
    EXPECT_EQ(Quiet([&] { Upload->EnableOnlineLogSupport(false); }), "");
    EXPECT_EQ(Triggers(), AllTriggers);
    EXPECT_TRUE(Dm->OnlineLogTriggersExist());

    // The id is kept because the row is gone by the time the journal is compared.
    const QString id = InsertQso("DL1ABC");
    // No where clause is needed: the table holds one QSO, so the update and the delete each
    // journal exactly one row.
    Exec(QStringLiteral("update havrik_main set callsign = 'DL1XYZ', freq = 7.01, band = '40M'"));
    Exec(QStringLiteral("delete from havrik_main"));
    QStringList rows = Rows(QStringLiteral(
        "select id, cmd, id_havrik_main, qsodate, time_on, callsign, mode, band, freq, old_qsodate, old_time_on, "
        "old_callsign, old_mode, old_band, old_freq, upddeleted from log_changes where id > 1 order by id"));
    for (QString &r : rows) // numbers in each engine's own form
        r.replace(QStringLiteral("14.0250"), QStringLiteral("14.025")).replace(QStringLiteral("7.0100"), QStringLiteral("7.01"));
    // An insert has no old values and a delete no new ones, so those columns are NULL, shown as ~.
    // The QSO id is filled in all three, also for the delete.
    EXPECT_EQ(rows, (QStringList{
                        "2|INSERT|" + id + "|2026-12-21|10:00|DL1ABC|CW|20M|14.025|~|~|~|~|~|~|1",
                        "3|UPDATE|" + id + "|2026-12-21|10:00|DL1XYZ|CW|40M|7.01|2026-12-21|10:00|DL1ABC|CW|20M|14.025|1",
                        "4|DELETE|" + id + "|~|~|~|~|~|~|2026-12-21|10:00|DL1XYZ|CW|40M|7.01|1",
                    }));

    // An insert rolled back takes its journal row along.
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        TSQLQuery q;
        q.SetDatabase(Dm->MainCon);
        // The query runs in t, so whatever the trigger writes belongs to the same transaction and
        // goes with the rollback.
        q.SetTransaction(&t);
        q.SetSQL(QStringLiteral("insert into havrik_main (qsodate, time_on, callsign, freq, mode) values "
                                "('2026-12-22', '11:00', 'OK1AA', 3.5, 'CW')"));
        q.ExecSQL();
        t.Rollback();
    }
    // Compares the size and not the ids, since an engine may leave a gap after a rolled-back
    // insert.
    EXPECT_EQ(Journal().size(), 4);

    // Dropped, nothing is journaled and the positions stay; dropping
    // triggers that are gone is no error.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Quiet([&] { Upload->DisableOnlineLogSupport(); }), "");
        EXPECT_EQ(Triggers(), CountTriggers);
    }
    EXPECT_FALSE(Dm->OnlineLogTriggersExist());
    // With the triggers gone this QSO must leave the journal at 4 rows.
    InsertQso("K1AA");
    EXPECT_EQ(Journal().size(), 4);
    EXPECT_EQ(Positions(), Seeded());

    // Any trigger counts for the probe.
    Exec(GetParam() == cBackendSqlite
            ? QStringLiteral("create trigger other_trigger after insert on notes for each row begin "
                             "delete from freqmem where 1 = 0; end")
            : QStringLiteral("create trigger other_trigger after insert on notes for each row "
                             "delete from freqmem where 1 = 0"));
    EXPECT_TRUE(Dm->OnlineLogTriggersExist());
    // Removed again so that the trigger list at the end holds only the expected names.
    Exec(QStringLiteral("drop trigger other_trigger"));

    // Re-created with a cleared journal: back to the seed.
    EXPECT_EQ(Quiet([&] { Upload->EnableOnlineLogSupport(true); }), "");
    // The id starts at 1 again although the journal had reached 4, and the positions point at that
    // new row.
    EXPECT_EQ(Journal(), QStringList{"1|ALLDONE"});
    EXPECT_EQ(Positions(), Seeded());
    EXPECT_EQ(Triggers(), AllTriggers);
}

TEST_P(ChangeJournalTest, FirstQsoOfANewLogIsChangeTwo)
{
    // Enabled with false, the journal is not cleared: the ALLDONE row keeps id 1 and the first
    // insert takes 2.
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    const QString id = InsertQso("DL1ABC");
    EXPECT_EQ(Rows(QStringLiteral("select id, cmd, id_havrik_main from log_changes order by id")),
              (QStringList{"1|ALLDONE|~", "2|INSERT|" + id}));
}

TEST_P(ChangeJournalTest, EnableWithAJournalThatCannotBeEmptiedCreatesNothing)
{
    // A second journal row, so that a clearing that got only halfway would show.
    Exec(QStringLiteral("insert into log_changes (cmd) values ('INSERT')"));
    RenameTable("upload_status", "upload_status_away");
    const std::string out = Quiet([&] { Upload->EnableOnlineLogSupport(true); });
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(out.rfind("EnableOnlineLogSupport:", 0), 0u) << out;
    // No change trigger may appear, so clearing has to succeed before any is created.
    EXPECT_EQ(Triggers(), CountTriggers);
    RenameTable("upload_status_away", "upload_status");
    // Both rows are still there: the failed clearing took nothing from the journal.
    EXPECT_EQ(Journal(), (QStringList{"1|ALLDONE", "2|INSERT"}));
    EXPECT_EQ(Positions(), Seeded());

    // Creating triggers that exist fails and is only written out.
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    EXPECT_EQ(Quiet([&] { Upload->EnableOnlineLogSupport(false); }).rfind("EnableOnlineLogSupport:", 0), 0u);
    // The failed second attempt leaves the triggers of the first in place.
    EXPECT_EQ(Triggers(), AllTriggers);
}

TEST_P(ChangeJournalTest, KeptOutOnlyWithTheOptionAndAnUpload)
{
    // The answer is true only if the option itself is on and at least one of the four switches
    // ending in Up is on too.
    const struct
    {
        const char *Option;
        const char *Set;    // OnlineLog switches set, "" none
        bool KeptOut;
    } cases[] = {
        {"IgnoreEdit", "IgnoreEdit,ZoUp", true},
        {"IgnoreQSL", "IgnoreQSL,UdUp", true},
        {"IgnoreLoTWeQSL", "IgnoreLoTWeQSL,HrUp,ClUp", true},
        {"IgnoreEdit", "IgnoreEdit", false},   // every upload off
        {"IgnoreEdit", "ClUp,IgnoreQSL", false}, // the option off
    };
    const QStringList keys{"IgnoreEdit", "IgnoreQSL", "IgnoreLoTWeQSL", "ZoUp", "ClUp", "HrUp", "UdUp"};
    for (const auto &c : cases) {
        const QStringList set = QString::fromLatin1(c.Set).split(QLatin1Char(','));
        // Writes every key in every round, also the ones that are off. A switch left on by an
        // earlier case would otherwise turn the last two cases true.
        for (const QString &k : keys)
            ConfigIni->WriteBool(QStringLiteral("OnlineLog"), k, set.contains(k));
        EXPECT_EQ(Upload->KeepsOutOfJournal(QLatin1String(c.Option)), c.KeptOut) << c.Set;
    }
}

TEST_P(ChangeJournalTest, MarksMoveThePositions)
{
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    InsertQso("DL1ABC");
    InsertQso("K1AA");
    // Records message boxes for the whole test, so both the absence of boxes and their contents
    // can be checked.
    TMessageDlgRecorder boxes;
    bool ok = false;
    // Appends journal row 4 after the two inserts and moves only the ClubLog position to it.
    Quiet([&] { ok = Upload->MarkAsUploaded(QStringLiteral("ClubLog")); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Journal(), (QStringList{"1|ALLDONE", "2|INSERT", "3|INSERT", "4|ClubLogDONE"}));
    EXPECT_EQ(Positions(), (QStringList{"Zorvan|1", "ClubLog|4", "HRDLog|1", "UDPLog|1"}));

    // Positions on deleted journal rows become NULL.
    Exec(TdmSqlUpload::DeleteChangesBeforeSql(4));
    EXPECT_EQ(Positions(), (QStringList{"Zorvan|~", "ClubLog|4", "HRDLog|~", "UDPLog|~"}));

    // Writes a new ALLDONE row, 5, removes the older ones and moves all four positions to it,
    // including those that had become NULL.
    Quiet([&] { ok = Upload->MarkAllAsUploaded(); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Journal(), QStringList{"5|ALLDONE"});
    EXPECT_EQ(Positions(), Seeded(QStringLiteral("5")));
    EXPECT_TRUE(boxes.Calls().empty());

    // A failed mark shows its box and changes nothing.
    RenameTable("upload_status", "upload_status_away");
    // Without upload_status the positions cannot be moved, so both kinds of mark must return
    // false.
    Quiet([&] { ok = Upload->MarkAllAsUploaded(); });
    EXPECT_FALSE(ok);
    Quiet([&] { ok = Upload->MarkAsUploaded(QStringLiteral("HRDLog")); });
    EXPECT_FALSE(ok);
    RenameTable("upload_status_away", "upload_status");
    // An ASSERT, because the loop below indexes two boxes and must not run with fewer. They come
    // in the order of the calls.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    const char *texts[] = {"Could not mark all QSO as uploaded:", "Could not mark QSO as uploaded:"};
    for (int i = 0; i < 2; ++i) {
        const TMessageDlgCall &box = boxes.Calls()[static_cast<size_t>(i)];
        EXPECT_EQ(box.Caption, QStringLiteral("Error ..."));
        EXPECT_EQ(box.DlgType, mtError);
        EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbOK));
        EXPECT_TRUE(box.Text.startsWith(QLatin1String(texts[i]))) << box.Text.toStdString();
        // A text longer than its fixed opening means that the error message was appended.
        EXPECT_GT(box.Text.size(), int(strlen(texts[i]))) << "the error follows";
    }
    // Neither failed mark may leave its own row behind or remove row 5.
    EXPECT_EQ(Journal(), QStringList{"5|ALLDONE"});
    EXPECT_EQ(Positions(), Seeded(QStringLiteral("5")));
}

// Runs every test of the suite once per engine, with the engine constant as GetParam().
INSTANTIATE_TEST_SUITE_P(Engines, ChangeJournalTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Gives the runs readable suffixes instead of index numbers; the
                             // names must be unique within the suite.
                             return std::string(info.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
