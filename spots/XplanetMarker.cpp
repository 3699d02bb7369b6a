/*
 * Formats stations as marker lines and reads or replaces a whole marker file. Appending means
 * reading the lines, adding to the list and writing everything back.
 */
#include "spots/XplanetMarker.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

QString XplanetDegrees(double degrees)
{
    const double rounded = std::round(degrees * 10000.0) / 10000.0;
    QString text = QString::number(rounded, 'f', 4);
    // Stops at the point, so 10 goes from "10.0000" to "10." and then "10", never to "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.00001 rounds to minus zero, which would print with its sign.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString XplanetColor(TColor color)
{
    // Eight digits make the positions fixed: 0x000080FF gives "000080FF", and the pairs taken from
    // the back give 0xFF8000.
    const QString hex = QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return QStringLiteral("0x") + hex.mid(6, 2) + hex.mid(4, 2) + hex.mid(2, 2);
}

QString XplanetMarkerLine(double latitude, double longitude, const QString &label, TColor color)
{
    return XplanetDegrees(latitude) + QLatin1Char(' ') + XplanetDegrees(longitude) + QStringLiteral(" \"") + label
           + QStringLiteral("\" color=") + XplanetColor(color);
}

QStringList ReadMarkerLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Drops the empty piece after the final line ending as well as blank lines.
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

bool WriteMarkerLines(const QString &fileName, const QStringList &lines, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray data;
    for (const QString &line : lines)
        data += line.toUtf8() + "\r\n";
    // The old file is replaced only by a successful commit; a short write counts as failure.
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
