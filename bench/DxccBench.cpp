// Speed of DXCC resolution on the shipped country files: IdCountry of the
// service over 100,000 varied callsigns (plain calls of every prefix, calls
// listed one by one, portable prefixes and suffixes, unknown calls), on one
// thread and on four at once; a spot flood, in which a few thousand calls
// come again and again; the bare table search; a whole reload.
#include "core/DxccService.h"
#include "core/DxccTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

const int CallCount = 100000;

// The "dxcc_data" folder built from the shipped files, as the program's
// first start builds it.
class TShippedFiles
{
public:
    TShippedFiles()
    {
        const QString share = QStringLiteral(HAVRIK_SHARE_SOURCE "/ctyfiles/");
        if (!QFile::exists(share + QStringLiteral("Country.tab")) || !FDir.isValid())
            return;
        QByteArray country;
        for (const char *part : {"Country.tab", "CallResolution.tbl", "AreaQX4LM.tbl"}) {
            QFile file(share + QLatin1String(part));
            if (file.open(QIODevice::ReadOnly)) {
                country += file.readAll();
                if (!country.isEmpty() && !country.endsWith('\n'))
                    country += '\n';
            }
        }
        Write(QStringLiteral("country.tab"), country);
        const char *copies[][2] = {{"CountryDel.tab", "country_del.tab"},
                                   {"Exceptions.tab", "exceptions.tab"},
                                   {"Ambiguous.tbl", "ambiguous.tab"},
                                   {"us_states.tab", "us_states.tab"}};
        for (const auto &c : copies) {
            QFile file(share + QLatin1String(c[0]));
            if (file.open(QIODevice::ReadOnly))
                Write(QLatin1String(c[1]), file.readAll());
        }
        FFolder = FDir.path() + QLatin1Char('/');
    }
    // Empty when the shipped files are missing.
    const QString &Folder() const { return FFolder; }

private:
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(FDir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QTemporaryDir FDir;
    QString FFolder;
};

struct TBenchData
{
    TShippedFiles Files;
    TDxccTable Table;
    TDxccTable DelTable;
    TDxccService Service;
    std::vector<QString> Calls;
    std::vector<QString> Flood;
    QString Date = QStringLiteral("2024/05/01");
};

// A call that the mark stands for: the pattern filled in, then an area
// digit where the mark ends in a letter, and a suffix of letters.
QString CallFromMark(const QString &mark, std::mt19937 &rng)
{
    auto pick = [&](const char *chars) {
        const int n = static_cast<int>(std::strlen(chars));
        return QChar(QLatin1Char(chars[std::uniform_int_distribution<int>(0, n - 1)(rng)]));
    };
    if (mark.startsWith(u'='))
        return mark.mid(1);
    QString call;
    for (int i = 0; i < mark.size(); ++i) {
        const QChar c = mark[i];
        if (c == u'#')
            call += pick("0123456789");
        else if (c == u'?' || c == u'%')
            call += pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        else if (c == u'[') {
            call += mark[i + 1];
            while (i < mark.size() && mark[i] != u']')
                ++i;
        } else
            call += c;
    }
    if (!call.isEmpty() && call.back().isLetter())
        call += pick("0123456789");
    const int letters = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < letters; ++i)
        call += pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return call;
}

std::vector<QString> MakeCalls(const TDxccTable &table)
{
    std::vector<QString> plain, exact;
    std::mt19937 rng(20240501);
    for (const TMark &m : table.Marks())
        (m.Mark.startsWith(u'=') ? exact : plain).push_back(m.Mark);
    const QStringList prefixes = {"DL", "F", "EA8", "VP2E", "KH6", "3D2", "JA", "ZL", "XX"};
    const QStringList suffixes = {"P", "M", "QRP", "MM", "AM", "4", "7", "EA8", "LH", "A", "23", "TEST"};
    std::vector<QString> calls;
    calls.reserve(CallCount);
    std::uniform_int_distribution<int> kind(0, 99);
    while (static_cast<int>(calls.size()) < CallCount) {
        const int k = kind(rng);
        if (k < 12 && !exact.empty()) {
            calls.push_back(exact[std::uniform_int_distribution<size_t>(0, exact.size() - 1)(rng)].mid(1));
            continue;
        }
        const QString home = CallFromMark(plain[std::uniform_int_distribution<size_t>(0, plain.size() - 1)(rng)], rng);
        if (k < 70)
            calls.push_back(home);
        else if (k < 82)
            calls.push_back(home + u'/' + suffixes[std::uniform_int_distribution<int>(0, suffixes.size() - 1)(rng)]);
        else if (k < 92)
            calls.push_back(prefixes[std::uniform_int_distribution<int>(0, prefixes.size() - 1)(rng)] + u'/' + home);
        else if (k < 96)
            calls.push_back(home + QStringLiteral("/4/P"));
        else
            calls.push_back(QStringLiteral("Q") + home); // no entity
    }
    return calls;
}

