// The spot store on small fixtures: merging of repeated reports, eviction,
// the busted-call rule, freshness, and the snapshot file's lines.
#include "spots/SpotStore.h"
#include "tests/spots/SpotTimes.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Drives TSpotStore with hand-made candidates and checks what it keeps, draws and saves. Spot
// builds a candidate, AddOrMerge puts it into a store local to the test, and Drawn or Entries
// reads the result back. Snapshot, Purge and LoadFromStrings are given the current time as an
// argument, so the results do not depend on the real clock. Entries are what the store holds,
// while a snapshot is a merged, filtered selection of them, and several tests rely on the two
// counts being different. The last test compares Snapshot with ReferenceSnapshot, a slow version
// of the same rules, on random spots.
TSpotCandidate Spot(int kind, const char *call, double kHz, int atSeconds, int hits = 1, const char *spotter = "",
                    const char *band = "20M", const char *mode = "CW")
{
    TSpotCandidate s;
    s.Kind = kind;
    s.Call = S(call);
    s.Spotter = S(spotter);
    s.Band = S(band);
    s.Mode = S(mode);
    s.FreqKHz = kHz;
    s.Time = At(atSeconds);
    s.Hits = hits;
    return s;
}

// "CALL freq xHits" per drawn spot, by frequency.
QString Drawn(const TSpotStore &store, int nowSeconds = 60, const QString &band = QString())
{
    // One string covers the choice of spots, their order, the frequency to two decimals and the
    // hits. The default clock of 60 s keeps spots timed from 0 to 40 s well inside the 720 s
    // limit, so only tests that pass another clock see spots expire.
    TSpotView view;
    store.Snapshot(view, band, At(nowSeconds), {});
    QStringList out;
    for (const TSpotCandidate &s : view)
        out << QStringLiteral("%1 %2 x%3").arg(s.Call).arg(s.FreqKHz, 0, 'f', 2).arg(s.Hits);
    return out.join(QStringLiteral(", "));
}

} // namespace

TEST(SpotStoreTest, RepeatedReportsMergeInTheStoreOrInTheSnapshot)
{
    // Two skimmers: two entries, one drawn spot with both hits and the
    // later report's frequency and colour.
    TSpotStore store(100);
    // The blanks and lower case are deliberate: the store has to turn " q1abc " into "Q1ABC", or
    // the two reports would not meet as one drawn spot below. The spotter is put into upper case
    // as well.
    TSpotCandidate a = Spot(0, " q1abc ", 14025.0, 0, 1, "dl1skm");
    a.Color = 1;
    TSpotCandidate b = Spot(0, "Q1ABC", 14025.05, 10, 1, "OK2SKM");
    b.Color = 2;
    store.AddOrMerge(a);
    store.AddOrMerge(b);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Entries().front().Spotter, S("DL1SKM"));
    TSpotView view;
    // Both entries have the same call, band and mode, so the snapshot adds 1 + 1 hits and takes
    // the other fields from the report at 10 s, because it is later than the one at 0 s.
    store.Snapshot(view, QString(), At(20), {});
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].Hits, 2);
    EXPECT_EQ(view[0].FreqKHz, 14025.05);
    EXPECT_EQ(view[0].Color, 2);

    // A repeated cluster spot replaces its entry; an earlier time of the
    // new report does not take the entry back in time.
    TSpotStore cluster(100);
    cluster.AddOrMerge(Spot(1, "Q2XYZ", 7010.0, 30));
    cluster.AddOrMerge(Spot(1, "Q2XYZ", 7012.0, 20));
    const TSpotView entries = cluster.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].FreqKHz, 7012.0);
    EXPECT_EQ(entries[0].Hits, 2);
    // The second report is stamped 20 s, earlier than the stored 30 s. Its frequency is taken
    // because it arrived last, but the larger time stays, so a late delivery cannot make an entry
    // expire sooner.
    EXPECT_EQ(entries[0].Time, At(30));

    // A manual and a cluster spot of one call: two entries, one drawn spot.
    cluster.AddOrMerge(Spot(2, "Q2XYZ", 7012.0, 40));
    EXPECT_EQ(cluster.Count(), 2);
    // The merged cluster entry brings 2 hits and the manual one 1, which gives x3.
    EXPECT_EQ(Drawn(cluster), S("Q2XYZ 7012.00 x3"));

    // No call or no band: nothing is kept.
    cluster.AddOrMerge(Spot(1, "  ", 7012.0, 40));
    cluster.AddOrMerge(Spot(1, "Q9Z", 7012.0, 40, 1, "", ""));
    EXPECT_EQ(cluster.Count(), 2);
}

