/*
 * Holds spots in memory, one entry per kind, source, call, band, mode and spotter, and turns them
 * into the reduced list a view shows. FEntries has no fixed order and Index maps each key to its
 * position, so a change must update both under Lock. AddOrMerge() is the one way in, also for
 * LoadFromStrings(), and RemoveAt() is how single entries leave. Snapshot() copies the matching
 * entries under the lock and then, without it, merges repeats, drops misheard calls, filters and
 * sorts. Times are days with fractions, and the caller passes "now".
 */
#include "spots/SpotStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <unordered_map>

TSpotStore SpotStore(20000);

namespace {

// Not a global object: other globals convert times while starting up.
QDate DayZero()
{
    // Time 0 is midnight of this day, so 1.5 means noon on 31 December 1899.
    return QDate(1899, 12, 30);
}

QString TrimUpper(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() < 33)
        ++from;
    while (to > from && text.at(to - 1).unicode() < 33)
        --to;
    QString out = text.mid(from, to - from);
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// Age in whole milliseconds: a spot stored exactly n seconds ago is n
// seconds old, whatever the last bits of the day fractions say.
qint64 AgeMs(double now, double time)
{
    return std::llround((now - time) * 86400000.0);
}

QString Number(double value)
{
    return QString::number(value, 'g', 15);
}

// A semicolon separates the saved fields; one inside a text would change the field count and lose
// the line on loading. It comes back as a comma.
QString TextField(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char(';'), QLatin1Char(','));
    return out;
}

bool ReadInt(const QString &text, qint32 &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool ReadNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

double DateTimeToDays(const QDateTime &local)
{
    return double(DayZero().daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    const qint64 ms = std::llround(days * 86400000.0);
    // Rounds down for times before day 0 as well: -0.25 gives -21600000 ms, day -1 and a rest of
    // 64800000 ms, which is 18:00 on 29 December 1899.
    const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    return QDateTime(DayZero().addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms - day * 86400000)));
}

// Takes the longest part between slashes, the first one when lengths are equal: "DL/N0CALL/P"
// gives "N0CALL".
QString BaseCall(const QString &call)
{
    if (!call.contains(QLatin1Char('/')))
        return call;
    qsizetype bestFrom = 0, bestLength = 0, from = 0;
    while (from <= call.size()) {
        qsizetype to = call.indexOf(QLatin1Char('/'), from);
        if (to < 0)
            to = call.size();
        if (to - from > bestLength) {
            bestFrom = from;
            bestLength = to - from;
        }
        from = to + 1;
    }
    return call.mid(bestFrom, bestLength);
}

