#pragma once
// Multi-row INSERT statements for imports and restores: up to 500 rows or
// 0x80000 characters a statement; a failing statement is retried row by row
// so the bad row can be named.
#include <QString>
#include <QStringList>

#include <memory>

class TParams;
class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

class TBatchInsert
{
public:
    static constexpr int cMaxRows = 500;
    static constexpr qint64 cMaxChars = 0x80000;

    // The rows go to the connection inside the transaction; the inserter never commits.
    TBatchInsert(TSQLConnection *connection, TSQLTransaction *transaction, const QString &table,
                 const QString &columns);
    ~TBatchInsert();

    // values: SQL literals joined by ",".
    void AddRow(const QString &values);
    // On SQLite the row goes in at once through one prepared statement with
    // bound values (no statement text to build and parse per batch); on
    // MySQL/MariaDB it joins the multi-row statement as literals.
    void AddFieldsRow(const TParams &params);
    // Sends the pending rows; called once more after the last row.
    void Flush();

    qint64 RowsDone = 0;
    qint32 FailedRow = 0;

private:
    void Run(const QString &sql);
    void InsertBound(const TParams &params);

    TSQLConnection *FConnection;
    TSQLTransaction *FTransaction;
    QString FHeader;
    QStringList FPending;
    qint64 FPendingChars = 0;
    QString FTable, FColumns;
    std::unique_ptr<TSQLQuery> FBound;
};
