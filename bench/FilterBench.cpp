// The log filter on generated SQLite logs of 10,000, 100,000, 200,000 and
// 1,000,000 QSOs: a two-criterion filter (callsign containing "DL", mode
// CW) built, applied to the log window's list and its result opened to the
// last row, with the counters; the list alone; the window's follow-up QSO
// count alone, and beside it its floor: the same rows counted by a plain
// SQLite statement on the table.
#include "bench/BenchCachedLog.h"
#include "bench/BenchLogWindow.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "logging/FilterCriteria.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"

#include <QApplication>
#include <QDate>
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <random>

namespace {

const char *const cModes[] = {"CW", "SSB", "FT8", "RTTY"};
const char *const cPrefixes[] = {"DL", "OK", "K", "JA", "G", "F", "SP", "I"};

struct TBenchLog : TBenchLogWindow
{
    void Open(int qsos)
    {
        if (OpenSize == qsos)
            return;
        std::mt19937 rng(4711);
        OpenGeneratedLog(*Dm, QStringLiteral("filter-%1-v1.havrik").arg(qsos), qsos,
                         QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, "
                                        "mode, rst_s, rst_r, adif) VALUES "),
                         [&](int) {
                             const QString date = BenchQsoDate(rng, 18250);
                             const QString call = BenchRandomCall(rng);
                             return QStringLiteral("(%1,'10:00','10:01',%2,14.025,'20M',%3,'599','599',230)")
                                 .arg(QuoteSqlString(date), QuoteSqlString(call),
                                      QuoteSqlString(QLatin1String(cModes[rng() % 4])));
                         });
        OpenSize = qsos;
    }
};

TBenchLog *Log = nullptr;

TFilterResult TwoCriterionFilter()
{
    TFilterInput input;
    input.Call = QStringLiteral("DL");
    input.Mode = QStringLiteral("CW");
    return BuildFilter(input);
}

// Builds the filter, reopens the list on it and goes to its last row, as
// the dialog's OK does; with counters, as the log window then shows them.
void RunFilter(benchmark::State &state, bool counters)
{
    Log->Open(int(state.range(0)));
    for (auto _ : state) {
        const TFilterResult result = TwoCriterionFilter();
        dmData->SetFilterParts(result.Where, result.GroupBy, result.OrderBy);
        Log->Window->ReloadList(dmData->FilterSql);
        dmData->qHAVRIK->Last();
        if (counters)
            Log->Window->ApplyFilter();
        benchmark::DoNotOptimize(dmData->qHAVRIK->RecordCount());
    }
    state.counters["rows"] = double(dmData->qHAVRIK->RecordCount());
    state.SetComplexityN(state.range(0));
}

void BM_TwoCriterionFilter(benchmark::State &state) { RunFilter(state, true); }

// The statement and the opened result alone.
void BM_TwoCriterionFilterOpenOnly(benchmark::State &state) { RunFilter(state, false); }

// The QSO count the log window shows once the filter is applied.
void BM_TwoCriterionFilterCount(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    const TFilterResult result = TwoCriterionFilter();
    dmData->SetFilterParts(result.Where, result.GroupBy, result.OrderBy);
    Log->Window->ReloadList(dmData->FilterSql);
    dmData->IsFilter = true;
    int count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = dmData->GetQSOCount());
    dmData->IsFilter = false;
    state.counters["rows"] = double(count);
    state.SetComplexityN(state.range(0));
}

// The count's floor: the filter's rows counted by a plain statement on the
// table, through the same SQLite library.
void BM_TwoCriterionFilterCountFloor(benchmark::State &state)
{
    Log->Open(int(state.range(0)));
    const QByteArray file = dmData->SqliteFile.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM havrik_main WHERE callsign LIKE '%DL%' AND mode = 'CW'",
                       -1, &stmt, nullptr);
    int count = 0;
    for (auto _ : state) {
        sqlite3_reset(stmt);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["rows"] = double(count);
    state.SetComplexityN(state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAtLogSizes({{"BM_TwoCriterionFilter", BM_TwoCriterionFilter},
                        {"BM_TwoCriterionFilterOpenOnly", BM_TwoCriterionFilterOpenOnly},
                        {"BM_TwoCriterionFilterCount", BM_TwoCriterionFilterCount},
                        {"BM_TwoCriterionFilterCountFloor", BM_TwoCriterionFilterCountFloor}},
                       benchmark::kMillisecond, 0, 3);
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
