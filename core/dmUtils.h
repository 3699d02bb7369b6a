#pragma once
// The utility module every window uses: band plan, modes, dates, locators,
// text helpers, persistence of windows, outside programs. Its operations
// are grouped by topic; each group keeps its code in its own dmUtils_*.cpp.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/Locator.h"

#include <functional>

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

    // ---- end of groups ----
};

extern TdmUtils *dmUtils;
