// From a callsign with portable parts to the key of the country tables.
#include "core/DxccResolver.h"
#include "core/DxccSuffixRules.h"
#include "tests/core/DxccFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Today = QStringLiteral("2024/05/01");

class DxccResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadDxccTable(table, {
            "K W N AA AB AC AD AE AF AG AI AJ AK AL|United States|NA|5|37.53N|91.67W|8|5|291||",
            "KH6 KH7|Hawaii|OC|10|21.12N|157.48W|61|31|110||",
            "DL DA DB DC DD DE DF DG DH DI DJ DK DM DN DO DP DQ DR|Germany|EU|-1|51.00N|10.00E|28|14|230||",
            "F|France|EU|-1|46.00N|2.00E|27|14|227||",
            "G M|England|EU|0|52.00N|1.00W|27|14|223||",
            "EA|Spain|EU|-1|40.00N|4.00W|37|14|281||",
            "EA8|Canary Islands|AF|0|28.00N|15.00W|36|33|29||",
            "LU LW AY AZ LO LP LQ LR LS LT LV|Argentina|SA|3|34.00S|64.00W|14|13|100||",
            "VK|Australia|OC|-10|25.00S|135.00E|55|30|150||",
            "VK/X|Christmas Island|OC|-7|10.50S|105.70E|54|29|35||",
            "=K1ABC/KH6|Special Event|NA|5|37.53N|91.67W|8|5|291||",
            "=KC4AAA/V|Antarctica|SA|0|90.00S|0.00E|74|13|13||",
            "=XZ|Exact only|AS|0|0|0|0|0|0||",
            "?|Maritime mobile|XX|0|0|0|0|0|0||",
        });
        LoadDxccTable(deleted, {"Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9|German Dem. Rep.|EU|-1|52N|13E|28|14|229||1973/09/17-1990/10/02=229"});
        const QString exceptions = dir.filePath(QStringLiteral("exceptions.tab"));
        WriteDxccFile(exceptions, {QStringLiteral("LH"), QStringLiteral("AE")});
        rules.LoadIgnoredSuffixes(exceptions);
    }

    QString Resolve(const char *call, const QString &date = Today) const
    {
        return resolver.Resolve(QString::fromLatin1(call), date);
    }

    QTemporaryDir dir;
    TDxccTable table, deleted;
    TDxccSuffixRules rules;
    TDxccResolver resolver{&table, &deleted, &rules};
};

