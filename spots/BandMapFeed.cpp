/*
 * Spots enter one shared SpotStore through AddBandMapSpot and leave it through RemoveBandMapSpot,
 * and a TBandMapStore pulls its own view from there. Refresh works out the worked-before limits,
 * takes a filtered snapshot, copies it into Items with the texts cut and the age class set, and
 * tells the caller whether a redraw is due. RuleDate and RuleTime must be set before the snapshot,
 * because the filter hands them to the worked check.
 */
#include "spots/BandMapFeed.h"

#include <cmath>

void AddBandMapSpot(double freqKHz, const QString &call, const QString &mode, const QString &band,
                    const QString &info, qint32 color, qint32 bgColor, int kind, bool lotwUser, bool eqslUser,
                    const QString &spotter, int sourceId)
{
    TSpotCandidate s;
    s.Kind = kind;
    s.SourceId = sourceId;
    s.Spotter = spotter;
    s.Call = call;
    s.Band = band;
    s.Mode = mode;
    s.FreqKHz = freqKHz;
    s.Info = info;
    s.Color = color;
    s.BgColor = bgColor;
    s.LoTWUser = lotwUser;
    s.EQslUser = eqslUser;
    s.Time = DateTimeToDays(QDateTime::currentDateTime());
    s.Hits = 0;
    SpotStore.AddOrMerge(s);
}

void RemoveBandMapSpot(const QString &call, const QString &mode, const QString &band)
{
    SpotStore.RemoveCall(call, band, mode);
}

int TBandMapStore::AgeClass(qint64 ageMs) const
{
    // The later limit is tested first, and both comparisons are strict: with 300 and 480 seconds,
    // 300000 ms is still class 0, 300001 ms is class 1 and 480001 ms is class 2.
    if (ageMs > qint64(SecondAgingSec) * 1000)
        return 2;
    if (ageMs > qint64(FirstAgingSec) * 1000)
        return 1;
    return 0;
}

bool TBandMapStore::WorkedFilter(const QString &call, const QString &band, const QString &mode) const
{
    return OnWorkedCheck ? OnWorkedCheck(call, band, mode, RuleDate, RuleTime) : false;
}

bool TBandMapStore::Refresh(double nowLocal, const QDateTime &nowUtc)
{
    TSpotStore::TSpotFilter filter;
    if (QsoRule == 1) {
        const QDateTime since = nowUtc.addSecs(-qint64(LastHours) * 3600);
        RuleDate = since.toString(QStringLiteral("yyyy-MM-dd"));
        RuleTime = since.toString(QStringLiteral("hh:mm"));
    } else if (QsoRule == 2) {
        RuleDate = SinceDate;
        RuleTime = SinceTime;
    }
    if (QsoRule == 1 || QsoRule == 2)
        filter = [this](const QString &call, const QString &band, const QString &mode) {
            return WorkedFilter(call, band, mode);
        };

    TSpotView view;
    SpotStore.Snapshot(view, Band, nowLocal, {OnlyLoTW, OnlyEQsl}, filter);

    bool changed = view.size() != Items.size();
    std::vector<TGfxSpot> before = std::move(Items);
    Items.assign(view.size(), TGfxSpot{});
    for (size_t i = 0; i < view.size(); ++i) {
        const TSpotCandidate &v = view[i];
        const TGfxSpot *old = i < before.size() ? &before[i] : nullptr;
        // The old texts are already cut, so the new ones are cut before comparing; otherwise a
        // call over 30 characters would count as a change at each refresh.
        if (!changed && old
            && (old->Call != v.Call.left(30) || old->FreqKHz != v.FreqKHz || old->Band != v.Band.left(10)
                || old->Time != v.Time))
            changed = true;
        TGfxSpot &item = Items[i];
        item.FreqKHz = v.FreqKHz;
        item.Call = v.Call.left(30);
        item.Mode = v.Mode.left(10);
        item.Band = v.Band.left(10);
        item.Info = v.Info.left(20);
        item.Color = v.Color;
        item.BgColor = v.BgColor;
        item.Time = v.Time;
        item.Kind = v.Kind;
        // Days to milliseconds: an age of 0.004 days is 345600 ms, class 1 with the default
        // limits.
        item.AgeClass = quint8(AgeClass(std::llround((nowLocal - v.Time) * 86400000.0)));
        // Ageing alone also needs a redraw, even when the same spots stay in place.
        if (old && old->AgeClass != item.AgeClass)
            changed = true;
    }
    SpotStore.Purge(nowLocal);
    return changed;
}

void TBandMapStore::Clear()
{
    // Other band maps keep their copies in Items until their own next Refresh.
    SpotStore.Clear();
    Items.clear();
}
