// Speed of the locator geometry: distance and azimuth between two locators
// through the utility module, and coordinates to locator.
#include "core/GreatCircle.h"
#include "core/dmUtils.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Six-character locators built once, outside the timed loops. The pair benchmark indexes them
// modulo a literal 8, so that number must follow the array's size.
const std::array<QString, 8> Locators = {
    QStringLiteral("JN58td"), QStringLiteral("FN31pr"), QStringLiteral("IO91wm"), QStringLiteral("QF56od"),
    QStringLiteral("KP20le"), QStringLiteral("PM95vq"), QStringLiteral("GG87jc"), QStringLiteral("FN20xr"),
};

void BM_LocatorDistanceAzimuth(benchmark::State &state)
{
    // Constructed before the loop, so its setup stays out of the measured time.
    TdmUtils utils;
    QString distance, azimuth;
    size_t i = 0;
    for (auto _ : state) {
        // The offset of 3 never pairs a locator with itself: i = 6 takes entries 6 and 1, and
        // eight different pairs repeat.
        utils.LocatorDistanceAzimuth(Locators[i % 8], Locators[(i + 3) % 8], distance, azimuth);
        benchmark::DoNotOptimize(distance);
        benchmark::DoNotOptimize(azimuth);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocatorDistanceAzimuth);

void BM_CoordinatesToLocator(benchmark::State &state)
{
    double lat = -89.9, lon = -179.9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CoordinatesToLocator(lat, lon));
        // Both values restart before leaving the valid range: latitude peaks near 89.18, longitude
        // near 179.26. Their cycles of 485 and 493 calls differ, so the pairings keep shifting.
        lat = lat > 89.0 ? -89.9 : lat + 0.37;
        lon = lon > 179.0 ? -179.9 : lon + 0.73;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoordinatesToLocator);

// Own locator to a latitude and longitude, through the whole-second texts.
void BM_CoordinateDistanceAzimuth(benchmark::State &state)
{
    TdmUtils utils;
    QString distance, azimuth;
    double lat = -60.0, lon = -170.0;
    for (auto _ : state) {
        utils.CoordinateDistanceAzimuth(Locators[0], lat, lon, distance, azimuth);
        benchmark::DoNotOptimize(distance);
        // Latitude peaks near 60.25 and longitude near 170.18 before restarting, which keeps the
        // targets away from the poles and the date line.
        lat = lat > 60.0 ? -60.0 : lat + 0.37;
        lon = lon > 170.0 ? -170.0 : lon + 0.73;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoordinateDistanceAzimuth);

} // namespace

BENCHMARK_MAIN();
