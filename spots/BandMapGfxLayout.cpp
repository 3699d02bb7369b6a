/*
 * Calculations for drawing a frequency scale and its spots; apart from the label stack nothing
 * here keeps state. A view is given by its start in kHz and a scale in pixels per kHz, which
 * FreqToY and YToFreq apply in opposite directions. Band edges are looked up in a table held in
 * MHz and returned in kHz for the clamp and the initial centre. Labels must be placed from top to
 * bottom, since the stack remembers just the lower edge of the last one.
 */
#include "spots/BandMapGfxLayout.h"

#include <cmath>

int SpanIndexOf(int spanKHz)
{
    for (size_t i = 0; i < SpanTable.size(); ++i)
        if (SpanTable[i] == spanKHz)
            return int(i);
    return cDefaultSpanIndex;
}

int FreqToY(double freqKHz, double viewStartKHz, double pixelsPerKHz, int topMargin)
{
    // 14025 kHz in a view from 14000 at 10 pixels per kHz with a margin of 20 lands on row 270.
    return int(std::lround((freqKHz - viewStartKHz) * pixelsPerKHz)) + topMargin;
}

double YToFreq(int y, double viewStartKHz, double pixelsPerKHz, int topMargin)
{
    if (pixelsPerKHz <= 0)
        return 0;
    return (y - topMargin) / pixelsPerKHz + viewStartKHz;
}

namespace {

TBandEdges EdgesOf(const TBandLimit &row)
{
    return {true, row.Lower.ToDouble() * 1000.0, row.Upper.ToDouble() * 1000.0};
}

} // namespace

TBandEdges BandLimitsOf(const QString &band, const TBandLimits &limits)
{
    for (const TBandLimit &row : limits)
        if (row.Upper.ToDouble() > 0 && row.Band == band)
            return EdgesOf(row);
    return {};
}

TBandEdges BandLimitsOfFreq(double freqKHz, const TBandLimits &limits)
{
    // Compared in 0.1 kHz units, so a frequency on an edge is inside.
    const qint64 f = std::llround(freqKHz * 10.0);
    for (const TBandLimit &row : limits) {
        if (row.Upper.ToDouble() <= 0)
            continue;
        // MHz to 0.1 kHz units: an upper edge of 14.35 becomes 143500, and 14350.04 kHz rounds to
        // the same number, so it is still inside.
        const qint64 lo = std::llround(row.Lower.ToDouble() * 10000.0);
        const qint64 hi = std::llround(row.Upper.ToDouble() * 10000.0);
        if (f >= lo && f <= hi)
            return EdgesOf(row);
    }
    return {};
}

double ClampViewToBand(double viewStartKHz, int spanKHz, const TBandEdges &edges)
{
    if (!edges.Found)
        return viewStartKHz;
    const double lo = edges.LoKHz - 5, hi = edges.HiKHz + 5;
    // For a band of 14000 to 14350 and a span of 100, a start of 13990 becomes 13995 and one of
    // 14300 becomes 14255. As the range is wider than the span, the second limit cannot push the
    // start below lo.
    if (hi - lo > spanKHz) {
        if (viewStartKHz < lo)
            viewStartKHz = lo;
        if (viewStartKHz + spanKHz > hi)
            viewStartKHz = hi - spanKHz;
        return viewStartKHz;
    }
    return (lo + hi) / 2 - spanKHz / 2.0;
}

bool RigMoveJumps(double freqKHz, double centerKHz, int spanKHz, bool pinned, double pixelsPerKHz,
                  double viewStartKHz)
{
    // With a span of 100 an unpinned view jumps once the rig is more than 25 kHz off centre; a
    // pinned one waits until the rig leaves the visible range.
    if (!pinned)
        return std::abs(freqKHz - centerKHz) > spanKHz * 0.25;
    if (pixelsPerKHz > 0)
        return freqKHz < viewStartKHz || freqKHz > viewStartKHz + spanKHz;
    return std::abs(freqKHz - centerKHz) > spanKHz * 0.5;
}

double InitialCenter(bool fixedBand, const TBandEdges &bandEdges, double storedCenterKHz, double rigFreqKHz)
{
    if (fixedBand && bandEdges.Found) {
        if (storedCenterKHz >= bandEdges.LoKHz && storedCenterKHz <= bandEdges.HiKHz)
            return storedCenterKHz;
        return (bandEdges.LoKHz + bandEdges.HiKHz) / 2;
    }
    return rigFreqKHz > 0 ? rigFreqKHz : 14020.0;
}

bool TLabelStack::Place(int y, int &labelY)
{
    const int half = RowHeight / 2;
    labelY = y;
    // With rows of 12 pixels, a label at 100 ends at 106, so a spot at 103 gets its label at 112.
    // A hidden label leaves PrevBottom alone and takes no room from the next one.
    if (y - half < PrevBottom)
        labelY = PrevBottom + half;
    if (labelY - y > 4 * RowHeight || labelY + half > TopMargin + PlotHeight) {
        ++Hidden;
        return false;
    }
    PrevBottom = labelY + half;
    return true;
}

double MajorTickStep(double pixelsPerKHz, int minPixels)
{
    // The steps ascend, so the first fit is the finest: at 10 pixels per kHz and a minimum of 50
    // pixels it is 5 kHz.
    for (double step : TickSteps)
        if (step * pixelsPerKHz >= minPixels)
            return step;
    return 500;
}

QColor BlendColor(const QColor &a, const QColor &b, int percent)
{
    const auto mix = [percent](int x, int y) { return x + int(std::trunc(percent * (y - x) / 100.0)); };
    const QColor ra = a.toRgb(), rb = b.toRgb();
    return QColor(mix(ra.red(), rb.red()), mix(ra.green(), rb.green()), mix(ra.blue(), rb.blue()));
}

bool PassesBandAndMode(const TDrawFilter &filter, const QString &band, const QString &mode)
{
    if (filter.FixedBand && band != filter.ChosenBand)
        return false;
    // A fixed band takes precedence over the rig's band. An empty rig band or mode means it is not
    // known, and then that test is skipped rather than hiding all spots.
    if (!filter.FixedBand && filter.OnlyActiveBand && !filter.RigBand.isEmpty() && band != filter.RigBand)
        return false;
    if (filter.OnlyCurrMode && !filter.RigMode.isEmpty()) {
        const QString &rig = filter.RigMode;
        if (rig == QLatin1String("LSB") || rig == QLatin1String("USB"))
            return mode == QLatin1String("SSB");
        if (rig == QLatin1String("CW") || rig == QLatin1String("CWR"))
            return mode == QLatin1String("CW") || mode == QLatin1String("CWR");
        return mode == rig;
    }
    return true;
}
