#pragma once
// Writing ADIF text: the program's header at the top of its ADIF files and
// the short QSO record of the LoTW and eQSL files. Every line ends with
// CR LF. The callers write "<EOH>", their own fields and "<EOR>".
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string_view>

class QDate;
class QIODevice;
class TDataSet;
class TField;

// The header lines without line ends; forExport gives the form of the log
// export: an empty line after the web line and "<EOH>" right after the
// version line instead of the closing empty line.
QStringList AdifHeaderLines(bool forExport);

// Both raise EHavrikError when the file does not take the text.
void WriteAdifHeader(QIODevice &file);
void WriteAdifRecord(QIODevice &file, TDataSet *qso);

// Writes text as UTF-8 or raises EHavrikError with the file's error.
void WriteAdifText(QIODevice &file, const QString &text);

// A date column as "YYYY-MM-DD": a date value as a date, text as stored;
// raw is a value of the field's column (its current one by default).
QString AdifDateColumnText(const TField *field);
QString AdifDateColumnText(const TField *field, const QVariant &raw);
// A frequency column in MHz as the shortest decimal text with "." ("0" for
// zero or none); the bytes of AdifFreqText for the column's AsFloat, made
// in space.
QString AdifFreqText(const TField *field);
std::string_view AdifFreqBytes(double mhz, QByteArray &space);
// "YYYY-MM-DD" to "YYYYMMDD" (characters 1-4, 6-7 and 9-10).
QString AdifDateFromIso(const QString &iso);
// "hh:mm" to "hhmm".
QString AdifTimeFromHhMm(const QString &time);
