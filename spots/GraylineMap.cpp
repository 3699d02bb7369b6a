/*
 * Works out a shade for each map pixel at a UTC minute, darkens the night pixels and draws the
 * result with its overlays. CalcTerminator fills Buffer and sets NeedsRedraw; the next DrawMap
 * then lets Rebuild make Working from the untouched Day picture, and paints the overlays anew on
 * the canvas. Until CalcTerminator has run, the map is drawn without a night side. Buffer rows
 * count from the south and picture rows from the north, so each step between the two flips the
 * row. A picture above the size limits disables the object, and its computing and drawing calls
 * return at once.
 */
#include "spots/GraylineMap.h"

#include "core/SunTimes.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

// Trigonometry and elevations as table look-ups, 1024 steps a turn.
struct TTables
{
    std::array<double, 1024> Sin{};
    std::array<double, 1024> Cos{};
    std::array<int, 1999> Elevation{}; // index i + 999: tenths of a degree for sin = i / 1000
    // Darkening of a colour byte by shade (0..99): blue and green/red.
    std::array<std::array<uint8_t, 256>, 100> Blue{};
    std::array<std::array<uint8_t, 256>, 100> GreenRed{};

    TTables()
    {
        for (int i = 0; i < 1024; ++i)
            Sin[size_t(i)] = std::sin(i * std::numbers::pi / 512.0);
        // The cosine is the sine a quarter turn (256 steps) on: Cos[0] takes Sin[256], which is 1.
        // Adding 1024 keeps the index from going negative.
        for (int i = 0; i < 1024; ++i)
            Cos[size_t((i - 256 + 1024) % 1024)] = Sin[size_t(i)];
        for (int i = -999; i <= 999; ++i)
            Elevation[size_t(i + 999)] = int(std::lround(10.0 * std::asin(i / 1000.0) * 180.0 / std::numbers::pi));
        for (int s = 0; s < 100; ++s) {
            const double blue = s / 200.0;
            // Blue is cut more than red and green. At shade 50 the factors are 0.25 and about
            // 0.66, so a byte of 200 becomes 50 in blue and 132 in red or green.
            const double greenRed = std::max(0.0, (s - (200.0 / 1.7 - 200.0)) / 200.0);
            for (int v = 0; v < 256; ++v) {
                Blue[size_t(s)][size_t(v)] = uint8_t(std::clamp(std::lround(v * blue), 0L, 255L));
                GreenRed[size_t(s)][size_t(v)] = uint8_t(std::clamp(std::lround(v * greenRed), 0L, 255L));
            }
        }
    }
};

const TTables &Tables()
{
    static const TTables tables;
    return tables;
}

int Wrap1024(long long i)
{
    // The remainder keeps the sign, so -1 stays -1 and needs the added turn to become 1023.
    i %= 1024;
    return int(i < 0 ? i + 1024 : i);
}

// Nearest whole number, halves to even.
double RoundEven(double x)
{
    // 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
    return x - std::remainder(x, 1.0);
}

QImage LoadPicture(const QString &fileName)
{
    QImageReader reader(fileName);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QStringLiteral("Cannot load the map picture %1: %2")
                                     .arg(fileName, reader.errorString())
                                     .toStdString());
    return picture;
}

} // namespace

int GraylineAngleIndex(double degrees)
{
    // Rounds before dividing, then cuts towards zero, so equal angles north and south get mirrored
    // indexes: 23.44 gives 66, and -23.44 gives -66, wrapped to 958.
    const double scaled = RoundEven(degrees * 512.0);
    return Wrap1024((long long)std::trunc(scaled / 180.0));
}

// Takes tenths of a degree. Darkening needs a shade below 100 and so starts a little under the
// horizon: -13 gives 100, while -14 gives 99, made even as 98. By day the shade reaches its top at
// one degree.
int TGraylineMap::ShadeOfElevation(int e)
{
    int s;
    if (e == 0)
        s = 100;
    else if (e < 0)
        s = std::max(2, 110 - int(std::lround(2.84604989415154 * std::sqrt(double(-e)))));
    else if (e <= 50)
        s = 100 + int(std::lround(56.234132519 * std::pow(double(e), 0.25)));
    else
        s = 199;
    s = std::clamp(s, 1, 199);
    // Clearing the low bit leaves even values. The floor of 2 in the night branch keeps 0 out,
    // which Shade reads as not yet computed.
    return s & ~1;
}

TGraylineMap::TGraylineMap(const QString &fileName)
{
    Init(LoadPicture(fileName));
}

