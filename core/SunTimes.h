#pragma once
// Sunrise and sunset of a day by the published sunrise equation, with the
// Julian dates of the Fliegel-Van Flandern integer algorithm.
#include <QDate>
#include <QDateTime>
#include <QTime>

struct TSunTimes
{
    QDateTime Rise; // all UTC
    QDateTime Set;
    QDateTime Transit;
};

// Julian date of a Gregorian date and time of day; the Julian day starts
// at noon, so midnight is a whole number minus 0.5.
double JulianDate(const QDate &date, const QTime &time);
// The reverse, as a UTC date-time to the nearest second; invalid for a
// value that is not a date.
QDateTime JulianDateToDateTime(double julianDate);

// Sunrise, sunset and solar transit nearest to the Julian date at a place
// (degrees, north and east positive). Where the sun stays below the
// horizon all day, rise and set are the transit; where it stays above,
// they are half a day before and after it.
TSunTimes SunriseSunset(double latitude, double longitude, double julianDate);

// The sun's apparent equatorial position (degrees; right ascension in
// [0, 360)) by Meeus's low-accuracy solar theory, good to about 0.01 degree.
struct TSunPosition
{
    double Declination = 0;
    double RightAscension = 0;
};
TSunPosition SunPosition(double julianDate);
// Mean sidereal time at Greenwich in degrees, [0, 360).
double GreenwichSiderealTime(double julianDate);
// Longitude of the point with the sun in the zenith, (-180, 180].
double SubSolarLongitude(double julianDate);
