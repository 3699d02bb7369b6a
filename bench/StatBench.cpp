// The award windows on generated SQLite logs of 10,000, 100,000, 200,000
// and 1,000,000 QSOs: one refresh of the DXCC window (eight counts, the
// entity grid and nine summary rows) and one of the WAZ window (grid, TOTAL
// and summary).
#include "bench/BenchCachedLog.h"
#include "bench/BenchDataSide.h"
#include "bench/BenchWindowsMain.h"
#include "statistics/frmDXCCStat.h"
#include "statistics/frmWAZITUStat.h"

#include <QPushButton>

#include <random>

namespace {

// Times a click on the refresh button of two award windows over generated logs of different sizes.
// RunWindowBenchmarks receives a setup function that builds the TStatBenchLog and points Log at
// it. Each benchmark then asks Log for its size, shows its window once and clicks in the loop, so
// building the window is not timed. The log stays open between calls, and both windows can use it.
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY", "FM", "CWR"};
const int cAdifs[] = {230, 291, 503, 339, 281, 227, 248, 318, 1, 6, 110, 90, 100, 108, 150, 170, 212, 224, 236, 245};
const char *const cConts[] = {"EU", "NA", "AS", "SA", "AF", "OC", "AN"};

struct TStatBenchLog : TBenchDataSide
{
    // Destroyed before the base class's members, so the data side still exists while this goes.
    std::unique_ptr<TdmDXCC> Dxcc;
    int OpenSize = 0;

    TStatBenchLog()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        Utils->RebuildEnabledBands();
    }

    void Open(int qsos)
    {
        if (OpenSize == qsos)
            return;
        std::mt19937 rng(4711);
        // Gives the letter in about one draw of three, otherwise an empty text. The three
        // confirmation columns draw separately, so about 8 QSOs in 27 have none of them and 1 in
        // 27 has all.
        auto flag = [&](const char *letter) { return rng() % 3 == 0 ? QLatin1String(letter) : QLatin1String(""); };
        OpenGeneratedLog(*Dm, QStringLiteral("stat-%1-v1.havrik").arg(qsos), qsos,
                         QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, band, mode, adif, "
                                        "waz, itu, cont, qsl_r, lotw_qslr, eqsl_qsl_rcvd, state) VALUES "),
                         [&](int) {
                             // Each arg call fills the lowest place numbers left, so the chain
                             // must keep the column order: three texts take %1 to %3, the numbers
                             // %4 to %6, the last texts %7 to %11. The moduli 11, 6, 20 and 7 are
                             // the array lengths; a larger one would read past the end. Zones run
                             // from 1 to 40 and from 1 to 90.
                             return QStringLiteral("('2026-01-01','10:00','%1',14.025,'%2','%3',%4,%5,%6,'%7','%8',"
                                                   "'%9','%10','%11')")
                                 .arg(BenchCallOf(int(rng() % 50000)), QLatin1String(cBands[rng() % 11]),
                                      QLatin1String(cModes[rng() % 6]))
                                 .arg(cAdifs[rng() % 20])
                                 .arg(1 + rng() % 40)
                                 .arg(1 + rng() % 90)
                                 .arg(QLatin1String(cConts[rng() % 7]), flag("Q"), flag("L"), flag("E"),
                                      rng() % 10 == 0 ? QStringLiteral("CA") : QString());
                         });
        OpenSize = qsos;
    }
};

TStatBenchLog *Log = nullptr;

void BM_RefreshDxccWindow(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    TfrmDXCCStat window;
    window.show();
    // The button is found by its object name; findChild returns null if that name changes, and the
    // click below needs a button.
    auto *refresh = window.findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    for (auto _ : state)
        refresh->click();
    state.SetComplexityN(state.range(0));
}

void BM_RefreshWazWindow(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    TfrmWAZITUStat window;
    // Set before the window is shown and before the first click, so every timed refresh is of the
    // WAZ kind.
    window.StatKind = TfrmWAZITUStat::cWAZ;
    window.show();
    auto *refresh = window.findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    for (auto _ : state)
        refresh->click();
    state.SetComplexityN(state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    RegisterAtLogSizes({{"BM_RefreshDxccWindow", BM_RefreshDxccWindow}, {"BM_RefreshWazWindow", BM_RefreshWazWindow}},
                       benchmark::kMillisecond, 0, 3);
    // Declared out here so that the log outlives the setup function and stays alive through the
    // benchmarks; Log only borrows it.
    std::unique_ptr<TStatBenchLog> log;
    return RunWindowBenchmarks(argc, argv, mrOK, {}, [&] {
        log = std::make_unique<TStatBenchLog>();
        Log = log.get();
    });
}
