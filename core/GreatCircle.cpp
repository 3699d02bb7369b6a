/*
 * Turns six-character locators into angles and back, and works out distance and bearing between
 * two points on a sphere. LocatorAzimuthDistance checks both texts first, because the conversion
 * routines index six characters without looking at the length. SetHomePosition goes the other way:
 * coordinates become degree texts, and the locator is cut from those texts. No state is shared, so
 * the order that matters is check first, convert second.
 */
#include "core/GreatCircle.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

double Code(const QString &s, int i)
{
    return s[i].unicode();
}

bool InRange(QChar c, char16_t first, char16_t last)
{
    return c.unicode() >= first && c.unicode() <= last;
}

TGcPosition LocatorPosition(const QString &locator)
{
    return {LocatorToLatitude(locator), LocatorToLongitude(locator)};
}

// Takes binary noise off before the floors of FormatDegMinSec: 48.99999999 becomes 49 instead of
// 48 degrees and 59 minutes.
double Round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

} // namespace

// Upper-casing comes before the range tests so that small letters pass. A six-character argument
// stays upper-cased even when the result is false.
bool IsValidLocator(QString &locator)
{
    if (locator.length() != 6)
        return false;
    locator = locator.toUpper();
    return InRange(locator[0], u'A', u'X') && InRange(locator[1], u'A', u'X') && InRange(locator[2], u'0', u'9') &&
           InRange(locator[3], u'0', u'9') && InRange(locator[4], u'A', u'X') && InRange(locator[5], u'A', u'X');
}

// The constants fold the character codes of "A" and "0" into one term.
double LocatorToLatitude(const QString &locator)
{
    // For "JN58TD": 68 / 24 + 780 + 56 - 700.70833 = 138.125, which is 48.125 degrees north once
    // the 90 are taken off.
    return (Code(locator, 5) / 24.0 + 10.0 * Code(locator, 1) + Code(locator, 3) - 700.70833) * DegToRad;
}

double LocatorToLongitude(const QString &locator)
{
    return (Code(locator, 4) / 12.0 + 20.0 * Code(locator, 0) + 2.0 * Code(locator, 2) - 1401.4166) * DegToRad;
}

TGcPath GreatCircleToLocator(const TGcPosition &home, const QString &target)
{
    // The formulas want true latitudes; the longitude shift cancels out.
    const double lat1 = home.Lat - std::numbers::pi / 2;
    const double lat2 = LocatorToLatitude(target) - std::numbers::pi / 2;
    const double dLon = LocatorToLongitude(target) - home.Lon;

    // Spherical law of cosines. Rounding can push the sum just past 1 for nearby points, and acos
    // would then give NaN; the clamp prevents that.
    const double cosAngle =
        std::clamp(std::cos(lat1) * std::cos(lat2) * std::cos(dLon) + std::sin(lat1) * std::sin(lat2), -1.0, 1.0);
    TGcPath path;
    path.DistanceKm = GreatCircleEarthRadiusKm * std::acos(cosAngle);
    // atan2 gives -180 to 180 degrees, so west comes out negative: -90 becomes 270 below.
    double bearing =
        std::atan2(std::sin(dLon), std::cos(lat1) * std::tan(lat2) - std::sin(lat1) * std::cos(dLon)) / DegToRad;
    if (bearing > 360.0)
        bearing -= 360.0;
    if (bearing < 0.0)
        bearing += 360.0;
    path.BearingDeg = bearing;
    return path;
}

void LocatorAzimuthDistance(const QString &home, const QString &target, QString &azimuth, QString &distance)
{
    QString h = home;
    QString t = target;
    if (!IsValidLocator(h) || !IsValidLocator(t)) {
        azimuth.clear();
        distance.clear();
        return;
    }
    if (h == t) {
        azimuth = QStringLiteral("0");
        distance = QStringLiteral("1");
        return;
    }
    const TGcPath path = GreatCircleToLocator(LocatorPosition(h), t);
    azimuth = QString::number(std::lround(path.BearingDeg));
    // Plus 1 so that two different locators are never 0 km apart.
    distance = QString::number(static_cast<long long>(path.DistanceKm) + 1);
}

QString CoordinatesToLocator(double latitude, double longitude)
{
    const double l = longitude + 180.0;
    // NaN fails each comparison, so the negated test below turns it away too.
    const double p = latitude + 90.0;
    // Outside the map the cuts would give no letters (or overflow).
    if (!(l >= 0.0 && l <= 360.0 && p >= 0.0 && p <= 180.0))
        return {};
    // Each step cuts the rest of the one before. Latitude 48.14 and longitude 11.6 give l = 191.6
    // and p = 138.14, then a = 9, b = 13, c = 5, d = 8, e = 19, f = 3: "JN58TD".
    const int a = static_cast<int>(l / 20.0);
    const int b = static_cast<int>(p / 10.0);
    const int c = static_cast<int>((l - 20.0 * a) / 2.0);
    const int d = static_cast<int>(p - 10.0 * b);
    const int e = static_cast<int>((l - 20.0 * a - 2.0 * c) * 12.0);
    const int f = static_cast<int>((p - 10.0 * b - d) * 24.0);
    const QChar chars[6] = {QChar(u'A' + a), QChar(u'A' + b), QChar(u'0' + c),
                            QChar(u'0' + d), QChar(u'A' + e), QChar(u'A' + f)};
    return QString(chars, 6);
}

QString FormatDegMinSec(double degrees)
{
    if (!(std::abs(degrees) < 1e12)) // not a position; keeps the casts defined
        return {};
    // Rounding down keeps minutes and seconds positive: -0.5 becomes "-1'30'0", which
    // ParseDegMinSec adds up to -0.5 again.
    const double deg = std::floor(degrees);
    const double minutes = (degrees - deg) * 60.0;
    const double min = std::floor(minutes);
    const double sec = std::round((minutes - min) * 60.0);
    return QStringLiteral("%1'%2'%3")
        .arg(static_cast<long long>(deg))
        .arg(static_cast<long long>(min))
        .arg(static_cast<long long>(sec));
}

double ParseDegMinSec(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\''));
    double value = 0;
    double unit = 1;
    // The units are 1, 60 and 3600; parts after the third are ignored.
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) {
        value += parts[i].toDouble() / unit; // QString::toDouble is locale-free; 0 when unreadable
        unit *= 60.0;
    }
    return value;
}

THomePosition SetHomePosition(double latitude, double longitude)
{
    THomePosition home;
    if (!(std::abs(latitude) <= 90.0 && std::abs(longitude) <= 180.0))
        return home; // off the map (or not a number): no locator

    home.LatText = FormatDegMinSec(Round4(latitude));
    home.LonText = FormatDegMinSec(Round4(longitude));
    // Made from the texts, not the arguments, so the locator agrees with the position as written
    // in whole seconds.
    home.Locator = CoordinatesToLocator(ParseDegMinSec(home.LatText), ParseDegMinSec(home.LonText));
    return home;
}
