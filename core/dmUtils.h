#pragma once
// The utility module every window uses: band plan, modes, dates, locators,
// text helpers, persistence of windows, outside programs. Its operations
// are grouped by topic; each group keeps its code in its own dmUtils_*.cpp.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/BandPlan.h"
#include "core/Locator.h"
#include "core/UsStates.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class TdmUtils : public QObject
{
    Q_OBJECT
public:
    explicit TdmUtils(QObject *owner = nullptr);
    ~TdmUtils() override;

    // ---- Locators and great-circle geometry (dmUtils_Locators.cpp) ----
    // Coordinates are fixed-point degrees (TFixedDegrees: value x 10000, north
    // and east positive); distance texts are whole km, azimuths whole degrees.
    // Locator arguments may be in any letter case. No state between calls.
    QString CompleteLocator(const QString &locator) const;
    bool IsLocatorValid(const QString &locator) const;
    QString NormalizeLocator(const QString &locator) const;
    // Centre of the subsquare; outputs unchanged for an invalid locator.
    void LocatorToCoordinates(const QString &locator, TFixedDegrees &latitude, TFixedDegrees &longitude) const;
    // From A to B. Outputs unchanged when either fails IsLocatorValid; empty
    // when either is not six characters long.
    void LocatorDistanceAzimuth(const QString &locatorA, const QString &locatorB, QString &distance,
                                QString &azimuth) const;
    // To the corner of the position's subsquare (latitude, longitude in
    // degrees); outputs unchanged for an invalid own locator.
    void CoordinateDistanceAzimuth(const QString &myLocator, double latitude, double longitude, QString &distance,
                                   QString &azimuth) const;
    // 0 and 0 (and false) when the prefix is unknown or a coordinate empty.
    bool PrefixCoordinates(const QString &prefix, TFixedDegrees &latitude, TFixedDegrees &longitude) const;
    // Outputs unchanged for an empty prefix or one without a position.
    void PrefixDistanceAzimuth(const QString &myLocator, const QString &prefix, QString &distance,
                               QString &azimuth) const;
    // Reference-table texts ("51.00N", "91.67W"): the last character is the
    // hemisphere letter; 0 for a text that is no number; both 0 when either
    // text is empty.
    void ParseCoordinates(const QString &latText, const QString &lonText, TFixedDegrees &latitude,
                          TFixedDegrees &longitude) const;
    // Two decimals without trailing zeros, "S" and "W" for negative values.
    void CoordinatesToText(TFixedDegrees latitude, TFixedDegrees longitude, QString &latText,
                           QString &lonText) const;
    // "yyyy-MM-dd  hh:mm:ss     " at the entity; empty for an unknown prefix.
    QString LocalTimeAtPrefix(const QString &prefix) const;
    // Part before a "-", a leading "0" for one character, at most two.
    void NormalizeZones(QString &waz, QString &itu) const;
    // Today's sunrise and sunset (UTC) at a place in degrees; gives the sunset.
    QDateTime ComputeSunriseSunset(double latitude, double longitude, QDateTime &sunrise, QDateTime &sunset) const;

    // The DXCC reference table (columns lat, longit, utc) of a prefix;
    // installed by the DXCC module, empty until then (every prefix unknown).
    std::function<bool(const QString &prefix, QString &lat, QString &lon, QString &utc)> PrefixLookup;

    // Current UTC minus the hours; the settings-driven form (SysUTC, offset) comes with the date functions.
    QDateTime GetUtcDateTime(double hours) const;
    // The clock behind "now"; tests set it, empty means the system clock.
    static std::function<QDateTime()> NowUtc;

    // ---- Bands, frequencies and modes (dmUtils_Bands.cpp) ----
    // Frequencies are MHz texts with "." (the band lookup also takes a
    // decimal comma); an empty text means "none". The band lookups
    // (BandFromFreq, LowerBandFromFreq, IsFreqValid, BandLimitsSnapshot) may
    // be called from any thread; everything else is for the GUI thread.
    QString BandFromFreq(const QString &freq) const;
    QString LowerBandFromFreq(const QString &freq) const; // "20m"
    bool IsFreqValid(const QString &freq) const;
    // Exact comparison of the trimmed text with the kHz starts of the classic
    // HF bands ("1800.0" .. "28000.0").
    bool IsBandStartFreq(const QString &text) const;
    // "CW", "RTTY", "USB", "LSB" from the segment edges of the band's row;
    // empty outside every band, between the CW and data segments, or for a
    // text that is no number.
    QString ModeFromFreq(const QString &freq) const;
    // "b_begin", "ssb", "cw" or "rtty": the column with the mode's default frequency.
    QString BandColumnForMode(const QString &mode) const;
    // The band's default frequency for the mode ("14.07"); empty without a row.
    QString FreqFromBand(const QString &band, const QString &mode) const;
    // BandLimits from the band table (ReadBandTable), or the default plan
    // when no table can be read; at most 31 rows, the rest emptied.
    void LoadBandTable();
    // BandLabels in MHz or metres by [Program] BandStatMHz.
    void SetBandLabels();
    // LoadBandTable, SetBandLabels, then EnabledBands from the [Bands] keys.
    void RebuildEnabledBands();
    // Slot of the band (exact, case-sensitive); -1 for none or an empty text.
    int EnabledBandIndex(const QString &band) const;
    // A consistent copy of BandLimits, for BandOfFreq on another thread.
    TBandLimits BandLimitsSnapshot() const;

    // Column label per BandNames entry; 8M and 5M stay empty.
    std::array<QString, cBandCount> BandLabels;
    // Filled from slot 0 without gaps; the first empty name ends the list.
    TEnabledBands EnabledBands;
    const QStringList UsStates = UsStateTexts();

    // Set by the data layer (InstallDataHooks). ReadBandTable gives every
    // `bands` row in storage order, ReadBandRow the row of one band (row
    // left empty when the band has none); both return false when no band
    // table can be read, and the default plan stands in. Empty hooks: the
    // default plan. ConsoleDebugLevel: the console debug level (0 if empty).
    std::function<bool(std::vector<TBandRow> &rows)> ReadBandTable;
    std::function<bool(const QString &band, std::optional<TBandRow> &row)> ReadBandRow;
    std::function<int()> ConsoleDebugLevel;

private:
    std::optional<TBandRow> BandRow(const QString &band) const;

    // Guards BandLimits: a reload swaps the whole table in at once.
    mutable std::mutex BandLimitsLock;
    TBandLimits BandLimits;

public:
    // ---- end of groups ----
};

extern TdmUtils *dmUtils;
