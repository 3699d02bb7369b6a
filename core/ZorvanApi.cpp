/*
 * Translates between the program's values and the service's JSON, in both directions. Answers go
 * through one tolerant path: the text is parsed to an object, then members are read by dotted
 * path, with anything missing becoming empty text, so the readers need few checks of their own.
 * Requests are assembled as text, with strings escaped for JSON or percent-encoded for URLs on the
 * way in. The result functions turn an HTTP status and its answer into a message plus what the
 * caller should do next. Output parameters are reset or set on every path, so old contents never
 * survive a call.
 */
#include "core/ZorvanApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Every byte of the UTF-8 text except the RFC 3986 unreserved characters
// becomes "%XX" (upper-case hex), a blank too; the same form as the shared
// query encoding, kept here so these pure helpers need no HTTP code.
QString PercentEncode(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A JSON string literal; control characters escaped so the body stays one
// valid JSON text whatever an ADIF value holds.
QString JsonString(const QString &text)
{
    QString r;
    r.reserve(text.size() + 2);
    r.append(u'"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': r.append(QLatin1String("\\\"")); break;
        case u'\\': r.append(QLatin1String("\\\\")); break;
        case u'\b': r.append(QLatin1String("\\b")); break;
        case u'\f': r.append(QLatin1String("\\f")); break;
        case u'\n': r.append(QLatin1String("\\n")); break;
        case u'\r': r.append(QLatin1String("\\r")); break;
        case u'\t': r.append(QLatin1String("\\t")); break;
        default:
            if (u < 0x20)
                r.append(QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')));
            else
                r.append(c);
        }
    }
    r.append(u'"');
    return r;
}

// QString::number ignores the user's locale, so 7074 gives "7074.0" with a point everywhere, as
// JSON requires.
QString OneDecimal(double value)
{
    // JSON has no NaN or infinity; such a value can only be a fault upstream.
    if (!std::isfinite(value))
        value = 0.0;
    return QString::number(value, 'f', 1);
}

// Reads the literal as Latin-1, so only ASCII text belongs here; UTF-8 bytes would turn into wrong
// characters.
QString S(const char *text) { return QString::fromLatin1(text); }

} // namespace

// A slash in the call is encoded too: "DL1ABC/P" becomes "DL1ABC%2FP" and stays one path segment.
QString ZorvanCallbookPath(const QString &baseCall)
{
    const QString call = baseCall.trimmed();
    // "." and ".." would be dot segments that name another path.
    if (call.isEmpty() || call.count(u'.') == call.size())
        return {};
    return S("/api/v2/callbook/") + PercentEncode(call) + S("?app=HAVRIK");
}

QString ZorvanSpotsPath(int limit) { return S("/api/v2/spots?limit=") + QString::number(limit); }

