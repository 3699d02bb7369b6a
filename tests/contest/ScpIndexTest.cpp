/*
 * Checks how a list of calls is loaded from a file or from strings and how a search for part of a
 * call is answered. The tests write a list into the fixture's temporary folder, load it into the
 * shared Index, then compare the entry count, the joined text and the search results. A successful
 * load replaces what an earlier one left, while a load that throws leaves it in place.
 */
#include "contest/ScpIndex.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

// Stands outside the unnamed namespace because googletest finds PrintTo through the argument's own
// namespace, which for Qt types is the global one.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QStringList &L, std::ostream *Os)
{
    *Os << '{' << L.join("|").toStdString() << '}';
}

namespace {

class ScpIndexTest : public ::testing::Test
{
protected:
    QString Write(const QByteArray &Bytes)
    {
        // The name is fixed, so a second call within a test overwrites the first list.
        const QString Path = Dir.filePath("MASTER.SCP");
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Bytes);
        return Path;
    }

    // Results starts with an entry that no list holds, so a search that appended instead of
    // replacing would fail the comparison.
    QStringList Find(const QString &Partial) const
    {
        QStringList Results{"left over"};
        Index.Find(Partial, Results);
        return Results;
    }

    QTemporaryDir Dir;
    TScpIndex Index;
};

TEST_F(ScpIndexTest, FileSkipsCommentsAndBlanksAndTrimsEntries)
{
    // A lone carriage return also ends a line, so dk9zz and OK1AB become two entries. The repeated
    // DL1ABC stays, and # or ! inside W1#A! starts no comment.
    Index.LoadFromFile(Write("# Version 2024-05\n"
                             "DL1ABC\r\n"
                             "  \t K1XYZ \x01\n"
                             "\n"
                             "   \r\n"
                             "! another comment\n"
                             "  #indented comment\n"
                             "dk9zz\rOK1AB\n"
                             "DL1ABC\n"
                             "W1#A!"));
    EXPECT_EQ(Index.Count(), 6);
    // A line break stands before the first entry and after each one, so every entry is enclosed by
    // separators.
    EXPECT_EQ(Index.Text(), "\nDL1ABC\nK1XYZ\ndk9zz\nOK1AB\nDL1ABC\nW1#A!\n");
}

TEST_F(ScpIndexTest, FindsEveryEntryContainingThePartialOnceInFileOrder)
{
    Index.LoadFromFile(Write("# calls\nDL1ABC\nK1XYZ\n\n!x\nDL1ABCAB\nAB1AB\nXDL1\nDL1ABC\n"));
    ASSERT_EQ(Index.Count(), 6);
    struct Case { const char *Partial; QStringList Found; };
    const Case Cases[] = {
        {"1XY", {"K1XYZ"}},
        {"DL1", {"DL1ABC", "DL1ABCAB", "XDL1", "DL1ABC"}},
        {"AB", {"DL1ABC", "DL1ABCAB", "AB1AB", "DL1ABC"}}, // twice in an entry: once
        {"K1XYZ", {"K1XYZ"}},                              // a whole entry
        {"Z", {"K1XYZ"}},                                  // the last character
        {"dl1", {}},                                       // case-sensitive
        {"C\nK", {}},                                      // would span two entries
        {"\n", {}},
        {"ZZZ", {}},
        {"", {}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Partial);
        EXPECT_EQ(Find(C.Partial), C.Found);
    }
}

TEST_F(ScpIndexTest, EmptyUntilLoadedAndEachLoadReplaces)
{
    EXPECT_EQ(Index.Count(), 0);
    EXPECT_EQ(Index.Text(), "");
    EXPECT_EQ(Find("A"), QStringList());

    Index.LoadFromStrings({"DL1ABC", "K1XYZ"});
    Index.LoadFromStrings({" OK1AB ", "#DL1ABC"});
    EXPECT_EQ(Index.Count(), 1);
    EXPECT_EQ(Find("1"), QStringList{"OK1AB"});

    // Lines handed over with breaks inside cannot smuggle in a separator.
    Index.LoadFromStrings({"AA1A\nBB2B", "CC3C"});
    EXPECT_EQ(Index.Count(), 3);
    EXPECT_EQ(Find("A"), QStringList{"AA1A"});

    Index.LoadFromFile(Write("# only comments\n\n"));
    EXPECT_EQ(Index.Count(), 0);
    EXPECT_EQ(Find("A"), QStringList());
}

TEST_F(ScpIndexTest, UnreadableFileThrowsAndKeepsTheList)
{
    // Loaded first so that there is something to lose when the two loads below fail.
    Index.LoadFromStrings({"DL1ABC"});
    EXPECT_THROW(Index.LoadFromFile(Dir.filePath("absent.scp")), EScpIndexError);
    EXPECT_THROW(Index.LoadFromFile(Dir.path()), EScpIndexError); // a folder
    EXPECT_EQ(Index.Count(), 1);
    EXPECT_EQ(Find("ABC"), QStringList{"DL1ABC"});
}

} // namespace
