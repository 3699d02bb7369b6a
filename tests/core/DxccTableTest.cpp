// Country-table lines, mark patterns and the choice of the best mark.
#include "core/DxccSuffixRules.h"
#include "core/DxccTable.h"
#include "tests/core/DxccFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fixed day, so that results do not depend on the clock. It lies inside the default span,
// 1945/01/01 to 2050/01/01, of an entry without validity dates.
const QString Today = QStringLiteral("2024/05/01");

std::vector<QString> MarkTexts(const TDxccTable &table)
{
    std::vector<QString> marks;
    for (const TMark &m : table.Marks())
        marks.push_back(m.Mark);
    return marks;
}

TEST(DxccTableParse, ThreeMarksWithEmptyExtraAndValidityGiveOneEntry)
{
    TDxccTable table;
    // The two spaces between DA and DB must not yield an empty mark, and the marks come out sorted
    // although DL stands first. In the data the ITU zone, 28, comes before the WAZ zone, 14.
    LoadDxccTable(table, {QStringLiteral("DL DA  DB|Germany|eu|-1.0|51.00N|10.00E|28|14|230||")});
    ASSERT_TRUE(table.Loaded());
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(MarkTexts(table), (std::vector<QString>{"DA", "DB", "DL"}));
    for (const TMark &m : table.Marks())
        EXPECT_EQ(m.EntryIndex, 0);
    const TDxccEntry e = table.Entries()[0];
    EXPECT_EQ(e.Name, "Germany");
    EXPECT_EQ(e.Cont, "EU");
    EXPECT_EQ(e.Utc, "-1.0");
    EXPECT_EQ(e.Lat, "51.00N");
    EXPECT_EQ(e.Long, "10.00E");
    EXPECT_EQ(e.Itu, "28");
    EXPECT_EQ(e.Waz, "14");
    EXPECT_EQ(e.DefAdif, "230");
    EXPECT_EQ(e.Extra, "");
    EXPECT_EQ(e.ValidFrom, "1945/01/01");
    EXPECT_EQ(e.ValidTo, "2050/01/01");
    // DefAdif holds the number from its own field, Adif the one that applies to this date range.
    // They are equal here because the validity field gives no number of its own.
    EXPECT_EQ(e.Adif, "230");
    EXPECT_EQ(e.Data, "Germany|eu|-1.0|51.00N|10.00E|28|14|230||");
}

TEST(DxccTableParse, ValidityField)
{
    struct TCase
    {
        const char *field, *from, *to, *adif;
    };
    // The field reads from-to=number, and parts of it may be missing. "-1990/10/02=229" has
    // nothing before the hyphen, so the start falls back to 1945/01/01, the end is taken as given
    // and 229 replaces the 230 of field 8. "=0" shows that zero counts as a number given, not as
    // none.
    const TCase cases[] = {
        {"", "1945/01/01", "2050/01/01", "230"},                     // number from field 8
        {"1990/10/03", "1990/10/03", "2050/01/01", "230"},           // a start only
        {"-1990/10/02=229", "1945/01/01", "1990/10/02", "229"},      // empty start
        {"1990/10/03-", "1990/10/03", "2050/01/01", "230"},          // empty end
        {"1973/09/17-1990/10/02=229", "1973/09/17", "1990/10/02", "229"},
        {"=0", "1945/01/01", "2050/01/01", "0"},
    };
    for (const TCase &c : cases) {
        TDxccTable table;
        LoadDxccTable(table, {QStringLiteral("Y2|Somewhere|EU|-1|51N|10E|28|14|230||") + c.field});
        ASSERT_EQ(table.Entries().size(), 1u) << c.field;
        const TDxccEntry &e = table.Entries()[0];
        EXPECT_EQ(e.ValidFrom, c.from) << c.field;
        EXPECT_EQ(e.ValidTo, c.to) << c.field;
        EXPECT_EQ(e.Adif, c.adif) << c.field;
    }
}

