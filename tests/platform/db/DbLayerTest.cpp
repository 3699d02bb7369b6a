// The database layer against both engines: a real SQLite file and the
// private MariaDB server of the test fixture.
#include "platform/db/DataSetModel.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/MemDataset.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/db/SqliteRowReader.h"
#include "tests/support/MariaDbServer.h"

#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

enum class Engine { Sqlite, MariaDb };

std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "MariaDb";
}

// Gives each test a fresh database with one connection already open. SQLite gets a file in a new
// temporary folder, MariaDB a database named after the test. A fatal failure in SetUp keeps the
// test body from running.
class DbLayerTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The order matters: the database has to exist before the connection opens, and connection and
    // transaction are tied to each other before that. Queries that name just the connection then
    // run in tr, which is why many tests below never call SetTransaction.
    void SetUp() override
    {
        if (GetParam() == Engine::MariaDb) {
            HAVRIK_REQUIRE_MARIADB();
            const TMariaDbServer &srv = TMariaDbServer::Shared();
            const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
            // The running test is called, for example, "RowsArriveInPackets/MariaDb". Cutting at
            // the slash and lowering the case gives dblayer_rowsarriveinpackets, so these tests do
            // not share a database and the slash stays out of the SQL.
            dbName = QStringLiteral("dblayer_%1").arg(QString::fromLatin1(info->name()).section('/', 0, 0).toLower());
            QString err;
            // DROP comes first because an earlier run may have left the database behind. The text
            // test needs utf8mb4 for its four-byte characters.
            ASSERT_TRUE(srv.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 "
                                                "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin").arg(dbName), &err))
                << err.toStdString();
        } else {
            ASSERT_TRUE(dir.isValid());
        }
        con = MakeConnection();
        tr = std::make_unique<TSQLTransaction>();
        tr->SetDatabase(con.get());
        con->SetTransaction(tr.get());
        con->Open();
    }

    // Returns a configured connection that is not open and has no transaction yet. Calls within
    // one test lead to the same database, so a second connection can check what the first one
    // committed. The SQLite branch ignores the password.
    std::unique_ptr<TSQLConnection> MakeConnection(const QString &password = QStringLiteral("test"))
    {
        if (GetParam() == Engine::Sqlite) {
            auto c = std::make_unique<TSQLite3Connection>();
            c->SetDatabaseName(dir.filePath(QStringLiteral("test.havrik")));
            return c;
        }
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        auto c = std::make_unique<TMySQLConnection>();
        c->SetHostName(srv.Host());
        c->SetUserName(srv.User());
        c->SetPassword(password);
        c->SetDatabaseName(dbName);
        c->SetParams({QStringLiteral("Port=%1").arg(srv.Port())});
        return c;
    }

    bool IsSqlite() const { return GetParam() == Engine::Sqlite; }

    // Runs one statement and commits it, so what it creates stays when a test later rolls tr back.
    // The commit also takes along whatever else was pending in tr.
    void Exec(const QString &sql)
    {
        TSQLQuery q;
        q.SetDatabase(con.get());
        q.SetSQL(sql);
        q.ExecSQL();
        tr->Commit();
    }

    // Returns the first column of the first row as text. The rollback ends the transaction the
    // read ran in, and with it goes uncommitted work in tr, so commit first if that work must
    // stay.
    QString Scalar(const QString &sql)
    {
        TSQLQuery q;
        q.SetDatabase(con.get());
        q.SetSQL(sql);
        q.Open();
        const QString v = q.Fields(0)->AsString();
        q.Close();
        tr->Rollback();
        return v;
    }

    // Creates nums with the values 1 to n. Sorted by n, the row at position k holds k, and the
    // tests use that to check positions and sums.
    void FillNumbers(int n)
    {
        Exec(QStringLiteral("CREATE TABLE nums (n INTEGER NOT NULL)"));
        TSQLQuery ins;
        ins.SetDatabase(con.get());
        ins.SetSQL(QStringLiteral("INSERT INTO nums (n) VALUES (:n)"));
        for (int i = 1; i <= n; ++i) {
            ins.ParamByName(QStringLiteral("n"))->SetAsInteger(i);
            ins.ExecSQL();
        }
        tr->Commit();
    }

    // Members are destroyed from the last to the first: the transaction, then the connection, and
    // the folder with the SQLite file at the end.
    QTemporaryDir dir;
    QString dbName;
    std::unique_ptr<TSQLConnection> con;
    std::unique_ptr<TSQLTransaction> tr;
};

