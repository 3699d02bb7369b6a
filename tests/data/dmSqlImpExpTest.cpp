/*
 * Compares the SQL texts built by TdmSqlImpExp with fixed strings for both engines, then runs its
 * statements and batch jobs on real databases. The text tests need no connection and only switch
 * the global DatabaseBackend. The fixture opens a log per engine and hands its connection to M.
 * Work on M's command cursor stays in one open transaction until CommitCommand keeps it or
 * ResetBatch drops it, while lists are read on a cursor of their own until CloseList. The
 * duplicate tests step into the middle of RemoveDupes through BeforeRestoreHook.
 */
#include "data/dmSqlImpExp.h"

#include "data/HvkSqliteConnection.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "tests/data/TestLog.h"

#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// ------------------------------------------------------------ texts

struct TTextCase
{
    const char *Name;
    // The builder is called through a function because the engine is read at the moment of the
    // call. A text stored in the table would be built once, before the loop sets DatabaseBackend.
    std::function<QString(const TdmSqlImpExp &)> Make;
    const char *MySql;
    const char *Sqlite; // nullptr: the same as MySql
};

TEST(SqlImpExpText, BuildersGiveTheirTextOnBothEngines)
{
    // No connection is set, so the builders must get by with their arguments and the engine.
    TdmSqlImpExp m;
    using T = const TdmSqlImpExp &;
    const TTextCase cases[] = {
        {"QsosForDxccUpdateSql", [](T x) { return x.QsosForDxccUpdateSql(); },
         "select id_havrik_main,qsodate,callsign,adif,qso_dxcc from havrik_main", nullptr},
        {"ClearQsoDxccSql", [](T x) { return x.ClearQsoDxccSql(77); },
         "UPDATE havrik_main SET adif=0,waz=null,itu=null,cont=null WHERE id_havrik_main=77", nullptr},
        // Zones are written from their value; an unknown one is NULL.
        {"SetQsoDxccSql", [](T x) { return x.SetQsoDxccSql(230, S("14"), S("28"), S("E'U"), 5); },
         "UPDATE havrik_main SET adif=230,waz =14,itu =28,cont='E''U' WHERE id_havrik_main=5", nullptr},
        {"SetQsoDxccSql leading zero", [](T x) { return x.SetQsoDxccSql(1, S("03"), S(""), S("NA"), 9); },
         "UPDATE havrik_main SET adif=1,waz =3,itu =null,cont='NA' WHERE id_havrik_main=9", nullptr},
        {"SetQsoQslViaSql", [](T x) { return x.SetQsoQslViaSql(S("W3HN'X"), 12); },
         "update havrik_main set qsl_via = 'W3HN''X' where id_havrik_main = 12", nullptr},
        {"CreateTempDupesSql", [](T x) { return x.CreateTempDupesSql(); }, "create table tempdupes like havrik_main",
         "create table tempdupes as select * from havrik_main where 0"},
        {"FillTempDupesSql", [](T x) { return x.FillTempDupesSql(); },
         "insert into tempdupes   select * from havrik_main group by qsodate,time_on,callsign,mode,band", nullptr},
        {"DeleteAllQsosSql", [](T x) { return x.DeleteAllQsosSql(); }, "delete from havrik_main", nullptr},
        {"RestoreFromTempDupesSql", [](T x) { return x.RestoreFromTempDupesSql(); },
         "insert into havrik_main select * from tempdupes", nullptr},
        {"DropTempDupesSql", [](T x) { return x.DropTempDupesSql(); }, "drop table tempdupes", nullptr},
        {"ClearClubTableSql", [](T x) { return x.ClearClubTableSql(S("club3")); }, "DELETE FROM club3", nullptr},
        {"InsertClubMembersSql", [](T x) { return x.InsertClubMembersSql(S("club5"), S("('1','K1A','a','b')")); },
         "insert into club5 (club_nr,clubcall,fromdate,todate) values ('1','K1A','a','b')", nullptr},
        {"ExportQsosSql ascending", [](T x) { return x.ExportQsosSql(true); },
         "SELECT * FROM view_havrik_main_by_qsodate_asc", nullptr},
        {"ExportQsosSql descending", [](T x) { return x.ExportQsosSql(false); },
         "SELECT * FROM view_havrik_main_by_qsodate", nullptr},
        {"AwardExportQsosSql", [](T x) { return x.AwardExportQsosSql(); },
         "select qsodate,time_on,callsign,freq,mode,award,qth,remarks from view_havrik_main_by_qsodate "
         "order by qsodate,time_on",
         nullptr},
        {"ByQsoDateSql", [](T x) { return x.ByQsoDateSql(S("(band = '20M')"), S("GROUP BY callsign")); },
         "select * from view_havrik_main_by_qsodate where (band = '20M') GROUP BY callsign order by qsodate,time_on",
         nullptr},
        {"ClearDxccRefSql", [](T x) { return x.ClearDxccRefSql(); }, "DELETE FROM havrik_common.dxcc_ref",
         "DELETE FROM dxcc_ref"},
        {"InsertDxccRefSql",
         [](T x) {
             // The apostrophe is doubled while the ampersand passes unchanged. Numbers given as
             // text stay quoted, the adif number goes in bare, and the last column, deleted, is 0.
             return x.InsertDxccRefSql(S("CE0X"), S("San Felix & St. Ambrosio's"), S("SA"), S("5"), S("-26.28"),
                                       S("80.07"), S("14"), S("12"), 217);
         },
         "INSERT INTO havrik_common.dxcc_ref (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
         "('CE0X','San Felix & St. Ambrosio''s','SA','5','-26.28','80.07','14','12',217,0)",
         "INSERT INTO dxcc_ref (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
         "('CE0X','San Felix & St. Ambrosio''s','SA','5','-26.28','80.07','14','12',217,0)"},
        {"InsertDeletedDxccRefSql",
         [](T x) {
             // The same columns as for a current entity, but with 1 in the deleted column.
             return x.InsertDeletedDxccRefSql(S("DDR*"), S("German Dem. Rep."), S("EU"), S("-1"), S("52.00"),
                                              S("-12.00"), S("28"), S("14"), 229);
         },
         "INSERT INTO havrik_common.dxcc_ref (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
         "('DDR*','German Dem. Rep.','EU','-1','52.00','-12.00','28','14',229,1)",
         "INSERT INTO dxcc_ref (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
         "('DDR*','German Dem. Rep.','EU','-1','52.00','-12.00','28','14',229,1)"},
        {"ClearIotaListSql", [](T x) { return x.ClearIotaListSql(); }, "DELETE FROM havrik_common.iota_list",
         "DELETE FROM iota_list"},
        {"InsertIotaSql", [](T x) { return x.InsertIotaSql(S("EU-120"), S("O'Brien's Rock"), S("EI")); },
         "INSERT INTO havrik_common.iota_list (iota_nr,island_name,dxcc_ref) VALUES ('EU-120','O''Brien''s Rock','EI')",
         "INSERT INTO iota_list (iota_nr,island_name,dxcc_ref) VALUES ('EU-120','O''Brien''s Rock','EI')"},
        {"InsertIotaWithPrefSql", [](T x) { return x.InsertIotaWithPrefSql(S("NA-001"), S("Isle"), S("K"), S("K.*/4")); },
         "INSERT INTO havrik_common.iota_list (iota_nr,island_name,dxcc_ref,pref) VALUES ('NA-001','Isle','K','K.*/4')",
         "INSERT INTO iota_list (iota_nr,island_name,dxcc_ref,pref) VALUES ('NA-001','Isle','K','K.*/4')"},
        {"ClearQslMgrSql", [](T x) { return x.ClearQslMgrSql(); }, "delete from havrik_common.qslmgr",
         "delete from qslmgr"},
        {"InsertQslMgrSql", [](T x) { return x.InsertQslMgrSql(); },
         "INSERT INTO havrik_common.qslmgr (callsign,qsl_via,fromdate) VALUES (:callsign,:qsl_via, :fromdate)",
         "INSERT INTO qslmgr (callsign,qsl_via,fromdate) VALUES (:callsign,:qsl_via, :fromdate)"},
        {"CallDateBandTupleSql", [](T x) { return x.CallDateBandTupleSql(S("O'K1AB"), S("2024-05-01"), S("20M")); },
         "('O''K1AB','2024-05-01','20M')", nullptr},
        {"LoTWMatchSql", [](T x) { return x.LoTWMatchSql(S("('A','2024-01-01','20M')")); },
         "select callsign,qsodate,band,time_on,mode,lotw_qslr,loc,state,county,id_havrik_main from havrik_main "
         "where (callsign,qsodate,band) in (('A','2024-01-01','20M'))",
         nullptr},
        {"EqslMatchSql", [](T x) { return x.EqslMatchSql(S("('A','2024-01-01','20M')")); },
         "select callsign,qsodate,band,time_on,mode,eqsl_qsl_rcvd,id_havrik_main from havrik_main "
         "where (callsign,qsodate,band) in (('A','2024-01-01','20M'))",
         nullptr},
        {"DupeCheckSql", [](T x) { return x.DupeCheckSql(); },
         "SELECT qsodate, time_on, callsign, band, mode FROM havrik_main", nullptr},
        {"ImportColumnList", [](T x) { return x.ImportColumnList(); },
         "qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,pwr,itu,waz,loc,"
         "my_loc,remarks,county,adif,idcall,award,band,state,cont,profile,lotw_qslsdate,lotw_qsls,lotw_qslrdate,"
         "lotw_qslr,qsls_date,qslr_date,eqsl_qslsdate,eqsl_qsl_sent,eqsl_qslrdate,eqsl_qsl_rcvd,prop_mode,satellite,"
         "rxfreq,stx,srx,stx_string,srx_string,contestname,dok,operator",
         nullptr},
    };
    for (const TTextCase &c : cases) {
        // Each case is built twice from the same object, so a builder must not remember the engine
        // of an earlier call.
        DatabaseBackend = cBackendMySql;
        EXPECT_EQ(c.Make(m), S(c.MySql)) << c.Name << " on MySQL";
        DatabaseBackend = cBackendSqlite;
        EXPECT_EQ(c.Make(m), S(c.Sqlite ? c.Sqlite : c.MySql)) << c.Name << " on SQLite";
    }
    EXPECT_EQ(m.ImportColumnList().split(QLatin1Char(',')).size(), 48);
}

