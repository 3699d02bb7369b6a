/*
 * Small text helpers without shared state that take QSL routes, callsigns and US state entries
 * apart.
 */
#include "core/dmUtils.h"

#include <QRegularExpression>

QString TdmUtils::ExtractQSLManager(const QString &route) const
{
    const QString r = route.toUpper();
    if (r == QLatin1String("BURO") || r == QLatin1String("VIA BURO") || r == QLatin1String("BURO OR DIRECT"))
        return QString();
    if (r.startsWith(QLatin1String("QSL VIA")))
        return r.mid(7);
    // Skips the word and one separator: "VIA K1ABC" gives "K1ABC".
    if (r.startsWith(QLatin1String("VIA")))
        return r.mid(4);
    return r;
}

// Lower-case letters are dropped, not converted: "dl1abc/p" leaves "1/".
QString TdmUtils::RemoveNonCallChars(const QString &text) const
{
    QString r;
    for (const QChar c : text)
        if (c == QLatin1Char('/') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            r += c;
    return r;
}

bool TdmUtils::IsSimpleCallsign(const QString &call) const
{
    // "DL1ABC" matches; "DL1ABC/P" does not.
    static const QRegularExpression re(QStringLiteral("\\A\\w{1,2}\\d[A-Z]{1,3}\\z"));
    return re.match(call).hasMatch();
}

QString TdmUtils::USStateCode(const QString &text) const
{
    // The first entry containing the text wins, case-sensitively.
    for (const QString &entry : UsStates)
        if (entry.contains(text))
            return entry.left(2);
    return QString();
}