// Each text is stored twice, under id i through a parameter and under 100 + i as a quoted literal.
// id % 100 finds the expected text for both, so rows 2 and 102 must each give texts[2], and six
// texts make 12 rows.
TEST_P(DbLayerTest, TextSurvivesParametersAndQuotedLiterals)
{
    Exec(QStringLiteral("CREATE TABLE notes (id INTEGER NOT NULL, txt VARCHAR(100))"));
    // MariaDB by default takes a backslash as an escape, so the closing quote of 'C:\logs\' would
    // become part of the text. CONCAT adds the mode to those already set for the session.
    if (!IsSqlite()) // the program's sessions: quote doubling is the only escape
        con->ExecuteDirect(QStringLiteral("SET SESSION sql_mode=CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    // The last text is a null QString. It compares equal to an empty one, so the check holds
    // whether '' or NULL comes back.
    const QStringList texts = {
        QStringLiteral("O'Brien"),
        QStringLiteral("C:\\logs\\"),
        QStringLiteral("a\\'b"),
        QString::fromUtf8("\xF0\x9F\x98\x80 G-clef \xF0\x9D\x84\x9E \xC3\x84\xC3\x9F"),
        QStringLiteral("' OR 1=1 --"),
        QString(),
    };
    TSQLQuery ins;
    ins.SetDatabase(con.get());
    ins.SetSQL(QStringLiteral("INSERT INTO notes (id, txt) VALUES (:id, :txt)"));
    for (int i = 0; i < texts.size(); ++i) {
        ins.ParamByName(QStringLiteral("id"))->SetAsInteger(i);
        ins.ParamByName(QStringLiteral("txt"))->SetAsString(texts[i]);
        ins.ExecSQL();
        // replace changes the string it is called on, hence the copy. O'Brien becomes 'O''Brien'.
        const QString literal = QLatin1Char('\'') + QString(texts[i]).replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
        TSQLQuery lit;
        lit.SetDatabase(con.get());
        lit.SetParseSQL(false);
        lit.SetSQL(QStringLiteral("INSERT INTO notes (id, txt) VALUES (%1, %2)").arg(100 + i).arg(literal));
        lit.ExecSQL();
    }
    tr->Commit();

    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("SELECT id, txt FROM notes ORDER BY id"));
    q.Open();
    int seen = 0;
    for (; !q.Eof(); q.Next(), ++seen) {
        const int id = q.FieldByName(QStringLiteral("id"))->AsInteger();
        EXPECT_EQ(q.FieldByName(QStringLiteral("txt"))->AsString(), texts[id % 100]) << "row " << id;
    }
    EXPECT_EQ(seen, 2 * texts.size());
}

TEST_P(DbLayerTest, RolledBackTransactionLeavesNoRow)
{
    Exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("INSERT INTO t (v) VALUES (1)"));
    q.ExecSQL();
    // Nothing called StartTransaction; running the statement started the transaction.
    EXPECT_TRUE(tr->Active());
    tr->Rollback();
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));

    q.ExecSQL();
    tr->Commit();
    // A second connection sees only committed work.
    auto other = MakeConnection();
    TSQLTransaction otherTr;
    otherTr.SetDatabase(other.get());
    other->Open();
    TSQLQuery count;
    count.SetDatabase(other.get());
    // This connection was given no transaction through SetTransaction, so the query has to name
    // one itself.
    count.SetTransaction(&otherTr);
    count.SetSQL(QStringLiteral("SELECT count(*) AS c FROM t"));
    count.Open();
    EXPECT_EQ(count.Fields(0)->AsInteger(), 1);
}

struct TErrorCase
{
    const char *Sql;
    int SqliteCode;
    int MySqlCode;
};

