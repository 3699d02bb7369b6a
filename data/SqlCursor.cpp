/*
 * Pairs a query with its own transaction and builds the SQL text that is sent through such a pair.
 * A text is set first; executing or opening then starts the transaction if none is active, and the
 * work stays uncommitted until a commit, or is dropped by Close or StartSql. The dialect functions
 * choose a form by engine number. The literal functions turn field and parameter values into text
 * for the statement itself, since parameter parsing is switched off here.
 */
#include "data/SqlCursor.h"

#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <cmath>

TSqlCursor::TSqlCursor(QObject *owner)
    : QObject(owner), FTransaction(new TSQLTransaction(this)), FQuery(new TSQLQuery(this))
{
    // Statement texts are sent as built: ":" means nothing in them.
    FQuery->SetParseSQL(false);
    // The start, commit and rollback calls below act on FTransaction, so the query has to run in
    // that same one.
    FQuery->SetTransaction(FTransaction);
}

void TSqlCursor::SetConnection(TSQLConnection *connection)
{
    FTransaction->SetDatabase(connection);
    FQuery->SetDatabase(connection);
}

void TSqlCursor::SetSql(const QString &sql)
{
    // The transaction is left alone, so a statement set this way joins whatever is already open;
    // StartSql is the one that begins afresh.
    FQuery->Close();
    FQuery->SetSQL(sql);
    if (DataDebugLevel() > 0)
        ConsoleWriteLine(sql);
}

void TSqlCursor::StartSql(const QString &sql)
{
    // Uncommitted work of earlier Exec calls is lost here, so a chain of statements meant to be
    // committed together must use SetSql.
    FTransaction->Rollback();
    SetSql(sql);
}

void TSqlCursor::EnsureStarted()
{
    // Starting only when nothing is active lets several Exec calls share one transaction.
    if (!FTransaction->Active())
        FTransaction->StartTransaction();
}

void TSqlCursor::Exec()
{
    EnsureStarted();
    FQuery->ExecSQL();
}

void TSqlCursor::ExecAndCommit()
{
    EnsureStarted();
    FQuery->ExecSQL();
    // Reached only when ExecSQL returns; after an exception the next StartSql or Close does the
    // rollback.
    FTransaction->Commit();
}

void TSqlCursor::Commit()
{
    if (FTransaction->Active())
        FTransaction->Commit();
}

void TSqlCursor::Open()
{
    EnsureStarted();
    FQuery->Open();
}

void TSqlCursor::Close()
{
    FQuery->Close();
    // Commit must come before Close if anything was executed, because the rollback undoes what is
    // still uncommitted.
    FTransaction->Rollback();
}

QString CommonTableNameFor(int engine, const QString &table)
{
    if (engine == cBackendMySql)
        return QStringLiteral("havrik_common.") + table;
    // On SQLite only db_version, in any letter case, gets another name: it becomes
    // common_db_version, while MySQL gets havrik_common.db_version. Other tables keep their plain
    // name.
    if (engine == cBackendSqlite)
        return table.compare(QLatin1String("db_version"), Qt::CaseInsensitive) == 0 ? QStringLiteral("common_db_version")
                                                                                     : table;
    return QString();
}

QString QualifiedIndexNameFor(int engine, const QString &table, const QString &index)
{
    if (engine == cBackendMySql)
        return index;
    // SQLite index names are unique in the whole database, MySQL's only within a table, hence the
    // prefix: index title of table film is film_title, the name CreateIndexSql gives it.
    if (engine == cBackendSqlite)
        return table + QLatin1Char('_') + index;
    return QString();
}

QString ClearTableSqlFor(int engine, const QString &table)
{
    // SQLite has no TRUNCATE. On MySQL it commits implicitly, so unlike the DELETE form it cannot
    // be rolled back.
    if (engine == cBackendMySql)
        return QStringLiteral("TRUNCATE TABLE ") + table;
    if (engine == cBackendSqlite)
        return QStringLiteral("DELETE FROM ") + table;
    return QString();
}

