#include "core/DebugLog.h"

#include "platform/HavrikError.h"
#include "tests/support/TempConfigDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

// An exception whose frames the test chooses; outside the anonymous
// namespace so that its class name is plain.
class EDebugLogTestError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

namespace {

// Time, thread and the rest of an entry's first line.
const QRegularExpression EntryPattern(
    QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}) \\[(\\d+)\\] (.*)$"));

class DebugLogTest : public ::testing::Test
{
protected:
    void SetUp() override { DebugLogStart(); }
    void TearDown() override { DebugLogEnd(); }

    QString LogPath() const { return config.ConfigDir() + QStringLiteral("havrik-debug.log"); }

    // Every line of the file; fails when a line is not ended by CR LF.
    std::vector<QString> ReadLines() const
    {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        QStringList parts = text.split(QStringLiteral("\r\n"));
        parts.removeLast();
        for (const QString &line : parts)
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << line.toStdString();
        return {parts.begin(), parts.end()};
    }

    // "source: text" of an entry line, after checking its time and thread.
    static QString EntryBody(const QString &line, unsigned long *thread = nullptr)
    {
        const QRegularExpressionMatch m = EntryPattern.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        EXPECT_TRUE(stamp.isValid());
        EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 300);
        if (thread)
            *thread = m.captured(2).toULong();
        return m.captured(3);
    }

    TTempConfigDir config;
};

TEST_F(DebugLogTest, FirstEntryCreatesFolderAndFileLaterOnesAppend)
{
    ASSERT_FALSE(QDir(config.ConfigDir()).exists());
    EXPECT_EQ(DebugLogFileName(), LogPath());

    WriteDebugLog(QStringLiteral("DB"), QStringLiteral("ping ok"));
    WriteDebugLog(QStringLiteral("DXC"), QStringLiteral("Zürich → 73"));

    const std::vector<QString> lines = ReadLines();
    ASSERT_EQ(lines.size(), 2u);
    unsigned long thread = 0;
    EXPECT_EQ(EntryBody(lines[0], &thread), QStringLiteral("DB: ping ok"));
    EXPECT_EQ(thread, static_cast<unsigned long>(gettid()));
    EXPECT_EQ(EntryBody(lines[1]), QStringLiteral("DXC: Zürich → 73"));
}

TEST_F(DebugLogTest, ExceptionReports)
{
    const EHavrikError noFrames(QStringLiteral("gone"), {});
    const EDebugLogTestError withFrames(QStringLiteral("bad file"),
                                        {reinterpret_cast<void *>(0x1234), reinterpret_cast<void *>(0xabcdef01),
                                         reinterpret_cast<void *>(0x10)});
    const std::runtime_error foreign("boom");
    struct TCase
    {
        const std::exception *exception;
        QString context;
        std::vector<QString> expected; // the body of the first line, then whole lines (regex)
    };
    const TCase cases[] = {
        {&noFrames, QStringLiteral("pinging"),
         {QStringLiteral("DB: EXCEPTION EHavrikError: gone \\| while: pinging"), QStringLiteral("    at   \\$0{16}")}},
        {&withFrames, QString(),
         {QStringLiteral("DB: EXCEPTION EDebugLogTestError: bad file"), QStringLiteral("    at   \\$0000000000001234"),
          QStringLiteral("      \\$00000000ABCDEF01"), QStringLiteral("      \\$0000000000000010")}},
        // No recorded stack: the call site, which is not null.
        {&foreign, QString(),
         {QStringLiteral("DB: EXCEPTION std::runtime_error: boom"), QStringLiteral("    at   \\$(?!0{16})[0-9A-F]{16}")}},
        {nullptr, QStringLiteral("reading"),
         {QStringLiteral("DB: EXCEPTION \\(no object\\) \\| while: reading"),
          QStringLiteral("    at   \\$(?!0{16})[0-9A-F]{16}")}},
    };
    std::size_t start = 0;
    for (const TCase &c : cases) {
        LogException(QStringLiteral("DB"), c.context, c.exception);
        const std::vector<QString> lines = ReadLines();
        ASSERT_EQ(lines.size() - start, c.expected.size()) << c.expected[0].toStdString();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const QString actual = i == 0 ? EntryBody(lines[start]) : lines[start + i];
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(c.expected[i]));
            EXPECT_TRUE(pattern.match(actual).hasMatch()) << actual.toStdString();
        }
        start = lines.size();
    }
}

