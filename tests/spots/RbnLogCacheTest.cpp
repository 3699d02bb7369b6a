/*
 * Checks TRbnLogCache, which keeps answers from the log and asks its callbacks only on a miss. The
 * fixture replaces the clock and the log, so lifetime, keys, eviction and invalidation can be
 * followed through counters and stored entries. Further tests cover callbacks that throw, are not
 * set or use the cache themselves, and the last two run many threads against one cache.
 */
#include "spots/RbnLogCache.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

// Stands outside the unnamed namespace so that googletest finds it by argument-dependent lookup on
// QString. Failures then show the text in quotes instead of its single elements.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The cache's clock counts in milliseconds, so a lifetime of 600 seconds is 600000.
constexpr qint64 Second = 1000;

// A cache on a hand-driven clock whose callbacks count how often the log
// is asked and answer from the arguments, so a wrong key shows as a wrong
// answer.
class RbnLogCacheTest : public ::testing::Test
{
protected:
    // The clock function reads Now through this, so Now has to be declared before Cache, which is
    // built last and destroyed first. With 20000 places, no test that uses the default comes near
    // an eviction.
    explicit RbnLogCacheTest(int MaxEntries = 20000)
        : Cache(MaxEntries, [this] { return Now.load(); })
    {
        // A null WorkedAnswer means "answer from the arguments", while an empty but non-null one
        // is a real answer, the log's way of saying never worked.
        Cache.OnWorkedInfo = [this](const QString &Call, const QString &Band, const QString &Mode) {
            ++WorkedAsked;
            return WorkedAnswer.isNull() ? Call + "@" + Band + "/" + Mode : WorkedAnswer;
        };
        Cache.OnDxccStatus = [this](quint16 Entity, const QString &, const QString &) {
            ++DxccAsked;
            return int(Entity % 5);
        };
        Cache.OnMemberInfo = [this](const QString &Call, const QString &Date) {
            ++MemberAsked;
            return "club of " + Call + " " + Date;
        };
    }

    // Uses Lookup, which neither asks the log nor renews an entry. An expired entry counts as
    // absent even if it still takes up a place.
    bool Has(const QString &Key)
    {
        int Number;
        QString Text;
        return Cache.Lookup(Key, Number, Text);
    }

    // Atomic because the cache reads the clock and the callbacks raise the counters on several
    // threads in the thread test.
    std::atomic<qint64> Now{1000 * Second};
    QString WorkedAnswer; // null: answer from the arguments
    std::atomic<int> WorkedAsked{0};
    std::atomic<int> DxccAsked{0};
    std::atomic<int> MemberAsked{0};
    TRbnLogCache Cache;
};

TEST_F(RbnLogCacheTest, AnswersLiveJustUnder600Seconds)
{
    const qint64 Stored = Now;
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20m", "CW"), "DL1ABC@20m/CW");
    EXPECT_EQ(Cache.DxccStatus(230, "20m", "CW"), 0);
    EXPECT_EQ(Cache.MemberInfo("DL1ABC", "2024-05-01"), "club of DL1ABC 2024-05-01");

    // 599999 ms after storing, the answers still come from the cache. These hits do not extend the
    // lifetime, since one millisecond later the entries are expired.
    Now = Stored + 599 * Second + 999;
    Cache.WorkedInfo("DL1ABC", "20m", "CW");
    Cache.DxccStatus(230, "20m", "CW");
    Cache.MemberInfo("DL1ABC", "2024-05-01");
    EXPECT_EQ(WorkedAsked, 1);
    EXPECT_EQ(DxccAsked, 1);
    EXPECT_EQ(MemberAsked, 1);

    // Expired: the peeks see nothing, the questions ask the log again.
    Now = Stored + 600 * Second;
    // Both outputs start with the opposite of what is expected, so the test sees that a failed
    // peek overwrites them.
    bool Worked = true;
    QString Text = "stale";
    EXPECT_FALSE(Cache.PeekWorkedWith("DL1ABC", "20m", "CW", "2000-01-01", "00:00", Worked));
    EXPECT_FALSE(Worked);
    EXPECT_FALSE(Cache.PeekMember("DL1ABC", "2024-05-01", Text));
    EXPECT_EQ(Text, "");
    Cache.WorkedInfo("DL1ABC", "20m", "CW");
    Cache.DxccStatus(230, "20m", "CW");
    Cache.MemberInfo("DL1ABC", "2024-05-01");
    EXPECT_EQ(WorkedAsked, 2);
    EXPECT_EQ(DxccAsked, 2);
    EXPECT_EQ(MemberAsked, 2);

    // The new store starts a new lifetime.
    Now = Now + 599 * Second;
    // 599 seconds after the second store but 1199 after the first, so the age must count from the
    // renewed entry.
    Cache.WorkedInfo("DL1ABC", "20m", "CW");
    EXPECT_EQ(WorkedAsked, 2);
}

