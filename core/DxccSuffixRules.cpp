/*
 * Decides whether a portable suffix leaves a call's entity alone: the loader fills one sorted
 * list, which each query searches before trying the built-in rules.
 */
#include "core/DxccSuffixRules.h"

#include "core/DxccTextFile.h"

#include <algorithm>

void TDxccSuffixRules::LoadIgnoredSuffixes(const QString &fileName)
{
    FIgnored.clear();
    const QStringList lines = ReadDxccTextLines(fileName);
    FIgnored.assign(lines.begin(), lines.end());
    std::sort(FIgnored.begin(), FIgnored.end());
}

bool TDxccSuffixRules::IsIgnoredSuffix(QStringView suffix) const
{
    // The lambda has to order texts as the sort in the loader did, or the binary search could miss
    // a listed suffix.
    const auto at = std::lower_bound(FIgnored.begin(), FIgnored.end(), suffix,
                                     [](const QString &line, QStringView s) { return QStringView(line) < s; });
    if (at != FIgnored.end() && QStringView(*at) == suffix)
        return true;
    if (suffix == u"QRP" || suffix == u"QRPP" || suffix == u"P")
        return true;
    if (suffix.size() < 4)
        return false;
    for (QChar c : suffix)
        if (c >= u'0' && c <= u'9')
            return false;
    return true;
}
