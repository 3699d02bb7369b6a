// Upgrading MySQL/MariaDB logs of older versions when they open, the
// maintenance of every open, and the table jobs of the log manager. Old
// logs are made from a current one by undoing the upgrade steps.
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/LogSchema.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Database of log 1, the log that Open() opens. Some queries below spell out havrik001 themselves,
// so a new name here would not reach them.
const QString cLog = QStringLiteral("havrik001");

// Fixture in which the program and the checks work on one server from two sides. Root, Col and One
// go to the server directly, to damage a layout before the open and to look at it afterwards,
// while Dm is the program's data module whose OpenLog does the upgrade. A test therefore prepares
// the old state with Root or DowngradeTo, calls Open(), and then reads back the version, the
// layout and the data. The number of boxes shown counts as a result too, since an open with
// nothing to convert must be silent.
class SchemaUpgradeTest : public ::testing::Test
{
protected:
    // The databases are reset before the data module connects, so nothing of an earlier test is
    // left. When this ends, log 1 must already exist in the current layout: the tests change its
    // tables before their first Open().
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        ASSERT_TRUE(Srv().ResetDatabases());
        Start("[Login]\nBackend=mysql\n");
        const QString port = QString::number(Srv().Port());
        ASSERT_TRUE(Dm->ConnectToMySQL(Srv().Host(), port, Srv().User(), Srv().Password()));
        SetConnectionInfo(Srv().Host(), port, Srv().User(), Srv().Password(), QString());
        Quiet([&] { Dm->PrepareCommonDatabase(); });
    }
    // Dropping the data module inside Quiet keeps its closing output out of the test log. If SetUp
    // stopped before Dm was made, the reset does nothing.
    void TearDown() override { Quiet([&] { Dm.reset(); }); }

    // Writes the login text as the whole configuration file and makes the data module after that.
    // The file is closed first, so the buffered text is on disk before the module is constructed.
    void Start(const QByteArray &login)
    {
        QDir().mkpath(Config.ConfigDir());
        QFile f(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(login);
        f.close();
        Quiet([&] { Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")}); });
    }

    // The same server serves the whole test program, which is why SetUp has to reset the databases
    // for every test.
    static const TMariaDbServer &Srv() { return TMariaDbServer::Shared(); }

    // Runs work and throws its standard output away. GoogleTest allows one capture at a time, so
    // work must not call Quiet again, nor Open(), AddReferenceLog() or another helper built on it.
    static void Quiet(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        work();
        ::testing::internal::GetCapturedStdout();
    }

    // Statements as root in the given database.
    static void Root(const QString &sql, const QString &db = cLog)
    {
        // The USE goes in front on every call, so no call depends on the database chosen by the
        // one before. The text may hold several statements parted by semicolons. A failed ASSERT
        // leaves only this helper; the calling test goes on with the failure recorded.
        QString err;
        ASSERT_TRUE(Srv().Exec(QStringLiteral("USE ") + db + QStringLiteral(";") + sql, &err))
            << sql.toStdString() << ": " << err.toStdString();
    }
    static QStringList Col(const QString &sql)
    {
        // Uses EXPECT because a function that returns a value cannot use ASSERT. After an SQL
        // error the failure is recorded and the caller still gets a list.
        QString err;
        const QStringList r = Srv().QueryColumn(sql, &err);
        EXPECT_TRUE(err.isEmpty()) << sql.toStdString() << ": " << err.toStdString();
        return r;
    }
    // Gives an empty string when the query returns no row, so a missing row shows up as a wrong
    // value and not as an index out of range.
    static QString One(const QString &sql) { return Col(sql).value(0); }

    // Names are lowered and sorted, so two tables compare equal whatever the order of their
    // columns. An upgrade may add a column in another place than a new log has it.
    static QStringList Columns(const QString &db, const QString &table)
    {
        return Col(QStringLiteral("select lower(column_name) from information_schema.columns where table_schema='%1' "
                                  "and table_name='%2' order by 1")
                       .arg(db, table));
    }
    static QStringList Tables(const QString &db, const QString &type = QStringLiteral("BASE TABLE"))
    {
        return Col(QStringLiteral("select table_name from information_schema.tables where table_schema='%1' and "
                                  "table_type='%2' order by 1")
                       .arg(db, type));
    }
    // The statistics view has one row per indexed column, so without distinct an index over
    // several columns would be listed several times.
    static QStringList MainIndexes(const QString &db = cLog)
    {
        return Col(QStringLiteral("select distinct index_name from information_schema.statistics where "
                                  "table_schema='%1' and table_name='havrik_main' order by 1")
                       .arg(db));
    }
    // A missing column gives an empty string and so 0, which fails a comparison with a real width.
    static int Length(const QString &db, const QString &table, const QString &column)
    {
        return One(QStringLiteral("select character_maximum_length from information_schema.columns where "
                                  "table_schema='%1' and table_name='%2' and column_name='%3'")
                       .arg(db, table, column))
            .toInt();
    }
    static QString LogVersion() { return One(QStringLiteral("select nr from havrik001.db_version")); }
    static QString CommonVersion() { return One(QStringLiteral("select nr from havrik_common.db_version")); }

    // This call is the step under test. Some tests call it twice with no close between, so opening
    // log 1 again while it is open has to work.
    void Open() { Quiet([&] { Dm->OpenLog(1); }); }

    // Keeps the order in which the boxes were shown, so the first entry is the first error. The
    // notice about the character set is of the information type and is left out.
    static std::vector<TMessageDlgCall> Errors(const TMessageDlgRecorder &boxes)
    {
        std::vector<TMessageDlgCall> r;
        for (const TMessageDlgCall &c : boxes.Calls())
            if (c.DlgType == mtError)
                r.push_back(c);
        return r;
    }

    // Takes the current layout of log 1 back to what a log of the version
    // looked like, undoing the steps above it from the newest down.
    static void DowngradeTo(int version)
    {
        // True when a log of the version would still have to run the step, so the step's effect
        // must be undone. With version 15 the branches for 21, 18, 17 and 16 run and the one for
        // 15 does not, so rxfreq stays. Going from the newest down matters: step 16 changes
        // freqmem and log_changes, which the branches for 11 and 7 drop later. Versions 18 and 20
        // differ only in the number written at the end.
        const auto below = [version](int step) { return version < step; };
        if (below(21)) // the UDPLog row came with the last step
            Root(QStringLiteral("delete from upload_status where logname='UDPLog'"));
        if (below(18))
            Root(QStringLiteral("alter table havrik_main drop column operator"));
        if (below(17))
            Root(QStringLiteral("alter table havrik_main drop column dok"));
        if (below(16))
            Root(QStringLiteral("alter table havrik_main drop column stx, drop column srx, drop column stx_string, "
                                "drop column srx_string, drop column contestname;"
                                "alter table freqmem drop column info;"
                                "alter table log_changes modify cmd varchar(10) not null"));
        if (below(15))
            Root(QStringLiteral("alter table havrik_main drop column rxfreq, drop column satellite, "
                                "drop column prop_mode"));
        // Takes mode from 12 back to 10 characters in four tables, all of which still exist at
        // this point. The stored modes must fit: CW does, while OLIVIA 8/25 has 11 characters.
        if (below(14))
            Root(QStringLiteral("alter table havrik_main modify mode varchar(10) not null;"
                                "alter table log_changes modify mode varchar(10) null, modify old_mode varchar(10) null;"
                                "alter table call_alert modify mode varchar(10) null;"
                                "alter table freqmem modify mode varchar(10) not null"));
        if (below(12))
            Root(QStringLiteral("alter table havrik_main modify loc varchar(6) default '', "
                                "modify my_loc varchar(6) default ''"));
        if (below(11))
            Root(QStringLiteral("drop table freqmem"));
        if (below(10))
            Root(QStringLiteral("drop table call_alert"));
        if (below(9))
            Root(QStringLiteral("alter table log_changes drop column upddeleted"));
        // Leaves version 7 with both tables but no rows, so the upgrade has to fill upload_status
        // again for ExpectCurrentLayout to find its four rows.
        if (below(8))
            Root(QStringLiteral("delete from upload_status; delete from log_changes"));
        if (below(7))
            Root(QStringLiteral("drop table upload_status; drop table log_changes"));
        // The second narrowing of the same column. Versions 6 to 13 keep the 10 characters set
        // above, older ones end at 8.
        if (below(6))
            Root(QStringLiteral("alter table havrik_main modify mode varchar(8) not null"));
        if (below(5))
            Root(QStringLiteral("alter table havrik_main modify qsl_s varchar(3) null"));
        // Makes these columns accept NULL, which NullOldQslColumns depends on. It has to come
        // before the next branch, which drops the eqsl columns named here.
        if (below(4))
            Root(QStringLiteral("alter table havrik_main modify qsl_r varchar(3) null, modify lotw_qsls varchar(1) null, "
                                "modify lotw_qslr varchar(1) null, modify eqsl_qsl_sent varchar(1) null, "
                                "modify eqsl_qsl_rcvd varchar(1) null"));
        if (below(2))
            Root(QStringLiteral("alter table havrik_main drop column eqsl_qsl_sent, drop column eqsl_qslsdate, "
                                "drop column eqsl_qsl_rcvd, drop column eqsl_qslrdate"));
        // The version row is written last, after the layout fits it. The upgrade goes by this
        // number, so the same layout with another number is treated differently, as the tests that
        // change only this row show.
        Root(QStringLiteral("update db_version set nr=%1").arg(version));
    }

    // The layout an upgraded log must share with a new one.
    void ExpectCurrentLayout()
    {
        // Needs AddReferenceLog() earlier in the test: havrik002 is the log made by the current
        // code that serves as the pattern. This compares names only; widths are checked below for
        // chosen columns.
        EXPECT_EQ(Columns(cLog, QStringLiteral("havrik_main")), Columns(QStringLiteral("havrik002"), QStringLiteral("havrik_main")));
        EXPECT_EQ(Tables(cLog), Tables(QStringLiteral("havrik002")));
        EXPECT_EQ(Tables(cLog, QStringLiteral("VIEW")), Tables(QStringLiteral("havrik002"), QStringLiteral("VIEW")));
        // A view can be listed and still be broken, because the server resolves its columns only
        // on use. Selecting from it brings that out as an SQL error, which Col records.
        for (const QString &view : Tables(cLog, QStringLiteral("VIEW")))
            EXPECT_FALSE(One(QStringLiteral("select count(*) from havrik001.") + view).isEmpty()) << view.toStdString();
        const QStringList indexes = MainIndexes();
        // Checks that the defined indexes are present and lets others stand, since the list from
        // the server can hold more, such as the primary key.
        for (const TIndexDefinition &i : MainIndexDefinitions)
            EXPECT_TRUE(indexes.contains(QString(i.Name))) << i.Name.data();
        for (const char *t : {"log_changes", "call_alert", "freqmem"})
            EXPECT_EQ(Columns(cLog, QLatin1String(t)).size(), Columns(QStringLiteral("havrik002"), QLatin1String(t)).size()) << t;
        // These are widths that DowngradeTo had narrowed: mode went to 10 or 8 and qsl_s to 3,
        // depending on the version.
        EXPECT_EQ(Length(cLog, QStringLiteral("havrik_main"), QStringLiteral("mode")), 12);
        EXPECT_EQ(Length(cLog, QStringLiteral("havrik_main"), QStringLiteral("qsl_s")), 4);
        EXPECT_EQ(Length(cLog, QStringLiteral("freqmem"), QStringLiteral("mode")), 12);
        EXPECT_EQ(Length(cLog, QStringLiteral("log_changes"), QStringLiteral("cmd")), 20);
        // Sorted by name, so it does not matter in which step a row was added. A row inserted
        // twice would show as a fifth entry.
        EXPECT_EQ(Col(QStringLiteral("select logname from havrik001.upload_status order by 1")),
                  (QStringList{QStringLiteral("ClubLog"), QStringLiteral("HRDLog"), QStringLiteral("UDPLog"),
                               QStringLiteral("Zorvan")}));
        // One distinct value over both databases means that no base table kept another collation.
        EXPECT_EQ(Col(QStringLiteral("select distinct table_collation from information_schema.tables where "
                                     "table_schema in ('havrik001','havrik_common') and table_type='BASE TABLE'")),
                  QStringList{QStringLiteral("utf8mb4_bin")});
    }

    void AddReferenceLog() { Quiet([&] { Dm->CreateLog(2, QStringLiteral("Reference")); }); }

    // One QSO in columns every version had; before version 4 its QSL
    // columns could hold NULL.
    static void AddOldQso()
    {
        // Columns not named here take their defaults. The tests insert this row before
        // DowngradeTo, so the row itself goes through the narrowing and the later upgrade.
        Root(QStringLiteral("insert into havrik_main (qsodate,time_on,callsign,freq,mode,band) "
                            "values ('2020-05-01','10:00','OK1ABC',14.025,'CW','20M')"));
    }
    static void NullOldQslColumns()
    {
        // Changes every row of the log. Call it only after DowngradeTo with a version below 4,
        // which has made all three columns nullable.
        Root(QStringLiteral("update havrik_main set qsl_s=null, qsl_r=null, lotw_qsls=null"));
    }

    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    // Declared last and so destroyed first, while Config, Schema and Ref still exist.
    std::unique_ptr<TdmData> Dm;
};

// The baseline for the other tests: an untouched log opens in silence, so a box in them comes from
// what they changed.
TEST_F(SchemaUpgradeTest, NewLogOpensWithoutAnyBox)
{
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(LogVersion(), QStringLiteral("21"));
    EXPECT_EQ(CommonVersion(), QString::number(CommonSchemaVersion));
}

// An old version, and the first statements of one step applied as if an
// earlier upgrade had broken off after them.
struct TOldLog
{
    // Passed to DowngradeTo, and so also the number in the version row when the log is opened.
    int Version;
    // The step that was broken off, or 0 for none. Its statements are applied while the version
    // row stays at Version.
    int HalfDoneStep;
    // How many statements of that step are already done, counted from its first. With 13, 14 and
    // 3, a version 13 log already has the first three changes of step 14.
    int HalfDoneStatements;
};

class OldLogUpgradeTest : public SchemaUpgradeTest, public ::testing::WithParamInterface<TOldLog>
{
};

TEST_P(OldLogUpgradeTest, EndsAtTheCurrentLayout)
{
    // The order matters. The QSO goes in while the layout is current, the downgrade follows, and
    // only then are the NULLs set and the half-done statements run, since the downgrade would
    // otherwise undo them again.
    const TOldLog p = GetParam();
    AddReferenceLog();
    AddOldQso();
    DowngradeTo(p.Version);
    if (p.Version < 4)
        NullOldQslColumns();
    // With a count of 0 this list is empty and the loop below does nothing, so the same path
    // serves a log without a broken step.
    const QStringList half = Schema.UpgradeStatements(p.HalfDoneStep).mid(0, p.HalfDoneStatements);
    for (const QString &sql : half)
        Root(sql);

    TMessageDlgRecorder boxes;
    Open();
    // The message after EXPECT_TRUE is built only on failure, when there is at least one error, so
    // front() is not called on an empty list.
    EXPECT_TRUE(Errors(boxes).empty()) << Errors(boxes).front().Text.toStdString();
    EXPECT_EQ(LogVersion(), QStringLiteral("21"));
    ExpectCurrentLayout();
    // In SQL, concat gives NULL as soon as one part is NULL. The text OK1ABC|| therefore shows
    // that the old NULLs became empty strings, and the one-element list that the QSO is there
    // exactly once.
    EXPECT_EQ(Col(QStringLiteral("select concat(callsign,'|',qsl_s,'|',lotw_qsls) from havrik001.havrik_main")),
              QStringList{QStringLiteral("OK1ABC||")});
    // The old tables of steps 7, 10 and 11 come as utf8 and are converted.
    EXPECT_EQ(boxes.Calls().size(), p.Version < 11 ? 1u : 0u);
}

// Where a step is half done it is the one right after the version, as in 6 with step 7. That is
// where an upgrade that keeps its version row in step would have stopped.
INSTANTIATE_TEST_SUITE_P(Versions, OldLogUpgradeTest,
                         ::testing::Values(TOldLog{1, 0, 0}, TOldLog{1, 2, 2}, TOldLog{3, 0, 0}, TOldLog{6, 7, 1},
                                           TOldLog{7, 0, 0}, TOldLog{9, 10, 1}, TOldLog{11, 0, 0},
                                           TOldLog{13, 14, 3}, TOldLog{14, 15, 1}, TOldLog{15, 16, 3},
                                           TOldLog{18, 0, 0}),
                         [](const ::testing::TestParamInfo<TOldLog> &info) {
                             // The three numbers keep the names unique, which GoogleTest requires:
                             // 13, 14, 3 becomes V13Half14x3, and the two logs of version 1 become
                             // V1Half0x0 and V1Half2x2.
                             return "V" + std::to_string(info.param.Version) + "Half" +
                                    std::to_string(info.param.HalfDoneStep) + "x" +
                                    std::to_string(info.param.HalfDoneStatements);
                         });

// A failed upgrade leaves the version, so every step runs again next time
// over a layout that already has most of them.
TEST_F(SchemaUpgradeTest, CurrentLayoutWithAnOldVersionRowKeepsItsData)
{
    AddReferenceLog();
    // The values are longer than older layouts allowed: 11 characters of mode against 8 or 10,
    // OQRS against 3 and YES against 1. A step that narrowed a column on the way, even if a later
    // one widened it again, would cut them or fail.
    Root(QStringLiteral("insert into havrik_main (qsodate,time_on,callsign,freq,mode,qsl_s,lotw_qsls,band,stx) "
                        "values ('2024-01-02','11:00','DL1AAA',7.074,'OLIVIA 8/25','OQRS','YES','40M','001')"));
    Root(QStringLiteral("update db_version set nr=1"));
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(LogVersion(), QStringLiteral("21"));
    ExpectCurrentLayout();
    EXPECT_EQ(Length(cLog, QStringLiteral("havrik_main"), QStringLiteral("lotw_qsls")), 3); // not narrowed
    EXPECT_EQ(Col(QStringLiteral("select concat(mode,'|',qsl_s,'|',lotw_qsls,'|',stx) from havrik001.havrik_main")),
              QStringList{QStringLiteral("OLIVIA 8/25|OQRS|YES|001")});
    // The steps that run again must not put a second row into log_changes.
    EXPECT_EQ(One(QStringLiteral("select count(*) from havrik001.log_changes")), QStringLiteral("1"));
}

TEST_F(SchemaUpgradeTest, Version20GetsTheUdpLogRowAtTheNewestChange)
{
    // The ids leave gaps on purpose of the check: the new row must take the highest id, 9, and not
    // the number of rows. Undoing version 21 removes only the UDPLog row, so the other three must
    // keep their 1.
    Root(QStringLiteral("insert into log_changes (id,cmd) values (7,'INSERT'),(9,'UPDATE')"));
    DowngradeTo(20);
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(LogVersion(), QStringLiteral("21"));
    EXPECT_EQ(Col(QStringLiteral("select concat(logname,'=',id_log_changes) from havrik001.upload_status order by id")),
              (QStringList{QStringLiteral("Zorvan=1"), QStringLiteral("ClubLog=1"), QStringLiteral("HRDLog=1"),
                           QStringLiteral("UDPLog=9")}));
}

TEST_F(SchemaUpgradeTest, NewerVersionIsLeftAlone)
{
    // The dropped view is a probe. An open that worked on the layout of this log would bring it
    // back, so its absence afterwards, together with the unchanged 22, shows that the log was left
    // as it was.
    Root(QStringLiteral("drop view view_havrik_main_by_callsign; update db_version set nr=22"));
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(LogVersion(), QStringLiteral("22"));
    EXPECT_FALSE(Tables(cLog, QStringLiteral("VIEW")).contains(QStringLiteral("view_havrik_main_by_callsign")));
}

TEST_F(SchemaUpgradeTest, FailingStepShowsTheErrorAndTheNextOpenCompletes)
{
    AddReferenceLog();
    AddOldQso();
    DowngradeTo(3);
    NullOldQslColumns();
    // An alert table that step 10 keeps but step 14 cannot change.
    Root(QStringLiteral("create table call_alert (id int not null auto_increment primary key, "
                        "callsign varchar(20) not null, band varchar(6) null)"));
    // This index is restored by the maintenance and not by a step, so finding it again below
    // proves that the maintenance ran after the failed upgrade.
    Root(QStringLiteral("drop index callsign on havrik_main"));
    {
        TMessageDlgRecorder boxes;
        Open();
        // The maintenance after it may fail as well (an index on a column
        // a later step adds): its own box, and still the open goes on.
        const auto errors = Errors(boxes);
        // ASSERT stops the test here, because the next lines read errors[0]. That entry is the
        // upgrade's own box, since the upgrade runs before the maintenance.
        ASSERT_GE(errors.size(), 1u);
        EXPECT_EQ(errors[0].Caption, QStringLiteral("Error"));
        EXPECT_TRUE(errors[0].Text.startsWith(QLatin1String("Database upgrade crashed with this error:\n")))
            << errors[0].Text.toStdString();
        EXPECT_TRUE(errors[0].Text.contains(QLatin1String("mode"))) << errors[0].Text.toStdString();
    }
    // The open went on, the steps before the failure stayed, the version did not move.
    EXPECT_EQ(LogVersion(), QStringLiteral("3"));
    // The settings of log 1 are loaded, which shows that the open got past the upgrade.
    ASSERT_NE(ConfigIni, nullptr);
    EXPECT_TRUE(ConfigIni->IniFileName.endsWith(QLatin1String("1havrik.cfg")));
    EXPECT_TRUE(MainIndexes().contains(QStringLiteral("callsign")));
    // Both columns held NULL before. The lone bar shows that they are empty strings now, as one
    // NULL would have made the whole result NULL.
    EXPECT_EQ(One(QStringLiteral("select concat(qsl_s,'|',qsl_r) from havrik001.havrik_main")), QStringLiteral("|"));
    EXPECT_TRUE(Columns(cLog, QStringLiteral("havrik_main")).contains(QStringLiteral("eqsl_qsl_sent")));
    // The downgrade had left 8 characters, so this widening was done in the failed open and
    // stayed.
    EXPECT_EQ(Length(cLog, QStringLiteral("havrik_main"), QStringLiteral("mode")), 12);
    // The downgrade had dropped the table, so the rows come from the failed open. The next one
    // starts from version 3 again and must not double them.
    EXPECT_EQ(One(QStringLiteral("select count(*) from havrik001.upload_status")), QStringLiteral("4"));

    // Supplies the column whose absence stopped the upgrade. The second open then repeats the
    // finished steps over their own results before it gets further.
    Root(QStringLiteral("alter table call_alert add mode varchar(10) null"));
    TMessageDlgRecorder boxes;
    Open();
    // Only errors are excluded here; a notice about converting tables may appear.
    EXPECT_TRUE(Errors(boxes).empty());
    EXPECT_EQ(LogVersion(), QStringLiteral("21"));
    ExpectCurrentLayout();
}

TEST_F(SchemaUpgradeTest, MaintenanceRestoresIndexesTablesAndPasswordWidth)
{
    // The log is at the current version, so no upgrade step is due and whatever comes back is the
    // work of the maintenance.
    Root(QStringLiteral("drop index callsign on havrik_main; drop index contestname on havrik_main;"
                        "drop index callsign_qsodate_band on havrik_main"));
    Root(QStringLiteral("drop table rbn_sources; alter table dxclusters modify dxcpass varchar(20) default ''"),
         QStringLiteral("havrik_common"));
    // Joins the passwords of all clusters in id order into one string, so a single comparison
    // covers every row.
    const QString passwords = QStringLiteral("select group_concat(dxcpass order by id_dxclusters) from havrik_common.dxclusters");
    Root(QStringLiteral("update dxclusters set dxcpass='old20charpassword!!' where id_dxclusters=1"), QStringLiteral("havrik_common"));
    // Read after the column was narrowed and the password set, so it holds exactly what the
    // widening must preserve.
    const QString before = One(passwords);
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    const QStringList indexes = MainIndexes();
    for (const TIndexDefinition &i : MainIndexDefinitions)
        EXPECT_TRUE(indexes.contains(QString(i.Name))) << i.Name.data();
    EXPECT_TRUE(Tables(QStringLiteral("havrik_common")).contains(QStringLiteral("rbn_sources")));
    EXPECT_EQ(Length(QStringLiteral("havrik_common"), QStringLiteral("dxclusters"), QStringLiteral("dxcpass")), 255);
    EXPECT_EQ(One(passwords), before);
    Open(); // a second open has nothing left to do
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(SchemaUpgradeTest, Utf8mb4NoticeNamesTheDatabasesThatHoldOldTables)
{
    // One old table is enough to bring up the notice, and only its database may be named: the log
    // itself is still current.
    Root(QStringLiteral("alter table bands convert to character set utf8mb3 collate utf8mb3_bin"),
         QStringLiteral("havrik_common"));
    {
        TMessageDlgRecorder boxes;
        Open();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Database upgrade"));
        EXPECT_EQ(boxes.Last().DlgType, mtInformation);
        EXPECT_EQ(boxes.Last().Text,
                  QStringLiteral("HAVRIK will now convert the database havrik_common to the utf8mb4 character set, so "
                                 "names and QTHs can keep emoji.\n\nOn a large log it may take a while. Please do not "
                                 "close the program."));
    }
    // Stored before the table goes back to the three-byte character set, which can hold these
    // letters. If the conversion treated the bytes wrongly, the accented ones would come back
    // changed.
    Root(QStringLiteral("insert into notes (callsign,longremarks) values ('OK1ABC','Jiří')"));
    // Uses both spellings of the old character set, utf8mb3 for one table and utf8 for the other.
    Root(QStringLiteral("alter table notes convert to character set utf8mb3 collate utf8mb3_bin;"
                        "alter table havrik_main convert to character set utf8 collate utf8_bin"));
    Root(QStringLiteral("alter table dxclusters convert to character set utf8mb3 collate utf8mb3_bin"),
         QStringLiteral("havrik_common"));
    TMessageDlgRecorder boxes;
    Open();
    ASSERT_EQ(boxes.Calls().size(), 1u); // once per open, though both databases convert
    EXPECT_TRUE(boxes.Last().Text.startsWith(
        QLatin1String("HAVRIK will now convert the databases havrik001 and havrik_common to the utf8mb4")));
    EXPECT_EQ(Col(QStringLiteral("select distinct table_collation from information_schema.tables where "
                                 "table_schema in ('havrik001','havrik_common') and table_type='BASE TABLE'")),
              QStringList{QStringLiteral("utf8mb4_bin")});
    // The default of the databases has to change as well, because a table created later without a
    // collation of its own takes it over.
    EXPECT_EQ(Col(QStringLiteral("select distinct default_collation_name from information_schema.schemata where "
                                 "schema_name in ('havrik001','havrik_common')")),
              QStringList{QStringLiteral("utf8mb4_bin")});
    EXPECT_EQ(One(QStringLiteral("select longremarks from havrik001.notes")), QStringLiteral("Jiří"));
    // This character needs four bytes in UTF-8 and the old character set stops at three, so only a
    // converted column gives it back.
    Root(QStringLiteral("insert into notes (callsign,longremarks) values ('DL1XX','73 \U0001F4FB')"));
    EXPECT_EQ(One(QStringLiteral("select longremarks from havrik001.notes where callsign='DL1XX'")),
              QStringLiteral("73 \U0001F4FB"));
}

// The parameter tells the two starting states apart: true removes the later bands and columns,
// false leaves them in place and sets back only the version row.
class CommonUpgradeTest : public SchemaUpgradeTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CommonUpgradeTest, EndsAtTheCurrentVersionWithEachBandOnce)
{
    const char *bands[] = {"630M", "2.5MM", "2MM", "1MM", "8M", "5M"};
    if (GetParam()) {
        for (const char *b : bands)
            Root(QStringLiteral("delete from bands where band='%1'").arg(QLatin1String(b)), QStringLiteral("havrik_common"));
        Root(QStringLiteral("alter table bands drop column rx_offset, drop column tx_offset"), QStringLiteral("havrik_common"));
    }
    Root(QStringLiteral("update db_version set nr=2"), QStringLiteral("havrik_common"));
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(CommonVersion(), QString::number(CommonSchemaVersion));
    // Exactly one, in both states: with true the upgrade has to add the band, with false it must
    // notice that the band is there.
    for (const char *b : bands)
        EXPECT_EQ(One(QStringLiteral("select count(*) from havrik_common.bands where band='%1'").arg(QLatin1String(b))),
                  QStringLiteral("1")) << b;
    // The offsets are part of the text, so a NULL in either of the added columns would make the
    // whole result NULL and fail.
    EXPECT_EQ(One(QStringLiteral("select concat(b_begin,'|',b_end,'|',cw,'|',rtty,'|',ssb,'|',rx_offset,'|',tx_offset) "
                                 "from havrik_common.bands where band='5M'")),
              QStringLiteral("54.0000|69.9000|59.5000|59.6000|59.6000|0.0000|0.0000"));
}

// The shared band table moves to the ADIF edges where it still has the old
// default ones; a row the user edited keeps its value.
TEST_F(SchemaUpgradeTest, OldDefaultBandEdgesAreWidenedAndAnEditedRowKept)
{
    for (const QString &sql : OldBandTableSql(QStringLiteral("bands")))
        Root(sql, QStringLiteral("havrik_common"));
    Root(QStringLiteral("update db_version set nr=8"), QStringLiteral("havrik_common"));
    TMessageDlgRecorder boxes;
    Open();
    // As the box text is read only when the check fails, Last() is not called without a box.
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    // The number is written out, unlike in the other common tests, so this line must change when
    // CommonSchemaVersion does.
    EXPECT_EQ(CommonVersion(), QStringLiteral("9"));
    EXPECT_EQ(Col(MysqlBandEdgesSql()), WidenedBandRows());
}

INSTANTIATE_TEST_SUITE_P(States, CommonUpgradeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Version2") : std::string("AlreadyApplied");
                         });

TEST_F(SchemaUpgradeTest, RepairTablesAndQslExportTable)
{
    Open();
    // Both transactions have to be ended when the repair returns, or a later user of trQ or trQ1
    // would find one still running.
    Quiet([&] { Dm->RepairTables(1); });
    EXPECT_FALSE(Dm->trQ->Active());
    EXPECT_FALSE(Dm->trQ1->Active());
    Quiet([&] {
        Dm->CreateQSLExportTable();
        Dm->CreateQSLExportTable(); // harmless the second time
    });
    // Reads the table through the program's own connection with a separate transaction, so trQ and
    // trQ1 stay out of it. The query is closed before the transaction ends, and a rollback is
    // enough as nothing was written.
    TSQLTransaction t;
    t.SetDatabase(Dm->MainCon);
    TSQLQuery q;
    q.SetDatabase(Dm->MainCon);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("select count(*) from qslexport"));
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
    q.Close();
    t.Rollback();
}

} // namespace