// A table name and a zone number enter the SQL without quotes, so quoting cannot protect them and
// a value outside the expected form has to throw. The names club3 and club5 pass in the test
// above, while club6, CLUB1 and a name with a trailing space do not.
TEST(SqlImpExpText, ValuesThatWouldEnterUnquotedAreRefused)
{
    TdmSqlImpExp m;
    // DatabaseBackend is shared by the tests of the process, so it is set here and not taken over
    // from whichever test ran before.
    DatabaseBackend = cBackendSqlite;
    const struct
    {
        const char *Name;
        // The call is wrapped so that it throws inside EXPECT_THROW and not while the table is
        // being built.
        std::function<void()> Make;
    } cases[] = {
        {"club table 6", [&] { m.ClearClubTableSql(S("club6")); }},
        {"no club table found", [&] { m.ClearClubTableSql(QString()); }},
        {"other table", [&] { m.ClearClubTableSql(S("havrik_main")); }},
        {"table with SQL", [&] { m.InsertClubMembersSql(S("club1 select 1;"), S("('1','K','a','b')")); }},
        {"letter case", [&] { m.ClearClubTableSql(S("CLUB1")); }},
        {"AddClubMember checks too", [&] { m.AddClubMember(S("club1 "), S("1"), S("K1AB"), S("2000-01-01"), S("2099-01-01")); }},
        {"zone with SQL", [&] { m.SetQsoDxccSql(230, S("14,itu=(select 1)"), S("28"), S("EU"), 1); }},
        {"zone range", [&] { m.SetQsoDxccSql(230, S("14"), S("3-4"), S("EU"), 1); }},
        {"negative zone", [&] { m.SetQsoDxccSql(230, S("-1"), S("28"), S("EU"), 1); }},
    };
    for (const auto &c : cases)
        EXPECT_THROW(c.Make(), EHavrikError) << c.Name;
    // The table name must be checked before the tuple is queued. Otherwise the refused member
    // would wait in the batch and go out with the next flush.
    EXPECT_EQ(m.PendingCount(), 0) << "a refused member is not queued";
}