TGraylineMap::TGraylineMap(const QImage &picture)
{
    // A width and height of 0 would leave Buffer empty, and CalcTerminator would still index its
    // first cell.
    if (picture.isNull())
        throw std::runtime_error("The map picture is empty");
    Init(picture);
}

void TGraylineMap::Init(const QImage &picture)
{
    FWidth = picture.width();
    FHeight = picture.height();
    // The first computation always runs.
    LastMinute = std::numeric_limits<qint64>::min();
    Disabled = FWidth > MaxWidth || FHeight > MaxHeight;
    Tables();
    if (Disabled)
        return;
    // Rebuild treats each scan line as an array of QRgb, which needs this 32-bit format.
    Day = picture.convertToFormat(QImage::Format_RGB32);
    Working = Day;
    Buffer.assign(size_t(FWidth) * size_t(FHeight), 0);
    HourIndex.assign(size_t(FWidth), 0);
}

void TGraylineMap::CalcTerminator(const QDateTime &utc)
{
    if (Disabled)
        return;
    // Rounded, not cut: 12:00:40 counts as 12:01. Later calls in the same rounded minute keep the
    // shades of the first.
    const qint64 minute = qint64(RoundEven(double(utc.toMSecsSinceEpoch()) / 60000.0));
    if (minute == LastMinute)
        return;
    LastMinute = minute;
    // Shade computes only cells that hold 0, so without this the shades of the previous minute
    // would stay.
    std::fill(Buffer.begin(), Buffer.end(), uint8_t(0));

    const QDateTime u = utc.toUTC();
    const double jd = JulianDate(u.date(), u.time());
    const TSunPosition sun = SunPosition(jd);
    FSubSolarLon = SubSolarLongitude(jd);
    const TTables &t = Tables();
    DeclIndex = GraylineAngleIndex(sun.Declination);
    SinDecl = t.Sin[size_t(DeclIndex)];
    CosDecl = t.Cos[size_t(DeclIndex)];
    // Hour angle of each column's centre, with 0 on the sun's meridian. At width 400 and the sun
    // over longitude 0, column 200 lies at 0.45 degrees and gets index 1.
    for (int c = 0; c < FWidth; ++c)
        HourIndex[size_t(c)] =
            Wrap1024(std::llround(((c + 0.5) * 360.0 / FWidth - 180.0 - FSubSolarLon) * 512.0 / 180.0));
    // Counts how often the width can be halved: 400 gives 8.
    int depth = 0;
    for (int w = FWidth; w > 2; w /= 2)
        ++depth;
    BlockFill(0, 0, FWidth - 1, FHeight - 1, depth);
    NeedsRedraw = true;
}

int TGraylineMap::Elevation(int x, int y) const
{
    const TTables &t = Tables();
    // Row 0 is the south edge: at height 200 it gives -90 degrees, and row 100 gives 0. HourIndex
    // and the declination values must already be set by CalcTerminator.
    const double phi = double(y - FHeight / 2) * 180.0 / FHeight;
    const size_t pi = size_t(GraylineAngleIndex(phi));
    const size_t h = size_t(HourIndex[size_t(x)]);
    const double cosZ = t.Cos[pi] * CosDecl * t.Cos[h] + t.Sin[pi] * SinDecl;
    // The cosine of the zenith distance is the sine of the elevation, the value the table is
    // indexed by.
    const long idx = std::clamp(std::lround(cosZ * 999.0), -999L, 999L);
    return t.Elevation[size_t(idx + 999)];
}

int TGraylineMap::Shade(int x, int y)
{
    uint8_t &cell = Buffer[size_t(y) * size_t(FWidth) + size_t(x)];
    // Computes a cell at its first use and keeps it, so corners visited by several block levels
    // cost one calculation.
    if (cell == 0)
        cell = uint8_t(ShadeOfElevation(Elevation(x, y)));
    return cell;
}