TEST_P(DbLayerTest, EngineErrorsCarryTheEngineCode)
{
    Exec(QStringLiteral("CREATE TABLE u (k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(5) NOT NULL)"));
    Exec(QStringLiteral("INSERT INTO u (k, v) VALUES (1, 'a')"));
    // SQLite answers a missing table and a syntax error with the same SQLITE_ERROR, where MariaDB
    // has 1146 and 1064. For constraints the extended codes are expected:
    // SQLITE_CONSTRAINT_PRIMARYKEY is 19 + 6 * 256 = 1555, not the plain 19.
    const TErrorCase cases[] = {
        {"SELECT * FROM no_such_table", SQLITE_ERROR, 1146},
        {"INSERT INTO u (k, v) VALUES (1, 'b')", SQLITE_CONSTRAINT_PRIMARYKEY, 1062},
        {"SELEC 1", SQLITE_ERROR, 1064},
        {"INSERT INTO u (k, v) VALUES (2, NULL)", SQLITE_CONSTRAINT_NOTNULL, 1048},
    };
    for (const TErrorCase &c : cases) {
        TSQLQuery q;
        q.SetDatabase(con.get());
        q.SetSQL(QString::fromLatin1(c.Sql));
        try {
            q.ExecSQL();
            ADD_FAILURE() << c.Sql << " did not fail";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.ErrorCode(), IsSqlite() ? c.SqliteCode : c.MySqlCode) << c.Sql << ": " << e.what();
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // Ends whatever transaction the failed statement left open, so that the next case starts
        // afresh.
        tr->Rollback();
    }
}

TEST_P(DbLayerTest, FailedLoginAndMissingFileAreEngineErrors)
{
    con->Close();
    std::unique_ptr<TSQLConnection> bad;
    if (IsSqlite()) {
        auto c = std::make_unique<TSQLite3Connection>();
        c->SetDatabaseName(dir.filePath(QStringLiteral("missing.havrik")));
        // Without SQLITE_OPEN_CREATE the engine refuses with SQLITE_CANTOPEN. With it, opening
        // would succeed and leave a new file behind, which the last check of the test rules out.
        c->SetOpenFlags(SQLITE_OPEN_READWRITE); // no create flag
        bad = std::move(c);
    } else {
        bad = MakeConnection(QStringLiteral("wrong"));
    }
    try {
        bad->Open();
        FAIL() << "connected";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.ErrorCode(), IsSqlite() ? SQLITE_CANTOPEN : 1045) << e.what();
    }
    EXPECT_FALSE(bad->Connected());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.havrik"))));
}

// With 250 rows and packets of 100, opening reads 100, and the walk brings in 100 more and then
// the last 50. The sum 31375 would show a row repeated or skipped between packets even if the
// count came out right.
TEST_P(DbLayerTest, RowsArriveInPackets)
{
    FillNumbers(250);
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetPacketRecords(100);
    q.SetSQL(QStringLiteral("SELECT n FROM nums ORDER BY n"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 100);
    EXPECT_FALSE(q.AllFetched());
    qint64 sum = 0, rows = 0;
    for (; !q.Eof(); q.Next()) {
        sum += q.Fields(0)->AsLargeInt();
        ++rows;
    }
    EXPECT_EQ(rows, 250);
    EXPECT_EQ(sum, 250 * 251 / 2);
    EXPECT_TRUE(q.AllFetched());
    // By now the rows have been fetched to the end, so the query can jump about in them. Record
    // numbers start at 1, as the values do, so record 120 must hold 120.
    q.First();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
    q.SetRecNo(120);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 120);
    // Last sets Eof and still leaves the last row current: a true Eof does not mean that there is
    // no row to read.
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.Fields(0)->AsInteger(), 250);
    EXPECT_TRUE(q.Locate(QStringLiteral("n"), {77}));
    EXPECT_EQ(q.RecNo(), 77);
}

// Reading forward only leaves no way back, so Prior throws. The counter starts at 1 and goes up
// once per row, which puts it at 31 after 30 rows.
TEST_P(DbLayerTest, ForwardOnlyReadKeepsOneRow)
{
    FillNumbers(30);
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetUniDirectional(true);
    q.SetSQL(QStringLiteral("SELECT n FROM nums ORDER BY n"));
    q.Open();
    int expected = 1;
    for (; !q.Eof(); q.Next())
        EXPECT_EQ(q.Fields(0)->AsInteger(), expected++);
    EXPECT_EQ(expected, 31);
    EXPECT_EQ(q.RecordCount(), 30);
    EXPECT_THROW(q.Prior(), EDatabaseError);
    q.Close();
    // The connection is free for the next statement.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM nums")), QStringLiteral("30"));
}