// ------------------------------------------------------------ on both engines

class SqlImpExpTest : public TLogTest
{
protected:
    void SetUp() override
    {
        // The engine's part of the set-up is called on its own, so the SQLite connection can be
        // exchanged before BuildLog writes through it.
        TEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (IsSqlite()) {
            // The program's SQLite connection: a cursor starting its
            // transaction ends the one left open by another (a list being
            // read while commands run), as on MySQL/MariaDB.
            auto c = std::make_unique<THvkSqliteConnection>();
            // The database file may not exist yet at this point, so the new connection is allowed
            // to create it.
            c->CreateIfMissing = true;
            c->SetDatabaseName(Con->DatabaseName());
            // The old connection is closed before the new one opens the same database. Its name
            // had to be read first, because the assignment below destroys the old object.
            Con->Close();
            Con = std::move(c);
            Con->Open();
        }
        BuildLog();
        // M gets the connection last. Set before the exchange, it would point to a connection that
        // no longer exists.
        M.SetConnection(Con.get());
    }

    // A result that is not a number reads as 0.
    int Count(const QString &sql) { return Scalar(sql).toInt(); }
    int Qsos() { return Count(S("select count(*) from havrik_main")); }
    bool TempDupesExists()
    {
        // Each engine lists its tables in its own catalogue. On MySQL the search is limited to the
        // current database, since a tempdupes table in another log would be found as well.
        return Count(IsSqlite() ? S("select count(*) from sqlite_master where name='tempdupes'")
                                : S("select count(*) from information_schema.tables where table_schema=database() "
                                    "and table_name='tempdupes'"))
               > 0;
    }

    // One column of every row of a list, then CloseList.
    QStringList ListColumn(TSQLQuery *list, const char *field)
    {
        QStringList r;
        for (; !list->Eof(); list->Next())
            r << list->FieldByName(S(field))->AsString();
        // The query belongs to M, so it is closed through M, and the pointer passed in has no rows
        // to read afterwards.
        M.CloseList();
        return r;
    }

    // Three QSOs: A, A' (A's date, time, call, mode and band, another
    // frequency and report) and B.
    void InsertAAB()
    {
        Run(S("INSERT INTO havrik_main (id_havrik_main, qsodate, time_on, callsign, freq, mode, band, rst_s, adif) VALUES "
              "(1,'2024-03-01','10:00','OK1AB',14.025,'CW','20M','599',503),"
              "(2,'2024-03-01','10:00','OK1AB',14.031,'CW','20M','579',503),"
              "(3,'2024-03-01','10:00','OK1AB',7.025,'CW','40M','599',503)"));
    }
    // The ids are left out because either of the two equal QSOs may be the one that is kept.
    QStringList Keys() { return Rows(S("select callsign, band from havrik_main order by band")); }

    TdmSqlImpExp M;
};

TEST_P(SqlImpExpTest, DupesAreRemovedDownToOneQsoPerKey)
{
    InsertAAB();
    // The result is the number of QSOs removed: three rows with two different keys give 1.
    EXPECT_EQ(M.RemoveDupes(), 1);
    EXPECT_EQ(Keys(), (QStringList{S("OK1AB|20M"), S("OK1AB|40M")})) << "frequency and report do not count";
    // The grouping does not say which row of a group it returns, so the test accepts id 1 or id 2
    // but not a newly assigned id.
    EXPECT_EQ(Count(S("select count(*) from havrik_main where id_havrik_main in (1,2)")), 1) << "a kept row keeps its id";
    EXPECT_EQ(Scalar(S("select id_havrik_main from havrik_main where band='40M'")), S("3"));
    EXPECT_FALSE(TempDupesExists());
    EXPECT_FALSE(M.CommandCursor()->Transaction()->Active());
    // The job makes the command cursor's transaction exclusive for its own run. If that stayed on,
    // later work on the connection would be refused.
    EXPECT_FALSE(M.CommandCursor()->Transaction()->Exclusive()) << "only the job's run is exclusive";

    EXPECT_EQ(M.RemoveDupes(), 0) << "nothing left to remove";
    EXPECT_EQ(Qsos(), 2);

    Run(S("delete from havrik_main"));
    // With no rows the copy is empty too, which must not be mistaken for a copy that failed.
    EXPECT_EQ(M.RemoveDupes(), 0) << "an empty log is no failure";
    EXPECT_FALSE(TempDupesExists());
}

