// The ADIF export of a generated 200,000-QSO SQLite log through the export
// window's job, with the default columns and with every column.
#include "bench/BenchDataSide.h"
#include "bench/BenchWindowsMain.h"
#include "data/dmDXCC.h"
#include "exchange/ExportColumns.h"
#include "exchange/frmExportProgress.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"
#include "tests/exchange/GeneratedLog.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>


namespace {

constexpr int cQsos = 200000;

struct TExportLog : TBenchDataSide
{
    TdmDXCC Dxcc;
    QString Target;

    TExportLog()
    {
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(Dm->MainCon, &t, cQsos);
        t.Commit();
        // Values for the columns the generated log leaves empty.
        Dm->MainCon->ExecuteDirect(QStringLiteral(
            "UPDATE havrik_main SET loc = 'JO70FD', my_loc = 'JN79XA', pwr = '100 W', cont = 'EU', itu = 28, "
            "waz = 14, profile = 1, operator = 'OK1XYZ', iota = 'EU-005', state = 'BY', county = 'Bavaria', "
            "lotw_qsls = 'Y', lotw_qslsdate = '2025-01-10', lotw_qslr = 'L', eqsl_qsl_sent = 'Y', "
            "contestname = 'CQ-WW-CW', stx = '12', srx = '345', dok = 'B01'"));
        Dm->MainCon->ExecuteDirect(QStringLiteral(
            "INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (1, 'JN79XA', 'Brno', 'IC-7300', '', 1)"));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("OK1XYZ"));
        Target = Dir.filePath(QStringLiteral("export.adi"));
    }

    void Export(benchmark::State &state)
    {
        for (auto _ : state) {
            TfrmExportProgress window;
            window.FileName = Target;
            window.tmrExportTimer();
            if (window.result() != QDialog::Accepted) {
                state.SkipWithError("the export failed");
                break;
            }
        }
        state.counters["QSO/s"] = benchmark::Counter(double(cQsos) * double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["MB"] = double(QFileInfo(Target).size()) / 1e6;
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
BENCHMARK(BM_ExportDefaultColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportAllColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The completion message is answered at once; the log is made first.
    return RunWindowBenchmarks(
        argc, argv, mrOK, [](const QString &text) { return text.startsWith(QLatin1String("Export complete.")); },
        [] { Log(); });
}