TEST_P(DbLayerTest, FieldsHaveTheDeclaredTypes)
{
    Exec(QStringLiteral("CREATE TABLE q (i INT, s VARCHAR(20), f NUMERIC(10,4), d DATE, m TEXT, n VARCHAR(5))"));
    Exec(QStringLiteral("INSERT INTO q VALUES (42, 'DL1ABC', 14.025, '2026-12-21', 'long text', NULL)"));
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("SELECT i, s, f, d, m, n, i * 2 AS twice FROM q"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("i"))->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(q.FieldByName(QStringLiteral("i"))->AsInteger(), 42);
    EXPECT_EQ(q.FieldByName(QStringLiteral("s"))->DataType(), TFieldType::ftString);
    // The size counts characters: 20 as declared, although 20 characters of utf8mb4 can take 80
    // bytes in MariaDB.
    EXPECT_EQ(q.FieldByName(QStringLiteral("s"))->Size(), 20);
    EXPECT_EQ(q.FieldByName(QStringLiteral("f"))->DataType(), TFieldType::ftFMTBcd);
    // The text has no trailing zeros, although the column is declared with four decimals and
    // MariaDB hands over 14.0250.
    EXPECT_EQ(q.FieldByName(QStringLiteral("f"))->AsString(), QStringLiteral("14.025"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("f"))->AsFloat(), 14.025);
    EXPECT_EQ(q.FieldByName(QStringLiteral("d"))->DataType(), TFieldType::ftDate);
    EXPECT_EQ(q.FieldByName(QStringLiteral("d"))->AsDate(), QDate(2026, 12, 21));
    EXPECT_EQ(q.FieldByName(QStringLiteral("m"))->DataType(), TFieldType::ftMemo);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("n"))->IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("n"))->AsString(), QString());
    // The expression has no declared type, and the engines may choose different integer widths for
    // it, so the check accepts any integer type.
    EXPECT_TRUE(IsIntegerFieldType(q.FieldByName(QStringLiteral("twice"))->DataType()));
    // Field names match without regard to case; 42 * 2 gives 84. An unknown name throws instead of
    // returning a null pointer.
    EXPECT_EQ(q.FieldByName(QStringLiteral("TWICE"))->AsInteger(), 84);
    EXPECT_THROW(q.FieldByName(QStringLiteral("nope")), EDatabaseError);
}

// Uses of one name share one parameter: :a stands twice and :b once, giving two. The :x in the
// string and the :y in the comment do not count. Filling item 0 with 40 feeds both places, and 40
// + 2.5 gives 42.5.
TEST_P(DbLayerTest, ParametersByNameAndPosition)
{
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("SELECT :a + :b AS s, :a AS a, ':x' AS lit /* :y */"));
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.Params().Items(0)->Name(), QStringLiteral("a"));
    q.Params().Items(0)->SetAsInteger(40);
    q.ParamByName(QStringLiteral("B"))->SetAsFloat(2.5);
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("s"))->AsFloat(), 42.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("a"))->AsInteger(), 40);
    EXPECT_EQ(q.FieldByName(QStringLiteral("lit"))->AsString(), QStringLiteral(":x"));
    q.Close();
    // A new text keeps the values of the parameters that stay.
    q.SetSQL(QStringLiteral("SELECT :a AS a"));
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 40);
}

// MariaDB by default reports just the rows whose values changed, which would be 0 here, while
// SQLite counts the matched ones. Expecting 2 from both means that the MariaDB connection has to
// ask the server for matched rows.
TEST_P(DbLayerTest, UpdateCountsMatchedRows)
{
    Exec(QStringLiteral("CREATE TABLE r (k INTEGER, v VARCHAR(5))"));
    Exec(QStringLiteral("INSERT INTO r VALUES (1, 'a')"));
    Exec(QStringLiteral("INSERT INTO r VALUES (2, 'a')"));
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("UPDATE r SET v = 'a'"));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2); // unchanged values still count
    tr->Commit();
}

