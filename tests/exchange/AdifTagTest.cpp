/*
 * Literal ADIF texts go in and tags come out, and the tests compare name, value and the kind of
 * wrong length for each. The table tests drain a TAdifReader with AllTags and flatten the result
 * with Show, so a whole text is checked against one string. The position and buffer tests call
 * ReadAdifTag and ExtractNextAdifTag directly, because there the state left behind matters as much
 * as the tag. The last two tests cover the tag recognition and UTF-8 helpers on their own.
 */
#include "exchange/AdifTag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fault is stored with its tag because the reader has a single LengthFault member, which is
// looked at again after each NextTag.
struct TTag
{
    QByteArray name, value;
    TAdifLengthFault fault;
};

// Reads until NextTag returns false. The same name and value buffers serve all rounds, so each tag
// is copied into the list before the next call.
std::vector<TTag> AllTags(const QByteArray &text)
{
    TAdifReader reader(text);
    std::vector<TTag> tags;
    QByteArray name, value;
    while (reader.NextTag(name, value))
        tags.push_back({name, value, reader.LengthFault});
    return tags;
}

// [NAME=value], with "!past" or "!range" for a wrong length that is a fault.
std::string Show(const std::vector<TTag> &tags)
{
    std::string s;
    for (const TTag &t : tags) {
        s += "[" + t.name.toStdString() + "=" + t.value.toStdString();
        if (t.fault == TAdifLengthFault::PastRecordEnd)
            s += "!past";
        else if (t.fault == TAdifLengthFault::OutOfRange)
            s += "!range";
        s += "]";
    }
    return s;
}

