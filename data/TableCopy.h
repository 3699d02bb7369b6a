#pragma once
// Copying a table row by row into an SQLite table, columns matched by name:
// the machinery behind new logs, backups, restores and copies.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TField;
class TParam;
class TSQLConnection;
class TSQLTransaction;

struct TTableCopyResult
{
    QString Table;
    qint64 Rows = 0;
    qint64 ZeroDates = 0;
    QString SkippedColumns; // source columns the target lacks
    QString MissingColumns; // target columns the source lacks
};
using TTableCopyResults = std::vector<TTableCopyResult>;

// Table name and rows copied so far.
using TTableCopyProgress = std::function<void(const QString &table, qint64 rows)>;

// The column names of an SQLite table in column order; raises when it does not exist.
QStringList SqliteTableColumns(TSQLConnection *sqlite, const QString &table);
// Sets the parameter from the field's value; false when the field held a zero date.
bool SetParamFromField(TParam *param, const TField *field);
void CopyTableRows(TTableCopyResult &result, TSQLConnection *source, const QString &sourceTable,
                   TSQLConnection *sqlite, const QString &sqliteTable, const TTableCopyProgress &progress,
                   TSQLTransaction *sourceTransaction = nullptr);
