// The log filter on a generated 200,000-QSO SQLite log: a two-criterion
// filter (callsign containing "DL", mode CW) built, applied to the log
// window's list and its result opened to the last row, with the counters.
// HAVRIK_BENCH_QSOS sets another log size.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "logging/FilterCriteria.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"

#include <QApplication>
#include <QDate>
#include <benchmark/benchmark.h>

#include <random>

namespace {

const int cQsos = BenchLogSize(200000);
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};
const char *const cPrefixes[] = {"DL", "OK", "K", "JA", "G", "F", "SP", "I"};

struct TBenchLog : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TfrmMain> Window;

    TBenchLog()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        std::mt19937 rng(4711);
        InsertBenchRows(cQsos,
                        QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                       "mode, rst_s, rst_r, adif) VALUES "),
                        [&](int) {
                            const QString date = BenchQsoDate(rng, 18250);
                            const QString call = BenchRandomCall(rng);
                            return QStringLiteral("(%1,'10:00','10:01',%2,14.025,'20M',%3,'599','599',230)")
                                .arg(QuoteSqlString(date), QuoteSqlString(call),
                                     QuoteSqlString(QLatin1String(cModes[rng() % 4])));
                        });
        Window = std::make_unique<TfrmMain>();
        frmMain = Window.get();
    }
    ~TBenchLog()
    {
        frmMain = nullptr;
        Window.reset();
        Dxcc.reset();
    }
};

TBenchLog *Log = nullptr;

// Builds the filter, reopens the list on it and goes to its last row, as
// the dialog's OK does; with counters, as the log window then shows them.
void RunFilter(benchmark::State &state, bool counters)
{
    TFilterInput input;
    input.Call = QStringLiteral("DL");
    input.Mode = QStringLiteral("CW");
    for (auto _ : state) {
        const TFilterResult result = BuildFilter(input);
        dmData->SetFilterParts(result.Where, result.GroupBy, result.OrderBy);
        Log->Window->ReloadList(dmData->FilterSql);
        dmData->qHAVRIK->Last();
        if (counters)
            Log->Window->ApplyFilter();
        benchmark::DoNotOptimize(dmData->qHAVRIK->RecordCount());
    }
    state.counters["rows"] = double(dmData->qHAVRIK->RecordCount());
}

void BM_TwoCriterionFilter(benchmark::State &state) { RunFilter(state, true); }
BENCHMARK(BM_TwoCriterionFilter)->Unit(benchmark::kMillisecond);

// The statement and the opened result alone.
void BM_TwoCriterionFilterOpenOnly(benchmark::State &state) { RunFilter(state, false); }
BENCHMARK(BM_TwoCriterionFilterOpenOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TBenchLog log;
    Log = &log;
    benchmark::RunSpecifiedBenchmarks();
    Log = nullptr;
    benchmark::Shutdown();
    return 0;
}