TEST(SpotStoreTest, AFullStoreEvictsTheOldestRbnEntryBeforeOlderOtherSpots)
{
    TSpotStore store(3);
    store.AddOrMerge(Spot(2, "Q1MAN", 14001, 0));
    store.AddOrMerge(Spot(0, "Q1NEW", 14002, 20, 1, "SK1"));
    store.AddOrMerge(Spot(0, "Q1OLD", 14003, 10, 1, "SK1"));
    store.AddOrMerge(Spot(1, "Q1DXC", 14004, 30));
    // The fourth spot exceeds the limit of 3. Q1OLD (10 s) goes although Q1MAN (0 s) is older,
    // because only the entries of kind 0 are candidates while there are some. Q1OLD was also added
    // after Q1NEW, so the spot's time decides and not the order of adding.
    EXPECT_EQ(Drawn(store), S("Q1MAN 14001.00 x1, Q1NEW 14002.00 x1, Q1DXC 14004.00 x1"));

    // Without RBN entries the oldest of any kind goes.
    TSpotStore other(2);
    // Q1A is added second but has the earliest time, so it is the one to go when Q1C arrives.
    other.AddOrMerge(Spot(1, "Q1B", 14002, 10));
    other.AddOrMerge(Spot(2, "Q1A", 14001, 0));
    other.AddOrMerge(Spot(1, "Q1C", 14003, 20));
    EXPECT_EQ(Drawn(other), S("Q1B 14002.00 x1, Q1C 14003.00 x1"));

    // A merge of a known key evicts nothing.
    other.AddOrMerge(Spot(1, "Q1C", 14003.5, 25));
    // The store is at its limit of 2, yet Q1B survives: the second Q1C report finds its entry,
    // raises the hits to 2 and brings the new frequency without needing room.
    EXPECT_EQ(Drawn(other), S("Q1B 14002.00 x1, Q1C 14003.50 x2"));
}

TEST(SpotStoreTest, BustedCallsNextToABetterSpotAreDropped)
{
    // Expected is the text Drawn gives at 60 s, so it lists the survivors by frequency and not in
    // the order in which Spots adds them.
    struct TCase
    {
        const char *Name;
        std::vector<TSpotCandidate> Spots;
        const char *Expected;
    };
    // A spot is dropped when a better one of the same band and mode lies within 0.1 kHz and the
    // base calls differ by at most two edits. Q3KNP differs from Q3KLM in two letters and goes,
    // Q3XYZ differs in three and stays. Calls with /P are compared by their base, so Q1ABC/P and
    // Q1ABC are zero edits apart. In the last case Q1ABE is 0.06 kHz from Q1ABD but 0.12 kHz from
    // Q1ABC, so only Q1ABD could have removed it.
    const TCase cases[] = {
        {"fewer hits within 0.1 kHz",
         {Spot(0, "Q3KLM", 7010.00, 0, 2, "SK1", "40M"), Spot(0, "Q3KLN", 7010.05, 0, 1, "SK2", "40M")},
         "Q3KLM 7010.00 x2"},
        {"more than 0.1 kHz apart",
         {Spot(0, "Q3KLM", 7010.00, 0, 2, "SK1", "40M"), Spot(0, "Q3KLN", 7010.15, 0, 1, "SK2", "40M")},
         "Q3KLM 7010.00 x2, Q3KLN 7010.15 x1"},
        {"0.1 kHz apart counts as near",
         {Spot(0, "Q1ABC", 14025.0, 0, 3, "SK1"), Spot(0, "Q1ABD", 14025.1, 0, 1, "SK2")},
         "Q1ABC 14025.00 x3"},
        {"another mode is not compared",
         {Spot(0, "Q3KLM", 7010.00, 0, 2, "SK1", "40M"), Spot(0, "Q3KLN", 7010.05, 0, 1, "SK2", "40M", "RTTY")},
         "Q3KLM 7010.00 x2, Q3KLN 7010.05 x1"},
        {"two edits apart",
         {Spot(0, "Q3KLM", 7010.00, 0, 2, "SK1", "40M"), Spot(0, "Q3KNP", 7010.05, 0, 1, "SK2", "40M")},
         "Q3KLM 7010.00 x2"},
        {"three edits apart",
         {Spot(0, "Q3KLM", 7010.00, 0, 2, "SK1", "40M"), Spot(0, "Q3XYZ", 7010.05, 0, 1, "SK2", "40M")},
         "Q3KLM 7010.00 x2, Q3XYZ 7010.05 x1"},
        {"portable with more hits stays",
         {Spot(1, "Q1ABC/P", 14025.0, 0, 1), Spot(0, "Q1ABC", 14025.05, 0, 2, "SK1")},
         "Q1ABC 14025.05 x2"},
        {"equal hits and base length: the later stays",
         {Spot(1, "Q1ABC/P", 14025.0, 5, 1), Spot(0, "Q1ABC", 14025.05, 0, 1, "SK1")},
         "Q1ABC/P 14025.00 x1"},
        {"equal in hits, base length and time: both stay",
         {Spot(0, "Q1ABC", 14025.0, 0, 1, "SK1"), Spot(0, "Q1ABD", 14025.05, 0, 1, "SK2")},
         "Q1ABC 14025.00 x1, Q1ABD 14025.05 x1"},
        {"a dropped spot no longer drops another",
         // Q1ABD loses to Q1ABC; Q1ABE, worse than Q1ABD only, stays.
         {Spot(0, "Q1ABD", 14025.06, 0, 2, "SK1"), Spot(0, "Q1ABC", 14025.0, 0, 3, "SK2"),
          Spot(0, "Q1ABE", 14025.12, 0, 1, "SK3")},
         "Q1ABC 14025.00 x3, Q1ABE 14025.12 x1"},
    };
    for (const TCase &c : cases) {
        // Each case needs an empty store, since the calls and frequencies repeat from case to case
        // and would merge or drop each other.
        TSpotStore store(100);
        for (const TSpotCandidate &s : c.Spots)
            store.AddOrMerge(s);
        EXPECT_EQ(Drawn(store), S(c.Expected)) << c.Name;
    }
}