void TGraylineMap::BlockFill(int x1, int y1, int x2, int y2, int depth)
{
    if (Disabled || depth < 0)
        return;
    const int s = Shade(x1, y1);
    // Equal corners are trusted only below depth 3, as the terminator could cross the inside of a
    // larger block unseen. A width of 400 starts at depth 8, so the test begins after six splits,
    // on blocks about 6 pixels wide.
    if (depth < 3 && Shade(x1, y2) == s && Shade(x2, y1) == s && Shade(x2, y2) == s) {
        for (int y = y1; y <= y2; ++y)
            std::fill_n(Buffer.begin() + ptrdiff_t(size_t(y) * size_t(FWidth) + size_t(x1)), x2 - x1 + 1,
                        uint8_t(s));
        return;
    }
    // The second half starts at the middle plus one, so the halves share no pixel: 0..399 becomes
    // 0..199 and 200..399.
    const auto mid = [](int a, int b) { return b - a > 2 ? (a + b) / 2 : b - a == 2 ? a + 1 : a; };
    const int mx = mid(x1, x2);
    const int my = mid(y1, y2);
    const bool wide = x2 - x1 > 2;
    const bool high = y2 - y1 > 2;
    if (wide && high) {
        BlockFill(x1, y1, mx, my, depth - 1);
        BlockFill(x1, my + 1, mx, y2, depth - 1);
        BlockFill(mx + 1, y1, x2, my, depth - 1);
        BlockFill(mx + 1, my + 1, x2, y2, depth - 1);
    } else if (high) {
        BlockFill(x1, y1, x2, my, depth - 1);
        BlockFill(x1, my + 1, x2, y2, depth - 1);
    } else if (wide) {
        BlockFill(x1, y1, mx, y2, depth - 1);
        BlockFill(mx + 1, y1, x2, y2, depth - 1);
    } else {
        // At most 3 by 3 pixels are left here, each computed on its own.
        for (int x = x1; x <= x2; ++x)
            for (int y = y1; y <= y2; ++y)
                Shade(x, y);
    }
}

int TGraylineMap::ShadeAt(int x, int row) const
{
    if (Disabled || x < 0 || x >= FWidth || row < 0 || row >= FHeight)
        return 0;
    return Buffer[size_t(FHeight - 1 - row) * size_t(FWidth) + size_t(x)];
}

void TGraylineMap::Rebuild()
{
    // Starts from Day each time, since darkening an already darkened picture would add up. Writing
    // through scanLine detaches Working from the pixels it shares with Day.
    Working = Day;
    const TTables &t = Tables();
    for (int r = 0; r < FHeight; ++r) {
        auto *line = reinterpret_cast<QRgb *>(Working.scanLine(r));
        const uint8_t *shades = Buffer.data() + size_t(FHeight - 1 - r) * size_t(FWidth);
        for (int x = 0; x < FWidth; ++x) {
            const int s = shades[x];
            // Day pixels keep their colour, and the darkening tables have rows only up to 99.
            if (s >= 100)
                continue;
            const QRgb p = line[x];
            const auto &blue = t.Blue[size_t(s)];
            const auto &greenRed = t.GreenRed[size_t(s)];
            line[x] = (p & 0xFF000000u) | (QRgb(greenRed[qRed(p)]) << 16) | (QRgb(greenRed[qGreen(p)]) << 8)
                      | QRgb(blue[qBlue(p)]);
        }
    }
}

// Longitude 0 and latitude 0 fall on the middle of the rectangle that DrawMap stored last, whose
// right and bottom edges are inclusive.
QPointF TGraylineMap::Project(double lon, double lat) const
{
    const double x = RoundEven(RoundEven(lon * (PR - PL + 1) / 360.0) + (PL + PR) / 2.0);
    const double y = RoundEven(RoundEven(lat * (PB - PT + 1) / 180.0) + (PT + PB) / 2.0);
    return {x, y};
}

void TGraylineMap::DrawSegment(QPainter &canvas, double lon1, double lat1, double lon2, double lat2,
                               bool wrap) const
{
    // Ends more than 180 degrees apart are nearer across the date line. From -170 to 170 the
    // dashed parts run 190 to 170 and -170 to -190, one at each map edge; the pen then returns to
    // solid for the direct line. The shifts need lon1 to be the western end.
    if (wrap && std::abs(lon1 - lon2) > 180.0) {
        QPen pen = canvas.pen();
        pen.setStyle(Qt::DashLine);
        canvas.setPen(pen);
        DrawSegment(canvas, lon1 + 360.0, lat1, lon2, lat2, false);
        DrawSegment(canvas, lon1, lat1, lon2 - 360.0, lat2, false);
        pen.setStyle(Qt::SolidLine);
        canvas.setPen(pen);
    }
    canvas.drawLine(Project(lon1, lat1), Project(lon2, lat2));
}

