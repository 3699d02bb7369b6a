// The ADIF export of generated SQLite logs of 10,000, 100,000 and 1,000,000
// QSOs through the export window's job, with the default columns and with
// every column; beside it the floor: the same default columns of the same
// view read by a plain SQLite loop and written as ADIF fields in big blocks,
// without and with the sync and rename that end the window's job. The
// window's phases (query, fetch, formatting, writes, sync) are counters,
// averaged over the runs, beside the longest pause of the GUI thread.
#include "bench/BenchDataSide.h"
#include "bench/BenchLogCache.h"
#include "bench/BenchWindowsMain.h"
#include "data/dmDXCC.h"
#include "exchange/ExportColumns.h"
#include "exchange/frmExportProgress.h"
#include "platform/db/SQLConnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

struct TExportLog : TBenchDataSide
{
    TdmDXCC Dxcc;
    QString Target;
    int OpenSize = 0;

    TExportLog()
    {
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        Dm->MainCon->ExecuteDirect(QStringLiteral(
            "INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (1, 'JN79XA', 'Brno', 'IC-7300', '', 1)"));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("OK1XYZ"));
        Target = Dir.filePath(QStringLiteral("export.adi"));
    }

    void Open(int qsos)
    {
        if (OpenSize == qsos)
            return;
        OpenCachedLog(*Dm, QStringLiteral("export-%1-v1.havrik").arg(qsos), [&] {
            FillGeneratedQsos(Dm->MainCon, qsos);
            // Values for the columns the generated log leaves empty.
            Dm->MainCon->ExecuteDirect(QStringLiteral(
                "UPDATE havrik_main SET loc = 'JO70FD', my_loc = 'JN79XA', pwr = '100 W', cont = 'EU', itu = 28, "
                "waz = 14, profile = 1, operator = 'OK1XYZ', iota = 'EU-005', state = 'BY', county = 'Bavaria', "
                "lotw_qsls = 'Y', lotw_qslsdate = '2025-01-10', lotw_qslr = 'L', eqsl_qsl_sent = 'Y', "
                "contestname = 'CQ-WW-CW', stx = '12', srx = '345', dok = 'B01'"));
        });
        OpenSize = qsos;
    }

    void Export(benchmark::State &state)
    {
        const int qsos = int(state.range(0));
        Open(qsos);
        TExportPhases sum;
        // The longest time the GUI thread handled no events, over the runs:
        // a 1 ms timer notes each gap between its beats.
        QElapsedTimer sinceBeat;
        qint64 longestPauseNs = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout,
                         [&] { longestPauseNs = std::max(longestPauseNs, sinceBeat.nsecsElapsed()), sinceBeat.start(); });
        for (auto _ : state) {
            TfrmExportProgress window;
            window.FileName = Target;
            sinceBeat.start();
            beat.start();
            window.tmrExportTimer();
            longestPauseNs = std::max(longestPauseNs, sinceBeat.nsecsElapsed());
            beat.stop();
            if (window.result() != QDialog::Accepted) {
                state.SkipWithError("the export failed");
                break;
            }
            const TExportPhases &p = TfrmExportProgress::LastPhases;
            sum.QueryNs += p.QueryNs;
            sum.FetchNs += p.FetchNs;
            sum.FormatNs += p.FormatNs;
            sum.WriteNs += p.WriteNs;
            sum.SyncNs += p.SyncNs;
        }
        state.counters["QSO/s"] = benchmark::Counter(double(qsos) * double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["MB"] = double(QFileInfo(Target).size()) / 1e6;
        // The phases, averaged over the runs.
        const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1e6;
        state.counters["query_ms"] = double(sum.QueryNs) / runs;
        state.counters["fetch_ms"] = double(sum.FetchNs) / runs;
        state.counters["format_ms"] = double(sum.FormatNs) / runs;
        state.counters["write_ms"] = double(sum.WriteNs) / runs;
        state.counters["sync_ms"] = double(sum.SyncNs) / runs;
        state.counters["gui_pause_ms"] = double(longestPauseNs) / 1e6;
        state.SetComplexityN(qsos);
    }
};

TExportLog &Log()
{
    static TExportLog log;
    return log;
}

