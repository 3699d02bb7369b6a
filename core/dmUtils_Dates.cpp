// Dates, times and QSO field checks of the utility module. Every text is
// formatted and parsed explicitly ("-" and ":" fixed, digits only), so no
// process-wide format setting is read or changed and every operation may
// run on any thread; only the settings-driven checks read ConfigIni.
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"

#include <algorithm>
#include <limits>

std::function<QDateTime()> TdmUtils::NowUtc;

namespace {

const QString cProgram = QStringLiteral("Program");

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A group of 1 to maxDigits ASCII digits (no sign, no blanks).
std::optional<int> DigitGroup(QStringView text, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// "YYYY-MM-DD" split at "-": a four-digit year, month and day of one or two
// digits (so "2024-3-5" parses too), and the day must exist.
std::optional<QDate> ParseYmd(const QString &text)
{
    // Three parts at the dashes, found in place (every import record asks).
    const QStringView all(text);
    const qsizetype first = all.indexOf(QLatin1Char('-'));
    const qsizetype second = first < 0 ? -1 : all.indexOf(QLatin1Char('-'), first + 1);
    if (second < 0 || all.indexOf(QLatin1Char('-'), second + 1) >= 0 || first != 4)
        return std::nullopt;
    const std::optional<int> y = DigitGroup(all.left(first), 4);
    const std::optional<int> m = DigitGroup(all.mid(first + 1, second - first - 1), 2);
    const std::optional<int> d = DigitGroup(all.mid(second + 1), 2);
    if (!y || !m || !d)
        return std::nullopt;
    const QDate date(*y, *m, *d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// An optional sign and decimal digits, nothing around them, within int.
bool ConvertsToInteger(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        i = 1;
    if (i >= text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i]))
            return false;
        value = value * 10 + (text[i].unicode() - '0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    return text[0] == QLatin1Char('-') || value <= std::numeric_limits<int>::max();
}

// Far beyond any offset, and small enough that x 360 ms cannot overflow.
constexpr qint64 cMaxOffsetUnits = qint64(10000) * 24 * 366 * 100000;

} // namespace

QString TdmUtils::FormatIsoDate(const QDate &date) const
{
    if (!date.isValid())
        return {};
    // Years below 1000 keep four digits, as every date form here does.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString TdmUtils::IsoDateText(const QDate &date) const
{
    QString mask;
    QString text;
    FormatDateWithMask(date, mask, text);
    return text;
}

void TdmUtils::FormatDateWithMask(const QDate &date, QString &mask, QString &text) const
{
    mask = QStringLiteral("9999-99-99");
    text = FormatIsoDate(date);
}

QString TdmUtils::DashedDateText(const QDate &date) const
{
    // A three-letter year pattern still gives the whole four-digit year.
    return FormatIsoDate(date);
}

QString TdmUtils::AdifDateToIso(const QString &text) const
{
    if (text.size() < 8)
        return text;
    // YYYY-MM-DD of the first eight characters, written in one buffer.
    QString iso(10, Qt::Uninitialized);
    QChar *to = iso.data();
    const QChar *from = text.constData();
    std::copy(from, from + 4, to);
    to[4] = QLatin1Char('-');
    std::copy(from + 4, from + 6, to + 5);
    to[7] = QLatin1Char('-');
    std::copy(from + 6, from + 8, to + 8);
    return iso;
}

std::optional<QDate> TdmUtils::ParseIsoDate(const QString &text) const { return ParseYmd(text); }

QDate TdmUtils::ParseIsoDateShort(const QString &text) const
{
    return ParseYmd(text).value_or(QDate(1980, 1, 1));
}

QDateTime TdmUtils::GetUtcDateTime(double hours) const
{
    const QDateTime clock = NowUtc ? NowUtc() : QDateTime::currentDateTimeUtc();
    qint64 units = TFixed4::FromDouble(hours).Units();
    QDateTime base;
    if (SysUTC.load()) {
        // Nearest whole second, halves up.
        const qint64 ms = clock.toMSecsSinceEpoch() + 500;
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        base = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
    } else {
        // The computer's wall clock, corrected by the operator's offset.
        const QDateTime local = clock.toLocalTime();
        base = QDateTime(local.date(), local.time(), Qt::UTC);
        units += TimeOffset.load().Units();
    }
    units = std::clamp(units, -cMaxOffsetUnits, cMaxOffsetUnits);
    // One ten-thousandth of an hour is 360 ms.
    return base.addMSecs(-units * 360);
}

bool TdmUtils::IsDateValid(const QString &text) const
{
    if (text.isEmpty())
        return false;
    const bool dashes = text.size() >= 8 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-');
    return ParseYmd(text).has_value() && dashes;
}

bool TdmUtils::IsTimeValid(const QString &text) const
{
    if (text.size() != 5)
        return false;
    // The third character is not looked at: "12.30" passes.
    const std::optional<int> hour = DigitGroup(QStringView(text).left(2), 2);
    const std::optional<int> minute = DigitGroup(QStringView(text).mid(3, 2), 2);
    return hour && minute && *hour <= 24 && *minute <= 59;
}

bool TdmUtils::IsModeValid(const QString &mode) const
{
    for (QLatin1String m : BuiltInModes)
        if (mode == m)
            return true;
    const QString digi =
        ConfigIni ? ConfigIni->ReadString(QStringLiteral("Modes"), QStringLiteral("Digi"), QString()) : QString();
    // An empty mode has always passed here: the QSO window refuses it on its
    // own, an import keeps it as stored.
    return mode.isEmpty() || ListHasItem(digi, QLatin1Char(','), mode);
}

bool TdmUtils::CheckQSOFields(const QString &date, const QString &timeOn, const QString & /*timeOff*/,
                              const QString &call, const QString &freq, const QString &mode,
                              const QString & /*rstSent*/, const QString & /*rstRcvd*/, const QString &iota,
                              const QString &itu, const QString &waz, const QString &loc, const QString &myLoc,
                              const QString & /*band*/, QString &error) const
{
    error.clear();
    const auto fail = [&error](const char *message, const QString &value) {
        error = QLatin1String(message) + value;
        return false;
    };
    if (!IsDateValid(date))
        return fail("Wrong QSO date: ", date);
    if (!IsTimeValid(timeOn))
        return fail("Wrong QSO time: ", timeOn);
    if (BandFromFreq(freq).isEmpty())
        return fail("Wrong frequency:", freq);
    if (call.isEmpty())
        return fail("Wrong QSO call: ", call);
    if (!mode.contains(QLatin1Char('/')) && !IsModeValid(mode))
        return fail("Wrong QSO mode: ", mode);
    if (!waz.isEmpty() && !ConvertsToInteger(waz))
        return fail("Wrong QSO waz zone: ", waz);
    if (!itu.isEmpty() && !ConvertsToInteger(itu))
        return fail("Wrong QSO itu: ", itu);
    if (!loc.isEmpty()) {
        const QString completed = CompleteLocator(loc);
        if (!IsLocatorValid(completed))
            return fail("Wrong QSO loc: ", completed);
    }
    if (!myLoc.isEmpty()) {
        const QString completed = CompleteLocator(myLoc);
        if (!IsLocatorValid(completed))
            return fail("Wrong QSO my loc: ", completed);
    }
    if (!iota.isEmpty() && !IsIotaReference(iota))
        return fail("Wrong QSO IOTA: ", iota);
    return true;
}

void TdmUtils::LoadLogSettings()
{
    if (!ConfigIni) {
        TimeOffset = TFixed4();
        GraylineOffset = TFixed4();
        SysUTC = true;
        return;
    }
    TimeOffset = TFixed4::FromDouble(ConfigIni->ReadFloat(cProgram, QStringLiteral("offset"), 0));
    // A one-time reset of the grayline offset of older settings files.
    if (!ConfigIni->ReadBool(cProgram, QStringLiteral("GraylineOffsetCleared"), false)) {
        ConfigIni->WriteFloat(cProgram, QStringLiteral("GraylineOffset"), 0);
        ConfigIni->WriteBool(cProgram, QStringLiteral("GraylineOffsetCleared"), true);
    }
    GraylineOffset = TFixed4::FromDouble(ConfigIni->ReadFloat(cProgram, QStringLiteral("GraylineOffset"), 0));
    SysUTC = ConfigIni->ReadBool(cProgram, QStringLiteral("SysUTC"), true);
}
