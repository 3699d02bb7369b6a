/*
 * Runs the batch inserter against a real database and checks what the engine received: how many
 * statements, which rows, and which row number a failure reports. Each test creates an inserter on
 * the fixture's connection and transaction, adds rows as literal text or bound values, calls Flush
 * for the rows still pending, commits, and reads the table back. The statement counter has to be
 * hooked up before the first row, and tests compare it with a value taken at their start.
 */
#include "data/BatchInsert.h"
#include "data/SqlCursor.h"
#include "platform/db/DatabaseError.h"
#include "tests/data/EngineConnection.h"

#include <sqlite3.h>

#include <functional>
#include <limits>

namespace {

class BatchInsertTest : public TEngineTest
{
protected:
    void SetUp() override
    {
        // A fatal failure or skip in the base SetUp only returns from that function, so it is
        // checked here before Con is used.
        TEngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Tr.SetDatabase(Con.get());
        Con->ExecuteDirect(QStringLiteral("CREATE TABLE b (n INTEGER NOT NULL, t LONGTEXT)"));
        // SQLite gets the address of SqliteInserts as callback context and reports a statement as
        // it starts to run, so an INSERT carrying many rows counts once.
        if (IsSqlite())
            sqlite3_trace_v2(static_cast<TSQLite3Connection *>(Con.get())->Handle(), SQLITE_TRACE_STMT,
                             &BatchInsertTest::CountInserts, &SqliteInserts);
    }

    // Static because SQLite takes a plain function pointer. For this trace event the last argument
    // is the SQL text; the prefix test counts only inserts into b, not those into v or w.
    static int CountInserts(unsigned, void *counter, void *, void *sql)
    {
        if (QByteArray(static_cast<const char *>(sql)).startsWith("INSERT INTO b"))
            ++*static_cast<int *>(counter);
        return 0;
    }

    // INSERT statements the engine has run so far on this connection.
    int InsertStatements()
    {
        if (IsSqlite())
            return SqliteInserts;
        // The server's session counter has no table filter and does not start at zero for a test,
        // so only differences between two readings mean anything.
        return Scalar(QStringLiteral("SELECT variable_value FROM information_schema.session_status "
                                     "WHERE variable_name = 'COM_INSERT'")).toInt();
    }

