/*
 * Turns contacts announced by N1MM+ and JS8Call into single ADIF records. N1mmContactToAdif walks
 * an XML message, collects its fields in a TFieldList and writes them out. Js8CallLogToAdif
 * unpacks a JSON message and has ReadAdifRecordFields check the ADIF text inside; it copies that
 * text when the values need no cleaning and rebuilds the record otherwise. Both results start with
 * the same header and end with <EOR>, and an empty string means there is nothing to log. No state
 * is kept between calls.
 */
#include "core/AdifRecords.h"

#include "core/TextHelpers.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString Header = QString::fromUtf16(cAdifRecordHeader);
const QLatin1String RecordEnd("<EOR>");

// Control characters count as blank along with space, tab and line ends; a non-breaking space
// (160) does not.
bool IsBlank(QChar c) { return c.unicode() <= 32; }
// QChar::isDigit would also accept the digits of other scripts, so the range is spelled out.
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsNameChar(QChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_'; }

// std::all_of is true for an empty range, so empty text is refused first; a tag such as "<CALL:>"
// fails through this.
bool AllDigits(QStringView t) { return !t.isEmpty() && std::all_of(t.begin(), t.end(), IsAsciiDigit); }

qsizetype SkipBlanks(QStringView t, qsizetype p)
{
    while (p < t.size() && IsBlank(t[p]))
        ++p;
    return p;
}

// A value may end where only white space stands before the next tag or the end.
bool ValueMayEndAt(QStringView t, qsizetype end)
{
    // This exposes a wrong length: in "<CALL:4>DL1AB<EOR>" the value would end before "B", which
    // is neither blank nor a tag.
    end = SkipBlanks(t, end);
    return end == t.size() || t[end] == u'<';
}

bool IsSurrogatePairAt(QStringView t, qsizetype p)
{
    return t[p].isHighSurrogate() && p + 1 < t.size() && t[p + 1].isLowSurrogate();
}

// Position n characters after p; -1 past the end.
qsizetype StepChars(QStringView t, qsizetype p, qsizetype n)
{
    // A surrogate pair is two QChars but one character, so p moves by two while n drops by one.
    for (; n > 0; --n) {
        if (p >= t.size())
            return -1;
        p += IsSurrogatePairAt(t, p) ? 2 : 1;
    }
    return p;
}

// Position n UTF-8 bytes after p; -1 past the end or inside a character.
qsizetype StepBytes(QStringView t, qsizetype p, qsizetype n)
{
    while (n > 0) {
        if (p >= t.size())
            return -1;
        const char16_t u = t[p].unicode();
        const bool pair = IsSurrogatePairAt(t, p);
        // "ö" takes 2 bytes, "€" takes 3 and a surrogate pair 4. With one byte left at "ö" the
        // length would end inside the letter, hence the -1.
        const qsizetype bytes = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes > n)
            return -1;
        n -= bytes;
        p += pair ? 2 : 1;
    }
    return p;
}

// The fields of a record in order; a field given twice keeps its first
// place and its last value, so no record carries a field twice.
class TFieldList
{
public:
    void Put(const QString &field, const QString &value)
    {
        const auto it = std::find_if(Items.begin(), Items.end(), [&](const auto &i) { return i.first == field; });
        if (it == Items.end())
            Items.emplace_back(field, value);
        else
            it->second = value;
    }
    // Present with a value that stays once cleaned.
    bool HasValue(const QString &field) const
    {
        // The value is judged after cleaning, so a CALL made of control characters alone counts as
        // missing.
        return std::any_of(Items.begin(), Items.end(), [&](const auto &i) {
            return i.first == field && !TrimControlChars(CleanAdifValue(i.second)).isEmpty();
        });
    }
    QString Record() const
    {
        QString r = Header;
        for (const auto &[field, value] : Items)
            r += AdifFieldUnlessEmpty(field, CleanAdifValue(value));
        return r + RecordEnd;
    }

    std::vector<std::pair<QString, QString>> Items;
};