TEST(SpotStoreTest, FreshnessBandAndUserFlagsChooseTheSpots)
{
    TSpotStore store(100);
    store.AddOrMerge(Spot(1, "Q1OLD", 14001, 0));
    TSpotCandidate lotw = Spot(1, "Q1LOTW", 14002, 1);
    lotw.LoTWUser = true;
    store.AddOrMerge(lotw);
    store.AddOrMerge(Spot(1, "Q1FORTY", 7002, 1, 1, "", "40M"));
    // The age limit is inclusive: at 720 s Q1OLD is exactly 720 s old and is still drawn. One
    // second later it is gone, while the two spots stamped 1 s have just reached 720 s.
    EXPECT_EQ(Drawn(store, 720), S("Q1FORTY 7002.00 x1, Q1OLD 14001.00 x1, Q1LOTW 14002.00 x1"));
    EXPECT_EQ(Drawn(store, 721), S("Q1FORTY 7002.00 x1, Q1LOTW 14002.00 x1"));
    EXPECT_EQ(Drawn(store, 60, S("20M")), S("Q1OLD 14001.00 x1, Q1LOTW 14002.00 x1"));
    TSpotView view;
    // With the first flag set only spots of LoTW users pass. With the second flag, further down,
    // nothing passes, because no spot here has EQslUser set.
    store.Snapshot(view, QString(), At(60), {true, false});
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].Call, S("Q1LOTW"));
    store.Snapshot(view, QString(), At(60), {false, true});
    EXPECT_TRUE(view.empty());
    // The callback names the spots to hide: returning true for Q1OLD leaves 2 of the 3.
    store.Snapshot(view, QString(), At(60), {},
                   [](const QString &call, const QString &, const QString &) { return call == S("Q1OLD"); });
    EXPECT_EQ(view.size(), 2u);

    // Snapshot only filters its own view, so all three entries are still stored here. Purge
    // deletes from the store by the same age rule, and at 721 s that takes Q1OLD alone.
    store.Purge(At(721));
    EXPECT_EQ(store.Count(), 2);
    // MaxAgeSec can be changed on a store in use. At 62 s the two remaining entries are 61 s old,
    // just past the new limit of 60.
    store.MaxAgeSec = 60;
    store.Purge(At(62));
    EXPECT_EQ(store.Count(), 0);
}