TEST_F(RbnLogCacheTest, NeverWorkedIsCachedToo)
{
    WorkedAnswer = "";
    EXPECT_EQ(Cache.WorkedInfo("K1XYZ", "40m", "SSB"), "");
    EXPECT_FALSE(Cache.IsWorkedWith("K1XYZ", "40m", "SSB", "2000-01-01", "00:00"));
    bool Worked = true;
    // The peek's result says whether an answer is cached, and Worked says what the answer is. A
    // cached "never worked" therefore gives true and false.
    EXPECT_TRUE(Cache.PeekWorkedWith("K1XYZ", "40m", "SSB", "2000-01-01", "00:00", Worked));
    EXPECT_FALSE(Worked);
    EXPECT_EQ(WorkedAsked, 1);
}

// The first letter of a key keeps the three kinds of answer apart; after it come call or entity,
// then band and mode, or the date for memberships.
TEST_F(RbnLogCacheTest, KeysUpperCaseTheCallOnly)
{
    Cache.WorkedInfo("dl1abc", "20m", "CW");
    Cache.DxccStatus(230, "20m", "CW");
    Cache.MemberInfo("dl1abc", "2024-05-01");
    EXPECT_TRUE(Has("W|DL1ABC|20m|CW"));
    EXPECT_TRUE(Has("D|230|20m|CW"));
    EXPECT_TRUE(Has("M|DL1ABC|2024-05-01"));

    // The callback gets the call as passed; other spellings of it share
    // the entry, other spellings of band or mode do not.
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20m", "CW"), "dl1abc@20m/CW");
    EXPECT_EQ(Cache.WorkedInfo("Dl1AbC", "20m", "CW"), "dl1abc@20m/CW");
    EXPECT_EQ(Cache.MemberInfo("DL1ABC", "2024-05-01"), "club of dl1abc 2024-05-01");
    EXPECT_EQ(WorkedAsked, 1);
    EXPECT_EQ(MemberAsked, 1);
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20M", "CW"), "DL1ABC@20M/CW");
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20m", "cw"), "DL1ABC@20m/cw");
    // Three questions: the first one, then band "20M" and mode "cw", which each make a key of
    // their own.
    EXPECT_EQ(WorkedAsked, 3);
    EXPECT_EQ(Cache.DxccStatus(231, "20m", "CW"), 1);
    EXPECT_EQ(Cache.DxccStatus(230, "20m", "cw"), 0);
    EXPECT_EQ(DxccAsked, 3);

    // Upper-casing is ASCII only.
    Cache.WorkedInfo(QString::fromUtf8("é1x"), "20m", "CW");
    EXPECT_TRUE(Has(QString::fromUtf8("W|é1X|20m|CW")));

    // Long keys are not cut, so calls that differ late do not share answers.
    const QString Long(300, 'A');
    EXPECT_EQ(Cache.WorkedInfo(Long + "1", "20m", "CW"), Long + "1@20m/CW");
    EXPECT_EQ(Cache.WorkedInfo(Long + "2", "20m", "CW"), Long + "2@20m/CW");
}