struct TN1mmField
{
    QLatin1String Element;
    QLatin1String Field;
};

// Element names stand in upper case because take receives them that way. Elements that need
// conversion, such as TIMESTAMP and BAND, have their own branches in take; a name found in neither
// place is ignored.
const TN1mmField N1mmFields[] = {
    {QLatin1String("CALL"), QLatin1String("CALL")},
    {QLatin1String("CONTESTNAME"), QLatin1String("CONTEST_ID")},
    {QLatin1String("OPERATOR"), QLatin1String("OPERATOR")},
    {QLatin1String("MODE"), QLatin1String("MODE")},
    {QLatin1String("SNT"), QLatin1String("RST_SENT")},
    {QLatin1String("SNTNR"), QLatin1String("STX")},
    {QLatin1String("RCV"), QLatin1String("RST_RCVD")},
    {QLatin1String("RCVNR"), QLatin1String("SRX")},
    {QLatin1String("MISCTEXT"), QLatin1String("SRX_STRING")},
    {QLatin1String("GRIDSQUARE"), QLatin1String("GRIDSQUARE")},
    {QLatin1String("COMMENT"), QLatin1String("COMMENT")},
    {QLatin1String("NAME"), QLatin1String("NAME")},
    {QLatin1String("POWER"), QLatin1String("TX_PWR")},
};

// N1MM+ counts in tens of hertz: "1407400" is 14.07400 MHz. Rounded to
// 100 Hz in whole numbers, so no binary fraction moves a digit.
std::optional<QString> TensOfHzToMHz(const QString &value)
{
    const QString digits = value.trimmed();
    // Twelve digits times ten stay far below the limit of qint64, so the sum below cannot
    // overflow.
    if (!AllDigits(digits) || digits.size() > 12)
        return std::nullopt;
    // 1407400 becomes 14074000 Hz; plus 50 and divided by 100 that is 140740, which splits into 14
    // and 740. Padding to "0740" and the closing zero make "14.07400". A half rounds up: 1407405
    // gives "14.07410".
    const qint64 units = (digits.toLongLong() * 10 + 50) / 100; // 0.0001 MHz
    return QString::number(units / 10000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(units % 10000, 4, 10, QLatin1Char('0')) + QLatin1Char('0');
}

// "YYYY-MM-DD hh:mm:ss" as ADIF date and time; false when it is no date and
// time (the record would carry a date that no importer can read).
bool SplitTimestamp(const QString &value, QString &date, QString &time)
{
    // The separators at positions 4 and 7 are skipped unread. "2024-05-01 09:07:03" gives
    // "20240501" and "090703".
    date = value.mid(0, 4) + value.mid(5, 2) + value.mid(8, 2);
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return false;
    time = value.mid(blank).trimmed();
    time.remove(QLatin1Char(' '));
    time.remove(QLatin1Char(':'));
    if (!AllDigits(date) || !QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid() || !AllDigits(time))
        return false;
    // Seconds may be absent: "09:07" passes as "0907". "9:07:03" leaves five digits and is
    // refused.
    if (time.size() == 6)
        return QTime::fromString(time, QStringLiteral("hhmmss")).isValid();
    return time.size() == 4 && QTime::fromString(time, QStringLiteral("hhmm")).isValid();
}

} // namespace

