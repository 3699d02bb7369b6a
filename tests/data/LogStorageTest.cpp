// Creating logs and the common database, and the catalogue of logs, on a
// temporary configuration folder (SQLite) and the private MariaDB server.
#include "core/DefaultBands.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/InternalConnection.h"
#include "data/LogCatalogue.h"
#include "data/LogSchema.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/MemDataset.h"
#include "platform/db/SQLQuery.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the log storage code on real SQLite files and on a MariaDB server, then reads the results
// back by a second route, so that what is checked is the stored data and not only what TdmData
// remembers. Both fixtures write the login file that names the backend, construct TdmData, and
// leave it to each test to call PrepareCommonDatabase, which makes the first log. SQLite tests
// look into the log files with ValueIn and ColumnIn on connections of their own, while MariaDB
// tests ask the server through RootValue. Creating, renaming, clearing, deleting and renumbering
// logs all build on that first log. The name rules are tested without a fixture.
QString ValueIn(const QString &file, const QString &sql)
{
    auto c = OpenSqliteFileConnection(file);
    const QString v = QuerySqliteValue(c.get(), sql);
    FreeSqliteFileConnection(c);
    return v;
}

// Takes the first field of each row in the order the query delivers them, so a caller that
// compares against a fixed list has to put ORDER BY in its SQL.
QStringList ColumnIn(const QString &file, const QString &sql)
{
    auto c = OpenSqliteFileConnection(file);
    TSQLQuery q;
    q.SetDatabase(c.get());
    TSQLTransaction t;
    t.SetDatabase(c.get());
    q.SetTransaction(&t);
    q.SetSQL(sql);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
        r << q.Fields(0)->AsString();
    q.Close();
    // The query only reads, so its transaction is ended without a commit.
    t.Rollback();
    return r;
}

// Each test gets its own configuration folder and TdmData, so logs made by one test are not seen
// by the next. No log exists until FirstStart is called.
class SqliteLogStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written before TdmData is constructed, so the backend choice is already in the folder
        // when the constructor runs.
        WriteLoginFile(Config.ConfigDir(), "[Login]\nBackend=sqlite\n");
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        LogDir = Dm->GetSqliteLogDir();
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        // Destroyed by hand inside the capture, so that whatever the destructor prints stays out
        // of the test output.
        Dm.reset();
        ::testing::internal::GetCapturedStdout();
    }
    // The first start: "Log 001" made and opened.
    QString FirstStart()
    {
        ::testing::internal::CaptureStdout();
        Dm->PrepareCommonDatabase();
        ::testing::internal::GetCapturedStdout();
        // The name is appended without a separator, so this relies on LogDir ending in one.
        return LogDir + QStringLiteral("Log 001.havrik");
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the objects
    // below it.
    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
    QString LogDir;
};