TEST(SpotStoreTest, RemovesByCallAndBySource)
{
    TSpotStore store(100);
    store.AddOrMerge(Spot(0, "Q1ABC", 14025, 0, 1, "SK1"));
    TSpotCandidate other = Spot(0, "Q1ABC", 14025, 0, 1, "SK2");
    other.SourceId = 7;
    store.AddOrMerge(other);
    store.AddOrMerge(Spot(1, "Q1ABC", 14025, 0));
    store.AddOrMerge(Spot(1, "Q1XYZ", 14026, 0));
    // Only the SK2 entry carries source 7, so 4 entries become 3 and the same call from the other
    // source stays.
    store.RemoveSource(7);
    EXPECT_EQ(store.Count(), 3);
    // The call is trimmed and put into upper case before comparing. The removal goes across kinds:
    // both the kind 0 and the kind 1 entry of Q1ABC on 20M CW disappear.
    store.RemoveCall(S(" q1abc "), S("20M"), S("CW"));
    EXPECT_EQ(Drawn(store), S("Q1XYZ 14026.00 x1"));
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
}

TEST(SpotStoreTest, SavesOneLineOfThirteenFieldsPerEntry)
{
    TSpotStore store(100);
    // The semicolon separates the fields in the file, so one inside a text has to be changed on
    // saving. Left as it is, "Q1A;B" would give the line a fourteenth field, and loading refuses
    // such a line.
    TSpotCandidate s = Spot(1, "Q1A;B", 14025.5, 0, 3, "", "20M", "CW");
    s.Info = S("UP;2");
    s.Color = -2147483640;
    s.BgColor = 16777215;
    s.LoTWUser = true;
    s.Time = 46174.5;
    store.AddOrMerge(s);
    TSpotCandidate r = Spot(0, "Q2X", 7010.1, 0, 1, "SK;1", "40M", "CW");
    r.SourceId = 4;
    r.EQslUser = true;
    r.Time = 46174.495;
    store.AddOrMerge(r);
    // The old content shows that saving replaces the list instead of appending to it. The header
    // must end up as the first line, or loading would refuse everything.
    QStringList lines{S("junk")};
    store.SaveToStrings(lines);
    EXPECT_EQ(lines, QStringList({S("havrik spots 2"), S("1;0;;Q1A,B;20M;CW;14025.5;UP,2;-2147483640;16777215;10;46174.5;3"),
                                  S("0;4;SK,1;Q2X;40M;CW;7010.1;;0;0;01;46174.495;1")}));

    TSpotStore back(100);
    // The clock is that of the first entry. The second one is 0.005 days, or 432 s, older, which
    // is inside the 720 s limit, so both come back.
    back.LoadFromStrings(lines, 46174.5);
    const TSpotView entries = back.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Call, S("Q1A,B"));
    EXPECT_EQ(entries[0].Info, S("UP,2"));
    EXPECT_EQ(entries[0].Color, -2147483640);
    EXPECT_TRUE(entries[0].LoTWUser);
    EXPECT_FALSE(entries[0].EQslUser);
    EXPECT_EQ(entries[1].Spotter, S("SK,1"));
    EXPECT_EQ(entries[1].SourceId, 4);
}