// 100,000 spots of 5,000 different calls, the n-th call about 1/n as
// often as the first (a few stations spotted all the time, most seldom).
std::vector<QString> MakeFlood(const std::vector<QString> &calls)
{
    const int distinct = 5000;
    std::vector<double> weights;
    for (int n = 1; n <= distinct; ++n)
        weights.push_back(1.0 / n);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::mt19937 rng(7);
    std::vector<QString> flood;
    flood.reserve(CallCount);
    for (int i = 0; i < CallCount; ++i)
        flood.push_back(calls[static_cast<size_t>(pick(rng)) * 17 % calls.size()]);
    return flood;
}

TBenchData *Data()
{
    // Freed at exit, so that the temporary folder goes with it.
    static const std::unique_ptr<TBenchData> data = [] {
        auto d = std::make_unique<TBenchData>();
        if (d->Files.Folder().isEmpty())
            return d;
        d->Table.LoadFromFile(d->Files.Folder() + QStringLiteral("country.tab"));
        d->DelTable.LoadFromFile(d->Files.Folder() + QStringLiteral("country_del.tab"));
        d->Service.LoadCountryFiles(d->Files.Folder());
        // Reference rows for every number the table uses, so that no
        // lookup takes the "outside the reference rows" log path.
        TDXCCRefArray rows(1000);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].adif = static_cast<quint16>(i);
            rows[i].pref = QString::number(i);
        }
        d->Service.SetRefArrays(rows, {});
        d->Calls = MakeCalls(d->Table);
        d->Flood = MakeFlood(d->Calls);
        return d;
    }();
    return data.get();
}

bool Ready(benchmark::State &state)
{
    if (Data()->Calls.empty()) {
        state.SkipWithError("share/havrik/ctyfiles/Country.tab is missing");
        return false;
    }
    return true;
}

void IdCountryOver(benchmark::State &state, const std::vector<QString> &calls)
{
    TDxccService &service = Data()->Service;
    QString prefix, cont, name, waz, utc, itu, lat, longit;
    const QDate date(2024, 5, 1);
    const QString noState;
    const size_t count = static_cast<size_t>(state.range(0));
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    long found = 0;
    for (auto _ : state) {
        const QString &call = calls[i % count];
        found += service.IdCountry(call, noState, date, prefix, cont, name, waz, utc, itu, lat, longit) != 0;
        ++i;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    state.counters["found_pct"] =
        benchmark::Counter(100.0 * found / std::max<double>(1, state.iterations()), benchmark::Counter::kAvgThreads);
}

void BM_IdCountry(benchmark::State &state)
{
    if (Ready(state))
        IdCountryOver(state, Data()->Calls);
}
// The argument is the number of different calls cycled through: all of
// them (each call seen again only after 100,000 others: no answer is
// remembered), or the first thousand (whose data stays in the processor's
// caches).
BENCHMARK(BM_IdCountry)->Arg(CallCount)->Arg(1000)->Threads(1)->Threads(4)->UseRealTime();

void BM_IdCountrySpotFlood(benchmark::State &state)
{
    if (Ready(state))
        IdCountryOver(state, Data()->Flood);
}
BENCHMARK(BM_IdCountrySpotFlood)->Arg(CallCount)->Threads(1)->Threads(4)->UseRealTime();

void FindOver(benchmark::State &state, const TDxccTable &table)
{
    TBenchData &d = *Data();
    const size_t count = static_cast<size_t>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(d.Calls[i % count], d.Date, TDxccTable::ModeAny));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TableFind(benchmark::State &state)
{
    if (Ready(state))
        FindOver(state, Data()->Table);
}
BENCHMARK(BM_TableFind)->Arg(CallCount)->Arg(1000);

// The search of the deleted entities' table, which every lookup asks first.
void BM_DelTableFind(benchmark::State &state)
{
    if (Ready(state))
        FindOver(state, Data()->DelTable);
}
BENCHMARK(BM_DelTableFind)->Arg(CallCount);

// No DXCC work: arithmetic on a few registers per thread, sharing nothing.
// How far this machine's threads scale at all, the yardstick for the
// four-thread figures above.
void BM_ThreadScalingReference(benchmark::State &state)
{
    quint64 x = 0x9e3779b97f4a7c15ull + static_cast<quint64>(state.thread_index());
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadScalingReference)->Threads(1)->Threads(4)->UseRealTime();

// No DXCC work either: ten reads at random places of 8 MiB shared by all
// threads, about what one lookup of distinct calls reads beyond the
// processor's own caches. How far reading memory scales on this machine.
void BM_MemoryScalingReference(benchmark::State &state)
{
    static const std::vector<quint64> memory = [] {
        std::vector<quint64> m(1 << 20);
        std::mt19937_64 rng(3);
        for (quint64 &v : m)
            v = rng();
        return m;
    }();
    quint64 x = 0x9e3779b97f4a7c15ull + static_cast<quint64>(state.thread_index());
    quint64 sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            sum += memory[(x ^ sum) & (memory.size() - 1)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryScalingReference)->Threads(1)->Threads(4)->UseRealTime();

void BM_ReloadCountryFiles(benchmark::State &state)
{
    if (!Ready(state))
        return;
    TBenchData &d = *Data();
    for (auto _ : state)
        d.Service.ReloadCountryFiles(d.Files.Folder());
}
BENCHMARK(BM_ReloadCountryFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
