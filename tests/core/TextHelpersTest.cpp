// Text and ADIF field helpers of the utility module: ADIF field lengths,
// the N1MM+ and JS8Call record converters (also fed hostile records),
// splitting, IOTA references, base calls and the small text helpers.
#include "core/AdifRecords.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failure output; internal, so another test file's printer of the
// same name cannot clash with it.
static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
// Joins the parts with bars, so an empty part shows up as two bars in a row or one at an end.
static void PrintTo(const QStringList &list, std::ostream *os) { *os << list.join(u'|').toStdString(); }

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// An independent reader of what the converters give back: the header, then
// fields "<NAME:LEN>value" whose length counts UTF-8 bytes (characters for
// an "_INTL" field) and ends exactly at the next "<", values without "<" or
// ">", one "<EOR>" at the very end. Empty when the record is sound, else
// what is wrong.
std::string RecordProblem(const QString &record)
{
    const QString header = S("<ADIF_VER:5>3.1.0<EOH>");
    if (!record.startsWith(header))
        return "no header";
    // At the start of each round p stands on the first character after the header or after a
    // complete field, which must be the "<" of the next tag.
    qsizetype p = header.size();
    bool call = false;
    while (p < record.size()) {
        if (record[p] != u'<')
            return "text between fields at " + std::to_string(p);
        const qsizetype close = record.indexOf(u'>', p);
        if (close < 0)
            return "unclosed tag";
        const QString inner = record.mid(p + 1, close - p - 1);
        // Just the upper-case form ends a record here. Anything after it, a second record for
        // example, makes the whole text unsound.
        if (inner == S("EOR"))
            return close + 1 == record.size() ? std::string() : "text after <EOR>";
        // Exactly a name and a length are allowed, so a tag with a type letter such as
        // "<CALL:5:S>" is a bad tag to this reader, although the JS8Call converter may pass it on.
        const QStringList parts = inner.split(u':');
        if (parts.size() != 2 || parts[0].isEmpty() || parts[0].contains(u'<'))
            return "bad tag " + inner.toStdString();
        bool ok = false;
        const int length = parts[1].toInt(&ok);
        if (!ok || length < 0)
            return "bad length " + inner.toStdString();
        const bool intl = parts[0].endsWith(S("_INTL"));
        // Take the value by the unit its tag declares.
        qsizetype end = close + 1;
        // Walks the value while adding up the unit its tag declares: in "Jürgen" with length 7, J
        // is one byte, ü two and "rgen" four, so the loop ends after six characters.
        for (int taken = 0; taken < length; ++end) {
            if (end >= record.size())
                return "length past the end in " + inner.toStdString();
            const QChar c = record[end];
            if (c.isLowSurrogate())
                continue;
            const bool pair = c.isHighSurrogate();
            // UTF-8 needs one byte below 0x80, two below 0x800, three for the rest of the basic
            // plane and four for a surrogate pair; an _INTL field counts one for each character.
            taken += intl ? 1 : pair ? 4 : c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
            // Overshooting means the declared length would cut a character in two: with "Jür" and
            // length 2, J makes one byte and ü brings the sum to three.
            if (taken > length)
                return "length inside a character in " + inner.toStdString();
        }
        const QString value = record.mid(close + 1, end - close - 1);
        // Refused even when the length covers it, since a reader that searches for tags instead of
        // counting would take it for a field.
        if (value.contains(u'<') || value.contains(u'>'))
            return "markup in the value of " + inner.toStdString();
        // A length that is too short leaves part of the value in front of the next tag, and that
        // is noticed here.
        if (end >= record.size() || record[end] != u'<')
            return "length does not end at the next tag in " + inner.toStdString();
        call = call || parts[0].compare(S("CALL"), Qt::CaseInsensitive) == 0;
        p = end;
    }
    return call ? "no <EOR>" : "no <EOR>, no CALL";
}