int CallDistance(const QString &a, const QString &b, int limit)
{
    // Each edit changes the length by at most one, so a larger difference needs no table.
    // Otherwise the true distance comes back, which may also exceed the limit.
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    // One row of the edit-distance table; calls fit the small buffer.
    int small[64];
    std::vector<int> large;
    int *row = small;
    const size_t width = size_t(b.size()) + 1;
    if (width > std::size(small)) {
        large.resize(width);
        row = large.data();
    }
    for (size_t j = 0; j < width; ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // The previous row's value one column to the left, kept because row[] is overwritten in
        // place.
        int diagonal = row[0];
        row[0] = int(i);
        const QChar ca = a.at(i - 1);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            const int cost = ca == b.at(j - 1) ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[width - 1];
}

// Compares hits, then the length of the base call, then the time. Of two spots equal in all three
// neither is better, so neither can remove the other.
bool IsBetterSpot(const TSpotCandidate &a, const TSpotCandidate &b)
{
    if (a.Hits != b.Hits)
        return a.Hits > b.Hits;
    const qsizetype la = BaseCall(a.Call).size(), lb = BaseCall(b.Call).size();
    if (la != lb)
        return la > lb;
    return a.Time > b.Time;
}

size_t qHash(const TSpotStore::TKey &key, size_t seed)
{
    return qHashMulti(seed, key.Kind, key.SourceId, key.Call, key.Band, key.Mode, key.Spotter);
}

TSpotStore::TSpotStore(int capacity) : FCapacity(std::max(1, capacity))
{
    FEntries.reserve(64);
}

TSpotStore::TKey TSpotStore::KeyOf(const TSpotCandidate &spot)
{
    return {spot.Kind, spot.SourceId, spot.Call, spot.Band, spot.Mode, spot.Spotter};
}

QString TSpotStore::Header()
{
    return QStringLiteral("havrik spots 2");
}

bool TSpotStore::IsFresh(const TSpotCandidate &spot, double now) const
{
    // A spot exactly MaxAgeSec old still counts. One from the future has a negative age and counts
    // as well.
    return AgeMs(now, spot.Time) <= qint64(MaxAgeSec.load()) * 1000;
}

// The caller holds Lock. The last entry fills the gap: with 4 entries, removing position 1 moves
// entry 3 there and sets its index to 1. Positions noted before the call may be wrong afterwards.
void TSpotStore::RemoveAt(int index)
{
    Index.remove(KeyOf(FEntries[size_t(index)]));
    const int last = int(FEntries.size()) - 1;
    if (index != last) {
        FEntries[size_t(index)] = std::move(FEntries[size_t(last)]);
        Index[KeyOf(FEntries[size_t(index)])] = index;
    }
    FEntries.pop_back();
}

// The caller holds Lock. The oldest entry of kind 0 goes first; the oldest of the other kinds goes
// only when no entry of kind 0 is left.
void TSpotStore::EvictOne()
{
    int oldest = -1, oldestAny = -1;
    for (int i = 0; i < int(FEntries.size()); ++i) {
        const TSpotCandidate &e = FEntries[size_t(i)];
        if (oldestAny < 0 || e.Time < FEntries[size_t(oldestAny)].Time)
            oldestAny = i;
        if (e.Kind == 0 && (oldest < 0 || e.Time < FEntries[size_t(oldest)].Time))
            oldest = i;
    }
    const int victim = oldest >= 0 ? oldest : oldestAny;
    if (victim >= 0)
        RemoveAt(victim);
}

// A spot whose key is stored replaces that entry but keeps the later time and the sum of hits. If
// 3 hits at 12:05 are stored and 1 hit from 12:03 comes in, the entry has 4 hits, time 12:05 and
// the new spot's frequency, info and colours.
void TSpotStore::AddOrMerge(const TSpotCandidate &spot)
{
    TSpotCandidate s = spot;
    s.Call = TrimUpper(s.Call);
    s.Spotter = TrimUpper(s.Spotter);
    if (s.Call.isEmpty() || s.Band.isEmpty())
        return;
    if (s.Hits < 1)
        s.Hits = 1;
    // Built after trimming and upper-casing, so it agrees with KeyOf() of the stored entry.
    const TKey key = KeyOf(s);
    std::lock_guard lock(Lock);
    if (const auto found = Index.constFind(key); found != Index.constEnd()) {
        TSpotCandidate &stored = FEntries[size_t(*found)];
        if (stored.Time > s.Time)
            s.Time = stored.Time;
        s.Hits += stored.Hits;
        stored = std::move(s);
        return;
    }
    // Must come before the insert: eviction shortens the vector, and the new index is its size.
    if (int(FEntries.size()) >= FCapacity)
        EvictOne();
    Index.insert(key, int(FEntries.size()));
    FEntries.push_back(std::move(s));
}

void TSpotStore::RemoveCall(const QString &call, const QString &band, const QString &mode)
{
    const QString c = TrimUpper(call);
    std::lock_guard lock(Lock);
    // Backwards, because RemoveAt() puts the last entry in the gap, and from this side that one
    // has already been looked at.
    for (int i = int(FEntries.size()) - 1; i >= 0; --i) {
        const TSpotCandidate &e = FEntries[size_t(i)];
        if (e.Call == c && e.Band == band && e.Mode == mode)
            RemoveAt(i);
    }
}

void TSpotStore::RemoveSource(int sourceId)
{
    std::lock_guard lock(Lock);
    for (int i = int(FEntries.size()) - 1; i >= 0; --i) {
        const TSpotCandidate &e = FEntries[size_t(i)];
        if (e.Kind == 0 && e.SourceId == sourceId)
            RemoveAt(i);
    }
}

void TSpotStore::Purge(double now)
{
    std::lock_guard lock(Lock);
    for (int i = int(FEntries.size()) - 1; i >= 0; --i)
        if (!IsFresh(FEntries[size_t(i)], now))
            RemoveAt(i);
}

void TSpotStore::Clear()
{
    std::lock_guard lock(Lock);
    FEntries.clear();
    Index.clear();
}

int TSpotStore::Count() const
{
    std::lock_guard lock(Lock);
    return int(FEntries.size());
}

TSpotView TSpotStore::Entries() const
{
    std::lock_guard lock(Lock);
    return FEntries;
}

// Fills view with at most one entry per call, band and mode, ordered by frequency; an empty band
// takes all bands. Merging comes before the comparison of similar calls, which needs the summed
// hits.
void TSpotStore::Snapshot(TSpotView &view, const QString &band, double now, TSnapshotFlags flags,
                          const TSpotFilter &filter) const
{
    // Only the copying is locked; the slower stages and the caller's filter run on this copy
    // without holding up other threads.
    TSpotView copy;
    {
        std::lock_guard lock(Lock);
        copy.reserve(FEntries.size());
        for (const TSpotCandidate &e : FEntries)
            if ((band.isEmpty() || e.Band == band) && (!flags.OnlyLoTW || e.LoTWUser)
                && (!flags.OnlyEQsl || e.EQslUser) && IsFresh(e, now))
                copy.push_back(e);
    }

    // Repeated reports of one call on one band and mode: the first entry of
    // the group takes the latest report (the first of equal times) and the
    // hits of all.
    struct TGroupKey
    {
        const QString *Call, *Band, *Mode;
        bool operator==(const TGroupKey &o) const { return *Call == *o.Call && *Band == *o.Band && *Mode == *o.Mode; }
    };
    struct TGroupHash
    {
        size_t operator()(const TGroupKey &k) const { return qHashMulti(0, *k.Call, *k.Band, *k.Mode); }
    };
    std::vector<size_t> order; // indices into copy of the groups' first entries
    order.reserve(copy.size());
    {
        // The keys point to texts inside copy, so copy must not grow meanwhile, and the map ends
        // with this block before the entries are moved out.
        std::unordered_map<TGroupKey, size_t, TGroupHash> first;
        first.reserve(copy.size());
        for (size_t k = 0; k < copy.size(); ++k) {
            TSpotCandidate &e = copy[k];
            if (e.Call.isEmpty())
                continue;
            const auto [it, added] = first.try_emplace({&e.Call, &e.Band, &e.Mode}, k);
            if (added) {
                order.push_back(k);
                continue;
            }
            // The key points into the first entry, which only ever takes a
            // copy of an entry with the same call, band and mode.
            TSpotCandidate &i = copy[it->second];
            // Summed before the assignment below replaces i: 3 hits at 12:00 and 2 at 12:04 give
            // the 12:04 report with 5 hits.
            const qint32 hits = i.Hits + e.Hits;
            if (e.Time > i.Time) {
                i = e;
            }
            i.Hits = hits;
        }
    }
    TSpotView merged;
    merged.reserve(order.size());
    for (size_t k : order)
        merged.push_back(std::move(copy[k]));
    copy.clear();

    // Busted calls: an entry goes when a better one of the same band and
    // mode within 0.1 kHz has a base call at most two edits away. Only the
    // neighbours by frequency in one band and mode are compared.
    const size_t n = merged.size();
    std::vector<QString> bases(n);
    for (size_t i = 0; i < n; ++i)
        bases[i] = BaseCall(merged[i].Call);
    struct TBucketKey
    {
        const QString *Band, *Mode;
        bool operator==(const TBucketKey &o) const { return *Band == *o.Band && *Mode == *o.Mode; }
    };
    struct TBucketHash
    {
        size_t operator()(const TBucketKey &k) const { return qHashMulti(0, *k.Band, *k.Mode); }
    };
    std::unordered_map<TBucketKey, size_t, TBucketHash> bucketIndex;
    std::vector<std::vector<size_t>> buckets;
    std::vector<size_t> bucketOf(n);
    for (size_t i = 0; i < n; ++i) {
        const auto [it, added] = bucketIndex.try_emplace({&merged[i].Band, &merged[i].Mode}, buckets.size());
        if (added)
            buckets.emplace_back();
        bucketOf[i] = it->second;
        buckets[it->second].push_back(i);
    }
    for (std::vector<size_t> &members : buckets)
        std::stable_sort(members.begin(), members.end(),
                         [&](size_t a, size_t b) { return merged[a].FreqKHz < merged[b].FreqKHz; });
    // The same order as IsBetterSpot(), with the prepared base calls; a change to one belongs in
    // the other.
    auto better = [&](size_t a, size_t b) {
        const TSpotCandidate &x = merged[a], &y = merged[b];
        if (x.Hits != y.Hits)
            return x.Hits > y.Hits;
        if (bases[a].size() != bases[b].size())
            return bases[a].size() > bases[b].size();
        return x.Time > y.Time;
    };
    std::vector<char> dropped(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const double f = merged[i].FreqKHz;
        const std::vector<size_t> &members = buckets[bucketOf[i]];
        // The 0.2 kHz window only narrows the search, which needs the bucket sorted by frequency;
        // the exact limit is tested in the loop.
        auto j = std::lower_bound(members.begin(), members.end(), f - 0.2,
                                  [&](size_t m, double v) { return merged[m].FreqKHz < v; });
        for (; j != members.end() && merged[*j].FreqKHz <= f + 0.2; ++j) {
            const size_t k = *j;
            // The small excess over 0.1 allows for rounding, as 14010.1 - 14010.0 need not come
            // out as exactly 0.1. An entry already dropped does not remove others.
            if (k == i || dropped[k] || std::abs(merged[k].FreqKHz - f) > 0.100001)
                continue;
            // With "N0CALL" at 5 hits and "N0CALK" at 1 hit 0.05 kHz away, the distance is 1 and
            // "N0CALK" goes. The cheap comparison comes first, so the edit table is built only for
            // a better neighbour.
            if (better(k, i) && CallDistance(bases[i], bases[k], 2) <= 2) {
                dropped[i] = 1;
                break;
            }
        }
    }

    std::vector<size_t> kept;
    kept.reserve(n);
    // The filter hides a spot by returning true. It comes after the removal above, so a hidden
    // call still takes its misspelt forms with it.
    for (size_t i = 0; i < n; ++i)
        if (!dropped[i] && !(filter && filter(merged[i].Call, merged[i].Band, merged[i].Mode)))
            kept.push_back(i);
    std::stable_sort(kept.begin(), kept.end(),
                     [&](size_t a, size_t b) { return merged[a].FreqKHz < merged[b].FreqKHz; });
    view.clear();
    view.reserve(kept.size());
    for (size_t i : kept)
        view.push_back(std::move(merged[i]));
}

void TSpotStore::SaveToStrings(QStringList &lines) const
{
    lines.clear();
    lines << Header();
    std::lock_guard lock(Lock);
    // The 13 fields stand in the order LoadFromStrings() reads by number; a change here needs the
    // same there and a new header, or saved lines would be misread.
    for (const TSpotCandidate &e : FEntries)
        lines << QStringList{QString::number(e.Kind),
                             QString::number(e.SourceId),
                             TextField(e.Spotter),
                             TextField(e.Call),
                             TextField(e.Band),
                             TextField(e.Mode),
                             Number(e.FreqKHz),
                             TextField(e.Info),
                             QString::number(e.Color),
                             QString::number(e.BgColor),
                             QString(e.LoTWUser ? QLatin1Char('1') : QLatin1Char('0'))
                                 + (e.EQslUser ? QLatin1Char('1') : QLatin1Char('0')),
                             Number(e.Time),
                             QString::number(e.Hits)}
                     .join(QLatin1Char(';'));
}

// Adds to what is stored and does not clear it. A different header loads nothing; a line that
// fails a test is skipped and the rest still load.
void TSpotStore::LoadFromStrings(const QStringList &lines, double now)
{
    if (lines.isEmpty() || lines.first() != Header())
        return;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QStringList f = lines.at(n).split(QLatin1Char(';'));
        if (f.size() != 13)
            continue;
        TSpotCandidate s;
        if (!ReadInt(f[0], s.Kind) || s.Kind < 0 || s.Kind > 2)
            continue;
        if (!ReadInt(f[1], s.SourceId))
            continue;
        if (!ReadNumber(f[6], s.FreqKHz) || !(s.FreqKHz > 0))
            continue;
        if (!ReadInt(f[8], s.Color) || !ReadInt(f[9], s.BgColor))
            continue;
        if (f[10].size() != 2)
            continue;
        if (!ReadNumber(f[11], s.Time))
            continue;
        if (!ReadInt(f[12], s.Hits) || s.Hits < 1)
            continue;
        s.Spotter = f[2];
        s.Call = f[3];
        s.Band = f[4];
        s.Mode = f[5];
        s.Info = f[7];
        s.LoTWUser = f[10].at(0) == QLatin1Char('1');
        s.EQslUser = f[10].at(1) == QLatin1Char('1');
        // One minute ahead (1/1440 day) is tolerated; later times need this test because IsFresh()
        // accepts them.
        if (s.Time > now + 1.0 / 1440 || !IsFresh(s, now))
            continue;
        // Takes the lock for each spot, so it must not be held here.
        AddOrMerge(s);
    }
}
