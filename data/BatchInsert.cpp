#include "data/BatchInsert.h"

#include "data/SqlCursor.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

TBatchInsert::TBatchInsert(TSQLConnection *connection, TSQLTransaction *transaction, const QString &table,
                           const QString &columns)
    : FConnection(connection), FTransaction(transaction),
      FHeader(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES "))
{
    FPending.reserve(cMaxRows);
}

void TBatchInsert::AddRow(const QString &values)
{
    if (!FPending.isEmpty() && values.size() + FPendingChars > cMaxChars)
        Flush();
    const QString row = QLatin1Char('(') + values + QLatin1Char(')');
    FPendingChars += row.size() + 1;
    FPending.append(row);
    if (FPending.size() >= cMaxRows)
        Flush();
}

void TBatchInsert::AddFieldsRow(const TParams &params)
{
    QStringList values;
    values.reserve(params.Count());
    for (int i = 0; i < params.Count(); ++i)
        values << SqlLiteralOfParam(params.Items(i));
    AddRow(values.join(QLatin1Char(',')));
}

void TBatchInsert::Run(const QString &sql)
{
    TSQLQuery q;
    q.SetParseSQL(false);
    q.SetDatabase(FConnection);
    q.SetTransaction(FTransaction);
    q.SetSQL(sql);
    q.ExecSQL();
}

void TBatchInsert::Flush()
{
    if (FPending.isEmpty())
        return;
    const QStringList rows = std::move(FPending);
    FPending = QStringList();
    FPending.reserve(cMaxRows);
    FPendingChars = 0;
    try {
        Run(FHeader + rows.join(QLatin1Char(',')));
    } catch (...) {
        // Row by row, so the caller learns which row the engine refused.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            try {
                Run(FHeader + rows[i]);
            } catch (...) {
                FailedRow = static_cast<qint32>(RowsDone + i + 1);
                throw;
            }
        }
    }
    RowsDone += rows.size();
}
