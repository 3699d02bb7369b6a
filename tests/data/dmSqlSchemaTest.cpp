// Exact statement texts of the schema module on both engines, and the
// refusal of names that would enter a statement unquoted.
#include "data/DatabaseBackend.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"

#include <QMap>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Decodes as UTF-8, so byte escapes in a test literal arrive as real characters: the bytes c3 a4
// in the refusal test become one letter outside ASCII, not two separate characters.
QString S(const char *text) { return QString::fromUtf8(text); }

// The engine is chosen by a global that the tests overwrite, so the fixture puts it back after
// each test. Without that, a test that ends on SQLite would leave that engine set for whatever
// runs next in the same process.
class SqlSchema : public ::testing::Test
{
protected:
    // Runs even when an expectation in the test body has failed, so the restore does not depend on
    // the test reaching its last line.
    void TearDown() override { DatabaseBackend = FSavedBackend; }

    // Built before a test body picks an engine and then kept while the body switches. The expected
    // texts therefore hold only if the builders read DatabaseBackend at each call; a schema object
    // that remembered the engine from its construction would fail on the second one.
    TdmSqlSchema Schema;
    // Read when the fixture object is constructed, which googletest does anew for each test, so it
    // holds the value from before the body's first assignment.
    int FSavedBackend = DatabaseBackend;
};

// One builder call with its arguments fixed inside a lambda, and the text it must give per engine.
// The lambda lets builders with different parameter lists share one table and lets the same call
// be repeated after the engine changes.
struct TTextCase
{
    // Goes into the failure message. All rows are compared by the same two lines of the loop, so
    // the source position alone would not tell which builder differs.
    const char *Name;
    // Called once per engine and takes the schema as const, so a row can use const builders only.
    // A builder that returns a list is joined into one string first, which checks the order of its
    // statements as well as their words.
    std::function<QString(const TdmSqlSchema &)> Make;
    // Compared character by character, blanks, letter case and a closing semicolon included. The
    // two blanks after "where" in the BaseTablesSql row are part of the expected text, so tidying
    // them here or in the builder alone breaks the test.
    const char *MySql;
    // When set, it usually differs by dropping the "havrik_common." prefix. The version table is
    // renamed as well, to common_db_version: without its prefix it would be db_version, the same
    // name the log's own version statements use.
    const char *Sqlite; // nullptr: the same text as on MySQL
};