TEST(SpotStoreTest, LoadingSkipsBadHeadersAndBadOrStaleLines)
{
    const double now = 46174.5;
    const QString good = S("1;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;1");
    // The header decides for the whole file.
    for (const char *header : {"havrik spots 1", "havrik spots 2 ", "", "HAVRIK SPOTS 2"}) {
        // The line itself is good, so a count of 0 is due to the header alone. It is compared
        // exactly: another number, a trailing blank, an empty text or other letter case all refuse
        // the file.
        TSpotStore store(10);
        store.LoadFromStrings({S(header), good}, now);
        EXPECT_EQ(store.Count(), 0) << header;
    }
    TSpotStore store(10);
    store.LoadFromStrings({}, now);
    EXPECT_EQ(store.Count(), 0);

    struct TCase
    {
        const char *Line;
        bool Loaded;
    };
    // A time slightly ahead of the clock is accepted, 30 s here, but 120 s is not. Fifteen
    // significant digits leave ten decimals of a day, far finer than the one second by which the
    // stale time of 721 s misses the limit.
    const QString min2 = QString::number(now + 120 / 86400.0, 'g', 15);
    const QString sec30 = QString::number(now + 30 / 86400.0, 'g', 15);
    const QString stale = QString::number(now - 721 / 86400.0, 'g', 15);
    // Each refused line departs from the good first line in one respect only, so a failure points
    // at the check that is meant. A new check in the loader needs a row built the same way.
    const TCase cases[] = {
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;1", true},
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5", false},      // 12 fields
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;1;", false},   // 14 fields
        {"3;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;1", false},    // kind
        {"1;x;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;1", false},    // source
        {"1;0;;Q1ABC;20M;CW;0;;0;0;00;46174.5;1", false},        // frequency
        {"1;0;;Q1ABC;20M;CW;14025,5;;0;0;00;46174.5;1", false},  // decimal comma
        {"1;0;;Q1ABC;20M;CW;14025;;red;0;00;46174.5;1", false},  // colour
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;1;46174.5;1", false},     // one flag
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;00;now;1", false},        // time
        {"1;0;;Q1ABC;20M;CW;14025;;0;0;00;46174.5;0", false},    // hits
        {"1;0;;;20M;CW;14025;;0;0;00;46174.5;1", false},         // no call
    };
    for (const TCase &c : cases) {
        TSpotStore one(10);
        one.LoadFromStrings({TSpotStore::Header(), S(c.Line)}, now);
        EXPECT_EQ(one.Count(), c.Loaded ? 1 : 0) << c.Line;
    }
    TSpotStore flags(10);
    // The flags need two characters, but a character other than 1 only reads as "not set". "1x"
    // therefore loads with LoTW on and eQSL off, while the single "1" in the table above costs the
    // whole line.
    flags.LoadFromStrings({TSpotStore::Header(), S("1;0;;Q1ABC;20M;CW;14025;;0;0;1x;46174.5;1")}, now);
    ASSERT_EQ(flags.Count(), 1);
    EXPECT_TRUE(flags.Entries()[0].LoTWUser);
    EXPECT_FALSE(flags.Entries()[0].EQslUser);

    for (const auto &[time, loaded] : {std::pair{min2, false}, std::pair{sec30, true}, std::pair{stale, false}}) {
        TSpotStore one(10);
        one.LoadFromStrings({TSpotStore::Header(), S("1;0;;Q1ABC;20M;CW;14025;;0;0;00;%1;1").arg(time)}, now);
        EXPECT_EQ(one.Count(), loaded ? 1 : 0) << time.toStdString();
    }
}

TEST(SpotStoreTest, AFullStoreSavedAndLoadedGivesTheSameSnapshot)
{
    TSpotStore store(20000);
    // The fixed seed gives the same spots on each run, so a failure can be repeated.
    QRandomGenerator random(43);
    const QStringList bands{S("40M"), S("20M"), S("15M")};
    const double now = T0;
    // The loop runs 1000 times more than the store has room for. This leaves a margin for draws
    // that merge into a known entry, and the store is still full at the end.
    for (int i = 0; i < 21000; ++i) {
        TSpotCandidate s;
        s.Kind = int(random.bounded(3));
        s.SourceId = s.Kind == 0 ? 1 : 0;
        s.Spotter = s.Kind == 0 ? S("SK%1").arg(random.bounded(30)) : QString();
        s.Call = S("Q%1K%2").arg(random.bounded(10)).arg(random.bounded(3000));
        s.Band = bands.at(random.bounded(3));
        s.Mode = random.bounded(2) ? S("CW") : S("FT8");
        s.FreqKHz = 7000 + random.bounded(100000) / 100.0;
        s.Info = i % 7 ? QString() : S("up 1");
        s.Color = int(random.generate());
        s.LoTWUser = random.bounded(2);
        // The ages stay below 700 s, so none of the spots is stale at the moment of loading. With
        // older ones the loaded store would be smaller than the saved one.
        s.Time = now - random.bounded(700000) / 86400000.0;
        store.AddOrMerge(s);
    }
    ASSERT_EQ(store.Count(), 20000);
    QStringList lines;
    store.SaveToStrings(lines);
    TSpotStore back(20000);
    back.LoadFromStrings(lines, now);
    QStringList again;
    back.SaveToStrings(again);
    // Comparing the saved lines covers every field of the file and the order of the entries at
    // once.
    EXPECT_EQ(again, lines);
    TSpotView a, b;
    store.Snapshot(a, QString(), now, {});
    back.Snapshot(b, QString(), now, {});
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Call, b[i].Call);
        EXPECT_EQ(a[i].Hits, b[i].Hits);
        // The time has passed through decimal text, so it is compared with a tolerance. 1e-9 of a
        // day is under 0.1 ms, less than the 1 ms step of the drawn times.
        EXPECT_NEAR(a[i].Time, b[i].Time, 1e-9);
    }
}

