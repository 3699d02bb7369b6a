// The import's duplicate key set answers as a plain set of strings: keys
// of every length up to a block's size and past it, characters outside
// ASCII, growth past the room reserved, and a set emptied and used again.
#include "exchange/DupeKeySet.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <random>

namespace {

QString RandomKey(std::mt19937 &rng)
{
    static const char16_t chars[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789|/-:áŘß€";
    const int length = rng() % 50 == 0 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 40);
    QString key;
    for (int i = 0; i < length; ++i)
        key += QChar(chars[rng() % (std::size(chars) - 1)]);
    return key;
}

TEST(DupeKeySet, AnswersAsAPlainSetOfStrings)
{
    for (const qsizetype reserved : {qsizetype(0), qsizetype(1000), qsizetype(100000)}) {
        SCOPED_TRACE(reserved);
        TDupeKeySet set;
        set.Reserve(reserved);
        QSet<QString> plain;
        std::mt19937 rng(static_cast<unsigned>(reserved) + 7);
        // Few distinct short keys: many inserts of a key already there.
        for (int i = 0; i < 60000; ++i) {
            const QString key = RandomKey(rng);
            const bool added = !plain.contains(key);
            plain.insert(key);
            ASSERT_EQ(set.Insert(key), added) << key.toStdString();
        }
        EXPECT_EQ(set.Size(), plain.size());
        for (const QString &key : plain)
            ASSERT_TRUE(set.Contains(key)) << key.toStdString();
        for (int i = 0; i < 20000; ++i) {
            const QString key = RandomKey(rng) + QStringLiteral("#");
            ASSERT_EQ(set.Contains(key), plain.contains(key));
        }
        // A key longer than a block of text, and keys that differ only at the end.
        const QString longKey(70000, QLatin1Char('K'));
        EXPECT_TRUE(set.Insert(longKey));
        EXPECT_TRUE(set.Contains(longKey));
        EXPECT_FALSE(set.Contains(longKey.left(69999)));
        EXPECT_TRUE(set.Insert(QStringLiteral("2026-03-01|10:00|DL1ABC|20M|CW")));
        EXPECT_FALSE(set.Contains(QStringLiteral("2026-03-01|10:00|DL1ABC|20M|CX")));
        EXPECT_TRUE(set.Contains(QString()) == plain.contains(QString()));

        set.Clear();
        EXPECT_EQ(set.Size(), 0);
        EXPECT_TRUE(set.Insert(QString()));
        EXPECT_TRUE(set.Contains(QString()));
        set.Clear();
        EXPECT_FALSE(set.Contains(longKey));
        EXPECT_TRUE(set.Insert(longKey));
        EXPECT_FALSE(set.Insert(longKey));
        EXPECT_EQ(set.Size(), 1);
    }
}

} // namespace
