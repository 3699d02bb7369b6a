#pragma once
// Small text files holding one date, such as the version stamp of the
// country files.
#include <QDate>
#include <QString>

// "yyyy-mm-dd" (blanks around it allowed) as a real calendar date.
bool ParseStampDate(const QString &text, QDate &date);
// The date in a stamp file of at most 64 bytes.
bool ReadDateStampFile(const QString &fileName, QDate &date);