TEST_F(SqliteLogStorageTest, FirstStartMakesLog001WithItsRows)
{
    const QString file = FirstStart();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(Dm->SqliteFile, file);
    EXPECT_TRUE(Dm->MainCon->Connected());
    // Joining the columns checks the whole row with one value. In SQL a NULL in any of them makes
    // the joined text NULL, so this also fails if a column was left unset.
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT log_nr || '|' || log_name || '|' || auto_open FROM log_list")),
              QStringLiteral("1|Log 001|0"));
    // One SQLite file carries both version numbers: 21 for the log's own tables and 9 for the
    // common ones, which sit in a separate database on MariaDB.
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT nr FROM db_version")), QStringLiteral("21"));
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT nr FROM common_db_version")), QStringLiteral("9"));
    QStringList bands;
    for (const TDefaultBandRow &r : DefaultBandRows)
        bands << QLatin1String(r.Band);
    // The expected list is built from DefaultBandRows, so this checks that each default band was
    // inserted once and in the order of that table.
    EXPECT_EQ(ColumnIn(file, QStringLiteral("SELECT band FROM bands ORDER BY id_bands")), bands);
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT cw FROM bands WHERE band = '20M'")), QStringLiteral("14.07"));
    EXPECT_EQ(ColumnIn(file, QStringLiteral("SELECT port FROM dxclusters ORDER BY id_dxclusters")),
              (QStringList{QStringLiteral("41112"), QStringLiteral("8000"), QStringLiteral("7300")}));
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT description FROM dxclusters WHERE port = '7300'")), QStringLiteral("Zorvan"));
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT id || cmd FROM log_changes")), QStringLiteral("1ALLDONE"));
    // Each service starts at id_log_changes 1, which is the ALLDONE row checked just above. The
    // two tables therefore have to be filled to match.
    EXPECT_EQ(ColumnIn(file, QStringLiteral("SELECT logname || '=' || id_log_changes FROM upload_status ORDER BY id")),
              (QStringList{QStringLiteral("Zorvan=1"), QStringLiteral("ClubLog=1"), QStringLiteral("HRDLog=1"),
                           QStringLiteral("UDPLog=1")}));
    // "1/" means one settings row whose config_file is an empty text. With NULL there the joined
    // value would be NULL and the comparison would fail.
    EXPECT_EQ(ValueIn(file, QStringLiteral("SELECT count(*) || '/' || max(config_file) FROM havrik_config")),
              QStringLiteral("1/"));
    {
        auto c = OpenSqliteFileConnection(file);
        const QStringList tables = ListSqliteUserTables(c.get());
        FreeSqliteFileConnection(c);
        // Stops the test here on an empty list, because first() below needs at least one entry.
        ASSERT_FALSE(tables.isEmpty());
        EXPECT_EQ(tables.first(), QStringLiteral("havrik_main"));
        // The queries above read bands, log_list and common_db_version from this same file, so
        // their absence here shows that ListSqliteUserTables leaves reference tables out of its
        // result.
        for (const char *common : {"bands", "dxcc_ref", "log_list", "common_db_version"})
            EXPECT_FALSE(tables.contains(QLatin1String(common))) << common;
        EXPECT_TRUE(tables.contains(QStringLiteral("freqmem")));
    }
    // The catalogue lists it; a second prepare leaves the folder as it is.
    ASSERT_EQ(Dm->SqliteLogs.size(), 1u);
    EXPECT_EQ(Dm->GetCurrentLogNr(), 1);
    // The second call has to find the existing log and reuse it; making another would raise the
    // file count below to 2.
    Dm->PrepareCommonDatabase();
    EXPECT_EQ(QDir(LogDir).entryList({QStringLiteral("*.havrik")}, QDir::Files).size(), 1);
}

