// The ADIF import of generated files of 10,000, 100,000 and 1,000,000 QSOs
// into an empty SQLite log through the import window, as the user runs it
// (duplicate check on, the box "more than 10 000 QSO" off or on, the
// statistics refresh included). Beside each figure: the floor, the same rows
// written by a plain loop over one prepared statement in one transaction
// with the indexes kept, built after the rows, or not at all; and the
// longest pause of the GUI thread during the import.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "bench/BenchWindowsMain.h"
#include "data/dmDXCC.h"
#include "exchange/frmAdifImport.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/ui/MessageDlg.h"
#include "tests/exchange/GeneratedLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#ifndef HAVRIK_BENCH_CACHE
#define HAVRIK_BENCH_CACHE "."
#endif

namespace {

// CPU seconds of the calling thread so far.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The generated file of count QSOs, made once and kept in the cache.
QString GeneratedFile(const TdmUtils &utils, int count)
{
    const QString path = QStringLiteral(HAVRIK_BENCH_CACHE "/import-%1-v1.adi").arg(count);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QStringLiteral(HAVRIK_BENCH_CACHE));
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(GeneratedAdif(utils, count)) < 0)
        std::abort();
    f.close();
    if (!QFile::rename(path + QStringLiteral(".part"), path))
        std::abort();
    return path;
}

sqlite3 *Handle()
{
    auto *c = dynamic_cast<TSQLite3Connection *>(dmData->MainCon);
    if (!c)
        std::abort();
    return c->Handle();
}

