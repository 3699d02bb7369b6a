// Generated logs of the award, worked-grid, filter and mark QSL benches:
// one cached file per size in the build folder's bench-cache. The rows go in
// with the QSO indexes dropped and the indexes are built after them, then
// the table gets the sampled statistics an ADIF import leaves behind, so a
// million-QSO log is made in well under a minute and plans as an imported
// one does.
#pragma once

#include "bench/BenchLogCache.h"
#include "bench/BenchLogFill.h"
#include "data/dmSqlSchema.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

// The log sizes of these benches; the million-QSO log gets a small
// iteration count of its own.
inline constexpr int cBenchLogSizes[] = {10000, 100000, 200000, 1000000};

inline void OpenGeneratedLog(TdmData &dm, const QString &name, int count, const QString &head,
                             const std::function<QString(int)> &row)
{
    OpenCachedLog(dm, name, [&] {
        // The ids start at 1 whichever log was open before, with no change
        // records of its rows.
        dm.MainCon->ExecuteDirect(QStringLiteral("DELETE FROM log_changes"));
        dm.MainCon->ExecuteDirect(
            QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN ('havrik_main', 'log_changes')"));
        for (const TIndexDefinition &index : MainIndexesOf(true))
            dm.MainCon->ExecuteDirect(dmSqlSchema->DropIndexSql(index.Name));
        InsertBenchRows(count, head, row);
        for (const TIndexDefinition &index : MainIndexesOf(true))
            dm.MainCon->ExecuteDirect(dmSqlSchema->CreateIndexSql(index));
        dm.MainCon->ExecuteDirect(QStringLiteral("PRAGMA analysis_limit=1000"));
        dm.MainCon->ExecuteDirect(QStringLiteral("ANALYZE havrik_main"));
        dm.MainCon->ExecuteDirect(QStringLiteral("PRAGMA analysis_limit=0"));
    });
}

// Registers each benchmark at every log size, the sizes in turn so that
// each log is opened once: smallIterations (0: Google Benchmark's own
// choice) below a million QSOs, bigIterations at a million.
inline void RegisterAtLogSizes(const std::vector<std::pair<const char *, void (*)(benchmark::State &)>> &benches,
                               benchmark::TimeUnit unit, int smallIterations, int bigIterations)
{
    for (const int size : cBenchLogSizes)
        for (const auto &[name, fn] : benches) {
            auto *b = benchmark::RegisterBenchmark(name, fn)->Unit(unit)->Arg(size);
            const int iterations = size >= 1000000 ? bigIterations : smallIterations;
            if (iterations > 0)
                b->Iterations(iterations);
        }
}