// Marks the first log with one contact and a changed band value, then looks for each mark in the
// second log: the band value must arrive, the contact must not.
TEST_F(SqliteLogStorageTest, SecondLogCopiesTheReferenceTablesOnly)
{
    const QString first = FirstStart();
    {
        auto c = OpenSqliteFileConnection(first);
        ExecSqliteStatements(c.get(), {QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode) "
                                                      "VALUES ('2026-12-21', '10:00', 'DL1ABC', 14.025, 'CW')"),
                                       QStringLiteral("UPDATE bands SET cw = 14.06 WHERE band = '20M'")});
        FreeSqliteFileConnection(c);
    }
    // The open log's current settings are stored first, then copied.
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("DL1ABC"));
    const QString second = Dm->CreateSqliteLog(QStringLiteral("Contest"), 1);
    EXPECT_EQ(second, LogDir + QStringLiteral("Contest.havrik"));
    EXPECT_EQ(Dm->SqliteFile, first); // the open log stays open
    // 14.06 is the edited value. The default of 14.07 here would mean the table was filled afresh
    // instead of copied from the first log.
    EXPECT_EQ(ValueIn(second, QStringLiteral("SELECT cw FROM bands WHERE band = '20M'")), QStringLiteral("14.06"));
    EXPECT_EQ(ValueIn(second, QStringLiteral("SELECT count(*) FROM dxclusters")), QStringLiteral("3"));
    EXPECT_EQ(ValueIn(second, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("0"));
    // The copied log_list must not bring the number along: 1 belongs to the first log, so the new
    // one gets 2.
    EXPECT_EQ(ValueIn(second, QStringLiteral("SELECT log_nr FROM log_list")), QStringLiteral("2"));
    // The call sign was only written to ConfigIni in memory, so finding it here proves that
    // CreateSqliteLog saved the settings to the open log before copying.
    EXPECT_TRUE(ValueIn(second, QStringLiteral("SELECT config_file FROM havrik_config")).contains(QLatin1String("DL1ABC")));

    // A name whose file exists: refused, the file untouched, no leftovers.
    const QByteArray before = [&] { QFile f(second); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Caught by hand because the message is compared too. FAIL covers the case where nothing is
    // thrown.
    try {
        Dm->CreateSqliteLog(QStringLiteral("Contest"), 0);
        FAIL() << "created over an existing file";
    } catch (const EHavrikError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File ") + second + QStringLiteral(" already exists"));
    }
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares every byte, so the refusal has to come before anything is written to the existing
    // file.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SqliteLogStorageTest, ClashingNumbersAreRenumbered)
{
    const QString first = FirstStart();
    const QString twin = LogDir + QStringLiteral("Twin.havrik");
    QFile::copy(first, twin); // claims number 1 as well
    const QString bare = LogDir + QStringLiteral("Bare.havrik");
    QFile::copy(first, bare);
    {
        auto c = OpenSqliteFileConnection(bare);
        // Without its log_list row the file has neither a number nor a name, and the refresh has
        // to supply both.
        ExecSqliteStatements(c.get(), {QStringLiteral("DELETE FROM log_list")});
        FreeSqliteFileConnection(c);
    }
    // The open log's path is passed in, and that log keeps its number while the others give way.
    Dm->RefreshSqliteLogList(first);
    ASSERT_EQ(Dm->SqliteLogs.size(), 3u);
    EXPECT_EQ(Dm->SqliteLogs[0].FileName, first); // the open log keeps 1
    EXPECT_EQ(Dm->SqliteLogs[0].LogNr, 1);
    QList<int> numbers;
    for (const TSqliteLog &l : Dm->SqliteLogs)
        numbers << l.LogNr;
    // Compared in list order, so this also requires the catalogue to be sorted by number.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    // Either file may get 2 and the other 3, so only the sum is checked: 2 + 3 = 5.
    EXPECT_EQ(ReadSqliteLogNumber(twin) + ReadSqliteLogNumber(bare), 5); // written into the files
    // The missing name is taken from the file name without its extension.
    EXPECT_EQ(ValueIn(bare, QStringLiteral("SELECT log_name FROM log_list")), QStringLiteral("Bare"));
    EXPECT_EQ(Dm->GetFreeLogNr(), 4);
    // SqliteLogList holds the same catalogue as a dataset and has to stay in step with the
    // SqliteLogs vector.
    EXPECT_EQ(Dm->SqliteLogList->RecordCount(), 3);
}

// Works on a second log while "Log 001" stays open, and follows that log's companion files through
// rename, clear and delete.
TEST_F(SqliteLogStorageTest, RenameDeleteAndClear)
{
    const QString first = FirstStart();
    const QString other = Dm->CreateSqliteLog(QStringLiteral("Field"), 0);
    const int otherNr = ReadSqliteLogNumber(other);
    QFile wal(other + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly)); // a companion left by a crash
    wal.close();
    // The settings file carries the log's name in its own name and lies outside the log folder, so
    // rename and delete have to handle it separately.
    QFile local(Config.ConfigDir() + QStringLiteral("sqlite-Field-local.cfg"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();

    Dm->RenameSqliteLog(otherNr, QStringLiteral("Field"));  // its own name: nothing happens
    EXPECT_TRUE(QFile::exists(other));
    // "Log 001" belongs to the other log. The rename has to fail without moving the file or
    // overwriting the other one.
    EXPECT_THROW(Dm->RenameSqliteLog(otherNr, QStringLiteral("Log 001")), EHavrikError);
    EXPECT_TRUE(QFile::exists(other));
    // Names that are no file name are refused here too, whoever the caller is.
    for (const char *bad : {"../Field", "a/b", " Field", ".hidden", ""}) {
        EXPECT_THROW(Dm->RenameSqliteLog(otherNr, QString::fromLatin1(bad)), EHavrikError) << bad;
        EXPECT_TRUE(QFile::exists(other)) << bad;
    }
    EXPECT_EQ(QDir(LogDir).entryList({QStringLiteral("*.havrik")}, QDir::Files).size(), 2);
    // "../Field" would have put the file one level above the log folder, so that folder is checked
    // as well.
    EXPECT_EQ(QDir(LogDir + QStringLiteral("..")).entryList({QStringLiteral("*.havrik")}, QDir::Files), QStringList());
    EXPECT_TRUE(QFile::exists(first));

    Dm->RenameSqliteLog(otherNr, QStringLiteral("Field Day"));
    const QString renamed = LogDir + QStringLiteral("Field Day.havrik");
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("-wal"))); // moved along (SQLite then tidies it)
    EXPECT_TRUE(QFile::exists(Config.ConfigDir() + QStringLiteral("sqlite-Field Day-local.cfg")));
    // The name is stored inside the file too, and has to change together with the file name.
    EXPECT_EQ(ValueIn(renamed, QStringLiteral("SELECT log_name FROM log_list")), QStringLiteral("Field Day"));
    EXPECT_EQ(Dm->GetLogName(otherNr), QStringLiteral("Field Day"));

    {
        auto c = OpenSqliteFileConnection(renamed);
        // Gives ClearLog a contact and a change entry to remove; on a new log the checks below
        // would prove little.
        ExecSqliteStatements(c.get(), {QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode) "
                                                      "VALUES ('2026-12-21', '10:00', 'DL1ABC', 14.025, 'CW')"),
                                       QStringLiteral("INSERT INTO log_changes (cmd) VALUES ('INSERT')")});
        FreeSqliteFileConnection(c);
    }
    Dm->ClearLog(otherNr);
    EXPECT_EQ(ValueIn(renamed, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("0"));
    // group_concat joins all rows, so a leftover INSERT entry would show up, and so would an
    // ALLDONE row with an id other than 1.
    EXPECT_EQ(ValueIn(renamed, QStringLiteral("SELECT group_concat(id || cmd) FROM log_changes")), QStringLiteral("1ALLDONE"));
    // Clearing removes the log's own data only; the 31 bands and the log's name have to survive.
    EXPECT_EQ(ValueIn(renamed, QStringLiteral("SELECT count(*) FROM bands")), QStringLiteral("31"));
    EXPECT_EQ(ValueIn(renamed, QStringLiteral("SELECT log_name FROM log_list")), QStringLiteral("Field Day"));

    Dm->DeleteSqliteLog(otherNr);
    // The empty suffix stands for the log file itself, the other two for the companions SQLite
    // keeps beside it.
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(renamed + QLatin1String(suffix))) << suffix;
    EXPECT_FALSE(QFile::exists(Config.ConfigDir() + QStringLiteral("sqlite-Field Day-local.cfg")));
    EXPECT_EQ(Dm->SqliteLogs.size(), 1u);
}