    // Shared by the inserter and the test: the batches run in it and the test commits it before
    // reading back.
    TSQLTransaction Tr;
    int SqliteInserts = 0;
};

TEST_P(BatchInsertTest, SendsFiveHundredRowsAStatement)
{
    const int before = InsertStatements();
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    // 1001 is two full batches of 500 plus one row, which stays pending until Flush.
    for (int i = 1; i <= 1001; ++i)
        ins.AddRow(QStringLiteral("%1, %2").arg(i).arg(QuoteSqlString(QStringLiteral("row %1").arg(i))));
    EXPECT_EQ(InsertStatements() - before, 2); // the 500th row flushed at once, twice
    EXPECT_EQ(ins.RowsDone, 1000);
    ins.Flush();
    EXPECT_EQ(InsertStatements() - before, 3);
    EXPECT_EQ(ins.RowsDone, 1001);
    ins.Flush(); // nothing pending: nothing sent
    EXPECT_EQ(InsertStatements() - before, 3);
    Tr.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM b")), QStringLiteral("1001"));
    // 1001 * 1002 / 2 = 501501, so together with the count this catches a row sent twice in place
    // of another.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT sum(n) FROM b")), QStringLiteral("501501"));
}

TEST_P(BatchInsertTest, ABadRowIsFoundAndNamed)
{
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    // Fills and sends one whole batch first, so the failing row lies in the second one.
    for (int i = 1; i <= 500; ++i)
        ins.AddRow(QStringLiteral("%1, 'x'").arg(i));
    ASSERT_EQ(ins.RowsDone, 500);
    ins.AddRow(QStringLiteral("501, 'x'"));
    ins.AddRow(QStringLiteral("502, 'x'"));
    // Breaks NOT NULL on n as the third row of the second batch. The reported number runs on from
    // the first AddRow: 500 + 3 = 503.
    ins.AddRow(QStringLiteral("NULL, 'bad'"));
    ins.AddRow(QStringLiteral("504, 'x'"));
    EXPECT_THROW(ins.Flush(), EDatabaseError);
    EXPECT_EQ(ins.FailedRow, 503);
    // A failed flush adds nothing to RowsDone, although rows 501 and 502 did reach the table,
    // which is why the count below is 502.
    EXPECT_EQ(ins.RowsDone, 500);
    Tr.Commit();
    // The rows before the bad one went in; the caller decides about them.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM b")), QStringLiteral("502"));
}

TEST_P(BatchInsertTest, AHugeRowGoesAlone)
{
    const int before = InsertStatements();
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    ins.AddRow(QStringLiteral("1, 'small'"));
    // Far below 500 rows, so it is the size of the text that forces the flush here.
    const QString huge(600000, QLatin1Char('h'));
    ins.AddRow(QStringLiteral("2, ") + QuoteSqlString(huge)); // flushes the small row first
    EXPECT_EQ(InsertStatements() - before, 1);
    ins.Flush();
    EXPECT_EQ(InsertStatements() - before, 2);
    ins.AddRow(QStringLiteral("3, ") + QuoteSqlString(huge)); // nothing pending: no flush before it
    EXPECT_EQ(InsertStatements() - before, 2);
    ins.Flush();
    Tr.Commit();
    EXPECT_EQ(ins.RowsDone, 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT length(t) FROM b WHERE n = 3")), QStringLiteral("600000"));
}

TEST_P(BatchInsertTest, FieldsRowsUseParameterLiterals)
{
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    TParams p;
    p.CreateParam(QStringLiteral("n"))->SetAsInteger(7);
    // The value holds a quote and one backslash. MariaDB by default reads a backslash in a literal
    // as an escape and SQLite does not, so the literal must suit the engine.
    p.CreateParam(QStringLiteral("t"))->SetAsString(QStringLiteral("O'Hara \\"));
    ins.AddFieldsRow(p);
    ins.Flush();
    Tr.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT t FROM b WHERE n = 7")), QStringLiteral("O'Hara \\"));
}

TEST_P(BatchInsertTest, BoundRowsKeepValuesAndPlace)
{
    Con->ExecuteDirect(QStringLiteral("CREATE TABLE v (n INTEGER NOT NULL, t LONGTEXT, f DOUBLE, i BIGINT)"));
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("v"), QStringLiteral("n, t, f, i"));
    // A case changes some columns of a row that is otherwise NULL; stored is the expected "t|f|i",
    // with ~ for NULL.
    struct TCase
    {
        const char *name;
        std::function<void(TBatchValues &)> set;
        const char *stored;
    } cases[] = {
        {"quote, backslash and letters", [](TBatchValues &r) { r.SetText(1, QStringLiteral("O'Hara \\ \u0141\u00F3d\u017A")); },
         "O'Hara \\ \u0141\u00F3d\u017A|~|~"},
        {"NUL taken out", [](TBatchValues &r) { r.SetText(1, QStringLiteral("a") + QChar(0) + QStringLiteral("b")); }, "ab|~|~"},
        {"empty text is no NULL", [](TBatchValues &r) { r.SetText(1, QString()); }, "|~|~"},
        {"numbers", [](TBatchValues &r) { r.SetFloat(2, 14.0745); r.SetInteger(3, 5000000000LL); }, "~|14.0745|5000000000"},
        {"infinite number as NULL", [](TBatchValues &r) { r.SetFloat(2, std::numeric_limits<double>::infinity()); }, "~|~|~"},
    };
    int n = 0;
    for (const TCase &c : cases) {
        TBatchValues row(4);
        row.SetInteger(0, ++n);
        // A column that the case leaves alone must read back as NULL.
        row.SetNull(1);
        row.SetNull(2);
        row.SetNull(3);
        c.set(row);
        ins.AddValues(row);
        // A literal row between the bound ones keeps its place.
        ins.AddRow(QStringLiteral("%1, 'literal', NULL, NULL").arg(100 + n));
    }
    ins.Flush();
    Tr.Commit();
    // After the loop n is the number of cases, 5, and each added one bound and one literal row.
    EXPECT_EQ(ins.RowsDone, 2 * n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        // The case at index i was stored under n = i + 1, because n is raised before use.
        const QString row = Rows(QStringLiteral("SELECT t, f, i FROM v WHERE n = %1").arg(i + 1)).value(0);
        EXPECT_EQ(row, QString::fromUtf8(cases[i].stored));
    }
    EXPECT_EQ(Rows(QStringLiteral("SELECT n FROM v ORDER BY n")).join(u','),
              QStringLiteral("1,2,3,4,5,101,102,103,104,105"));
}

TEST_P(BatchInsertTest, ABadBoundRowIsNamedPastAFullBatch)
{
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    // One row object serves all additions; column 1 is set once and only column 0 changes.
    TBatchValues row(2);
    row.SetText(1, QStringLiteral("x"));
    auto add = [&](int i) {
        if (i == 403)
            row.SetNull(0);
        else
            row.SetInteger(0, i);
        ins.AddValues(row);
    };
    // On SQLite the bad row fails as it is added, elsewhere with its batch.
    EXPECT_THROW(
        {
            for (int i = 1; i <= 600; ++i)
                add(i);
            ins.Flush();
        },
        EDatabaseError);
    // The number is the same whether the engine refuses the row at once or with its batch.
    EXPECT_EQ(ins.FailedRow, 403);
    Tr.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM b")), QStringLiteral("402"));
}

// The texts of a row share one buffer that is rebuilt as columns are set
// over: each column keeps its last value, through rebuilds and copies.
TEST_P(BatchInsertTest, ARowSetOverAndOverKeepsEachColumnsLastValue)
{
    Con->ExecuteDirect(QStringLiteral("CREATE TABLE w (n INTEGER NOT NULL, a LONGTEXT, c LONGTEXT, d LONGTEXT)"));
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("w"), QStringLiteral("n, a, c, d"));
    TBatchValues row(4);
    // Set before the loop and never again, so it must survive every rebuild caused by the other
    // columns.
    row.SetText(3, QStringLiteral("set once"));
    QStringList expected;
    for (int i = 1; i <= 3000; ++i) {
        row.SetInteger(0, i);
        // The length changes from round to round: i = 250 gives 250 % 97 = 56 letters "q" followed
        // by "250".
        row.SetText(1, QString(i % 97, QLatin1Char('a' + i % 26)) + QString::number(i));
        // Text, NULL, a number, bytes with a NUL and letters beyond ASCII.
        switch (i % 4) {
        case 0: row.SetText(2, QStringLiteral("\u0141\u00F3d\u017A %1").arg(i)); break;
        case 1: row.SetNull(2); break;
        case 2: row.SetInteger(2, i); break;
        case 3: row.SetUtf8(2, QByteArray("x\0y", 3)); break;
        }
        if (i % 250 != 0)
            continue;
        // Only every 250th state is added, 3000 / 250 = 12 rows. The row is overwritten
        // afterwards, so the inserter must take the values during this call. Row 250 has 250 % 4 =
        // 2 and carries a number in c, row 500 carries text.
        ins.AddValues(row);
        const QString c = i % 4 == 0 ? QStringLiteral("\u0141\u00F3d\u017A %1").arg(i)
                          : i % 4 == 1 ? QStringLiteral("~")
                          : i % 4 == 2 ? QString::number(i)
                                       : QStringLiteral("xy");
        expected << QString(i % 97, QLatin1Char('a' + i % 26)) + QString::number(i) + QLatin1Char('|') + c
                        + QStringLiteral("|set once");
    }
    ins.Flush();
    Tr.Commit();
    EXPECT_EQ(ins.RowsDone, 12);
    EXPECT_EQ(Rows(QStringLiteral("SELECT a, c, d FROM w ORDER BY n")), expected);
}

// Parameterized tests do not run until the suite is instantiated.
HAVRIK_BOTH_ENGINES(BatchInsertTest);

} // namespace
