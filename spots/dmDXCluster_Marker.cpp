// The cluster module's append to the xplanet marker file.
#include "spots/dmDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "spots/XplanetMarker.h"

// Fixed-point degrees hold four decimals, so 500800 becomes 50.08 for the second form. Without
// dmUtils the station lands at 0, 0.
void TdmDXCluster::AddToMarkerFile(const QString &call, quint32 color, const QString &latitude,
                                   const QString &longitude)
{
    TFixedDegrees lat = 0, lon = 0;
    if (dmUtils)
        dmUtils->ParseCoordinates(latitude, longitude, lat, lon);
    AddToMarkerFile(call, color, double(lat) / 10000.0, double(lon) / 10000.0);
}

// Reads the whole file, changes the list and writes it back under ModuleLock, so two calls on this
// module cannot overwrite each other's line.
void TdmDXCluster::AddToMarkerFile(const QString &call, quint32 color, double latitude, double longitude)
{
    std::lock_guard lock(ModuleLock);
    if (!ConfigIni || !dmData)
        return;
    const QString section = QStringLiteral("xplanet");
    // The default colour is on unless switched off, and then replaces the caller's colour.
    if (ConfigIni->ReadBool(section, QStringLiteral("UseDefColor"), true))
        color = quint32(ConfigIni->ReadInteger(section, QStringLiteral("color"), 0xFFFFFF));
    const int keep = ConfigIni->ReadInteger(section, QStringLiteral("LastSpots"), 20);
    const bool debug = dmData->DebugLevel > 0;
    const QString line = XplanetMarkerLine(latitude, longitude, call, color);
    if (debug)
        ConsoleWriteLine(QStringLiteral("Color for xplanet:") + XplanetColor(color));

    const QString fileName = dmData->HomeDir + QStringLiteral("xplanet/marker");
    QStringList lines = ReadMarkerLines(fileName);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(call)) {
            lines.removeAt(i);
            break;
        }
    lines << line;
    // New lines are added at the end, so the oldest go first: 21 lines with a limit of 20 lose
    // one. The empty check ends the loop when the limit is negative.
    while (lines.size() > keep && !lines.isEmpty())
        lines.removeFirst();
    QString error;
    if (!WriteMarkerLines(fileName, lines, &error) && debug)
        ConsoleWriteLine(QStringLiteral("Savig maker file failed with this message: ") + error);
}
