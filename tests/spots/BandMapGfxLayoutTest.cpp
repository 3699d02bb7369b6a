// The graphical band map's geometry without a window: rows, edges, the
// view clamp, following the rig, label stacking, scale steps and colours.
#include "spots/BandMapGfxLayout.h"

#include <gtest/gtest.h>

namespace {

TBandLimits Plan()
{
    TBandLimits limits{};
    const auto mhz = [](double v) { return TFixed4::FromDouble(v); };
    limits[0] = {QStringLiteral("40M"), mhz(7.0), mhz(7.2)};
    limits[1] = {QStringLiteral("20M"), mhz(14.0), mhz(14.35)};
    limits[2] = {QStringLiteral("60M"), mhz(5.3515), mhz(5.3665)};
    return limits;
}

} // namespace

TEST(BandMapGfxLayoutTest, RowsAndFrequenciesMapBothWays)
{
    // 200 pixels for 20 kHz from 14010: 10 pixels a kHz, top margin 9.
    EXPECT_EQ(FreqToY(14010, 14010, 10, 9), 9);
    EXPECT_EQ(FreqToY(14012.46, 14010, 10, 9), 34);
    EXPECT_DOUBLE_EQ(YToFreq(34, 14010, 10, 9), 14012.5);
    EXPECT_EQ(YToFreq(34, 14010, 0, 9), 0);
}

