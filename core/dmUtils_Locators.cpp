// Locators and great-circle geometry of the utility module: thin
// operations over the locator tools, the great-circle routines and the sun
// times. Nothing is kept between calls; every operation is thread-safe.
#include "core/GreatCircle.h"
#include "core/Locator.h"
#include "core/SunTimes.h"
#include "core/dmUtils.h"

#include <cmath>

namespace {

// A decimal text of the reference table in the C locale ("," taken as
// "."), rounded to four decimals; 0 when it is no number, or none that
// fits the fixed-point form.
qint64 ParseFixed4(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !(std::abs(value) < 1e14))
        return 0;
    return std::llround(value * 10000.0);
}

// One coordinate text, ending with its hemisphere letter. The texts this
// program writes itself carry no letter for north and east
// (CoordinatesToText), so a text ending in a digit is read whole.
TFixedDegrees ParseCoordinate(const QString &text, QChar negative)
{
    if (text.back().isDigit())
        return ParseFixed4(text);
    const bool minus = text.endsWith(negative, Qt::CaseInsensitive);
    return ParseFixed4((minus ? QStringLiteral("-") : QString()) + text.chopped(1));
}

// Rounded to two decimals, no trailing zeros, no sign.
QString TwoDecimals(TFixedDegrees value)
{
    const qint64 hundredths = (std::abs(value) + 50) / 100;
    const qint64 whole = hundredths / 100;
    const qint64 part = hundredths % 100;
    if (part == 0)
        return QString::number(whole);
    if (part % 10 == 0)
        return QStringLiteral("%1.%2").arg(whole).arg(part / 10);
    return QStringLiteral("%1.%2").arg(whole).arg(part, 2, 10, QLatin1Char('0'));
}

QString NormalizeZone(const QString &zone)
{
    QString z = zone.section(QLatin1Char('-'), 0, 0);
    if (z.length() == 1)
        z.prepend(QLatin1Char('0'));
    return z.left(2);
}

} // namespace

QString TdmUtils::CompleteLocator(const QString &locator) const
{
    return ::CompleteLocator(locator);
}

bool TdmUtils::IsLocatorValid(const QString &locator) const
{
    return ::IsLocatorValid(locator);
}

QString TdmUtils::NormalizeLocator(const QString &locator) const
{
    return ::NormalizeLocator(locator);
}

void TdmUtils::LocatorToCoordinates(const QString &locator, TFixedDegrees &latitude, TFixedDegrees &longitude) const
{
    ::LocatorToCoordinates(locator, latitude, longitude);
}

void TdmUtils::LocatorDistanceAzimuth(const QString &locatorA, const QString &locatorB, QString &distance,
                                      QString &azimuth) const
{
    if (::IsLocatorValid(locatorA) && ::IsLocatorValid(locatorB))
        LocatorAzimuthDistance(locatorA, locatorB, azimuth, distance);
}

void TdmUtils::CoordinateDistanceAzimuth(const QString &myLocator, double latitude, double longitude,
                                         QString &distance, QString &azimuth) const
{
    if (!::IsLocatorValid(myLocator))
        return;
    // Measured to the corner of the position's subsquare, as between locators.
    const THomePosition target = SetHomePosition(latitude, longitude);
    if (::IsLocatorValid(target.Locator))
        LocatorAzimuthDistance(myLocator, target.Locator, azimuth, distance);
}

bool TdmUtils::PrefixCoordinates(const QString &prefix, TFixedDegrees &latitude, TFixedDegrees &longitude) const
{
    latitude = 0;
    longitude = 0;
    QString lat;
    QString lon;
    QString utc;
    if (!PrefixLookup || !PrefixLookup(prefix, lat, lon, utc) || lat.isEmpty() || lon.isEmpty())
        return false;
    ParseCoordinates(lat, lon, latitude, longitude);
    return true;
}

void TdmUtils::PrefixDistanceAzimuth(const QString &myLocator, const QString &prefix, QString &distance,
                                     QString &azimuth) const
{
    if (prefix.isEmpty())
        return;
    TFixedDegrees lat = 0;
    TFixedDegrees lon = 0;
    // An unknown prefix has no position: no distance to latitude 0, longitude 0.
    if (PrefixCoordinates(prefix, lat, lon))
        CoordinateDistanceAzimuth(myLocator, lat / 10000.0, lon / 10000.0, distance, azimuth);
}

void TdmUtils::ParseCoordinates(const QString &latText, const QString &lonText, TFixedDegrees &latitude,
                                TFixedDegrees &longitude) const
{
    if (latText.isEmpty() || lonText.isEmpty()) {
        latitude = 0;
        longitude = 0;
        return;
    }
    latitude = ParseCoordinate(latText, QLatin1Char('S'));
    longitude = ParseCoordinate(lonText, QLatin1Char('W'));
}

void TdmUtils::CoordinatesToText(TFixedDegrees latitude, TFixedDegrees longitude, QString &latText,
                                 QString &lonText) const
{
    latText = TwoDecimals(latitude) + (latitude < 0 ? QStringLiteral("S") : QString());
    lonText = TwoDecimals(longitude) + (longitude < 0 ? QStringLiteral("W") : QString());
}

QString TdmUtils::LocalTimeAtPrefix(const QString &prefix) const
{
    QString lat;
    QString lon;
    QString utc;
    if (!PrefixLookup || !PrefixLookup(prefix, lat, lon, utc))
        return {};
    // The table's offset is what to subtract from UTC ("-1" for UTC+1).
    const QDateTime at = GetUtcDateTime(ParseFixed4(utc) / 10000.0);
    return at.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("  ") +
           at.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("     ");
}

void TdmUtils::NormalizeZones(QString &waz, QString &itu) const
{
    waz = NormalizeZone(waz);
    itu = NormalizeZone(itu);
}

QDateTime TdmUtils::ComputeSunriseSunset(double latitude, double longitude, QDateTime &sunrise,
                                         QDateTime &sunset) const
{
    // "Today" is the computer's local calendar day and time of day.
    const QDateTime local = (NowUtc ? NowUtc() : QDateTime::currentDateTimeUtc()).toLocalTime();
    const TSunTimes sun = SunriseSunset(latitude, longitude, JulianDate(local.date(), local.time()));
    sunrise = sun.Rise;
    sunset = sun.Set;
    return sunset;
}