TEST(DxccTableParse, TwoDateRangesGiveTwoEntriesWithTheSameMarks)
{
    TDxccTable table;
    // A space separates the ranges, and each becomes an entry with its own copy of the marks. The
    // first range names no number and takes 229 from field 8; the second brings its own.
    LoadDxccTable(table, {QStringLiteral("Y2 Y9|GDR|EU|-1|52N|13E|28|14|229||1945/01/01-1973/09/16 1973/09/17-1990/10/02=229")});
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_EQ(MarkTexts(table), (std::vector<QString>{"Y2", "Y2", "Y9", "Y9"}));
    const TDxccEntry &a = table.Entries()[0];
    const TDxccEntry &b = table.Entries()[1];
    EXPECT_EQ(a.ValidFrom, "1945/01/01");
    EXPECT_EQ(a.ValidTo, "1973/09/16");
    EXPECT_EQ(b.ValidFrom, "1973/09/17");
    EXPECT_EQ(b.ValidTo, "1990/10/02");
    EXPECT_EQ(a.Adif, "229");
    EXPECT_EQ(b.Adif, "229");
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Itu, b.Itu);
    // Each half is found on its own dates only.
    EXPECT_EQ(table.Entry(table.Find(u"Y21AB", u"1960/06/01", 0)).ValidTo, "1973/09/16");
    // Find gives a position in Marks(), which Entry turns into that mark's entry. The two Y2 marks
    // are equal, so the date alone picks the half.
    EXPECT_EQ(table.Entry(table.Find(u"Y21AB", u"1980/06/01", 0)).ValidTo, "1990/10/02");
    EXPECT_EQ(table.Find(u"Y21AB", u"1991/01/01", 0), -1);
}

TEST(DxccTableParse, RepeatedDataIsStoredOnceAndUnusableLinesAddNothing)
{
    const QString data = QStringLiteral("Germany|EU|-1|51N|10E|28|14|230||");
    // The second data text differs only after its 250th character.
    const QString longName = QString(246, QLatin1Char('x'));
    // 246 characters and "|EU|" make 250, so the 1 or 2 that tells X1 from X2 is the 251st and is
    // cut off. The two lines then have equal data and share one entry.
    TDxccTable table;
    LoadDxccTable(table, {QStringLiteral("DL|") + data,
                          QStringLiteral("|") + data,          // no marks
                          QStringLiteral("DA|"),               // no data
                          QStringLiteral("just a comment"),    // no "|"
                          QString(),
                          QStringLiteral("DJ DK|") + data,
                          QStringLiteral("X1|") + longName + QStringLiteral("|EU|1"),
                          QStringLiteral("X2|") + longName + QStringLiteral("|EU|2")});
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_EQ(MarkTexts(table), (std::vector<QString>{"DJ", "DK", "DL", "X1", "X2"}));
    for (const TMark &m : table.Marks())
        EXPECT_EQ(m.EntryIndex, m.Mark.startsWith(u'D') ? 0 : 1) << m.Mark.toStdString();
    EXPECT_EQ(table.Entries()[1].Data.size(), 250);
}

TEST(DxccTableParse, ControlCharactersLongMarksAndLastLineWithoutLineFeed)
{
    QStringList messages;
    TDxccTable table;
    table.OnMessage = [&](const QString &text) { messages.append(text); };
    // One "=" and 44 letters are 45 characters. The first 40 are kept, the sign included, which
    // leaves 39 letters, while the message quotes the mark uncut.
    const QString longMark = QStringLiteral("=") + QString(44, QLatin1Char('A'));
    QByteArray bytes = "DL\tDA|Germany|EU|-1|51N|10E|28|14|230||\r\n";
    bytes += (longMark + QStringLiteral(" F|France|EU|-1|46N|2E|27|14|227||")).toUtf8(); // no line feed
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    table.LoadFromStream(buffer);

    // The tab vanishes, so "DL\tDA" is one mark.
    EXPECT_EQ(MarkTexts(table), (std::vector<QString>{"=" + QString(39, QLatin1Char('A')), "DLDA", "F"}));
    EXPECT_EQ(table.Entries()[0].Adif, "230"); // the carriage return is gone
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("mark longer than 40 characters, truncated: ") + longMark);
}