// Pins the words of the statements without running them on a database, so a change in a builder
// shows up here as a text difference. Whether an engine accepts a statement is not tested.
TEST_F(SqlSchema, BuildersGiveExactTextsOnBothEngines)
{
    using T = const TdmSqlSchema &;
    // Several arguments are picked to expose a wrong build. 4294967301 is 2^32 + 5, so an id cut
    // to 32 bits would print as 5. A "%2" given as schema would be replaced by the table name if
    // the text were filled by chained arg() calls. In the collation probe, "!_" makes the
    // underscore literal: utf8_bin matches 'utf8!_%', while utf8mb4_bin does not, because "m"
    // follows "utf8". A bare underscore matches any character and would report converted tables
    // again.
    const TTextCase cases[] = {
        // Databases and versions.
        {"CommonSchemaExistsSql", [](T s) { return s.CommonSchemaExistsSql(); },
         "select * from tables where table_schema = 'havrik_common'", nullptr},
        {"CreateDatabaseSql", [](T s) { return s.CreateDatabaseSql(S("havrik001")); },
         "CREATE DATABASE IF NOT EXISTS havrik001 DEFAULT CHARACTER SET = utf8mb4 DEFAULT COLLATE = utf8mb4_bin;", nullptr},
        {"DropDatabaseSql", [](T s) { return s.DropDatabaseSql(S("havrik012")); }, "DROP DATABASE havrik012", nullptr},
        {"UseDatabaseSql", [](T s) { return s.UseDatabaseSql(S("havrik1000")); }, "use havrik1000", nullptr},
        {"InsertDbVersionSql", [](T s) { return s.InsertDbVersionSql(21); }, "insert into db_version (nr) values(21)",
         nullptr},
        {"ReadLogVersionSql", [](T s) { return s.ReadLogVersionSql(); }, "select * from db_version", nullptr},
        {"ReadCommonVersionSql", [](T s) { return s.ReadCommonVersionSql(); }, "select * from havrik_common.db_version",
         "select * from common_db_version"},
        {"SetLogVersionSql", [](T s) { return s.SetLogVersionSql(21); }, "update db_version set nr=21", nullptr},
        {"SetCommonVersionSql", [](T s) { return s.SetCommonVersionSql(8); },
         "update havrik_common.db_version set nr=8", "update common_db_version set nr=8"},
        // Log catalogue.
        {"ListLogsSql", [](T s) { return s.ListLogsSql(); },
         "SELECT log_nr,log_name FROM havrik_common.log_list order by log_nr",
         "SELECT log_nr,log_name FROM log_list order by log_nr"},
        {"LogNumbersSql", [](T s) { return s.LogNumbersSql(); },
         "select log_nr from havrik_common.log_list order by log_nr", "select log_nr from log_list order by log_nr"},
        {"LogNumberSql", [](T s) { return s.LogNumberSql(4); },
         "select log_nr from havrik_common.log_list where log_nr = 4", "select log_nr from log_list where log_nr = 4"},
        {"AddLogSql with an apostrophe", [](T s) { return s.AddLogSql(3, S("O'Brien's log")); },
         "insert into havrik_common.log_list (log_nr,log_name) values (3,'O''Brien''s log')",
         "insert into log_list (log_nr,log_name) values (3,'O''Brien''s log')"},
        {"RenameLogSql with an apostrophe", [](T s) { return s.RenameLogSql(S("Field day '24"), 12); },
         "UPDATE havrik_common.log_list SET log_name = 'Field day ''24' where log_nr = 12",
         "UPDATE log_list SET log_name = 'Field day ''24' where log_nr = 12"},
        {"DeleteLogSql", [](T s) { return s.DeleteLogSql(7); }, "DELETE FROM havrik_common.log_list WHERE log_nr = 7",
         "DELETE FROM log_list WHERE log_nr = 7"},
        // Settings text.
        {"ReadAllConfigSql", [](T s) { return s.ReadAllConfigSql(); }, "SELECT * FROM havrik_config", nullptr},
        {"ReadConfigSql", [](T s) { return s.ReadConfigSql(S("havrik002")); },
         "select config_file from havrik002.havrik_config", nullptr},
        {"CountConfigSql", [](T s) { return s.CountConfigSql(S("main")); }, "select count(*) from main.havrik_config",
         nullptr},
        {"InsertConfigSql", [](T s) { return s.InsertConfigSql(S("main")); },
         "insert into main.havrik_config (config_file) values(:cnf)", nullptr},
        {"UpdateConfigSql has no WHERE", [](T s) { return s.UpdateConfigSql(S("havrik001")); },
         "update havrik001.havrik_config set config_file = :cnf", nullptr},
        {"LockConfigSql", [](T s) { return s.LockConfigSql(S("havrik001")); },
         "update havrik001.havrik_config set config_file = config_file", nullptr},
        // Indexes: the column list passes through unchanged.
        {"CreateIndexSql main_index", [](T s) { return s.CreateIndexSql(S("main_index"), S("qsodate DESC,time_on DESC")); },
         "CREATE INDEX main_index ON havrik_main(qsodate DESC,time_on DESC)",
         "CREATE INDEX IF NOT EXISTS havrik_main_main_index ON havrik_main(qsodate DESC,time_on DESC)"},
        {"CreateIndexSql qth", [](T s) { return s.CreateIndexSql(S("qth"), S("QTH")); }, "CREATE INDEX qth ON havrik_main(QTH)",
         "CREATE INDEX IF NOT EXISTS havrik_main_qth ON havrik_main(QTH)"},
        {"DropIndexSql", [](T s) { return s.DropIndexSql(S("callsign")); }, "DROP INDEX callsign ON havrik_main",
         "DROP INDEX IF EXISTS havrik_main_callsign"},
        // Probes: arguments quoted, a "%" left alone.
        {"TableExistsSql", [](T s) { return s.TableExistsSql(S("havrik001"), S("a%1'b")); },
         "select table_name from information_schema.tables where table_schema='havrik001' and table_name='a%1''b'", nullptr},
        {"ColumnExistsSql", [](T s) { return s.ColumnExistsSql(S("%2"), S("havrik_main"), S("stx")); },
         "select column_name from information_schema.columns where table_schema='%2' and table_name='havrik_main' and "
         "column_name='stx'",
         nullptr},
        {"ConstraintExistsSql", [](T s) { return s.ConstraintExistsSql(S("havrik001"), S("log_changes"), S("log_changes_ibfk_1")); },
         "select constraint_name from information_schema.table_constraints where table_schema='havrik001' and "
         "table_name='log_changes' and constraint_name='log_changes_ibfk_1'",
         nullptr},
        {"BaseTablesSql", [](T s) { return s.BaseTablesSql(S("havrik001")); },
         "select table_name from information_schema.tables where  table_schema='havrik001' and table_type ='BASE TABLE'",
         nullptr},
        {"RepairTableSql", [](T s) { return s.RepairTableSql(S("havrik001"), S("havrik_main")); },
         "REPAIR TABLE havrik001.havrik_main", nullptr},
        {"TriggersSql", [](T s) { return s.TriggersSql(S("havrik001")); }, "show triggers from havrik001",
         "select name from sqlite_master where type = 'trigger'"},
        // Character set.
        {"NonUtf8mb4TablesSql", [](T s) { return s.NonUtf8mb4TablesSql(S("havrik_common")); },
         "select table_name from information_schema.tables where table_schema='havrik_common' and table_type='BASE TABLE' "
         "and (table_collation like 'utf8!_%' escape '!' or table_collation like 'utf8mb3!_%' escape '!')",
         nullptr},
        {"ConvertTableSql", [](T s) { return s.ConvertTableSql(S("havrik001"), S("call_alert")); },
         "ALTER TABLE havrik001.call_alert CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", nullptr},
        {"ConvertDatabaseSql", [](T s) { return s.ConvertDatabaseSql(S("havrik_common")); },
         "ALTER DATABASE havrik_common CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", nullptr},
        // Common-database upgrades.
        {"AddBandRxOffsetSql", [](T s) { return s.AddBandRxOffsetSql(); },
         "alter table havrik_common.bands add rx_offset numeric(10,4) default 0",
         "alter table bands add rx_offset numeric(10,4) default 0"},
        {"AddBandTxOffsetSql", [](T s) { return s.AddBandTxOffsetSql(); },
         "alter table havrik_common.bands add tx_offset numeric(10,4) default 0",
         "alter table bands add tx_offset numeric(10,4) default 0"},
        {"CreateRbnSourcesSql", [](T s) { return s.CreateRbnSourcesSql(); },
         "CREATE TABLE IF NOT EXISTS havrik_common.rbn_sources (id_rbn_sources INT AUTO_INCREMENT PRIMARY KEY,"
         "description VARCHAR(100) DEFAULT '',address VARCHAR(100) DEFAULT '',port INT DEFAULT 7000,"
         "username VARCHAR(20) DEFAULT '')",
         "CREATE TABLE IF NOT EXISTS rbn_sources (id_rbn_sources INT AUTO_INCREMENT PRIMARY KEY,"
         "description VARCHAR(100) DEFAULT '',address VARCHAR(100) DEFAULT '',port INT DEFAULT 7000,"
         "username VARCHAR(20) DEFAULT '')"},
        // Log upgrades outside the steps.
        {"AddUdpLogStatusSql", [](T s) { return s.AddUdpLogStatusSql(4294967301LL); },
         "insert into upload_status (logname, id_log_changes) values ('UDPLog',4294967301)", nullptr},
        {"DropViewStatements", [](T s) { return s.DropViewStatements().join(QLatin1Char('|')); },
         "drop view view_havrik_main_by_callsign|drop view view_havrik_main_by_qsodate|"
         "drop view view_havrik_main_by_qsodate_asc",
         nullptr},
    };
    // The expectations do not stop the test, so one run lists every row that differs, on both
    // engines.
    for (const TTextCase &c : cases) {
        // Has to be set again for each row, because the previous pass through the loop ended on
        // SQLite.
        DatabaseBackend = cBackendMySql;
        EXPECT_EQ(c.Make(Schema), S(c.MySql)) << c.Name << " on MySQL";
        // The switch comes between two calls on the same schema object, so the second text must
        // follow the new engine at once.
        DatabaseBackend = cBackendSqlite;
        // A null Sqlite falls back to the MySQL text, so such a row still runs on SQLite and
        // proves that the builder ignores the engine there. A new row whose engines differ needs
        // both texts.
        EXPECT_EQ(c.Make(Schema), S(c.Sqlite ? c.Sqlite : c.MySql)) << c.Name << " on SQLite";
    }
}

