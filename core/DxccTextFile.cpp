/*
 * Loads a whole file as UTF-8 and cuts it into lines, and joins text pieces with one up-front
 * reservation.
 */
#include "core/DxccTextFile.h"

#include <QFile>

QStringList ReadDxccTextLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and ""; only that last empty piece goes, so an empty file
    // gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString JoinViews(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (QStringView p : parts)
        size += p.size();
    QString text;
    text.reserve(size);
    for (QStringView p : parts)
        text.append(p);
    return text;
}