void TGraylineMap::DrawMap(int left, int top, int right, int bottom, QPainter &canvas)
{
    if (Disabled)
        return;
    if (NeedsRedraw)
        Rebuild();
    if (left == right) {
        canvas.drawImage(QPoint(left, top), Working);
        right = left + FWidth - 1;
        bottom = top + FHeight - 1;
    } else {
        canvas.drawImage(QRect(QPoint(left, top), QPoint(right, bottom)), Working);
    }
    // Project reads these, so they must be set before the first overlay is drawn.
    PL = left;
    PT = top;
    PR = right;
    PB = bottom;

    const auto pen = [this](int kind) {
        const QColor color = kind == 0 ? ShortPathColor : kind == 1 ? LongPathColor : BeamColor;
        return QPen(color, kind == 2 ? BeamPenWidth : PenWidth);
    };
    canvas.save();
    if (DxLineOn) {
        canvas.setPen(pen(0));
        DrawSegment(canvas, DxLonWest, DxLatWest, DxLonEast, DxLatEast, true);
    }
    // Later lists cover earlier ones: the short path lies over the long path, and the beam track
    // over both.
    for (int kind : {1, 0, 2}) {
        canvas.setPen(pen(kind));
        for (const TSegment &s : Lists[size_t(kind)])
            DrawSegment(canvas, s.Lon1, s.Lat1, s.Lon2, s.Lat2, false);
    }
    for (const TMarker &m : Markers) {
        const QPointF a = Project(m.Lon1, m.Lat1);
        const QPointF b = Project(m.Lon2, m.Lat2);
        const double s = m.Size;
        // The wide black pass comes first and leaves a dark edge around the narrower coloured one.
        for (const QPen &p : {QPen(Qt::black, 5), QPen(m.Color, 2)}) {
            canvas.setPen(p);
            if (m.Kind == 1) {
                canvas.drawLine(a, b);
            } else if (m.Kind == 2) {
                const QPointF corners[] = {{a.x() - s, a.y() - s}, {a.x() - s, a.y() + s}, {a.x() + s, a.y() + s},
                                           {a.x() + s, a.y() - s}, {a.x() - s, a.y() - s}};
                canvas.drawPolyline(corners, 5);
            } else if (m.Kind == 3) {
                canvas.drawLine(QPointF(a.x() - s, a.y() - s), QPointF(a.x() + s, a.y() + s));
                canvas.drawLine(QPointF(a.x() - s, a.y() + s), QPointF(a.x() + s, a.y() - s));
            }
        }
    }
    canvas.restore();
    NeedsRedraw = false;
}

void TGraylineMap::SetDxLine(bool on, double lon1, double lat1, double lon2, double lat2)
{
    if (Disabled)
        return;
    // A latitude out of range switches the line off, whatever on says, and leaves the stored ends
    // as they were.
    if (std::abs(lat1) > 90.0 || std::abs(lat2) > 90.0) {
        DxLineOn = false;
        return;
    }
    DxLineOn = on;
    const auto into180 = [](double lon) {
        while (lon > 180.0)
            lon -= 360.0;
        while (lon < -180.0)
            lon += 360.0;
        return lon;
    };
    lon1 = into180(lon1);
    lon2 = into180(lon2);
    // Puts the western end first, as DrawSegment needs, and swaps the latitudes along with it. An
    // input of 190 has become -170 by now.
    if (lon2 < lon1) {
        std::swap(lon1, lon2);
        std::swap(lat1, lat2);
    }
    DxLonWest = lon1;
    DxLatWest = lat1;
    DxLonEast = lon2;
    DxLatEast = lat2;
}

void TGraylineMap::AddMarker(int kind, double lon1, double lat1, double lon2, double lat2, const QString &label,
                             const QColor &color, int size)
{
    // Markers beyond the limit are dropped without notice.
    if (Disabled || int(Markers.size()) >= MaxMarkers)
        return;
    Markers.push_back({kind, lon1, lat1, lon2, lat2, label.left(30), color, size});
}

void TGraylineMap::Add(int kind, double lon1, double lat1, double lon2, double lat2)
{
    auto &list = Lists[size_t(kind)];
    // The limit holds for each list on its own.
    if (Disabled || int(list.size()) >= MaxSegments)
        return;
    list.push_back({lon1, lat1, lon2, lat2});
}

// Markers and the straight line stay. No rebuild is needed, as overlays are painted on the canvas
// and not into Working.
void TGraylineMap::ClearPoints(int kind)
{
    switch (kind) {
    case 0:
    case 1:
    case 2:
        Lists[size_t(kind)].clear();
        break;
    case 3:
        Lists[0].clear();
        Lists[1].clear();
        break;
    case -1:
        for (auto &list : Lists)
            list.clear();
        break;
    default:
        break;
    }
}