std::optional<QJsonObject> ZorvanParseObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Goes down one object per part of the path. A missing last member yields an undefined value,
// which falls to the default case and gives empty text. A member whose own name contains a dot
// cannot be reached.
QString ZorvanJsonText(const QJsonValue &value, const QString &path)
{
    QJsonValue v = value;
    // Splitting an empty path would give one empty part and look up a member named "", so the walk
    // is skipped.
    if (!path.isEmpty()) {
        const QStringList parts = path.split(u'.');
        for (const QString &part : parts) {
            if (!v.isObject())
                return {};
            v = v.toObject().value(part);
        }
    }
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? S("true") : S("false");
    case QJsonValue::Double: {
        // toInteger returns this marker when the number is no whole qint64. 5.0 thus gives "5",
        // while 14074.5 takes the floating-point form below.
        constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
        const qint64 whole = v.toInteger(notWhole);
        if (whole != notWhole)
            return QString::number(whole);
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

QString ZorvanJsonText(const std::optional<QJsonObject> &object, const QString &path)
{
    if (!object)
        return {};
    return ZorvanJsonText(QJsonValue(*object), path);
}

// The result carries the password in readable form, so keep it out of messages and logs.
QString ZorvanLoginJson(const QString &callsign, const QString &password)
{
    return S("{\"callsign\":") + JsonString(callsign) + S(",\"password\":") + JsonString(password) + u'}';
}

// The token is overwritten even on failure: an answer without one leaves it empty.
bool ZorvanTokenFromJson(const QString &answer, QString &token)
{
    token = ZorvanJsonText(ZorvanParseObject(answer), S("token"));
    return !token.isEmpty();
}

// Never returns empty text, because the status is the last resort: "(404):" followed by the
// context.
QString ZorvanErrorText(int status, const QString &context, const QString &answer)
{
    const std::optional<QJsonObject> obj = ZorvanParseObject(answer);
    QString message = ZorvanJsonText(obj, S("detail"));
    if (message.isEmpty())
        message = ZorvanJsonText(obj, S("title"));
    if (obj) {
        const QJsonValue violations = obj->value(S("violations"));
        if (violations.isArray() && !violations.toArray().isEmpty()) {
            QStringList items;
            for (const QJsonValue &item : violations.toArray())
                items << ZorvanJsonText(item, S("propertyPath")) + S(": ") + ZorvanJsonText(item, S("title"));
            // Gives for example "Invalid (band: unknown; mode: missing)". With no message before
            // it, trimming removes the leading blank and leaves only the bracketed list.
            message = (message + S(" (") + items.join(S("; ")) + u')').trimmed();
        }
    }
    if (message.isEmpty())
        message = u'(' + QString::number(status) + S("):") + context;
    return message;
}

// Upper-casing comes before the filter, so small letters survive: "f-05" gives "F05". The limit
// counts kept characters, not those read.
QString ZorvanCleanDok(const QString &text)
{
    QString r;
    for (const QChar c : text.toUpper()) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            r.append(c);
        if (r.size() == 12)
            break;
    }
    return r;
}

bool ZorvanParseCallbook(const QString &answer, TZorvanCallbook &callbook)
{
    callbook = TZorvanCallbook{};
    const std::optional<QJsonObject> obj = ZorvanParseObject(answer);
    if (!obj)
        return false;
    auto text = [&](const char *path) { return ZorvanJsonText(obj, S(path)); };

    // Keeps the first word only and evens out its case: "JOHN paul" becomes "John". Trimming first
    // matters, as a leading blank would otherwise cut the name to nothing.
    QString name = text("nick").trimmed();
    const qsizetype blank = name.indexOf(u' ');
    if (blank >= 0)
        name.truncate(blank);
    if (!name.isEmpty())
        name = name.left(1).toUpper() + name.mid(1).toLower();
    callbook.Name = name;

    callbook.Qth = text("qth");
    callbook.State = text("region.usState");
    callbook.County = text("region.usCounty");
    callbook.Zip = text("address.zip");

    const QString crlf = S("\r\n");
    QJsonArray street;
    const QJsonValue address = obj->value(S("address"));
    // Only an array counts as street lines; a street given as plain text is ignored.
    if (address.isObject() && address.toObject().value(S("street")).isArray())
        street = address.toObject().value(S("street")).toArray();
    // The name and first street line always take a line each, even when empty, so the city never
    // comes before the third line. Further street lines are added only when they hold text.
    QString addr = text("address.name") + crlf + (street.isEmpty() ? QString() : ZorvanJsonText(street.at(0), {})) + crlf;
    for (qsizetype i = 1; i < street.size(); ++i) {
        const QString line = ZorvanJsonText(street.at(i), {});
        if (!line.isEmpty())
            addr += line + crlf;
    }
    // The last line reads "city, state zip" and has no line end; without a state the comma goes
    // too.
    addr += text("address.city");
    if (!callbook.State.isEmpty())
        addr += S(", ") + callbook.State;
    addr += u' ' + callbook.Zip;
    callbook.Address = addr;

    callbook.Grid = text("location.grid").toUpper();
    callbook.QslVia = text("qsl.via");
    callbook.Iota = text("iota");
    callbook.Waz = text("cq");
    callbook.Itu = text("itu");
    callbook.Dok = ZorvanCleanDok(text("region.dok"));
    return true;
}

bool ZorvanParseSpots(const QString &answer, TZorvanSpots &spots)
{
    spots.clear();
    const std::optional<QJsonObject> obj = ZorvanParseObject(answer);
    if (!obj || !obj->value(S("spots")).isArray())
        return false;
    // An element that is not an object is skipped without failing the whole list, so fewer spots
    // than elements may come back.
    for (const QJsonValue &item : obj->value(S("spots")).toArray()) {
        if (!item.isObject())
            continue;
        TZorvanSpot spot;
        spot.Spotter = ZorvanJsonText(item, S("spotter"));
        spot.DxCall = ZorvanJsonText(item, S("dxcall"));
        spot.Comment = ZorvanJsonText(item, S("comment"));
        const QJsonValue freq = item.toObject().value(S("freq"));
        // Only a JSON number is taken; a frequency sent as a string leaves the field empty.
        if (freq.isDouble())
            spot.Freq = OneDecimal(freq.toDouble());
        const QString time = ZorvanJsonText(item, S("time"));
        // Cuts by position from "YYYY-MM-DDThh:mm:ss": hours at index 11, minutes at 14. A shorter
        // text gives an empty or partial time, and no zone is converted.
        spot.Time = time.mid(11, 2) + time.mid(14, 2);
        spots.push_back(std::move(spot));
    }
    return true;
}

namespace {

// Where a value of `length` units starting at `start` ends: units are
// characters (code points) or UTF-8 bytes; never past `limit` and never
// inside a character.
qsizetype ValueEnd(const QString &record, qsizetype start, qint64 length, bool characters, qsizetype limit)
{
    qsizetype i = start;
    qint64 used = 0;
    while (i < limit && used < length) {
        const char16_t u = record[i].unicode();
        // QString holds UTF-16, so a character beyond U+FFFF takes two places and four UTF-8
        // bytes. Both halves must lie before the limit to count as a pair.
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < limit && QChar::isLowSurrogate(record[i + 1].unicode());
        const int bytes = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        const int units = characters ? 1 : bytes;
        // Stops before a character that would not fit: in "aéb" a length of 2 bytes ends after
        // "a", a length of 3 after "é".
        if (used + units > length)
            break;
        used += units;
        i += pair ? 2 : 1;
    }
    return i;
}

} // namespace

// Walks from tag to tag, collecting name and value pairs, then writes them out.
// "<CALL:5>DL1AB<eor>" gives {"qso":{"call":"DL1AB"}}; a record with no usable field gives an
// empty "qso" object. All values become JSON strings, numbers included.
QString ZorvanQsoJsonFromAdif(const QString &record)
{
    std::vector<std::pair<QString, QString>> fields;
    const QString eorTag = S("<eor>");
    qsizetype pos = 0;
    while (true) {
        const qsizetype lt = record.indexOf(u'<', pos);
        if (lt < 0)
            break;
        const qsizetype gt = record.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;
        const QString tag = record.mid(lt + 1, gt - lt - 1);
        if (tag.compare(S("EOR"), Qt::CaseInsensitive) == 0)
            break;
        // Set before the checks below, so a skipped tag still moves the scan forward and the loop
        // ends.
        pos = gt + 1;
        const qsizetype colon = tag.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = tag.left(colon).toLower();
        bool ok = false;
        // Takes the part between the first and second colon, so a type mark is ignored: "CALL:6:S"
        // has length 6.
        qint64 length = tag.mid(colon + 1).section(u':', 0, 0).toLongLong(&ok);
        if (!ok)
            length = -1;
        // A field of no length is left out and does not clear an earlier one: "<BAND:0>" after
        // "<BAND:3>20m" keeps "20m".
        if (length <= 0 || name.isEmpty())
            continue;
        // The record ends at its end-of-record tag; a wrong length must not
        // swallow it.
        qsizetype limit = record.indexOf(eorTag, gt + 1, Qt::CaseInsensitive);
        if (limit < 0)
            limit = record.size();
        const qsizetype end = ValueEnd(record, gt + 1, length, name.endsWith(S("_intl")), limit);
        const QString value = record.mid(gt + 1, end - gt - 1);
        // Scanning resumes behind the value, so a "<" inside it is not taken for a tag.
        pos = end;
        // Names were lower-cased above, so "Call" and "CALL" are the same field here. A linear
        // search keeps record order, which a map would lose.
        auto known = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.first == name; });
        if (known != fields.end())
            known->second = value;
        else
            fields.emplace_back(name, value);
    }
    QString r = S("{\"qso\":{");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            r += u',';
        r += JsonString(fields[i].first) + u':' + JsonString(fields[i].second);
    }
    r += S("}}");
    return r;
}

