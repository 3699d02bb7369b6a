// Connecting to a MySQL/MariaDB server: the data module's five connections
// and a worker's own connection, against the fixture's private server.
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every kind of MySQL connection must quote by doubling only.
void ExpectProgramSession(TSQLConnection *c, bool withLockTimeout)
{
    // Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character in a string literal, so
    // doubling the quote is the only way to put one inside.
    const QString mode = QueryValue(c, QStringLiteral("SELECT @@SESSION.sql_mode"));
    EXPECT_TRUE(mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES"))) << mode.toStdString();
    EXPECT_FALSE(mode.contains(QLatin1String("ONLY_FULL_GROUP_BY"))) << mode.toStdString();
    EXPECT_EQ(QueryValue(c, QStringLiteral("SELECT @@character_set_connection")), QStringLiteral("utf8mb4"));
    // The inner comparison gives a bool that is matched against the flag: with true the timeout
    // must be 30 seconds, with false it must be anything but 30.
    EXPECT_EQ(QueryValue(c, QStringLiteral("SELECT @@SESSION.lock_wait_timeout")) == QLatin1String("30"), withLockTimeout);
    // After C++ unescaping the server receives two backslashes between a and b and must return
    // both. A session that still treated backslash as an escape would return only one.
    EXPECT_EQ(QueryValue(c, QStringLiteral("SELECT 'a\\\\b'")), QStringLiteral("a\\\\b"));
}

// Gives each test a new TdmData on the MySQL backend but leaves it unconnected, so each test
// decides how the connection is made.
class MySqlConnectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        // The backend choice has to be on disk before the module is constructed. The assertion at
        // the end of SetUp stops the test if MySQL was not selected.
        WriteLoginFile(Config.ConfigDir(), "[Login]\nBackend=mysql\n");
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik"), QStringLiteral("--debug=1")});
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(DatabaseBackend, cBackendMySql);
    }
    // The hook is global and the tests' lambdas capture locals by reference, so it must not
    // outlive the test body.
    void TearDown() override { BeforeMySqlConnect = nullptr; }

    const TMariaDbServer &Server() const { return TMariaDbServer::Shared(); }
    QString Port() const { return QString::number(Server().Port()); }

    // Declared before Dm, so the module is destroyed while its configuration folder still exists.
    TTempConfigDir Config;
    std::unique_ptr<TdmData> Dm;
};

TEST_F(MySqlConnectTest, FiveConnectionsCarryTheSessionSettings)
{
    TMessageDlgRecorder boxes;
    ASSERT_TRUE(Dm->ConnectToMySQL(Server().Host(), Port(), Server().User(), Server().Password()));
    EXPECT_TRUE(boxes.Calls().empty());
    for (TSQLConnection *c : {Dm->MainCon, Dm->BandMapCon, Dm->RbnMonCon, Dm->LogUploadCon, Dm->dbDXC}) {
        ASSERT_TRUE(c->Connected());
        ExpectProgramSession(c, true);
    }
    // No log has been opened yet, so the session sits in information_schema rather than in a log
    // database.
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT DATABASE()")), QStringLiteral("information_schema"));
}

TEST_F(MySqlConnectTest, WrongPasswordShowsOneBoxAndNoRetry)
{
    int attempts = 0;
    BeforeMySqlConnect = [&](TSQLConnection *) { ++attempts; };
    TMessageDlgRecorder boxes;
    EXPECT_FALSE(Dm->ConnectToMySQL(Server().Host(), Port(), Server().User(), QStringLiteral("wrong")));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.Last().DlgType, mtError);
    EXPECT_TRUE(boxes.Last().Text.startsWith(QLatin1String("Error during connection to database: Access denied for user")))
        << boxes.Last().Text.toStdString();
    // A count of one rules out a second try with the same password and also any try of the
    // remaining connections after the first failure.
    EXPECT_EQ(attempts, 1);
}

TEST_F(MySqlConnectTest, SecureTransportDemandRetriesOnceWithTls)
{
    QList<QStringList> seen;
    // Simulates the server's refusal on the first attempt only; later calls return normally and
    // the real connect goes ahead. The parameters are recorded before the throw, so seen[0] is the
    // plain attempt and seen[1] the retry.
    BeforeMySqlConnect = [&](TSQLConnection *c) {
        seen << c->Params();
        if (seen.size() == 1)
            throw EDatabaseError(cErrSecureTransportRequired, QStringLiteral("Connections using insecure transport are prohibited"));
    };
    TMessageDlgRecorder boxes;
    ::testing::internal::CaptureStdout();
    const bool ok = Dm->ConnectToMySQL(Server().Host(), Port(), Server().User(), Server().Password());
    const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(out.contains(QLatin1String("Server requires secure transport, retrying connection with TLS enabled\n")));
    // At least two, not exactly two, because a retry that succeeds is followed by the other
    // connections. The assertion also guards the seen[1] accesses below.
    ASSERT_GE(seen.size(), 2);
    EXPECT_FALSE(seen[0].contains(QStringLiteral("MYSQL_OPT_SSL_ENFORCE=1")));
    EXPECT_TRUE(seen[1].contains(QStringLiteral("MYSQL_OPT_SSL_ENFORCE=1")));
    EXPECT_TRUE(seen[1].contains(QStringLiteral("MYSQL_OPT_SSL_VERIFY_SERVER_CERT=1")));
    // The test server speaks no TLS: the retry's own failure is the one shown.
    if (!ok) {
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_FALSE(boxes.Last().Text.contains(QLatin1String("insecure transport")));
    }
}

