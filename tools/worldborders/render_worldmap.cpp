// Writes the grayline day picture from the built-in world borders, so the
// share folder needs no committed bitmap.
#include "core/WorldBorders.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: havrik_worldmap <grayline.bmp>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    try {
        QDir().mkpath(QFileInfo(out).absolutePath());
        const QImage img = RenderWorldMap(1024, 512, GraylineMapColors()).convertToFormat(QImage::Format_RGB888);
        if (!img.save(out)) { // the format follows the extension
            std::fprintf(stderr, "havrik_worldmap: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "havrik_worldmap: %s\n", e.what());
        return 1;
    }
    return 0;
}
