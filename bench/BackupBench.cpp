// Complete backup of an SQLite log (".havrik.gz"), the check of that
// backup before a restore, the first open of a log whose index statistics
// are missing (after a bulk fill) and that of a log still without the
// confirmation indexes, at 10,000, 100,000 and 1,000,000 QSOs. The logs are generated once into "bench-cache" of the
// build folder ("backup-<n>.havrik", without index statistics).
#include "bench/BenchDataSide.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogBackup.h"
#include "data/LogCatalogue.h"
#include "data/LogRestore.h"
#include "data/LogSchema.h"
#include "data/dmData.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#ifndef HAVRIK_BENCH_CACHE
#define HAVRIK_BENCH_CACHE "."
#endif

namespace {

const char *const cBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};
const char *const cNames[] = {"Hans", "Petra", "Jan", "Eva", "", "Karel", "Anna", ""};

TBenchDataSide *Side = nullptr;

void Check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cerr << "sqlite: " << sqlite3_errmsg(db) << "\n";
        std::abort();
    }
}

void Exec(sqlite3 *db, const char *sql)
{
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// A new empty log of the program, filled straight through SQLite with
// QSOs of a typical mix; no statistics are left in it.
void Generate(const QString &file, int qsos)
{
    Side->Dm->DisconnectAll();
    const QString made = Side->Dm->CreateSqliteLog(QStringLiteral("Bench %1").arg(qsos), 0);
    Side->Dm->DisconnectAll();
    sqlite3 *db = nullptr;
    Check(sqlite3_open(QFile::encodeName(made).constData(), &db), db);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, rst_s, "
                             "rst_r, name, qth, adif, loc, my_loc, qsl_s, qsl_r, remarks) VALUES "
                             "(?,?,?,?,?,?,?,'599','599',?,?,?,?,'JO70FD',?,?,?)",
                             -1, &st, nullptr),
          db);
    std::mt19937 rng(4711);
    for (int i = 0; i < qsos; ++i) {
        const QByteArray date =
            QDate(2026, 12, 1).addDays(-static_cast<int>(rng() % 18250)).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray time = QStringLiteral("%1:%2").arg(rng() % 24, 2, 10, QLatin1Char('0')).arg(rng() % 60, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray call = BenchCallOf(static_cast<int>(rng() % 50000)).toUtf8();
        const QByteArray loc = QStringLiteral("JO%1%2").arg(rng() % 90 + 10).arg(QLatin1String("LLKKMM").mid(rng() % 5, 2)).toUtf8();
        const QByteArray remarks = rng() % 4 == 0 ? QByteArrayLiteral("tnx fer QSO, vy 73") : QByteArray();
        sqlite3_bind_text(st, 1, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, time.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, time.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, call.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, 14.0 + (rng() % 350) / 1000.0);
        sqlite3_bind_text(st, 6, cBands[rng() % 10], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, cModes[rng() % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 8, cNames[rng() % 8], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 9, cNames[rng() % 8], -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 10, static_cast<int>(rng() % 400));
        sqlite3_bind_text(st, 11, loc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 12, rng() % 3 == 0 ? "B" : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 13, rng() % 5 == 0 ? "Q" : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 14, remarks.constData(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    // A bulk fill leaves no statistics; the program's own open may have made some.
    sqlite3_stmt *probe = nullptr;
    if (sqlite3_prepare_v2(db, "DELETE FROM sqlite_stat1", -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_step(probe);
        sqlite3_finalize(probe);
    }
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    Exec(db, "PRAGMA journal_mode=DELETE");
    sqlite3_close(db);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file + QStringLiteral(".part"));
    if (!QFile::copy(made, file + QStringLiteral(".part")) || !QFile::rename(file + QStringLiteral(".part"), file))
        std::abort();
}

// The cached log of that size, copied to a fresh file of the run.
QString FreshLog(int qsos)
{
    const QString cache = QStringLiteral(HAVRIK_BENCH_CACHE "/backup-%1.havrik").arg(qsos);
    if (!QFile::exists(cache)) {
        QElapsedTimer clock;
        clock.start();
        Generate(cache, qsos);
        std::cerr << "generated " << qsos << " QSOs in " << clock.elapsed() << " ms\n";
    }
    const QString file = Side->Dir.filePath(QStringLiteral("log-%1.havrik").arg(qsos));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    if (!QFile::copy(cache, file))
        std::abort();
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // HAVRIK_BENCH_WITHOUT_INDEXES (comma list of QSO-table index names):
    // what each index costs the backup and the restore; main_index goes back
    // to the order columns alone.
    const QStringList without =
        qEnvironmentVariable("HAVRIK_BENCH_WITHOUT_INDEXES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!without.isEmpty()) {
        sqlite3 *db = nullptr;
        Check(sqlite3_open(QFile::encodeName(file).constData(), &db), db);
        for (const QString &name : without) {
            Exec(db, ("DROP INDEX havrik_main_" + name.toUtf8()).constData());
            if (name == QLatin1String("main_index"))
                Exec(db, "CREATE INDEX havrik_main_main_index ON havrik_main (qsodate DESC,time_on DESC)");
        }
        Exec(db, "VACUUM");
        sqlite3_close(db);
    }
    return file;
}

// One compressed backup per size, made once, for the restore check.
QString BackupOf(int qsos)
{
    static std::map<int, QString> made;
    auto it = made.find(qsos);
    if (it != made.end())
        return it->second;
    const QString target = Side->Dir.filePath(QStringLiteral("backup-%1.havrik.gz").arg(qsos));
    BackupSqliteLog(FreshLog(qsos), target, true);
    return made[qsos] = target;
}

void SetFileCounters(benchmark::State &state, const QString &file)
{
    state.counters["MB"] = static_cast<double>(QFileInfo(file).size()) / 1e6;
}

void BM_BackupSqliteLogGz(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    const QString log = FreshLog(qsos);
    const QString target = Side->Dir.filePath(QStringLiteral("bench-backup.havrik.gz"));
    // Seconds per run until the compression starts (the copy) and in all.
    double copy = 0, all = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        double copied = -1;
        BackupSqliteLog(log, target, true, [&](const QString &step, int) {
            if (copied < 0 && step == QLatin1String("compress"))
                copied = clock.nsecsElapsed() / 1e9;
        });
        copy += copied;
        all += clock.nsecsElapsed() / 1e9;
    }
    state.counters["copy_s"] = copy / double(state.iterations());
    state.counters["compress_and_sync_s"] = (all - copy) / double(state.iterations());
    SetFileCounters(state, log);
    state.counters["gzMB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    QFile::remove(target);
}
BENCHMARK(BM_BackupSqliteLogGz)->Arg(10000)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The uncompressed backup: VACUUM INTO and the rename, the floor of the gzip form.
void BM_BackupSqliteLogPlain(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    const QString log = FreshLog(qsos);
    const QString target = Side->Dir.filePath(QStringLiteral("bench-backup.havrik"));
    for (auto _ : state)
        BackupSqliteLog(log, target, false);
    SetFileCounters(state, log);
    QFile::remove(target);
}
BENCHMARK(BM_BackupSqliteLogPlain)->Arg(10000)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compression alone at a zlib level (1: the backup's, 6: zlib's default),
// with the backup's four threads.
void BM_GzipFile(benchmark::State &state)
{
    const QString log = FreshLog(static_cast<int>(state.range(0)));
    const QString target = Side->Dir.filePath(QStringLiteral("bench.gz"));
    for (auto _ : state)
        GzipFile(log, target, {}, static_cast<int>(state.range(1)));
    SetFileCounters(state, log);
    state.counters["gzMB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    QFile::remove(target);
}
BENCHMARK(BM_GzipFile)->ArgsProduct({{100000, 1000000}, {1, 6}})->Unit(benchmark::kMillisecond)->UseRealTime();

// What the restore window does with a chosen file before it offers the restore.
void BM_RestoreCheck(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    const QString backup = BackupOf(qsos);
    const QString work = Side->Dir.filePath(QStringLiteral("restore.havrik"));
    // Seconds per run of each step: the work file, then the reads of the check.
    double prepare = 0, read = 0;
    for (auto _ : state) {
        TBackupInfo info;
        QElapsedTimer step;
        step.start();
        PrepareBackupWorkFile(backup, work);
        prepare += step.nsecsElapsed() / 1e9;
        step.start();
        ReadSqliteBackupInfo(info, work);
        read += step.nsecsElapsed() / 1e9;
        CheckSqliteBackupVersion(work, cDB_MAIN_VER, CommonSchemaVersion);
        benchmark::DoNotOptimize(info.QsoCount);
    }
    SetFileCounters(state, work);
    state.counters["work_file_s"] = prepare / double(state.iterations());
    state.counters["read_info_s"] = read / double(state.iterations());
}
BENCHMARK(BM_RestoreCheck)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The restore into a new SQLite log after the check (the work file is made
// again for each run: the restore takes it).
void BM_RestoreInstall(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    const QString backup = BackupOf(qsos);
    const QString work = Side->Dir.filePath(QStringLiteral("restore.havrik"));
    const QString target = Side->Dir.filePath(QStringLiteral("restored.havrik"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        PrepareBackupWorkFile(backup, work);
        state.ResumeTiming();
        InstallRestoredSqliteLog(work, target, QStringLiteral("Restored"), 2);
    }
    QFile::remove(target);
}
BENCHMARK(BM_RestoreInstall)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole restore of a compressed backup into a new SQLite log, as the
// window runs it with no pause between the check and the click on Restore.
void BM_Restore(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    const QString backup = BackupOf(qsos);
    const QString work = Side->Dir.filePath(QStringLiteral("restore.havrik"));
    const QString target = Side->Dir.filePath(QStringLiteral("restored.havrik"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        TBackupInfo info;
        PrepareBackupWorkFile(backup, work);
        ReadSqliteBackupInfo(info, work);
        CheckSqliteBackupVersion(work, cDB_MAIN_VER, CommonSchemaVersion);
        InstallRestoredSqliteLog(work, target, QStringLiteral("Restored"), 2);
    }
    QFile::remove(target);
}
BENCHMARK(BM_Restore)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first connection to a log without index statistics.
void BM_FirstOpenWithoutStatistics(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const QString log = FreshLog(qsos);
        state.ResumeTiming();
        auto c = OpenSqliteFileConnection(log);
        FreeSqliteFileConnection(c);
    }
}
BENCHMARK(BM_FirstOpenWithoutStatistics)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open of a log made before the confirmation indexes (as the program
// opens it: the open builds them behind the progress window). gui_gap_ms:
// the longest stretch in which the GUI thread's loop did not run.
void BM_FirstOpenBuildingIndexes(benchmark::State &state)
{
    const int qsos = static_cast<int>(state.range(0));
    QFile::remove(FreshLog(qsos)); // generated first: that refreshes the list of logs
    const QString logOne = Side->Dm->GetSqliteLogFile(1);
    if (logOne.isEmpty())
        std::abort();
    qint64 worstGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Side->Dm->DisconnectAll();
        const QString fresh = FreshLog(qsos);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(logOne + QLatin1String(suffix));
        if (!QFile::rename(fresh, logOne))
            std::abort();
        sqlite3 *db = nullptr;
        Check(sqlite3_open(QFile::encodeName(logOne).constData(), &db), db);
        Exec(db, "DROP INDEX havrik_main_adif_qsl_r");
        Exec(db, "DROP INDEX havrik_main_adif_lotw_qslr");
        Exec(db, "DROP INDEX havrik_main_adif_eqsl_qsl_rcvd");
        Exec(db, "UPDATE log_list SET log_nr = 1"); // stays log 1 for the next refresh
        sqlite3_close(db);
        QElapsedTimer since;
        qint64 gap = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] { gap = std::max(gap, since.restart()); });
        state.ResumeTiming();
        since.start();
        tick.start();
        Side->Dm->OpenLog(1);
        gap = std::max(gap, since.elapsed());
        tick.stop();
        worstGap = std::max(worstGap, gap);
    }
    state.counters["gui_gap_ms"] = static_cast<double>(worstGap);
}
BENCHMARK(BM_FirstOpenBuildingIndexes)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The open's progress window needs a window system; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TBenchDataSide side;
    Side = &side;
    side.Dm->PrepareCommonDatabase();
    benchmark::RunSpecifiedBenchmarks();
    Side = nullptr;
    benchmark::Shutdown();
    return 0;
}