// The log's answer is the time of the last contact, and worked means strictly later than the given
// minute. The same entry serves every comparison, so ten questions with five different times ask
// the log once.
TEST_F(RbnLogCacheTest, WorkedComparesWithTheGivenMinute)
{
    WorkedAnswer = "2024-05-01 12:30";
    struct Case { const char *Date, *Time; bool Worked; };
    const Case Cases[] = {
        {"2024-05-01", "12:29", true},
        {"2024-05-01", "12:30", false}, // the same minute is not later
        {"2024-05-01", "12:31", false},
        {"2024-04-30", "23:59", true},
        {"2024-05-02", "00:00", false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Date) + " " + C.Time);
        EXPECT_EQ(Cache.IsWorkedWith("DL1ABC", "20m", "CW", C.Date, C.Time), C.Worked);
        // Starts with the wrong value, so a peek that left it untouched would fail.
        bool Worked = !C.Worked;
        EXPECT_TRUE(Cache.PeekWorkedWith("dl1abc", "20m", "CW", C.Date, C.Time, Worked));
        EXPECT_EQ(Worked, C.Worked);
    }
    EXPECT_EQ(WorkedAsked, 1);
}

TEST_F(RbnLogCacheTest, PeeksNeverAskTheLog)
{
    bool Worked = true;
    QString Text = "x";
    EXPECT_FALSE(Cache.PeekWorkedWith("DL1ABC", "20m", "CW", "2000-01-01", "00:00", Worked));
    EXPECT_FALSE(Worked);
    EXPECT_FALSE(Cache.PeekMember("DL1ABC", "2024-05-01", Text));
    EXPECT_EQ(Text, "");
    EXPECT_EQ(WorkedAsked + MemberAsked, 0);
    EXPECT_EQ(Cache.Count(), 0);

    // Fills the worked entry so that the peek has something to find. The fixture's answer
    // "DL1ABC@20m/CW" is no date, but as text it sorts after "2000-01-01 00:00" and so counts as
    // worked.
    Cache.TouchWorked("DL1ABC", "20m", "CW");
    Cache.MemberInfo("DL1ABC", "2024-05-01");
    EXPECT_TRUE(Cache.PeekWorkedWith("DL1ABC", "20m", "CW", "2000-01-01", "00:00", Worked));
    EXPECT_TRUE(Worked);
    EXPECT_TRUE(Cache.PeekMember("dl1abc", "2024-05-01", Text));
    EXPECT_EQ(Text, "club of DL1ABC 2024-05-01");
}

class SmallRbnLogCacheTest : public RbnLogCacheTest
{
protected:
    SmallRbnLogCacheTest() : RbnLogCacheTest(3) {}
};

TEST_F(SmallRbnLogCacheTest, FullCacheEvictsTheLeastRecentlyStored)
{
    // With three places the order, oldest first, goes from A B C to B C A when A is stored again.
    // D then pushes out B, which leaves C A D.
    Cache.Store("A", "", 1, "a");
    Cache.Store("B", "", 2, "b");
    Cache.Store("C", "", 3, "c");
    Cache.Store("A", "", 4, "a2"); // stored again: now the newest
    Cache.Store("D", "", 5, "d");
    EXPECT_EQ(Cache.Count(), 3);
    EXPECT_FALSE(Has("B"));
    int Number;
    QString Text;
    ASSERT_TRUE(Cache.Lookup("A", Number, Text));
    EXPECT_EQ(Number, 4);
    EXPECT_EQ(Text, "a2");

    // Lookups do not refresh: C, looked up just now, is still the oldest.
    EXPECT_TRUE(Has("C"));
    Cache.Store("E", "", 6, "e");
    EXPECT_FALSE(Has("C"));
    EXPECT_TRUE(Has("A") && Has("D") && Has("E"));

    // Expired entries still take room until evicted.
    Now = Now + 601 * Second;
    // Before this the order is A D E, all expired. F pushes out only A, so D still takes up a
    // place although a lookup no longer returns it and resets both outputs.
    Cache.Store("F", "", 7, "f");
    EXPECT_EQ(Cache.Count(), 3);
    EXPECT_FALSE(Cache.Lookup("D", Number, Text));
    EXPECT_EQ(Number, 0);
    EXPECT_EQ(Text, "");
}

