// The grayline renderer on synthetic pictures, and the path tracing.
#include "core/SunTimes.h"
#include "core/WorldBorders.h"
#include "spots/GraylineMap.h"
#include "spots/GraylinePaths.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// One flat colour, so a pixel that differs after drawing was changed by the map.
QImage Picture(int w, int h, QColor color = QColor(200, 150, 100))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QDateTime Utc(int y, int m, int d, int hh, int mm, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC);
}

// Draws the map at its own size into a picture of that size.
QImage Draw(TGraylineMap &map, int w, int h)
{
    // The black start lets a test tell pixels that the map painted from pixels it left alone.
    QImage target = Picture(w, h, Qt::black);
    QPainter painter(&target);
    map.DrawMap(0, 0, 0, 0, painter);
    return target;
}

// Maps -180..180 onto columns 0..Width-1 and cuts off the fraction. With a width of 2048,
// longitude 0 gives 180 * 2047 / 360 = 1023.5, so column 1023, and 179.9 gives column 2046.
int Column(const TGraylineMap &map, double lon)
{
    return int((lon + 180.0) * (map.Width() - 1) / 360.0);
}

} // namespace

TEST(GraylineMap, ComputesOncePerMinute)
{
    TGraylineMap map(Picture(360, 180));
    map.CalcTerminator(Utc(2026, 6, 21, 12, 0, 5));
    EXPECT_TRUE(map.NeedsRedraw);
    // Drawing is what resets NeedsRedraw. Without it the next check could not show that 12:00:20,
    // still in the same minute, asks for no new picture, while 12:01:05 does.
    Draw(map, 360, 180);
    EXPECT_FALSE(map.NeedsRedraw);
    map.CalcTerminator(Utc(2026, 6, 21, 12, 0, 20));
    EXPECT_FALSE(map.NeedsRedraw);
    map.CalcTerminator(Utc(2026, 6, 21, 12, 1, 5));
    EXPECT_TRUE(map.NeedsRedraw);
}

TEST(GraylineMap, EquinoxNoonIsLightAtZeroAndDarkAt180)
{
    // 2048 by 1024 is still accepted; a picture one pixel wider disables the map, as a later test
    // shows.
    TGraylineMap map(Picture(2048, 1024));
    EXPECT_FALSE(map.Disabled);
    map.CalcTerminator(Utc(2026, 3, 20, 12, 0));
    // The sun is not exactly over longitude 0 at 12:00 UTC: the equation of time shifts it by
    // almost 2 degrees in late March, hence the wide tolerance.
    EXPECT_NEAR(map.SubSolarLon(), 0.0, 3.0);
    // Row 512 of 1024 lies next to the equator. At the equinox the day side reaches about 90
    // degrees to either side of the sun, so 80 must be light and 100 dark.
    const int row = 512;
    EXPECT_GE(map.ShadeAt(Column(map, 0), row), 100);
    EXPECT_GE(map.ShadeAt(Column(map, -80), row), 100);
    EXPECT_GE(map.ShadeAt(Column(map, 80), row), 100);
    EXPECT_LT(map.ShadeAt(Column(map, -100), row), 100);
    EXPECT_LT(map.ShadeAt(Column(map, 100), row), 100);
    // Every pixel of a picture at least as wide as high is computed.
    for (int y = 0; y < 1024; y += 7)
        for (int x = 0; x < 2048; x += 5)
            ASSERT_NE(map.ShadeAt(x, y), 0) << x << "," << y;

    const QImage drawn = Draw(map, 2048, 1024);
    EXPECT_EQ(drawn.pixelColor(Column(map, 0), row), QColor(200, 150, 100));
    const int night = Column(map, 179.9);
    const int s = map.ShadeAt(night, row);
    ASSERT_LT(s, 100);
    // Night pixels lose blue faster than red and green. A shade of 50 gives red and green a factor
    // of (50 + 200 - 117.65) / 200 = 0.66 but blue only 50 / 200 = 0.25, so (200, 150, 100)
    // becomes (132, 99, 25).
    const double greenRed = std::max(0.0, (s + 200.0 - 200.0 / 1.7) / 200.0);
    EXPECT_EQ(drawn.pixelColor(night, row),
              QColor(int(std::lround(200 * greenRed)), int(std::lround(150 * greenRed)), int(std::lround(100 * s / 200.0))));
}

