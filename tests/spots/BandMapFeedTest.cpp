// A band map's list of drawable spots over the shared spot store: age
// classes, what counts as a change, the worked-station rule's date and
// time, and the removal of a logged station.
#include "spots/BandMapFeed.h"
#include "tests/spots/SpotTimes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Puts a spot straight into the shared store, its time made by the same At() that the tests pass
// to Refresh, so each spot's age is exact. AddBandMapSpot, used further down, stamps the current
// clock instead.
void Add(const char *call, double kHz, int atSeconds, int kind = 1, const char *band = "20M", const char *mode = "CW",
         qint32 color = 0)
{
    TSpotCandidate s;
    s.Kind = kind;
    s.Call = S(call);
    s.Band = S(band);
    s.Mode = S(mode);
    s.FreqKHz = kHz;
    s.Time = At(atSeconds);
    s.Color = color;
    SpotStore.AddOrMerge(s);
}

class BandMapFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is shared and outlives a test, so spots left by an earlier one would turn up
        // in these lists.
        SpotStore.Clear();
        SpotStore.MaxAgeSec = 720;
    }
    void TearDown() override { SpotStore.Clear(); }

    // Writes the list as "call/age class" in list order, e.g. "Q1A/1 Q1B/0", so one comparison
    // covers membership, order and class.
    QString Calls(const TBandMapStore &store)
    {
        QStringList out;
        for (int i = 0; i < store.Count(); ++i)
            out << store.Item(i).Call + QLatin1Char('/') + QString::number(store.Item(i).AgeClass);
        return out.join(QLatin1Char(' '));
    }
    const QDateTime Utc = QDateTime(QDate(2024, 3, 3), QTime(10, 15), Qt::UTC);
};

} // namespace

TEST_F(BandMapFeedTest, AgeClassesChangeJustAfterTheirBoundaries)
{
    Add("Q1A", 14001, 0);
    Add("Q1B", 14002, 180);
    TBandMapStore store;
    EXPECT_TRUE(store.Refresh(At(300), Utc));
    EXPECT_EQ(Calls(store), S("Q1A/0 Q1B/0"));
    EXPECT_FALSE(store.Refresh(At(300), Utc));
    EXPECT_TRUE(store.Refresh(At(301), Utc));
    EXPECT_EQ(Calls(store), S("Q1A/1 Q1B/0"));
    // Q1A is 480 s old and Q1B exactly 300 s, both still inside their class; one second later both
    // move on in the same refresh.
    EXPECT_FALSE(store.Refresh(At(480), Utc));
    EXPECT_EQ(Calls(store), S("Q1A/1 Q1B/0"));
    EXPECT_TRUE(store.Refresh(At(481), Utc));
    EXPECT_EQ(Calls(store), S("Q1A/2 Q1B/1"));
    // Expired spots leave the list and the store.
    EXPECT_TRUE(store.Refresh(At(721), Utc));
    // Q1A is 721 s old, over the 720 s limit, and gone; Q1B is 541 s old, past 480, hence class 2.
    EXPECT_EQ(Calls(store), S("Q1B/2"));
    EXPECT_EQ(SpotStore.Count(), 1);
}

TEST_F(BandMapFeedTest, OnlyCallFrequencyBandTimeOrAgeCountAsAChange)
{
    Add("Q1A", 14001, 0, 1, "20M", "CW", 5);
    TBandMapStore store;
    EXPECT_TRUE(store.Refresh(At(10), Utc));
    // The same report again in another colour: drawn anew, but no change.
    Add("Q1A", 14001, 0, 1, "20M", "CW", 9);
    EXPECT_FALSE(store.Refresh(At(10), Utc));
    EXPECT_EQ(store.Item(0).Color, 9);
    Add("Q1A", 14001.5, 0);
    EXPECT_TRUE(store.Refresh(At(10), Utc));
    // Only the spot's time matters here: at 30 s the old and the new report would both be in age
    // class 0.
    Add("Q1A", 14001.5, 20);
    EXPECT_TRUE(store.Refresh(At(30), Utc));
    Add("Q1B", 14002, 20);
    EXPECT_TRUE(store.Refresh(At(30), Utc));
}

