// How spots enter and leave the spot store at run time, and the list of
// drawable spots that each graphical band map takes from it.
#pragma once

#include "spots/SpotStore.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// Any thread. Time: now (local); the store counts it as one hit.
void AddBandMapSpot(double freqKHz, const QString &call, const QString &mode, const QString &band,
                    const QString &info, qint32 color, qint32 bgColor, int kind, bool lotwUser, bool eqslUser,
                    const QString &spotter, int sourceId);
void RemoveBandMapSpot(const QString &call, const QString &mode, const QString &band);

// One drawable spot; texts cut to their lengths.
struct TGfxSpot
{
    double FreqKHz = 0;
    QString Call; // at most 30 characters
    QString Mode; // 10
    QString Band; // 10
    QString Info; // 20
    qint32 Color = 0;
    qint32 BgColor = 0;
    double Time = 0;
    qint32 Kind = 0;
    quint8 AgeClass = 0;
};

// One band map's spots, on the GUI thread.
class TBandMapStore
{
public:
    // call, band, mode, UTC date "yyyy-MM-dd" and time "hh:mm" -> true hides.
    using TWorkedCheck = std::function<bool(const QString &call, const QString &band, const QString &mode,
                                            const QString &date, const QString &time)>;

    int FirstAgingSec = 300;
    int SecondAgingSec = 480;
    QString Band; // empty: every band
    int QsoRule = 0; // 1 worked in the last LastHours, 2 worked since SinceDate SinceTime
    int LastHours = 48;
    QString SinceDate, SinceTime;
    bool OnlyLoTW = false;
    bool OnlyEQsl = false;
    TWorkedCheck OnWorkedCheck;
    QString RuleDate, RuleTime;

    // nowLocal in days since 1899-12-30. True when the drawing must change.
    bool Refresh(double nowLocal, const QDateTime &nowUtc);
    // Empties the spot store itself, so every band map loses its spots.
    void Clear();
    int Count() const { return int(Items.size()); }
    TGfxSpot Item(int i) const { return Items.at(size_t(i)); }

    int AgeClass(qint64 ageMs) const;

private:
    bool WorkedFilter(const QString &call, const QString &band, const QString &mode) const;
    std::vector<TGfxSpot> Items;
};
