#pragma once
// Small country files written by the DXCC tests, in the shipped format.
#include "core/DxccTable.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>

inline void WriteDxccFile(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

inline void LoadDxccTable(TDxccTable &table, const QStringList &lines)
{
    QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    table.LoadFromStream(buffer);
}

// The entry name of the mark Find gives, empty when none.
inline QString FoundName(const TDxccTable &table, const QString &key, const QString &date, int mode)
{
    const int mark = table.Find(key, date, mode);
    return mark < 0 ? QString() : table.Entry(mark).Name;
}
