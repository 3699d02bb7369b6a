/*
 * Turns a text resource of coastlines and borders into map pictures. The resource is parsed and
 * checked once into arcs (lines of points) and rings (closed shapes named as lists of arc
 * numbers), which later drawing shares read-only. Rendering fills the rings as land first and then
 * strokes the arcs over them, so borders stay visible. Both passes make longitudes continuous and
 * draw three copies a world apart, which covers shapes that cross the date line.
 */
#include "core/WorldBorders.h"

#include "platform/HavrikError.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <QTransform>

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

// Whole hundredths keep the summed steps of an arc exact; 18000 is 180 degrees east.
struct TPoint {
    int lon; // hundredths of a degree
    int lat;
};

// Rings name arcs instead of holding points, so neighbours can share one line. The -1-k form lets
// arc 0 be reversed too: it is written -1, as 0 has no negative.
struct TBorders {
    std::vector<std::vector<TPoint>> arcs;
    std::vector<std::vector<int>> rings; // arc numbers, -1-k for arc k reversed
};

std::vector<int> ReadInts(const QString &line)
{
    std::vector<int> values;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    values.reserve(static_cast<size_t>(words.size()));
    for (const QString &w : words) {
        bool ok = false;
        values.push_back(w.toInt(&ok));
        if (!ok)
            throw EHavrikError(QStringLiteral("The built-in world borders are damaged."));
    }
    return values;
}

// The data comes in sections: a header with a letter and a count, such as "A 120", then that many
// lines of integers. Blank lines and "#" lines do not count.
TBorders LoadBorders()
{
    QFile file(QStringLiteral(":/havrik/world_borders.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EHavrikError(QStringLiteral("The built-in world borders are missing."));
    QTextStream in(&file);
    TBorders b;
    char section = 0;
    qsizetype left = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (left == 0) {
            section = line.at(0).toLatin1();
            left = line.mid(2).toLongLong();
            continue;
        }
        --left;
        std::vector<int> v = ReadInts(line);
        if (section == 'A') {
            if (v.size() < 4 || v.size() % 2)
                throw EHavrikError(QStringLiteral("The built-in world borders are damaged."));
            std::vector<TPoint> arc;
            arc.reserve(v.size() / 2);
            // The first pair is a position, later pairs are steps from the point before: "100 200
            // 5 -3" gives (100, 200) and (105, 197).
            TPoint p{v[0], v[1]};
            arc.push_back(p);
            for (size_t i = 2; i < v.size(); i += 2) {
                p.lon += v[i];
                p.lat += v[i + 1];
                arc.push_back(p);
            }
            b.arcs.push_back(std::move(arc));
        } else if (section == 'L') {
            b.rings.push_back(std::move(v));
        }
    }
    // Checked after reading, so rings may precede the arcs they name. Rendering indexes arcs
    // without a further check and relies on this.
    for (const auto &ring : b.rings)
        for (int r : ring) {
            const int k = r < 0 ? -1 - r : r;
            if (k >= static_cast<int>(b.arcs.size()))
                throw EHavrikError(QStringLiteral("The built-in world borders are damaged."));
        }
    return b;
}

// Loaded on first use. If loading throws, the static stays uninitialised and the next call tries
// again.
const TBorders &Borders()
{
    static const TBorders borders = LoadBorders();
    return borders;
}

// Longitudes made continuous: a step of more than half the world crosses
// the date line, so the next point goes on beyond +-180 instead.
void AppendUnwrapped(QPolygonF &poly, const TPoint &p)
{
    // Example: after 179.5 the point -179.5 is 359 degrees back, so it becomes 180.5.
    double lon = p.lon / 100.0;
    if (!poly.isEmpty()) {
        const double last = poly.last().x();
        while (lon - last > 180.0)
            lon -= 360.0;
        while (lon - last < -180.0)
            lon += 360.0;
    }
    poly << QPointF(lon, p.lat / 100.0);
}

} // namespace

QImage RenderWorldMap(int width, int height, const WorldMapColors &colors)
{
    const TBorders &b = Borders();
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colors.sea);
    // Degrees to pixels; shapes that cross the date line are drawn a second
    // time one world to the left or right.
    QTransform toPixels;
    // QTransform applies the later call first: points are shifted, then scaled. Longitude -180,
    // latitude 90 lands on (0, 0); the negative factor makes y grow southwards.
    toPixels.scale((width - 1) / 360.0, -(height - 1) / 180.0);
    toPixels.translate(180.0, -90.0);
    const double shifts[] = {-360.0, 0.0, 360.0};

    QPainterPath land;
    land.setFillRule(Qt::OddEvenFill);
    for (const auto &ring : b.rings) {
        QPolygonF poly;
        for (int r : ring) {
            const auto &arc = b.arcs[static_cast<size_t>(r < 0 ? -1 - r : r)];
            // Adjoining arcs repeat their joint, so each arc after the first skips its starting
            // point, which is the last one when reversed.
            const bool first = poly.isEmpty();
            if (r >= 0) {
                for (size_t i = first ? 0 : 1; i < arc.size(); ++i)
                    AppendUnwrapped(poly, arc[i]);
            } else {
                for (auto i = static_cast<std::ptrdiff_t>(arc.size()) - (first ? 1 : 2); i >= 0; --i)
                    AppendUnwrapped(poly, arc[static_cast<size_t>(i)]);
            }
        }
        if (poly.size() < 3)
            continue;
        // A ring around a pole ends one world away from its start: close it
        // over the pole.
        const double span = poly.last().x() - poly.first().x();
        // Ordinary rings close with a span near 0, polar ones near 360. The sum of latitudes tells
        // which pole.
        if (std::abs(span) > 180.0) {
            double latSum = 0;
            for (const QPointF &pt : poly)
                latSum += pt.y();
            const double pole = latSum < 0 ? -90.0 : 90.0;
            poly << QPointF(poly.last().x(), pole) << QPointF(poly.first().x(), pole);
        }
        for (double shift : shifts)
            land.addPolygon(poly.translated(shift, 0));
    }
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(toPixels.map(land), colors.land);

    // The south pole edge of the map is a cut, not a coast.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colors.border, 1));
    // Stroking arcs rather than rings draws a shared border once.
    for (const auto &arc : b.arcs) {
        QPolygonF line;
        auto flush = [&] {
            for (double shift : shifts)
                painter.drawPolyline(toPixels.map(line.translated(shift, 0)));
            line.clear();
        };
        for (size_t i = 0; i < arc.size(); ++i) {
            // Two neighbouring points at the pole end the current line, so the edge between them
            // is not stroked.
            if (i > 0 && arc[i - 1].lat <= -8999 && arc[i].lat <= -8999)
                flush();
            AppendUnwrapped(line, arc[i]);
        }
        flush();
    }
    painter.end();
    return img;
}

QImage WorldBordersPicture()
{
    // Drawn once; QImage copies share the pixels until someone paints on them.
    static const QImage picture =
        RenderWorldMap(721, 361, WorldMapColors{Qt::white, Qt::white, QColor(0xA0, 0xA0, 0xA0)});
    return picture;
}

WorldMapColors GraylineMapColors()
{
    return WorldMapColors{QColor(0x2A, 0x5C, 0x9A), QColor(0x5E, 0x8C, 0x46), QColor(0xD8, 0xD0, 0x98)};
}
