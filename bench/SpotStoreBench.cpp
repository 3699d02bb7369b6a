// Speed of a band map's snapshot of a full spot store: 20,000 spots over
// 20 bands, mostly RBN reports of a few thousand calls from many skimmers,
// with repeated cluster spots and busted calls a few hertz away. A band map
// without a band filter takes such a snapshot every 500 ms.
#include "spots/SpotStore.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

const double Now = DateTimeToDays(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));

void Fill(TSpotStore &store)
{
    QRandomGenerator random(20000);
    const QString modes[] = {QStringLiteral("CW"), QStringLiteral("CW"), QStringLiteral("FT8"), QStringLiteral("RTTY")};
    while (store.Count() < 20000) {
        static const char *const bands[20] = {"160M", "80M", "60M", "40M", "30M", "20M", "17M",
                                              "15M", "12M", "10M", "6M", "4M", "2M", "70CM",
                                              "23CM", "13CM", "9CM", "6CM", "3CM", "630M"};
        const int band = int(random.bounded(20));
        TSpotCandidate s;
        s.Band = QString::fromLatin1(bands[band]);
        s.Mode = modes[random.bounded(4)];
        const int station = int(random.bounded(200));
        s.Call = QStringLiteral("Q%1K%2").arg(band).arg(station);
        s.FreqKHz = 1800 + band * 2000 + station * 0.5;
        const int kind = int(random.bounded(10));
        if (kind < 8) {
            s.Kind = 0;
            s.SourceId = 1;
            s.Spotter = QStringLiteral("SK%1").arg(random.bounded(150));
            if (random.bounded(10) == 0) // a busted call next to the real one
                s.Call += QLatin1Char('X');
            s.FreqKHz += random.bounded(5) / 100.0;
        } else
            s.Kind = 1;
        s.Time = Now - random.bounded(700000) / 86400000.0;
        store.AddOrMerge(s);
    }
}

TSpotStore &Store()
{
    static TSpotStore store(20000);
    if (store.Count() == 0)
        Fill(store);
    return store;
}

void BM_SnapshotAllBands(benchmark::State &state)
{
    TSpotStore &store = Store();
    TSpotView view;
    for (auto _ : state) {
        store.Snapshot(view, QString(), Now, {});
        benchmark::DoNotOptimize(view.data());
    }
    state.counters["spots"] = double(view.size());
}
BENCHMARK(BM_SnapshotAllBands)->Unit(benchmark::kMillisecond);

void BM_SnapshotOneBand(benchmark::State &state)
{
    TSpotStore &store = Store();
    TSpotView view;
    for (auto _ : state) {
        store.Snapshot(view, QStringLiteral("20M"), Now, {});
        benchmark::DoNotOptimize(view.data());
    }
    state.counters["spots"] = double(view.size());
}
BENCHMARK(BM_SnapshotOneBand)->Unit(benchmark::kMillisecond);

void BM_AddToFullStore(benchmark::State &state)
{
    TSpotStore &store = Store();
    TSpotCandidate s;
    s.Kind = 0;
    s.Band = QStringLiteral("20M");
    s.Mode = QStringLiteral("CW");
    s.Spotter = QStringLiteral("SK1");
    s.FreqKHz = 14025;
    s.Time = Now;
    int n = 0;
    for (auto _ : state) {
        s.Call = QStringLiteral("Q9N%1").arg(n++ % 50);
        store.AddOrMerge(s);
    }
}
BENCHMARK(BM_AddToFullStore)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