TEST_P(SqlImpExpTest, DupesInAFullLogGoAndTheRestStays)
{
    FillQsos(1200);
    // The rows are read in the order of their ids, so the lists before and after the job can be
    // compared as a whole.
    const QStringList before = Rows(S("select id_havrik_main, qsodate, time_on, callsign, mode, band, freq, name "
                                      "from havrik_main order by id_havrik_main"));
    EXPECT_EQ(M.RemoveDupes(), 0);
    EXPECT_EQ(Rows(S("select id_havrik_main, qsodate, time_on, callsign, mode, band, freq, name "
                     "from havrik_main order by id_havrik_main")),
              before)
        << "a log without duplicates keeps every row and value";

    // Copies of ten QSOs under new ids, one of them twice.
    Run(S("insert into havrik_main (qsodate, time_on, callsign, mode, band, freq, rst_s, adif) "
          "select qsodate, time_on, callsign, mode, band, freq + 0.001, '339', adif from havrik_main "
          "where id_havrik_main <= 10"));
    // QSO 1 now exists three times: the original, the copy from the statement above and this one.
    // That makes 1200 + 10 + 1 = 1211 rows, of which 11 have to go.
    Run(S("insert into havrik_main (qsodate, time_on, callsign, mode, band, freq, adif) "
          "select qsodate, time_on, callsign, mode, band, freq, adif from havrik_main where id_havrik_main = 1"));
    ASSERT_EQ(Qsos(), 1211);
    EXPECT_EQ(M.RemoveDupes(), 11);
    EXPECT_EQ(Qsos(), 1200);
    // As many groups as rows means that no key is left twice.
    EXPECT_EQ(Count(S("select count(*) from (select 1 from havrik_main group by qsodate,time_on,callsign,mode,band) g")),
              1200);
    // Ids 1 to 10 are left out because one of their copies, with an id above 1200, may have been
    // kept instead. The other 1190 had no copy and must still be there under their old ids.
    EXPECT_EQ(Count(S("select count(*) from havrik_main where id_havrik_main between 11 and 1200")), 1190)
        << "QSOs without a copy keep their rows";
}

TEST_P(SqlImpExpTest, AFailedRestoreLeavesEveryQso)
{
    InsertAAB();
    const QStringList before = Rows(S("select * from havrik_main order by id_havrik_main"));
    // The hook has to work through the job's own cursor, because the job holds an exclusive
    // transaction and another cursor could not start one.
    TSqlCursor *job = M.CommandCursor();
    const auto count = [&](const char *sql) {
        job->SetSql(S(sql));
        job->Open();
        const qint64 n = job->Query()->Fields(0)->AsLargeInt();
        // The query is closed again without ending the transaction, so the job can carry on with
        // the same cursor.
        job->Query()->Close();
        return n;
    };
    // The -1 stands for a hook that never ran, which a count of 0 could not be told from.
    qint64 seenDuringJob = -1;
    const struct
    {
        const char *Name;
        std::function<void()> Hook;
        const char *Message; // nullptr: any
    } failures[] = {
        {"restore step fails",
         [&] {
             // The count is taken before the throw, at the point where the log is empty and the
             // rows exist only in tempdupes.
             seenDuringJob = count("select count(*) from havrik_main");
             throw EHavrikError(S("injected"));
         },
         "injected"},
        // The check before the commit: the copy does not match what was kept.
        {"copied-back rows do not match",
         [&] {
             // The job keeps two of the three QSOs, and this puts a third row in the copy. The
             // restore itself then succeeds, and only the comparison before the commit can notice
             // the difference.
             job->SetSql(S("insert into tempdupes (id_havrik_main, qsodate, time_on, callsign, freq, mode, band, adif) "
                           "values (50,'2020-01-01','09:00','W1AW',14.0,'CW','20M',291)"));
             job->Exec();
         },
         nullptr},
    };
    for (const auto &f : failures) {
        M.BeforeRestoreHook = f.Hook;
        // The exception is caught by hand because its message is compared too: the original error
        // must arrive, not one raised while cleaning up.
        try {
            M.RemoveDupes();
            ADD_FAILURE() << f.Name << ": the failure must reach the caller";
        } catch (const EHavrikError &e) {
            if (f.Message) {
                EXPECT_EQ(e.Message(), S(f.Message)) << f.Name;
            }
        }
        // Whole rows are compared, and the duplicate is among them, so the rollback must undo the
        // delete completely and not just bring back the kept QSOs.
        EXPECT_EQ(Rows(S("select * from havrik_main order by id_havrik_main")), before) << f.Name << ": all three";
        // MySQL commits a CREATE TABLE at once, so a rollback does not remove the table there and
        // the job has to drop it in a separate step.
        EXPECT_FALSE(TempDupesExists()) << f.Name << ": the log was verified whole, so the copy goes";
        EXPECT_FALSE(job->Transaction()->Active()) << f.Name;
        EXPECT_FALSE(job->Transaction()->Exclusive()) << f.Name;
    }
    EXPECT_EQ(seenDuringJob, 0) << "the hook runs with every QSO deleted";

    M.BeforeRestoreHook = nullptr;
    EXPECT_EQ(M.RemoveDupes(), 1) << "the next run works";
    EXPECT_EQ(Qsos(), 2);
}