// One script holds the places where splitting at semicolons would go wrong: comments, strings, a
// doubled quote, conditional blocks and a changed terminator. Four rows must result.
TEST_P(DbLayerTest, ScriptRunsStatementsAndDirectives)
{
    TSQLScript script;
    script.SetDatabase(con.get());
    script.SetDefines({QStringLiteral("WITHNOTES")});
    // SET TERM ^ ; makes ^ the terminator from there on. The script object has to carry it out
    // itself, as neither engine knows such a statement.
    script.SetScript(QStringLiteral(
        "CREATE TABLE s1 (t VARCHAR(20)); -- a comment; not a statement\n"
        "INSERT INTO s1 VALUES ('a;b');\n"
        "/* ; */ INSERT INTO s1 VALUES ('it''s');\n"
        "#IFDEF WITHNOTES\n"
        "INSERT INTO s1 VALUES ('defined');\n"
        "#ELSE\n"
        "INSERT INTO s1 VALUES ('not defined');\n"
        "#ENDIF\n"
        "#IFNDEF WITHNOTES\n"
        "INSERT INTO s1 VALUES ('skipped');\n"
        "#ENDIF\n"
        "COMMIT;\n"
        "SET TERM ^ ;\n"
        "INSERT INTO s1 VALUES ('x;y')^\n"));
    script.Execute();
    // The last insert comes after the script's own COMMIT and is still pending here.
    tr->Commit();
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetSQL(QStringLiteral("SELECT t FROM s1 ORDER BY t"));
    q.Open();
    QStringList got;
    for (; !q.Eof(); q.Next())
        got << q.Fields(0)->AsString();
    EXPECT_EQ(got, (QStringList{QStringLiteral("a;b"), QStringLiteral("defined"), QStringLiteral("it's"),
                                QStringLiteral("x;y")}));
}

// Without a handler the error leaves Execute as an exception. With one that returns true, the
// failed statement is passed to it and the script goes on, so the 2 of the third statement still
// arrives.
TEST_P(DbLayerTest, ScriptErrorStopsUnlessTheHandlerGoesOn)
{
    TSQLScript script;
    script.SetDatabase(con.get());
    script.SetScript(QStringLiteral("CREATE TABLE s2 (v INTEGER); INSERT INTO nowhere VALUES (1); INSERT INTO s2 VALUES (2);"));
    EXPECT_THROW(script.Execute(), EDatabaseError);
    tr->Rollback();

    QStringList failed;
    // A new table name, because MariaDB commits CREATE TABLE at once and the rollback above does
    // not remove s2 there.
    script.SetScript(QStringLiteral("CREATE TABLE s3 (v INTEGER); INSERT INTO nowhere VALUES (1); INSERT INTO s3 VALUES (2);"));
    script.OnException = [&](const QString &stmt, const EDatabaseError &) { failed << stmt; return true; };
    script.Execute();
    tr->Commit();
    EXPECT_EQ(failed, QStringList{QStringLiteral("INSERT INTO nowhere VALUES (1)")});
    EXPECT_EQ(Scalar(QStringLiteral("SELECT v FROM s3")), QStringLiteral("2"));
}

TEST_P(DbLayerTest, GridModelFetchesAsItScrolls)
{
    FillNumbers(350);
    TSQLQuery q;
    q.SetDatabase(con.get());
    q.SetPacketRecords(100);
    q.SetSQL(QStringLiteral("SELECT n, n * 10 AS tens FROM nums ORDER BY n"));
    TDataSetModel model;
    model.SetDataSet(&q);
    EXPECT_EQ(model.rowCount(), 0);
    q.Open();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("tens"));
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    QTableView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    view.scrollToBottom(); // the view asks for more rows as it reaches the end
    // How far the view has read depends on its size and on events, so the loop fetches what is
    // left before the count is checked. The count grows from 100 in steps to 350.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 350);
    EXPECT_EQ(model.data(model.index(349, 1)).toString(), QStringLiteral("3500"));
    q.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbLayerTest, ::testing::Values(Engine::Sqlite, Engine::MariaDb), EngineName);