QString N1mmContactToAdif(const QString &message, const std::function<QString(const QString &)> &bandOf,
                          const std::function<void(const QString &)> &debugLine)
{
    const auto debug = [&](const QString &line) {
        if (debugLine)
            debugLine(line);
    };
    const auto reject = [&](const QString &reason) {
        debug(QLatin1String("N1MM datagram ignored: ") + reason);
        return QString();
    };
    debug(QLatin1String("IN->") + message);

    TFieldList fields;
    QString rxFreq;
    QString txFreq;
    bool original = false;
    QString problem;

    // One child element of the root; false for a value that makes no field.
    const auto take = [&](const QString &name, const QString &value) {
        if (name == QLatin1String("TIMESTAMP")) {
            QString date, time;
            if (!SplitTimestamp(value, date, time))
                return false;
            fields.Put(QStringLiteral("QSO_DATE"), date);
            fields.Put(QStringLiteral("TIME_ON"), time);
            fields.Put(QStringLiteral("TIME_OFF"), time);
        } else if (name == QLatin1String("RXFREQ") || name == QLatin1String("TXFREQ")) {
            const std::optional<QString> mhz = TensOfHzToMHz(value);
            if (!mhz)
                return false;
            (name == QLatin1String("RXFREQ") ? rxFreq : txFreq) = *mhz;
        } else if (name == QLatin1String("BAND")) {
            fields.Put(QStringLiteral("BAND"), bandOf ? bandOf(value) : QString());
        } else if (name == QLatin1String("ISORIGINAL")) {
            // Without this element original stays false, so a message has to say TRUE to yield a
            // record.
            original = value.toUpper() == QLatin1String("TRUE");
        } else {
            for (const TN1mmField &f : N1mmFields)
                if (name == f.Element)
                    fields.Put(f.Field, value);
        }
        return true;
    };

    QXmlStreamReader xml(message);
    xml.setNamespaceProcessing(false); // names as written, prefixes and all
    int depth = 0;
    QString name;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // Depth 2 is a direct child of the root. Deeper elements are counted to keep depth
            // right, but they give no field.
            if (++depth == 2) {
                name = xml.qualifiedName().toString().toUpper();
                text.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one value in several pieces, so they are joined.
            if (depth == 2)
                text += xml.text();
            break;
        // The first bad value is kept in problem and stops later elements from being taken;
        // reading goes on so that broken XML is still noticed.
        case QXmlStreamReader::EndElement:
            // Elements without text (white space only) are skipped.
            if (depth == 2 && problem.isEmpty() && !TrimControlChars(text).isEmpty() && !take(name, text))
                problem = QLatin1String("invalid ") + name;
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed or truncated XML refuses the whole message, even when a callsign was already read.
    if (xml.hasError())
        return reject(xml.errorString());
    if (!problem.isEmpty())
        return reject(problem);

    // Receiving on 14.07400 and sending on 14.07600 gives both fields; with equal frequencies or
    // no receive frequency FREQ stands alone.
    if (!rxFreq.isEmpty() && rxFreq != txFreq) {
        fields.Put(QStringLiteral("FREQ_RX"), rxFreq);
        fields.Put(QStringLiteral("FREQ"), txFreq);
    } else {
        fields.Put(QStringLiteral("FREQ"), txFreq);
    }
    // A contact without a callsign is no QSO.
    if (!fields.HasValue(QStringLiteral("CALL")))
        return reject(QStringLiteral("no CALL"));

    // A contact not marked as original is checked and logged like the others but yields no record.
    const QString result = original ? fields.Record() : QString();
    debug(QLatin1String("OUT->") + result);
    return result;
}

// Reads tag by tag and jumps over each value by its length. After false, fields may hold part of
// the record and recordEnd is not set, so use them only after true. Empty text passes with no
// fields; Js8CallLogToAdif then refuses it for lack of a CALL.
bool ReadAdifRecordFields(QStringView text, std::vector<TAdifFieldText> &fields, qsizetype &recordEnd)
{
    fields.clear();
    qsizetype p = 0;
    for (;;) {
        p = SkipBlanks(text, p);
        if (p == text.size()) {
            recordEnd = p;
            return true;
        }
        if (text[p] != u'<')
            return false;
        const qsizetype close = text.indexOf(u'>', p + 1);
        if (close < 0)
            return false;
        const QStringView inner = text.mid(p + 1, close - p - 1);
        // Another "<" before the closing ">" means that the first tag was never closed.
        if (inner.contains(u'<'))
            return false;
        const qsizetype colon = inner.indexOf(u':');
        const QStringView name = colon < 0 ? inner : inner.left(colon);
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), IsNameChar))
            return false;
        const bool eor = name.compare(u"EOR", Qt::CaseInsensitive) == 0;
        if (colon < 0) {
            // Only the end of the record stands without a length, and only last.
            if (!eor || SkipBlanks(text, close + 1) != text.size())
                return false;
            // Points at the "<" of <EOR>, so that the caller can add its own end mark without
            // doubling it.
            recordEnd = p;
            return true;
        }
        if (eor || name.compare(u"EOH", Qt::CaseInsensitive) == 0)
            return false;

        const QStringView spec = inner.mid(colon + 1);
        // A one-letter type may follow the length, as in "<CALL:5:S>"; it is checked and then
        // dropped.
        const qsizetype typeColon = spec.indexOf(u':');
        const QStringView lengthText = typeColon < 0 ? spec : spec.left(typeColon);
        if (typeColon >= 0) {
            const QStringView type = spec.mid(typeColon + 1);
            if (type.size() != 1 || !IsAsciiLetter(type[0]))
                return false;
        }
        // Six digits at most, so toInt cannot overflow.
        if (!AllDigits(lengthText) || lengthText.size() > 6)
            return false;
        const qsizetype length = lengthText.toInt();

        const qsizetype start = close + 1;
        // The length may count characters or UTF-8 bytes, so both are tried. "<NAME:4>Jörg<EOR>"
        // fits by characters, as four bytes end before the "g"; "<NAME:5>Jörg<EOR>" fits by bytes.
        const qsizetype byChars = StepChars(text, start, length);
        const qsizetype byBytes = StepBytes(text, start, length);
        const bool charsFit = byChars >= 0 && ValueMayEndAt(text, byChars);
        const bool bytesFit = byBytes >= 0 && ValueMayEndAt(text, byBytes);
        qsizetype end = 0;
        // Both can fit with different ends: in "<NAME:5>Jörg <EOR>" five bytes give "Jörg" and
        // five characters take the blank too. The field's name then decides.
        if (charsFit && bytesFit)
            end = name.endsWith(u"_INTL", Qt::CaseInsensitive) ? byChars : byBytes;
        else if (charsFit)
            end = byChars;
        else if (bytesFit)
            end = byBytes;
        else
            return false; // the length lies
        fields.push_back({name.toString(), text.mid(start, end - start).toString()});
        // Going on from the counted end lets a value contain "<" without being taken for a tag.
        p = end;
    }
}

