#pragma once
// Great-circle paths and the beam track on the grayline map, traced in
// small steps on a sphere. Positions in degrees, north and east positive;
// the map gets overlay coordinates (latitude negated).
#include <QString>

class TGraylineMap;

// Fills the map's segment list of the kind (0 short path, 1 long path,
// 2 beam track) with the path from point 1 to point 2, replacing what it
// held. stepDegrees is the step; above about 83 degrees of latitude it is
// divided by polarDivisor (0 or below counts as 1).
void TraceGreatCircle(TGraylineMap &map, double lon1, double lat1, double lon2, double lat2, int kind,
                      double stepDegrees, int polarDivisor);

// The end of a track of the distance (km) from the position in the
// azimuth (degrees), walked in 10 km steps; it stops at the first step
// beyond 87 degrees of latitude. The end longitude is not wrapped.
void BeamEndPoint(double lon, double lat, double distanceKm, double azimuth, double &endLon, double &endLat);

// "33.87S" -> -33.87, "14.42W" -> -14.42; 0 for a text that is no number.
double DxCoordinateFromText(const QString &text);