TEST(GraylineMap, SunPositionAtKnownInstants)
{
    // Meeus's example 25.a: 1992-10-13 0h TD, declination -7.785 degrees,
    // right ascension 198.38 degrees; example 12.a: sidereal time 13h10m46.3668s.
    const TSunPosition p = SunPosition(2448908.5);
    EXPECT_NEAR(p.Declination, -7.78507, 0.01);
    EXPECT_NEAR(p.RightAscension, 198.38083, 0.01);
    // The sidereal time is expected in degrees: 13h10m46.3668s is 13.17955 hours, times 15 gives
    // 197.6932. The Julian day ends in .5 because such days begin at noon and this instant is
    // midnight.
    EXPECT_NEAR(GreenwichSiderealTime(2446895.5), (13 + 10 / 60.0 + 46.3668 / 3600.0) * 15.0, 0.001);
}

TEST(GraylineMap, TooLargeAPictureDisablesEverything)
{
    TGraylineMap map(Picture(2049, 1024));
    EXPECT_TRUE(map.Disabled);
    // On a disabled map the calls below must do nothing: no redraw request, no line, no stored
    // segment or marker, and a target picture left as it was.
    map.CalcTerminator(Utc(2026, 3, 20, 12, 0));
    EXPECT_FALSE(map.NeedsRedraw);
    map.SetDxLine(true, 0, 0, 10, 10);
    map.AddPoint(0, 0, 1, 1);
    map.AddBeamPoint(0, 0, 1, 1);
    map.AddMarker(2, 0, 0, 0, 0, "X", Qt::red, 1);
    EXPECT_FALSE(map.DxLineOn);
    EXPECT_TRUE(map.Segments(0).empty());
    EXPECT_TRUE(map.Segments(2).empty());
    EXPECT_TRUE(map.MarkerList().empty());
    const QImage drawn = Draw(map, 64, 32);
    EXPECT_EQ(drawn, Picture(64, 32, Qt::black));
}

TEST(GraylineMap, StraightLineWestFirstWrappedAndSwitchedOffBeyondThePole)
{
    TGraylineMap map(Picture(360, 180, Qt::black));
    map.PenWidth = 1;
    map.ShortPathColor = Qt::red;
    // The ends are sorted by longitude and each latitude moves with its own end: 190 - 360 = -170
    // becomes the west end with -20, although it was passed second.
    map.SetDxLine(true, 170, -10, 190.0 - 360.0, -20);
    EXPECT_TRUE(map.DxLineOn);
    EXPECT_DOUBLE_EQ(map.DxLonWest, -170);
    EXPECT_DOUBLE_EQ(map.DxLatWest, -20);
    EXPECT_DOUBLE_EQ(map.DxLonEast, 170);
    EXPECT_DOUBLE_EQ(map.DxLatEast, -10);
    // 370 is brought back into range as 10, which then lies east of 0.
    map.SetDxLine(true, 370, 0, 0, 0);
    EXPECT_DOUBLE_EQ(map.DxLonEast, 10);

    // Drawn at its own size (left = right) into a larger canvas: the direct
    // line crosses the whole map, the dashed copies reach past its edges.
    map.SetDxLine(true, 170, -10, -170, -10);
    QImage target = Picture(500, 300, Qt::black);
    {
        // The inner block ends the painter before the pixels of the target are read.
        QPainter painter(&target);
        map.DrawMap(0, 0, 0, 0, painter);
    }
    // Map latitudes are negative towards the top, so -10 lies above the middle: -10 + 89.5 = 79.5,
    // rounded to row 80.
    const int y = int(std::lround(-10 * 180 / 180.0 + 179 / 2.0));
    EXPECT_EQ(target.pixelColor(180, y), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(100, y), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(450, y), QColor(Qt::black)) << "nothing beyond the map's own size";

    // A latitude beyond 90 at either end switches the line off, so both ends are tried, one to
    // each side.
    map.SetDxLine(true, 0, 90.5, 10, 10);
    EXPECT_FALSE(map.DxLineOn);
    map.SetDxLine(true, 0, 10, 10, -90.5);
    EXPECT_FALSE(map.DxLineOn);
}