QString LastInsertIdSqlFor(int engine)
{
    // Both functions answer for the current connection only, so the query must run on the
    // connection that did the insert, before another insert there.
    if (engine == cBackendMySql)
        return QStringLiteral("select last_insert_id()");
    if (engine == cBackendSqlite)
        return QStringLiteral("select last_insert_rowid()");
    return QString();
}

QString MinutesSinceSqlFor(int engine, const QString &expr)
{
    if (engine == cBackendMySql)
        return QStringLiteral("timestampdiff(minute,") + expr + QStringLiteral(",utc_timestamp())");
    // julianday counts days, so the difference times 1440 is minutes, and the cast cuts the
    // fraction: half a day gives 720, 90 seconds give 1. Both engines compare with the current UTC
    // time, so expr must be in UTC too.
    if (engine == cBackendSqlite)
        return QStringLiteral("cast((julianday('now')-julianday(") + expr + QStringLiteral("))*1440 as integer)");
    return QString();
}

QString LimitOneSqlFor(int engine)
{
    // The leading blank lets it be appended directly. SQLite gets empty text as well, so a
    // statement there is not limited by it.
    return engine == cBackendMySql ? QStringLiteral(" limit 1") : QString();
}

QString IntegerCastSqlFor(int engine, const QString &expr)
{
    if (engine == cBackendMySql)
        return QStringLiteral("convert(") + expr + QStringLiteral(",signed)");
    // SQLite's cast cuts the fraction off, so the value is rounded first: 2.7 gives 3, where a
    // bare cast would give 2.
    if (engine == cBackendSqlite)
        return QStringLiteral("cast(round(") + expr + QStringLiteral(") as integer)");
    return QString();
}

QString LastCharCodeSqlFor(int engine, const QString &column)
{
    if (engine == cBackendMySql)
        return QStringLiteral("ASCII(MID(") + column + QStringLiteral(",LENGTH(") + column + QStringLiteral("),1))");
    if (engine == cBackendSqlite)
        return QStringLiteral("unicode(substr(") + column + QStringLiteral(",-1))");
    return QString();
}

// The short forms read DatabaseBackend at each call, so it must be set before any statement text
// is built with them.
QString CommonTableName(const QString &table) { return CommonTableNameFor(DatabaseBackend, table); }
QString QualifiedIndexName(const QString &table, const QString &index)
{
    return QualifiedIndexNameFor(DatabaseBackend, table, index);
}
QString ClearTableSql(const QString &table) { return ClearTableSqlFor(DatabaseBackend, table); }
QString LastInsertIdSql() { return LastInsertIdSqlFor(DatabaseBackend); }
QString MinutesSinceSql(const QString &expr) { return MinutesSinceSqlFor(DatabaseBackend, expr); }
QString LimitOneSql() { return LimitOneSqlFor(DatabaseBackend); }
QString IntegerCastSql(const QString &expr) { return IntegerCastSqlFor(DatabaseBackend, expr); }
QString LastCharCodeSql(const QString &column) { return LastCharCodeSqlFor(DatabaseBackend, column); }

QString EngineName(int engine)
{
    if (engine == cBackendMySql)
        return QStringLiteral("mysql");
    if (engine == cBackendSqlite)
        return QStringLiteral("sqlite");
    return QString();
}

bool IsSqliteEngineName(const QString &text)
{
    return text.trimmed().compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0;
}

QString CreateIndexSql(const QString &table, const QString &index, const QString &columns)
{
    // The names go in unquoted and table becomes part of the index name, so it has to be a plain
    // name without a database prefix.
    return QStringLiteral("CREATE INDEX ") + table + QLatin1Char('_') + index + QStringLiteral(" ON ") + table
           + QLatin1Char('(') + columns + QLatin1Char(')');
}

void AppendStatement(QStringList &list, const QString &text)
{
    list.append(text);
}

QString QuoteSqlString(const QString &text)
{
    // O'Neil becomes 'O''Neil'. Backslashes are copied unchanged, so on MySQL the text is read
    // correctly only while the session has backslash escapes off, which the console's session
    // guard preserves.
    QString r;
    r.reserve(text.size() + 2);
    r += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c.isNull())
            continue; // SQLite would end the statement there
        r += c;
        if (c == QLatin1Char('\''))
            r += c;
    }
    r += QLatin1Char('\'');
    return r;
}