TEST_F(DxccResolverTest, Keys)
{
    struct TCase
    {
        const char *call, *key;
    };
    const TCase cases[] = {
        // Without "/" the call stays, known or not.
        {"DL1ABC", "DL1ABC"},
        {"QQ9QQQ", "QQ9QQQ"},
        // A "/"-form the table holds as a whole mark stays.
        {"K1ABC/KH6", "K1ABC/KH6"},
        // Four parts or more stay.
        {"A/B/C/D", "A/B/C/D"},
        // Two parts: empty sides, numbers, mobile.
        {"/K1ABC", "K1ABC"},
        {"K1ABC/", "K1ABC"},
        {"DL1ABC/23", "DL1ABC"},
        {"DL1ABC/123", "DL1ABC"},
        {"K1ABC/MM", "?"},
        {"K1ABC/MM1", "?"},
        {"K1ABC/MM3", "?"},
        {"K1ABC/AM", "?"},
        {"K1ABC/MM4", "K1ABC"}, // no mobile form: an ignored-suffix miss, the home call is longer
        // One-character suffixes.
        {"K1ABC/P", "K1ABC"},
        {"DL1ABC/M", "DL1ABC"},
        {"K1ABC/4", "W4"},
        {"W1AW/7", "W7"},
        {"N1ABC/0", "W0"},
        {"AA1AB/6", "W6"},
        {"AL7AB/6", "W6"},
        {"AM1AB/6", "AM6AB"},
        {"DL1ABC/4", "DL4ABC"},
        {"G1/4", "G1"},
        {"LU1ABC/V", "LU1VBC"},
        {"AY1/Q", "AY1Q"},
        {"LU/V", "LU/V"}, // too short for the area letter: the whole call
        {"DL1ABC/F", "F"},
        {"DL1ABC/K", "K"},
        {"DL1ABC/Q", "DL1ABC/Q"},
        {"DL1ABC/-", "-"},
        {"VK9AB/X", "VK/X"},
        {"VK9AB/F", "F"},
        {"EA8ABC/Q", "EA8ABC/Q"}, // not "EA/Q", which would be Spain
        // Longer suffixes.
        {"K1ABC/QRP", "K1ABC"},
        {"K1ABC/QRPP", "K1ABC"},
        {"K1ABC/TEST", "K1ABC"},
        {"K1ABC/LH", "K1ABC"},
        {"K1ABC/AE", "K1ABC"},
        {"K1ABC/EA8", "EA8"},
        {"K1ABC/XX", "K1ABC"},
        {"DL/K1ABC", "DL"},
        {"EA8/DL1ABC", "EA8"},
        {"XX/K1ABC", "K1ABC"},
        {"XZ/K1ABC", "K1ABC"}, // an exact mark is no prefix
        {"KH6/DL1", "KH6"}, // the same length: A when the tables know it, else B
        {"ZZ9/DL1", "DL1"},
        // Three parts.
        {"K1ABC/4/P", "W4"},
        {"AB1CD/5/QRP", "W5"},
        {"K1ABC/44/P", "W44"},
        {"N1ABC/4/P", "N4ABC"},
        {"DL1ABC/4/P", "DL4ABC"},
        {"G/4/P", "G"},
        {"K1ABC/X/MM", "?"},
        {"K1ABC/X/MM2", "?"},
        {"K1ABC/X/AM", "?"},
        {"K1ABC/X/", "K1ABC"},
        {"KC4AAA/X/V", "KC4AAA/V"},
        {"DL1ABC/X/V", "DL1ABC/V"}, // found through the mark "DL"
        {"QQ1ABC/X/V", "QQ1ABC"},
        {"EA1ABC/P/8", "EA8"},
        {"XX1ABC/P/8", "XX1ABC"},
        {"DL1ABC/P/QRP", "DL1ABC"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Resolve(c.call), c.key) << c.call;
}

// Parts are looked up on the QSO date: a deleted prefix counts in its time.
TEST_F(DxccResolverTest, LookupsFollowTheDate)
{
    EXPECT_EQ(Resolve("Y2/K1ABC", "1980/01/01"), "Y2");
    EXPECT_EQ(Resolve("Y2/K1ABC", "2000/01/01"), "K1ABC");

    const TDxccLookup old = resolver.Lookup(u"Y21AB", u"1980/01/01", 0);
    EXPECT_TRUE(old.Found);
    EXPECT_TRUE(old.Deleted);
    EXPECT_EQ(old.Adif, 229);
    EXPECT_EQ(old.Entry.Name, "German Dem. Rep.");
    const TDxccLookup now = resolver.Lookup(u"DL1AB", u"1980/01/01", 0);
    EXPECT_TRUE(now.Found);
    EXPECT_FALSE(now.Deleted);
    EXPECT_EQ(now.Adif, 230);
    EXPECT_FALSE(resolver.Lookup(u"Y21AB", u"2000/01/01", 0).Found);
}

TEST(DxccResolverParts, HelpersAndMissingTables)
{
    EXPECT_TRUE(TDxccResolver::HasAreaLetterPrefix(u"LV1A"));
    EXPECT_TRUE(TDxccResolver::HasAreaLetterPrefix(u"AY"));
    EXPECT_FALSE(TDxccResolver::HasAreaLetterPrefix(u"LX1A"));
    QString call = QStringLiteral("LU1");
    EXPECT_TRUE(TDxccResolver::SetAreaLetter(call, u'Q'));
    EXPECT_EQ(call, "LU1Q");
    EXPECT_TRUE(TDxccResolver::SetAreaLetter(call, u'R'));
    EXPECT_EQ(call, "LU1R");
    call = QStringLiteral("LU");
    EXPECT_FALSE(TDxccResolver::SetAreaLetter(call, u'Q'));
    EXPECT_EQ(call, "LU");
    EXPECT_TRUE(TDxccResolver::IsNumberText(u"23"));
    EXPECT_TRUE(TDxccResolver::IsNumberText(u"-1"));
    EXPECT_FALSE(TDxccResolver::IsNumberText(u"X1"));
    EXPECT_FALSE(TDxccResolver::IsNumberText(u"1A"));
    EXPECT_FALSE(TDxccResolver::IsNumberText(u""));
    EXPECT_EQ(TDxccResolver::SplitText(u"/A//B"), (QStringList{"", "A", "", "B"}));
    EXPECT_EQ(TDxccResolver::CharAt(u"AB", 1), QChar(u'B'));
    EXPECT_TRUE(TDxccResolver::CharAt(u"AB", 2).isNull());

    // Without tables nothing is known, and the rules that need no table hold.
    const TDxccResolver bare(nullptr, nullptr, nullptr);
    EXPECT_FALSE(bare.Lookup(u"DL1ABC", Today, 0).Found);
    EXPECT_EQ(bare.Resolve(QStringLiteral("DL/K1ABC"), Today), "K1ABC");
    EXPECT_EQ(bare.Resolve(QStringLiteral("K1ABC/4"), Today), "W4");
}

} // namespace
