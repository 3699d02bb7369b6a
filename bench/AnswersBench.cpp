// Worked-before answers per second on a 200,000-QSO SQLite log, the way
// the band-map refresher and the spot log cache ask them (cache misses),
// and the log window's DXCC counters beside the plain statements they
// replace. HAVRIK_BENCH_QSOS sets another log size (10000, 1000000, ...).
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "platform/db/SQLConnection.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "data/UtilsHooks.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/dmLogUpload.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <random>

namespace {

// Read once, before main runs. An unset, non-numeric, overflowing, zero or negative value falls
// back to 200000.
const int cQsos = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("HAVRIK_BENCH_QSOS", &ok);
    return ok && n > 0 ? n : 200000;
}();
// Size of the call pool the rows draw from: 200,000 QSOs give about ten per pool entry.
constexpr int cCalls = 20000;
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};


// The data side of the program on a temporary configuration folder, with
// one log of generated QSOs.
struct TBenchLog : TBenchDataSide
{
    // As a member of the derived struct it is destroyed before the base class's data.
    std::unique_ptr<TdmDXCC> Dxcc;

    TBenchLog()
    {
        // The new log gets its country tables, as in the program.
        Dxcc = NewDxccWithCountryTables();
        // The common database is prepared before log 1 is opened, and Fill needs that log open
        // because it inserts into it and then reopens it.
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        Fill();
    }

    void Fill()
    {
        // The fixed seed repeats the same random draws in each run of a build, so timings of two
        // runs can be compared.
        std::mt19937 rng(4711);
        InsertBenchRows(cQsos,
                        QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, "
                                       "adif, qsl_r, lotw_qslr, eqsl_qsl_rcvd) VALUES "),
                        [&](int) {
                            const QString date = BenchQsoDate(rng, 7300);
                            // Both parts are padded to two digits: hour 7 and minute 5 give
                            // "07:05".
                            const QString time = QStringLiteral("%1:%2").arg(rng() % 24, 2, 10, QLatin1Char('0')).arg(rng() % 60, 2, 10, QLatin1Char('0'));
                            // %2 serves both time_on and time_off, and the frequency stays 14.025
                            // whatever the band. The five-argument arg() fills %1 to %5 in one
                            // pass; each later arg() takes the lowest number left, so their order
                            // must follow the columns adif, qsl_r, lotw_qslr, eqsl_qsl_rcvd. These
                            // three are drawn independently: about 1/5, 1/3 and 1/10 of the rows
                            // are confirmed.
                            return QStringLiteral("(%1,%2,%2,%3,14.025,%4,%5,%6,%7,%8,%9)")
                                .arg(QuoteSqlString(date), QuoteSqlString(time), QuoteSqlString(BenchCallOf(static_cast<int>(rng() % cCalls))),
                                     QuoteSqlString(QLatin1String(cBands[rng() % 10])), QuoteSqlString(QLatin1String(cModes[rng() % 4])))
                                .arg(static_cast<int>(rng() % 400))
                                .arg(rng() % 5 == 0 ? QStringLiteral("'Q'") : QStringLiteral("''"))
                                .arg(rng() % 3 == 0 ? QStringLiteral("'L'") : QStringLiteral("''"))
                                .arg(rng() % 10 == 0 ? QStringLiteral("'E'") : QStringLiteral("''"));
                        });
        // Open the log again, as the next program start does: its connections
        // then see index statistics for the filled table.
        Dm->MainCon->Disconnect();
        Dm->OpenLog(1);
    }
};

// Points to main's local object; the benchmark bodies use it without a null check, so it must be
// set before they run.
TBenchLog *Log = nullptr;

struct TQuestion
{
    QString Call, Band, Mode;
};

// Calls come from 25,000 pool numbers while the rows use only the first 20,000, so about a fifth
// of the questions fall outside the filled range. The fixed seed gives each benchmark the same
// list.
std::vector<TQuestion> Questions()
{
    std::mt19937 rng(1234);
    std::vector<TQuestion> list;
    for (int i = 0; i < 4096; ++i)
        list.push_back({BenchCallOf(static_cast<int>(rng() % (cCalls + cCalls / 4))), QLatin1String(cBands[rng() % 10]),
                        QLatin1String(cModes[rng() % 4])});
    return list;
}