namespace {

// The six snapshot steps as they read, quadratic, on copies.
TSpotView ReferenceSnapshot(const TSpotStore &store, double now)
{
    TSpotView v;
    for (const TSpotCandidate &e : store.Entries())
        if (store.IsFresh(e, now))
            v.push_back(e);
    // Merges the entries of one call, band and mode into the first of them. A copy is made only
    // for a strictly later time, so with equal times the earlier entry keeps its frequency and
    // spotter.
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].Call.isEmpty())
            continue;
        for (size_t j = i + 1; j < v.size(); ++j)
            if (v[j].Call == v[i].Call && v[j].Band == v[i].Band && v[j].Mode == v[i].Mode) {
                // The sum is taken before the copy, because v[i] = v[j] overwrites the hits
                // collected so far. The emptied call marks v[j] as gone without moving the
                // elements that the loops still index.
                const int hits = v[i].Hits + v[j].Hits;
                if (v[j].Time > v[i].Time)
                    v[i] = v[j];
                v[i].Hits = hits;
                v[j].Call.clear();
            }
    }
    // Drops busted calls in entry order. The inner loop starts at 0 because the better spot may
    // stand on either side. A call is emptied at once, so a dropped spot can no longer drop those
    // after it, and the result depends on the order. The limit is slightly above 0.1, since the
    // difference of two decimal frequencies may not be exactly 0.1.
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].Call.isEmpty())
            continue;
        for (size_t j = 0; j < v.size(); ++j)
            if (j != i && !v[j].Call.isEmpty() && v[j].Band == v[i].Band && v[j].Mode == v[i].Mode
                && std::abs(v[j].FreqKHz - v[i].FreqKHz) <= 0.100001
                && CallDistance(BaseCall(v[i].Call), BaseCall(v[j].Call), 2) <= 2 && IsBetterSpot(v[j], v[i])) {
                v[i].Call.clear();
                break;
            }
    }
    std::erase_if(v, [](const TSpotCandidate &s) { return s.Call.isEmpty(); });
    // Equal frequencies keep their entry order. Without a stable sort the comparison with the real
    // snapshot, element by element, could fail on ties.
    std::stable_sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.FreqKHz < b.FreqKHz; });
    return v;
}

} // namespace

TEST(SpotStoreTest, TheSnapshotGivesWhatTheStepsOneByOneGive)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 20; ++round) {
        TSpotStore store(400);
        for (int i = 0; i < 600; ++i) {
            TSpotCandidate s;
            s.Kind = int(random.bounded(3));
            s.Spotter = s.Kind == 0 ? S("SK%1").arg(random.bounded(4)) : QString();
            // Few calls a letter or a suffix apart, crowded on few channels.
            s.Call = S("Q1A%1%2").arg(QChar('A' + random.bounded(3))).arg(random.bounded(2) ? S("/P") : QString());
            s.Band = random.bounded(2) ? S("20M") : S("40M");
            s.Mode = random.bounded(3) ? S("CW") : S("FT8");
            // Steps of 0.04 kHz put neighbours on both sides of the limit: two steps are 0.08 kHz
            // and near, three are 0.12 kHz and apart.
            s.FreqKHz = 14000 + random.bounded(12) * 0.04;
            s.Hits = 1 + int(random.bounded(3));
            // Ages run up to 799 s, past the 720 s limit, so some rounds also contain stale
            // entries for the first step to leave out.
            s.Time = At(-int(random.bounded(800)));
            store.AddOrMerge(s);
        }
        TSpotView fast;
        store.Snapshot(fast, QString(), At(0), {});
        const TSpotView slow = ReferenceSnapshot(store, At(0));
        // An assertion and not an expectation, because the loop below indexes both views by the
        // size of the first.
        ASSERT_EQ(fast.size(), slow.size()) << "round " << round;
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].Call, slow[i].Call) << "round " << round << " spot " << i;
            EXPECT_EQ(fast[i].Hits, slow[i].Hits);
            EXPECT_EQ(fast[i].FreqKHz, slow[i].FreqKHz);
            EXPECT_EQ(fast[i].Time, slow[i].Time);
            // Call and hits would agree even if the merge had picked the wrong report, so
            // frequency, time and spotter show which one won.
            EXPECT_EQ(fast[i].Spotter, slow[i].Spotter);
        }
    }
}
