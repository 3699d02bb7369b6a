#include "exchange/AdifTag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TTag
{
    QByteArray name, value;
};

std::vector<TTag> AllTags(const QByteArray &text)
{
    TAdifReader reader(text);
    std::vector<TTag> tags;
    QByteArray name, value;
    while (reader.NextTag(name, value))
        tags.push_back({name, value});
    return tags;
}

std::string Show(const std::vector<TTag> &tags)
{
    std::string s;
    for (const TTag &t : tags)
        s += "[" + t.name.toStdString() + "=" + t.value.toStdString() + "]";
    return s;
}

TEST(AdifTagReader, TagsOfAText)
{
    struct
    {
        QByteArray text;
        std::string tags;
    } cases[] = {
        {"<EOH><eor>", "[EOH=][eor=]"},
        {"<CALL:4>Q1AB<EOR>", "[CALL=Q1AB][EOR=]"},
        {"< CALL : 4 >Q1AB<EOR>", "[CALL=Q1AB][EOR=]"},
        {"<MY CALL:4>Q1AB<EOR>", "[EOR=]"},
        {"<QSO_DATE:8:D>20240105<QSO_DATE:8D>20240105", "[QSO_DATE=20240105][QSO_DATE=20240105]"},
        {"<CALL:>AB<CALL: >AB<CALL:X>AB<EOR>", "[EOR=]"},
        // Bytes or characters: "Jürg" is five bytes, four characters.
        {"<NAME:5>J\xC3\xBCrg<EOR>", "[NAME=J\xC3\xBCrg][EOR=]"},
        {"<NAME:4>J\xC3\xBCrg<EOR>", "[NAME=J\xC3\xBCrg][EOR=]"},
        {"<NAME_INTL:4>J\xC3\xBCrg<EOR>", "[NAME=J\xC3\xBCrg][EOR=]"},
        {"<name_intl:4>J\xC3\xBCrg<EOR>", "[name=J\xC3\xBCrg][EOR=]"},
        // Both ends followed by a tag, not INTL: the byte end wins.
        {"<X:2>\xC3\xA9 <EOR>", "[X=\xC3\xA9][EOR=]"},
        // A byte end inside é with no tag after either end: the character end.
        {"<X:2>a\xC3\xA9zz<EOR>", "[X=a\xC3\xA9][EOR=]"},
        // Too short: the rest is skipped up to the next tag.
        {"<CALL:2>AB1C<EOR>", "[CALL=AB][EOR=]"},
        // Too long: never past a following tag, but obeyed when it ends at one.
        {"<CALL:6>Q1AB<EOR><MODE:2>CW", "[CALL=Q1AB][EOR=][MODE=CW]"},
        {"<CALL:9>Q1AB<EOR><MODE:2>CW", "[CALL=Q1AB<EOR>][MODE=CW]"},
        {"<CALL:100>Q1AB<EOR>", "[CALL=Q1AB<EOR>]"},
        {"<NOTES:8>  ab  \r\n<EOR>", "[NOTES=ab][EOR=]"},
        {"<CALL:0><EOR>", "[CALL=][EOR=]"},
        {"<CALL:99999999999>Q1AB<EOR>", "[CALL=][EOR=]"},
        {"<CALL:1 2>Q1ABQ1ABQ1AB<EOR>", "[CALL=Q1ABQ1ABQ1AB][EOR=]"},
        {"1 < 2<CALL:4>Q1AB", "[CALL=Q1AB]"},
        {"<CALL:4S>Q1AB", "[CALL=Q1AB]"},
        {"header text <ADIF_VER:5>3.1.0 <EOH>", "[ADIF_VER=3.1.0][EOH=]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Show(AllTags(c.text)), c.tags) << c.text.toStdString();
}

TEST(AdifTagReader, PositionsAfterEachTag)
{
    QByteArray text = "<EOH><NOTES:8>  ab  \r\n<EOR>";
    qsizetype pos = 0;
    QByteArray name, value;
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(pos, 5);
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(text.mid(pos), QByteArray("<EOR>"));
    // An unfinished tag stops the scan at its '<'.
    text = "<CALL:4>Q1AB<unfinished";
    pos = 0;
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    EXPECT_FALSE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(pos, 12);
    EXPECT_TRUE(name.isEmpty());
    // Nothing at all: the end of the text.
    text = "no tags here";
    pos = 0;
    EXPECT_FALSE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(pos, text.size());
}

TEST(AdifTagReader, ExtractCutsTheFirstTagOffABuffer)
{
    QByteArray buffer = "<CALL:4>Q1AB junk <MODE:2>CW<EOR>";
    QByteArray name, value;
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value));
    EXPECT_EQ(name, "CALL");
    EXPECT_EQ(value, "Q1AB");
    EXPECT_EQ(buffer, "<MODE:2>CW<EOR>");
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value));
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value));
    EXPECT_EQ(name, "EOR");
    EXPECT_TRUE(buffer.isEmpty());
    for (QByteArray kept : {QByteArray("no tag"), QByteArray("<CALL:4>Q1"), QByteArray("<unfinished")}) {
        const QByteArray before = kept;
        // "<CALL:4>Q1" is a tag whose length runs to the end: it is read.
        if (kept.startsWith("<CALL"))
            continue;
        EXPECT_FALSE(ExtractNextAdifTag(kept, name, value));
        EXPECT_EQ(kept, before);
    }
}