TEST(DxccTableParse, MarksTextIsCutAt255Characters)
{
    // "A", then marks of four characters: the 255th character falls in the
    // 52nd mark, "K050", which keeps three.
    QStringList marks{QStringLiteral("A")};
    // After the single "A" each mark takes 5 characters with its space, so 51 marks fill 1 + 50 *
    // 5 = 251, and K049 is the 51st. A space and "K05" then reach 255, and the rest is dropped.
    for (int i = 0; i < 70; ++i)
        marks.append(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')));
    TDxccTable table;
    LoadDxccTable(table, {marks.join(u' ') + QStringLiteral("|USA|NA|5|38N|92W|8|5|291||")});
    EXPECT_EQ(table.Marks().size(), 52u);
    // Mode 1 wants a mark that covers the whole key, which is what tells K05 from K050. In mode 0
    // the shortened mark K05 would also serve the key K050.
    EXPECT_GE(table.Find(u"K049", Today, 1), 0);
    EXPECT_GE(table.Find(u"K05", Today, 1), 0);
    EXPECT_EQ(table.Find(u"K050", Today, 1), -1);
}

TEST(DxccTableParse, MissingFileAndIndexesOutOfRange)
{
    QTemporaryDir dir;
    QStringList messages;
    TDxccTable table;
    table.OnMessage = [&](const QString &text) { messages.append(text); };
    const QString name = dir.filePath(QStringLiteral("country.tab"));
    // A failed load still remembers the file name, and Find then answers -1 without a message.
    // Entry and IsValidOn do report a bad index, and the list compared below fixes the order of
    // the messages too.
    table.LoadFromFile(name);
    EXPECT_FALSE(table.Loaded());
    EXPECT_EQ(table.FileName(), name);
    EXPECT_EQ(table.Find(u"DL1ABC", Today, 0), -1);
    EXPECT_EQ(table.Entry(3).Name, "");
    EXPECT_FALSE(table.IsValidOn(-1, Today));
    EXPECT_EQ(messages, (QStringList{"file not found: " + name, "Entry: index out of range: 3",
                                     "IsValidOn: index out of range: -1"}));

    WriteDxccFile(name, {QStringLiteral("DL|Germany|EU|-1|51N|10E|28|14|230||")});
    table.LoadFromFile(name);
    EXPECT_TRUE(table.Loaded());
    EXPECT_TRUE(table.IsValidOn(table.Find(u"DL1ABC", Today, 0), Today));
}

TEST(DxccTableCollation, PatternCharactersSortAfterLettersAndDigits)
{
    // The seven values run from 120 to 126 without a gap. The character code of "z" is 122, the
    // value "[" gets here, so "z" cannot keep its own code if it is to sort before the pattern
    // characters.
    EXPECT_EQ(DxccCollate(u'~'), 120);
    EXPECT_EQ(DxccCollate(u'.'), 121);
    EXPECT_EQ(DxccCollate(u'['), 122);
    EXPECT_EQ(DxccCollate(u']'), 123);
    EXPECT_EQ(DxccCollate(u'%'), 124);
    EXPECT_EQ(DxccCollate(u'#'), 125);
    EXPECT_EQ(DxccCollate(u'?'), 126);
    EXPECT_EQ(DxccCollate(u' '), 32);
    EXPECT_EQ(DxccCollate(u'\t'), u'\t');
    EXPECT_LT(DxccCollate(u'z'), DxccCollate(u'['));
    EXPECT_LT(DxccCollate(u'A'), DxccCollate(u'Z'));
    EXPECT_LT(DxccCollate(u'9'), DxccCollate(u'A'));

    TDxccTable table;
    LoadDxccTable(table, {QStringLiteral("K? K# K[A-Z] K1 =K1A KZ|X|NA|5|1|2|8|5|291||")});
    // The "=" does not count in sorting, so =K1A stands right after K1. Where marks differ at the
    // same place, a literal comes first, then a class, then "#", then "?".
    EXPECT_EQ(MarkTexts(table), (std::vector<QString>{"K1", "=K1A", "KZ", "K[A-Z]", "K#", "K?"}));
}

// One table per case; the expected text is the name of the entry found.
struct TFindCase
{
    const char *what;
    QStringList lines;
    const char *key;
    const char *date;
    // 0 lets a mark match just the start of the key, 1 takes marks that cover the whole key, exact
    // ones included, and 2 leaves exact marks out.
    int mode;
    const char *found; // "" for none
};

// The fields between name and validity are the same in each line, so the name is what tells
// entries apart. Two calls with equal name and validity give equal data and thus one shared entry.
QString L(const char *marks, const char *name, const char *validity = "")
{
    return QString::fromLatin1(marks) + "|" + name + "|EU|0|1N|1E|1|1|1||" + validity;
}

TEST(DxccTableFind, BestMark)
{
    // An exact mark comes first, then the number of positions, then the first place where just one
    // mark has a literal. For X1A, "X#A" and "X1?" both have three positions and differ at the
    // second, where the literal 1 beats "#" whatever follows. For XA1, "X[AB]?" and "X?1" are both
    // open at the second position, so the third decides for "X?1".
    const TFindCase cases[] = {
        {"more fixed positions win", {L("EA", "two"), L("EA8", "three")}, "EA8AB", "2024/05/01", 0, "three"},
        {"an exact mark wins over a longer pattern", {L("K1AB", "plain"), L("=K1ABC", "exact")}, "K1ABC", "2024/05/01", 0, "exact"},
        {"an exact mark needs the whole key", {L("K1AB", "plain"), L("=K1ABC", "exact")}, "K1ABC/P", "2024/05/01", 0, "plain"},
        {"a digit beats # in the same place", {L("D#", "hash"), L("D1", "digit")}, "D1ABC", "2024/05/01", 0, "digit"},
        {"the earlier literal decides a tie", {L("X#A", "late"), L("X1?", "early")}, "X1A", "2024/05/01", 0, "early"},
        {"a later literal decides between patterns", {L("X[AB]?", "class"), L("X?1", "digit")}, "XA1", "2024/05/01", 0, "digit"},
        {"class A-M takes A", {L("AB1[A-M]", "class"), L("AB", "short")}, "AB1A", "2024/05/01", 0, "class"},
        {"class A-M refuses N", {L("AB1[A-M]", "class"), L("AB", "short")}, "AB1N", "2024/05/01", 0, "short"},
        {"class of single characters", {L("3D2[CR]", "class"), L("3D2", "fiji")}, "3D2RX", "2024/05/01", 0, "class"},
        {"% and ? take any character", {L("V%1", "percent"), L("V", "one")}, "VX1", "2024/05/01", 0, "percent"},
        {"a one-character mark when nothing longer matches", {L("K", "usa"), L("KH6", "hawaii")}, "K1ABC", "2024/05/01", 0, "usa"},
        {"a longer mark beats the one-character mark", {L("K", "usa"), L("KH6", "hawaii")}, "KH6XY", "2024/05/01", 0, "hawaii"},
        {"a mark longer than the key", {L("KH6", "hawaii")}, "KH", "2024/05/01", 0, ""},
        {"equal marks: the first in the file", {L("DL", "first"), L("DL", "second")}, "DL1A", "2024/05/01", 0, "first"},
        {"the last valid day", {L("Y2", "gdr", "1945/01/01-1990/10/02")}, "Y21AB", "1990/10/02", 0, "gdr"},
        {"the day after", {L("Y2", "gdr", "1945/01/01-1990/10/02")}, "Y21AB", "1990/10/03", 0, ""},
        {"an invalid mark leaves the valid one", {L("DL1", "old", "-1950/01/01"), L("DL", "now")}, "DL1AB", "2024/05/01", 0, "now"},
        {"date * accepts every entry", {L("Y2", "gdr", "1945/01/01-1990/10/02")}, "Y21AB", "*", 0, "gdr"},
        {"date ! accepts none", {L("DL", "now")}, "DL1AB", "!", 0, ""},
        {"mode 1: three literals", {L("AB1", "lit"), L("AB", "two"), L("AB1C", "four")}, "AB1", "2024/05/01", 1, "lit"},
        {"mode 1: two literals and #", {L("AB#", "hash"), L("AB", "two"), L("AB1C", "four")}, "AB1", "2024/05/01", 1, "hash"},
        {"mode 1: not a shorter or longer mark", {L("AB", "two"), L("AB1C", "four")}, "AB1", "2024/05/01", 1, ""},
        {"mode 1: an exact mark", {L("=XZ", "exact")}, "XZ", "2024/05/01", 1, "exact"},
        {"mode 2: no exact mark", {L("=XZ", "exact")}, "XZ", "2024/05/01", 2, ""},
        {"mode 2: the pattern instead", {L("=XZ", "exact"), L("X?", "any")}, "XZ", "2024/05/01", 2, "any"},
        {"maritime mobile key", {L("?", "mm"), L("K", "usa")}, "?", "2024/05/01", 0, "mm"},
        {"a mark beginning with ? serves only the key ?", {L("?", "mm"), L("DL", "de")}, "ZZ1ABC", "2024/05/01", 0, ""},
        {"a mark beginning with # serves no call", {L("#", "digit")}, "3DA0", "2024/05/01", 0, ""},
        {"one-character key", {L("F", "france"), L("FO", "polynesia")}, "F", "2024/05/01", 0, "france"},
        {"the empty key", {L("F", "france")}, "", "2024/05/01", 0, ""},
    };
    for (const TFindCase &c : cases) {
        TDxccTable table;
        LoadDxccTable(table, c.lines);
        EXPECT_EQ(FoundName(table, c.key, c.date, c.mode), c.found) << c.what;
    }
}

// The search must give the same mark as trying every mark in turn with the
// rules of precedence, over many keys and a table with every kind of mark.
TEST(DxccTableFind, AgreesWithTryingEveryMark)
{
    // No line has validity dates, so each mark is valid on Today and the reference search below
    // can leave dates out.
    const QStringList lines = {
        L("K W N AA AB", "usa"), L("KH6 KH7 =KH6ABC", "hawaii"), L("KL7 KL# =KL7X", "alaska"),
        L("K#A KA# K[0-4]B", "mixed"), L("K1 K1A K1? K%B", "k1"), L("W1AW =W1AW", "hq"),
        L("AA#[A-M] AB?", "aa"), L("D DL DA DJ DK D#", "de"), L("DL1 DL1[A-F] =DL1ABC", "dl1"),
        L("EA EA8 EA9 EA#", "es"), L("? ?M", "mm"), L("VK VK9 VK9[CX]", "vk"), L("V[AB]? V?1", "vx"),
    };
    TDxccTable table;
    LoadDxccTable(table, lines);

    // Every mark is tried; the winner is the exact mark, else the mark with
    // most positions, else the one with a literal at the first position
    // where the two differ, else the first in sort order.
    auto isWild = [](const QString &mark, int &i) {
        // i is taken by reference and moved to the closing bracket, so a class counts as one
        // position; the caller's ++i then steps past the bracket.
        const QChar c = mark[i];
        if (c == u'[') {
            while (i < mark.size() && mark[i] != u']')
                ++i;
            return true;
        }
        return c == u'#' || c == u'?' || c == u'%';
    };
    // One value per position, true where the mark is open: "AA#[A-M]" has eight characters but
    // four positions, giving false, false, true, true.
    auto positions = [&](const QString &mark) {
        std::vector<bool> wild;
        for (int i = 0; i < mark.size(); ++i)
            wild.push_back(isWild(mark, i));
        return wild;
    };
    auto matches = [](const QString &mark, const QString &key) {
        if (mark.startsWith(u'='))
            return mark.mid(1) == key;
        int k = 0;
        for (int i = 0; i < mark.size(); ++i, ++k) {
            // A pattern may end before the key does, but not after it: KH6 serves KH6ABD, while
            // the key K runs out at the second position of KH6 and fails.
            if (k >= key.size())
                return false;
            const QChar c = mark[i];
            if (c == u'[') {
                const int close = mark.indexOf(u']', i);
                bool in = false;
                // "A-M" is read as a range when a character follows the hyphen before the bracket.
                // The loop then also visits the hyphen and the end letter as single characters,
                // which adds nothing but "-" itself, and no key below contains one.
                for (int j = i + 1; j < close; ++j)
                    in = in || (j + 2 < close && mark[j + 1] == u'-' ? (key[k] >= mark[j] && key[k] <= mark[j + 2]) : key[k] == mark[j]);
                if (!in)
                    return false;
                i = close;
            } else if (c == u'#' ? !key[k].isDigit() : (c != u'?' && c != u'%' && c != key[k])) {
                return false;
            }
        }
        return true;
    };
    // Marks are tried in the table's order, and a later pattern replaces the best so far just when
    // it is strictly better. A full tie therefore leaves the first in sort order.
    auto reference = [&](const QString &key) {
        int best = -1;
        for (int m = 0; m < static_cast<int>(table.Marks().size()); ++m) {
            const QString &mark = table.Marks()[m].Mark;
            // Only marks that begin with the key's first character are searched.
            if (mark.mid(mark.startsWith(u'=') ? 1 : 0, 1) != key.left(1) || !matches(mark, key))
                continue;
            // Nothing beats an exact mark, so the search can end here. It also keeps marks with
            // "=" out of the position count below, where the sign would count as a position.
            if (best >= 0 && table.Marks()[best].Mark.startsWith(u'='))
                break;
            if (mark.startsWith(u'=')) {
                best = m;
                continue;
            }
            const int w = static_cast<int>(positions(mark).size());
            const int bw = best < 0 ? -1 : static_cast<int>(positions(table.Marks()[best].Mark).size());
            if (w > bw) {
                best = m;
            } else if (w == bw) {
                // The first position where one mark is literal and the other open decides, and the
                // break keeps later ones from overruling it. For the key VA1, "V[AB]?" gives
                // false, true, true and "V?1" gives false, true, false, so the third position
                // decides for "V?1".
                const std::vector<bool> a = positions(mark), b = positions(table.Marks()[best].Mark);
                for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                    if (a[i] != b[i]) {
                        if (!a[i])
                            best = m;
                        break;
                    }
            }
        }
        return best;
    };

    // Several keys stand in pairs around a limit: K2B fits K[0-4]B and K5B does not, VK9X is in
    // [CX] and VK9Y is not, KH6ABC is listed and KH6ABD is not. X, ZZ1 and 3D2 begin with
    // characters that no mark begins with and must give -1.
    const QStringList keys = {
        "K", "K1", "K1A", "K1B", "K1ABC", "K2B", "K5B", "KA1", "K9A", "KH6", "KH6ABC", "KH6ABD", "KH7Z", "KL7",
        "KL7X", "KL7XY", "KL9", "W", "W1AW", "W1AWX", "W2", "N", "N0", "AA", "AA1A", "AA1N", "AB", "ABZ", "D",
        "D1", "DL", "DL1", "DL1A", "DL1G", "DL1ABC", "DL1ABCD", "DA0", "EA", "EA8", "EA8A", "EA5", "EB", "?",
        "?M", "?X", "VK", "VK9", "VK9C", "VK9X", "VK9Y", "VK0", "VA1", "VB2", "VK1", "X", "ZZ1", "3D2",
    };
    for (const QString &key : keys)
        EXPECT_EQ(table.Find(key, Today, 0), reference(key)) << key.toStdString();
}

// A node with many children is read by direct look, one with few or with
// characters outside the calls' alphabet by search: both must choose
// alike, with wildcard edges, classes and exact marks beside them.
TEST(DxccTableFind, ManyChildrenChooseAsFew)
{
    // D is followed by many letters as well as "#", a class and "?", and the last line adds many
    // first characters. DH1 has two entries whose dates meet between 1 and 2 January 1990.
    const QStringList lines = {
        L("D DA DB DC", "d1"), L("DE DF DG DH DJ DK", "d2"), L("DL DL1 =DL1ABC", "dl"), L("D# D[X-Z] D?1", "dw"),
        L("DA# DA[0-4]B", "da"), L("DH1 DH1A DH1?", "dh", "-1990/01/01"), L("DH1", "dh2", "1990/01/02-"),
        L("=DF/P ?A", "odd"), L("0 1 2 3 4 5 6 7 8 9 A B", "wide"),
    };
    // The second table gets one line more, whose mark no key below contains. That mark cannot be
    // an answer itself, so a difference between the tables comes from the way the node is read.
    TDxccTable dense, searched;
    LoadDxccTable(dense, lines);
    // One child outside the span makes the D node one that is searched.
    LoadDxccTable(searched, QStringList(lines) << L("D\u00e4", "umlaut"));

    const QStringList keys = {
        "D", "DA", "DA1", "DA2B", "DA7B", "DB", "DC9", "DE", "DK1", "DL", "DL1", "DL1ABC", "DL1ABD", "DL1AB", "D5",
        "D5X", "DX", "DZ1", "DQ1", "DQ2", "DH1", "DH1A", "DH1B", "DH2", "DF/P", "DF/Q", "D/", "#A", "5A", "?A", "A",
        "A1", "B", "9", "Dd", "DM",
    };
    for (const QString &key : keys)
        for (const char *date : {"1980/01/01", "2024/05/01", "*"})
            for (int mode : {0, 1, 2})
                EXPECT_EQ(FoundName(dense, key, date, mode), FoundName(searched, key, date, mode))
                    << key.toStdString() << " " << date << " " << mode;
    // Some plain answers, so that the two cannot agree on nothing.
    EXPECT_EQ(FoundName(dense, "DL1ABC", Today, 0), "dl");
    EXPECT_EQ(FoundName(dense, "DA2B", Today, 0), "da");
    EXPECT_EQ(FoundName(dense, "DZ1", Today, 0), "dw");
    // In 1980 "DH1?" is valid and wins with four positions. Today it has expired, and the three
    // positions of DH1 answer from the entry that began on 2 January 1990.
    EXPECT_EQ(FoundName(dense, "DH1B", "1980/01/01", 0), "dh");
    EXPECT_EQ(FoundName(dense, "DH1B", Today, 0), "dh2");
    EXPECT_EQ(FoundName(dense, "?A", Today, 0), "odd");
    EXPECT_EQ(FoundName(dense, "5A", Today, 0), "wide");
    EXPECT_EQ(FoundName(dense, "DM", Today, 0), "d1");
}

TEST(DxccSuffixRules, IgnoredSuffixes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("exceptions.tab"));
    WriteDxccFile(name, {QStringLiteral("LH"), QStringLiteral("A1"), QStringLiteral("B C")});
    TDxccSuffixRules rules;
    rules.LoadIgnoredSuffixes(name);
    struct TCase
    {
        const char *suffix;
        bool ignored;
    };
    // LH, A1 and "B C" are ignored because the file lists them, QRP, P and TEST without being
    // listed. The comparison is case-sensitive, so "lh" is not found. EA8 must stay, since in a
    // call such as K1ABC/EA8 it decides the country.
    const TCase cases[] = {
        {"LH", true},        {"lh", false},  {"A1", true},   {"B C", true},  {"QRP", true},
        {"QRPP", true},      {"P", true},    {"PORTAB", true}, {"TEST", true}, {"ABC", false},
        {"AB12", false},     {"Q1", false},  {"M", false},   {"EA8", false}, {"CONTEST1", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(rules.IsIgnoredSuffix(QString::fromLatin1(c.suffix)), c.ignored) << c.suffix;

    // A missing file empties the list; the built-in rules stay.
    rules.LoadIgnoredSuffixes(dir.filePath(QStringLiteral("none.tab")));
    EXPECT_FALSE(rules.IsIgnoredSuffix(u"LH"));
    EXPECT_TRUE(rules.IsIgnoredSuffix(u"QRP"));
}

} // namespace
