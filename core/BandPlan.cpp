#include "core/BandPlan.h"

#include "core/DefaultBands.h"

#include <algorithm>

std::optional<TFixed4> ParseBandFreq(const QString &freq, bool kHz)
{
    // Characters below 33 go from both ends; TFixed4::Parse would also cut
    // other white space (no-break space and the like), which is no number here.
    qsizetype begin = 0, end = freq.size();
    while (begin < end && freq[begin].unicode() < 33)
        ++begin;
    while (end > begin && freq[end - 1].unicode() < 33)
        --end;
    if (begin == end || freq[begin].isSpace() || freq[end - 1].isSpace())
        return std::nullopt;
    // Parse takes "." or "," as the one decimal separator, so "14,074" reads
    // as 14.074 and "14.074,5" is refused.
    std::optional<TFixed4> value = TFixed4::Parse(freq.sliced(begin, end - begin));
    if (!value || !kHz)
        return value;
    // kHz to MHz, rounded to four places half away from zero.
    const qint64 units = value->Units();
    const qint64 half = units < 0 ? -500 : 500;
    return TFixed4::FromUnits((units + half) / 1000);
}

QString BandOfValue(TFixed4 value, const TBandLimits &limits, int lastIndex)
{
    const int last = std::min(lastIndex, cBandCount - 1);
    for (int i = 0; i <= last; ++i) {
        const TBandLimit &row = limits[static_cast<size_t>(i)];
        if (row.Lower <= value && value <= row.Upper)
            return row.Band;
    }
    return {};
}

namespace {

TBandRow RowOf(const TDefaultBandRow &r)
{
    const auto v = [](const char *text) { return TFixed4::Parse(QLatin1String(text)).value_or(TFixed4()); };
    return {QLatin1String(r.Band), v(r.Begin), v(r.End), v(r.Cw), v(r.Rtty), v(r.Ssb)};
}

} // namespace

QString BandOfFreq(const QString &freq, const TBandLimits &limits, int lastIndex, bool kHz)
{
    const std::optional<TFixed4> value = ParseBandFreq(freq, kHz);
    return value ? BandOfValue(*value, limits, lastIndex) : QString();
}

std::vector<TBandRow> DefaultBandTable()
{
    std::vector<TBandRow> rows;
    rows.reserve(DefaultBandRows.size());
    for (const TDefaultBandRow &r : DefaultBandRows)
        rows.push_back(RowOf(r));
    return rows;
}

std::optional<TBandRow> DefaultBandRow(const QString &band)
{
    for (const TDefaultBandRow &r : DefaultBandRows)
        if (band == QLatin1String(r.Band))
            return RowOf(r);
    return std::nullopt;
}