// SQLite has one transaction per file: the layer keeps the objects apart and
// the engine refuses a second BEGIN while the first is open.
TEST(SqliteTransactions, TwoTransactionObjectsShareOneConnection)
{
    QTemporaryDir dir;
    TSQLite3Connection con;
    con.SetDatabaseName(dir.filePath(QStringLiteral("two.havrik")));
    con.Open();
    TSQLTransaction a, b;
    a.SetDatabase(&con);
    b.SetDatabase(&con);
    TSQLQuery qa, qb;
    qa.SetDatabase(&con);
    qa.SetTransaction(&a);
    qb.SetDatabase(&con);
    qb.SetTransaction(&b);

    qa.SetSQL(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    qa.ExecSQL();
    qa.SetSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    qa.ExecSQL();
    EXPECT_TRUE(a.Active());
    EXPECT_FALSE(b.Active());
    try {
        // The failed BEGIN must leave b inactive and must not disturb a, whose commit below still
        // has to succeed.
        b.StartTransaction();
        FAIL() << "a second BEGIN on one file";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
    }
    EXPECT_FALSE(b.Active());
    // Has to come before qb runs, because the engine has room for one open transaction on the
    // connection.
    a.Commit();

    qb.SetSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
    qb.ExecSQL();
    EXPECT_TRUE(b.Active());
    b.Rollback();
    qb.SetSQL(QStringLiteral("SELECT count(*) FROM t"));
    qb.Open();
    EXPECT_EQ(qb.Fields(0)->AsInteger(), 1);
    qb.Close();
    // The SELECT started b again after the rollback above; this ends it.
    b.Rollback();
    EXPECT_EQ(con.Transactions().size(), 2u);
}

TEST(SqliteConnection, OneStatementPerCallAndHandlesExposed)
{
    QTemporaryDir dir;
    TSQLite3Connection con;
    con.SetDatabaseName(dir.filePath(QStringLiteral("h.havrik")));
    con.Open();
    ASSERT_NE(con.Handle(), nullptr);
    EXPECT_THROW(con.ExecuteDirect(QStringLiteral("CREATE TABLE a (v INT); DROP TABLE a")), EDatabaseError);
    // The table can be created here because the refused call left no table of that name behind. A
    // comment after the semicolon does not count as a second statement.
    con.ExecuteDirect(QStringLiteral("CREATE TABLE a (v INT); -- trailing comment"));
    TSQLTransaction t;
    t.SetDatabase(&con);
    TSQLQuery q;
    q.SetDatabase(&con);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("SELECT v FROM a"));
    q.Prepare();
    EXPECT_NE(TSQLite3Connection::StatementOf(q.Cursor()), nullptr);
    // SQLite's number is major * 1000000 + minor * 1000 + patch, so 3044000 is 3.44.0.
    EXPECT_GE(TSQLite3Connection::LibraryVersionNumber(), 3044000);
    // Closing the connection frees the statement and closes the query.
    q.Open();
    con.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.Prepared());
    EXPECT_FALSE(t.Active());
}

// The engine's rows of a forward-only walk give every value as the query's
// own fields give it, for each storage class in each kind of column:
// text that is and is not plain UTF-8, a byte-order mark, blobs, numbers
// at their ends, a fraction or text in a number column, booleans, NULLs.
TEST(SqliteRowReader, ValuesReadAsTheFieldsReadThem)
{
    QTemporaryDir dir;
    TSQLite3Connection con;
    con.SetDatabaseName(dir.filePath(QStringLiteral("r.havrik")));
    con.Open();
    con.ExecuteDirect(QStringLiteral("CREATE TABLE v (nr INT, t VARCHAR(20), d NUMERIC(10,4), b BOOLEAN, dt DATE, "
                                     "i INT, r REAL, x BLOB, m TEXT)"));
    // SQLite keeps a value that does not convert to the column's type, so 'n/a' stays text in the
    // NUMERIC column and 28.5 stays a fraction in an INT one. CAST of a blob to TEXT takes the
    // bytes unchecked, which lets ill-formed UTF-8 in.
    const char *const rows[] = {
        "'abc', 14.025, 1, '2025-01-05', 7, 1.5, X'41', 'memo'",
        "'\u0141\u00f3d\u017a', 'n/a', 0, '2025-1-5', 28.5, 0.30000000000000004, X'', ''",
        "CAST(X'4AC3' AS TEXT), 999999.9999, 'yes', 20250105, 'abc', 1e300, X'C3A9', CAST(X'EFBBBF4272' AS TEXT)",
        "CAST(X'F09D849E' AS TEXT), -0.0001, NULL, NULL, 9223372036854775807, -0.0, NULL, CAST(X'EDA080' AS TEXT)",
        "NULL, NULL, 2, '', -9223372036854775808, NULL, X'FF', CAST(X'C0AF' AS TEXT)",
        "'', 0, -1, 'x', 0, 1e-7, 'text', 'line\nfeed'",
    };
    int nr = 0;
    for (const char *row : rows)
        con.ExecuteDirect(QStringLiteral("INSERT INTO v VALUES (%1, ").arg(++nr) + QString::fromUtf8(row) + QLatin1Char(')'));
    TSQLTransaction t;
    t.SetDatabase(&con);
    auto open = [&](TSQLQuery &q, bool forward) {
        q.SetDatabase(&con);
        q.SetTransaction(&t);
        q.SetUniDirectional(forward);
        q.SetSQL(QStringLiteral("SELECT * FROM v ORDER BY nr"));
        q.Open();
    };
    TSQLQuery fields, walk;
    open(fields, false);
    open(walk, true);
    // The reader works over the forward-only query; for the buffered one For returns null.
    const std::unique_ptr<TSqliteRowReader> reader = TSqliteRowReader::For(&walk);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(TSqliteRowReader::For(&fields), nullptr);
    // A number or the failure of reading one.
    auto number = [](auto read) -> QString {
        // Seventeen digits tell any two different doubles apart. A read that fails on both sides
        // gives "(error)" twice and so counts as equal.
        try {
            return QString::number(double(read()), 'g', 17);
        } catch (const EDatabaseError &) {
            return QStringLiteral("(error)");
        }
    };
    int compared = 0;
    // Starts with Next because opening has already put the walk on row 1, and the reader's first
    // Next moves on to row 2. Rows 2 to 6 are compared, which makes the 5 checked below.
    for (fields.Next(); !fields.Eof(); fields.Next()) {
        ASSERT_TRUE(reader->Next());
        for (int c = 0; c < fields.FieldCount(); ++c) {
            const TField *f = fields.Fields(c);
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(fields.RecNo()).arg(f->FieldName()).toStdString());
            EXPECT_EQ(reader->Value(c), f->Value());
            const std::string_view text = reader->Text(c);
            // The field's text is turned back to UTF-8 for this, so for ill-formed text the reader
            // has to give the same replacement characters as QString, not the stored bytes.
            EXPECT_EQ(QByteArray(text.data(), qsizetype(text.size())), f->AsString().toUtf8());
            EXPECT_EQ(number([&] { return reader->Float(c); }), number([&] { return f->AsFloat(); }));
            EXPECT_EQ(number([&] { return reader->Int(c); }), number([&] { return f->AsLargeInt(); }));
        }
        ++compared;
    }
    EXPECT_EQ(compared, 5);
    EXPECT_FALSE(reader->Next());
    // The walk's query is at its end too.
    walk.Next();
    EXPECT_TRUE(walk.Eof());
}

