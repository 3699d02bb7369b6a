#include "data/BatchInsert.h"
#include "data/SqlCursor.h"
#include "platform/db/DatabaseError.h"
#include "tests/data/EngineConnection.h"

#include <sqlite3.h>

namespace {

class BatchInsertTest : public TEngineTest
{
protected:
    void SetUp() override
    {
        TEngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Tr.SetDatabase(Con.get());
        Con->ExecuteDirect(QStringLiteral("CREATE TABLE b (n INTEGER NOT NULL, t LONGTEXT)"));
        if (IsSqlite())
            sqlite3_trace_v2(static_cast<TSQLite3Connection *>(Con.get())->Handle(), SQLITE_TRACE_STMT,
                             &BatchInsertTest::CountInserts, &SqliteInserts);
    }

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
        return Scalar(QStringLiteral("SELECT variable_value FROM information_schema.session_status "
                                     "WHERE variable_name = 'COM_INSERT'")).toInt();
    }

    TSQLTransaction Tr;
    int SqliteInserts = 0;
};

TEST_P(BatchInsertTest, SendsFiveHundredRowsAStatement)
{
    const int before = InsertStatements();
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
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
    EXPECT_EQ(Scalar(QStringLiteral("SELECT sum(n) FROM b")), QStringLiteral("501501"));
}

TEST_P(BatchInsertTest, ABadRowIsFoundAndNamed)
{
    TBatchInsert ins(Con.get(), &Tr, QStringLiteral("b"), QStringLiteral("n, t"));
    for (int i = 1; i <= 500; ++i)
        ins.AddRow(QStringLiteral("%1, 'x'").arg(i));
    ASSERT_EQ(ins.RowsDone, 500);
    ins.AddRow(QStringLiteral("501, 'x'"));
    ins.AddRow(QStringLiteral("502, 'x'"));
    ins.AddRow(QStringLiteral("NULL, 'bad'"));
    ins.AddRow(QStringLiteral("504, 'x'"));
    EXPECT_THROW(ins.Flush(), EDatabaseError);
    EXPECT_EQ(ins.FailedRow, 503);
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
    p.CreateParam(QStringLiteral("t"))->SetAsString(QStringLiteral("O'Hara \\"));
    ins.AddFieldsRow(p);
    ins.Flush();
    Tr.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT t FROM b WHERE n = 7")), QStringLiteral("O'Hara \\"));
}

HAVRIK_BOTH_ENGINES(BatchInsertTest);

} // namespace