TEST_F(MySqlConnectTest, WorkersReachTheLogDatabase)
{
    // The server is shared, so a database left by an earlier run is dropped first; otherwise
    // CREATE DATABASE would fail.
    ASSERT_TRUE(Server().Exec(QStringLiteral("DROP DATABASE IF EXISTS havrik007; CREATE DATABASE havrik007")));
    SetConnectionInfo(Server().Host(), Port(), Server().User(), Server().Password(), QString());
    {
        auto w = CreateInternalConnection();
        EXPECT_EQ(QueryValue(w->Connection.get(), QStringLiteral("SELECT DATABASE()")), QStringLiteral("information_schema"));
    }
    // Only the database changes: log 7 becomes havrik007, while the host and login set above stay
    // in use for the next worker.
    SetConnectionInfoLog(7);
    EXPECT_EQ(GetConnectionInfo().Database, QStringLiteral("havrik007"));
    auto w = CreateInternalConnection();
    EXPECT_EQ(QueryValue(w->Connection.get(), QStringLiteral("SELECT DATABASE()")), QStringLiteral("havrik007"));
    ExpectProgramSession(w->Connection.get(), false);
    w->Query->SetSQL(QStringLiteral("SELECT 1 AS one"));
    w->Query->Open();
    EXPECT_EQ(w->Query->Fields(0)->AsInteger(), 1);

    // A database value that is no plain name never reaches the server.
    const QString hostile = QStringLiteral("havrik007` ; SELECT 1");
    // The backtick would close a quoted identifier and let the rest run as SQL. The exact message
    // checked below shows that the name itself was rejected.
    SetConnectionInfo(Server().Host(), Port(), Server().User(), Server().Password(), hostile);
    try {
        CreateInternalConnection();
        ADD_FAILURE() << "a connection with that database was made";
    } catch (const EHavrikError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not a valid SQL name: \"%1\"").arg(hostile));
    }

    // The database is empty again, so the name check cannot be what fails; the exception has to
    // come from the refused login.
    SetConnectionInfo(Server().Host(), Port(), Server().User(), QStringLiteral("wrong"), QString());
    EXPECT_THROW(CreateInternalConnection(), EDatabaseError);
}

TEST(InternalConnection, OpensTheSqliteLogFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.havrik"));
    {
        // The inner scope destroys this connection before the worker opens the same file, and the
        // table it leaves behind lets the worker prove which file it opened.
        THvkSqliteConnection make;
        make.CreateIfMissing = true;
        make.SetDatabaseName(file);
        make.Open();
        make.ExecuteDirect(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    }
    DatabaseBackend = cBackendSqlite;
    // With SQLite the database field carries the file path, and the server fields stay empty.
    SetConnectionInfo(QString(), QString(), QString(), QString(), file);
    auto w = CreateInternalConnection();
    auto *c = dynamic_cast<THvkSqliteConnection *>(w->Connection.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ConnectionName, QStringLiteral("InternalConnection"));
    // A count of 0 still proves the point: in any file without table t the query would fail
    // instead.
    w->Query->SetSQL(QStringLiteral("SELECT count(*) FROM t"));
    w->Query->Open();
    EXPECT_EQ(w->Query->Fields(0)->AsInteger(), 0);
}

TEST(ConnectionInfo, LogDatabaseNames)
{
    // Numbers are padded to at least three digits, and longer ones are kept whole: 7 gives 007,
    // 1234 stays 1234.
    EXPECT_EQ(LogDatabaseName(1), QStringLiteral("havrik001"));
    EXPECT_EQ(LogDatabaseName(7), QStringLiteral("havrik007"));
    EXPECT_EQ(LogDatabaseName(1234), QStringLiteral("havrik1234"));
}

TEST(DateStamp, ParsesOnlyRealDates)
{
    // Surrounding whitespace is accepted, but month and day need two digits and the day must
    // exist: 2024 is a leap year, so 29 February passes, while 30 February never does.
    const std::pair<const char *, bool> cases[] = {
        {"2026-12-21", true}, {"  2024-02-29 \n", true}, {"2026-02-30", false}, {"2026-1-21", false},
        {"2026-12-2", false}, {"2026-12-21x", false}, {"2026/12/21", false}, {"", false},
    };
    for (const auto &[text, valid] : cases) {
        // A fresh, invalid date for each case, so the second check shows that a rejected text
        // leaves no valid date behind.
        QDate d;
        EXPECT_EQ(ParseStampDate(QLatin1String(text), d), valid) << text;
        EXPECT_EQ(d.isValid(), valid) << text;
    }
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("ver.dat"));
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2026-12-21" + QByteArray(55, ' '));
    file.close();
    QDate d;
    EXPECT_FALSE(ReadDateStampFile(f, d)); // 65 bytes
    // Cuts off just one trailing blank. The date text is unchanged, so the length alone decides
    // between rejection at 65 bytes and acceptance at 64.
    ASSERT_TRUE(file.resize(64));
    EXPECT_TRUE(ReadDateStampFile(f, d));
    EXPECT_EQ(d, QDate(2026, 12, 21));
    EXPECT_FALSE(ReadDateStampFile(dir.filePath(QStringLiteral("none")), d));
}

} // namespace
