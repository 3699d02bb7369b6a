// Worked-before grades of the worked-grid class (WkdCall, WkdGrid) per
// second on a generated 200,000-QSO SQLite log, as the decode monitor and
// the contest dupe check ask them. HAVRIK_BENCH_QSOS sets another log size.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "contest/frmWorkedGrids.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>

#include <iostream>
#include <random>

namespace {

const int cQsos = BenchLogSize(200000);
constexpr int cCalls = 20000;
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};

QString LocatorOf(unsigned v)
{
    return QString(QChar(u'A' + v % 18)) + QChar(u'A' + (v / 18) % 18) + QChar(u'0' + (v / 324) % 10)
           + QChar(u'0' + (v / 3240) % 10);
}

struct TBenchLog : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;
    TBenchLog()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        std::mt19937 rng(4711);
        InsertBenchRows(cQsos,
                        QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                       "mode, loc) VALUES "),
                        [&](int) {
                            const QString date = BenchQsoDate(rng, 7300);
                            return QStringLiteral("(%1,'10:00','10:01',%2,14.025,%3,%4,%5)")
                                .arg(QuoteSqlString(date), QuoteSqlString(BenchCallOf(static_cast<int>(rng() % cCalls))),
                                     QuoteSqlString(QLatin1String(cBands[rng() % 10])),
                                     QuoteSqlString(QLatin1String(cModes[rng() % 4])),
                                     QuoteSqlString(LocatorOf(rng() % 32400) + QStringLiteral("LL")));
                        });
        Dm->MainCon->Disconnect();
        Dm->OpenLog(1);
    }
};

void BM_WkdCall(benchmark::State &state)
{
    std::mt19937 rng(1234);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TfrmWorkedGrids::WkdCall(BenchCallOf(static_cast<int>(rng() % (cCalls + cCalls / 4))),
                                                          QLatin1String(cBands[rng() % 10]),
                                                          QLatin1String(cModes[rng() % 4])));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WkdCall)->Unit(benchmark::kMicrosecond);

void BM_WkdGrid(benchmark::State &state)
{
    std::mt19937 rng(99);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TfrmWorkedGrids::WkdGrid(LocatorOf(rng() % 32400), QLatin1String(cBands[rng() % 10]),
                                                          QLatin1String(cModes[rng() % 4])));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WkdGrid)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "Generating a " << cQsos << "-QSO SQLite log ..." << std::endl;
    TBenchLog log;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
