// Worked-before grades of the worked-grid class (WkdCall, WkdGrid) per
// second on generated SQLite logs of 10,000, 100,000, 200,000 and 1,000,000
// QSOs, as the decode monitor and the contest dupe check ask them.
#include "bench/BenchCachedLog.h"
#include "bench/BenchDataSide.h"
#include "contest/frmWorkedGrids.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int cCalls = 20000;
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};

// Reads v as a mixed-radix number with places 18, 18, 10 and 10, so the values 0 to 32399 give 18
// * 18 * 10 * 10 = 32400 different squares and larger ones wrap around. For example 325 gives 325
// % 18 = 1 'B', 18 % 18 = 0 'A', 325 / 324 = 1 and 325 / 3240 = 0, so "BA10".
QString LocatorOf(unsigned v)
{
    return QString(QChar(u'A' + v % 18)) + QChar(u'A' + (v / 18) % 18) + QChar(u'0' + (v / 324) % 10)
           + QChar(u'0' + (v / 3240) % 10);
}

struct TBenchLog : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;
    int OpenSize = 0;

    TBenchLog()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
    }

    void Open(int qsos)
    {
        // The benchmark library may enter a benchmark function several times for one size while it
        // settles the iteration count; the log already open is kept then.
        if (OpenSize == qsos)
            return;
        // The fixed seed makes each run draw the same log. The file name carries only the size and
        // "v1", so a change to the generated rows needs a new name wherever an older file may be
        // reused.
        std::mt19937 rng(4711);
        OpenGeneratedLog(*Dm, QStringLiteral("grid-%1-v1.havrik").arg(qsos), qsos,
                         QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                        "mode, loc) VALUES "),
                         [&](int) {
                             const QString date = BenchQsoDate(rng, 7300);
                             return QStringLiteral("(%1,'10:00','10:01',%2,14.025,%3,%4,%5)")
                                 .arg(QuoteSqlString(date),
                                      QuoteSqlString(BenchCallOf(static_cast<int>(rng() % cCalls))),
                                      QuoteSqlString(QLatin1String(cBands[rng() % 10])),
                                      QuoteSqlString(QLatin1String(cModes[rng() % 4])),
                                      QuoteSqlString(LocatorOf(rng() % 32400) + QStringLiteral("LL")));
                         });
        OpenSize = qsos;
    }
};

TBenchLog *Log = nullptr;

void BM_WkdCall(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    std::mt19937 rng(1234);
    for (auto _ : state) {
        // Call numbers run from 0 to 24999 while the log draws from 0 to 19999, so about one
        // lookup in five asks for a number that was not logged and the miss path is timed too.
        benchmark::DoNotOptimize(TfrmWorkedGrids::WkdCall(BenchCallOf(static_cast<int>(rng() % (cCalls + cCalls / 4))),
                                                          QLatin1String(cBands[rng() % 10]),
                                                          QLatin1String(cModes[rng() % 4])));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetComplexityN(state.range(0));
}

void BM_WkdGrid(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    std::mt19937 rng(99);
    for (auto _ : state) {
        // Asks with four characters, while the stored locators have six ("BA10LL"), so a match
        // depends on the leading square.
        benchmark::DoNotOptimize(TfrmWorkedGrids::WkdGrid(LocatorOf(rng() % 32400), QLatin1String(cBands[rng() % 10]),
                                                          QLatin1String(cModes[rng() % 4])));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetComplexityN(state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RegisterAtLogSizes({{"BM_WkdCall", BM_WkdCall}, {"BM_WkdGrid", BM_WkdGrid}}, benchmark::kMicrosecond, 0, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TBenchLog log;
    // The benchmark functions reach the log through this pointer, so it must be set before the
    // run. The log itself lives on main's stack and outlasts the run.
    Log = &log;
    benchmark::RunSpecifiedBenchmarks();
    Log = nullptr;
    benchmark::Shutdown();
    return 0;
}
