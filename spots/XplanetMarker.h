#pragma once
// The xplanet marker file: one station a line,
//   50.0833 -14.4167 "XX9XX" color=0xFF8000
// with CR LF endings. Both writers (the cluster module's append and the
// band map's export) use these.
#include "spots/colorMemo.h"

#include <QString>
#include <QStringList>

// Degrees with at most four decimals, trailing zeros and point dropped.
QString XplanetDegrees(double degrees);
// "0x" + red, green, blue; a system colour is used as stored.
QString XplanetColor(TColor color);
QString XplanetMarkerLine(double latitude, double longitude, const QString &label, TColor color);
// The lines of an existing file; empty when it is missing or unreadable.
QStringList ReadMarkerLines(const QString &fileName);
// Written under a temporary name and renamed into place; false when the
// folder is missing or the file cannot be written (the old file stays).
bool WriteMarkerLines(const QString &fileName, const QStringList &lines, QString *error = nullptr);
