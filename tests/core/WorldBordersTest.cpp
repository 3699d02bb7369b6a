// The world maps drawn from the built-in borders: land where land is, on both
// sides of the date line, and no stray lines across the whole map.
#include "core/WorldBorders.h"

#include <gtest/gtest.h>

namespace {

const WorldMapColors kColors{QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)};

// Longitude -180..180 spans columns 0..width-1 and latitude 90..-90 spans rows 0..height-1, so
// both edges stay inside the image. At width 1441, longitude 23 gives (23 + 180) * 1440 / 360 =
// column 812. The mask drops alpha, so callers must mask the expected colour too.
QRgb At(const QImage &img, double lon, double lat)
{
    const int x = qRound((lon + 180.0) * (img.width() - 1) / 360.0);
    const int y = qRound((90.0 - lat) * (img.height() - 1) / 180.0);
    return img.pixel(x, y) & 0xFFFFFF;
}

TEST(WorldBordersTest, LandAndSeaLieWhereTheyBelong)
{
    // This size gives four pixels a degree, so whole-degree places fall exactly on a pixel and
    // rounding cannot shift them.
    const QImage img = RenderWorldMap(1441, 721, kColors);
    ASSERT_EQ(img.size(), QSize(1441, 721));
    struct TPlace { const char *name; double lon, lat; bool land; };
    const TPlace places[] = {
        {"central Africa", 23, -1, true},    {"central Australia", 134, -25, true},
        {"Greenland", -40, 75, true},       {"Siberia west of the date line", 170, 67, true},
        {"Chukotka east of the date line", -178, 67, true},
        {"Antarctica near the pole", 0, -88, true},
        {"Pacific", -150, 0, false},        {"Atlantic", -30, 30, false},
        {"Indian Ocean", 80, -20, false},   {"Caspian Sea", 51, 42, false},
    };
    for (const TPlace &p : places)
        EXPECT_EQ(At(img, p.lon, p.lat), (p.land ? kColors.land : kColors.sea).rgb() & 0xFFFFFF) << p.name;
}

TEST(WorldBordersTest, NoBorderRunsAcrossTheWholeMap)
{
    const QImage img = RenderWorldMap(1024, 512, kColors);
    const QRgb border = kColors.border.rgb() & 0xFFFFFF;
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == border;
        coloured += n > 0;
        // At width 1024 a row fails from 512 border pixels on, which a line drawn between both map
        // edges would exceed.
        EXPECT_LT(n, img.width() / 2) << "row " << y;
    }
    // Without this lower bound a map with no borders at all would pass the row check.
    EXPECT_GT(coloured, img.height() / 2);
}

TEST(WorldBordersTest, WorkedGridPictureHasTwoPixelsADegree)
{
    const QImage img = WorldBordersPicture();
    EXPECT_EQ(img.size(), QSize(721, 361));
    // Row 180 is the equator, 90 - 180 / 2 = 0, and column 0 is longitude -180: open sea without a
    // border.
    EXPECT_EQ(img.pixel(0, 180) & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace
