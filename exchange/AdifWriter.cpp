/*
 * Turns header data and the current row of a dataset into ADIF text and sends it to a QIODevice as
 * UTF-8. WriteAdifRecord reads the columns, passes dates, times and modes through the converters,
 * and collects the fields in one string; header and record both leave through WriteAdifText, where
 * a failed write becomes an exception. The frequency and date helpers can also be called on their
 * own, with a field or with a raw value.
 */
#include "exchange/AdifWriter.h"

#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "exchange/AdifHeaderText.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldType.h"

#include <QDate>
#include <QIODevice>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace {
const QLatin1String cLineEnd("\r\n");

QString ProgramVersionText()
{
    return dmData ? dmData->ProgramVersion : QString::fromLatin1(cProgramVersion);
}
} // namespace

QStringList AdifHeaderLines(bool forExport)
{
    const QDateTime now = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
    QStringList lines{QString(),
                      QStringLiteral("ADIF export from HAVRIK version ") + ProgramVersionText(),
                      AdifHeaderCreditLine(),
                      QString(),
                      AdifHeaderWebLine()};
    if (forExport)
        lines << QString();
    lines << QStringLiteral("<ADIF_VER:5>3.1.0")
          << QStringLiteral("<CREATED_TIMESTAMP:15>") + now.toString(QStringLiteral("yyyyMMdd hhmmss"))
          << QStringLiteral("<PROGRAMID:6>HAVRIK")
          << QStringLiteral("<PROGRAMVERSION:9>3.4.0_Win");
    lines << (forExport ? QStringLiteral("<EOH>") : QString());
    return lines;
}

void WriteAdifText(QIODevice &file, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // A short count is treated like an error, so a partly written text does not pass unnoticed.
    if (file.write(bytes) != bytes.size())
        throw EHavrikError(QStringLiteral("Cannot write the ADIF file: ") + file.errorString());
}

void WriteAdifHeader(QIODevice &file)
{
    // join puts line ends only between the lines, so the last one needs its own.
    WriteAdifText(file, AdifHeaderLines(false).join(cLineEnd) + cLineEnd);
}

QString AdifFreqText(const TField *field)
{
    // Gives the fewest digits that read back as the same double, without an exponent.
    return QString::number(field->AsFloat(), 'f', QLocale::FloatingPointShortest);
}

// The view usually points into space, so it holds only until space is changed or destroyed; one
// buffer can serve many calls in turn if each result is used first.
std::string_view AdifFreqBytes(double mhz, QByteArray &space)
{
    // Within these bounds the shortest fixed form of the library is the
    // one QString::number gives; zero, the far ends and non-numbers go to
    // QString::number itself.
    const double size = std::fabs(mhz);
    // A NaN fails both comparisons and so takes the QString::number way too.
    if (size >= 1e-4 && size < 1e15) {
        // 32 bytes are enough within these bounds: the longest case is a sign, "0.", three zeros
        // and 17 digits, 23 characters in all.
        space.resize(32);
        const char *end = std::to_chars(space.data(), space.data() + space.size(), mhz, std::chars_format::fixed).ptr;
        return {space.constData(), static_cast<size_t>(end - space.constData())};
    }
    space = QString::number(mhz, 'f', QLocale::FloatingPointShortest).toLatin1();
    return {space.constData(), static_cast<size_t>(space.size())};
}

QString AdifDateColumnText(const TField *field)
{
    return AdifDateColumnText(field, field->Value());
}

// Takes the value apart from the field, so a caller can pass one it fetched itself; field then
// supplies only the type and the conversions.
QString AdifDateColumnText(const TField *field, const QVariant &raw)
{
    // Most values are stored in that form already; no date is parsed then.
    QString text = field->TextOf(raw);
    // Only the length and the two dashes are checked, not whether the rest are digits.
    if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-'))
        return text;
    if (IsDateFieldType(field->DataType()) && !raw.isNull()) {
        try {
            const QDate d = field->DateTimeOf(raw).date();
            if (d.isValid())
                return d.toString(QStringLiteral("yyyy-MM-dd"));
        } catch (const std::exception &) {
            // A value that is no date is written as it is stored.
        }
    }
    return text;
}

QString AdifDateFromIso(const QString &iso)
{
    // "2024-05-17" becomes "20240517"; an empty text stays empty, and the record then has no date
    // field.
    return iso.mid(0, 4) + iso.mid(5, 2) + iso.mid(8, 2);
}

QString AdifTimeFromHhMm(const QString &time)
{
    // Seconds are dropped: "14:35:20" gives "1435", just as "14:35" does.
    return time.mid(0, 2) + time.mid(3, 2);
}

// Needs dmUtils to be set and qso to stand on the row to be written; the row is read but not
// moved.
void WriteAdifRecord(QIODevice &file, TDataSet *qso)
{
    QString out;
    // An empty field is left out: other readers ask about it per record.
    auto WriteAdifField = [&out](const char *name, const QString &value) {
        if (!value.isEmpty())
            out += dmUtils->FormatAdifField(QLatin1Char('<') + QLatin1String(name), value) + cLineEnd;
    };
    auto WriteAdifOptionalField = [&](const char *name, const char *column) {
        const QString value = qso->FieldByName(QLatin1String(column))->AsString();
        if (!value.isEmpty())
            WriteAdifField(name, value);
    };
    auto text = [qso](const char *column) { return qso->FieldByName(QLatin1String(column))->AsString(); };

    QString mode, submode;
    // Fills mode and submode from the one stored mode, so it has to run before either is written.
    dmUtils->ModeFromHvk(text("mode"), mode, submode, dmData && dmData->DebugLevel >= 1);
    WriteAdifField("QSO_DATE", AdifDateFromIso(AdifDateColumnText(qso->FieldByName(QStringLiteral("qsodate")))));
    WriteAdifField("TIME_ON", AdifTimeFromHhMm(text("time_on")));
    WriteAdifField("CALL", dmUtils->RemoveLineFeeds(text("callsign")));
    WriteAdifField("MODE", mode);
    if (!submode.isEmpty())
        WriteAdifField("SUBMODE", submode);
    WriteAdifField("BAND", text("band"));
    WriteAdifField("FREQ", text("freq"));
    WriteAdifField("RST_SENT", text("rst_s"));
    WriteAdifField("RST_RCVD", text("rst_r"));
    WriteAdifOptionalField("PROP_MODE", "prop_mode");
    WriteAdifOptionalField("SAT_NAME", "satellite");
    WriteAdifOptionalField("FREQ_RX", "rxfreq");
    // One write for the whole record: if reading a column throws, nothing of this record has
    // reached the file.
    WriteAdifText(file, out);
}
