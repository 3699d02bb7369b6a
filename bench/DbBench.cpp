// Speed of the database layer on an SQLite file: prepared inserts in one
// transaction, and reading rows back through a query.
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The member order matters on destruction: the transaction goes first, then the connection, then
// the folder with the database file.
struct TBenchDb
{
    QTemporaryDir Dir;
    TSQLite3Connection Con;
    TSQLTransaction Tr;

    TBenchDb()
    {
        Con.SetDatabaseName(Dir.filePath(QStringLiteral("bench.havrik")));
        Con.Open();
        // Run before the transaction is attached, because SQLite cannot switch to WAL inside one.
        Con.ExecuteDirect(QStringLiteral("PRAGMA journal_mode=WAL"));
        Tr.SetDatabase(&Con);
        Con.SetTransaction(&Tr);
        Con.ExecuteDirect(QStringLiteral("CREATE TABLE qso (id INTEGER PRIMARY KEY, qsodate DATE, callsign VARCHAR(20), "
                                         "freq NUMERIC(10,4), mode VARCHAR(12), name VARCHAR(40))"));
    }

    void Insert(int rows)
    {
        TSQLQuery q;
        q.SetDatabase(&Con);
        // The text is set once, outside the loop, so that the rows differ only in their parameter
        // values.
        q.SetSQL(QStringLiteral("INSERT INTO qso (qsodate, callsign, freq, mode, name) VALUES (:d, :c, :f, :m, :n)"));
        for (int i = 0; i < rows; ++i) {
            q.ParamByName(QStringLiteral("d"))->SetAsString(QStringLiteral("2026-12-21"));
            q.ParamByName(QStringLiteral("c"))->SetAsString(QStringLiteral("DL%1ABC").arg(i % 10));
            // Steps of 0.0001 fit the four decimals of the column: row 9999 gets 15.0249.
            q.ParamByName(QStringLiteral("f"))->SetAsFloat(14.025 + i * 0.0001);
            q.ParamByName(QStringLiteral("m"))->SetAsString(QStringLiteral("CW"));
            q.ParamByName(QStringLiteral("n"))->SetAsString(QStringLiteral("Operator"));
            q.ExecSQL();
        }
        Tr.Commit();
    }
};

// The database outlives the iterations, so the table grows: with 10,000 rows each, the third
// iteration starts on 20,000.
void BM_PreparedInsert(benchmark::State &state)
{
    TBenchDb db;
    for (auto _ : state)
        db.Insert(static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreparedInsert)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadAllRows(benchmark::State &state)
{
    TBenchDb db;
    // Filled once before the loop, so the inserts are not timed.
    db.Insert(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TSQLQuery q;
        q.SetDatabase(&db.Con);
        q.SetUniDirectional(true);
        q.SetSQL(QStringLiteral("SELECT * FROM qso"));
        q.Open();
        qint64 n = 0;
        // The lookup of the field by name is part of the time per row. Each call has six
        // characters, so 100,000 rows sum to 600,000.
        for (; !q.Eof(); q.Next())
            n += q.FieldByName(QStringLiteral("callsign"))->AsString().size();
        benchmark::DoNotOptimize(n);
        q.Close();
        // Nothing was written; this ends the read's transaction before the next iteration.
        db.Tr.Rollback();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAllRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first page of a big list: what the log window waits for.
void BM_FirstPacket(benchmark::State &state)
{
    TBenchDb db;
    db.Insert(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TSQLQuery q;
        q.SetDatabase(&db.Con);
        q.SetPacketRecords(100);
        // The id is SQLite's own row key, so the order needs no sort: of 200,000 rows, the first
        // packet of 100 is ids 200000 down to 199901.
        q.SetSQL(QStringLiteral("SELECT * FROM qso ORDER BY id DESC"));
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
        db.Tr.Rollback();
    }
}
BENCHMARK(BM_FirstPacket)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