TEST_P(SqlImpExpTest, NoOtherCursorCanCommitTheJobHalfWay)
{
    InsertAAB();
    // Another module's cursor on the same connection, as the window's
    // event handlers would use it.
    TSqlCursor other;
    other.SetConnection(Con.get());
    bool refused = false;
    // The hook runs when every QSO has been deleted and none is back. A commit on the same
    // connection at this moment would make the empty log permanent.
    M.BeforeRestoreHook = [&] {
        try {
            other.StartSql(S("insert into notes (callsign, longremarks) values ('X1X','x')"));
            other.ExecAndCommit();
        } catch (const EHavrikError &) {
            refused = true;
        }
    };
    // The refused attempt must not disturb the job, which still finishes and reports its one
    // removed QSO.
    EXPECT_EQ(M.RemoveDupes(), 1);
    EXPECT_TRUE(refused) << "the other transaction could not start";
    EXPECT_EQ(Keys(), (QStringList{S("OK1AB|20M"), S("OK1AB|40M")}));
    // The refused insert must not have slipped in with the job's commit either.
    EXPECT_EQ(Count(S("select count(*) from notes")), 0);

    // Once the job is over, the other cursor works again.
    other.StartSql(S("insert into notes (callsign, longremarks) values ('X1X','x')"));
    EXPECT_NO_THROW(other.ExecAndCommit());
    EXPECT_EQ(Count(S("select count(*) from notes")), 1);
}

TEST_P(SqlImpExpTest, LeftoverTempDupes)
{
    InsertAAB();
    // Left by a run that ended after its commit: every row is in the log.
    Run(M.CreateTempDupesSql());
    // The leftover holds QSOs 1 and 3, which are both in the log. Nothing would be lost with it,
    // so the job drops it and starts afresh.
    Run(S("insert into tempdupes select * from havrik_main where id_havrik_main <> 2"));
    EXPECT_EQ(M.RemoveDupes(), 1);
    EXPECT_FALSE(TempDupesExists());

    // A copy holding QSOs the log lacks may be all that is left of them.
    Run(M.CreateTempDupesSql());
    // QSO 99 is not in the log, so dropping this table could destroy the last copy of it.
    Run(S("insert into tempdupes (id_havrik_main, qsodate, time_on, callsign, freq, mode, band, adif) "
          "values (99,'2020-01-01','09:00','W1AW',14.0,'CW','20M',291)"));
    // The job refuses to start, and the checks below make sure that it touched neither the copy
    // nor the log.
    EXPECT_THROW(M.RemoveDupes(), EHavrikError);
    EXPECT_EQ(Count(S("select count(*) from tempdupes")), 1);
    EXPECT_EQ(Qsos(), 2);
    EXPECT_FALSE(M.StatementCursor()->Transaction()->Active());

    // Work of an earlier job still open on the command cursor is not mixed in.
    Run(S("drop table tempdupes"));
    // This update is not committed and leaves the command cursor's transaction open. If the job
    // joined it, its commit or rollback would also decide about this change.
    M.ClearQsoDxcc(1);
    EXPECT_THROW(M.RemoveDupes(), EHavrikError);
    // The open update has to be dropped before the command cursor is free again.
    M.ResetBatch();
    EXPECT_FALSE(TempDupesExists());
    EXPECT_EQ(Qsos(), 2);
}

TEST_P(SqlImpExpTest, DxccReassignmentIsOneTransaction)
{
    FillQsos(1200);
    // A qso_dxcc of 1 marks this QSO as one the reassignment has to pass over.
    Run(S("update havrik_main set qso_dxcc = 1 where id_havrik_main = 3"));
    // The list stays open while the updates run, which works because M reads and writes on
    // different cursors.
    TSQLQuery *list = M.OpenQsosForDxccUpdate();
    EXPECT_EQ(list->FieldNames(), (QStringList{S("id_havrik_main"), S("qsodate"), S("callsign"), S("adif"), S("qso_dxcc")}));
    int rows = 0, skipped = 0;
    for (; !list->Eof(); list->Next()) {
        ++rows;
        const qint64 id = list->FieldByName(S("id_havrik_main"))->AsLargeInt();
        if (list->FieldByName(S("qso_dxcc"))->AsInteger() >= 1) {
            ++skipped;
            continue;
        }
        // Even ids get the new country, id 1 is cleared, and the other odd ids keep what FillQsos
        // gave them. Of 1200 QSOs that makes 600 updates to 339.
        if (id % 2 == 0)
            M.SetQsoDxcc(339, S("25"), S("45"), S("AS"), id);
        else if (id == 1)
            M.ClearQsoDxcc(id);
    }
    // The updates become permanent together here, not one by one in the loop.
    M.CommitCommand();
    M.CloseList();
    EXPECT_EQ(rows, 1200);
    EXPECT_EQ(skipped, 1);
    EXPECT_FALSE(M.CommandCursor()->Transaction()->Active());
    // Rows prints NULL as ~, so QSO 1 shows adif 0 and three empty fields. QSO 3 still has its
    // first values because it was skipped.
    EXPECT_EQ(Rows(S("select adif, waz, itu, cont from havrik_main where id_havrik_main in (1,2,3) order by id_havrik_main")),
              (QStringList{S("0|~|~|~"), S("339|25|45|AS"), S("503|16|30|EU")}));
    EXPECT_EQ(Count(S("select count(*) from havrik_main where adif = 339 and waz = 25")), 600);

    // A run that fails is dropped whole by ResetBatch.
    M.SetQsoDxcc(230, S("14"), S("28"), S("EU"), 2);
    M.ClearQsoDxcc(4);
    // Both updates were waiting in the same open transaction, so both QSOs fall back to the
    // committed 339.
    M.ResetBatch();
    EXPECT_EQ(Rows(S("select adif from havrik_main where id_havrik_main in (2,4) order by id_havrik_main")),
              (QStringList{S("339"), S("339")}));

    // This setter uses the statement cursor, which commits by itself, so neither CommitCommand nor
    // ResetBatch has a say in it.
    M.SetQsoQslVia(S("EA5'X"), 7);
    EXPECT_FALSE(M.StatementCursor()->Transaction()->Active()) << "committed at once";
    EXPECT_EQ(Scalar(S("select qsl_via from havrik_main where id_havrik_main = 7")), S("EA5'X"));
}