// Compares the whole list, so a table that is added, dropped or moved fails the test. The position
// matters beyond the texts themselves, since ClearTableSeedPosition is an index into this list and
// has to move along with any statement inserted before it.
TEST_F(SqlSchema, ClearTableStatementsRunInOrderWithTheSeedSlot)
{
    // The MySQL list is the one written out in full; the SQLite list is derived from it further
    // down.
    DatabaseBackend = cBackendMySql;
    // Counting from 0, the delete of log_changes is entry 9, so the seed position has to be 10,
    // just before dxcc_id. havrik_config is emptied and then given one row with empty text, in
    // that order; the other way round the new row would be wiped. upload_status comes before
    // log_changes, whose ids it refers to.
    const QStringList expected = {
        S("TRUNCATE TABLE club1"), S("TRUNCATE TABLE club2"), S("TRUNCATE TABLE club3"), S("TRUNCATE TABLE club4"),
        S("TRUNCATE TABLE club5"), S("TRUNCATE TABLE havrik_config"),
        S("INSERT INTO havrik_config (config_file) VALUES ('');"), S("delete from havrik_main;"),
        S("delete from upload_status"), S("delete from log_changes"), S("TRUNCATE TABLE dxcc_id"),
        S("TRUNCATE TABLE long_note"), S("TRUNCATE TABLE notes"), S("TRUNCATE TABLE profiles"),
        S("TRUNCATE TABLE version"), S("TRUNCATE TABLE zipcode1"), S("TRUNCATE TABLE zipcode2"),
        S("TRUNCATE TABLE zipcode3")};
    // Checked before the seed position, because the next expectation indexes the list written here
    // and says something about the builder only if the two lists agree.
    EXPECT_EQ(Schema.ClearTableStatements(), expected);
    // The journal seed needs an empty log_changes, so it goes right after its delete.
    EXPECT_EQ(expected[TdmSqlSchema::ClearTableSeedPosition - 1], S("delete from log_changes"));

    // Same schema object as before, now asked for the other engine's list.
    DatabaseBackend = cBackendSqlite;
    // A copy, since the next call edits its list in place and the MySQL expectation is const.
    QStringList sqlite = expected;
    // SQLite has no TRUNCATE statement. "TRUNCATE TABLE club1" becomes "DELETE FROM club1", while
    // the lower-case deletes and the INSERT do not contain the searched text and stay as they are.
    // Order and length do not change, so the seed position is valid for both engines.
    sqlite.replaceInStrings(S("TRUNCATE TABLE "), S("DELETE FROM "));
    // Equality with the derived list also proves that the engines differ in nothing but the
    // emptying verb.
    EXPECT_EQ(Schema.ClearTableStatements(), sqlite);
}

