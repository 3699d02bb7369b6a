// The log window on a 1,000,000-QSO SQLite log: showing the window (first
// page and counters), the first page alone, the jump to the end (Ctrl+End),
// the next page past the last row; and the QSO count the window shows (the
// kept count) beside a fresh SELECT COUNT(*) at 10,000, 100,000 and
// 1,000,000 QSOs. Each log is generated once into the build folder's
// "bench-cache" ("log-1m-v2.havrik", "log-<n>-v2.havrik") and copied for
// each run; HAVRIK_BENCH_QSOS sets another size for the window's benchmarks.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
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
#include "data/dmSqlUserData.h"
#include "logging/frmMain.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/dmLogUpload.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <random>

#ifndef HAVRIK_BENCH_CACHE
#define HAVRIK_BENCH_CACHE "."
#endif

namespace {

const int cQsos = BenchLogSize(1000000);
const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};
const int cAdifs[] = {230, 291, 503, 339, 281, 227, 248, 318};


QString CacheFile(int qsos)
{
    return QStringLiteral(HAVRIK_BENCH_CACHE)
           + (qsos == 1000000 ? QStringLiteral("/log-1m-v2.havrik") : QStringLiteral("/log-%1-v2.havrik").arg(qsos));
}

struct TBenchLog : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TfrmMain> Window;
    QString LogFile;
    int Qsos = 0;

    TBenchLog()
    {
        // The new log gets its country tables, as in the program.
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        LogFile = Dm->SqliteFile;
        // Each size is generated into a copy of the empty log, so the small
        // logs are small files.
        Dm->DisconnectAll();
        if (!QFile::copy(LogFile, EmptyLog()))
            std::abort();
        UseLogOf(cQsos);
        Window = std::make_unique<TfrmMain>();
        frmMain = Window.get();
    }
    ~TBenchLog()
    {
        frmMain = nullptr;
        Window.reset();
        Dxcc.reset();
    }

    QString EmptyLog() const { return Dir.filePath(QStringLiteral("empty.havrik")); }

    // The log of qsos QSOs as log 1, opened as at a program start (with
    // index statistics for the table).
    void UseLogOf(int qsos)
    {
        if (qsos == Qsos)
            return;
        Dm->DisconnectAll();
        const QString cache = CacheFile(qsos);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(LogFile + QLatin1String(suffix));
        if (!QFile::exists(cache)) {
            if (!QFile::copy(EmptyLog(), LogFile))
                std::abort();
            Dm->OpenLog(1);
            QElapsedTimer clock;
            clock.start();
            Fill(qsos);
            std::cerr << "generated " << qsos << " QSOs in " << clock.elapsed() << " ms\n";
            Dm->DisconnectAll();
            QDir().mkpath(QStringLiteral(HAVRIK_BENCH_CACHE));
            QFile::remove(cache + QStringLiteral(".part"));
            if (!QFile::copy(LogFile, cache + QStringLiteral(".part")) ||
                !QFile::rename(cache + QStringLiteral(".part"), cache))
                std::abort();
        } else if (!QFile::copy(cache, LogFile)) {
            std::abort();
        }
        Dm->OpenLog(1);
        Qsos = qsos;
    }

    static void Fill(int qsos)
    {
        std::mt19937 rng(4711);
        InsertBenchRows(qsos,
                        QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                       "mode, rst_s, rst_r, adif, loc, my_loc) VALUES "),
                        [&](int) {
                            const QString date =
                                BenchQsoDate(rng, 18250);
                            const QString time = QStringLiteral("%1:%2").arg(rng() % 24, 2, 10, QLatin1Char('0')).arg(rng() % 60, 2, 10, QLatin1Char('0'));
                            return QStringLiteral("(%1,%2,%2,%3,14.025,%4,%5,'599','599',%6,'JO80LL','JO70FD')")
                                .arg(QuoteSqlString(date), QuoteSqlString(time), QuoteSqlString(BenchCallOf(int(rng() % 50000))),
                                     QuoteSqlString(QLatin1String(cBands[rng() % 10])),
                                     QuoteSqlString(QLatin1String(cModes[rng() % 4])))
                                .arg(cAdifs[rng() % 8]);
                        });
    }
};

TBenchLog *Log = nullptr;

