/*
 * Turns CW macro texts into what is sent, by plain text replacement in a fixed order.
 * ExpandContestMacros first prepares the cut forms and the joined exchange, then runs its token
 * table over the text; ContestBankKey separately maps key names to the second bank.
 */
#include "core/CwMacros.h"

#include <array>
#include <utility>

QString CutNumbers(const QString &text)
{
    QString r = text;
    r.replace(QLatin1Char('9'), QLatin1Char('N'));
    r.replace(QLatin1Char('0'), QLatin1Char('T'));
    return r;
}

QString ContestBankKey(const QString &key)
{
    // Only the first bank moves: appending a digit to "F12" would give "F11".
    if (key.size() < 2 || key.at(0).toUpper() != QLatin1Char('F'))
        return key;
    bool ok = false;
    const int n = QStringView(key).mid(1).toInt(&ok);
    // toInt alone would also take "F+1" or "F01", so the first character must be a digit from 1 to
    // 9. "F1" gives "F11" and "F10" gives "F20", while "F11" comes back unchanged.
    if (!ok || n < 1 || n > 10 || key.at(1) == QLatin1Char('0') || !key.at(1).isDigit())
        return key;
    return key.at(0) + QString::number(n + 10);
}

QString ExpandContestMacros(const QString &text, const TCWMacroStation &station, const TCWMacroQso &qso)
{
    const QString rstCut = CutNumbers(qso.Rst);
    const QString stxCut = CutNumbers(qso.Stx);
    const QString srxCut = CutNumbers(qso.Srx);
    // Empty parts add no blank. Report "599", serial "001" and exchange "JO70" give "5NN TT1
    // JO70"; the exchange text itself is not cut.
    QString exchange = rstCut;
    if (!stxCut.isEmpty())
        exchange += QLatin1Char(' ') + stxCut;
    if (!qso.StxString.isEmpty())
        exchange += QLatin1Char(' ') + qso.StxString;

    // The order matters: "%xnrs" before "%xnr" before "%xn", "%rs" before "%r".
    const std::array<std::pair<QLatin1String, const QString *>, 16> steps = {{
        {QLatin1String("%xnrs"), &srxCut},
        {QLatin1String("%xnr"), &qso.Srx},
        {QLatin1String("%xns"), &stxCut},
        {QLatin1String("%xn"), &qso.Stx},
        {QLatin1String("%xmr"), &qso.SrxString},
        {QLatin1String("%xm"), &qso.StxString},
        {QLatin1String("%xrs"), &exchange},
        {QLatin1String("%rs"), &rstCut},
        {QLatin1String("%r"), &qso.Rst},
        {QLatin1String("%n"), &qso.Name},
        {QLatin1String("%mc"), &station.Call},
        {QLatin1String("%ml"), &station.Loc},
        {QLatin1String("%mn"), &station.Name},
        {QLatin1String("%mq"), &station.Qth},
        {QLatin1String("%h"), &qso.Greeting},
        {QLatin1String("%c"), &qso.Call},
    }};
    QString r = text;
    for (const auto &[token, value] : steps)
        r.replace(token, *value, Qt::CaseInsensitive);
    return r;
}
