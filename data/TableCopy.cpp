/*
 * Copies the rows of a source table into an SQLite table within a single target transaction, so a
 * failure partway through undoes every insert. Columns are paired by name, ignoring case, and one
 * prepared insert takes each row's fields through SetParamFromField. That function reports a zero
 * date by returning false, which lets the copy count it and choose between NULL and the zero text.
 * The source is only read.
 */
#include "data/TableCopy.h"

#include "data/LogCatalogue.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/Param.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <memory>

QStringList SqliteTableColumns(TSQLConnection *sqlite, const QString &table)
{
    const QStringList names = QuerySqliteColumn(
        sqlite, QStringLiteral("SELECT name FROM pragma_table_info(") + QuoteSqlString(table) + QStringLiteral(") ORDER BY cid"));
    if (names.isEmpty())
        throw EHavrikError(QStringLiteral("Table ") + table + QStringLiteral(" does not exist in the SQLite file"));
    return names;
}

bool SetParamFromField(TParam *param, const TField *field)
{
    // A NULL returns true, so it is not counted among the zero dates.
    if (field->IsNull()) {
        param->SetNull(TFieldType::ftString);
        return true;
    }
    switch (field->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftAutoInc:
        try {
            param->SetAsLargeInt(field->AsLargeInt());
        } catch (const EHavrikError &) {
            param->SetAsString(field->AsString()); // a loose SQLite value stays as it was
        }
        return true;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        param->SetAsString(field->AsString()); // "." text, exact decimals kept
        return true;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        // The parameter is already NULL when false is returned; a caller that wants the zero text
        // sets it afterwards.
        if (field->IsZeroDate()) {
            param->SetNull(TFieldType::ftString);
            return false;
        }
        // A date that parses is rewritten in one fixed form, whose text order is also its time
        // order; text that does not parse is passed on unchanged.
        const QDateTime dt = ParseSqlDateTime(field->AsString());
        if (!dt.isValid())
            param->SetAsString(field->AsString());
        else if (field->DataType() == TFieldType::ftDate)
            param->SetAsString(dt.toString(QStringLiteral("yyyy-MM-dd")));
        else
            param->SetAsString(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return true;
    }
    case TFieldType::ftTime:
        param->SetAsString(field->AsTime().toString(QStringLiteral("HH:mm:ss")));
        return true;
    default:
        param->SetAsString(field->AsString());
        return true;
    }
}

// The result is filled while the copy runs, so after an exception Rows counts inserts that were
// rolled back.
void CopyTableRows(TTableCopyResult &result, TSQLConnection *source, const QString &sourceTable,
                   TSQLConnection *sqlite, const QString &sqliteTable, const TTableCopyProgress &progress,
                   TSQLTransaction *sourceTransaction)
{
    result = TTableCopyResult();
    result.Table = sqliteTable;
    const QStringList target = SqliteTableColumns(sqlite, sqliteTable);

    std::unique_ptr<TSQLTransaction> ownSource;
    TSQLTransaction *srcTr = sourceTransaction;
    // A caller's transaction is used but not ended here. Only the private one, made when none is
    // given, is rolled back after reading.
    if (!srcTr) {
        ownSource = std::make_unique<TSQLTransaction>();
        ownSource->SetDatabase(source);
        srcTr = ownSource.get();
    }
    TSQLQuery src;
    src.SetDatabase(source);
    src.SetTransaction(srcTr);
    src.SetParseSQL(false);
    src.SetUniDirectional(true);
    src.SetSQL(QStringLiteral("SELECT * FROM ") + sourceTable);
    src.Open();

    std::vector<int> matchedFields;
    QStringList matchedNames, skipped;
    // Each match is taken out of this list, so a target column is used at most once and the rest
    // are the missing ones. With target id, call, band and source CALL, id, foo, the pairs are
    // call and id, foo is skipped and band is missing.
    QStringList unmatched = target;
    for (int i = 0; i < src.FieldCount(); ++i) {
        const QString name = src.Fields(i)->FieldName();
        qsizetype found = -1;
        for (qsizetype k = 0; k < unmatched.size(); ++k)
            if (unmatched[k].compare(name, Qt::CaseInsensitive) == 0) {
                found = k;
                break;
            }
        if (found < 0) {
            skipped << name;
            continue;
        }
        matchedFields.push_back(i);
        // The target's spelling goes into the insert. matchedFields, matchedNames and keepZeroDate
        // run in parallel: position k means the same column in each, and parameter k of the
        // insert.
        matchedNames << unmatched.takeAt(found);
    }
    result.SkippedColumns = skipped.join(QLatin1Char(','));
    result.MissingColumns = unmatched.join(QLatin1Char(','));

    // A zero date becomes NULL, except in a column that takes no NULL
    // (havrik_main.qsodate): there it keeps its text, so that one odd QSO
    // does not stop the copy of the whole log.
    const QStringList notNull = QuerySqliteColumn(
        sqlite, QStringLiteral("SELECT name FROM pragma_table_info(") + QuoteSqlString(sqliteTable)
                    + QStringLiteral(") WHERE \"notnull\" = 1"));
    std::vector<bool> keepZeroDate;
    for (const QString &name : matchedNames)
        keepZeroDate.push_back(notNull.contains(name, Qt::CaseInsensitive));

    QStringList params;
    for (qsizetype i = 1; i <= matchedNames.size(); ++i)
        params << QStringLiteral(":p%1").arg(i);
    TSQLTransaction dstTr;
    dstTr.SetDatabase(sqlite);
    TSQLQuery ins;
    ins.SetDatabase(sqlite);
    ins.SetTransaction(&dstTr);
    ins.SetSQL(QStringLiteral("INSERT INTO ") + sqliteTable + QStringLiteral(" (") + matchedNames.join(QLatin1Char(','))
               + QStringLiteral(") VALUES (") + params.join(QLatin1Char(',')) + QLatin1Char(')'));
    dstTr.StartTransaction();
    ins.Prepare();
    try {
        for (; !src.Eof(); src.Next()) {
            for (size_t k = 0; k < matchedFields.size(); ++k) {
                TParam *param = ins.Params().Items(static_cast<int>(k));
                const TField *field = src.Fields(matchedFields[k]);
                if (!SetParamFromField(param, field)) {
                    ++result.ZeroDates;
                    if (keepZeroDate[k])
                        param->SetAsString(field->DataType() == TFieldType::ftDate
                                               ? QStringLiteral("0000-00-00")
                                               : QStringLiteral("0000-00-00 00:00:00"));
                }
            }
            ins.ExecSQL();
            ++result.Rows;
            if (progress && result.Rows % 1000 == 0)
                progress(sqliteTable, result.Rows);
        }
        dstTr.Commit();
    } catch (...) {
        // An error from the rollback is swallowed so that the one that stopped the copy reaches
        // the caller.
        try { dstTr.Rollback(); } catch (...) {}
        src.Close();
        if (ownSource)
            ownSource->Rollback();
        throw;
    }
    src.Close();
    if (ownSource)
        ownSource->Rollback();
    // Tells the final count, also for an empty table: 2500 rows give calls at 1000, 2000 and 2500.
    if (progress)
        progress(sqliteTable, result.Rows);
}