TEST(RbnLogCacheSize, BelowOneCountsAsOneAndTheDefaultClockWorks)
{
    // With room for one entry, B replaces A. No clock is passed, so finding B at once also shows
    // that the built-in clock does not make a fresh entry look expired.
    for (int Max : {0, -5}) {
        TRbnLogCache Cache(Max);
        Cache.Store("A", "", 1, "a");
        Cache.Store("B", "", 2, "b");
        EXPECT_EQ(Cache.Count(), 1);
        int Number;
        QString Text;
        EXPECT_TRUE(Cache.Lookup("B", Number, Text));
        EXPECT_EQ(Number, 2);
    }
}

// The DXCC entries are keyed by entity and not by call, so the cache cannot pick out the ones that
// belong to this call and drops them all. Worked entries go only if the whole call matches:
// DL1ABCD stays.
TEST_F(RbnLogCacheTest, InvalidateCallDropsItsWorkedAndAllDxccEntries)
{
    Cache.WorkedInfo("DL1ABC", "20m", "CW");
    Cache.WorkedInfo("dl1abc", "40m", "SSB");
    Cache.WorkedInfo("DL1ABCD", "20m", "CW");
    Cache.WorkedInfo("", "20m", "CW");
    Cache.DxccStatus(230, "20m", "CW");
    Cache.DxccStatus(291, "40m", "SSB");
    Cache.MemberInfo("DL1ABC", "2024-05-01");
    const quint32 Version = Cache.Version();

    Cache.InvalidateCall("dl1abc");
    EXPECT_FALSE(Has("W|DL1ABC|20m|CW"));
    EXPECT_FALSE(Has("W|DL1ABC|40m|SSB"));
    EXPECT_FALSE(Has("D|230|20m|CW"));
    EXPECT_FALSE(Has("D|291|40m|SSB"));
    EXPECT_TRUE(Has("W|DL1ABCD|20m|CW"));
    EXPECT_TRUE(Has("W||20m|CW"));
    EXPECT_TRUE(Has("M|DL1ABC|2024-05-01"));
    // The version follows the membership entries only, and those are untouched here.
    EXPECT_EQ(Cache.Version(), Version);

    // An empty call matches the empty-call worked entry, never the
    // membership entries (which carry no call either).
    Cache.InvalidateCall("");
    EXPECT_FALSE(Has("W||20m|CW"));
    EXPECT_TRUE(Has("W|DL1ABCD|20m|CW"));
    EXPECT_TRUE(Has("M|DL1ABC|2024-05-01"));
}