TEST(GraylineMap, ListsAreBoundedAndClearedByKind)
{
    TGraylineMap map(Picture(360, 180));
    // One more than the limit of 5000. The last kept segment is number 4999, so a full list
    // refuses new entries and does not drop old ones.
    for (int i = 0; i < 5001; ++i) {
        map.AddPoint(i, 0, i, 1);
        map.AddLongPathPoint(i, 0, i, 1);
        map.AddBeamPoint(i, 0, i, 1);
    }
    EXPECT_EQ(map.Segments(0).size(), 5000u);
    EXPECT_EQ(map.Segments(0).back().Lon1, 4999);
    // The marker list follows the same rule with 127 entries, and a label of 40 characters is cut
    // to 30.
    for (int i = 0; i < 128; ++i)
        map.AddMarker(3, i, 0, i, 0, QString(40, QLatin1Char('L')), Qt::red, 1);
    ASSERT_EQ(map.MarkerList().size(), 127u);
    EXPECT_EQ(map.MarkerList().back().Lon1, 126);
    EXPECT_EQ(map.MarkerList().back().Label.size(), 30);

    struct TCase
    {
        int kind;
        // Whether list 0, 1 or 2 still holds its segment after ClearPoints(kind).
        bool kept[3];
    };
    // Kinds 0, 1 and 2 clear their own list, 3 clears lists 0 and 1 together, and -1 clears the
    // three of them. Other values such as 4 and -2 leave the lists alone.
    const TCase cases[] = {{4, {true, true, true}},  {-2, {true, true, true}}, {3, {false, false, true}},
                           {2, {true, true, false}}, {0, {false, true, true}}, {1, {true, false, true}},
                           {-1, {false, false, false}}};
    for (const TCase &c : cases) {
        TGraylineMap m(Picture(36, 18));
        for (int k = 0; k < 3; ++k)
            m.ClearPoints(k), k == 0 ? m.AddPoint(1, 1, 2, 2) : k == 1 ? m.AddLongPathPoint(1, 1, 2, 2)
                                                                       : m.AddBeamPoint(1, 1, 2, 2);
        m.ClearPoints(c.kind);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.Segments(k).size(), c.kept[k] ? 1u : 0u) << "kind " << c.kind << " list " << k;
    }
    map.ClearMarkers();
    EXPECT_TRUE(map.MarkerList().empty());
}

TEST(GraylineMap, MissingOrDamagedPictureFileThrows)
{
    EXPECT_THROW(TGraylineMap(QStringLiteral("/nonexistent/grayline.bmp")), std::runtime_error);
    // QTemporaryFile replaces the XXXXXX, so the name still ends in .bmp.
    QTemporaryFile damaged(QDir::temp().filePath("XXXXXX.bmp"));
    ASSERT_TRUE(damaged.open());
    damaged.write("BM not a bitmap");
    // Closing writes the buffered bytes out before the map opens the file by name; the file itself
    // stays until the object is destroyed.
    damaged.close();
    EXPECT_THROW(TGraylineMap(damaged.fileName()), std::runtime_error);
    // The braces are needed: with round brackets the statement would declare a function named
    // QImage and nothing would be constructed.
    EXPECT_THROW(TGraylineMap{QImage()}, std::runtime_error);
}

TEST(GraylineMap, BuiltInWorldAtTheLargestSize)
{
    const QImage world = RenderWorldMap(2048, 1024, GraylineMapColors());
    TGraylineMap map(world);
    ASSERT_FALSE(map.Disabled);
    const QImage drawn = Draw(map, 2048, 1024);
    // Rounds to the nearest pixel, with north at the top: (-30, 0) is column 853, row 512. No
    // terminator was calculated, so the plain land and sea colours are expected.
    const auto at = [&](double lon, double lat) {
        return drawn.pixelColor(qRound((lon + 180.0) * 2047 / 360.0), qRound((90.0 - lat) * 1023 / 180.0));
    };
    EXPECT_EQ(at(16.4, 48.2), GraylineMapColors().land);
    EXPECT_EQ(at(-30, 0), GraylineMapColors().sea);
}

// ---------------------------------------------------------------- paths

TEST(GraylinePaths, DxCoordinateTexts)
{
    // S and W make the value negative; a text without a readable number gives 0.
    const std::pair<const char *, double> cases[] = {{"33.87S", -33.87}, {"151.21E", 151.21}, {"50.08N", 50.08},
                                                     {"14.42W", -14.42}, {"abcN", 0},         {"", 0}};
    for (const auto &[text, value] : cases)
        EXPECT_DOUBLE_EQ(DxCoordinateFromText(QString::fromLatin1(text)), value) << text;
}

TEST(GraylinePaths, ShortPathAlongTheEquatorStopsOneStepPastTheTarget)
{
    TGraylineMap map(Picture(360, 180));
    map.AddPoint(0, 0, 0, 0);
    TraceGreatCircle(map, 0, 0, 90, 0, 0, 1.5, 10);
    const auto &s = map.Segments(0);
    // 90 degrees in steps of 1.5 take 60 segments, and one more passes the target and ends at
    // 91.5.
    ASSERT_GE(s.size(), 60u);
    EXPECT_LE(s.size(), 63u);
    EXPECT_DOUBLE_EQ(s.front().Lon1, 0);
    double east = 0;
    for (const auto &seg : s) {
        EXPECT_NEAR(seg.Lat1, 0, 0.01);
        EXPECT_NEAR(seg.Lat2, 0, 0.01);
        east = std::max(east, seg.Lon2);
    }
    EXPECT_GT(east, 90.0);
    EXPECT_LE(east, 91.5 + 1e-9);
}