TEST(AdifTagReader, TagRecognition)
{
    qsizetype close = 0, colon = 0;
    EXPECT_TRUE(IsAdifTagAt("<CALL:4>", 0, &close, &colon));
    EXPECT_EQ(close, 7);
    EXPECT_EQ(colon, 5);
    EXPECT_TRUE(IsAdifTagAt("<EOR>", 0, &close, &colon));
    EXPECT_EQ(colon, -1);
    EXPECT_FALSE(IsAdifTagAt("<CALL:4", 0, &close));
    EXPECT_EQ(close, cAdifTagUnclosed);
    EXPECT_FALSE(IsAdifTagAt("<CA<LL:4>", 0, &close));
    EXPECT_EQ(close, cAdifTagInterrupted);
    EXPECT_TRUE(AdifTagFollows(" \r\n\t<EOR>", 0));
    EXPECT_TRUE(AdifTagFollows("  ", 0));
    EXPECT_FALSE(AdifTagFollows(" x<EOR>", 0));
    EXPECT_EQ(FindAdifTag("ab<x y>c<EOR>", 0, 13), 8);
    EXPECT_EQ(FindAdifTag("ab<EOR>", 0, 2), -1);
}

TEST(AdifTagReader, Utf8Functions)
{
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
    EXPECT_FALSE(IsValidUtf8("\xF5\x80\x80\x80"));
    EXPECT_FALSE(IsValidUtf8("ab\xE2\x82"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("\xED\xA0\x80"));
    EXPECT_TRUE(IsValidUtf8("J\xC3\xBCrg \xF0\x9F\x93\xBB"));
    EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBF<EOH>"), "<EOH>");
    EXPECT_EQ(StripUtf8Bom("\xEF\xBB<EOH>"), "\xEF\xBB<EOH>");
    EXPECT_EQ(Utf8CharCount("J\xC3\xBCrg"), 4);
    EXPECT_EQ(Utf8BytePos("J\xC3\xBCrg", 0, 2), 3);
    EXPECT_EQ(Utf8BytePos("J\xC3\xBCrg", 0, 10), 5);
    EXPECT_EQ(Utf8LeftStr("J\xC3\xBCrg", 2), "J\xC3\xBC");
    EXPECT_EQ(Utf8LeftStr("J\xC3\xBCrg", 0), "");
    EXPECT_EQ(Utf8LeftStr("ab", 5), "ab");
}

} // namespace