// Only the string under "value" is used; other members of the JSON object are not looked at.
QString Js8CallLogToAdif(const QString &message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue value = document.object().value(QLatin1String("value"));
    if (!value.isString())
        return {};
    const QString text = value.toString();

    std::vector<TAdifFieldText> fields;
    qsizetype recordEnd = 0;
    if (!ReadAdifRecordFields(text, fields, recordEnd))
        return {};
    const auto isCall = [](const TAdifFieldText &f) { return f.Name.compare(u"CALL", Qt::CaseInsensitive) == 0; };
    if (std::none_of(fields.begin(), fields.end(), isCall))
        return {};

    const bool clean = std::all_of(fields.begin(), fields.end(),
                                   [](const TAdifFieldText &f) { return CleanAdifValue(f.Value) == f.Value; });
    // The text is kept as sent, lengths and type letters included; only its end mark is replaced.
    if (clean)
        return Header + text.left(recordEnd) + RecordEnd;

    QString record = Header;
    for (const TAdifFieldText &f : fields) {
        QString name = f.Name;
        // The size test keeps a field called just "_INTL" from losing its whole name.
        if (name.size() > 5 && name.endsWith(u"_INTL", Qt::CaseInsensitive))
            name.chop(5); // the writer adds it again where it belongs
        // The field is written anew because cleaning may change a value, and the length sent would
        // no longer match.
        record += AdifFieldUnlessEmpty(name, CleanAdifValue(f.Value));
    }
    return record + RecordEnd;
}