TEST_F(RbnLogCacheTest, MembershipInvalidationsAndVersion)
{
    // Asks for one worked, one DXCC and two membership answers. Called again, it asks the log only
    // for those dropped in between, which the version and the counters then show.
    auto Fill = [this] {
        Cache.WorkedInfo("DL1ABC", "20m", "CW");
        Cache.DxccStatus(230, "20m", "CW");
        Cache.MemberInfo("DL1ABC", "2024-05-01");
        Cache.MemberInfo("K1XYZ", "2024-05-01");
    };
    EXPECT_EQ(Cache.Version(), 0u);
    Fill();
    EXPECT_EQ(Cache.Version(), 2u); // one per membership miss
    Cache.MemberInfo("dl1abc", "2024-05-01");
    EXPECT_EQ(Cache.Version(), 2u); // a hit changes nothing

    Cache.InvalidateNonMembers();
    EXPECT_EQ(Cache.Version(), 2u);
    EXPECT_EQ(Cache.Count(), 2);
    EXPECT_FALSE(Has("W|DL1ABC|20m|CW"));
    EXPECT_FALSE(Has("D|230|20m|CW"));
    EXPECT_TRUE(Has("M|DL1ABC|2024-05-01") && Has("M|K1XYZ|2024-05-01"));

    Fill();
    // The second Fill found both memberships still cached, so this is still 2. After
    // InvalidateMembers the third Fill misses both, taking the version from 3 to 5, and Clear
    // makes it 6.
    const quint32 Before = Cache.Version();
    Cache.InvalidateMembers();
    EXPECT_EQ(Cache.Version(), Before + 1);
    EXPECT_EQ(Cache.Count(), 2);
    EXPECT_TRUE(Has("W|DL1ABC|20m|CW") && Has("D|230|20m|CW"));

    Fill();
    const quint32 BeforeClear = Cache.Version();
    Cache.Clear();
    EXPECT_EQ(Cache.Version(), BeforeClear + 1);
    EXPECT_EQ(Cache.Count(), 0);
    Cache.WorkedInfo("DL1ABC", "20m", "CW");
    EXPECT_EQ(WorkedAsked, 3); // asked after each drop of it, not after InvalidateMembers
}

TEST_F(RbnLogCacheTest, FailingOrMissingCallbackStoresNothing)
{
    Cache.OnWorkedInfo = [this](const QString &, const QString &, const QString &) -> QString {
        ++WorkedAsked;
        throw std::runtime_error("log gone");
    };
    EXPECT_THROW(Cache.WorkedInfo("DL1ABC", "20m", "CW"), std::runtime_error);
    EXPECT_THROW(Cache.IsWorkedWith("DL1ABC", "20m", "CW", "2024-01-01", "00:00"),
                 std::runtime_error);
    // The second call asks the log again because the first exception left nothing behind, not even
    // an empty answer.
    EXPECT_EQ(WorkedAsked, 2);
    EXPECT_EQ(Cache.Count(), 0);

    TRbnLogCache Bare(10);
    EXPECT_THROW(Bare.WorkedInfo("DL1ABC", "20m", "CW"), ERbnLogCacheError);
    EXPECT_THROW(Bare.DxccStatus(230, "20m", "CW"), ERbnLogCacheError);
    EXPECT_THROW(Bare.MemberInfo("DL1ABC", "2024-05-01"), ERbnLogCacheError);
    EXPECT_EQ(Bare.Count(), 0);
    // The version does not move for a membership question that failed.
    EXPECT_EQ(Bare.Version(), 0u);
}

TEST_F(RbnLogCacheTest, CallbacksRunOutsideTheLock)
{
    // A callback that uses the cache itself would deadlock if the cache
    // still held its lock.
    Cache.Store("D|1|20m|CW", "", 3, "");
    Cache.OnWorkedInfo = [this](const QString &Call, const QString &Band, const QString &Mode) {
        ++WorkedAsked;
        Cache.InvalidateCall(Call);
        const int Status = Cache.DxccStatus(1, Band, Mode);
        return QString::number(Status) + " " + QString::number(Cache.Count());
    };
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20m", "CW"), "1 1");
    EXPECT_EQ(Cache.WorkedInfo("DL1ABC", "20m", "CW"), "1 1");
    EXPECT_EQ(WorkedAsked, 1);
    // The DXCC entry made inside the callback and the worked answer stored after it returned.
    EXPECT_EQ(Cache.Count(), 2);
}

