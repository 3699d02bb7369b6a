#pragma once
// One spot of the text band map and the plain rules around it: the line
// text, fading, the frequency sort, the rig-mode match and the line form of
// "bandmap.csv". No state; any thread.
#include "spots/colorMemo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

struct TBandMapItem
{
    double Freq = 0; // kHz; 0 marks a free slot
    QString Call;    // at most 30 characters
    QString Mode;    // 10
    QString Band;    // 10
    QString SplitInfo; // 20
    double Lat = 0, Long = 0;
    TColor Color = 0, BgColor = 0;
    double Time = 0;   // days since 1899-12-30, local wall clock
    QString AgeMark;   // "", "S", "X"
    QString Text;      // 80
    bool Starred = false;
    quint16 Position = 0;
    bool LoTW = false, eQSL = false;

    bool Free() const { return Freq == 0; }
    void Clear();
    // Texts cut to the record's lengths.
    void CutTexts();
};

inline constexpr int cBandMapSlots = 200;
// Slots 1 to 200; slot 0 is not used.
using TBandMapItems = std::array<TBandMapItem, cBandMapSlots + 1>;

// Local wall-clock date-time to days since 1899-12-30 and back.
double LocalToDays(const QDateTime &local);
QDateTime DaysToLocal(double days);

// Padded frequency ("%.3f") and call ("*" first when starred), a blank, the split note.
QString FormatBandMapText(double freqKHz, const QString &call, bool starred, const QString &split, int freqWidth,
                          int callWidth);
// Each of red, green and blue raised by the step, held within 0 to 255.
TColor FadeColor(TColor color, int step);
// Shell sort of slots 1 to 200 by frequency; free slots sort as 0.
void SortBandMapItems(TBandMapItems &items, bool descending);
// Whether a spot of this mode shows while the rig is in rigMode.
bool BandMapModeMatches(const QString &rigMode, const QString &spotMode);

// "bandmap.csv": 15 fields each followed by "|". A "|" inside a text is
// written as "," so a line always cuts back into the same fields.
QString BandMapFileLine(const TBandMapItem &item);
// The spot of a line, or nothing for a line of fewer than 12 pieces or
// with a field that does not convert. Position is left to the caller.
std::optional<TBandMapItem> ParseBandMapFileLine(const QString &line);
// " 1.4025500000000000E+004"
QString ScientificText(double value);
