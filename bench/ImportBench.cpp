// The ADIF import of a generated 100,000-QSO file into an empty SQLite log,
// with and without the duplicate check, the statistics refresh included.
#include "bench/BenchDataSide.h"
#include "bench/BenchWindowsMain.h"
#include "data/dmDXCC.h"
#include "platform/db/SQLConnection.h"
#include "exchange/frmAdifImport.h"
#include "platform/ui/MessageDlg.h"
#include "tests/exchange/GeneratedLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <iostream>

namespace {

constexpr int cQsos = 100000;

void ImportFile(benchmark::State &state, bool duplicateCheck, bool dropIndexes = false)
{
    TBenchDataSide side;
    TdmDXCC dxcc;
    side.Dm->UserHomeDir = side.Dir.path() + QLatin1Char('/');
    side.Dm->PrepareCommonDatabase();
    side.Dm->OpenLog(1);
    const QString path = side.Dir.filePath(QStringLiteral("generated.adi"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(GeneratedAdif(*side.Utils, cQsos));
    }
    for (auto _ : state) {
        state.PauseTiming();
        side.Dm->MainCon->ExecuteDirect(QStringLiteral("DELETE FROM havrik_main"));
        TfrmAdifImport form;
        form.findChild<QCheckBox *>(QStringLiteral("chkNoCheckOnDuplicates"))->setChecked(!duplicateCheck);
        form.findChild<QCheckBox *>(QStringLiteral("chkLotOfQSO"))->setChecked(dropIndexes);
        form.findChild<QLabel *>(QStringLiteral("lblFileName"))->setText(path);
        state.ResumeTiming();
        form.findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
        if (form.ImportedCount != cQsos) {
            state.SkipWithError("not every QSO was imported");
            break;
        }
    }
    state.counters["QSO/s"] = benchmark::Counter(double(cQsos) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImportWithDuplicateCheck(benchmark::State &state)
{
    ImportFile(state, true);
}
void BM_ImportWithoutDuplicateCheck(benchmark::State &state)
{
    ImportFile(state, false);
}
// "ADIF file contains more than 10 000 QSO": indexes dropped, built after.
void BM_ImportWithDuplicateCheckIndexesRebuilt(benchmark::State &state)
{
    ImportFile(state, true, true);
}
// The tag reader alone over the generated file; damaged: every record also
// holds a value with "<br>" and "<73>" in it under a length that runs into
// the next field.
void ReadTags(benchmark::State &state, bool damaged)
{
    TBenchDataSide side;
    QByteArray text = GeneratedAdif(*side.Utils, cQsos);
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
BENCHMARK(BM_ReadGeneratedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDamagedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithDuplicateCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportWithoutDuplicateCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportWithDuplicateCheckIndexesRebuilt)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunWindowBenchmarks(argc, argv, mrNo);
}
