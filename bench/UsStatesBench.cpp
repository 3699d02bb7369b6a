// Speed of the US state list: converting a synthetic 1,500,000-line
// "EN.dat" into the sorted call=state list, and lookups in the loaded list
// (the binary search alone and through the found-calls cache). The files
// live in a temporary folder under $TMPDIR that is removed at the end.
#include "contest/UsStates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int cLines = 1500000;

QString CallOf(int n)
{
    static const char *const prefixes[] = {"K", "W", "N", "AA", "KB", "KC", "KD", "WA", "WB", "N0"};
    const QString letters = QString(QLatin1Char(QLatin1Char('A' + n % 26)))
                            + QLatin1Char('A' + (n / 26) % 26) + QLatin1Char('A' + (n / 676) % 26);
    return QString::fromLatin1(prefixes[(n / 17576) % 10]) + QString::number((n / 175760) % 10) + letters;
}

struct TBenchFiles
{
    QTemporaryDir Dir;
    QString Source;
    std::vector<QString> Calls;
    TBenchFiles()
    {
        QDir().mkpath(Dir.filePath(QStringLiteral("ctyfiles")));
        Source = Dir.filePath(QStringLiteral("ctyfiles/EN.dat"));
        QFile file(Source);
        if (!file.open(QIODevice::WriteOnly))
            return;
        static const char *const states[] = {"MA", "NY", "CA", "TX", "FL", "OH", "WA", "CO"};
        QByteArray block;
        for (int i = 0; i < cLines; ++i) {
            // One call in ten has a second, newer record.
            const int n = i % 10 == 9 ? i - 1 : i;
            const QByteArray call = CallOf(n).toLatin1();
            if (n == i)
                Calls.push_back(CallOf(n));
            block += "EN|" + QByteArray::number(3000000 + i) + "|||" + call + "|L|L00" + QByteArray::number(i)
                     + "|DOE, JOHN A|JOHN|A|DOE|||||123 MAIN ST|ANYTOWN|" + states[i % 8]
                     + "|01234|||000|0000000000|I||||||\r\n";
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
    }
};

std::unique_ptr<TBenchFiles> Files;

void BM_ConvertFccEnFile(benchmark::State &state)
{
    if (!Files)
        Files = std::make_unique<TBenchFiles>();
    for (auto _ : state) {
        TFccConversion result;
        result = ConvertFccEnFile(Files->Source);
        benchmark::DoNotOptimize(result);
        state.counters["written"] = double(result.Written);
    }
    state.SetItemsProcessed(state.iterations() * cLines);
}
BENCHMARK(BM_ConvertFccEnFile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadStatesList(benchmark::State &state)
{
    for (auto _ : state) {
        TUsStates states(Files->Dir.path() + QLatin1Char('/'));
        states.Load();
        benchmark::DoNotOptimize(states.FccStates);
    }
}
BENCHMARK(BM_LoadStatesList)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindKeyValue(benchmark::State &state)
{
    TUsStates states(Files->Dir.path() + QLatin1Char('/'));
    states.Load();
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, Files->Calls.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindKeyValue(states.FccStates, Files->Calls[pick(random)]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindKeyValue);

// As the monitor asks: a few hundred callers, most of them again and again.
void BM_LookupWithCache(benchmark::State &state)
{
    TUsStates states(Files->Dir.path() + QLatin1Char('/'));
    states.Load();
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, 499);
    for (auto _ : state)
        benchmark::DoNotOptimize(states.Lookup(Files->Calls[pick(random) * 1000]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupWithCache);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Files.reset(); // removes the files
    return 0;
}