TEST_P(SqlImpExpTest, ClubListsGoOutInBatchesOfFiveHundred)
{
    Run(S("INSERT INTO club2 (club_nr,clubcall,fromdate,todate) VALUES ('1','OLD','2000-01-01','2099-12-31')"));
    // The delete opens the command transaction that the inserts then join, so the old list remains
    // in the database until the commit.
    M.ClearTable(S("club2"));
    std::vector<int> pendingAfter;
    // One member more than a full batch is added, so the loop passes the limit and leaves a
    // remainder.
    for (int i = 1; i <= 501; ++i) {
        M.AddClubMember(S("club2"), QString::number(i), S("K%1'X").arg(i), S("2000-01-01"), S("2030-12-31"));
        if (i == 499 || i == 500 || i == 501)
            pendingAfter.push_back(M.PendingCount());
    }
    EXPECT_EQ(pendingAfter, (std::vector<int>{499, 0, 1})) << "500 tuples went out at the 500th call";
    // The waiting text must be emptied along with the counter. Otherwise the 500 tuples already
    // sent would be inserted again.
    EXPECT_EQ(M.PendingRows(), S("('501','K501''X','2000-01-01','2030-12-31')"));
    // The last tuple is below the batch size and would never be sent without this call, because a
    // commit does not flush.
    M.FlushClubMembers(S("club2"));
    EXPECT_EQ(M.PendingCount(), 0);
    M.CommitCommand();
    EXPECT_EQ(Count(S("select count(*) from club2")), 501) << "the old list is gone";
    EXPECT_EQ(Count(S("select count(*) from club2 where clubcall = 'K501''X'")), 1);

    // A failed reload is dropped, flushed tuples and the delete included.
    M.ClearTable(S("club2"));
    // At 700 members 500 have been sent and 200 are still waiting, so the reset has to clear both
    // the transaction and the queue.
    for (int i = 0; i < 700; ++i)
        M.AddClubMember(S("club2"), S("n"), S("C%1").arg(i), S("2000-01-01"), S("2000-01-02"));
    M.ResetBatch();
    EXPECT_EQ(M.PendingCount(), 0);
    EXPECT_TRUE(M.PendingRows().isEmpty());
    // The 501 members of the first load are back, since the delete was part of the dropped
    // transaction.
    EXPECT_EQ(Count(S("select count(*) from club2")), 501);
}

TEST_P(SqlImpExpTest, ExportListsAndDateOrder)
{
    FillQsos(1200);
    // FillQsos goes one day back with each id, so the highest id is the oldest QSO and comes first
    // in ascending order.
    EXPECT_EQ(ListColumn(M.OpenExportQsos(true), "id_havrik_main").first(), S("1200"));
    QStringList desc = ListColumn(M.OpenExportQsos(false), "id_havrik_main");
    EXPECT_EQ(desc.size(), 1200);
    EXPECT_EQ(desc.first(), S("1"));

    TSQLQuery *award = M.OpenAwardExportQsos();
    EXPECT_EQ(award->FieldNames(), (QStringList{S("qsodate"), S("time_on"), S("callsign"), S("freq"), S("mode"),
                                                S("award"), S("qth"), S("remarks")}));
    EXPECT_EQ(ListColumn(award, "callsign").size(), 1200);

    // Oldest first, the filter's rows only, from the filter's parts.
    const struct
    {
        const char *Name;
        QString Where;
        QString GroupBy;
        // FillQsos uses four calls in turn, so one call has 1200 / 4 = 300 QSOs. Three of the four
        // contain the digit 1, all but OK2QQ, which gives three groups.
        int Rows;
    } filters[] = {
        {"no condition", QString(), QString(), 1200},
        {"a condition", S("(callsign = 'K1XYZ')"), QString(), 300},
        // A cut at the first "order by" of a statement would break inside the literal.
        {"order by in a literal", S("(callsign <> 'x order by y') AND (callsign = 'K1XYZ')"), QString(), 300},
        {"grouped", S("(callsign LIKE '%1%')"), S("GROUP BY callsign"), 3},
    };
    for (const auto &f : filters) {
        // The condition and the grouping are handed over separately, and OpenByQsoDate puts its
        // own order after them.
        const QStringList dates = ListColumn(M.OpenByQsoDate(f.Where, f.GroupBy), "qsodate");
        ASSERT_EQ(dates.size(), f.Rows) << f.Name;
        // The dates are written year first, so sorting them as text is the same as sorting them by
        // time.
        QStringList sorted = dates;
        sorted.sort();
        EXPECT_EQ(dates, sorted) << f.Name;
    }
    EXPECT_FALSE(M.ListCursor()->Transaction()->Active());
}