TEST(LogNames, CheckAndSanitize)
{
    const QString bad = QStringLiteral("The log name contains a character not allowed in a file name: / \\ : * ? \" < > |");
    // Each name is paired with the message expected, an empty one meaning the name is accepted.
    // The length limit counts UTF-8 bytes despite its wording: 100 letters x pass and 101 do not,
    // while 60 times U+00E4 fails because each takes two bytes, 120 in all.
    const std::pair<QString, QString> checks[] = {
        {QString(), QStringLiteral("The log name is empty")},
        {QStringLiteral("  \t"), QStringLiteral("The log name is empty")},
        {QStringLiteral(" Log"), QStringLiteral("The log name starts or ends with a space")},
        {QStringLiteral(".hidden"), QStringLiteral("The log name starts with a dot")},
        {QStringLiteral("a/b"), bad},
        {QStringLiteral("tab") + QChar(9) + QStringLiteral("in"), bad},
        {QString(101, QLatin1Char('x')), QStringLiteral("The log name is longer than 100 characters")},
        {QString(60, QChar(0x00E4)), QStringLiteral("The log name is longer than 100 characters")},
        {QString(100, QLatin1Char('x')), QString()},
        {QStringLiteral("Field Day 2026"), QString()},
    };
    for (const auto &[name, message] : checks)
        EXPECT_EQ(CheckLogName(name), message) << name.toStdString();
    // Sanitizing repairs where checking refuses: forbidden characters become underscores, leading
    // dots and outer spaces go, and a name with nothing left becomes "log". The cut respects the
    // same byte limit, so 60 two-byte letters shrink to 50, exactly 100 bytes.
    const std::pair<QString, QString> sanitized[] = {
        {QStringLiteral("a:b*c"), QStringLiteral("a_b_c")},
        {QStringLiteral("..log"), QStringLiteral("log")},
        {QStringLiteral("   "), QStringLiteral("log")},
        {QStringLiteral("..."), QStringLiteral("log")},
        {QString(60, QChar(0x00E4)), QString(50, QChar(0x00E4))},
        {QStringLiteral(" Contest "), QStringLiteral("Contest")},
    };
    for (const auto &[name, expected] : sanitized)
        EXPECT_EQ(SanitizeLogName(name), expected) << name.toStdString();
    QTemporaryDir dir;
    const QString path = SqliteLogFilePath(dir.path(), QStringLiteral("Field"));
    // While no such file exists the plain path is returned; once it does, the number in brackets
    // starts at 2.
    EXPECT_EQ(UniqueSqliteLogPath(dir.path(), QStringLiteral("Field")), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(UniqueSqliteLogPath(dir.path(), QStringLiteral("Field")), dir.path() + QStringLiteral("/Field (2).havrik"));
}

// The server is shared between tests, unlike the configuration folder, so the databases are reset
// before each one.
class MySqlLogStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        ASSERT_TRUE(Server().ResetDatabases());
        WriteLoginFile(Config.ConfigDir(), "[Login]\nBackend=mysql\n");
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on an
        // open connection.
        ASSERT_TRUE(Dm->ConnectToMySQL(Server().Host(), QString::number(Server().Port()), Server().User(),
                                       Server().Password()));
        SetConnectionInfo(Server().Host(), QString::number(Server().Port()), Server().User(), Server().Password(),
                          QString());
    }
    const TMariaDbServer &Server() const { return TMariaDbServer::Shared(); }
    QString RootValue(const QString &sql) const
    {
        const QStringList v = Server().QueryColumn(sql);
        // A query without rows gives an empty string, so a missing row shows up as a failed
        // comparison instead of a first() on an empty list.
        return v.isEmpty() ? QString() : v.first();
    }

    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
};

