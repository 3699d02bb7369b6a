// Speed of the frequency-to-band lookup on the default band plan: texts
// spread over the whole table, a few outside every band, one with a comma.
#include "core/dmUtils.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

const std::array<QString, 8> Freqs = {
    QStringLiteral("14.074"), QStringLiteral("7.0125"),  QStringLiteral("144.300"), QStringLiteral("1.838"),
    QStringLiteral("28,420"), QStringLiteral("10368.1"), QStringLiteral("11.000"),  QStringLiteral("241500"),
};

void BM_BandFromFreq(benchmark::State &state)
{
    TdmUtils utils;
    utils.LoadBandTable();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utils.BandFromFreq(Freqs[i % Freqs.size()]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BandFromFreq);

// The DX-cluster form: kHz texts on a snapshot of the table.
void BM_BandOfFreqKHz(benchmark::State &state)
{
    TdmUtils utils;
    utils.LoadBandTable();
    const TBandLimits limits = utils.BandLimitsSnapshot();
    const std::array<QString, 4> khz = {QStringLiteral("14074.0"), QStringLiteral("3573.5"),
                                        QStringLiteral("50313.0"), QStringLiteral("9999.9")};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BandOfFreq(khz[i % khz.size()], limits, cBandCount - 1, true));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BandOfFreqKHz);

} // namespace

BENCHMARK_MAIN();