void BM_ShowLogWindow(benchmark::State &state)
{
    for (auto _ : state) {
        Log->Window->show();
        benchmark::DoNotOptimize(Log->Dm->qHAVRIK->RecordCount());
        state.PauseTiming();
        Log->Window->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowLogWindow)->Unit(benchmark::kMillisecond);

void BM_FirstPage(benchmark::State &state)
{
    for (auto _ : state) {
        Log->Window->ReloadList(dmSqlQso->ReloadFirstPageSql(TfrmMain::cPageSize));
        Log->Dm->qHAVRIK->FetchMore(-1);
        benchmark::DoNotOptimize(Log->Dm->qHAVRIK->RecordCount());
    }
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

void BM_JumpToEnd(benchmark::State &state)
{
    Log->Window->show();
    for (auto _ : state) {
        int key = Qt::Key_End;
        Log->Window->dbgrdMainKeyUp(key, Qt::ControlModifier);
        benchmark::DoNotOptimize(Log->Dm->qHAVRIK->RecNo());
    }
    Log->Window->hide();
}
BENCHMARK(BM_JumpToEnd)->Unit(benchmark::kMillisecond);

// Down on the last row of the first page: the next 500 QSOs, on the same one.
void BM_NextPage(benchmark::State &state)
{
    Log->Window->show();
    for (auto _ : state) {
        state.PauseTiming();
        Log->Window->ReloadList(dmSqlQso->OpenLogByQsoDate(TfrmMain::cPageSize));
        Log->Dm->qHAVRIK->Last();
        Log->Dm->qHAVRIK->Next(); // the grid tried to move past the last row
        state.ResumeTiming();
        int key = Qt::Key_Down;
        Log->Window->dbgrdMainKeyUp(key, Qt::NoModifier);
        benchmark::DoNotOptimize(Log->Dm->qHAVRIK->RecNo());
    }
    Log->Window->hide();
}
BENCHMARK(BM_NextPage)->Unit(benchmark::kMillisecond);

// The QSO count of the whole log as a fresh SELECT COUNT(*): the floor of
// counting, and what the window asked for before the log kept its count.
void BM_FreshQsoCount(benchmark::State &state)
{
    Log->UseLogOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dmSqlQso->CountQsos(QString()));
}

// The log window's count of the whole log, as the window asks for it: the
// count the log keeps. fresh_ms: a fresh count of the same log in the
// same run, beside it.
void BM_KeptQsoCount(benchmark::State &state)
{
    Log->UseLogOf(static_cast<int>(state.range(0)));
    if (!Log->Dm->KeptQsoCountOn || Log->Dm->GetQSOCount() != dmSqlQso->CountQsos(QString()))
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(Log->Dm->GetQSOCount());
    QElapsedTimer clock;
    clock.start();
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i)
        benchmark::DoNotOptimize(dmSqlQso->CountQsos(QString()));
    state.counters["fresh_ms"] = double(clock.nsecsElapsed()) / 1e6 / rounds;
}

// What the kept count adds to an open: comparing it with a fresh count in
// one statement (the count being right, nothing is written).
void BM_KeptQsoCountAtOpen(benchmark::State &state)
{
    Log->UseLogOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Log->Dm->PrepareKeptQsoCount();
    if (!Log->Dm->KeptQsoCountOn)
        std::abort();
}

BENCHMARK(BM_FreshQsoCount)->Unit(benchmark::kMicrosecond)->Arg(10000);
BENCHMARK(BM_KeptQsoCount)->Unit(benchmark::kMicrosecond)->Arg(10000);
BENCHMARK(BM_KeptQsoCountAtOpen)->Unit(benchmark::kMicrosecond)->Arg(10000);
BENCHMARK(BM_FreshQsoCount)->Unit(benchmark::kMicrosecond)->Arg(100000);
BENCHMARK(BM_KeptQsoCount)->Unit(benchmark::kMicrosecond)->Arg(100000);
BENCHMARK(BM_KeptQsoCountAtOpen)->Unit(benchmark::kMicrosecond)->Arg(100000);
BENCHMARK(BM_FreshQsoCount)->Unit(benchmark::kMicrosecond)->Arg(1000000)->Iterations(50);
BENCHMARK(BM_KeptQsoCount)->Unit(benchmark::kMicrosecond)->Arg(1000000)->Iterations(1000);
BENCHMARK(BM_KeptQsoCountAtOpen)->Unit(benchmark::kMicrosecond)->Arg(1000000)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TBenchLog log;
    Log = &log;
    benchmark::RunSpecifiedBenchmarks();
    Log = nullptr;
    benchmark::Shutdown();
    return 0;
}