volatile int NestSink = 0;

// Kept out of line and away from interprocedural tricks so that each level
// is one real frame.
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noipa]]
#endif
void Nest(int depth)
{
    if (depth == 0)
        throw EHavrikError(QStringLiteral("deep"));
    Nest(depth - 1);
    NestSink = depth; // no tail call
}

TEST_F(DebugLogTest, ThrownErrorRecordsWhereItWasRaised)
{
    try {
        Nest(5);
        FAIL() << "no exception";
    } catch (const EHavrikError &e) {
        const std::vector<void *> &f = e.StackFrames();
        ASSERT_GE(f.size(), 7u);
        // The throw inside Nest(0), then the same return address in Nest
        // five times, then this test: neither the constructor's own frame
        // nor a frame of the thrower is in the list or missing from it.
        EXPECT_EQ(e.ThrowAddress(), f[0]);
        EXPECT_NE(f[0], f[1]);
        for (int i = 2; i <= 5; ++i)
            EXPECT_EQ(f[i], f[1]) << i;
        EXPECT_NE(f[6], f[5]);

        LogException(QStringLiteral("RBN"), QStringLiteral("reading"), &e);
        const std::vector<QString> lines = ReadLines();
        ASSERT_EQ(lines.size(), f.size() + 1); // the report line, "at", the further frames
        EXPECT_EQ(EntryBody(lines[0]), QStringLiteral("RBN: EXCEPTION EHavrikError: deep | while: reading"));
        const QString at = QString::number(reinterpret_cast<quintptr>(f[0]), 16).rightJustified(16, QLatin1Char('0')).toUpper();
        EXPECT_EQ(lines[1], QStringLiteral("    at   $") + at);
    }
}

TEST_F(DebugLogTest, ConcurrentWritersGiveWholeLines)
{
    constexpr int Threads = 8;
    constexpr int PerThread = 400;
    std::latch go(Threads);
    std::vector<unsigned long> ids(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            ids[t] = static_cast<unsigned long>(gettid());
            go.arrive_and_wait();
            for (int n = 0; n < PerThread; ++n)
                WriteDebugLog(QStringLiteral("RBN"), QStringLiteral("t%1 n%2 ").arg(t).arg(n) + QString(60, QLatin1Char('x')));
        });
    for (std::thread &w : workers)
        w.join();

    const std::vector<QString> lines = ReadLines();
    ASSERT_EQ(lines.size(), std::size_t(Threads * PerThread));
    // Each thread's entries arrive whole, in its own order, under its own id.
    const QRegularExpression body(QStringLiteral("^RBN: t(\\d) n(\\d+) x{60}$"));
    std::map<int, int> next;
    for (const QString &line : lines) {
        unsigned long thread = 0;
        const QRegularExpressionMatch m = body.match(EntryBody(line, &thread));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        ASSERT_LT(t, Threads);
        EXPECT_EQ(thread, ids[t]);
        EXPECT_EQ(m.captured(2).toInt(), next[t]++);
    }
}

TEST_F(DebugLogTest, NothingIsWrittenAfterTheEnd)
{
    WriteDebugLog(QStringLiteral("DB"), QStringLiteral("before"));
    DebugLogEnd();
    WriteDebugLog(QStringLiteral("DB"), QStringLiteral("after"));
    LogException(QStringLiteral("DB"), QStringLiteral("after"), nullptr);
    const std::vector<QString> lines = ReadLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(EntryBody(lines[0]), QStringLiteral("DB: before"));
}

} // namespace
