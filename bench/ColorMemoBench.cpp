// Speed of the coloured memo panel: filling it to its 100,000 lines with
// repainting suspended, and one display call (suspend, AddLine, resume) on
// a panel that holds about 1,000 lines against one that holds about 100,000.
#include "spots/colorMemo.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QString Spot = QStringLiteral("DX de XX9XX:     14025.0  YY1YY        cq test                        1234Z");

void Fill(TcolorMemo &memo, int lines)
{
    memo.Clear();
    memo.DisableAutoRepaint(true);
    for (int i = 0; i < lines; ++i)
        memo.AddLine(Spot, clWindowText, clWindow, i);
    memo.DisableAutoRepaint(false);
}

void BM_Fill100000Suspended(benchmark::State &state)
{
    TcolorMemo memo;
    memo.resize(800, 600);
    memo.AutoScroll = true;
    for (auto _ : state)
        Fill(memo, 100000);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Fill100000Suspended)->Unit(benchmark::kMillisecond);

// One line added the way the cluster window adds a spot, while the panel
// holds between range(0) and range(0) + 1,000 lines: 1,000 iterations, so
// the panel is filled once per run.
void BM_AddLineAt(benchmark::State &state)
{
    const int from = int(state.range(0));
    TcolorMemo memo;
    memo.resize(800, 600);
    memo.AutoScroll = true;
    Fill(memo, from);
    for (auto _ : state) {
        memo.DisableAutoRepaint(true);
        benchmark::DoNotOptimize(memo.AddLine(Spot, clWindowText, clWindow, 0));
        memo.DisableAutoRepaint(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLineAt)->Arg(1000)->Arg(99000)->Iterations(1000)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