// Plain UTF-8 is what QString::fromUtf8 gives back unchanged; ill-formed
// sequences and a leading byte-order mark are not.
TEST(SqliteRowReader, PlainUtf8IsWhatQStringKeeps)
{
    // Some pairs lie on both sides of a limit: F4 8F BF BF is the last code point, F4 90 80 80 is
    // one past it. One literal is split before "a" because the letter would otherwise be read as
    // part of the hex escape.
    const struct
    {
        const char *Bytes;
        bool Plain;
    } cases[] = {
        {"", true},           {"abc", true},          {"\xC3\xA9", true},       {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true}, {"\xF4\x8F\xBF\xBF", true}, {"a\xEF\xBB\xBF", true},
        {"\xEF\xBB\xBF" "a", false}, {"\xC3", false},        {"\xC0\xAF", false},       {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false},  {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\x80", false},
        {"\xE2\x82", false},
    };
    for (const auto &c : cases) {
        const QByteArray bytes(c.Bytes);
        SCOPED_TRACE(bytes.toHex().toStdString());
        const bool plain = IsPlainUtf8({bytes.constData(), size_t(bytes.size())});
        EXPECT_EQ(plain, c.Plain);
        // Checks the table itself against Qt: the bytes survive the way through QString exactly
        // where Plain is true.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8() == bytes, c.Plain);
    }
}

// Takes the dataset through its states with a model attached from before Open. The model's row
// count has to follow each step without being told to refresh.
TEST(MemDataset, EditsRowsAndShowsThemInAGrid)
{
    TMemDataset m;
    m.AddFieldDef(QStringLiteral("log_nr"), TFieldType::ftInteger);
    m.AddFieldDef(QStringLiteral("log_name"), TFieldType::ftString, 100);
    m.AddFieldDef(QStringLiteral("log_file"), TFieldType::ftString, 1024, false);
    TDataSetModel model;
    model.SetDataSet(&m);
    m.Open();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_TRUE(m.Eof());
    for (int i = 1; i <= 3; ++i) {
        // Append opens a new row for writing and Post stores it. Setting a field while no row is
        // being edited throws, as the check near the end shows.
        m.Append();
        m.FieldByName(QStringLiteral("log_nr"))->SetAsInteger(i);
        m.FieldByName(QStringLiteral("log_name"))->SetAsString(QStringLiteral("Log %1").arg(i));
        m.FieldByName(QStringLiteral("log_file"))->SetAsString(QStringLiteral("/logs/%1.havrik").arg(i));
        m.Post();
    }
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2); // log_file is not shown
    ASSERT_TRUE(m.Locate(QStringLiteral("log_name"), {QStringLiteral("log 2")}, loCaseInsensitive));
    EXPECT_EQ(m.FieldByName(QStringLiteral("log_file"))->AsString(), QStringLiteral("/logs/2.havrik"));
    m.Edit();
    m.FieldByName(QStringLiteral("log_name"))->SetAsString(QStringLiteral("Contest"));
    m.Cancel();
    EXPECT_EQ(m.FieldByName(QStringLiteral("log_name"))->AsString(), QStringLiteral("Log 2"));
    // Model rows start at 0, so index(1, 1) is the name in the second row, the one Locate made
    // current. No Edit is needed before setData.
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("DX")));
    EXPECT_EQ(m.FieldByName(QStringLiteral("log_name"))->AsString(), QStringLiteral("DX"));
    // The row after the deleted one becomes current, hence log_nr 3.
    m.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(m.FieldByName(QStringLiteral("log_nr"))->AsInteger(), 3);
    EXPECT_THROW(m.FieldByName(QStringLiteral("log_nr"))->SetAsInteger(9), EDatabaseError); // not editing
    m.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// MySQL's "0000-00-00" is a value, not NULL; copies must see it as such.