// Encoding keeps an "&" or "=" inside a value from starting a new parameter. An empty value still
// sends its name, as in "&mode=".
QString ZorvanQsoQuery(const QString &callsign, const QString &qsoDate, const QString &timeOn, const QString &band,
                       const QString &mode)
{
    return S("call=") + PercentEncode(callsign) + S("&qso_date=") + PercentEncode(qsoDate) + S("&time_on=") +
           PercentEncode(timeOn) + S("&band=") + PercentEncode(band) + S("&mode=") + PercentEncode(mode);
}

// Decides whether an upload goes on after this QSO. Only the status sets the kind; the answer
// merely supplies wording.
void ZorvanQsoResultText(int status, const QString &answer, QString &message, int &kind)
{
    switch (status) {
    case 200:
    case 201:
    case 204:
        message = S("OK");
        kind = zqrDone;
        break;
    // Nothing is left to do for a QSO the log does not hold, so this counts as done, though the
    // message still tells the user.
    case 404:
        message = ZorvanErrorText(status, S("QSO not found in the log"), answer);
        kind = zqrDone;
        break;
    case 409:
        message = S("Already exists");
        kind = zqrDone;
        break;
    // The refusal concerns this QSO's data, so the rest can still be sent.
    case 422:
        message = ZorvanErrorText(status, S("QSO rejected"), answer);
        kind = zqrRejected;
        break;
    // Everything else, status 0 included, would probably hit the next QSO as well, so the upload
    // stops.
    default:
        message = ZorvanErrorText(status, S("Unexpected response from Zorvan"), answer);
        kind = zqrStop;
    }
}

