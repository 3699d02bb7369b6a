// The geometry of the graphical band map, kept apart from the painting so
// the numbers can be checked without a window: frequency to row and back,
// the band edges and the view clamp, following the rig, the label stacking,
// the scale steps and the colour blending.
#pragma once

#include "core/BandPlan.h"

#include <QColor>
#include <QString>

#include <array>
#include <climits>

inline constexpr std::array<int, 16> SpanTable{2, 5, 10, 20, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600};
inline constexpr int cDefaultSpanIndex = 3;
inline constexpr std::array<double, 12> TickSteps{0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
inline constexpr std::array<int, 3> AgeFade{0, 40, 70};

// Index of the span in the table, the default for one not in it.
int SpanIndexOf(int spanKHz);

int FreqToY(double freqKHz, double viewStartKHz, double pixelsPerKHz, int topMargin);
// 0 while there is no scale.
double YToFreq(int y, double viewStartKHz, double pixelsPerKHz, int topMargin);

struct TBandEdges
{
    bool Found = false;
    double LoKHz = 0, HiKHz = 0;
};
// The first row of that name with an upper edge; edges in kHz.
TBandEdges BandLimitsOf(const QString &band, const TBandLimits &limits);
// The first row with an upper edge that holds the frequency (edges inclusive).
TBandEdges BandLimitsOfFreq(double freqKHz, const TBandLimits &limits);

// The view start kept within the band widened by 5 kHz; a band narrower
// than the span is centred.
double ClampViewToBand(double viewStartKHz, int spanKHz, const TBandEdges &edges);

// Whether a rig move must recentre the view.
bool RigMoveJumps(double freqKHz, double centerKHz, int spanKHz, bool pinned, double pixelsPerKHz,
                  double viewStartKHz);

// The centre of a view that has none yet.
double InitialCenter(bool fixedBand, const TBandEdges &bandEdges, double storedCenterKHz, double rigFreqKHz);

// Labels pushed downwards so they never overlap; one too far from its
// frequency, or below the plot, is counted as hidden instead.
class TLabelStack
{
public:
    TLabelStack(int rowHeight, int topMargin, int plotHeight)
        : RowHeight(rowHeight), TopMargin(topMargin), PlotHeight(plotHeight) {}
    // The label row for a spot at row y; false when it is hidden.
    bool Place(int y, int &labelY);
    int Hidden = 0;

private:
    int RowHeight, TopMargin, PlotHeight;
    int PrevBottom = INT_MIN / 2;
};

// The first step at least minPixels apart, 500 when none is.
double MajorTickStep(double pixelsPerKHz, int minPixels);

// Each channel of a moved towards b by percent, truncating.
QColor BlendColor(const QColor &a, const QColor &b, int percent);

struct TDrawFilter
{
    bool FixedBand = false;
    QString ChosenBand;
    bool OnlyActiveBand = false;
    bool OnlyCurrMode = false;
    QString RigBand, RigMode;
};
bool PassesBandAndMode(const TDrawFilter &filter, const QString &band, const QString &mode);
