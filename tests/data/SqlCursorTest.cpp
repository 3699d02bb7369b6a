/*
 * Checks the SQL text that differs between MySQL and SQLite, the literals made from fields and
 * parameters, and the cursor that runs statements in its own transaction. The dialect and literal
 * tests need no connection and compare plain strings. The cursor tests run on an engine
 * connection: StartSql drops unfinished work and sets a text, Exec or Open runs it, and Commit or
 * Close ends the transaction.
 */
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/MemDataset.h"
#include "tests/data/EngineConnection.h"

#include <limits>

namespace {

// One helper call with the text expected from each engine. Make takes the engine number, so the
// same entry also serves for a number that belongs to neither.
struct TDialectCase
{
    const char *Name;
    std::function<QString(int)> Make;
    const char *MySql;
    const char *Sqlite;
};

TEST(SqlDialect, EachEngineGetsItsOwnText)
{
    // MySQL keeps the common tables in a database of their own and the name's case as given.
    // SQLite has one file, so db_version gets a prefix in lower case whatever its spelling, while
    // bands keeps its plain name.
    const TDialectCase cases[] = {
        {"CommonTableName db_version", [](int e) { return CommonTableNameFor(e, QStringLiteral("db_version")); },
         "havrik_common.db_version", "common_db_version"},
        {"CommonTableName DB_Version", [](int e) { return CommonTableNameFor(e, QStringLiteral("DB_Version")); },
         "havrik_common.DB_Version", "common_db_version"},
        {"CommonTableName bands", [](int e) { return CommonTableNameFor(e, QStringLiteral("bands")); },
         "havrik_common.bands", "bands"},
        {"QualifiedIndexName", [](int e) { return QualifiedIndexNameFor(e, QStringLiteral("club3"), QStringLiteral("todate")); },
         "todate", "club3_todate"},
        {"ClearTableSql", [](int e) { return ClearTableSqlFor(e, QStringLiteral("log_changes")); },
         "TRUNCATE TABLE log_changes", "DELETE FROM log_changes"},
        {"LastInsertIdSql", [](int e) { return LastInsertIdSqlFor(e); }, "select last_insert_id()",
         "select last_insert_rowid()"},
        {"MinutesSinceSql", [](int e) { return MinutesSinceSqlFor(e, QStringLiteral("t.x")); },
         "timestampdiff(minute,t.x,utc_timestamp())", "cast((julianday('now')-julianday(t.x))*1440 as integer)"},
        {"LimitOneSql", [](int e) { return LimitOneSqlFor(e); }, " limit 1", ""},
        {"IntegerCastSql", [](int e) { return IntegerCastSqlFor(e, QStringLiteral("waz")); }, "convert(waz,signed)",
         "cast(round(waz) as integer)"},
        {"LastCharCodeSql", [](int e) { return LastCharCodeSqlFor(e, QStringLiteral("callsign")); },
         "ASCII(MID(callsign,LENGTH(callsign),1))", "unicode(substr(callsign,-1))"},
        {"EngineName", [](int e) { return EngineName(e); }, "mysql", "sqlite"},
    };
    for (const TDialectCase &c : cases) {
        EXPECT_EQ(c.Make(cBackendMySql), QLatin1String(c.MySql)) << c.Name;
        EXPECT_EQ(c.Make(cBackendSqlite), QLatin1String(c.Sqlite)) << c.Name;
        // An unknown engine gives an empty text instead of falling back to one of the two.
        // QString() compares equal to any empty string, so null and empty both pass.
        EXPECT_EQ(c.Make(7), QString()) << c.Name << " of an unknown engine";
    }
    // The forms without an engine argument read this global, so it is set before each group of
    // calls.
    DatabaseBackend = cBackendMySql;
    EXPECT_EQ(LimitOneSql(), QStringLiteral(" limit 1"));
    DatabaseBackend = cBackendSqlite;
    EXPECT_EQ(LimitOneSql(), QString());
    // SQLite index names share one namespace per database, so the table name goes in front:
    // havrik_main and main_index give havrik_main_main_index.
    EXPECT_EQ(CreateIndexSql(QStringLiteral("havrik_main"), QStringLiteral("main_index"), QStringLiteral("qsodate DESC,time_on DESC")),
              QStringLiteral("CREATE INDEX havrik_main_main_index ON havrik_main(qsodate DESC,time_on DESC)"));
    // Blanks around the name and its case do not matter, but the whole word must match, so
    // "sqlite3" is refused.
    for (const char *yes : {"sqlite", " SQLite ", "SQLITE"})
        EXPECT_TRUE(IsSqliteEngineName(QLatin1String(yes))) << yes;
    for (const char *no : {"", "mysql", "sqlite3"})
        EXPECT_FALSE(IsSqliteEngineName(QLatin1String(no))) << no;
}

TEST(SqlLiterals, QuoteSqlStringDoublesQuotesOnly)
{
    // Even a null QString becomes the empty literal '' here; this function never writes NULL for
    // it.
    EXPECT_EQ(QuoteSqlString(QString()), QStringLiteral("''"));
    // One quote gives four: the outer pair and the doubled one between them.
    EXPECT_EQ(QuoteSqlString(QStringLiteral("'")), QStringLiteral("''''"));
    // The backslash passes unchanged, which is right only where the engine takes it as a plain
    // character: in SQLite, and in MySQL under NO_BACKSLASH_ESCAPES.
    EXPECT_EQ(QuoteSqlString(QStringLiteral("O'Neil \\ x")), QStringLiteral("'O''Neil \\ x'"));
}

TEST(SqlLiterals, FieldLiteralFollowsTheFieldType)
{
    TMemDataset m;
    m.AddFieldDef(QStringLiteral("i"), TFieldType::ftInteger);
    m.AddFieldDef(QStringLiteral("b"), TFieldType::ftBoolean);
    m.AddFieldDef(QStringLiteral("f"), TFieldType::ftFloat);
    m.AddFieldDef(QStringLiteral("n"), TFieldType::ftFMTBcd, 4);
    m.AddFieldDef(QStringLiteral("d"), TFieldType::ftDate);
    m.AddFieldDef(QStringLiteral("dt"), TFieldType::ftDateTime);
    m.AddFieldDef(QStringLiteral("s"), TFieldType::ftString, 20);
    m.AddFieldDef(QStringLiteral("z"), TFieldType::ftDate);
    m.AddFieldDef(QStringLiteral("x"), TFieldType::ftMemo);
    m.Open();
    m.Append();
    m.FieldByName(QStringLiteral("i"))->SetAsInteger(-42);
    m.FieldByName(QStringLiteral("b"))->SetAsBoolean(true);
    m.FieldByName(QStringLiteral("f"))->SetAsFloat(0.1);
    // The trailing zero is dropped on the way, so the literal expected below is 14.025.
    m.FieldByName(QStringLiteral("n"))->SetAsString(QStringLiteral("14.0250"));
    m.FieldByName(QStringLiteral("d"))->SetAsString(QStringLiteral("2026-12-21"));
    m.FieldByName(QStringLiteral("dt"))->SetAsString(QStringLiteral("2026-12-21 08:05:09"));
    m.FieldByName(QStringLiteral("s"))->SetAsString(QStringLiteral("it's"));
    // A zero date is no real date and has to come out as NULL, not as a quoted text. The memo
    // field x is left unset and shows the same result for a plain null.
    m.FieldByName(QStringLiteral("z"))->SetAsString(QStringLiteral("0000-00-00"));
    m.Post();
    const std::pair<const char *, const char *> expected[] = {
        {"i", "-42"}, {"b", "1"}, {"f", "0.1"}, {"n", "14.025"}, {"d", "'2026-12-21'"},
        {"dt", "'2026-12-21 08:05:09'"}, {"s", "'it''s'"}, {"z", "NULL"}, {"x", "NULL"},
    };
    for (const auto &[field, literal] : expected)
        EXPECT_EQ(SqlLiteralOfField(m.FieldByName(QLatin1String(field))), QLatin1String(literal)) << field;
}

// Only a plain decimal goes into a statement as written; other numbers are
// written from their value, and what is no finite number becomes NULL.
TEST(SqlLiterals, DecimalFieldLiterals)
{
    TMemDataset m;
    m.AddFieldDef(QStringLiteral("n"), TFieldType::ftFMTBcd, 4);
    m.AddFieldDef(QStringLiteral("t"), TFieldType::ftMemo);
    m.Open();
    // Blanks around a plain decimal are cut but its sign and form stay, as in "+.5". An exponent
    // is worked out, so 2.5E-1 gives 0.25. Text that is no number, such as 12abc, goes in as a
    // quoted string.
    const struct
    {
        QVariant value;
        const char *literal;
    } cases[] = {
        {QStringLiteral(" 1.5 "), "1.5"},     {QStringLiteral("-0.25"), "-0.25"}, {QStringLiteral("+.5"), "+.5"},
        {QStringLiteral("1e3"), "1000"},      {QStringLiteral("2.5E-1"), "0.25"}, {QStringLiteral("inf"), "NULL"},
        {QStringLiteral("nan"), "NULL"},      {QStringLiteral("-INF"), "NULL"},   {QStringLiteral("12abc"), "'12abc'"},
        {QStringLiteral("1.2.3"), "'1.2.3'"}, {QStringLiteral("-Infinity"), "NULL"},
        {std::numeric_limits<double>::infinity(), "NULL"}, {std::numeric_limits<double>::quiet_NaN(), "NULL"},
        {14.025, "14.025"}, {qlonglong(7), "7"},
    };
    for (const auto &c : cases) {
        m.Append();
        m.FieldByName(QStringLiteral("n"))->SetValue(c.value);
        // NUL characters in the middle and at the end are dropped and the quote between them is
        // doubled, which leaves 'a''b'. QChar(0) is joined in piece by piece because a NUL is hard
        // to see inside a literal.
        m.FieldByName(QStringLiteral("t"))->SetAsString(QStringLiteral("a") + QChar(0) + QStringLiteral("'b") + QChar(0));
        m.Post();
        EXPECT_EQ(SqlLiteralOfField(m.FieldByName(QStringLiteral("n"))), QLatin1String(c.literal))
            << c.value.toString().toStdString();
        EXPECT_EQ(SqlLiteralOfField(m.FieldByName(QStringLiteral("t"))), QStringLiteral("'a''b'"));
    }
    EXPECT_EQ(QuoteSqlString(QChar(0) + QStringLiteral("x") + QChar(0)), QStringLiteral("'x'"));
}

// A boolean parameter gives 'True' in quotes where a boolean field gives 1, so the two functions
// cannot replace each other.
TEST(SqlLiterals, ParamLiteralUsesTheTextFormExceptForNumbers)
{
    TParams p;
    p.CreateParam(QStringLiteral("b"))->SetAsBoolean(true);
    p.CreateParam(QStringLiteral("d"))->SetAsDate(QDate(2026, 12, 21));
    // The value is beyond 32 bits, so a conversion through int would change it.
    p.CreateParam(QStringLiteral("i"))->SetAsLargeInt(1234567890123LL);
    p.CreateParam(QStringLiteral("f"))->SetAsFloat(14.025);
    p.CreateParam(QStringLiteral("s"))->SetAsString(QStringLiteral("a") + QChar(0) + QStringLiteral("b'"));
    p.CreateParam(QStringLiteral("n"))->SetNull(TFieldType::ftString);
    p.CreateParam(QStringLiteral("inf"))->SetAsFloat(std::numeric_limits<double>::infinity());
    // Listed in the order the parameters are created, since the loop pairs them by index. A new
    // parameter needs its entry here, or the loop reads past the end.
    const char *expected[] = {"'True'", "'2026-12-21'", "1234567890123", "14.025", "'ab'''", "NULL", "NULL"};
    for (int i = 0; i < p.Count(); ++i)
        EXPECT_EQ(SqlLiteralOfParam(p.Items(i)), QLatin1String(expected[i])) << p.Items(i)->Name().toStdString();
}

class SqlCursorTest : public TEngineTest
{
};

TEST_P(SqlCursorTest, CommitsAndRollsBackAsTheStatementModulesExpect)
{
    TSqlCursor c;
    c.SetConnection(Con.get());
    c.StartSql(QStringLiteral("CREATE TABLE cur (v INTEGER)"));
    // Committed at once, so that dropping later work cannot take the table with it.
    c.ExecAndCommit();

    // Two Exec calls share one transaction until Commit.
    c.StartSql(QStringLiteral("INSERT INTO cur (v) VALUES (1)"));
    c.Exec();
    // SetSql changes only the text and keeps the transaction, where StartSql would drop the first
    // insert.
    c.SetSql(QStringLiteral("INSERT INTO cur (v) VALUES (2)"));
    c.Exec();
    c.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM cur")), QStringLiteral("2"));

    // Work left open is dropped by the next StartSql.
    c.StartSql(QStringLiteral("INSERT INTO cur (v) VALUES (3)"));
    c.Exec();
    c.StartSql(QStringLiteral("SELECT max(v) FROM cur"));
    c.Open();
    // The highest value is 2 because StartSql rolled back the insert of 3 before the query ran.
    EXPECT_EQ(c.Query()->Fields(0)->AsInteger(), 2);
    c.Close();
    // Reading opens a transaction too, and Close ends it along with the query.
    EXPECT_FALSE(c.Transaction()->Active());

    // ":" has no meaning in a cursor's text.
    c.StartSql(QStringLiteral("SELECT '12:30' AS t"));
    c.Open();
    EXPECT_EQ(c.Query()->Fields(0)->AsString(), QStringLiteral("12:30"));
    c.Close();

    // A failed statement leaves its transaction open until the next StartSql or Close.
    c.StartSql(QStringLiteral("INSERT INTO cur (v) VALUES (4)"));
    c.Exec();
    c.SetSql(QStringLiteral("INSERT INTO nowhere (v) VALUES (5)"));
    EXPECT_ANY_THROW(c.Exec());
    EXPECT_TRUE(c.Transaction()->Active());
    c.Close();
    // Close drops the insert of 4 as well, although that statement itself succeeded, so the count
    // stays at 2.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM cur")), QStringLiteral("2"));
}

TEST_P(SqlCursorTest, ExclusiveTransactionRefusesASecondOne)
{
    TSqlCursor job, other;
    job.SetConnection(Con.get());
    other.SetConnection(Con.get());
    job.StartSql(QStringLiteral("CREATE TABLE ex (v INTEGER)"));
    job.ExecAndCommit();
    // Set while no transaction is open, after the table is committed, so that it applies to the
    // one the next Exec starts.
    job.Transaction()->SetExclusive(true);
    job.StartSql(QStringLiteral("INSERT INTO ex (v) VALUES (1)"));
    job.Exec();
    other.StartSql(QStringLiteral("INSERT INTO ex (v) VALUES (2)"));
    // The refusal comes from Exec, where the second transaction would start, and not from
    // StartSql. The cursor keeps its text, so the same Exec works once the first has committed.
    EXPECT_THROW(other.Exec(), EHavrikError);
    job.Commit();
    other.Exec();
    other.Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM ex")), QStringLiteral("2"));
}

// A TEST_P body runs only once its suite is instantiated, which is left to this macro.
HAVRIK_BOTH_ENGINES(SqlCursorTest);

} // namespace
