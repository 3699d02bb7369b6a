// Auto mark QSL on generated SQLite logs of 10,000, 100,000, 200,000 and
// 1,000,000 QSOs: one pass over a filter of 5,000 QSOs with "First QSO" and
// "First band QSO" ticked, each row looked up against the rest of the log.
#include "bench/BenchCachedLog.h"
#include "bench/BenchLogWindow.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/frmMain.h"
#include "logging/frmMarkQSL.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times one press of the QSL-marking dialog's apply button, with two boxes ticked, over a filtered
// list in logs of different sizes. main registers the benchmark, builds one TBenchLog and
// publishes it through Log, so the window and database are shared by every run. A run opens the
// log of its size and sets the filter once; then, with the clock stopped, each pass clears the old
// marks, reloads the list and prepares a new dialog before the timed click.
const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};
const char *const cBands[] = {"20M", "40M", "15M", "10M"};
const char *const cPrefixes[] = {"DL", "OK", "K", "JA", "G", "F", "SP", "I"};

struct TBenchLog : TBenchLogWindow
{
    // The library may call a benchmark function several times for one size, so a log that is
    // already open is kept and its generation is not repeated.
    void Open(int qsos)
    {
        if (OpenSize == qsos)
            return;
        std::mt19937 rng(4711);
        OpenGeneratedLog(*Dm, QStringLiteral("markqsl-%1-v1.havrik").arg(qsos), qsos,
                         QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                        "mode, rst_s, rst_r, adif, qsl_s) VALUES "),
                         [&](int) {
                             const QString date = BenchQsoDate(rng, 18250);
                             const QString call = BenchRandomCall(rng);
                             // Rows start with qsl_s empty, the same state ClearMarks restores.
                             // The modulus 4 for bands and modes is the length of each array and
                             // must change with it.
                             return QStringLiteral("(%1,'10:00','10:01',%2,14.025,%3,%4,'599','599',230,'')")
                                 .arg(QuoteSqlString(date), QuoteSqlString(call),
                                      QuoteSqlString(QLatin1String(cBands[rng() % 4])),
                                      QuoteSqlString(QLatin1String(cModes[rng() % 4])));
                         });
        OpenSize = qsos;
    }
};

TBenchLog *Log = nullptr;

// Undoes a pass by emptying the 'SB' marks and leaves other qsl_s values alone. It commits its own
// transaction, so the list reloaded next reads cleared rows.
void ClearMarks()
{
    TSQLTransaction t;
    t.SetDatabase(dmData->MainCon);
    TSQLQuery q;
    q.SetDatabase(dmData->MainCon);
    q.SetTransaction(&t);
    t.StartTransaction();
    q.SetSQL(QStringLiteral("UPDATE havrik_main SET qsl_s = '' WHERE qsl_s = 'SB'"));
    q.ExecSQL();
    t.Commit();
}

void BM_AutoMarkQslOver5000Qsos(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    // The bound on the id keeps the filtered set equally large at each log size, so growth in time
    // comes from the rest of the log. FilterSql is read in the loop, after this.
    dmData->SetFilterParts(QStringLiteral("id_havrik_main <= 5000"), QString(), QString());
    dmData->IsFilter = true;
    int marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearMarks();
        Log->Window->ReloadList(dmData->FilterSql);
        TfrmMarkQSL dialog(Log->Window.get());
        dialog.FormShow();
        // The boxes are picked by their position in Checks(), so reordering them in the dialog
        // changes what is measured.
        dialog.Checks()[0]->setChecked(true);
        dialog.Checks()[1]->setChecked(true);
        state.ResumeTiming();
        dialog.btnApplyClick();
        marked += 1;
    }
    benchmark::DoNotOptimize(marked);
    const QString marks = QStringLiteral("SELECT * FROM havrik_main WHERE qsl_s = 'SB'");
    // The marks of the last pass are still in the table, because clearing happens at the start of
    // a pass. A count of 0 would show that nothing was marked.
    state.counters["marked"] = double(dmSqlQso->CountQsos(marks));
    state.SetComplexityN(state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // first. A value from the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAtLogSizes({{"BM_AutoMarkQslOver5000Qsos", BM_AutoMarkQslOver5000Qsos}}, benchmark::kMillisecond, 3, 3);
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