TEST_F(BandMapFeedTest, TheWorkedRuleHidesSpotsWithItsDateAndTime)
{
    Add("Q1WKD", 14001, 0);
    Add("Q1NEW", 14002, 0);
    QStringList asked;
    TBandMapStore store;
    // Returning true hides the spot; the recorded question shows which date and time the rule
    // passed on.
    store.OnWorkedCheck = [&](const QString &call, const QString &band, const QString &mode, const QString &date,
                              const QString &time) {
        asked << QStringList{call, band, mode, date, time}.join(QLatin1Char('|'));
        return call == S("Q1WKD");
    };
    store.Refresh(At(10), Utc);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(store.Count(), 2);

    // Rule 1 counts back from the Utc argument: 2024-03-03 10:15 less 48 hours gives 2024-03-01
    // 10:15. These rule numbers are the store's own; in the window's settings 0, 1 and 2 mean
    // global, own and all.
    store.QsoRule = 1;
    store.Refresh(At(10), Utc);
    EXPECT_EQ(asked.value(0), S("Q1WKD|20M|CW|2024-03-01|10:15"));
    EXPECT_EQ(Calls(store), S("Q1NEW/0"));

    asked.clear();
    store.QsoRule = 2;
    store.SinceDate = S("2024-01-02");
    store.SinceTime = S("08:00");
    store.Refresh(At(10), Utc);
    // Index 1, because Q1WKD was only left out of the list, not removed from the store, and is
    // asked about first again.
    EXPECT_EQ(asked.value(1), S("Q1NEW|20M|CW|2024-01-02|08:00"));
    EXPECT_EQ(store.RuleDate, S("2024-01-02"));

    // Filters of the window: its band and the user lists.
    store.QsoRule = 0;
    store.Band = S("40M");
    store.Refresh(At(10), Utc);
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(BandMapFeedTest, ALoggedStationLeavesOnlyItsBandAndMode)
{
    AddBandMapSpot(14025, S("Q1ABC"), S("CW"), S("20M"), QString(), 0, 0, 2, false, false, QString(), 0);
    AddBandMapSpot(14025, S("Q1ABC"), S("CW"), S("20M"), S("up 2"), 0, 0, 1, false, false, QString(), 0);
    AddBandMapSpot(14026, S("Q1ABC"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 3);
    AddBandMapSpot(14030, S("Q1ABC"), S("SSB"), S("20M"), QString(), 0, 0, 1, false, false, QString(), 0);
    // Differs from the spot with the same kind and frequency in the case of its band, which is
    // enough to survive the removal.
    AddBandMapSpot(14025, S("Q1ABC"), S("CW"), S("20m"), QString(), 0, 0, 1, false, false, QString(), 0);
    AddBandMapSpot(7025, S("Q1ABC"), S("cw"), S("40M"), QString(), 0, 0, 1, false, false, QString(), 0);
    ASSERT_EQ(SpotStore.Count(), 6);
    const TSpotCandidate rbn = SpotStore.Entries()[2];
    EXPECT_EQ(rbn.Spotter, S("SK1"));
    EXPECT_EQ(rbn.SourceId, 3);
    EXPECT_EQ(rbn.Hits, 1);
    // Time is a count of days, so 86400 turns the difference into seconds.
    EXPECT_LT(std::abs(rbn.Time - DateTimeToDays(QDateTime::currentDateTime())) * 86400, 5);
    // The call matches after trimming and regardless of case, the band only as written. The three
    // CW spots on 20M go, whatever their kind, text or frequency.
    RemoveBandMapSpot(S(" q1abc "), S("CW"), S("20M"));
    QStringList left;
    for (const TSpotCandidate &s : SpotStore.Entries())
        left << s.Mode + QLatin1Char(' ') + s.Band;
    left.sort();
    EXPECT_EQ(left, QStringList({S("CW 20m"), S("SSB 20M"), S("cw 40M")}));
}

TEST_F(BandMapFeedTest, ClearingOneBandMapEmptiesEveryBandMap)
{
    Add("Q1A", 14001, 0);
    Add("Q1B", 7001, 0, 1, "40M");
    TBandMapStore one, all;
    one.Band = S("20M");
    one.Refresh(At(10), Utc);
    all.Refresh(At(10), Utc);
    EXPECT_EQ(all.Count(), 2);
    // Empties the shared store, 40M included; the other map learns of it at its next Refresh,
    // which reports a change.
    one.Clear();
    EXPECT_EQ(one.Count(), 0);
    EXPECT_EQ(SpotStore.Count(), 0);
    EXPECT_TRUE(all.Refresh(At(10), Utc));
    EXPECT_EQ(all.Count(), 0);
}