void BM_BandMapWorkedBefore(benchmark::State &state)
{
    // Built before the timed loop, so making the texts costs no measured time.
    const auto qs = Questions();
    size_t i = 0;
    for (auto _ : state) {
        const TQuestion &q = qs[i++ % qs.size()];
        benchmark::DoNotOptimize(Log->Dm->BandMapWorkedBefore(q.Call, q.Band, q.Mode, QStringLiteral("2015-06-01"),
                                                              QStringLiteral("12:00")));
    }
    // One question per iteration, so the reported items per second are answers per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BandMapWorkedBefore)->Unit(benchmark::kMicrosecond);

void BM_RbnWorkedInfo(benchmark::State &state)
{
    const auto qs = Questions();
    size_t i = 0;
    for (auto _ : state) {
        const TQuestion &q = qs[i++ % qs.size()];
        benchmark::DoNotOptimize(Log->Dm->RbnWorkedInfo(q.Call, q.Band, q.Mode));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RbnWorkedInfo)->Unit(benchmark::kMicrosecond);

void BM_RbnDxccStatus(benchmark::State &state)
{
    const auto qs = Questions();
    size_t i = 0;
    for (auto _ : state) {
        const TQuestion &q = qs[i % qs.size()];
        // Asks for 1 to 400, while the rows hold 0 to 399, so 400 has no generated row. The number
        // and the question wrap at different lengths: at i = 4096 question 0 returns with 97
        // instead of 1.
        benchmark::DoNotOptimize(Log->Dm->RbnDxccStatus(static_cast<quint16>(1 + i % 400), q.Band, q.Mode));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RbnDxccStatus)->Unit(benchmark::kMicrosecond);

// The counters of the log window after a save, with the program's default
// settings, and the plain statements they replace.
void BM_DXCCCount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dmDXCC->DXCCCount());
}
BENCHMARK(BM_DXCCCount)->Unit(benchmark::kMillisecond);

void BM_DXCCCountPlainStatement(benchmark::State &state)
{
    // Fetched once outside the loop, so only the counting statement is timed.
    const QString cond = dmDXCC->NotDeletedCondition();
    for (auto _ : state)
        benchmark::DoNotOptimize(dmSqlStat->CountWorkedDxcc(cond));
}
BENCHMARK(BM_DXCCCountPlainStatement)->Unit(benchmark::kMillisecond);

void BM_DXCCCmfCount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dmDXCC->DXCCCmfCount());
}
BENCHMARK(BM_DXCCCmfCount)->Unit(benchmark::kMillisecond);

void BM_DXCCCmfCountPlainStatement(benchmark::State &state)
{
    // Leaves out references that end in '*' and accepts only qsl_r = 'Q', about 40,000 of 200,000
    // rows before the reference filter.
    const QString cond = QStringLiteral("(dxcc_ref NOT LIKE '%*') AND (qsl_r = 'Q')");
    for (auto _ : state)
        benchmark::DoNotOptimize(dmSqlStat->CountDxccRefsWhere(cond));
}
BENCHMARK(BM_DXCCCmfCountPlainStatement)->Unit(benchmark::kMillisecond);

// With LoTW and eQSL confirmations counted too ([LoTW] IncLoTWDXCC).
void BM_DXCCCmfCountAllSources(benchmark::State &state)
{
    // Calls dmSqlStat directly, whereas BM_DXCCCmfCount goes through dmDXCC.
    for (auto _ : state)
        benchmark::DoNotOptimize(dmSqlStat->CountConfirmedRefs(false, true));
}
BENCHMARK(BM_DXCCCmfCountAllSources)->Unit(benchmark::kMillisecond);

void BM_DXCCCmfCountAllSourcesPlainStatement(benchmark::State &state)
{
    // One of the three marks is enough: 1 - 4/5 * 2/3 * 9/10 = 0.52, so about 104,000 of 200,000
    // rows pass this part.
    const QString cond = QStringLiteral("(dxcc_ref NOT LIKE '%*') AND ((qsl_r = 'Q') OR (lotw_qslr = 'L') OR "
                                        "(eqsl_qsl_rcvd='E'))");
    for (auto _ : state)
        benchmark::DoNotOptimize(dmSqlStat->CountDxccRefsWhere(cond));
}
BENCHMARK(BM_DXCCCmfCountAllSourcesPlainStatement)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own options out of argv; whatever is left then counts as
    // unrecognized and ends the run before the slow fill.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "Generating a " << cQsos << "-QSO SQLite log ..." << std::endl;
    // Filled before the benchmark filter is applied, so even a single selected benchmark pays for
    // the whole log. Declared after app, it is destroyed before it.
    TBenchLog log;
    Log = &log;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log = nullptr;
    return 0;
}