namespace {

// Digits with at most one ".", an optional sign first: the only number text
// that goes into a statement as it stands (so "inf" or "nan" never can).
bool IsPlainDecimal(const QString &s)
{
    qsizetype i = (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) ? 1 : 0;
    bool digit = false, dot = false;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c == QLatin1Char('.') && !dot)
            dot = true;
        else
            return false;
    }
    // At least one digit is required, so an empty text, "-" and "." are refused, while "5." and
    // ".5" pass.
    return digit;
}

// "inf", "Infinity", "NaN" and the like, as other programs write them.
bool IsNonFiniteWord(const QString &s)
{
    QString w = s.toLower();
    if (w.startsWith(QLatin1Char('-')) || w.startsWith(QLatin1Char('+')))
        w.remove(0, 1);
    return w == QLatin1String("inf") || w == QLatin1String("infinity") || w == QLatin1String("nan");
}

// A number as a plain literal: a plain decimal text keeps its exact digits,
// any other number form ("1e3") is written from its value, a value that is
// no finite number is NULL, and text that is no number at all stays text.
QString DecimalLiteral(const TField *field, const QVariant &raw, const QString &text)
{
    double value = 0;
    if (raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::LongLong) {
        value = field->FloatOf(raw);
    } else {
        const QString trimmed = text.trimmed();
        // Returned without a trip through double, which holds only about 15 to 17 significant
        // digits and would alter a long decimal such as 12345678901234567.89.
        if (IsPlainDecimal(trimmed))
            return trimmed;
        if (IsNonFiniteWord(trimmed))
            return QStringLiteral("NULL");
        try {
            value = field->FloatOf(raw);
        } catch (const EDatabaseError &) {
            return QuoteSqlString(text); // a loose SQLite value: keep it as it is
        }
    }
    // SQL has no plain literal for infinity or NaN.
    return std::isfinite(value) ? FormatFloatC(value) : QStringLiteral("NULL");
}

} // namespace

QString SqlLiteralOfField(const TField *field)
{
    // Read once; the text, integer and floating forms below all derive from this one raw value.
    const QVariant raw = field->Value();
    if (raw.isNull())
        return QStringLiteral("NULL");
    const QString text = field->TextOf(raw);
    switch (field->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        try {
            return QString::number(field->IntOf(raw));
        } catch (const EDatabaseError &) {
            return QuoteSqlString(text); // a loose SQLite value: keep it as it is
        }
    case TFieldType::ftBoolean:
        try {
            return field->FloatOf(raw) != 0.0 ? QStringLiteral("1") : QStringLiteral("0");
        } catch (const EDatabaseError &) {
            // Text that does not convert to a number counts as 1 only if it reads "true" in any
            // letter case, otherwise as 0.
            return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                                   : QStringLiteral("0");
        }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return DecimalLiteral(field, raw, text);
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        // Tested ahead of the parsing, since a zero date must come out as NULL and not reach the
        // branch that keeps the text.
        if (field->IsZeroDateValue(raw))
            return QStringLiteral("NULL");
        const QDateTime dt = ParseSqlDateTime(text);
        if (!dt.isValid())
            return QuoteSqlString(text); // not a date after all: keep the text
        if (field->DataType() == TFieldType::ftDate)
            return QuoteSqlString(dt.toString(QStringLiteral("yyyy-MM-dd")));
        // Fractions of a second are dropped: 13:45:10.250 is written as 13:45:10.
        return QuoteSqlString(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    default:
        return QuoteSqlString(text);
    }
}

QString SqlLiteralOfParam(const TParam *param)
{
    if (param->IsNull())
        return QStringLiteral("NULL");
    switch (param->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return QString::number(param->AsLargeInt());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        const double v = param->AsFloat();
        return std::isfinite(v) ? FormatFloatC(v) : QStringLiteral("NULL");
    }
    // Types not listed above, dates and BCD among them, go as quoted text in the form AsString
    // gives.
    default:
        return QuoteSqlString(param->AsString());
    }
}