void Exec(const char *sql)
{
    if (sqlite3_exec(Handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::cerr << sql << ": " << sqlite3_errmsg(Handle()) << "\n";
        std::abort();
    }
}

void ExecAll(const QStringList &statements)
{
    for (const QString &s : statements)
        Exec(s.toUtf8().constData());
}

// The imported rows as the engine holds them: per value its type and bytes.
struct TRowStore
{
    int Columns = 0;
    std::vector<unsigned char> Types;
    std::vector<std::string> Texts; // text values; numbers in Numbers
    std::vector<double> Reals;
    std::vector<sqlite3_int64> Ints;

    void Read(const QString &columns)
    {
        const QByteArray sql = ("SELECT " + columns + " FROM havrik_main ORDER BY id_havrik_main").toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(Handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        Columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < Columns; ++i) {
                const int t = sqlite3_column_type(st, i);
                Types.push_back(static_cast<unsigned char>(t));
                if (t == SQLITE_TEXT)
                    Texts.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                       static_cast<size_t>(sqlite3_column_bytes(st, i)));
                else if (t == SQLITE_FLOAT)
                    Reals.push_back(sqlite3_column_double(st, i));
                else if (t == SQLITE_INTEGER)
                    Ints.push_back(sqlite3_column_int64(st, i));
            }
        }
        sqlite3_finalize(st);
    }

    // The plain loop: one prepared statement, values bound by position.
    void Write(const QString &columns) const
    {
        QByteArray sql = ("INSERT INTO havrik_main (" + columns + ") VALUES (").toUtf8();
        for (int i = 0; i < Columns; ++i)
            sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(Handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        size_t text = 0, real = 0, integer = 0;
        for (size_t v = 0; v < Types.size();) {
            for (int i = 1; i <= Columns; ++i, ++v) {
                switch (Types[v]) {
                case SQLITE_TEXT:
                    sqlite3_bind_text(st, i, Texts[text].data(), static_cast<int>(Texts[text].size()), SQLITE_STATIC);
                    ++text;
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(st, i, Reals[real++]);
                    break;
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(st, i, Ints[integer++]);
                    break;
                default:
                    sqlite3_bind_null(st, i);
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
};

enum TFloorKind { fkIndexesKept, fkIndexesAfter, fkTableAlone };

// Seconds for the floor of one kind; the log is left empty with its indexes.
double Floor(const TRowStore &rows, const QString &columns, TFloorKind kind)
{
    Exec("PRAGMA cache_size=-262144");
    QElapsedTimer clock;
    clock.start();
    Exec("BEGIN");
    // Rows go in without the kept count's triggers, as the import writes them.
    dmData->SuspendKeptQsoCount();
    if (kind != fkIndexesKept)
        ExecAll(TdmData::MainIndexDropStatements());
    rows.Write(columns);
    if (kind == fkIndexesAfter)
        ExecAll(TdmData::MainIndexCreateStatements());
    dmData->ResumeKeptQsoCount();
    Exec("COMMIT");
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (kind == fkTableAlone)
        ExecAll(TdmData::MainIndexCreateStatements());
    Exec("DELETE FROM havrik_main");
    return seconds;
}

void Import(benchmark::State &state, bool lotOfQso)
{
    const int count = static_cast<int>(state.range(0));
    TBenchDataSide side;
    // The log gets its country tables as in the program.
    const auto dxcc = NewDxccWithCountryTables();
    side.Dm->UserHomeDir = side.Dir.path() + QLatin1Char('/');
    side.Dm->PrepareCommonDatabase();
    side.Dm->OpenLog(1);
    const QString path = GeneratedFile(*side.Utils, count);
    double longestPause = 0;
    double guiCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        side.Dm->MainCon->ExecuteDirect(QStringLiteral("DELETE FROM havrik_main"));
        TfrmAdifImport form;
        form.findChild<QCheckBox *>(QStringLiteral("chkLotOfQSO"))->setChecked(lotOfQso);
        form.findChild<QLabel *>(QStringLiteral("lblFileName"))->setText(path);
        form.show();
        // A timer of the GUI thread: the longest gap between its ticks is
        // the longest time the window did not answer.
        QTimer tick;
        QElapsedTimer since, sinceClick;
        double pause = 0;
        const bool tracePauses = qEnvironmentVariableIsSet("HAVRIK_BENCH_PAUSES");
        const QStatusBar *status = form.findChild<QStatusBar *>();
        QString lastStep;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // HAVRIK_BENCH_PAUSES: each step of the window and each pause
            // over 15 ms, with the time since the click.
            if (tracePauses) {
                const QString step = status->currentMessage();
                if (step != lastStep)
                    std::cerr << sinceClick.elapsed() << " ms: " << step.toStdString() << "\n";
                lastStep = step;
                if (since.nsecsElapsed() > 15000000)
                    std::cerr << sinceClick.elapsed() << " ms: pause of " << since.nsecsElapsed() / 1e6 << " ms\n";
            }
            pause = std::max(pause, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        tick.start(5);
        since.start();
        sinceClick.start();
        state.ResumeTiming();
        const double cpuFrom = ThreadCpuSeconds();
        form.findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
        guiCpu += ThreadCpuSeconds() - cpuFrom;
        state.PauseTiming();
        longestPause = std::max(longestPause, std::max(pause, since.nsecsElapsed() / 1e6));
        tick.stop();
        state.ResumeTiming();
        if (form.ImportedCount != count) {
            state.SkipWithError("not every QSO was imported");
            return;
        }
    }
    // A rate of the wall time (UseRealTime): the rows are written on another
    // thread, so the main thread's CPU time would overstate it.
    state.counters["QSO/s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["gui_pause_ms"] = longestPause;
    // The GUI thread's share of the work: what a second thread can take off it.
    state.counters["gui_cpu_s"] = guiCpu / double(state.iterations());
    state.counters["gui_cpu_us_per_qso"] = guiCpu * 1e6 / (double(count) * double(state.iterations()));
    // HAVRIK_BENCH_NO_FLOORS: the import alone, for a profile.
    if (qEnvironmentVariableIsSet("HAVRIK_BENCH_NO_FLOORS"))
        return;
    // The floors, on the rows this import gave.
    const QString columns = dmSqlImpExp->ImportColumnList();
    TRowStore rows;
    rows.Read(columns);
    Exec("DELETE FROM havrik_main");
    state.counters["floor_kept_s"] = Floor(rows, columns, fkIndexesKept);
    state.counters["floor_after_s"] = Floor(rows, columns, fkIndexesAfter);
    state.counters["floor_table_s"] = Floor(rows, columns, fkTableAlone);
}

void BM_Import(benchmark::State &state)
{
    Import(state, false);
}
// "ADIF file contains more than 10 000 QSO" ticked.
void BM_ImportLotOfQso(benchmark::State &state)
{
    Import(state, true);
}

// The tag reader alone over the generated file; damaged: every record also
// holds a value with "<br>" and "<73>" in it under a length that runs into
// the next field.
void ReadTags(benchmark::State &state, bool damaged)
{
    TBenchDataSide side;
    QFile f(GeneratedFile(*side.Utils, static_cast<int>(state.range(0))));
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    QByteArray text = f.readAll();
    if (damaged)
        text.replace("<EOR>", "<NOTES:19>tnx <br> fb <73><RST_SENT:3>599 <EOR>");
    qint64 tags = 0;
    for (auto _ : state) {
        TAdifReader reader(text);
        QByteArray name, value;
        while (reader.NextTag(name, value))
            ++tags;
    }
    benchmark::DoNotOptimize(tags);
    state.SetBytesProcessed(text.size() * state.iterations());
    state.counters["tags/s"] = benchmark::Counter(double(tags), benchmark::Counter::kIsRate);
}
void BM_ReadGeneratedFile(benchmark::State &state)
{
    ReadTags(state, false);
}
void BM_ReadDamagedFile(benchmark::State &state)
{
    ReadTags(state, true);
}

BENCHMARK(BM_ReadGeneratedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ReadDamagedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(1000000);
BENCHMARK(BM_ImportLotOfQso)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ImportLotOfQso)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(1000000);

} // namespace

int main(int argc, char **argv)
{
    return RunWindowBenchmarks(argc, argv, mrNo);
}
