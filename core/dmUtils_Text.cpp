// Text and ADIF field helpers of the utility module.
#include "core/AdifRecords.h"
#include "core/ConsoleLog.h"
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString TdmUtils::FormatAdifField(const QString &tag, const QString &value) const
{
    return FormatAdifFieldText(tag, value);
}

// The converter gets two callbacks: one that turns a MHz text into a band through BandFromFreq,
// and one for debug output. The second stays an empty function unless the debug level is at least
// 1.
QString TdmUtils::N1MMToAdif(const QString &message) const
{
    std::function<void(const QString &)> debugLine;
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        debugLine = ConsoleWriteLine;
    return N1mmContactToAdif(
        message, [this](const QString &mhz) { return BandFromFreq(mhz); }, debugLine);
}

QString TdmUtils::JS8CallToAdif(const QString &message) const
{
    return Js8CallLogToAdif(message);
}

TdmUtils::TExplodeArray TdmUtils::Explode(const QString &separator, const QString &text) const
{
    // An empty separator separates nothing (QString::split would cut
    // between every two characters).
    if (separator.isEmpty())
        return {text};
    // Empty parts are kept, so "A/" gives two parts. GetBaseCall relies on this when it reads
    // parts[1] after finding a slash.
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool TdmUtils::IsIOTAValid(const QString &text) const
{
    return IsIotaReference(text);
}

bool TdmUtils::ContainsIOTA(const QString &text) const
{
    return TextContainsIota(text);
}

// A part that counts as an ignored suffix loses at once, so "AB1CDE/P" gives "AB1CDE" if "P" is
// one. Otherwise the longer part wins: "XX/AB1CDE" compares 2 with 6 characters and gives
// "AB1CDE". Equal lengths go to the second part, and parts after the second are not looked at.
QString TdmUtils::GetBaseCall(const QString &callsign) const
{
    if (!callsign.contains(QLatin1Char('/')))
        return callsign;
    const TExplodeArray parts = Explode(QStringLiteral("/"), callsign);
    const QString &first = parts[0];
    const QString &second = parts[1];
    if (DxccService->IsIgnoredSuffix(second))
        return first;
    return first.size() > second.size() ? first : second;
}

// Line feeds vanish without a blank in their place, so "a\nb" becomes "ab"; carriage returns stay.
QString TdmUtils::RemoveLineFeeds(const QString &text) const
{
    QString r = text;
    return r.remove(QLatin1Char('\n'));
}

QString TdmUtils::ReplaceNewLines(const QString &text) const
{
    QString r = text;
    // The blanks go in before the control characters are handled, so words on either side of a
    // line break stay apart.
    return TrimControlChars(r.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QString TdmUtils::ReplaceSpacesNbsp(const QString &text) const
{
    QString r = text;
    return r.replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
}

QString TdmUtils::StripHTML(const QString &text) const
{
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("In StripHTML ..."));
    return StripHtmlMarkup(text);
}

// Whatever is not a blank, an ASCII letter or digit, or in the list is dropped without a
// substitute. Quotes, ampersands, semicolons, backslashes and accented letters all go.
QString TdmUtils::RemoveUnsafeChars(const QString &text) const
{
    static const QLatin1String safe("!#$%()*+,-./:<=>?@_|");
    QString r;
    for (const QChar c : TrimControlChars(text)) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (u == u' ' || letter || IsAsciiDigit(c) || (u < 128 && safe.contains(c)))
            r.append(c);
    }
    return r;
}

// Digits and dots are kept wherever they stand: "14.074 MHz" gives "14.074", but "1.2.3" stays
// whole and "-5,3" becomes "53". The result need not be a valid number.
QString TdmUtils::ExtractNumber(const QString &text) const
{
    QString r;
    for (const QChar c : text)
        if (IsAsciiDigit(c) || c == u'.')
            r.append(c);
    return r;
}

std::optional<double> TdmUtils::DotStrToFloat(const QString &text) const
{
    // The C locale reads "." whatever the user's locale; group separators
    // ("1,000") are no number.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // The parser also accepts words such as "inf" and "nan", which the finite test turns into no
    // value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString TdmUtils::PadRight(const QString &text, int width) const
{
    // With truncation off, a text longer than the width comes back whole.
    return text.leftJustified(width, QLatin1Char(' '), false);
}

QString TdmUtils::HidePassword(const QString &url) const
{
    // The match ends at the next ampersand, so "password=abc&x=1" becomes "password=***&x=1". The
    // captured group puts the name back in the case it was written in.
    static const QRegularExpression password(QStringLiteral("(password=)[^&]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString r = url;
    return r.replace(password, QStringLiteral("\\1***"));
}

QString TdmUtils::GreetingForTime(const QString &localTime) const
{
    // "yyyy-MM-dd  hh:mm:ss": the hour stands two places after the first blank.
    const QString hourText = localTime.mid(localTime.indexOf(QLatin1Char(' ')) + 2, 2);
    // The test for empty text is needed because all_of is true for an empty range.
    if (hourText.isEmpty() || !std::all_of(hourText.begin(), hourText.end(), IsAsciiDigit))
        return {};
    const int hour = hourText.toInt();
    // The hours split into 0 to 2, 3 to 11, 12 to 15 and 16 upwards; 14 falls through the first
    // two tests and gives "GA".
    if (hour < 3)
        return QStringLiteral("GE/GM");
    if (hour < 12)
        return QStringLiteral("GM");
    if (hour < 16)
        return QStringLiteral("GA");
    return QStringLiteral("GE");
}

QString TdmUtils::CaptionWithLogName(const QString &title) const
{
    QString caption = title + QLatin1String(" ... (HAVRIK)");
    const QString logName = OpenLogName ? OpenLogName() : QString();
    if (!logName.isEmpty())
        caption += QLatin1String(", database: ") + logName;
    return caption;
}

// When both settings are on, QRZ wins because it is asked first. Without a settings store the last
// choice applies.
QString TdmUtils::SelectedCallbook() const
{
    if (ConfigIni && ConfigIni->ReadBool(QStringLiteral("Callbook"), QStringLiteral("QRZ"), false))
        return QStringLiteral("QRZ");
    if (ConfigIni && ConfigIni->ReadBool(QStringLiteral("Callbook"), QStringLiteral("QRZCQ"), false))
        return QStringLiteral("QRZCQ");
    return QStringLiteral("Zorvan");
}

QString TdmUtils::SystemDefaultBrowser() const
{
    // The desktop's opener first, then the usual browser names on the path.
    static const char *const candidates[] = {
#if defined(Q_OS_WIN)
        "explorer",
#elif defined(Q_OS_MACOS)
        "open",
#else
        "xdg-open", "sensible-browser", "x-www-browser", "firefox", "chromium", "google-chrome", "konqueror",
#endif
    };
    // The order of the list is the order of preference, and an empty result means that none was
    // found.
    for (const char *name : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void TdmUtils::ShowEnterFreqDialog() const
{
    if (EnterFreqDialog)
        EnterFreqDialog();
}
