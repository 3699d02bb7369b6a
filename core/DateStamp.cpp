/*
 * Reads a date strictly from a short text or file, leaving the output date null on every failure.
 */
#include "core/DateStamp.h"

#include <QFile>

bool ParseStampDate(const QString &text, QDate &date)
{
    date = QDate();
    const QString s = text.trimmed();
    if (s.size() != 10 || s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
        return false;
    // toInt would accept a sign, so each position must hold an ASCII digit.
    for (int i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9')))
            return false;
    // The shape alone lets "2023-02-30" through; isValid refuses it.
    const QDate d(s.left(4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt());
    if (!d.isValid())
        return false;
    date = d;
    return true;
}

bool ReadDateStampFile(const QString &fileName, QDate &date)
{
    date = QDate();
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    if (f.size() > 64)
        return false;
    return ParseStampDate(QString::fromUtf8(f.read(65)), date);
}