TEST(GraylinePaths, CrossingLongitude180LeavesAGap)
{
    TGraylineMap map(Picture(360, 180));
    TraceGreatCircle(map, 170, 10, -170, 10, 0, 1.5, 10);
    const auto &s = map.Segments(0);
    ASSERT_GT(s.size(), 5u);
    int gaps = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_LE(std::abs(s[i].Lon1 - s[i].Lon2), 180.0);
        // A segment that does not begin where the previous one ended is a gap. Exactly one is
        // expected, where the path leaves one edge of the picture and continues at the other.
        if (i > 0 && std::abs(s[i - 1].Lon2 - s[i].Lon1) > 1e-9)
            ++gaps;
    }
    EXPECT_EQ(gaps, 1);
}

TEST(GraylinePaths, LongPathLeavesOppositeAndEndsAtTheTarget)
{
    TGraylineMap map(Picture(360, 180));
    TraceGreatCircle(map, 0, 0, 90, 0, 1, 1.5, 10);
    const auto &s = map.Segments(1);
    // The long way round is 270 degrees, about 180 steps of 1.5.
    ASSERT_GT(s.size(), 170u);
    EXPECT_LT(s.front().Lon2, s.front().Lon1) << "leaves westwards";
    EXPECT_NEAR(s.back().Lon2, 90.0, 1.6);
    EXPECT_TRUE(map.Segments(0).empty());
}

TEST(GraylinePaths, PolarStepFollowsTheDivisor)
{
    // Near the pole the step is divided by the divisor: 1.5 / 10 = 0.15 and 1.5 / 3 = 0.5. Zero or
    // a negative divisor leaves it at 1.5.
    const std::pair<int, double> cases[] = {{10, 0.15}, {0, 1.5}, {-3, 1.5}, {3, 0.5}};
    for (const auto &[divisor, step] : cases) {
        TGraylineMap map(Picture(360, 180));
        // Over the pole along one meridian: each step north is one step
        // of latitude, until the pole is passed.
        TraceGreatCircle(map, 0, 60, 180, 60, 0, 1.5, divisor);
        bool polar = false, low = false;
        for (const auto &seg : map.Segments(0)) {
            // North is negative in the segments, so the latitude falls on the way to the pole; the
            // first rise means that the pole has been passed.
            if (seg.Lat2 > seg.Lat1)
                break;
            const double length = seg.Lat1 - seg.Lat2;
            // Latitudes between 80 and 84 and those next to the pole are left out, so the test
            // does not fix where exactly the step changes.
            if (std::abs(seg.Lat1) > 84 && std::abs(seg.Lat1) < 89) {
                EXPECT_NEAR(length, step, 1e-6) << divisor;
                polar = true;
            } else if (std::abs(seg.Lat1) < 80) {
                EXPECT_NEAR(length, 1.5, 1e-6) << divisor;
                low = true;
            }
        }
        // Without these flags the test would also pass if no segment had fallen into one of the
        // two zones.
        EXPECT_TRUE(polar && low) << divisor;
    }
}

TEST(GraylinePaths, BeamEndPointStepsAndPoleStop)
{
    double lon = 0, lat = 0;
    BeamEndPoint(10, 0, 500, 90, lon, lat);
    // The beam advances in steps of 10 km on a sphere of 6378.15 km radius and takes one step more
    // than the distance needs: 500 km gives 51 steps, about 4.58 degrees.
    EXPECT_NEAR(lon - 10, 51 * 10 / 6378.15 * 180 / M_PI, 1e-9);
    EXPECT_NEAR(lat, 0, 1e-9);
    BeamEndPoint(0, 0, 1500, 0, lon, lat);
    EXPECT_NEAR(lat, 151 * 10 / 6378.15 * 180 / M_PI, 1e-9);
    BeamEndPoint(20, 80, 1500, 0, lon, lat);
    // From 80 degrees north, 1500 km would lead over the pole. The beam stops at the first step
    // beyond 87 degrees, so it ends less than one step (0.09 degrees) past it.
    EXPECT_GT(lat, 87.0);
    EXPECT_LT(lat, 87.0 + 10 / 6378.15 * 180 / M_PI);
    // The longitude is not brought back into -180..180.
    BeamEndPoint(179, 0, 500, 90, lon, lat);
    EXPECT_GT(lon, 180.0);
}
