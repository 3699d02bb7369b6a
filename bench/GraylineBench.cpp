// Speed of the grayline map on a 2048 x 1024 picture: a new minute (the
// terminator and the rebuild of the shaded picture, with the draw), and a
// repaint within the same minute (the draw alone).
#include "spots/GraylineMap.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QImage Picture()
{
    QImage image(2048, 1024, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

void BM_NewMinute(benchmark::State &state)
{
    TGraylineMap map(Picture());
    QImage target(2048, 1024, QImage::Format_RGB32);
    QDateTime t(QDate(2026, 12, 21), QTime(6, 0), Qt::UTC);
    for (auto _ : state) {
        t = t.addSecs(60);
        map.CalcTerminator(t);
        QPainter painter(&target);
        map.DrawMap(0, 0, 0, 0, painter);
    }
}
BENCHMARK(BM_NewMinute)->Unit(benchmark::kMillisecond);

void BM_RepaintSameMinute(benchmark::State &state)
{
    TGraylineMap map(Picture());
    QImage target(2048, 1024, QImage::Format_RGB32);
    const QDateTime t(QDate(2026, 12, 21), QTime(6, 0), Qt::UTC);
    map.CalcTerminator(t);
    for (auto _ : state) {
        map.CalcTerminator(t.addSecs(20));
        QPainter painter(&target);
        map.DrawMap(0, 0, 0, 0, painter);
    }
}
BENCHMARK(BM_RepaintSameMinute)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
