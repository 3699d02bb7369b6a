/*
 * Builds and cleans ADIF field text, recognises IOTA references, strips markup, searches lists and
 * reads text files as lines. The functions share no changing state. AdifFieldUnlessEmpty puts the
 * "<" and the test for emptiness before FormatAdifFieldText, and neither of them cleans the value:
 * CleanAdifValue is a step of its own. Both IOTA tests end in IsIotaCodePoints, so the shape of a
 * reference is decided in one place.
 */
#include "core/TextHelpers.h"

#include <QFile>

#include <algorithm>

QString FormatAdifFieldText(const QString &tag, const QString &value)
{
    // ADI readers skip the _INTL fields (they belong to ADX files), so a
    // value outside ASCII goes in the plain field as UTF-8, counted in bytes.
    return tag + QLatin1Char(':') + QString::number(value.toUtf8().size()) + QLatin1Char('>') + value;
}

QString AdifFieldUnlessEmpty(const QString &name, const QString &value)
{
    // "MODE" with "CW" gives "<MODE:2>CW"; a value of one "é" has length 2.
    return value.isEmpty() ? QString() : FormatAdifFieldText(QLatin1Char('<') + name, value);
}

QString TrimControlChars(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    // Stops at begin, so a text of nothing but blanks ends as an empty range.
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool ListHasItem(const QString &list, QChar separator, QStringView value)
{
    const QStringView wanted = value.trimmed();
    if (wanted.isEmpty()) // an empty item, as after a last separator, names nothing
        return false;
    // Walks the items as views without copying them; the comparison is case-sensitive.
    for (QStringView item : QStringView(list).tokenize(separator))
        if (item.trimmed() == wanted)
            return true;
    return false;
}

QString CleanAdifValue(const QString &value)
{
    QString r;
    r.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'>')
            continue;
        // Surrogate halves lie above 127, so characters outside the BMP pass unchanged.
        const bool control = (u < 32 && u != u'\t' && u != u'\n' && u != u'\r') || u == 127;
        r.append(control ? QChar(u' ') : c);
    }
    return r;
}

namespace {

const std::array<QLatin1String, 7> IotaContinents = {
    QLatin1String("EU"), QLatin1String("AS"), QLatin1String("NA"), QLatin1String("SA"),
    QLatin1String("AF"), QLatin1String("OC"), QLatin1String("AN"),
};

bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Characters, not UTF-16 units: a character outside the BMP counts once.
bool IsIotaCodePoints(const QList<uint> &u)
{
    // Comes first, as it keeps the fixed indices below in range.
    if (u.size() != 6)
        return false;
    const bool continent = std::any_of(IotaContinents.begin(), IotaContinents.end(), [&](QLatin1String c) {
        return u[0] == static_cast<uint>(c[0].unicode()) && u[1] == static_cast<uint>(c[1].unicode());
    });
    return continent && IsAsciiDigit(u[3]) && IsAsciiDigit(u[4]) && IsAsciiDigit(u[5]);
}

} // namespace

bool IsIotaReference(QStringView text)
{
    return IsIotaCodePoints(text.toUcs4());
}

bool TextContainsIota(const QString &text)
{
    const QList<uint> u = text.toUpper().toUcs4();
    for (QLatin1String code : IotaContinents) {
        const uint c0 = code[0].unicode();
        const uint c1 = code[1].unicode();
        for (qsizetype i = 0; i + 1 < u.size(); ++i) {
            if (u[i] != c0 || u[i + 1] != c1)
                continue;
            // Only the first occurrence of each code is tried.
            QList<uint> candidate{c0, c1, uint(u'-')};
            // Skips the character at i + 2, for which the candidate has "-" already: "EU 005"
            // matches. Near the end of the text mid returns fewer characters, and the length test
            // fails.
            candidate.append(u.mid(i + 3, 3));
            if (IsIotaCodePoints(candidate))
                return true;
            // "EUROPE EU-005" is therefore not found: its first "EU" is followed by "R" and "OPE".
            break;
        }
    }
    return false;
}

QString StripHtmlMarkup(const QString &text)
{
    QString s = text;
    for (int deletions = 0; deletions < 101; ++deletions) {
        // Searches from the start again, since the removal has shifted the text.
        const qsizetype open = s.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        // The ">" that closes this "<": a stray ">" before it is text.
        const qsizetype close = s.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        s.remove(open, close - open + 1);
    }
    return s;
}

QStringList ReadTextFileLines(const QString &path, bool *exists)
{
    QFile file(path);
    // Set before the file is opened, so a file that is there but cannot be read gives no lines
    // with *exists true.
    if (exists)
        *exists = file.exists();
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Pairs go first; replacing "\r" alone before them would make two breaks of each.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty item, so an empty file ends with no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString SizeLimitText(qint64 bytes)
{
    // The lower bound keeps 0 from reading "0 MiB".
    return bytes >= (1 << 20) && bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                                        : QStringLiteral("%1 bytes").arg(bytes);
}