TEST_P(SqlImpExpTest, ReferenceReloadTextsRun)
{
    // Each reload as its caller runs it: the delete, then one insert per entry.
    const auto exec = [&](const QString &sql) {
        M.StatementCursor()->StartSql(sql);
        M.StatementCursor()->ExecAndCommit();
    };
    // The reference tables are in havrik_common on MySQL and have a plain name on SQLite, so the
    // test must ask for the name that fits the engine.
    const QString dxcc = CommonTableName(S("dxcc_ref"));
    // The old entry is there to be deleted. If the clear statement missed the table, it would show
    // up as an extra row below.
    Run(S("INSERT INTO %1 (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
          "('OLD','Old','EU','0','0','0','1','1',1,0)").arg(dxcc));
    exec(M.ClearDxccRefSql());
    exec(M.InsertDxccRefSql(S("CE0X"), S("San Felix & St. Ambrosio's"), S("SA"), S("5"), S("-26.28"), S("80.07"),
                            S("14"), S("12"), 217));
    exec(M.InsertDeletedDxccRefSql(S("DDR*"), S("German Dem. Rep."), S("EU"), S("-1"), S("52.00"), S("-12.00"),
                                   S("28"), S("14"), 229));
    EXPECT_EQ(Rows(S("select pref, name, waz, adif, deleted from %1 order by adif").arg(dxcc)),
              (QStringList{S("CE0X|San Felix & St. Ambrosio's|12|217|0"), S("DDR*|German Dem. Rep.|14|229|1")}));

    const QString iota = CommonTableName(S("iota_list"));
    Run(S("INSERT INTO %1 (iota_nr,island_name,dxcc_ref) VALUES ('XX-000','Old','X')").arg(iota));
    exec(M.ClearIotaListSql());
    exec(M.InsertIotaSql(S("EU-120"), S("O'Brien's Rock"), S("EI")));
    exec(M.InsertIotaWithPrefSql(S("NA-001"), S("Isle"), S("K"), S("K.*/4")));
    // The shorter insert does not name pref, and the column then reads as empty text and not as
    // NULL, which would print as ~.
    EXPECT_EQ(Rows(S("select iota_nr, island_name, dxcc_ref, pref from %1 order by iota_nr").arg(iota)),
              (QStringList{S("EU-120|O'Brien's Rock|EI|"), S("NA-001|Isle|K|K.*/4")}));

    // The prepared QSL-manager insert with its three parameters per entry.
    const QString mgr = CommonTableName(S("qslmgr"));
    Run(S("INSERT INTO %1 (callsign,qsl_via,fromdate) VALUES ('OLD','X','2000-01-01')").arg(mgr));
    exec(M.ClearQslMgrSql());
    TSQLTransaction t;
    t.SetDatabase(Con.get());
    TSQLQuery q;
    q.SetDatabase(Con.get());
    q.SetTransaction(&t);
    // The statement is set once, and the loop changes just the three parameter values. The
    // apostrophe in DJ'9ZB goes in undoubled because a parameter needs no quoting.
    q.SetSQL(M.InsertQslMgrSql());
    const char *managers[][3] = {{"3B8CF", "DJ'9ZB", "2019-01-01"}, {"VP8LP", "M0OXO", "2021-06-30"}};
    for (const auto &m : managers) {
        q.ParamByName(S("callsign"))->SetAsString(S(m[0]));
        q.ParamByName(S("qsl_via"))->SetAsString(S(m[1]));
        q.ParamByName(S("fromdate"))->SetAsString(S(m[2]));
        q.ExecSQL();
    }
    // Both entries are committed together after the loop.
    t.Commit();
    EXPECT_EQ(Rows(S("select callsign, qsl_via from %1 order by callsign").arg(mgr)),
              (QStringList{S("3B8CF|DJ'9ZB"), S("VP8LP|M0OXO")}));
}

TEST_P(SqlImpExpTest, ImportAndMatchTextsRun)
{
    FillQsos(1200);
    EXPECT_EQ(Rows(M.DupeCheckSql()).size(), 1200);
    // The text has five columns, and an import that checks for duplicates needs each of them to
    // form the key.
    EXPECT_EQ(Rows(M.DupeCheckSql()).first().split(QLatin1Char('|')).size(), 5);

    // The import's column list names real columns: a copy of QSO 1 through it.
    const QString columns = M.ImportColumnList();
    // The id is not in the column list, so the copy receives a new one and does not collide with
    // QSO 1. That also lets the delete below find it as an id above 1200.
    Run(S("insert into havrik_main (") + columns + S(") select ") + columns +
        S(" from havrik_main where id_havrik_main = 1"));
    EXPECT_EQ(Qsos(), 1201);
    Run(S("delete from havrik_main where id_havrik_main > 1200"));

    // QSO ids 1..n: day i back from 2026-12-01, calls DL1ABC, K1XYZ, OK2QQ,
    // JA1AA, bands 20M, 40M, 15M in turn. 500 tuples, half of them hits.
    Run(S("update havrik_main set callsign = 'O''K1Q' where id_havrik_main = 5"));
    QStringList tuples;
    tuples << M.CallDateBandTupleSql(S("O'K1Q"), S("2026-11-27"), S("40M")); // id 5
    static const char *calls[] = {"DL1ABC", "K1XYZ", "OK2QQ", "JA1AA"};
    static const char *bands[] = {"20M", "40M", "15M"};
    // Here i counts the days back, so it belongs to the QSO with id i + 1. Starting at 10 keeps
    // clear of QSO 5, which has its own tuple with the apostrophe in the call.
    for (int i = 10; tuples.size() < TdmSqlImpExp::cMaxMatchTuples; ++i) {
        const QString date = QDate(2026, 12, 1).addDays(-i).toString(S("yyyy-MM-dd"));
        // Odd indexes get a band the QSO was not made on.
        const QString band = S(bands[(i + (i % 2)) % 3]);
        // For i = 10 this is OK2QQ on 2026-11-21 and 40M, which is QSO 11. For i = 11 the band is
        // moved on by one place, and the tuple finds nothing.
        tuples << M.CallDateBandTupleSql(S(calls[i % 4]), date, band);
    }
    const QString list = tuples.join(QLatin1Char(','));
    const QStringList lotw = Rows(M.LoTWMatchSql(list) + S(" order by id_havrik_main"));
    // The loop adds 499 tuples, with i from 10 to 508. The 250 even ones are hits, and QSO 5 makes
    // 251.
    EXPECT_EQ(lotw.size(), 251);
    EXPECT_TRUE(lotw.first().startsWith(S("O'K1Q|2026-11-27|40M|10:04|SSB|"))) << lotw.first().toStdString();
    EXPECT_TRUE(lotw.first().endsWith(S("|5"))) << "the QSO's id is the last column";
    // No order is asked for this time, so the test looks at the number of rows and columns and not
    // at which row comes first.
    const QStringList eqsl = Rows(M.EqslMatchSql(list));
    EXPECT_EQ(eqsl.size(), 251);
    EXPECT_EQ(eqsl.first().split(QLatin1Char('|')).size(), 7);
}

