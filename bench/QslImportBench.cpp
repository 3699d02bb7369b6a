// The LoTW report import: a generated 10,000-record report matched against
// a generated 200,000-QSO SQLite log in the job window, every record
// meeting a QSO not yet confirmed; and a report whose last record has no
// end, from 16 KB to 4 MB, whose time must grow with its size alone.
#include "bench/BenchDataSide.h"
#include "bench/BenchWindowsMain.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/QslImportThread.h"
#include "qsl/frmImportProgress.h"
#include "tests/exchange/GeneratedLog.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int cQsos = 200000;
constexpr int cRecords = 10000;

QByteArray Field(const char *tag, const QString &value)
{
    const QByteArray v = value.toUtf8();
    return "<" + QByteArray(tag) + ":" + QByteArray::number(v.size()) + ">" + v + "\n";
}

QByteArray GeneratedReport()
{
    QByteArray out = "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n";
    for (int k = 0; k < cRecords; ++k) {
        const TGeneratedQso q = GeneratedQso(k * (cQsos / cRecords));
        out += Field("APP_LoTW_OWNCALL", QStringLiteral("OK1XYZ")) + Field("CALL", q.Call) + Field("BAND", q.Band)
               + Field("MODE", q.Mode) + Field("QSO_DATE", QString(q.Date).remove(QLatin1Char('-')))
               + Field("TIME_ON", QString(q.TimeOn).remove(QLatin1Char(':')) + QStringLiteral("00"))
               + Field("QSL_RCVD", QStringLiteral("Y")) + Field("QSLRDATE", QStringLiteral("20250110"))
               + Field("CQZ", QStringLiteral("15")) + Field("ITUZ", QStringLiteral("28")) + "<eor>\n\n";
    }
    return out;
}

void BM_LotwReportImport(benchmark::State &state)
{
    TBenchDataSide side;
    side.Dm->PrepareCommonDatabase();
    side.Dm->OpenLog(1);
    {
        TSQLTransaction t;
        t.SetDatabase(side.Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(side.Dm->MainCon, &t, cQsos);
        t.Commit();
    }
    side.Utils->LoadModeConversionFiles(true);
    const QString path = side.Dir.filePath(QStringLiteral("lotw.adi"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(GeneratedReport());
    }
    for (auto _ : state) {
        state.PauseTiming();
        side.Dm->MainCon->ExecuteDirect(QStringLiteral("UPDATE havrik_main SET lotw_qslr = ''"));
        // The reset's pages go into the file here, not at the import's first commit.
        side.Dm->MainCon->ExecuteDirect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        TfrmImportProgress window;
        window.ImportType = 3;
        window.FileName = path;
        window.LotwShowNew = true;
        state.ResumeTiming();
        window.exec();
        if (!window.LotwDone || window.LotwNewQsos.size() != cRecords) {
            state.SkipWithError("not every record was matched");
            break;
        }
    }
    state.counters["records/s"] =
        benchmark::Counter(double(cRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
    // The phases of the last run, and the floor the commits set.
    const TReportImportPhases &p = TQslImportThread::LastPhases;
    state.counters["read_ms"] = double(p.ReadNs) / 1e6;
    state.counters["match_ms"] = double(p.MatchNs) / 1e6;
    state.counters["update_ms"] = double(p.UpdateNs) / 1e6;
    state.counters["commit_ms"] = double(p.CommitNs) / 1e6;
    state.counters["commits"] = p.Commits;
    state.counters["floor_records/s"] = p.CommitNs > 0 ? double(cRecords) * 1e9 / double(p.CommitNs) : 0.0;
}
// The GUI thread waits in the window while the worker imports: wall-clock time.
BENCHMARK(BM_LotwReportImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Ten good records, then one record of about size bytes without "<EOR>".
QByteArray ReportWithOpenTail(qsizetype size)
{
    QByteArray out = "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n";
    for (int k = 0; k < 10; ++k) {
        const TGeneratedQso q = GeneratedQso(k);
        out += Field("CALL", q.Call) + Field("BAND", q.Band) + Field("MODE", q.Mode)
               + Field("QSO_DATE", QString(q.Date).remove(QLatin1Char('-')))
               + Field("TIME_ON", QString(q.TimeOn).remove(QLatin1Char(':'))) + Field("QSL_RCVD", QStringLiteral("Y"))
               + "<eor>\n";
    }
    const qsizetype start = out.size();
    out += Field("CALL", QStringLiteral("K1BAD"));
    while (out.size() - start < size)
        out += Field("APP_LoTW_RXQSL", QStringLiteral("2025-01-10 10:00:00"))
               + Field("COMMENT", QStringLiteral("<br> 73 <tnx>"));
    return out;
}

void BM_ReportRecordWithoutEnd(benchmark::State &state)
{
    static TBenchDataSide *side = [] {
        auto *s = new TBenchDataSide;
        s->Dm->PrepareCommonDatabase();
        s->Dm->OpenLog(1);
        TSQLTransaction t;
        t.SetDatabase(s->Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(s->Dm->MainCon, &t, 10);
        t.Commit();
        s->Utils->LoadModeConversionFiles(true);
        return s;
    }();
    const qsizetype size = qsizetype(state.range(0));
    const QString path = side->Dir.filePath(QStringLiteral("tail.adi"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(ReportWithOpenTail(size));
    }
    for (auto _ : state) {
        TfrmImportProgress window;
        window.ImportType = 3;
        window.FileName = path;
        window.exec();
        if (!window.LotwDone) {
            state.SkipWithError("the import did not end as done");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(qint64(state.iterations()) * size);
}
BENCHMARK(BM_ReportRecordWithoutEnd)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    // The note on the open tail is expected at every run.
    return RunWindowBenchmarks(argc, argv, mrNo,
                               [](const QString &text) { return text.contains(QLatin1String("no complete record")); });
}
