#pragma once
// Great-circle routines: the strict locator check, distance and bearing
// between two locators, and coordinates to locator. Positions are held in
// radians as latitude + 90 degrees and longitude + 180 degrees; a locator
// stands for the south-west corner of its subsquare. Nothing is kept
// between calls, so every routine may run on several threads at once.
#include <QString>

// Earth radius of the distances.
inline constexpr double GreatCircleEarthRadiusKm = 6365.0;

struct TGcPosition
{
    double Lat = 0; // radians, latitude + 90 degrees
    double Lon = 0; // radians, longitude + 180 degrees
};

struct TGcPath
{
    double DistanceKm = 0;
    double BearingDeg = 0; // 0 to 360, clockwise from north
};

// The home position made from coordinates: both rounded to four decimals,
// written to whole seconds ("d'm's") and read back, then the locator of
// that point (which may fail the checks for a point off the map).
struct THomePosition
{
    QString LatText;
    QString LonText;
    QString Locator;
};

// Strict check: exactly six characters (no completion); upper-cases the
// argument in place; "A".."X" in characters 1, 2, 5, 6, digits in 3, 4.
bool IsValidLocator(QString &locator);

// South-west corner of the subsquare of a six-character upper-case
// locator, in radians, latitude + 90 and longitude + 180 degrees.
double LocatorToLatitude(const QString &locator);
double LocatorToLongitude(const QString &locator);

// Distance and bearing from home to the corner of a six-character
// upper-case target locator.
TGcPath GreatCircleToLocator(const TGcPosition &home, const QString &target);

// Azimuth and distance texts from home to target (any letter case): both
// empty when either fails the strict check; "0" and "1" for equal
// locators; else the rounded bearing and the whole kilometres plus 1.
void LocatorAzimuthDistance(const QString &home, const QString &target, QString &azimuth, QString &distance);

// Six upper-case characters for a position in degrees; the empty text for
// a position that is not a number or lies off the map.
QString CoordinatesToLocator(double latitude, double longitude);

// Degrees as "d'm's": whole degrees rounded down, whole minutes of the
// rest rounded down, seconds of the rest rounded to the nearest whole.
QString FormatDegMinSec(double degrees);
// "d'm's" back to degrees; missing or unreadable parts count as 0.
double ParseDegMinSec(const QString &text);

THomePosition SetHomePosition(double latitude, double longitude);