// The clock stands still and nothing is evicted or invalidated, so once a thread has seen an
// answer it finds it in every later round. Threads can still miss the same key together, as the
// log is asked outside the lock; that gives 50 to 8 * 50 = 400 questions.
TEST_F(RbnLogCacheTest, ManyThreadsAskTheLogAtMostOncePerKeyEach)
{
    constexpr int Threads = 8;
    constexpr int Calls = 50;
    std::atomic<int> Wrong{0};
    std::vector<std::thread> Pool;
    for (int T = 0; T < Threads; ++T) {
        Pool.emplace_back([&, T] {
            for (int Round = 0; Round < 20; ++Round) {
                for (int I = 0; I < Calls; ++I) {
                    // Half the threads ask in lower case: the same entry,
                    // answered in the spelling of whoever missed first.
                    const QString Call = QString("K%1X").arg((I + T) % Calls);
                    const QString Asked = T % 2 ? Call.toLower() : Call;
                    if (Cache.WorkedInfo(Asked, "20m", "CW").compare(Call + "@20m/CW", Qt::CaseInsensitive))
                        ++Wrong;
                    if (Cache.DxccStatus(quint16(I), "20m", "CW") != I % 5)
                        ++Wrong;
                }
            }
        });
    }
    for (std::thread &T : Pool)
        T.join();
    EXPECT_EQ(Wrong, 0);
    // 50 worked and 50 DXCC entries: the lower-case calls add none.
    EXPECT_EQ(Cache.Count(), 2 * Calls);
    // Only a miss asks, and each thread misses each key at most once.
    EXPECT_GE(WorkedAsked, Calls);
    EXPECT_LE(WorkedAsked, Calls * Threads);
    EXPECT_GE(DxccAsked, Calls);
    EXPECT_LE(DxccAsked, Calls * Threads);
}

// The workers use 40 worked, 40 membership and 30 DXCC keys on 16 places, so entries are pushed
// out all the time while another thread invalidates. The answers depend only on the key, whoever
// stored them, so a wrong one means that entries were mixed up.
TEST(RbnLogCacheThreads, EvictionAndInvalidationsUnderLoadStayConsistent)
{
    constexpr int Max = 16;
    TRbnLogCache Cache(Max);
    std::atomic<int> Asked{0};
    Cache.OnWorkedInfo = [&](const QString &Call, const QString &Band, const QString &) {
        ++Asked;
        return Call.toUpper() + Band;
    };
    Cache.OnDxccStatus = [](quint16 Entity, const QString &, const QString &) { return int(Entity % 5); };
    Cache.OnMemberInfo = [](const QString &Call, const QString &) { return Call.toUpper(); };

    std::atomic<bool> Stop{false};
    std::atomic<int> Wrong{0};
    std::vector<std::thread> Pool;
    for (int T = 0; T < 4; ++T) {
        Pool.emplace_back([&, T] {
            for (int I = 0; I < 3000; ++I) {
                // 7 and 40 have no common factor, so each worker passes through all 40 calls, and
                // T shifts the threads against each other.
                const QString Call = QString("w%1a").arg((I * 7 + T) % 40);
                if (Cache.WorkedInfo(Call, "20m", "CW") != Call.toUpper() + "20m")
                    ++Wrong;
                if (Cache.MemberInfo(Call, "2024-05-01") != Call.toUpper())
                    ++Wrong;
                if (Cache.DxccStatus(quint16(I % 30), "20m", "CW") != I % 30 % 5)
                    ++Wrong;
            }
        });
    }
    std::thread Invalidator([&] {
        for (int I = 0; !Stop; ++I) {
            switch (I % 4) {
            case 0: Cache.InvalidateCall(QString("W%1A").arg(I % 40)); break;
            case 1: Cache.InvalidateMembers(); break;
            case 2: Cache.InvalidateNonMembers(); break;
            default: Cache.Clear(); break;
            }
            // The limit must hold at any moment, not just after the threads have finished.
            EXPECT_LE(Cache.Count(), Max);
        }
    });
    for (std::thread &T : Pool)
        T.join();
    // Stop is set only after the workers are done, so the invalidations last through their whole
    // run. The thread must be joined before it goes out of scope, or the program would be
    // terminated.
    Stop = true;
    Invalidator.join();
    EXPECT_EQ(Wrong, 0);
    EXPECT_LE(Cache.Count(), Max);
    EXPECT_GT(Asked, 0);
}

} // namespace