// One upgrade statement with the step it belongs to. There is a single text because these builders
// must give the same words on both engines.
struct TUpgradeCase
{
    // Groups the rows: those with the same number form, in table order, the list expected from
    // UpgradeStatements for that step.
    int Step;
    // A plain member pointer is enough here, unlike the std::function above, because these
    // builders take no arguments.
    QString (TdmSqlSchema::*Make)() const;
    // Serves twice, as the expected result of the single builder and as an entry in the expected
    // list of its step.
    const char *Text;
};

// Checks the statements from two sides: each builder alone, then the lists UpgradeStatements puts
// together. A builder with the right text that is missing from its step, sits in another step or
// comes in the wrong order is caught by the second check.
TEST_F(SqlSchema, UpgradeStatementsGiveEachStepsTextsInOrder)
{
    using U = TdmSqlSchema;
    // Row order within a step is part of the expectation. In step 4 the updates turn nulls into ''
    // before the same columns become "not null", so no null is left to clash with the constraint.
    // In step 7 log_changes is created before upload_status, whose foreign key refers to it. The
    // column name appears twice after "change" because MySQL expects the old name and then the new
    // one, even when only the type changes.
    const TUpgradeCase cases[] = {
        {2, &U::AddEqslQslSentSql, "alter table havrik_main add eqsl_qsl_sent varchar(1) null"},
        {2, &U::AddEqslQslsDateSql, "alter table havrik_main add eqsl_qslsdate date null"},
        {2, &U::AddEqslQslRcvdSql, "alter table havrik_main add eqsl_qsl_rcvd varchar(1) null"},
        {2, &U::AddEqslQslrDateSql, "alter table havrik_main add eqsl_qslrdate date null"},
        {4, &U::EmptyNullEqslQslSentSql, "update havrik_main set eqsl_qsl_sent = '' where eqsl_qsl_sent is null"},
        {4, &U::EmptyNullEqslQslRcvdSql, "update havrik_main set eqsl_qsl_rcvd = '' where eqsl_qsl_rcvd is null"},
        {4, &U::EmptyNullQslSSql, "update havrik_main set qsl_s = '' where qsl_s is null"},
        {4, &U::EmptyNullQslRSql, "update havrik_main set qsl_r = '' where qsl_r is null"},
        {4, &U::EmptyNullLotwQslsSql, "update havrik_main set lotw_qsls = '' where lotw_qsls is null"},
        {4, &U::EmptyNullLotwQslrSql, "update havrik_main set lotw_qslr = '' where lotw_qslr is null"},
        // "not null" follows the quoted empty string without a blank in step 4 ...
        {4, &U::NotNullQslSSql, "alter table havrik_main change qsl_s qsl_s varchar(3) default ''not null"},
        {4, &U::NotNullQslRSql, "alter table havrik_main change qsl_r qsl_r varchar(3) default ''not null"},
        {4, &U::NotNullLotwQslsSql, "alter table havrik_main change lotw_qsls lotw_qsls varchar(1) default ''not null"},
        {4, &U::NotNullLotwQslrSql, "alter table havrik_main change lotw_qslr lotw_qslr varchar(1) default ''not null"},
        {4, &U::NotNullEqslQslSentSql,
         "alter table havrik_main change eqsl_qsl_sent eqsl_qsl_sent varchar(1) default ''not null"},
        {4, &U::NotNullEqslQslRcvdSql,
         "alter table havrik_main change eqsl_qsl_rcvd eqsl_qsl_rcvd varchar(1) default ''not null"},
        // ... and with one in step 5.
        {5, &U::WidenQslSSql, "alter table havrik_main change qsl_s qsl_s varchar(4) default '' not null"},
        {6, &U::WidenModeTo10Sql, "alter table havrik_main change mode mode varchar(10) not null"},
        {7, &U::CreateOldLogChangesSql,
         "CREATE TABLE log_changes (\n"
         "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,\n"
         "  id_havrik_main int NULL,\n"
         "  cmd varchar(10) NOT NULL,\n"
         "  qsodate date NULL,\n"
         "  time_on varchar(5) NULL,\n"
         "  callsign varchar(20) NULL,\n"
         "  mode varchar(10) NULL,\n"
         "  freq numeric(10,4) NULL,\n"
         "  band varchar(6) NULL,\n"
         "  old_qsodate date NULL,\n"
         "  old_time_on varchar(5) NULL,\n"
         "  old_callsign varchar(20) NULL,\n"
         "  old_mode varchar(10) NULL,\n"
         "  old_freq numeric(10,4) NULL,\n"
         "  old_band varchar(6) NULL\n"
         ") COLLATE 'utf8_bin';"},
        {7, &U::AddLogChangesQsoIndexSql, "ALTER TABLE log_changes\nADD INDEX id_havrik_main (id_havrik_main);"},
        {7, &U::CreateOldUploadStatusSql,
         "CREATE TABLE upload_status (\n"
         "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,\n"
         "  logname varchar(30) NOT NULL,\n"
         "  id_log_changes int(11) NULL,\n"
         "  FOREIGN KEY (id_log_changes) REFERENCES log_changes (id) ON DELETE SET NULL\n"
         ") COLLATE 'utf8_bin';"},
        {9, &U::AddUpdDeletedSql, "alter table log_changes add upddeleted int(1) default 0"},
        {10, &U::CreateOldCallAlertSql,
         "CREATE TABLE call_alert (\n"
         "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,\n"
         "  callsign varchar(20) NOT NULL,\n"
         "  band varchar(6) NULL,\n"
         "  mode varchar(10) NULL\n"
         ") COLLATE 'utf8_bin';"},
        {10, &U::AddCallAlertIdIndexSql, "ALTER TABLE call_alert ADD INDEX (id);"},
        {10, &U::AddCallAlertCallsignIndexSql, "ALTER TABLE call_alert ADD INDEX (callsign);"},
        {11, &U::CreateOldFreqMemSql,
         "CREATE TABLE freqmem (\n"
         "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,\n"
         "  freq numeric(10,4) NOT NULL,\n"
         "  mode varchar(10) NOT NULL,\n"
         "  bandwidth int NOT NULL,\n"
         "  info varchar(25) NULL\n"
         ") COLLATE 'utf8_bin';"},
        {12, &U::WidenLocSql, "alter table havrik_main change loc loc varchar(10) default ''"},
        {12, &U::WidenMyLocSql, "alter table havrik_main change my_loc my_loc varchar(10) default ''"},
        {14, &U::WidenModeTo12Sql, "alter table havrik_main change mode mode varchar(12) not null"},
        {14, &U::WidenLogChangesModeSql, "alter table log_changes change mode mode varchar(12) null"},
        {14, &U::WidenLogChangesOldModeSql, "alter table log_changes change old_mode old_mode varchar(12) null"},
        {14, &U::WidenCallAlertModeSql, "alter table call_alert change mode mode varchar(12) null"},
        {14, &U::WidenFreqMemModeSql, "alter table freqmem change mode mode varchar(12) null"},
        {15, &U::AddRxFreqSql, "alter table havrik_main add rxfreq numeric(10,4) null"},
        {15, &U::AddSatelliteSql, "alter table havrik_main add satellite varchar(30) default ''"},
        {15, &U::AddPropModeSql, "alter table havrik_main add prop_mode varchar(30) default ''"},
        {16, &U::AddStxSql, "alter table havrik_main add stx varchar(6) null"},
        {16, &U::AddSrxSql, "alter table havrik_main add srx varchar(6) null"},
        {16, &U::AddStxStringSql, "alter table havrik_main add stx_string varchar(50) null"},
        {16, &U::AddSrxStringSql, "alter table havrik_main add srx_string varchar(50) null"},
        {16, &U::AddContestNameSql, "alter table havrik_main add contestname varchar(40) null"},
        {16, &U::WidenLogChangesCmdSql, "alter table log_changes modify cmd varchar(20)"},
        {16, &U::AddFreqMemInfoSql, "alter table freqmem add info varchar(25) null"},
        {17, &U::AddDokSql, "alter table havrik_main add dok varchar(12) null"},
        {18, &U::AddOperatorSql, "alter table havrik_main add operator varchar(20) null"},
        {19, &U::DropLogChangesForeignKeySql, "ALTER TABLE log_changes DROP FOREIGN KEY log_changes_ibfk_1"},
    };
    // Both passes use the same table, so an upgrade text that started to depend on the engine
    // would fail in one of them.
    for (int engine : {cBackendMySql, cBackendSqlite}) {
        DatabaseBackend = engine;
        // Declared inside the engine loop so that it starts empty; kept across passes, it would
        // hold every statement twice on the second one.
        QMap<int, QStringList> bySteps;
        // Checks the single builders and collects the step lists in one pass.
        for (const TUpgradeCase &c : cases) {
            // The parentheses around Schema.*c.Make are required, because a call binds tighter
            // than the member pointer operator.
            EXPECT_EQ((Schema.*c.Make)(), S(c.Text)) << "step " << c.Step << ": " << c.Text;
            // operator[] creates an empty list the first time a step appears, and later rows
            // append to it.
            bySteps[c.Step] << S(c.Text);
        }
        // The range is wider than the table on purpose of the check: steps without rows, such as
        // 0, 1, 3, 8, 13 and 20 to 22, must give an empty list. value() returns one for a missing
        // key. A statement added to a step up to 22 therefore fails here until the table has its
        // row.
        for (int step = 0; step <= 22; ++step)
            EXPECT_EQ(Schema.UpgradeStatements(step), bySteps.value(step)) << "step " << step;
    }
}

