// The program's SQLite connection on real log files.
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Each test gets a fresh log file in its own temporary directory, opened by Con, with Tr as the
// transaction that queries use when they name none. Value runs a query and rolls Tr back, so no
// read snapshot is carried from one check to the next. The tests use this to pin down the
// connection's settings, its regexp function, its refusals at open and its handling of
// transactions. SqliteTraceEnabled and SqliteLibraryVersion are shared by the whole program, so
// whoever changes them must put them back.
class HvkSqliteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SqliteTraceEnabled = false;
        Path = Dir.filePath(QStringLiteral("log.havrik"));
        Con.ConnectionName = QStringLiteral("MainCon");
        // The temporary directory starts empty, so the first open has to make the file. Without
        // this flag the open fails, as MissingFileIsNotCreated shows.
        Con.CreateIfMissing = true;
        Con.SetDatabaseName(Path);
        Con.Open();
        Tr.SetDatabase(&Con);
        Con.SetTransaction(&Tr);
    }
    void TearDown() override { SqliteTraceEnabled = false; }

    // Gives the first field of the first row as text, with SQL NULL turned into the word "NULL" so
    // that it differs from an empty string.
    QString Value(const QString &sql)
    {
        TSQLQuery q;
        q.SetDatabase(&Con);
        q.SetSQL(sql);
        q.Open();
        const QString v = q.Fields(0)->IsNull() ? QStringLiteral("NULL") : q.Fields(0)->AsString();
        q.Close();
        // Ends the transaction the query began. This also discards uncommitted work on Tr, so a
        // test commits first what it wants to count.
        Tr.Rollback();
        return v;
    }

    // Runs the statements while capturing the console.
    QString Traced(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        work();
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }

    // Members are destroyed in reverse order, so Tr goes before Con and the directory is removed
    // only after the connection is gone.
    QTemporaryDir Dir;
    QString Path;
    THvkSqliteConnection Con;
    TSQLTransaction Tr;
};

TEST_F(HvkSqliteTest, ConnectionSettings)
{
    EXPECT_EQ(Value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // SQLite reports the level as a number, and 2 is FULL.
    EXPECT_EQ(Value(QStringLiteral("PRAGMA synchronous")), QStringLiteral("2"));
    EXPECT_EQ(Value(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(Value(QStringLiteral("PRAGMA busy_timeout")), QStringLiteral("5000"));
    EXPECT_EQ(Value(QStringLiteral("PRAGMA trusted_schema")), QStringLiteral("0"));
}

// A file from outside whose schema calls the program's own function: the
// statements of the file may not, those of the program still may.
TEST_F(HvkSqliteTest, SchemaOfAFileMayNotCallProgramFunctions)
{
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE t (a TEXT)"));
    Con.ExecuteDirect(QStringLiteral("CREATE VIEW v AS SELECT regexp('x', a) AS m FROM t"));
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE hits (n INTEGER)"));
    Con.ExecuteDirect(QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN "
                                     "INSERT INTO hits VALUES (regexp('x', NEW.a)); END"));
    Tr.Rollback();
    EXPECT_EQ(Value(QStringLiteral("SELECT regexp('x', 'xy')")), QStringLiteral("1"));
    // One statement reaches regexp through the view, the other through the insert trigger.
    for (const char *sql : {"SELECT m FROM v", "INSERT INTO t VALUES ('x')"}) {
        try {
            Con.ExecuteDirect(QLatin1String(sql));
            ADD_FAILURE() << sql << " ran the schema's call";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("unsafe use of regexp"))) << e.what();
        }
    }
    // The refused trigger took the whole INSERT with it, so hits stays empty.
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM hits")), QStringLiteral("0"));
}

TEST_F(HvkSqliteTest, TooOldLibraryIsRefused)
{
    const auto saved = SqliteLibraryVersion;
    // SQLite packs its version as major * 1000000 + minor * 1000 + patch, so 3.43.2 is 3043002.
    SqliteLibraryVersion = [] { return TSqliteVersion{3043002, QStringLiteral("3.43.2")}; };
    THvkSqliteConnection old;
    old.SetDatabaseName(Path);
    try {
        old.Open();
        ADD_FAILURE() << "connected";
    } catch (const ESqliteTooOld &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HAVRIK needs SQLite 3.44 or newer, this system has 3.43.2."));
    }
    // Put back before the last checks, as every later open in the process asks this function.
    SqliteLibraryVersion = saved;
    EXPECT_FALSE(old.Connected());
    EXPECT_EQ(old.Handle(), nullptr);
}

TEST_F(HvkSqliteTest, MissingFileIsNotCreated)
{
    const QString missing = Dir.filePath(QStringLiteral("missing.havrik"));
    // CreateIfMissing is not set here, unlike in the fixture.
    THvkSqliteConnection c;
    c.SetDatabaseName(missing);
    EXPECT_THROW(c.Open(), EDatabaseError);
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(HvkSqliteTest, RegexpFunction)
{
    // SQLite turns "X REGEXP Y" into regexp(Y, X). The function therefore takes the pattern first,
    // while the operator has it on the right.
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT regexp('^DL[0-9]', 'DL1ABC')", "1"},
        {"SELECT 'DL1ABC' REGEXP 'ABC$'", "1"},
        {"SELECT regexp('dl', 'DL1ABC')", "0"}, // case-sensitive
        {"SELECT regexp(NULL, 'x')", "NULL"},
        {"SELECT regexp('x', NULL)", "NULL"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(Value(QLatin1String(sql)), QLatin1String(expected)) << sql;
    try {
        Value(QStringLiteral("SELECT regexp('(', 'x')"));
        ADD_FAILURE() << "a malformed pattern matched";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("regexp: "))) << e.what();
    }
    // The exception left Value before its own rollback, so the transaction is ended here.
    Tr.Rollback();
}

