// The band maps' check queue without duplicates and its thread answering
// into a log cache whose answers come from the test.
#include "core/DebugLog.h"
#include "platform/HavrikError.h"
#include "spots/LogCheckThread.h"
#include "spots/RbnLogCache.h"
#include "tests/support/TempConfigDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <mutex>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Empties the queue and returns the keys in the order of waiting. The check after the loop shows
// that a failed Pop leaves the request cleared, not holding the last one.
QStringList Drain(TLogCheckQueue &queue)
{
    QStringList out;
    TLogCheckRequest r;
    while (queue.Pop(r))
        out << RequestKey(r);
    EXPECT_TRUE(r.Call.isEmpty());
    return out;
}

// Polls every 5 ms and gives up after 5 seconds, so a thread that does not answer fails the test
// instead of hanging it.
bool WaitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

TEST(LogCheckQueueTest, KeepsOneWaitingRequestPerKey)
{
    TLogCheckQueue queue;
    for (int i = 0; i < 3; ++i)
        queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    // Lower case counts as the same key. The kind is part of the key too, so the member check of
    // Q1ABC waits beside its worked check.
    queue.Push(S("q1abc"), S("20M"), S("CW"));
    queue.PushMember(S("Q1ABC"), S("2026-06-01"));
    queue.Push(S("Q1ABC"), S("40M"), S("CW"));
    EXPECT_EQ(Drain(queue), QStringList({S("W|Q1ABC|20M|CW"), S("M|Q1ABC|2026-06-01"), S("W|Q1ABC|40M|CW")}));

    // Taken requests may be queued again, while others still wait too.
    queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    queue.Push(S("Q2XYZ"), S("20M"), S("CW"));
    TLogCheckRequest r;
    ASSERT_TRUE(queue.Pop(r));
    EXPECT_EQ(r.Call, S("Q1ABC"));
    // Q1ABC has been taken and is queued again, now behind Q2XYZ; Q2XYZ is still waiting, so its
    // second request is dropped.
    queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    queue.Push(S("Q2XYZ"), S("20M"), S("CW"));
    EXPECT_EQ(Drain(queue), QStringList({S("W|Q2XYZ|20M|CW"), S("W|Q1ABC|20M|CW")}));

    queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    queue.Clear();
    EXPECT_FALSE(queue.Pop(r));
    // Clear must forget the keys as well, or this request would be refused as a duplicate.
    queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    EXPECT_EQ(Drain(queue).size(), 1);
}

TEST(LogCheckThreadTest, AnswersIntoTheCacheAndLogsAFailedCheck)
{
    TTempConfigDir config;
    DebugLogStart();
    TRbnLogCache cache(100);
    std::mutex lock;
    QStringList asked;
    cache.OnWorkedInfo = [&](const QString &call, const QString &band, const QString &mode) {
        {
            // The callback runs in the checking thread while the test reads the list, so both take
            // the lock.
            std::lock_guard guard(lock);
            asked << call + QLatin1Char(' ') + band + QLatin1Char(' ') + mode;
        }
        if (call == S("Q1BAD"))
            throw EHavrikError(S("no database"));
        return S("2026-06-01 10:00");
    };
    cache.OnMemberInfo = [](const QString &, const QString &) { return S("Club A"); };
    TLogCheckQueue queue;
    queue.Push(S("Q1BAD"), S("20M"), S("CW"));
    queue.Push(S("Q1ABC"), S("20M"), S("CW"));
    queue.PushMember(S("Q1ABC"), S("2026-06-01"));
    {
        TLogCheckThread thread(queue, cache);
        // The failed check counts as answered too: the thread goes on after the exception.
        ASSERT_TRUE(WaitFor([&] { return thread.Answered() == 3; }));
        bool worked = false;
        // The stored answer, 2026-06-01 10:00, is later than the asked limit of 2026-05-31 00:00,
        // so the call counts as worked.
        EXPECT_TRUE(cache.PeekWorkedWith(S("Q1ABC"), S("20M"), S("CW"), S("2026-05-31"), S("00:00"), worked));
        EXPECT_TRUE(worked);
        QString clubs;
        EXPECT_TRUE(cache.PeekMember(S("Q1ABC"), S("2026-06-01"), clubs));
        EXPECT_EQ(clubs, S("Club A"));
        // A failed check leaves nothing in the cache.
        EXPECT_FALSE(cache.PeekWorkedWith(S("Q1BAD"), S("20M"), S("CW"), S("2026-05-31"), S("00:00"), worked));

        // An answer still cached does not ask the log again.
        queue.Push(S("Q1ABC"), S("20M"), S("CW"));
        ASSERT_TRUE(WaitFor([&] { return thread.Answered() == 4; }));
        std::lock_guard guard(lock);
        EXPECT_EQ(asked, QStringList({S("Q1BAD 20M CW"), S("Q1ABC 20M CW")}));
    }
    // The thread has ended with its block, so it writes nothing more when the log is closed and
    // read.
    DebugLogEnd();
    QFile log(DebugLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(S("BMAP: EXCEPTION "))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("no database | while: log check Q1BAD 20M CW"))) << text.toStdString();
}
