// The rebuild of club numbers: one club of 20,000 members over a generated
// 200,000-QSO SQLite log, with a store text.
#include "bench/BenchDataSide.h"
#include "bench/BenchWindowsMain.h"
#include "core/MyIni.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/frmRebuildMembStat.h"
#include "tests/exchange/GeneratedLog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <benchmark/benchmark.h>

namespace {

// Times a click on the start button of the club rebuild window and checks that the rebuild
// finished. The setup writes QSOs and club members in one transaction, then stores the club's
// settings and loads them. Each pass empties the award column and opens a new window with the
// clock stopped, so every rebuild starts from the same data.
constexpr int cQsos = 200000;
constexpr int cMembers = 20000;

void BM_RebuildOneClub(benchmark::State &state)
{
    TBenchDataSide side;
    side.Dm->PrepareCommonDatabase();
    side.Dm->OpenLog(1);
    {
        TSQLTransaction t;
        t.SetDatabase(side.Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(side.Dm->MainCon, &t, cQsos);
        TBatchInsert members(side.Dm->MainCon, &t, QStringLiteral("club1"),
                             QStringLiteral("club_nr,clubcall,fromdate,todate"));
        QSet<QString> calls;
        // The loop ends on the number of different calls, so the generator must be able to supply
        // 20,000 of them. A repeated call is skipped and uses no number: the first call gets 1, a
        // repeat gets none, the next new call gets 2.
        for (int i = 0; calls.size() < cMembers; ++i) {
            const QString call = GeneratedQso(i).Call;
            if (calls.contains(call))
                continue;
            calls.insert(call);
            members.AddRow(QStringLiteral("'%1',%2,'2000-01-01','2030-12-31'").arg(calls.size()).arg(QuoteSqlString(call)));
        }
        // Writes the rows still held in the batch; this has to come before the commit to be part
        // of the transaction.
        members.Flush();
        t.Commit();
    }
    side.Dm->MainCon->ExecuteDirect(QStringLiteral("UPDATE havrik_main SET idcall = callsign"));
    // The three entries are written before LoadClubSettings runs, so that it finds the club.
    ConfigIni->WriteString(QStringLiteral("Clubs"), QStringLiteral("First"), QStringLiteral("BC;Bench club"));
    ConfigIni->WriteString(QStringLiteral("FirstClub"), QStringLiteral("StoreFields"), QStringLiteral("award"));
    ConfigIni->WriteString(QStringLiteral("FirstClub"), QStringLiteral("StoreText"), QStringLiteral("%s #%n"));
    side.Dm->LoadClubSettings();
    for (auto _ : state) {
        state.PauseTiming();
        side.Dm->MainCon->ExecuteDirect(QStringLiteral("UPDATE havrik_main SET award = ''"));
        TfrmRebuildMembStat window;
        window.show();
        window.findChild<QCheckBox *>(QStringLiteral("chkRebClub1"))->setChecked(true);
        state.ResumeTiming();
        window.findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
        state.PauseTiming();
        // Visibility is asked relative to the window, so the answer does not depend on the window
        // itself being on screen.
        if (!window.findChild<QLabel *>(QStringLiteral("lblDone1"))->isVisibleTo(&window)) {
            state.SkipWithError("the rebuild failed");
            break;
        }
        state.ResumeTiming();
    }
    // Three passes make 600,000 QSOs, which the library divides by the elapsed time.
    state.counters["QSOs/s"] = benchmark::Counter(double(cQsos) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RebuildOneClub)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunWindowBenchmarks(argc, argv, mrNo);
}
