#pragma once
// Text routines shared by the utility module's helpers and the ADIF record
// converters: ADIF field writing, character counts, IOTA references,
// trimming. Pure functions of their arguments, safe on any thread.
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string_view>

using TExplodeArray = QStringList;

// tag + ":" + UTF-8 byte length + ">" + value, also for a value outside
// ASCII (the reader takes both that and the _INTL form).
QString FormatAdifFieldText(const QString &tag, const QString &value);
// The field of a name without "<", or nothing for an empty value: other
// readers ask about an empty field in every record.
QString AdifFieldUnlessEmpty(const QString &name, const QString &value);

// The text without the characters of code 32 and below at both ends (blanks
// and control characters; other white space such as no-break spaces stays).
QString TrimControlChars(const QString &text);

// A value from outside, made safe to stand inside an ADIF record: "<" and
// ">" are dropped (a reader that looks for tags inside values, or splits
// records at "<EOR>", would otherwise see tags), control characters other
// than tab, line feed and carriage return become blanks.
QString CleanAdifValue(const QString &value);

// Whether one item of a list separated by `separator` equals `value`, the
// blanks around each item not counting ("K" is no item of "OK,UK"); an empty
// value is in no list.
bool ListHasItem(const QString &list, QChar separator, QStringView value);

// Exactly six characters, a continent code ("AS", "EU", "OC", "NA", "SA",
// "AN", "AF", upper case) and three digits in places 4 to 6; the third
// character is not looked at.
bool IsIotaReference(QStringView text);
// The first occurrence of each continent code in the upper-cased text, read
// as code, any one character and three digits.
bool TextContainsIota(const QString &text);

// Removes "<" ... ">" pairs, at most 101 of them; an unclosed "<" and a ">"
// that closes nothing stay as text.
QString StripHtmlMarkup(const QString &text);

// The lines of a UTF-8 text file ended by "\n", "\r\n" or "\r"; a final line
// break adds no empty line. Empty when the file cannot be read; *exists
// tells whether it was there at all.
QStringList ReadTextFileLines(const QString &path, bool *exists = nullptr);

// A size limit for messages: whole MiB as "N MiB", anything else in bytes.
QString SizeLimitText(qint64 bytes);