TEST_F(MySqlLogStorageTest, EmptyServerGetsTheCommonDatabaseAndLog1)
{
    Dm->PrepareCommonDatabase();
    EXPECT_EQ(RootValue(QStringLiteral("SELECT nr FROM havrik_common.db_version")), QStringLiteral("9"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik_common.bands")), QStringLiteral("31"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik_common.dxclusters")), QStringLiteral("3"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT concat(log_nr, '|', log_name) FROM havrik_common.log_list")),
              QStringLiteral("1|Log 001"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT nr FROM havrik001.db_version")), QStringLiteral("21"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik001.upload_status")), QStringLiteral("4"));
    EXPECT_EQ(Dm->qLogList->RecordCount(), 1);

    // Logs 1, 2, 3; deleting 2 makes 2 the next number.
    Dm->CreateLog(2, QStringLiteral("Second"));
    // The apostrophe checks that a name reaches the SQL properly quoted.
    Dm->CreateLog(3, QStringLiteral("O'Neil"));
    EXPECT_EQ(Dm->GetFreeLogNr(), 4);
    Dm->DeleteLog(2);
    // The lowest gap is used, not the highest number plus one: with 1 and 3 left, the answer is 2.
    EXPECT_EQ(Dm->GetFreeLogNr(), 2);
    EXPECT_TRUE(Server().QueryColumn(QStringLiteral("SHOW DATABASES LIKE 'havrik002'")).isEmpty());
    EXPECT_TRUE(Dm->LogExists(3));
    EXPECT_FALSE(Dm->LogExists(2));
    // Here the name comes with the number padded to three digits in front, while the SQLite
    // backend returns the bare name.
    EXPECT_EQ(Dm->GetLogName(3), QStringLiteral("003 O'Neil"));
    Dm->RenameLog(3, QStringLiteral("Third"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT log_name FROM havrik_common.log_list WHERE log_nr = 3")), QStringLiteral("Third"));

    ASSERT_TRUE(Server().Exec(QStringLiteral("INSERT INTO havrik003.havrik_main (qsodate, time_on, callsign, freq, mode) "
                                             "VALUES ('2026-12-21', '10:00', 'DL1ABC', 14.025, 'CW')")));
    Dm->ClearLog(3);
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik003.havrik_main")), QStringLiteral("0"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT group_concat(concat(id, cmd)) FROM havrik003.log_changes")), QStringLiteral("1ALLDONE"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik003.havrik_config")), QStringLiteral("1"));
}

