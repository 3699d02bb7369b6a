/*
 * Converts between calendar dates and Julian dates, and derives sunrise, transit, sunset and the
 * sun's position from a Julian date. Angles stay in degrees, so the small helpers wrap the radian
 * functions of the standard library. SunriseSunset finds the transit and the hour angle itself and
 * passes its three results through JulianDateToDateTime. SubSolarLongitude instead joins
 * SunPosition with GreenwichSiderealTime. No state is kept, so the calls need no order.
 */
#include "core/SunTimes.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double J2000 = 2451545.0;

double SinDeg(double deg)
{
    return std::sin(deg * std::numbers::pi / 180.0);
}

double CosDeg(double deg)
{
    return std::cos(deg * std::numbers::pi / 180.0);
}

double AsinDeg(double x)
{
    return std::asin(x) * 180.0 / std::numbers::pi;
}

double AcosDeg(double x)
{
    return std::acos(x) * 180.0 / std::numbers::pi;
}

double Reduce360(double deg)
{
    // fmod keeps the sign of its first argument: -30 stays -30 and is lifted to 330.
    const double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// Nearest whole number, halves to even, whatever the rounding mode.
double RoundHalfEven(double x)
{
    return x - std::remainder(x, 1.0);
}

} // namespace

double JulianDate(const QDate &date, const QTime &time)
{
    // Integer divisions truncate toward zero, as the algorithm expects.
    const qint64 y = date.year();
    const qint64 m = date.month();
    const qint64 d = date.day();
    // -1 for January and February, 0 from March on: those two months count with the previous year,
    // which puts the leap day last.
    const qint64 a = (m - 14) / 12;
    const qint64 jdn = d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - a * 12) / 12 -
                       3 * ((y + 4900 + a) / 100) / 4;
    // 2000-01-01 has jdn 2451545, so its midnight is 2451544.5 and its noon 2451545.0, the J2000
    // epoch.
    return static_cast<double>(jdn) - 0.5 + time.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime JulianDateToDateTime(double julianDate)
{
    // Keeps the integer steps within range; 0 is in 4713 BC.
    if (!(julianDate > 0.0 && julianDate < 1e8))
        return {};
    // The half day moves the day's start from noon to midnight, so the whole part numbers the day
    // and the rest is time since midnight.
    const double shifted = julianDate + 0.5;
    const double whole = std::floor(shifted);
    const qint64 seconds = std::llround((shifted - whole) * 86400.0);

    qint64 l = static_cast<qint64>(whole) + 68569;
    const qint64 n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const qint64 i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const qint64 j = 80 * l / 2447;
    const int day = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    const int month = static_cast<int>(j + 2 - 12 * l);
    const int year = static_cast<int>(100 * (n - 49) + i + l);
    // Rounding can give 86400 seconds, which no QTime holds; addSecs carries that into the next
    // day.
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).addSecs(seconds);
}

TSunTimes SunriseSunset(double latitude, double longitude, double julianDate)
{
    const double lw = -longitude; // the equation counts west positive
    // Whole days from J2000 to the transit nearest the date.
    const double n = RoundHalfEven(julianDate - J2000 - 0.0009 - lw / 360.0);
    const double jStar = J2000 + 0.0009 + lw / 360.0 + n;
    const double m = Reduce360((jStar - J2000) * 0.98560028 + 357.5291);
    const double c = 1.9148 * SinDeg(m) + 0.02 * SinDeg(2 * m) + 0.0003 * SinDeg(3 * m);
    const double lambdaSun = Reduce360(m + 102.9372 + c + 180.0);
    const double shift = 0.0053 * SinDeg(m) - 0.0069 * SinDeg(2 * lambdaSun);
    const double jTransit = jStar + shift;
    const double delta = AsinDeg(SinDeg(lambdaSun) * SinDeg(23.45));

    // Cosine of the hour angle at which the sun's centre stands 0.83 degree below the horizon,
    // which allows for refraction and the disc's radius.
    const double x = (SinDeg(-0.83) - SinDeg(latitude) * SinDeg(delta)) / (CosDeg(latitude) * CosDeg(delta));
    double omega;
    // The limits come first because acos gives NaN outside -1 to 1.
    if (x <= -1.0)
        omega = 180.0; // the sun does not set
    else if (!(x < 1.0))
        omega = 0.0; // it does not rise (also the undefined 0/0 at a pole)
    else
        omega = AcosDeg(x);

    const double jSet = J2000 + 0.0009 + (omega + lw) / 360.0 + n + shift;
    // Sunrise mirrors sunset about the transit: omega 90 puts each six hours away.
    const double jRise = jTransit - (jSet - jTransit);
    return {JulianDateToDateTime(jRise), JulianDateToDateTime(jSet), JulianDateToDateTime(jTransit)};
}

TSunPosition SunPosition(double julianDate)
{
    const double t = (julianDate - J2000) / 36525.0;
    const double l0 = Reduce360(280.46646 + 36000.76983 * t + 0.0003032 * t * t);
    const double m = Reduce360(357.52911 + 35999.05029 * t - 0.0001537 * t * t);
    const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * SinDeg(m)
                     + (0.019993 - 0.000101 * t) * SinDeg(2 * m) + 0.000289 * SinDeg(3 * m);
    const double omega = 125.04 - 1934.136 * t;
    const double lambda = l0 + c - 0.00569 - 0.00478 * SinDeg(omega);
    const double eps0 = 23.0 + 26.0 / 60.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 3600.0;
    const double eps = eps0 + 0.00256 * CosDeg(omega);
    TSunPosition p;
    // atan2 keeps the quadrant but gives -180 to 180, hence the reduction.
    p.RightAscension = Reduce360(std::atan2(CosDeg(eps) * SinDeg(lambda), CosDeg(lambda)) * 180.0 / std::numbers::pi);
    p.Declination = AsinDeg(SinDeg(eps) * SinDeg(lambda));
    return p;
}

double GreenwichSiderealTime(double julianDate)
{
    const double d = julianDate - J2000;
    const double t = d / 36525.0;
    return Reduce360(280.46061837 + 360.98564736629 * d + t * t * (0.000387933 - t / 38710000.0));
}

double SubSolarLongitude(double julianDate)
{
    // Right ascension 10 with sidereal time 40 gives 330, which is returned as -30, 30 degrees
    // west.
    const double lon = Reduce360(SunPosition(julianDate).RightAscension - GreenwichSiderealTime(julianDate));
    return lon > 180.0 ? lon - 360.0 : lon;
}