TEST(AdifTagReader, TagsOfAText)
{
    // Blanks around a name or a length are ignored, but a blank inside a name makes the text no
    // tag. A length without digits is no tag either. Digits are joined across a blank, so "1 2" is
    // 12 and covers Q1ABQ1ABQ1AB. NOTES:8 spans both pairs of blanks and the line break, 2+2+2+2
    // bytes, and the value is trimmed to "ab" afterwards.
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
        {"<NOTES:8>  ab  \r\n<EOR>", "[NOTES=ab][EOR=]"},
        {"<CALL:0><EOR>", "[CALL=][EOR=]"},
        {"<CALL:1 2>Q1ABQ1ABQ1AB<EOR>", "[CALL=Q1ABQ1ABQ1AB][EOR=]"},
        {"1 < 2<CALL:4>Q1AB", "[CALL=Q1AB]"},
        {"<CALL:4S>Q1AB", "[CALL=Q1AB]"},
        {"header text <ADIF_VER:5>3.1.0 <EOH>", "[ADIF_VER=3.1.0][EOH=]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Show(AllTags(c.text)), c.tags) << c.text.toStdString();
}

TEST(AdifTagReader, WrongLengthsAreCutWhereTheRecordGoesOn)
{
    const QByteArray script = "<script>alert(1)</script>',1);--";
    // Two rows below are built on these 32 bytes: COMMENT:32 ends right before the line break, and
    // COMMENT:35 runs over the break and the '<' of the next field. Another text needs other
    // lengths there.
    ASSERT_EQ(script.size(), 32);
    struct
    {
        const char *what;
        QByteArray text;
        // A length that ends inside the next field is cut at that field and carries no mark. One
        // that runs past the EOR is cut at the EOR with "!past", and the fields in between stay in
        // the value, as the QSO_DATE does in the huge CALL. 2147483647 still counts as a length
        // and gives "!past"; one more gives "!range".
        std::string tags;
    } cases[] = {
        {"right length with tag-like text inside", "<COMMENT:12>a<br>b<73>cd<EOR>", "[COMMENT=a<br>b<73>cd][EOR=]"},
        {"right length, line break before the next field", "<COMMENT:32>" + script + "\r\n<NAME:3>Bob<EOR>",
         "[COMMENT=" + script.toStdString() + "][NAME=Bob][EOR=]"},
        {"right length followed by stray text", "<COMMENT:10>a<br>b<b>c junk<EOR>", "[COMMENT=a<br>b<b>c][EOR=]"},
        // A length that ends right before a tag is trusted, whatever it covers.
        {"an EOR inside a right length", "<CALL:9>Q1AB<EOR><MODE:2>CW", "[CALL=Q1AB<EOR>][MODE=CW]"},
        {"a pasted record inside a right length", "<COMMENT:23>pasted <EOR><CALL:2>XX.<MODE:2>CW<EOR>",
         "[COMMENT=pasted <EOR><CALL:2>XX.][MODE=CW][EOR=]"},
        {"an EOR inside a right character length", "<NOTES_INTL:14>K\xC3\xB6ln <eor> end<EOR>",
         "[NOTES=K\xC3\xB6ln <eor> end][EOR=]"},
        {"an EOH and a field inside a right character length",
         "<QTH_INTL:18>\xC3\xA9<EOH><CALL:1>X\xC3\xA9 \xC3\xA9<CALL:4>Q1AB<EOR>",
         "[QTH=\xC3\xA9<EOH><CALL:1>X\xC3\xA9 \xC3\xA9][CALL=Q1AB][EOR=]"},
        {"an EOR at the end of a right character length", "<NOTES_INTL:8>\xC3\xA9 x<eor><EOR><CALL:4>Q1AB<EOR>",
         "[NOTES=\xC3\xA9 x<eor>][EOR=][CALL=Q1AB][EOR=]"},
        {"a wrong character length into the next record", "<NAME_INTL:12>J\xC3\xBCrg<EOR><CALL:4>Q1AB<EOR>",
         "[NAME=J\xC3\xBCrg!past][EOR=][CALL=Q1AB][EOR=]"},
        {"EOR as text inside a right length", "<COMMENT:17>send <EOR> at end<EOR>", "[COMMENT=send <EOR> at end][EOR=]"},
        {"too long into the next field", "<COMMENT:35>" + script + "\r\n<NAME:3>Bob<EOR>",
         "[COMMENT=" + script.toStdString() + "][NAME=Bob][EOR=]"},
        {"too long, a tag-like text that a field follows", "<COMMENT:12>tnx <73><NAME:3>Bob<EOR>",
         "[COMMENT=tnx <73>][NAME=Bob][EOR=]"},
        {"too long into the EOR", "<CALL:6>Q1AB<EOR><MODE:2>CW", "[CALL=Q1AB!past][EOR=][MODE=CW]"},
        {"too short", "<CALL:2>AB1C<EOR>", "[CALL=AB][EOR=]"},
        {"too short with tag-like text inside", "<COMMENT:5>a<br>bcdef<EOR>", "[COMMENT=a<br>][EOR=]"},
        {"huge, the next record is read", "<CALL:999999999>K1HUG <QSO_DATE:8>20240101 <EOR>\r\n<CALL:4>Q1AB<EOR>",
         "[CALL=K1HUG <QSO_DATE:8>20240101!past][EOR=][CALL=Q1AB][EOR=]"},
        {"the largest 32-bit length", "<CALL:2147483647>K1HUG<EOR><CALL:4>Q1AB<EOR>",
         "[CALL=K1HUG!past][EOR=][CALL=Q1AB][EOR=]"},
        {"above 2^31", "<CALL:2147483648>K1HUG<EOR><CALL:4>Q1AB<EOR>", "[CALL=K1HUG!range][EOR=][CALL=Q1AB][EOR=]"},
        {"far above 2^31", "<CALL:99999999999999999999>K1HUG<MODE:2>CW<EOR><CALL:4>Q1AB<EOR>",
         "[CALL=K1HUG<MODE:2>CW!range][EOR=][CALL=Q1AB][EOR=]"},
        {"past the end of the text", "<CALL:100>Q1AB<EOR>", "[CALL=Q1AB!past][EOR=]"},
        {"last record without EOR, right length", "<CALL:4>Q1AB<NAME:3>Bob", "[CALL=Q1AB][NAME=Bob]"},
        {"last record without EOR, too long", "<NAME:20>Bob<MODE:2>CW", "[NAME=Bob!past][MODE=CW]"},
        {"a header field too long", "<PROGRAMID:20>X<EOH><CALL:4>Q1AB<EOR>", "[PROGRAMID=X!past][EOH=][CALL=Q1AB][EOR=]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Show(AllTags(c.text)), c.tags) << c.what;
}

TEST(AdifTagReader, WrongCharacterLengthsInEveryRecordStillReadInOnePass)
{
    // Each wrong length would walk 100,000 characters past its record: the
    // reader gives up walking past record ends once that has cost as much
    // as the text, so a large file of them is read in about one pass.
    const int records = 20000;
    // A record is 41 bytes and 40 characters, so one wrong length spans 2,500 records. Walking
    // them all in full would take nearly two billion steps over a text of 820,000 bytes.
    QByteArray text;
    for (int i = 0; i < records; ++i)
        text += "<NAME_INTL:100000>J\xC3\xBCrg<CALL:4>Q1AB<EOR>\n";
    TAdifReader reader(text);
    QByteArray name, value;
    int ends = 0, cut = 0;
    while (reader.NextTag(name, value)) {
        ends += name == "EOR" ? 1 : 0;
        // Cut at its record's end, as every wrong length is.
        cut += name == "NAME" && value == "J\xC3\xBCrg<CALL:4>Q1AB" ? 1 : 0;
    }
    // A NAME that swallowed its EOR would lower the first count, and one cut too early, at the
    // CALL, would lower the second.
    EXPECT_EQ(ends, records);
    EXPECT_EQ(cut, records);
}

TEST(AdifTagReader, PositionsAfterEachTag)
{
    QByteArray text = "<EOH><NOTES:8>  ab  \r\n<EOR>";
    qsizetype pos = 0;
    QByteArray name, value;
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(pos, 5);
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    // The blanks and the line break belong to the eight bytes, so the position moves past them
    // although the value is trimmed.
    EXPECT_EQ(text.mid(pos), QByteArray("<EOR>"));
    // An unfinished tag stops the scan at its '<'.
    text = "<CALL:4>Q1AB<unfinished";
    // The position is both input and output, so a new text needs it set back to 0.
    pos = 0;
    ASSERT_TRUE(ReadAdifTag(text, pos, name, value));
    EXPECT_FALSE(ReadAdifTag(text, pos, name, value));
    EXPECT_EQ(pos, 12);
    // A failed read empties the name instead of leaving "CALL" from the call before.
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
    // The stray " junk " goes together with the tag, so the buffer starts at the next '<'.
    EXPECT_EQ(buffer, "<MODE:2>CW<EOR>");
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value));
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value));
    EXPECT_EQ(name, "EOR");
    EXPECT_TRUE(buffer.isEmpty());
    // A record received whole: a length past it ends at its EOR.
    buffer = "<CALL:10>Q1AB<EOR>";
    // The fault argument may be left out, as above. CALL:10 asks for one byte more than the nine
    // that follow, and the EOR has to stay in the buffer as the next tag.
    TAdifLengthFault fault = TAdifLengthFault::None;
    ASSERT_TRUE(ExtractNextAdifTag(buffer, name, value, &fault));
    EXPECT_EQ(value, "Q1AB");
    EXPECT_EQ(fault, TAdifLengthFault::PastRecordEnd);
    EXPECT_EQ(buffer, "<EOR>");
    // Taken by value because the extraction cuts its buffer in place, and the elements of the list
    // are const. A buffer without a complete tag has to come back unchanged.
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
    // A tag without a length reports -1 as its colon.
    EXPECT_EQ(colon, -1);
    EXPECT_FALSE(IsAdifTagAt("<CALL:4", 0, &close));
    // When there is no tag, the close position tells why: the text ended before a '>', or another
    // '<' came first.
    EXPECT_EQ(close, cAdifTagUnclosed);
    EXPECT_FALSE(IsAdifTagAt("<CA<LL:4>", 0, &close));
    EXPECT_EQ(close, cAdifTagInterrupted);
    EXPECT_TRUE(AdifTagFollows(" \r\n\t<EOR>", 0));
    // Reaching the end of the text after blanks counts as a tag following.
    EXPECT_TRUE(AdifTagFollows("  ", 0));
    EXPECT_FALSE(AdifTagFollows(" x<EOR>", 0));
    // The last argument is the end of the search, not part of it: the "<x y>" at 2 is passed over
    // for the EOR at 8, and a limit of 2 hides a '<' at index 2.
    EXPECT_EQ(FindAdifTag("ab<x y>c<EOR>", 0, 13), 8);
    EXPECT_EQ(FindAdifTag("ab<EOR>", 0, 2), -1);
}

TEST(AdifTagReader, Utf8Functions)
{
    // Rejected are an overlong form, a lead byte beyond the Unicode range and sequences cut short.
    // The surrogate ED A0 80 further down is accepted.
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
    // Two characters are J with one byte and ü with two, so the position is 3. A count beyond the
    // text stops at its end, 5.
    EXPECT_EQ(Utf8BytePos("J\xC3\xBCrg", 0, 2), 3);
    EXPECT_EQ(Utf8BytePos("J\xC3\xBCrg", 0, 10), 5);
    EXPECT_EQ(Utf8LeftStr("J\xC3\xBCrg", 2), "J\xC3\xBC");
    EXPECT_EQ(Utf8LeftStr("J\xC3\xBCrg", 0), "");
    EXPECT_EQ(Utf8LeftStr("ab", 5), "ab");
}

} // namespace