TEST_F(HvkSqliteTest, StartingASecondTransactionCommitsTheFirst)
{
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    TSQLTransaction a, b;
    a.SetDatabase(&Con);
    b.SetDatabase(&Con);
    TSQLQuery qa;
    qa.SetDatabase(&Con);
    qa.SetTransaction(&a);
    qa.SetSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    qa.ExecSQL();
    // SQLite has one transaction per connection. Starting b commits the row of a, so neither
    // rollback can take it back and the count stays 1.
    b.StartTransaction();
    b.Rollback();
    a.Rollback(); // nothing open any more: succeeds and changes nothing
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
    const QString out = Traced([&] { a.StartTransaction(); a.Commit(); a.Commit(); });
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST_F(HvkSqliteTest, WriteTransactionsAreTracedOnlyWhenAsked)
{
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    TSQLQuery q;
    q.SetDatabase(&Con);
    q.SetSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    QString out = Traced([&] { q.ExecSQL(); Tr.Commit(); });
    EXPECT_TRUE(out.isEmpty());
    // The statement texts are kept only for the trace, so with tracing off the list has to stay
    // empty.
    EXPECT_TRUE(Con.StatementTexts.empty());

    SqliteTraceEnabled = true;
    q.SetSQL(QStringLiteral("  INSERT INTO t VALUES (2) "));
    // Two inserts give one "started by" entry, since the second finds the write transaction
    // already open. The text is also shown without its outer blanks.
    out = Traced([&] { q.ExecSQL(); q.ExecSQL(); Tr.Commit(); });
    EXPECT_EQ(out, QStringLiteral("[SQLite MainCon] write transaction started by: INSERT INTO t VALUES (2)\n"
                                  "[SQLite MainCon] write transaction ended\n"));
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE n (v INTEGER NOT NULL)"));
    out = Traced([&] {
        q.SetSQL(QStringLiteral("INSERT INTO n VALUES (NULL)"));
        EXPECT_THROW(q.ExecSQL(), EDatabaseError);
        Tr.Rollback();
    });
    // 1299 is SQLite's extended code for a NOT NULL violation: 19 for a constraint plus 5 * 256.
    EXPECT_TRUE(out.startsWith(QLatin1String("[SQLite MainCon] error 1299 in transaction state "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[SQLite MainCon] transaction state ")));
}

TEST_F(HvkSqliteTest, StaleReadSnapshotIsRenewedForAWrite)
{
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    Con.ExecuteDirect(QStringLiteral("INSERT INTO t VALUES (1)"));
    THvkSqliteConnection other;
    other.ConnectionName = QStringLiteral("Other");
    other.SetDatabaseName(Path);
    other.Open();

    TSQLQuery read;
    read.SetDatabase(&Con);
    read.SetSQL(QStringLiteral("SELECT count(*) FROM t"));
    read.Open(); // the transaction now holds a read snapshot
    read.Close();
    // State 1 is SQLite's read transaction: closing the query did not end it, and without it there
    // would be no snapshot to go stale.
    ASSERT_EQ(SqliteTxnState(&Con), 1);
    other.ExecuteDirect(QStringLiteral("INSERT INTO t VALUES (2)")); // makes that snapshot stale

    SqliteTraceEnabled = true;
    TSQLQuery write;
    write.SetDatabase(&Con);
    write.SetSQL(QStringLiteral("INSERT INTO t VALUES (3)"));
    const QString out = Traced([&] { write.ExecSQL(); Tr.Commit(); });
    // 517 is the busy code 5 plus 2 * 256, SQLite's answer when a write starts from an outdated
    // snapshot. The connection reports it, renews the snapshot and runs the insert again, so
    // ExecSQL does not throw.
    EXPECT_TRUE(out.contains(QLatin1String("[SQLite MainCon] error 517 in transaction state 1")));
    EXPECT_TRUE(out.contains(QLatin1String("[SQLite MainCon] read snapshot renewed for a write\n")));
    SqliteTraceEnabled = false;
    // All three rows count: the first, the one from the other connection and the one written after
    // the renewal.
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
}

} // namespace

// The statistics refresh at open writes; another connection's long write
// must not make the open itself fail.
TEST_F(HvkSqliteTest, OpensWhileAnotherConnectionHoldsAWrite)
{
    Con.ExecuteDirect(QStringLiteral("CREATE TABLE qso (id INTEGER PRIMARY KEY, callsign TEXT, band TEXT)"));
    Con.ExecuteDirect(QStringLiteral("CREATE INDEX qso_call ON qso (callsign)"));
    Con.ExecuteDirect(QStringLiteral("CREATE INDEX qso_band ON qso (band)"));
    Con.ExecuteDirect(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                     "INSERT INTO qso (callsign, band) SELECT 'OK' || i, '20M' FROM n"));
    // Con must hold no transaction of its own here, or BEGIN IMMEDIATE below could not get the
    // write lock.
    Tr.Commit();
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Path).constData(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the missing COMMIT keeps it held while the
    // second connection opens.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO qso (callsign) VALUES ('DL1AB')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    THvkSqliteConnection second;
    second.ConnectionName = QStringLiteral("BandMapCon");
    second.SetDatabaseName(Path);
    EXPECT_NO_THROW(second.Open());
    EXPECT_TRUE(second.Connected());
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}