// The frequency goes in as a bare JSON number, the others as strings: { "freq" : 14074.0, "mode" :
// "CW" }. A frequency that is NaN or infinite is sent as 0.0.
QString ZorvanRigStatusJson(double freqKhz, const QString &mode, const QString &callsign)
{
    QString r = S("{ \"freq\" : ") + OneDecimal(freqKhz);
    if (mode.isEmpty() && callsign.isEmpty())
        return r + S(" }");
    if (!mode.isEmpty())
        r += S(", \"mode\" : ") + JsonString(mode);
    if (!callsign.isEmpty())
        r += S(", \"callsign\" : ") + JsonString(callsign);
    return r + S(" }");
}

// The delay and force outputs have the meaning TZorvanRigSchedule::Hold gives them: how long to
// wait, and whether a changed frequency or mode may end the wait early.
void ZorvanRigReportResult(int status, const QString &answer, QString &message, quint64 &delayMs, bool &force)
{
    constexpr quint64 tenMinutes = 600000;
    force = false;
    switch (status) {
    case 200: {
        const std::optional<QJsonObject> obj = ZorvanParseObject(answer);
        // Only an explicit false in "stored" means the report was dropped. A missing member, or an
        // answer that is no JSON, counts as success.
        if (obj && obj->value(S("stored")).isBool() && !obj->value(S("stored")).toBool()) {
            message = S("rig status is switched off in the Zorvan profile of ") + ZorvanJsonText(obj, S("callsign"));
            delayMs = tenMinutes;
        } else {
            message.clear();
            delayMs = 0;
        }
        break;
    }
    case 401:
    case 403:
        message = ZorvanErrorText(status, S("Access denied"), answer);
        delayMs = tenMinutes;
        break;
    // A rejection may depend on the values sent, so force lets a changed frequency or mode through
    // before the ten minutes are over.
    case 422:
        message = ZorvanErrorText(status, S("Report rejected"), answer);
        delayMs = tenMinutes;
        force = true;
        break;
    case 429:
        message = ZorvanErrorText(status, S("Too many reports"), answer);
        delayMs = 0;
        break;
    // Includes failed requests (status 0); one minute is a shorter wait than for refusals, as such
    // trouble may pass by itself.
    default:
        message = ZorvanErrorText(status, S("Unexpected response from Zorvan"), answer);
        delayMs = 60000;
    }
}