// The prepared batch statement finds the rows of the literal one for the
// same records, whatever order the records come in, and a place left NULL
// finds nothing.
TEST_P(SqlImpExpTest, TheBatchMatchStatementFindsWhatTheTupleListFinds)
{
    FillQsos(60);
    // Two QSOs of one call, date and band: both are found, once each.
    Run(S("update havrik_main set callsign = 'O''K1Q', qsodate = '2026-11-27', band = '40M' "
          "where id_havrik_main in (5, 9)"));
    const struct
    {
        const char *Call, *Date, *Band;
    } records[] = {{"O'K1Q", "2026-11-27", "40M"}, {"K1XYZ", "2026-11-30", "40M"}, {"DL1ABC", "2026-12-01", "20M"},
                   {"OK2QQ", "2026-11-29", "15M"}, {"K1XYZ", "2026-11-30", "20M"}, {"NOBODY", "2026-11-27", "40M"}};
    // Six records fill eight places, so two places stay NULL, as in a last batch that is not full.
    constexpr int places = 8;
    QStringList tuples, calls;
    for (const auto &r : records) {
        tuples << M.CallDateBandTupleSql(S(r.Call), S(r.Date), S(r.Band));
        calls << QuoteSqlString(S(r.Call));
    }
    for (const auto &[name, batch, literal] :
         {std::tuple{"LoTW", M.LoTWBatchMatchSql(places), M.LoTWMatchSql(calls.join(u','), tuples.join(u','))},
          std::tuple{"eQSL", M.EqslBatchMatchSql(places), M.EqslMatchSql(calls.join(u','), tuples.join(u','))}}) {
        SCOPED_TRACE(name);
        QStringList expected = Rows(literal);
        // The first record finds two QSOs, and the next three find one each. K1XYZ was not on 20M
        // that day and NOBODY is not in the log, so 2 + 3 = 5.
        ASSERT_EQ(expected.size(), 5);
        TSQLTransaction t;
        t.SetDatabase(Con.get());
        TSQLQuery q;
        q.SetDatabase(Con.get());
        q.SetTransaction(&t);
        q.SetSQL(batch);
        ASSERT_GE(q.Params().Count(), 3 * places);
        // A statement may carry a second block of parameters after the 24 for call, date and band,
        // with the call of each place once more. Whether it does is seen from the count, and the
        // block must then be filled as well.
        const bool named = q.Params().Count() > 3 * places;
        // Place 0 takes record 5 and place 5 takes record 0. For places 6 and 7 the record index
        // becomes negative, which marks them as NULL.
        for (int i = 0; i < places; ++i) {
            // The records in reverse, the last places NULL.
            const int r = int(std::size(records)) - 1 - i;
            for (int j = 0; j < 3; ++j) {
                // Each place owns three parameters in a row, so place 2 has numbers 6, 7 and 8 for
                // call, date and band.
                TParam *p = q.Params().Items(3 * i + j);
                if (r < 0)
                    p->SetNull(TFieldType::ftString);
                else
                    p->SetAsString(S(j == 0 ? records[r].Call : j == 1 ? records[r].Date : records[r].Band));
            }
            if (named && r >= 0)
                q.Params().Items(3 * places + i)->SetAsString(S(records[r].Call));
            else if (named)
                q.Params().Items(3 * places + i)->SetNull(TFieldType::ftString);
        }
        QStringList found;
        // Twice through the one prepared statement.
        for (int run = 0; run < 2; ++run) {
            q.Open();
            found.clear();
            while (!q.Eof()) {
                QStringList row;
                for (int f = 0; f < q.FieldCount(); ++f)
                    row << q.Fields(f)->AsString();
                found << row.join(u'|');
                q.Next();
            }
            // The query has to be closed before the second run opens it again with the same
            // parameters.
            q.Close();
            // Neither statement promises an order, so both lists are sorted before they are
            // compared.
            found.sort();
            expected.sort();
            EXPECT_EQ(found, expected) << "run " << run;
        }
        t.Commit();
    }
}

// Runs the tests of the fixture on both engines; the plain TEST cases further up need no
// instantiation and switch the engine themselves.
HAVRIK_BOTH_ENGINES(SqlImpExpTest);

} // namespace
