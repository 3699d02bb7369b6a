// A club log at full size: 8 stations, each in its own process, save 2,000
// QSOs each through the contest and QSO windows on one MariaDB log while a
// ninth edits and deletes some of them (the load test's run, larger). The
// figures: QSOs per second held over the saving, the longest single save,
// and the edits and deletes done beside them. Every check of the load test
// must hold here too; a run where one fails is reported as an error.
//
//   build/bin/bench_clubload --benchmark_counters_tabular=true
#include "tests/logging/ClubLoad.h"
#include "tests/support/MariaDbServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <iostream>

namespace {

void BM_ClubLoad(benchmark::State &state)
{
    const int stations = int(state.range(0));
    const int perStation = int(state.range(1));
    TMariaDbServer server;
    const TRequirement up = server.Start();
    if (!up.IsReady()) {
        state.SkipWithError("the private MariaDB server did not start");
        return;
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/havrik_club_station");
    TClubLoadResult r;
    for (auto _ : state) {
        state.PauseTiming();
        (void)server.ResetDatabases();
        QTemporaryDir dir;
        state.ResumeTiming();
        r = RunClubLoad(server, program, stations, perStation, dir.path());
        if (!r.Problems.isEmpty()) {
            std::cerr << r.Problems.join(QStringLiteral("\n")).toStdString() << std::endl;
            state.SkipWithError("a check of the club log failed");
            return;
        }
    }
    state.counters["qsos"] = r.Saved;
    state.counters["qsos_per_s"] = r.QsosPerSecond();
    state.counters["longest_save_ms"] = double(r.LongestSaveUs) / 1000.0;
    state.counters["edits"] = r.Edits;
    state.counters["deletes"] = r.Deletes;
}

} // namespace

BENCHMARK(BM_ClubLoad)->Args({8, 2000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