// These names go into the statement without quotes, where doubling an apostrophe cannot help, so
// the builders must throw instead of returning a text.
TEST_F(SqlSchema, UnquotedNamesMustBePlainIdentifiers)
{
    using G = std::function<QString(const TdmSqlSchema &, const QString &)>;
    // One entry per unquoted parameter, not per builder: a builder with two such parameters
    // appears twice, with a plain name in the other place, so the exception can come only from the
    // parameter under test. A new builder that takes an unquoted name needs its own entry here.
    const std::pair<const char *, G> guarded[] = {
        {"CreateDatabaseSql", [](const TdmSqlSchema &s, const QString &n) { return s.CreateDatabaseSql(n); }},
        {"DropDatabaseSql", [](const TdmSqlSchema &s, const QString &n) { return s.DropDatabaseSql(n); }},
        {"UseDatabaseSql", [](const TdmSqlSchema &s, const QString &n) { return s.UseDatabaseSql(n); }},
        {"ReadConfigSql", [](const TdmSqlSchema &s, const QString &n) { return s.ReadConfigSql(n); }},
        {"CountConfigSql", [](const TdmSqlSchema &s, const QString &n) { return s.CountConfigSql(n); }},
        {"InsertConfigSql", [](const TdmSqlSchema &s, const QString &n) { return s.InsertConfigSql(n); }},
        {"UpdateConfigSql", [](const TdmSqlSchema &s, const QString &n) { return s.UpdateConfigSql(n); }},
        {"LockConfigSql", [](const TdmSqlSchema &s, const QString &n) { return s.LockConfigSql(n); }},
        {"CreateIndexSql name", [](const TdmSqlSchema &s, const QString &n) { return s.CreateIndexSql(n, S("callsign")); }},
        {"CreateIndexSql columns", [](const TdmSqlSchema &s, const QString &n) { return s.CreateIndexSql(S("x"), n); }},
        {"DropIndexSql", [](const TdmSqlSchema &s, const QString &n) { return s.DropIndexSql(n); }},
        {"RepairTableSql schema", [](const TdmSqlSchema &s, const QString &n) { return s.RepairTableSql(n, S("t")); }},
        {"RepairTableSql table", [](const TdmSqlSchema &s, const QString &n) { return s.RepairTableSql(S("d"), n); }},
        {"TriggersSql", [](const TdmSqlSchema &s, const QString &n) { return s.TriggersSql(n); }},
        {"ConvertTableSql schema", [](const TdmSqlSchema &s, const QString &n) { return s.ConvertTableSql(n, S("t")); }},
        {"ConvertTableSql table", [](const TdmSqlSchema &s, const QString &n) { return s.ConvertTableSql(S("d"), n); }},
        {"ConvertDatabaseSql", [](const TdmSqlSchema &s, const QString &n) { return s.ConvertDatabaseSql(n); }},
    };
    // Each entry covers a different slip in a name check. The dotted name shows that schema and
    // table must be passed separately, "x\n" catches a pattern whose "$" also matches before a
    // final line break, and the last one catches a letter test that accepts more than ASCII. The
    // empty string must be refused too.
    const char *bad[] = {"x; DROP TABLE y", "", "havrik001.havrik_main", "a b", "a'b", "`x`", "a-b", "x\n", "h\xc3\xa4m"};
    // The refusal must not depend on the engine. On SQLite the trigger query does not contain the
    // schema name at all, yet TriggersSql has to reject a bad one there as well.
    for (int engine : {cBackendMySql, cBackendSqlite}) {
        DatabaseBackend = engine;
        for (const auto &[name, make] : guarded) {
            // The same bad names are tried as an index column list. "a b" fails there too, since
            // the word after a column may only be ASC or DESC.
            for (const char *b : bad)
                EXPECT_THROW(make(Schema, S(b)), EHavrikError) << name << " took \"" << b << "\"";
            // The counterpart to the refusals: a check that threw on everything would pass the
            // loop above. Underscore and digits must be accepted, and as a column list this is a
            // single column without a direction.
            EXPECT_NO_THROW(make(Schema, S("havrik_001"))) << name;
        }
        // Column lists: names with an optional ASC/DESC, nothing else.
        for (const char *b : {"qsodate) ; DROP TABLE y", "a,,b", "a DESC DESC", "a  DESC", "a,", "a LIMIT"})
            EXPECT_THROW(Schema.CreateIndexSql(S("x"), S(b)), EHavrikError) << b;
        // The real index list passes on both engines.
        for (const TIndexDefinition &d : MainIndexDefinitions) {
            // Ties the check to the definitions in use: an index added there with a column list
            // the check refuses fails here.
            EXPECT_NO_THROW(Schema.CreateIndexSql(d.Name, d.Columns)) << d.Name.data();
            // Dropping takes the name alone, so it is checked separately from creating.
            EXPECT_NO_THROW(Schema.DropIndexSql(d.Name)) << d.Name.data();
        }
    }
    // Quoted arguments need no guard: outside text stays inside the literal.
    EXPECT_EQ(Schema.TableExistsSql(S("x' or '1'='1"), S("t")),
              S("select table_name from information_schema.tables where table_schema='x'' or ''1''=''1' and table_name='t'"));
}

} // namespace
