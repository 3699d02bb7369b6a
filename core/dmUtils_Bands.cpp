// Bands, frequencies and modes of the utility module.
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <algorithm>

namespace {

// Shortest decimal text of a four-place value: "14.07", "0.135", "2300".
QString ShortText(TFixed4 value)
{
    QString text = value.ToString();
    // The point stops this loop, so zeros of the whole part survive: "2300.0000" shrinks to
    // "2300." and the next check then drops the point.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Gives -1 for a band that BandNames does not list. The callers in SetBandLabels and
// RebuildEnabledBands use the result directly as an array index, so each Band in BandSettings has
// to appear in BandNames.
int BandNameIndex(QLatin1String band)
{
    const auto it = std::find(BandNames.begin(), BandNames.end(), band);
    return it == BandNames.end() ? -1 : static_cast<int>(it - BandNames.begin());
}

} // namespace

// Text that does not parse as a frequency gives an empty band. The lock covers only the search,
// because LoadBandTable may swap BandLimits on another thread.
QString TdmUtils::BandFromFreq(const QString &freq) const
{
    const std::optional<TFixed4> value = ParseBandFreq(freq, false);
    if (!value)
        return {};
    std::lock_guard<std::mutex> lock(BandLimitsLock); // parsing stays outside
    return BandOfValue(*value, BandLimits, cBandCount - 1);
}

QString TdmUtils::LowerBandFromFreq(const QString &freq) const
{
    return BandFromFreq(freq).toLower();
}

// Valid means that the frequency lies in a band of the loaded table; being a number is not enough.
bool TdmUtils::IsFreqValid(const QString &freq) const
{
    return !BandFromFreq(freq).isEmpty();
}

bool TdmUtils::IsBandStartFreq(const QString &text) const
{
    static const QLatin1String starts[] = {
        QLatin1String("1800.0"),  QLatin1String("3500.0"),  QLatin1String("7000.0"),  QLatin1String("10100.0"),
        QLatin1String("14000.0"), QLatin1String("21000.0"), QLatin1String("28000.0"),
    };
    // Compared as text, not as a value: " 14000.0 " matches after trimming, while "14000" and
    // "14000.00" do not.
    const QString t = text.trimmed();
    return std::any_of(std::begin(starts), std::end(starts), [&](QLatin1String s) { return t == s; });
}

std::optional<TBandRow> TdmUtils::BandRow(const QString &band) const
{
    if (band.isEmpty())
        return std::nullopt;
    std::optional<TBandRow> row;
    // The reader's answer is final once it returns true, even if it left the row empty. The
    // built-in row is used only when no reader is set or it returns false.
    if (ReadBandRow && ReadBandRow(band, row))
        return row;
    return DefaultBandRow(band);
}

QString TdmUtils::ModeFromFreq(const QString &freq) const
{
    // The value the band was found with: a text that is no number has no
    // band, hence no mode, instead of an exception to the caller.
    const std::optional<TFixed4> value = ParseBandFreq(freq, false);
    if (!value)
        return {};
    // An empty band makes BandRow return nothing, so a frequency outside the bands ends here with
    // an empty mode.
    const std::optional<TBandRow> row = BandRow(BandFromFreq(freq));
    if (!row)
        return {};
    const TFixed4 v = *value;
    // Upper edges are inclusive and the next segment starts just above, so a value equal to ssb is
    // still RTTY. With cw at 14.07 and rtty at 14.08, 14.075 falls in the gap and gets no mode.
    if (row->b_begin <= v && v <= row->cw)
        return QStringLiteral("CW");
    if (row->rtty < v && v <= row->ssb)
        return QStringLiteral("RTTY");
    if (row->ssb < v && v <= row->b_end) {
        // Upper sideband on 60 m and from 10 MHz up.
        const qint64 u = v.Units();
        // Compared in scaled integer units with strict bounds: 5.35 and 14.2 give USB, 7.1 gives
        // LSB, and exactly 10 would give LSB.
        const bool upper = (u > 5 * TFixed4::cScale && u < 6 * TFixed4::cScale) || u > 10 * TFixed4::cScale;
        return upper ? QStringLiteral("USB") : QStringLiteral("LSB");
    }
    return {};
}

// Returns the name of the band row field that FreqFromBand reads. Unlisted modes fall through to
// "rtty", so "FT8" does as well; no mode at all selects the start of the band.
QString TdmUtils::BandColumnForMode(const QString &mode) const
{
    if (mode.isEmpty())
        return QStringLiteral("b_begin");
    const QString m = mode.toLower();
    if (m == QLatin1String("usb") || m == QLatin1String("lsb") || m == QLatin1String("fm") || m == QLatin1String("am")
        || m == QLatin1String("ssb"))
        return QStringLiteral("ssb");
    if (m == QLatin1String("cw"))
        return QStringLiteral("cw");
    return QStringLiteral("rtty");
}

QString TdmUtils::FreqFromBand(const QString &band, const QString &mode) const
{
    const QString column = BandColumnForMode(mode);
    // Upper case lets the text from LowerBandFromFreq be passed in too. An unknown band leaves the
    // result empty.
    const QString upper = band.toUpper();
    QString result;
    if (const std::optional<TBandRow> row = BandRow(upper)) {
        const TFixed4 value = column == QLatin1String("b_begin") ? row->b_begin
                              : column == QLatin1String("ssb")   ? row->ssb
                              : column == QLatin1String("cw")    ? row->cw
                                                                 : row->rtty;
        result = ShortText(value);
    }
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("FreqFromBand(") + upper + QLatin1Char(',') + column + QStringLiteral(")=")
                         + result);
    return result;
}