TEST(MariaDbFields, ZeroDateIsRecognised)
{
    HAVRIK_REQUIRE_MARIADB();
    const TMariaDbServer &srv = TMariaDbServer::Shared();
    ASSERT_TRUE(srv.Exec(QStringLiteral("DROP DATABASE IF EXISTS dblayer_zero; CREATE DATABASE dblayer_zero")));
    TMySQLConnection con;
    con.SetHostName(srv.Host());
    con.SetUserName(srv.User());
    con.SetPassword(srv.Password());
    con.SetDatabaseName(QStringLiteral("dblayer_zero"));
    con.SetParams({QStringLiteral("Port=%1").arg(srv.Port())});
    con.Open();
    // A strict server mode may refuse zero dates, so the mode is cleared before the insert.
    con.ExecuteDirect(QStringLiteral("SET SESSION sql_mode=''"));
    con.ExecuteDirect(QStringLiteral("CREATE TABLE z (d DATE, dt DATETIME)"));
    con.ExecuteDirect(QStringLiteral("INSERT INTO z VALUES ('0000-00-00', '0000-00-00 00:00:00'), ('2026-01-02', NULL)"));
    TSQLTransaction t;
    t.SetDatabase(&con);
    TSQLQuery q;
    q.SetDatabase(&con);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("SELECT d, dt FROM z ORDER BY d"));
    q.Open();
    EXPECT_TRUE(q.Fields(0)->IsZeroDate());
    EXPECT_FALSE(q.Fields(0)->IsNull());
    // There is no such day, so no valid QDateTime can be made of it. A reader that checks IsNull
    // alone would miss the case; IsZeroDate is what tells it.
    EXPECT_FALSE(q.Fields(0)->AsDateTime().isValid());
    EXPECT_EQ(q.Fields(1)->DataType(), TFieldType::ftDateTime);
    EXPECT_TRUE(q.Fields(1)->IsZeroDate());
    q.Next();
    EXPECT_FALSE(q.Fields(0)->IsZeroDate());
    EXPECT_EQ(q.Fields(0)->AsDate(), QDate(2026, 1, 2));
    EXPECT_FALSE(q.Fields(1)->IsZeroDate());
}

TEST(SqlParams, ParserSkipsStringsNamesAndComments)
{
    // Each use gets its own ? and its own entry in Names, so e is listed twice. The line break
    // ends the -- comment, so the first :e counts; the double colon of y::int starts no name.
    const TParsedSql p = ParseSqlParams(QStringLiteral(
        "SELECT ':a', \":b\", `:c` FROM t -- :d\n WHERE x = :e AND y::int = :f_1 /* :g */ AND '12:30' < :e"));
    EXPECT_EQ(p.Names, (QStringList{QStringLiteral("e"), QStringLiteral("f_1"), QStringLiteral("e")}));
    EXPECT_EQ(p.Text.count(QLatin1Char('?')), 3);
    EXPECT_TRUE(p.Text.contains(QLatin1String("y::int")));
}

} // namespace