void BM_ExportDefaultColumns(benchmark::State &state)
{
    ConfigIni->EraseSection(QLatin1String(cExportSection));
    Log().Export(state);
}
void BM_ExportAllColumns(benchmark::State &state)
{
    for (const TExportColumnDef &def : ExportColumnDefs)
        ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(def.Key), true);
    Log().Export(state);
}

// The floor of the default columns: a plain loop over the same view, each
// column written as "<NAME:length>value", the file written in 64 KiB blocks.
// Synced, the file goes under a temporary name, is synced to the disk and
// renamed into place, as the export window's file is.
void ExportFloor(benchmark::State &state, bool synced)
{
    const int qsos = int(state.range(0));
    Log().Open(qsos);
    const QByteArray file = Log().Dm->SqliteFile.toUtf8();
    const QByteArray target = (Log().Target + QStringLiteral(".floor")).toUtf8();
    const QByteArray part = target + ".part";
    static const char *const names[] = {"QSO_DATE", "TIME_ON", "CALL", "MODE", "FREQ", "RST_SENT",
                                        "RST_RCVD", "NAME", "QTH", "QSL_SENT", "QSL_RCVD", "QSL_VIA"};
    qint64 queryNs = 0, syncNs = 0; // summed over the runs
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT qsodate,time_on,callsign,mode,freq,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via "
                           "FROM view_havrik_main_by_qsodate",
                           -1, &stmt, nullptr);
        FILE *out = std::fopen((synced ? part : target).constData(), "wb");
        std::string buffer;
        buffer.reserve(70000);
        char number[16];
        int rc = sqlite3_step(stmt);
        queryNs += clock.nsecsElapsed();
        for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
            for (int i = 0; i < 12; ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                const int size = sqlite3_column_bytes(stmt, i);
                buffer += '<';
                buffer += names[i];
                buffer += ':';
                buffer.append(number, size_t(std::snprintf(number, sizeof number, "%d", size)));
                buffer += '>';
                if (text)
                    buffer.append(text, size_t(size));
            }
            buffer += "\r\n<EOR>\r\n";
            if (buffer.size() >= 65536) {
                std::fwrite(buffer.data(), 1, buffer.size(), out);
                buffer.clear();
            }
        }
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        if (synced) {
            clock.start();
            std::fflush(out);
            ::fsync(fileno(out));
            std::fclose(out);
            std::rename(part.constData(), target.constData());
            syncNs += clock.nsecsElapsed();
        } else {
            std::fclose(out);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    state.counters["QSO/s"] = benchmark::Counter(double(qsos) * double(state.iterations()), benchmark::Counter::kIsRate);
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1e6;
    state.counters["query_ms"] = double(queryNs) / runs;
    if (synced)
        state.counters["sync_ms"] = double(syncNs) / runs;
    state.SetComplexityN(qsos);
}
void BM_ExportFloorDefaultColumns(benchmark::State &state)
{
    ExportFloor(state, false);
}
void BM_ExportFloorDefaultColumnsSynced(benchmark::State &state)
{
    ExportFloor(state, true);
}

// The three log sizes, the floor beside each.
BENCHMARK(BM_ExportFloorDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Iterations(10);
BENCHMARK(BM_ExportFloorDefaultColumnsSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Iterations(10);
BENCHMARK(BM_ExportDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Iterations(10);
BENCHMARK(BM_ExportAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10000)->Iterations(10);
BENCHMARK(BM_ExportFloorDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(5);
BENCHMARK(BM_ExportFloorDefaultColumnsSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(5);
BENCHMARK(BM_ExportDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(5);
BENCHMARK(BM_ExportAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(3);
BENCHMARK(BM_ExportFloorDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000000)->Iterations(2);
BENCHMARK(BM_ExportFloorDefaultColumnsSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000000)->Iterations(2);
BENCHMARK(BM_ExportDefaultColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000000)->Iterations(2);
BENCHMARK(BM_ExportAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000000)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The completion message is answered at once; the log is made first.
    return RunWindowBenchmarks(
        argc, argv, mrOK, [](const QString &text) { return text.startsWith(QLatin1String("Export complete.")); },
        [] { Log(); });
}
