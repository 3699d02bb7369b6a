#include "data/BatchInsert.h"

#include "data/SqlCursor.h"
#include "platform/db/Param.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <cmath>

TBatchInsert::TBatchInsert(TSQLConnection *connection, TSQLTransaction *transaction, const QString &table,
                           const QString &columns)
    : FConnection(connection), FTransaction(transaction),
      FHeader(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES ")),
      FTable(table), FColumns(columns)
{
    FPending.reserve(cMaxRows);
}

TBatchInsert::~TBatchInsert() = default;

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
    if (FConnection && FConnection->Engine() == TDbEngine::Sqlite) {
        InsertBound(params);
        return;
    }
    QStringList values;
    values.reserve(params.Count());
    for (int i = 0; i < params.Count(); ++i)
        values << SqlLiteralOfParam(params.Items(i));
    AddRow(values.join(QLatin1Char(',')));
}

void TBatchInsert::InsertBound(const TParams &params)
{
    // Rows given as literals before keep their place.
    Flush();
    if (!FBound) {
        QStringList names;
        for (int i = 0; i < params.Count(); ++i)
            names << QStringLiteral(":p%1").arg(i);
        FBound = std::make_unique<TSQLQuery>();
        FBound->SetDatabase(FConnection);
        FBound->SetTransaction(FTransaction);
        FBound->SetSQL(FHeader + QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // The values as the literal form would give them: no NUL in text, no
    // infinite number.
    for (int i = 0; i < params.Count(); ++i) {
        const TParam *from = params.Items(i);
        TParam *to = FBound->Params().Items(i);
        if (from->IsNull()) {
            to->SetNull(TFieldType::ftString);
            continue;
        }
        switch (from->DataType()) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
            to->SetAsLargeInt(from->AsLargeInt());
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: {
            const double v = from->AsFloat();
            if (std::isfinite(v))
                to->SetAsFloat(v);
            else
                to->SetNull(TFieldType::ftFloat);
            break;
        }
        default: {
            QString text = from->AsString();
            text.remove(QChar(0));
            to->SetAsString(text);
            break;
        }
        }
    }
    try {
        FBound->ExecSQL();
    } catch (...) {
        FailedRow = static_cast<qint32>(RowsDone + 1);
        throw;
    }
    ++RowsDone;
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