// Covers both sides of cleaning up after a failed CreateLog: a database it made itself has to go,
// one that was there before has to stay.
TEST_F(MySqlLogStorageTest, FailedCreateLeavesNoDatabase)
{
    Dm->PrepareCommonDatabase();
    // Number 5 is taken in the catalogue: adding it again fails after the tables were made.
    Dm->qLogList->Close();
    Dm->trLogList->Rollback(); // the open list would hold the table against the change
    // The unique key is what makes a second row with number 5 fail.
    ASSERT_TRUE(Server().Exec(QStringLiteral("ALTER TABLE havrik_common.log_list ADD UNIQUE (log_nr)")));
    // Only the catalogue row is added, with no database behind it, so a havrik005 found later
    // could only come from CreateLog.
    ASSERT_TRUE(Server().Exec(QStringLiteral("INSERT INTO havrik_common.log_list (log_nr, log_name) VALUES (5, 'taken')")));
    EXPECT_ANY_THROW(Dm->CreateLog(5, QStringLiteral("Again")));
    EXPECT_TRUE(Server().QueryColumn(QStringLiteral("SHOW DATABASES LIKE 'havrik005'")).isEmpty());
    // Undoing the failed create must not take away the row that already held the number.
    EXPECT_EQ(RootValue(QStringLiteral("SELECT log_name FROM havrik_common.log_list WHERE log_nr = 5")), QStringLiteral("taken"));
    // An existing database of that number is never dropped.
    ASSERT_TRUE(Server().Exec(QStringLiteral("CREATE DATABASE havrik006; CREATE TABLE havrik006.keep (v INT); CREATE TABLE havrik006.havrik_main (v INT)")));
    EXPECT_ANY_THROW(Dm->CreateLog(6, QStringLiteral("Clash")));
    // The table keep marks the older database: had it been dropped, even if made again, the table
    // would be gone.
    EXPECT_FALSE(Server().QueryColumn(QStringLiteral("SHOW TABLES FROM havrik006 LIKE 'keep'")).isEmpty());
}

} // namespace