// A module on the default band plan, no settings store.
class TextHelpersTest : public ::testing::Test
{
protected:
    // The band table has to be loaded by hand because no application start does it here. With the
    // settings pointer null it is the default plan.
    void SetUp() override
    {
        ConfigIni = nullptr;
        Utils.LoadBandTable();
    }
    // The hook test points the global at a store on its own stack, which is gone by now, so the
    // pointer must not stay.
    void TearDown() override { ConfigIni = nullptr; }

    TdmUtils Utils;
};

TEST_F(TextHelpersTest, AdifFieldCountsBytesOrCharactersOfIntlFields)
{
    // The tag is given with its "<" but without colon and length; the function adds ":", the
    // length and ">" before the value and leaves the case of the name as it is. An empty value
    // still gives a field, with length 0.
    const struct
    {
        const char *Tag;
        const char *Value;
        const char *Expected;
    } cases[] = {
        {"<CALL", "DL1ABC", "<CALL:6>DL1ABC"},
        // Outside ASCII: the plain field, its length in UTF-8 bytes, also
        // for the fields that have an _INTL variant (ADI readers skip those).
        {"<NAME", "Jürgen", "<NAME:7>Jürgen"},
        {"<name", "Jürgen", "<name:7>Jürgen"},
        {"<QTH", "München", "<QTH:8>München"},
        {"<COMMENT", "café", "<COMMENT:5>café"},
        {"<ADDRESS", "東京都", "<ADDRESS:9>東京都"},
        // A surrogate pair is four bytes.
        {"<NOTES", "73 🙂", "<NOTES:7>73 🙂"},
        {"<NOTES", "line 1\r\nline 2", "<NOTES:14>line 1\r\nline 2"},
        {"<CALL", "ÖE1ABC", "<CALL:7>ÖE1ABC"},
        {"<STATE", "Zürich", "<STATE:7>Zürich"},
        {"<NAME", "", "<NAME:0>"},
        {"<NAME", "Jo", "<NAME:2>Jo"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.FormatAdifField(S(c.Tag), S(c.Value)), S(c.Expected)) << c.Tag << " " << c.Value;
}

TEST_F(TextHelpersTest, ExplodeKeepsEmptyParts)
{
    // Every separator makes one more part, so "a|b|" gives three and an empty text gives one empty
    // part. A separator of two characters is matched as a whole, which leaves the single bar in
    // "y|z" alone, and an empty separator splits nothing.
    const struct
    {
        const char *Separator;
        const char *Text;
        QStringList Parts;
    } cases[] = {
        {"|", "a|b|", {S("a"), S("b"), S("")}},
        {"|", "", {S("")}},
        {"|", "|", {S(""), S("")}},
        {"||", "x||y|z", {S("x"), S("y|z")}},
        {"/", "ÖE1ÄBC/P", {S("ÖE1ÄBC"), S("P")}},
        {"", "abc", {S("abc")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.Explode(S(c.Separator), S(c.Text)), c.Parts) << c.Separator << " " << c.Text;
}

TEST_F(TextHelpersTest, IotaReferences)
{
    // The strict check wants the whole text to be a reference: a known continent in capitals, one
    // character, then exactly three ASCII digits. EU-05 and EU-0051 fail by their length.
    const struct
    {
        const char *Text;
        bool Valid;
    } valid[] = {
        {"EU-005", true},  {"EU 005", true},  {"AN-016", true},   {"EUé005", true}, // third character untested
        {"eu-005", false}, {"EU-05", false},  {"EU-0A5", false},  {"XX-005", false},
        {"EU-0051", false}, {"EU-٠٠٥", false}, // Arabic-Indic digits are no digits here
        {"", false},
    };
    for (const auto &c : valid)
        EXPECT_EQ(Utils.IsIOTAValid(S(c.Text)), c.Valid) << c.Text;

    // The search is looser: it ignores case and finds a reference anywhere in the text. A
    // continent is tried at its first occurrence, so a broken EU-0A5 hides a later EU-005 but not
    // OC-005, which belongs to another continent.
    const struct
    {
        const char *Text;
        bool Found;
    } contained[] = {
        {"QSL via bureau, IOTA EU-005", true},
        {"iota oc 123.", true},
        {"EUx005", true},
        {"Grüße von AS·117!", true},
        {"EU-0A5 and EU-005", false}, // only the first "EU" is tried
        {"EU-0A5 and OC-005", true},
        {"nothing here", false},
        {"NA", false},
    };
    for (const auto &c : contained)
        EXPECT_EQ(Utils.ContainsIOTA(S(c.Text)), c.Found) << c.Text;
}

TEST_F(TextHelpersTest, BaseCallDropsThePortablePart)
{
    // The longer part around the slash is normally the call: W1AW wins over VP9 and DL1ABC over
    // OE. QRPP and PORT are longer than W1A and would win by that rule, so they are recognised as
    // suffixes first. With three parts, as in VE3/W1AW/P, the middle one is found.
    const struct
    {
        const char *Call;
        const char *Base;
    } cases[] = {
        {"DL1ABC", "DL1ABC"},     {"OE/DL1ABC", "DL1ABC"},  {"DL1ABC/P", "DL1ABC"},
        {"DL1ABC/1", "DL1ABC"},   {"W1AW/VP9", "W1AW"},     {"W1A/QRPP", "W1A"}, // ignored suffix
        {"W1A/PORT", "W1A"},      {"AB12/CD34", "CD34"},    // equal length: the second
        {"VE3/W1AW/P", "W1AW"},   {"DL1ÄBC/P", "DL1ÄBC"},   {"DL1ABC/", "DL1ABC"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.GetBaseCall(S(c.Call)), S(c.Base)) << c.Call;
}

TEST_F(TextHelpersTest, SmallTextHelpers)
{
    using F = std::function<QString(const QString &)>;
    // These wrappers give the member functions one common signature, so that a single table can
    // drive them. They refer to the fixture's module and must not outlive it.
    const F lineFeeds = [&](const QString &t) { return Utils.RemoveLineFeeds(t); };
    const F newLines = [&](const QString &t) { return Utils.ReplaceNewLines(t); };
    const F nbsp = [&](const QString &t) { return Utils.ReplaceSpacesNbsp(t); };
    const F unsafe = [&](const QString &t) { return Utils.RemoveUnsafeChars(t); };
    const F number = [&](const QString &t) { return Utils.ExtractNumber(t); };
    const F password = [&](const QString &t) { return Utils.HidePassword(t); };
    // Some results look alike but follow different rules. RemoveLineFeeds drops "\n" and keeps
    // "\r", while ReplaceNewLines trims the ends and turns inner breaks into spaces.
    // RemoveUnsafeChars removes everything outside ASCII, so "Grüße" shrinks to "Gre".
    // ExtractNumber drops the comma, which turns 14,074.5 into 14074.5. HidePassword masks up to
    // the next "&" or the end of the text, at every occurrence and in any case.
    const struct
    {
        const char *Name;
        F Fn;
        const char *Text;
        const char *Expected;
    } cases[] = {
        {"RemoveLineFeeds", lineFeeds, "Grüße\r\nan\nalle", "Grüße\ranalle"},
        {"ReplaceNewLines", newLines, " \tÄrger\nim\r\n", "Ärger im"},
        {"ReplaceNewLines", newLines, "\u00a0x\n", "\u00a0x"}, // a no-break space is no control character
        {"ReplaceSpacesNbsp", nbsp, "Grüß Gott ", "Grüß&nbsp;Gott&nbsp;"},
        {"RemoveUnsafeChars", unsafe, "  Grüße @ 14.074 \"QRV\"; [ok]~\t", "Gre @ 14.074 QRV ok"},
        {"RemoveUnsafeChars", unsafe, "a\tb&c'd\\e^f`g{h}i", "abcdefghi"},
        {"RemoveUnsafeChars", unsafe, "!#$%()*+,-./:<=>?@_|", "!#$%()*+,-./:<=>?@_|"},
        {"ExtractNumber", number, "14,074.5 MHz ٣", "14074.5"},
        {"HidePassword", password, "https://lotw.example/up?login=DL1ÄBC&password=gëheim&x=1",
         "https://lotw.example/up?login=DL1ÄBC&password=***&x=1"},
        {"HidePassword", password, "a?PassWord=x&b=2&password=y", "a?PassWord=***&b=2&password=***"},
        {"HidePassword", password, "password=", "password=***"},
        {"HidePassword", password, "no secret here", "no secret here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Fn(S(c.Text)), S(c.Expected)) << c.Name << " " << c.Text;

    // The width counts characters, not bytes: "äöü" has six bytes in UTF-8 but still gets one
    // space to reach four. Text that is already longer is returned uncut.
    EXPECT_EQ(Utils.PadRight(S("abc"), 5), S("abc  "));
    EXPECT_EQ(Utils.PadRight(S("äöü"), 4), S("äöü "));
    EXPECT_EQ(Utils.PadRight(S("abcdef"), 5), S("abcdef"));
}

TEST_F(TextHelpersTest, DotStrToFloatReadsDotDecimalsOnly)
{
    // value() throws when there is no number, so a text refused by mistake fails the test instead
    // of being compared as zero.
    EXPECT_DOUBLE_EQ(Utils.DotStrToFloat(S("14.074")).value(), 14.074);
    EXPECT_DOUBLE_EQ(Utils.DotStrToFloat(S(" 3.5 ")).value(), 3.5);
    EXPECT_DOUBLE_EQ(Utils.DotStrToFloat(S("-0.25")).value(), -0.25);
    EXPECT_DOUBLE_EQ(Utils.DotStrToFloat(S("1e3")).value(), 1000.0);
    // A comma is neither a decimal sign nor a thousands separator, so 1,000 is refused and not
    // read as 1 or 1000. The words inf and nan must be refused as well, because callers expect a
    // finite number, and so must digits outside ASCII.
    for (const char *bad : {"", "abc", "1,5", "1,000", "1.5.3", "14.074 MHz", "١٤", "inf", "nan"})
        EXPECT_FALSE(Utils.DotStrToFloat(S(bad)).has_value()) << bad;
}

TEST_F(TextHelpersTest, GreetingFromTheHourOfALocalTimeText)
{
    // The cases sit on the limits between the greetings: hours 0 to 2 give GE/GM, 3 to 11 GM, 12
    // to 15 GA and 16 to 23 GE. The hour is taken from its place behind the date and two spaces;
    // if there are no two ASCII digits, the greeting is empty.
    const struct
    {
        const char *Time;
        const char *Greeting;
    } cases[] = {
        {"2024-05-01  00:10:00     ", "GE/GM"}, {"2024-05-01  02:59:00     ", "GE/GM"},
        {"2024-05-01  03:00:00     ", "GM"},    {"2024-05-01  11:00:00     ", "GM"},
        {"2024-05-01  12:00:00     ", "GA"},    {"2024-05-01  15:59:00     ", "GA"},
        {"2024-05-01  16:00:00     ", "GE"},    {"2024-05-01  23:00:00     ", "GE"},
        {"2024-05-01  xx:00:00", ""},           {"2024-05-01  ١٢:00:00", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.GreetingForTime(S(c.Time)), S(c.Greeting)) << c.Time;
}

TEST_F(TextHelpersTest, StripHtmlRemovesTags)
{
    // Holds QString and not plain characters because the last case is built by repetition. It pins
    // the cap on deletions: 102 tags less 101 leave one "<i>" in front of "end".
    const struct
    {
        QString Text;
        QString Expected;
    } cases[] = {
        {S("<b>Grüße</b> aus <i>Köln</i>"), S("Grüße aus Köln")},
        {S("a<b"), S("a<b")},       // unclosed: stays
        {S("x<br>y<"), S("xy<")},
        {S("5 > 3 <b>ok</b>"), S("5 > 3 ok")}, // a stray ">" does not stop the stripping
        {S("<i>").repeated(102) + S("end"), S("<i>end")}, // at most 101 deletions
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.StripHTML(c.Text), c.Expected) << c.Text.toStdString();
}

TEST_F(TextHelpersTest, CaptionCallbookAndDialogHooks)
{
    // With no hook installed the caption has no database part. A hook that returns an empty name,
    // as further below, must give the same form, without a dangling "database:".
    EXPECT_EQ(Utils.CaptionWithLogName(S("New QSO")), S("New QSO ... (HAVRIK)"));
    Utils.OpenLogName = [] { return S("Mein Log Ö"); };
    EXPECT_EQ(Utils.CaptionWithLogName(S("Edit QSO")), S("Edit QSO ... (HAVRIK), database: Mein Log Ö"));
    Utils.OpenLogName = [] { return QString(); };
    EXPECT_EQ(Utils.CaptionWithLogName(S("View QSO")), S("View QSO ... (HAVRIK)"));

    Utils.ShowEnterFreqDialog(); // no dialog installed: nothing happens
    int shown = 0;
    // The counter shows that the installed hook runs exactly once per call; the call before it
    // must not crash on the empty hook.
    Utils.EnterFreqDialog = [&] { ++shown; };
    Utils.ShowEnterFreqDialog();
    EXPECT_EQ(shown, 1);

    // There is no settings store at this point, so this is the built-in default.
    EXPECT_EQ(Utils.SelectedCallbook(), S("Zorvan"));
    QTemporaryDir dir;
    TMyIni ini(dir.filePath(S("havrik.cfg")), dir.filePath(S("local.cfg")));
    // Borrowed from a local object: valid until the test returns, after which TearDown clears it.
    ConfigIni = &ini;
    ini.WriteBool(S("CallBook"), S("QRZCQ"), true);
    EXPECT_EQ(Utils.SelectedCallbook(), S("QRZCQ"));
    // Both flags are true from here on, so this also shows that QRZ takes precedence over QRZCQ.
    ini.WriteBool(S("Callbook"), S("QRZ"), true);
    EXPECT_EQ(Utils.SelectedCallbook(), S("QRZ"));
}

// ---- N1MM+ contact records ----

QString N1mmContact(const QString &elements)
{
    // Puts the elements into the message as they are, so a caller has to write markup inside
    // values as entities, such as "&lt;".
    return S("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contactinfo>\n") + elements + S("</contactinfo>\n");
}

// A complete contact that the tests below alter one spot at a time. Frequencies are in units of 10
// Hz, so 2802510 stands for 28.02510 MHz.
const char *const N1mmFields = "\t<app>N1MM</app>\n"
                               "\t<contestname>DARC-10M</contestname>\n"
                               "\t<contestnr>12</contestnr>\n"
                               "\t<timestamp>2024-11-23 14:05:09</timestamp>\n"
                               "\t<mycall>DK0XYZ</mycall>\n"
                               "\t<band>28</band>\n"
                               "\t<rxfreq>2802510</rxfreq>\n"
                               "\t<txfreq>2802510</txfreq>\n"
                               "\t<operator>DL2ABC</operator>\n"
                               "\t<mode>CW</mode>\n"
                               "\t<call>OE1XYZ</call>\n"
                               "\t<snt>599</snt>\n"
                               "\t<sntnr>5</sntnr>\n"
                               "\t<rcv>599</rcv>\n"
                               "\t<rcvnr>17</rcvnr>\n"
                               "\t<gridsquare></gridsquare>\n"
                               "\t<exchange1>W</exchange1>\n"
                               "\t<comment>Grüße aus Wien &amp; 73</comment>\n"
                               "\t<qth>Wien</qth>\n"
                               "\t<name>Jürgen</name>\n"
                               "\t<power>100</power>\n"
                               "\t<misctext>W17</misctext>\n"
                               "\t<isoriginal>True</isoriginal>\n"
                               "\t<ID>f1a2b3c4</ID>\n";

TEST_F(TextHelpersTest, N1mmContactBecomesAnAdifRecord)
{
    // Fields follow the order of the elements, with the frequency moved to the end. The timestamp
    // is split into a date and a time that serves as both start and end, and the band 28 becomes
    // 10M. The empty gridsquare gives no field, and elements such as qth and mycall are left out.
    // The comment has 19 characters but length 21, since ü and ß take two bytes each.
    const QString record = Utils.N1MMToAdif(N1mmContact(S(N1mmFields)));
    EXPECT_EQ(record, S("<ADIF_VER:5>3.1.0<EOH><CONTEST_ID:8>DARC-10M<QSO_DATE:8>20241123<TIME_ON:6>140509"
                        "<TIME_OFF:6>140509<BAND:3>10M<OPERATOR:6>DL2ABC<MODE:2>CW<CALL:6>OE1XYZ"
                        "<RST_SENT:3>599<STX:1>5<RST_RCVD:3>599<SRX:2>17<COMMENT:21>Grüße aus Wien & 73"
                        "<NAME:7>Jürgen<TX_PWR:3>100<SRX_STRING:3>W17<FREQ:8>28.02510<EOR>"));
    EXPECT_EQ(RecordProblem(record), "");
}

TEST_F(TextHelpersTest, N1mmFrequenciesOriginalFlagAndMalformedMessages)
{
    const QString fields = S(N1mmFields);
    // Works on a copy, so the cases don't affect one another. QString::replace changes every
    // occurrence: a bare "2802510" alters both frequencies, while including the tag alters one of
    // them.
    const auto with = [&](const char *from, const char *to) {
        QString f = fields;
        return N1mmContact(f.replace(S(from), S(to)));
    };
    // FREQ_RX appears when the two frequencies differ and is left out when they are equal.
    // 14.07456 MHz is rounded to 14.07460. A contact that isn't marked as the original, lacks a
    // call, or has a bad date or frequency gives no record at all instead of one with that field
    // missing. The entity case must be refused because each level multiplies the text of the one
    // before.
    const struct
    {
        const char *What;
        QString Message;
        QString Expected; // a part of the record, or "" for no record
    } cases[] = {
        {"split", with("<rxfreq>2802510", "<rxfreq>2802600"), S("<FREQ_RX:8>28.02600<FREQ:8>28.02510<EOR>")},
        {"rounded to 100 Hz", with("<txfreq>2802510", "<txfreq>1407456").replace(S("<rxfreq>2802510</rxfreq>"), S("")),
         S("<FREQ:8>14.07460<EOR>")},
        {"equal 14.074 MHz", with("2802510", "1407400"), S("<FREQ:8>14.07400<EOR>")},
        {"no frequencies", with("<txfreq>2802510</txfreq>", "").replace(S("<rxfreq>2802510</rxfreq>"), S("")),
         S("<SRX_STRING:3>W17<EOR>")},
        {"case of element names", with("<call>OE1XYZ</call>", "<Call>OE1XYZ</Call>"), S("<CALL:6>OE1XYZ")},
        {"not the original", with("<isoriginal>True", "<isoriginal>False"), QString()},
        {"no original flag", with("<isoriginal>True</isoriginal>", ""), QString()},
        {"not well-formed", with("</call>", "</cal>"), QString()},
        {"truncated", N1mmContact(fields).left(200), QString()},
        {"empty", QString(), QString()},
        {"entity bomb",
         S("<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
           "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
           "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
           "<contactinfo><call>&e;</call><isoriginal>True</isoriginal></contactinfo>"),
         QString()},
        {"no call", with("<call>OE1XYZ</call>", ""), QString()},
        {"timestamp that is no date", with("2024-11-23 14:05:09", "2024-13-45 14:05:09"), QString()},
        {"timestamp without time", with("2024-11-23 14:05:09", "2024-11-23"), QString()},
        {"frequency that is no number", with("<txfreq>2802510", "<txfreq>28.025"), QString()},
        {"frequency too long", with("<txfreq>2802510", "<txfreq>28025100000000000000"), QString()},
    };
    for (const auto &c : cases) {
        const QString record = Utils.N1MMToAdif(c.Message);
        if (c.Expected.isEmpty()) {
            EXPECT_EQ(record, QString()) << c.What;
        } else {
            EXPECT_TRUE(record.contains(c.Expected)) << c.What << ": " << record.toStdString();
            // Finding the expected part isn't enough: a wrong length elsewhere in the record would
            // go unnoticed without this check.
            EXPECT_EQ(RecordProblem(record), "") << c.What;
        }
    }

    QStringList lines;
    N1mmContactToAdif(
        S("<contactinfo><call>X</call>"), [](const QString &) { return QString(); },
        [&](const QString &line) { lines << line; });
    // Asserted because the two lines are accessed by index next.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(S("IN-><contactinfo>")));
    EXPECT_TRUE(lines[1].startsWith(S("N1MM datagram ignored: "))) << lines[1].toStdString();
}

TEST_F(TextHelpersTest, HostileN1mmContactGivesASoundRecord)
{
    // Values that try to close the record and start another, markup in a
    // callsign, a repeated field, nested elements, a control character.
    const QString message = N1mmContact(
        S("<call>&lt;EOR&gt;OE1&lt;X&gt;YZ</call>"
          "<comment>ok &lt;EOR&gt;&lt;CALL:4&gt;EVIL&lt;EOR&gt; 73 Grüße</comment>"
          "<name>A<b>nested</b>Z</name>"
          "<mode>ÇW&#9;x</mode>"
          "<call>OE1XYZ</call>"
          "<timestamp>2024-11-23 14:05:09</timestamp>"
          "<txfreq>1407400</txfreq>"
          "<isoriginal>TRUE</isoriginal>"));
    // The first call decodes to text with markup in it and is replaced by the later element of the
    // same name, so a single CALL remains. The angle brackets inside the comment are dropped and
    // its words kept, which leaves no tag for a reader to find. The original flag is accepted in
    // capitals too.
    const QString record = Utils.N1MMToAdif(message);
    EXPECT_EQ(RecordProblem(record), "") << record.toStdString();
    EXPECT_EQ(record.count(S("<EOR>")), 1);
    EXPECT_EQ(record.count(S("<CALL:")), 1);
    EXPECT_TRUE(record.contains(S("<CALL:6>OE1XYZ")));
    // Lengths count UTF-8 bytes.
    EXPECT_TRUE(record.contains(S("<MODE:5>ÇW\tx<"))) << record.toStdString();
    EXPECT_TRUE(record.contains(S("<COMMENT:30>ok EORCALL:4EVILEOR 73 Grüße"))) << record.toStdString();
}

// ---- JS8Call log records ----

QString Js8Message(const QString &value)
{
    QString escaped = value;
    // The backslashes have to be doubled first; done the other way round, those added in front of
    // the quotes would be doubled too and the quotes would end the string early.
    escaped.replace(u'\\', S("\\\\")).replace(u'"', S("\\\""));
    return S("{\"params\":{\"_ID\":-1},\"type\":\"LOG.QSO\",\"value\":\"") + escaped + S("\"}");
}

TEST_F(TextHelpersTest, Js8CallRecordIsWrapped)
{
    // A sound record keeps its tags, their case and the blanks between fields; it gets the header
    // in front, and its own "<eor>" is replaced by one "<EOR>". Both ways of counting are
    // accepted: "Jürgen" passes with 6 characters and with 7 bytes. In the case with the call
    // inside a value, length 5 covers "<CALL" completely, so it is text and the record has no
    // call.
    const struct
    {
        const char *What;
        const char *Value;
        const char *Expected; // "" for no record
    } cases[] = {
        {"lower-case tags, own end of record",
         "<call:5>DL1AB <gridsquare:4>JO62 <mode:4>MFSK <submode:3>JS8 <rst_sent:3>-10 <name:6>Jürgen <eor>",
         "<ADIF_VER:5>3.1.0<EOH><call:5>DL1AB <gridsquare:4>JO62 <mode:4>MFSK <submode:3>JS8 <rst_sent:3>-10 "
         "<name:6>Jürgen <EOR>"},
        {"byte length, type letter", "<CALL:5:S>DL1AB<NAME:7>Jürgen",
         "<ADIF_VER:5>3.1.0<EOH><CALL:5:S>DL1AB<NAME:7>Jürgen<EOR>"},
        {"no call", "<gridsquare:4>JO62<mode:4>MFSK", ""},
        {"call only inside a value", "<comment:5><CALL", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.JS8CallToAdif(Js8Message(S(c.Value))), S(c.Expected)) << c.What;

    // Covers empty and broken JSON, an array in place of an object, and a value that is absent, a
    // number or an object. The answer is an empty text each time, not an exception.
    for (const char *bad : {"", "no json", "[\"<call:5>DL1AB\"]", "{\"value\":42}", "{\"type\":\"LOG.QSO\"}",
                            "{\"value\":\"<call:5>DL1AB\"", "{\"value\":{\"call\":\"DL1AB\"}}"})
        EXPECT_EQ(Utils.JS8CallToAdif(S(bad)), QString()) << bad;
}

TEST_F(TextHelpersTest, HostileJs8CallRecordNeverPassesThrough)
{
    // A wrong length is refused, not repaired: "<call:2>DL1AB" would leave "1AB" between the
    // fields, and in "Jür" a length of 2 fits neither as bytes nor as characters. In the last case
    // 27 counts characters and is correct, so the record is accepted but rebuilt: the brackets go,
    // comment_intl becomes comment, and the length is now 22 bytes.
    const struct
    {
        const char *What;
        const char *Value;
        const char *Expected; // "" for no record
    } cases[] = {
        {"length past the end", "<call:40>DL1AB", ""},
        {"length too short", "<call:2>DL1AB<mode:3>JS8", ""},
        {"length inside a character", "<call:5>DL1AB<name:2>Jür", ""},
        {"huge length", "<call:99999999999>DL1AB", ""},
        {"negative length", "<call:-1>DL1AB", ""},
        {"second record", "<call:5>DL1AB<eor><call:4>EVIL<eor>", ""},
        {"header inside", "<adif_ver:5>3.1.0<eoh><call:5>DL1AB", ""},
        {"text between fields", "<call:5>DL1AB junk <mode:3>JS8", ""},
        {"unclosed tag", "<call:5>DL1AB<mode", ""},
        {"tag inside a tag", "<call:5<mode:3>>DL1AB", ""},
        // A length that honestly covers markup: the record is written anew
        // without it, so no reader can find a second record inside.
        {"markup covered by its length", "<call:5>DL1AB<comment_intl:27>hi <eor><call:4>EVIL<eor> ü",
         "<ADIF_VER:5>3.1.0<EOH><call:5>DL1AB<comment:22>hi eorcall:4EVILeor ü<EOR>"},
    };
    for (const auto &c : cases) {
        const QString record = Utils.JS8CallToAdif(Js8Message(S(c.Value)));
        EXPECT_EQ(record, S(c.Expected)) << c.What;
        // A refused record is empty and would be reported as having no header, so the independent
        // reader is asked about accepted ones alone.
        if (!record.isEmpty()) {
            EXPECT_EQ(RecordProblem(record), "") << c.What;
        }
    }
}

} // namespace