void TdmUtils::LoadBandTable()
{
    std::vector<TBandRow> rows;
    // Replaces whatever a failing reader may already have put into rows, so the two sources never
    // mix.
    if (!ReadBandTable || !ReadBandTable(rows))
        rows = DefaultBandTable();
    // Rows past the table's end are emptied, so no band of an earlier log
    // outlives the switch to a log without it.
    TBandLimits fresh{};
    // Rows beyond the fixed size of the limits array are dropped.
    const size_t n = std::min(rows.size(), fresh.size());
    for (size_t i = 0; i < n; ++i)
        fresh[i] = {rows[i].band, rows[i].b_begin, rows[i].b_end};
    // The table is read and built without the lock, and only the finished one is swapped in, so
    // readers never see it half filled. The guard ends before fresh does, so the old rows are
    // released outside the lock.
    std::lock_guard<std::mutex> lock(BandLimitsLock);
    BandLimits.swap(fresh);
}

TBandLimits TdmUtils::BandLimitsSnapshot() const
{
    // The copy is complete before the guard is released, so the caller can use it without locking.
    std::lock_guard<std::mutex> lock(BandLimitsLock);
    return BandLimits;
}

void TdmUtils::SetBandLabels()
{
    const bool mhz = ConfigIni ? ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("BandStatMHz"), true)
                               : true;
    // Cleared first, so a band without an entry in BandSettings has an empty label.
    BandLabels.fill(QString());
    for (const TBandSetting &s : BandSettings)
        BandLabels[static_cast<size_t>(BandNameIndex(s.Band))] = mhz ? s.MHzLabel : s.MetreLabel;
}

void TdmUtils::RebuildEnabledBands()
{
    LoadBandTable();
    // Has to run before the loop below, which copies the labels into EnabledBands.
    SetBandLabels();
    EnabledBands.fill(TEnabledBand());
    size_t next = 0;
    for (const TBandSetting &s : BandSettings) {
        const bool on = ConfigIni ? ConfigIni->ReadBool(QStringLiteral("Bands"), s.Key, s.Default) : s.Default;
        // Enabled bands are packed from the front in BandSettings order. If only the first and
        // third settings are on, they take slots 0 and 1 and the rest stay default.
        if (on)
            EnabledBands[next++] = {s.Band, BandLabels[static_cast<size_t>(BandNameIndex(s.Band))]};
    }
}

int TdmUtils::EnabledBandIndex(const QString &band) const
{
    // Without this an empty text could match one of the unused slots at the end.
    if (band.isEmpty())
        return -1;
    for (size_t i = 0; i < EnabledBands.size(); ++i)
        if (EnabledBands[i].Name == band)
            return static_cast<int>(i);
    return -1;
}
