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
#include <string>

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

// The same at full size with the stations typing their calls, the server
// stopped for 15 s a third of the way in and a further station running
// Remove dupes over and over: QSOs per second held (outage included), the
// longest save, and the seconds from the server's return to each station's
// next stored QSO (back_s_<station>).
void BM_ClubLoadWithRestartAndJob(benchmark::State &state)
{
    TMariaDbServer server;
    const TRequirement up = server.Start();
    if (!up.IsReady()) {
        state.SkipWithError("the private MariaDB server did not start");
        return;
    }
    TClubLoadPlan plan;
    plan.Stations = int(state.range(0));
    plan.PerStation = int(state.range(1));
    plan.TypeCalls = true;
    plan.StationSeconds = 7200;
    plan.OutageMs = 15000;
    plan.JobStation = true;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/havrik_club_station");
    TClubLoadResult r;
    for (auto _ : state) {
        QTemporaryDir dir;
        r = RunClubLoad(server, program, plan, dir.path());
    }
    state.counters["qsos"] = r.Saved;
    state.counters["failed_in_outage"] = r.Failed;
    state.counters["qsos_per_s"] = r.QsosPerSecond();
    state.counters["longest_save_ms"] = double(r.LongestSaveUs) / 1000.0;
    state.counters["job_runs"] = r.JobRuns;
    for (qsizetype k = 0; k < r.SecondsToNextSave.size(); ++k)
        state.counters["back_s_" + std::to_string(k + 1)] = r.SecondsToNextSave[k];
    // The figures also when a check failed (the run is then an error).
    QStringList back;
    for (const double s : r.SecondsToNextSave)
        back << QString::number(s, 'f', 1);
    std::cerr << QStringLiteral("%1 QSOs, %2 QSOs/s, longest save %3 ms, %4 failed in the outage, %5 job runs, "
                                "seconds from the server's return to each station's next stored QSO: %6")
                     .arg(r.Saved)
                     .arg(r.QsosPerSecond(), 0, 'f', 1)
                     .arg(double(r.LongestSaveUs) / 1000.0, 0, 'f', 1)
                     .arg(r.Failed)
                     .arg(r.JobRuns)
                     .arg(back.join(QStringLiteral(", ")))
                     .toStdString()
              << std::endl;
    if (!r.Problems.isEmpty()) {
        std::cerr << r.Problems.join(QStringLiteral("\n")).toStdString() << std::endl;
        state.SkipWithError("a check of the club log failed");
    }
}

BENCHMARK(BM_ClubLoadWithRestartAndJob)->Args({8, 2000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
