/*
 * Converts the raw values of a data set's rows to and from text, numbers, dates and bytes. A field
 * stores no value: it reads and writes the current row through its data set, using its column
 * index. The conversions that take a raw value also work for rows that are not current, which is
 * how the grid model and Locate use them. Null gives an empty, zero or invalid result, while text
 * that cannot be read as a number or date usually raises EDatabaseError.
 */
#include "platform/db/Field.h"

#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"

#include <QLocale>
#include <cmath>

// Gives the shortest text that reads back as the same number, with a point whatever the locale:
// 0.1 gives "0.1". Infinity and NaN give an empty string.
QString FormatFloatC(double v)
{
    if (!std::isfinite(v))
        return QString();
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Cuts trailing zeros after the point, and the point itself if nothing follows: "12.500" becomes
// "12.5", "3.00" becomes "3", and "-0.00" becomes "0". Text with an exponent is left alone,
// because the final zero of "1.5e10" belongs to the exponent.
QString TrimDecimalText(const QString &s)
{
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0 || s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return s;
    int end = s.size();
    while (end > dot + 1 && s.at(end - 1) == QLatin1Char('0'))
        --end;
    if (end == dot + 1)
        --end;
    QString r = s.left(end);
    if (r == QLatin1String("-0"))
        r = QStringLiteral("0");
    return r;
}

// Takes a date alone, meaning midnight, or a date, a space or T, and a time with optional seconds
// and milliseconds. Anything else gives an invalid result, which callers must test.
QDateTime ParseSqlDateTime(const QString &text)
{
    const QString s = text.trimmed();
    if (s.size() < 10)
        return QDateTime();
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return QDateTime();
    if (s.size() == 10)
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    const QChar sep = s.at(10);
    if (sep != QLatin1Char(' ') && sep != QLatin1Char('T'))
        return QDateTime();
    QString t = s.mid(11);
    QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz"));
    if (!tm.isValid())
        tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (!tm.isValid())
        tm = QTime::fromString(t, QStringLiteral("HH:mm"));
    if (!tm.isValid())
        return QDateTime();
    // UTC keeps the clock reading as written; in local time, an hour skipped by daylight saving
    // could not be represented.
    return QDateTime(d, tm, Qt::UTC);
}

TField::TField(TDataSet *dataSet, int index, const QString &name, TFieldType type, int size)
    : FDataSet(dataSet), FIndex(index), FFieldName(name), FDataType(type), FSize(size)
{
}

QVariant TField::Value() const
{
    return FDataSet->CurrentValue(FIndex);
}

// Changes only the edit buffer, so the data set must be in edit or insert state or SetCurrentValue
// throws.
void TField::SetValue(const QVariant &v)
{
    if (FReadOnly)
        throw EDatabaseError(QStringLiteral("Field %1 cannot be modified").arg(FFieldName));
    FDataSet->SetCurrentValue(FIndex, v);
}

void TField::SetAsDate(const QDate &d)
{
    SetValue(d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant());
}

// Stored as text that ParseSqlDateTime can read back. An invalid value clears the field to null, a
// pure date field drops the time, and milliseconds are not kept.
void TField::SetAsDateTime(const QDateTime &dt)
{
    if (!dt.isValid()) {
        SetValue(QVariant());
    } else if (FDataType == TFieldType::ftDate) {
        SetAsDate(dt.date());
    } else {
        SetValue(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
}

QString TField::TextOf(const QVariant &raw) const
{
    if (raw.isNull())
        return QString();
    switch (raw.typeId()) {
    case QMetaType::Double:
        return FormatFloatC(raw.toDouble());
    case QMetaType::QByteArray:
        return QString::fromUtf8(raw.toByteArray());
    case QMetaType::LongLong:
        // Booleans held as integers show as words; any nonzero number is "True".
        if (FDataType == TFieldType::ftBoolean)
            return raw.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(raw.toLongLong());
    default:
        break;
    }
    const QString s = raw.toString();
    // Decimals held as text are trimmed as text, so no digits are lost by passing through a
    // double.
    if (IsDecimalFieldType(FDataType))
        return TrimDecimalText(s);
    return s;
}

qint64 TField::IntOf(const QVariant &raw) const
{
    if (raw.isNull())
        return 0;
    switch (raw.typeId()) {
    case QMetaType::LongLong:
        return raw.toLongLong();
    case QMetaType::Double:
        // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<qint64>(std::llround(raw.toDouble()));
    default:
        break;
    }
    const QString s = TextOf(raw).trimmed();
    bool ok = false;
    // Whole numbers are tried first, since a double cannot hold every 64-bit integer exactly. Text
    // such as "2.7" falls through to the second attempt and gives 3.
    const qint64 v = s.toLongLong(&ok);
    if (ok)
        return v;
    const double d = s.toDouble(&ok);
    if (ok)
        return static_cast<qint64>(std::llround(d));
    throw EDatabaseError(QStringLiteral("\"%1\" is not a valid integer value for field %2").arg(s, FFieldName));
}

// Throws for text that is no number; ValueMatches relies on this to treat such a row as a
// mismatch.
double TField::FloatOf(const QVariant &raw) const
{
    if (raw.isNull())
        return 0.0;
    switch (raw.typeId()) {
    case QMetaType::LongLong:
        return static_cast<double>(raw.toLongLong());
    case QMetaType::Double:
        return raw.toDouble();
    default:
        break;
    }
    const QString s = TextOf(raw).trimmed();
    bool ok = false;
    const double d = s.toDouble(&ok);  // QString::toDouble is locale-independent
    if (!ok)
        throw EDatabaseError(QStringLiteral("\"%1\" is not a valid floating point value for field %2").arg(s, FFieldName));
    return d;
}

// Does not raise on unreadable text: "TRUE" and "1" are true, while "0.0" and "yes" are false.
bool TField::AsBoolean() const
{
    const QVariant raw = Value();
    if (raw.isNull())
        return false;
    if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
        return raw.toDouble() != 0.0;
    const QString s = TextOf(raw).trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0.0;
}

// Recognizes the zero date MySQL uses for "no date", written as text or as the number 0, and only
// in date fields. DateTimeOf asks this first, because QDate rejects month and day 0 and the value
// would otherwise raise an error.
bool TField::IsZeroDateValue(const QVariant &raw) const
{
    if (raw.isNull() || !IsDateFieldType(FDataType))
        return false;
    if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
        return raw.toDouble() == 0.0;
    return TextOf(raw).trimmed().startsWith(QLatin1String("0000-00-00"));
}

QDateTime TField::DateTimeOf(const QVariant &raw) const
{
    if (raw.isNull() || IsZeroDateValue(raw))
        return QDateTime();
    const QDateTime dt = ParseSqlDateTime(TextOf(raw));
    if (!dt.isValid())
        throw EDatabaseError(QStringLiteral("\"%1\" is not a valid date for field %2").arg(TextOf(raw), FFieldName));
    return dt;
}

QTime TField::AsTime() const
{
    const QVariant raw = Value();
    if (raw.isNull())
        return QTime();
    const QString s = TextOf(raw).trimmed();
    // A full date and time yields its time part. A bare "10:30:00" is too short to hold a date, so
    // it comes back invalid and goes on to the time formats below.
    const QDateTime dt = ParseSqlDateTime(s);
    if (dt.isValid())
        return dt.time();
    for (const char *fmt : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(fmt));
        if (t.isValid())
            return t;
    }
    throw EDatabaseError(QStringLiteral("\"%1\" is not a valid time for field %2").arg(s, FFieldName));
}

// Binary values pass through unchanged; others become the UTF-8 form of their display text, and
// null gives an empty array.
QByteArray TField::AsBytes() const
{
    const QVariant raw = Value();
    if (raw.typeId() == QMetaType::QByteArray)
        return raw.toByteArray();
    return TextOf(raw).toUtf8();
}
