// Filling the generated logs of the benchmarks: the DXCC module with the
// hooks through which a new log gets the shipped country tables, as in the
// program, and generated QSO rows inserted 500 to a statement in one
// transaction on the main connection.
#pragma once

#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <memory>
#include <random>

inline std::unique_ptr<TdmDXCC> NewDxccWithCountryTables()
{
    auto dxcc = std::make_unique<TdmDXCC>();
    TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
    TdmData::RunImportJob = [](int job, const QString &, const QString &dir, const QString &) {
        if (job == 1)
            ImportReferenceTables(dir);
    };
    return dxcc;
}

// head: the statement up to and with "VALUES "; row(i): the values of row i
// in parentheses, asked for in the order of i.
inline void InsertBenchRows(int count, const QString &head, const std::function<QString(int)> &row)
{
    TSQLTransaction t;
    t.SetDatabase(dmData->MainCon);
    TSQLQuery q;
    q.SetDatabase(dmData->MainCon);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    t.StartTransaction();
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        rows << row(i);
        if (rows.size() == 500 || i + 1 == count) {
            q.SetSQL(head + rows.join(QLatin1Char(',')));
            q.ExecSQL();
            rows.clear();
        }
    }
    t.Commit();
}

// The log size of a benchmark: HAVRIK_BENCH_QSOS when set (10,000, 100,000,
// 1,000,000 for the growth with the log), otherwise the given one.
inline int BenchLogSize(int otherwise)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("HAVRIK_BENCH_QSOS", &ok);
    return ok && n > 0 ? n : otherwise;
}

// A QSO date up to days days before 2026-12-01, as "yyyy-MM-dd".
inline QString BenchQsoDate(std::mt19937 &rng, int days)
{
    return QDate(2026, 12, 1).addDays(-static_cast<int>(rng() % unsigned(days))).toString(QStringLiteral("yyyy-MM-dd"));
}

// A call of one of eight prefixes, a digit and up to three more digits.
inline QString BenchRandomCall(std::mt19937 &rng)
{
    static const char *const prefixes[] = {"DL", "OK", "K", "JA", "G", "F", "SP", "I"};
    return QLatin1String(prefixes[rng() % 8]) + QString::number(rng() % 10) + QString::number(rng() % 1000);
}