TEST(BandMapGfxLayoutTest, RigMovesRecentreOnlyBeyondTheirLimit)
{
    struct Case
    {
        double freq, center;
        int span;
        bool pinned;
        double ppk, viewStart;
        bool jumps;
    } cases[] = {
        {7012.4, 7010, 10, false, 0, 0, false},
        {7012.6, 7010, 10, false, 0, 0, true},
        {14024.9, 14020, 20, false, 0, 0, false},
        {14025.1, 14020, 20, false, 0, 0, true},
        // Pinned with a drawn scale: only leaving the visible range counts.
        {7013.9, 7009, 10, true, 20, 7004, false},
        {7014.1, 7009, 10, true, 20, 7004, true},
        {7003.9, 7009, 10, true, 20, 7004, true},
        // Pinned before the first paint: half the span.
        {7014.9, 7010, 10, true, 0, 0, false},
        {7015.1, 7010, 10, true, 0, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RigMoveJumps(c.freq, c.center, c.span, c.pinned, c.ppk, c.viewStart), c.jumps)
            << c.freq << " around " << c.center << (c.pinned ? " pinned" : "");
}

TEST(BandMapGfxLayoutTest, EdgesClampTheViewAndCentreANarrowBand)
{
    const TBandLimits plan = Plan();
    const TBandEdges forty = BandLimitsOf(QStringLiteral("40M"), plan);
    ASSERT_TRUE(forty.Found);
    EXPECT_DOUBLE_EQ(forty.LoKHz, 7000);
    EXPECT_DOUBLE_EQ(forty.HiKHz, 7200);
    EXPECT_FALSE(BandLimitsOf(QStringLiteral("2M"), plan).Found);
    EXPECT_DOUBLE_EQ(BandLimitsOfFreq(14350, plan).LoKHz, 14000); // edge inclusive
    EXPECT_FALSE(BandLimitsOfFreq(14350.1, plan).Found);

    EXPECT_DOUBLE_EQ(ClampViewToBand(6980, 20, forty), 6995);
    EXPECT_DOUBLE_EQ(ClampViewToBand(7200, 20, forty), 7185);
    EXPECT_DOUBLE_EQ(ClampViewToBand(7100, 20, forty), 7100);
    // 60 m is 15 kHz wide, 25 with the margins: a 40 kHz view is centred.
    EXPECT_DOUBLE_EQ(ClampViewToBand(5000, 40, BandLimitsOf(QStringLiteral("60M"), plan)), 5339);
    EXPECT_DOUBLE_EQ(ClampViewToBand(5000, 40, TBandEdges{}), 5000);
}

TEST(BandMapGfxLayoutTest, InitialCentreAndSpanFallBackToTheirDefaults)
{
    const TBandEdges twenty = BandLimitsOf(QStringLiteral("20M"), Plan());
    EXPECT_DOUBLE_EQ(InitialCenter(true, twenty, 7010, 0), 14175);
    EXPECT_DOUBLE_EQ(InitialCenter(true, twenty, 14350, 0), 14350);
    EXPECT_DOUBLE_EQ(InitialCenter(false, TBandEdges{}, 0, 0), 14020);
    EXPECT_DOUBLE_EQ(InitialCenter(false, TBandEdges{}, 0, 7012), 7012);
    EXPECT_EQ(SpanIndexOf(25), 3);
    EXPECT_EQ(SpanTable[SpanIndexOf(25)], 20);
    EXPECT_EQ(SpanIndexOf(600), 15);
}

TEST(BandMapGfxLayoutTest, CrowdedLabelsStackDownAndTheRestAreCounted)
{
    // Rows of 14 pixels, a plot of 60 pixels under a 9-pixel margin.
    TLabelStack stack(14, 9, 60);
    int ly = 0;
    std::vector<int> rows;
    for (int i = 0; i < 7; ++i) // seven spots within 1 kHz, a pixel apart
        if (stack.Place(20 + i, ly))
            rows.push_back(ly);
    EXPECT_EQ(rows, (std::vector<int>{20, 34, 48, 62}));
    EXPECT_EQ(stack.Hidden, 3); // the fifth would end below the plot

    // A label more than four rows below its frequency is hidden even with room.
    TLabelStack tall(10, 7, 1000);
    std::vector<int> placed;
    for (int i = 0; i < 7; ++i)
        if (tall.Place(100, ly))
            placed.push_back(ly);
    EXPECT_EQ(placed, (std::vector<int>{100, 110, 120, 130, 140}));
    EXPECT_EQ(tall.Hidden, 2);
}

TEST(BandMapGfxLayoutTest, TickStepsAndBlending)
{
    EXPECT_DOUBLE_EQ(MajorTickStep(10, 19), 2);
    EXPECT_DOUBLE_EQ(MajorTickStep(200, 19), 0.1);
    EXPECT_DOUBLE_EQ(MajorTickStep(0.001, 19), 500);

    EXPECT_EQ(BlendColor(QColor(0, 0, 0), QColor(255, 255, 255), 40), QColor(102, 102, 102));
    // Truncated towards a, in both directions.
    EXPECT_EQ(BlendColor(QColor(200, 10, 0), QColor(0, 20, 255), 33), QColor(134, 13, 84));
    EXPECT_EQ(BlendColor(QColor(1, 2, 3), QColor(9, 9, 9), 0), QColor(1, 2, 3));
}

TEST(BandMapGfxLayoutTest, BandAndModeFilterFollowsTheRigMode)
{
    struct Case
    {
        const char *rigMode, *spotMode;
        bool shown;
    } cases[] = {
        {"USB", "SSB", true}, {"USB", "CW", false}, {"LSB", "SSB", true}, {"CWR", "CW", true},
        {"CWR", "CWR", true}, {"CW", "SSB", false}, {"FT8", "FT8", true}, {"FT8", "FT4", false},
    };
    TDrawFilter filter;
    filter.OnlyCurrMode = true;
    for (const Case &c : cases) {
        filter.RigMode = QLatin1String(c.rigMode);
        EXPECT_EQ(PassesBandAndMode(filter, QStringLiteral("20M"), QLatin1String(c.spotMode)), c.shown)
            << c.rigMode << " " << c.spotMode;
    }
    filter.RigMode.clear(); // no rig mode known: every mode
    EXPECT_TRUE(PassesBandAndMode(filter, QStringLiteral("20M"), QStringLiteral("CW")));

    TDrawFilter fixed;
    fixed.FixedBand = true;
    fixed.ChosenBand = QStringLiteral("20M");
    EXPECT_FALSE(PassesBandAndMode(fixed, QStringLiteral("40M"), QStringLiteral("CW")));
    TDrawFilter autoActive;
    autoActive.OnlyActiveBand = true;
    autoActive.RigBand = QStringLiteral("40M");
    EXPECT_TRUE(PassesBandAndMode(autoActive, QStringLiteral("40M"), QStringLiteral("CW")));
    EXPECT_FALSE(PassesBandAndMode(autoActive, QStringLiteral("20M"), QStringLiteral("CW")));
}
