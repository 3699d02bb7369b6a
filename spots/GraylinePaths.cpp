/*
 * Walks over a sphere in small steps, with radians inside and degrees at the edges.
 * TraceGreatCircle takes a fresh bearing to the target before each step and stores the pieces in
 * the map, while BeamEndPoint keeps one azimuth throughout and returns just the end.
 * DxCoordinateFromText turns a coordinate with a hemisphere letter into signed degrees.
 */
#include "spots/GraylinePaths.h"

#include "core/Fixed4.h"
#include "spots/GraylineMap.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double cPi = std::numbers::pi;
constexpr double cDeg = 180.0 / cPi;
constexpr double cEarthRadiusKm = 6378.15;

double Bearing(double lat1, double lon1, double lat2, double lon2)
{
    return std::atan2(std::sin(lon2 - lon1) * std::cos(lat2),
                      std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(lon2 - lon1));
}

} // namespace

void TraceGreatCircle(TGraylineMap &map, double lon1, double lat1, double lon2, double lat2, int kind,
                      double stepDegrees, int polarDivisor)
{
    const double s0 = stepDegrees / cDeg;
    const double sp = s0 / (polarDivisor > 0 ? polarDivisor : 1);
    bool longPath = kind == 1;
    map.ClearPoints(kind);
    double lat = lat1 / cDeg, lon = lon1 / cDeg;
    const double tLat = lat2 / cDeg, tLon = lon2 / cDeg;
    const auto bearing = [&](bool lp) { return Bearing(lat, lon, tLat, tLon) + (lp ? cPi : 0.0); };
    double previousBearing = bearing(longPath);
    // MaxSegments bounds the walk, so it ends even if the target is never passed.
    for (int i = 0; i < TGraylineMap::MaxSegments; ++i) {
        const double pLat = lat, pLon = lon;
        const double step = std::abs(lat) > 1.45 ? sp : s0;
        double beta = bearing(longPath);
        bool last = false;
        // A swing of more than 90 degrees is taken as having passed a point. On the long path that
        // is the point opposite the target: going from 0 to 90 E on the equator, the bearing plus
        // 180 turns from 270 to 90 just beyond 90 W, and the plain bearing of -90 keeps the walk
        // going west. Otherwise it is the target, and this step is the last.
        if (std::abs(previousBearing - beta) > cPi / 2) {
            if (longPath) {
                longPath = false;
                beta = bearing(false);
            } else {
                last = true;
            }
        }
        // Longitude comes first, as it needs the cosine of the latitude where the step starts.
        lon += std::sin(beta) * step / std::cos(lat);
        lat += std::cos(beta) * step;
        if (lon < -cPi)
            lon += 2 * cPi;
        else if (lon > cPi)
            lon -= 2 * cPi;
        if (lat > cPi / 2)
            lat = cPi - lat;
        else if (lat < -cPi / 2)
            lat = -cPi - lat;
        const double pd = pLon * cDeg, nd = lon * cDeg;
        // A piece from 179.5 to -179.5 would be drawn across the whole map, so it is left out.
        const bool crosses = (pd > 170 && nd < -170) || (pd < -170 && nd > 170);
        if (!crosses) {
            if (kind == 0)
                map.AddPoint(pd, -pLat * cDeg, nd, -lat * cDeg);
            else if (kind == 1)
                map.AddLongPathPoint(pd, -pLat * cDeg, nd, -lat * cDeg);
            else
                map.AddBeamPoint(pd, -pLat * cDeg, nd, -lat * cDeg);
        }
        previousBearing = beta;
        if (last)
            break;
    }
}

void BeamEndPoint(double lon, double lat, double distanceKm, double azimuth, double &endLon, double &endLat)
{
    const double delta = 10.0 / cEarthRadiusKm;
    // Whole steps with one extra: 0 km gives 1 step, 25 km gives 3.
    const int steps = int(std::floor((distanceKm + 10.0) / 10.0));
    const double theta = azimuth / cDeg;
    double phi = lat / cDeg, lambda = lon / cDeg;
    for (int i = 0; i < steps; ++i) {
        const double phi2 = std::asin(std::sin(phi) * std::cos(delta) + std::cos(phi) * std::sin(delta) * std::cos(theta));
        const double lambda2 = lambda + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi),
                                                   std::cos(delta) - std::sin(phi) * std::sin(phi2));
        phi = phi2;
        lambda = lambda2;
        if (std::abs(phi) > 1.5184364492350666)
            break;
    }
    endLon = lambda * cDeg;
    endLat = phi * cDeg;
}

double DxCoordinateFromText(const QString &text)
{
    QString t = text;
    if (t.isEmpty())
        return 0;
    if (t.endsWith(QLatin1Char('S')) || t.endsWith(QLatin1Char('W')))
        t.prepend(QLatin1Char('-'));
    // The last character goes whatever it is, so the text must end in its letter.
    t.chop(1);
    const auto value = TFixed4::Parse(t);
    return value ? value->ToDouble() : 0.0;
}
