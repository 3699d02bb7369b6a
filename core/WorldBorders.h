#pragma once
// World maps drawn from the shipped coastlines and country borders
// (share/havrik/world_borders.txt, built into the program).
#include <QColor>
#include <QImage>

struct WorldMapColors {
    QColor sea;
    QColor land;
    QColor border;
};

// Equirectangular picture: x = (lon + 180) * (width - 1) / 360,
// y = (90 - lat) * (height - 1) / 180. Raises EHavrikError when the built-in
// border data cannot be read.
QImage RenderWorldMap(int width, int height, const WorldMapColors &colors);

// The 721 x 361 picture of the worked-grid map (two pixels a degree):
// white sea and land, grey borders.
QImage WorldBordersPicture();

// The day picture of the grayline map.
WorldMapColors GraylineMapColors();
