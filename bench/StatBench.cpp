// The award windows on a generated 200,000-QSO SQLite log: one refresh of
// the DXCC window (eight counts, the entity grid and nine summary rows) and
// one of the WAZ window (grid, TOTAL and summary). HAVRIK_BENCH_QSOS sets
// another log size.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "bench/BenchWindowsMain.h"
#include "statistics/frmDXCCStat.h"
#include "statistics/frmWAZITUStat.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <iostream>
#include <random>

namespace {

const int cQsos = BenchLogSize(200000);
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY", "FM", "CWR"};
const int cAdifs[] = {230, 291, 503, 339, 281, 227, 248, 318, 1, 6, 110, 90, 100, 108, 150, 170, 212, 224, 236, 245};
const char *const cConts[] = {"EU", "NA", "AS", "SA", "AF", "OC", "AN"};

struct TStatBenchLog : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;

    TStatBenchLog()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        Utils->RebuildEnabledBands();
        QElapsedTimer clock;
        clock.start();
        Fill();
        std::cerr << "generated " << cQsos << " QSOs in " << clock.elapsed() << " ms\n";
    }

    void Fill()
    {
        std::mt19937 rng(4711);
        auto flag = [&](const char *letter) { return rng() % 3 == 0 ? QLatin1String(letter) : QLatin1String(""); };
        InsertBenchRows(cQsos,
                        QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, band, mode, adif, "
                                       "waz, itu, cont, qsl_r, lotw_qslr, eqsl_qsl_rcvd, state) VALUES "),
                        [&](int) {
                            return QStringLiteral(
                                       "('2026-01-01','10:00','%1',14.025,'%2','%3',%4,%5,%6,'%7','%8','%9','%10','%11')")
                                .arg(BenchCallOf(int(rng() % 50000)), QLatin1String(cBands[rng() % 11]),
                                     QLatin1String(cModes[rng() % 6]))
                                .arg(cAdifs[rng() % 20])
                                .arg(1 + rng() % 40)
                                .arg(1 + rng() % 90)
                                .arg(QLatin1String(cConts[rng() % 7]), flag("Q"), flag("L"), flag("E"),
                                     rng() % 10 == 0 ? QStringLiteral("CA") : QString());
                        });
    }
};

TStatBenchLog *Log = nullptr;

void BM_RefreshDxccWindow(benchmark::State &state)
{
    TfrmDXCCStat window;
    window.show();
    auto *refresh = window.findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    for (auto _ : state)
        refresh->click();
}
BENCHMARK(BM_RefreshDxccWindow)->Unit(benchmark::kMillisecond);

void BM_RefreshWazWindow(benchmark::State &state)
{
    TfrmWAZITUStat window;
    window.StatKind = TfrmWAZITUStat::cWAZ;
    window.show();
    auto *refresh = window.findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    for (auto _ : state)
        refresh->click();
}
BENCHMARK(BM_RefreshWazWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<TStatBenchLog> log;
    return RunWindowBenchmarks(argc, argv, mrOK, {}, [&] {
        log = std::make_unique<TStatBenchLog>();
        Log = log.get();
    });
}
