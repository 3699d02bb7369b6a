/*
 * Feeds byte chunks to TRbnLineFramer and checks which lines come out and what stays pending,
 * whatever the cuts between chunks. A line normally ends at LF, but the call prompt counts as one
 * without it, and an overlong rest is thrown away up to the next LF. The last test covers
 * recognising login prompts and answering only one per connection until a reset.
 */
#include "spots/RbnLineFramer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Takes lines until none is ready, so that afterwards only an unfinished rest is left in the
// framer.
QStringList Drain(TRbnLineFramer &f)
{
    QStringList lines;
    QString line;
    while (f.NextLine(line))
        lines << line;
    return lines;
}

TEST(RbnLineFramerTest, CutsChunksIntoLinesAndKeepsTheUnterminatedRest)
{
    struct TCase
    {
        const char *name;
        QList<QByteArray> chunks;
        QStringList lines;
        QString pending;
    };
    const QByteArray spot = "DX de XX9XX: 14025.0 YY1YY test 1234Z";
    // Blank lines vanish, but blanks around a text stay, as in "   three ". The limit of 1024
    // bytes applies to a rest without LF: 1024 still wait, 2000 are dropped together with the 100
    // that follow up to the LF, and a finished line of 3000 passes.
    const TCase cases[] = {
        {"a line in two chunks", {spot.left(11), spot.mid(11) + "\r\n"}, {QString::fromLatin1(spot)}, ""},
        {"CR LF, lone LF, blank and whitespace lines",
         {"one\r\n\r\n  \t \ntwo\n   three \r\n"},
         {"one", "two", "   three "},
         ""},
        {"only one trailing CR is removed", {"a\r\r\n"}, {"a\r"}, ""},
        {"a prompt without line end waits", {"Welcome\r\nlogin: "}, {"Welcome"}, "login: "},
        {"the call prompt ends at its text",
         {"Please enter your call: " + spot + "\r\n"},
         {"Please enter your call: ", QString::fromLatin1(spot)},
         ""},
        {"in any letter case, after other lines",
         {"Welcome\r\nPLEASE ENTER YOUR CALL:" + spot + "\n"},
         {"Welcome", "PLEASE ENTER YOUR CALL:", QString::fromLatin1(spot)},
         ""},
        {"the prompt's text inside a line is no prompt",
         {"Hello. Please enter your call: " + spot + "\n"},
         {"Hello. Please enter your call: " + QString::fromLatin1(spot)},
         ""},
        {"2000 bytes without line end are dropped up to their LF",
         {QByteArray(2000, 'x'), QByteArray(100, 'y') + "\nnext\n"},
         {"next"},
         ""},
        {"exactly 1024 bytes wait for their end",
         {QByteArray(1024, 'x'), "\n"},
         {QString(1024, QLatin1Char('x'))},
         ""},
        {"a complete long line passes, the limit is for the rest",
         {QByteArray(3000, 'z') + "\nab"},
         {QString(3000, QLatin1Char('z'))},
         "ab"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRbnLineFramer f;
        QStringList lines;
        for (qsizetype i = 0; i < c.chunks.size(); ++i) {
            f.Feed(c.chunks[i]);
            const QStringList got = Drain(f);
            // Every case's lines end in its last chunk.
            if (i + 1 < c.chunks.size()) {
                // Draining after each chunk catches a line handed out too early, which a single
                // look at the end would miss.
                EXPECT_TRUE(got.isEmpty()) << "a line before its end";
            }
            lines << got;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(f.Pending(), c.pending);
    }
}

// The prompt alone is a line as soon as it is complete; the blanks after it
// may come in the next packet, before the first spot.
TEST(RbnLineFramerTest, TheCallPromptIsALineOnceItsTextIsComplete)
{
    TRbnLineFramer f;
    f.Feed("Please enter your ca");
    EXPECT_TRUE(Drain(f).isEmpty());
    f.Feed("ll:");
    EXPECT_EQ(Drain(f), QStringList{"Please enter your call:"});
    EXPECT_TRUE(f.Pending().isEmpty());
    // Blanks after the prompt are swallowed even when they come in separate chunks, so the spot
    // starts at "DX". Other lines keep their leading blanks.
    f.Feed("  ");
    EXPECT_TRUE(Drain(f).isEmpty());
    f.Feed(" DX de XX9XX: 14025.0 YY1YY test 1234Z\r\n");
    EXPECT_EQ(Drain(f), QStringList{"DX de XX9XX: 14025.0 YY1YY test 1234Z"});
}

TEST(RbnLineFramerTest, ResetForgetsTheRestAndEndsDiscarding)
{
    TRbnLineFramer f;
    // 1500 bytes exceed the limit, so the framer is now discarding; without the reset, "after"
    // would be lost as the tail of that line.
    f.Feed(QByteArray(1500, 'x'));
    EXPECT_TRUE(f.Pending().isEmpty());
    f.Reset();
    f.Feed("after\n"); // no LF to wait for any more
    EXPECT_EQ(Drain(f), QStringList{"after"});
    f.Feed("half");
    f.Reset();
    EXPECT_TRUE(f.Pending().isEmpty());
}

TEST(RbnLineFramerTest, LoginPromptsAndTheOncePerConnectionLatch)
{
    // "login" is enough in any letter case and position, but "log in" is not.
    for (const char *prompt : {"login: ", "Please enter your call:", "LOGIN", "dxspider Login:"})
        EXPECT_TRUE(IsLoginPrompt(QString::fromLatin1(prompt))) << prompt;
    for (const char *other : {"password: ", "Please enter your name", "log in"})
        EXPECT_FALSE(IsLoginPrompt(QString::fromLatin1(other))) << other;

    TRbnLoginPrompt latch;
    // A line that is no prompt does not use up the one answer.
    EXPECT_FALSE(latch.TryAnswer("Welcome"));
    EXPECT_TRUE(latch.TryAnswer("login: "));
    EXPECT_FALSE(latch.TryAnswer("login: "));
    latch.Reset();
    EXPECT_TRUE(latch.TryAnswer("Please enter your call: "));
}

} // namespace
