/*
 * Turns the text of a country table into an index in memory and finds the mark that best fits a
 * call or prefix on a date. Loading clears the table, splits each line into marks and shared data
 * entries, then sorts the marks and builds the index. Ordinary marks go into a tree packed in one
 * array, marks beginning with "=" into hash tables behind a bit filter. A search collects matches
 * from both, restores sort order and chooses by date, mode, weight and specificity. Mark numbers
 * are positions in sort order, so they hold only until the next load.
 */
#include "core/DxccTable.h"

#include "core/DxccTextFile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace {

// Limits in characters for the marks part of a line, for one mark and for one data text. With at
// most 40 characters in a mark, its weight and key length fit the single bytes that hold them in
// the packed index.
const int MaxMarksText = 255;
const int MaxMark = 40;
const int MaxData = 250;
// Bounds used when a validity leaves a side open. Both have the ten-character form that DateNumber
// turns into a number.
const QString DefaultFrom = QStringLiteral("1945/01/01");
const QString DefaultTo = QStringLiteral("2050/01/01");

// Printable ASCII in order, the six pattern characters moved to the end.
constexpr std::array<char16_t, 128> MakeCollation()
{
    std::array<char16_t, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[c] = static_cast<char16_t>(c);
    const char last[] = ".[]%#?";
    auto isLast = [&](int c) {
        for (int i = 0; i < 6; ++i)
            if (last[i] == c)
                return true;
        return false;
    };
    // Leaving out the six shifts the others down: "#", "%" and "." stand before "/", so "/" (47)
    // gets 44, and "A" (65) gets 61 because "?" is passed too. The 89 others end at 120 and the
    // six take 121 to 126.
    char16_t value = 32;
    for (int c = 32; c <= 126; ++c)
        if (!isLast(c))
            table[c] = value++;
    for (int i = 0; i < 6; ++i)
        table[static_cast<int>(last[i])] = value++;
    return table;
}
constexpr std::array<char16_t, 128> Collation = MakeCollation();
static_assert(Collation['~'] == 120 && Collation['.'] == 121 && Collation['['] == 122 && Collation[']'] == 123 &&
              Collation['%'] == 124 && Collation['#'] == 125 && Collation['?'] == 126);

// Optional sign, then digits only; false on overflow.
bool ParseWhole(QStringView text, int &value)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Tested after each digit, so v cannot overflow however long the text is. The limit
        // applies to the number without its sign, so -2147483647 is the lowest one accepted. The
        // output changes only on success.
        if (v > 0x7fffffffLL)
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

// "yyyy/mm/dd" as yyyymmdd, 0 for any other text. Between two such texts
// the numbers compare as the texts do.
uint32_t DateNumber(QStringView text)
{
    // Only the shape is checked, not the month or day: "2024/03/05" gives 20240305. A result of 0
    // makes FindEnd compare the dates as texts instead.
    if (text.size() != 10 || text[4] != u'/' || text[7] != u'/')
        return 0;
    uint32_t n = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

QStringView Field(const QList<QStringView> &fields, int number)
{
    // Fields count from 1; a line with fewer fields gives an empty text for each absent one.
    return number <= fields.size() ? fields[number - 1] : QStringView();
}

TDxccEntry ParseEntry(const QString &data)
{
    const QList<QStringView> f = QStringView(data).split(u'|');
    TDxccEntry e;
    e.Name = Field(f, 1).toString();
    e.Cont = Field(f, 2).toString().toUpper();
    e.Utc = Field(f, 3).toString();
    e.Lat = Field(f, 4).toString();
    e.Long = Field(f, 5).toString();
    e.Itu = Field(f, 6).toString();
    e.Waz = Field(f, 7).toString();
    e.DefAdif = Field(f, 8).toString();
    e.Extra = Field(f, 9).toString();
    QString validity = Field(f, 10).toString();
    // The tenth field reads "from-to=number". Without the "=", the number comes from the eighth
    // field: "1990/10/03" with "230" there becomes "1990/10/03=230".
    if (!validity.contains(u'='))
        validity += u'=' + e.DefAdif;
    const qsizetype eq = validity.indexOf(u'=');
    const QStringView dates = QStringView(validity).left(eq);
    e.Adif = validity.mid(eq + 1);
    const qsizetype dash = dates.indexOf(u'-');
    // A single date is a start with an open end. A text such as "-1990/10/02" leaves the start
    // empty instead, and DefaultFrom fills it below.
    if (dash < 0) {
        e.ValidFrom = dates.toString();
        e.ValidTo = DefaultTo;
    } else {
        e.ValidFrom = dates.left(dash).toString();
        e.ValidTo = dates.mid(dash + 1).toString();
    }
    if (e.ValidFrom.isEmpty())
        e.ValidFrom = DefaultFrom;
    if (e.ValidTo.isEmpty())
        e.ValidTo = DefaultTo;
    e.Data = data;
    const QString *outputs[TDxccEntry::OutCount] = {&e.Name, &e.Cont, &e.Utc, &e.Lat, &e.Long, &e.Itu, &e.Waz};
    // The seven texts are joined and the end of each is noted, so text i runs from the end of the
    // one before it (0 for the first) to its own end: "Malta" and "EU" give the ends 5 and 7.
    for (int i = 0; i < TDxccEntry::OutCount; ++i) {
        e.Outputs += *outputs[i];
        e.OutputEnds[i] = static_cast<uint16_t>(e.Outputs.size());
    }
    // A join that fits is also copied into the entry itself; a longer one is found in Outputs
    // only.
    if (e.Outputs.size() <= TDxccEntry::InlineOutputs)
        std::copy(e.Outputs.utf16(), e.Outputs.utf16() + e.Outputs.size(), e.OutputChars);
    // AdifNumber has a meaning only while AdifIsNumber is true, as ParseWhole leaves it alone when
    // it fails.
    e.AdifIsNumber = ParseWhole(e.Adif, e.AdifNumber);
    e.NoDxcc = e.Name.contains(QStringLiteral("no DXCC"));
    return e;
}

// The data texts a line stands for: one, or two when its last field holds
// two date ranges separated by a space.
QList<QString> DataTexts(QStringView data)
{
    const qsizetype lastBar = data.lastIndexOf(u'|');
    if (lastBar < 0 || !data.mid(lastBar + 1).contains(u' '))
        return {data.toString()};
    // "A|B|1945/01/01-1950/01/01 1960/01/01-1970/01/01=99" has the head "A|B|" and gives two
    // texts, one for each range, both ending in "=99".
    const QStringView head = data.left(lastBar + 1);
    const QStringView last = data.mid(lastBar + 1);
    const qsizetype space = last.indexOf(u' ');
    QStringView first = last.left(space);
    QStringView second = last.mid(space + 1);
    QStringView tail; // "=" and the ADIF number, shared by both ranges
    const qsizetype eq = second.indexOf(u'=');
    if (eq >= 0) {
        tail = second.mid(eq);
        second = second.left(eq);
    }
    // A number written after the first range only still counts for both.
    const qsizetype firstEq = first.indexOf(u'=');
    if (firstEq >= 0) {
        // When both ranges carry a number, the one after the second serves both and the first is
        // dropped. With no number at all, ParseEntry falls back on the eighth field.
        if (tail.isEmpty())
            tail = first.mid(firstEq);
        first = first.left(firstEq);
    }
    return {JoinViews({head, first, tail}), JoinViews({head, second, tail})};
}

} // namespace

char16_t DxccCollate(char16_t c)
{
    return c < 128 ? Collation[c] : c;
}

QString DxccSortKey(QStringView text)
{
    // Without its "=", an exact mark sorts beside the ordinary marks of the same text, so one
    // range of keys holds both.
    if (text.startsWith(u'='))
        text = text.mid(1);
    QString key(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        key[i] = QChar(DxccCollate(text[i].unicode()));
    return key;
}

bool EntryValidOn(const TDxccEntry &entry, QStringView date)
{
    // As texts, "*" and "!" both sort below the digits, so without this test "*" would lie before
    // any start date that begins with a digit and match nothing.
    if (date == u"*")
        return true;
    if (date == u"!")
        return false;
    // Character by character, inline: this runs for every candidate mark.
    auto notAbove = [](QStringView a, QStringView b) {
        // True when b does not sort before a, so equal texts pass and the first and last day of a
        // validity both count as valid.
        return !std::lexicographical_compare(b.utf16(), b.utf16() + b.size(), a.utf16(), a.utf16() + a.size());
    };
    return notAbove(entry.ValidFrom, date) && notAbove(date, entry.ValidTo);
}

// Matching marks of one lookup, each with its copy of the mark's facts; a
// handful normally, so they live on the stack.
struct TDxccTable::TCandidate
{
    TEnd End;
    // After loading, marks are numbered by sort key, so ordering candidates by number puts them in
    // the order the scans of FindEnd expect.
    bool operator<(const TCandidate &other) const { return End.Mark < other.End.Mark; }
};

class TDxccTable::TCandidates
{
public:
    // Copies the TEnd that begins at the word.
    void Add(const uint32_t *words)
    {
        // The tree is an array of plain 32-bit words, so the bytes are copied out instead of being
        // read through a TEnd pointer.
        std::memcpy(&Next().End, words, sizeof(TEnd));
    }
    void Add(const TEnd &end) { Next().End = end; }
    TCandidate &Next()
    {
        // The first 48 go into the fixed array. The 49th copies them all to the vector, and
        // begin() reads there from then on, so the candidates form one unbroken run at any time. A
        // later call may move the vector, so the returned reference has to be used at once.
        if (FCount < static_cast<int>(FInline.size()))
            return FInline[FCount++];
        if (FMore.empty())
            FMore.assign(FInline.begin(), FInline.end());
        ++FCount;
        return FMore.emplace_back();
    }
    TCandidate *begin() { return FMore.empty() ? FInline.data() : FMore.data(); }
    TCandidate *end() { return begin() + FCount; }
    int size() const { return FCount; }

private:
    std::array<TCandidate, 48> FInline;
    std::vector<TCandidate> FMore;
    int FCount = 0;
};

TDxccTable::TDxccTable() = default;
TDxccTable::~TDxccTable() = default;

void TDxccTable::Message(const QString &text) const
{
    if (OnMessage)
        OnMessage(text);
}

void TDxccTable::Clear()
{
    FMarks.clear();
    FEntries.clear();
    DataIndex.clear();
    FLoaded = false;
    FInfo.clear();
    FPositions.clear();
    FClasses.clear();
    FRanges.clear();
    FTrie.clear();
    FMaxWeight = 0;
    // 0 stands for "no child", here as in the packed tree: the root lies at offset 0 and is never
    // a child.
    std::fill(std::begin(FRootByChar), std::end(FRootByChar), 0u);
    FExact.clear();
    FExactSlots.clear();
    FCodeSlots.clear();
    FExactFilter.clear();
    FPairs.clear();
    FEntryDates.clear();
}

void TDxccTable::LoadFromFile(const QString &fileName)
{
    FFileName = fileName;
    Clear();
    QFile file(fileName);
    // The table is already cleared, so on failure it stays empty with FLoaded false. A readable
    // but empty file reaches Finish instead and counts as loaded.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        Message(QStringLiteral("file not found: ") + fileName);
        return;
    }
    Parse(file.readAll());
}

void TDxccTable::LoadFromData(const QString &fileName, const QByteArray &bytes)
{
    FFileName = fileName;
    Clear();
    Parse(bytes);
}

void TDxccTable::LoadFromStream(QIODevice &stream)
{
    // A stream brings no name, so FFileName keeps its earlier value. The stream is not opened
    // here; the caller has to do that.
    Clear();
    Parse(stream.readAll());
}

void TDxccTable::Parse(const QByteArray &bytes)
{
    // Control characters other than the line feed vanish, carriage returns
    // and tabs among them.
    QString text = QString::fromUtf8(bytes);
    // Tabs are removed, not turned into spaces, so only a space separates two marks. The line
    // views below point into this text, and ParseLine therefore copies what it keeps.
    text.removeIf([](QChar c) { return c.unicode() < 32 && c.unicode() != u'\n'; });
    for (QStringView line : QStringView(text).tokenize(u'\n'))
        ParseLine(line);
    Finish();
}

void TDxccTable::ParseLine(QStringView line)
{
    const qsizetype bar = line.indexOf(u'|');
    // A line counts only with a bar and at least one character on either side of it; others are
    // passed over without a message.
    if (bar < 0)
        return;
    const QStringView marksText = line.left(bar).left(MaxMarksText);
    if (marksText.isEmpty())
        return;
    const QStringView data = line.mid(bar + 1);
    if (data.isEmpty())
        return;
    // Each data text takes every mark of the line, so a line with two date ranges enters "K1"
    // twice, each time with its own entry. FindEnd later tells such equal marks apart by date.
    for (const QString &dataText : DataTexts(data)) {
        const int entry = EntryIndexFor(dataText.left(MaxData));
        for (QStringView piece : marksText.tokenize(u' ')) {
            while (!piece.isEmpty() && piece.front().unicode() <= 32)
                piece = piece.mid(1);
            while (!piece.isEmpty() && piece.back().unicode() <= 32)
                piece.chop(1);
            if (piece.isEmpty())
                continue;
            QString mark = piece.toString();
            if (mark.size() > MaxMark) {
                Message(QStringLiteral("mark longer than %1 characters, truncated: %2").arg(MaxMark).arg(mark));
                mark.truncate(MaxMark);
            }
            AddMark(mark, entry);
        }
    }
}

int TDxccTable::EntryIndexFor(const QString &data)
{
    // Lines with the same data share one entry, which is parsed once. The lookup uses the text
    // already cut to MaxData, so a difference beyond the cut does not count.
    const auto it = DataIndex.constFind(data);
    if (it != DataIndex.constEnd())
        return it.value();
    if (FEntries.size() == FEntries.capacity())
        FEntries.reserve(FEntries.size() * 2 + 256);
    FEntries.push_back(ParseEntry(data));
    const int index = static_cast<int>(FEntries.size()) - 1;
    DataIndex.insert(data, index);
    return index;
}

void TDxccTable::AddMark(const QString &mark, int entryIndex)
{
    if (FMarks.size() == FMarks.capacity())
        FMarks.reserve(FMarks.size() * 2 + 1024);
    // The mark's place in the vector is provisional: Finish sorts the marks and only then are
    // their numbers final.
    FMarks.push_back(TMark{mark, DxccSortKey(mark), entryIndex});
}

void TDxccTable::ParsePattern(QStringView pattern, std::vector<TPos> &out)
{
    // Each position takes one character of a key: "K[A-CX]#" gives three, namely the literal K, a
    // class and a digit. A dot or a lone "]" is a literal. The output starts empty on each call,
    // while FClasses and FRanges keep growing over the whole load.
    out.clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i].unicode();
        TPos pos;
        if (c == u'#') {
            pos.Kind = TPos::Digit;
        } else if (c == u'?' || c == u'%') {
            pos.Kind = TPos::Any;
        } else if (c == u'[') {
            // An unclosed class takes the rest of the mark.
            qsizetype close = pattern.indexOf(u']', i + 1);
            if (close < 0)
                close = pattern.size();
            const QStringView content = pattern.mid(i + 1, close - i - 1);
            i = close;
            pos.Kind = TPos::Class;
            // Classes with the same text share one index. SamePos compares only the indexes, so
            // without this, marks with equal classes would not share a tree edge.
            const auto same = std::find_if(FClasses.begin(), FClasses.end(),
                                           [&](const TClass &k) { return k.Text == content; });
            if (same != FClasses.end()) {
                pos.ClassIndex = static_cast<int>(same - FClasses.begin());
            } else {
                TClass k;
                k.Begin = static_cast<int>(FRanges.size());
                for (qsizetype j = 0; j < content.size();) {
                    // A dash makes a range only between two characters: "A-CX" gives A to C and X,
                    // while "A-" gives the single characters "A" and "-". Empty content gives a
                    // class that matches nothing.
                    if (j + 2 < content.size() && content[j + 1] == u'-') {
                        FRanges.push_back({content[j].unicode(), content[j + 2].unicode()});
                        j += 3;
                    } else {
                        FRanges.push_back({content[j].unicode(), content[j].unicode()});
                        ++j;
                    }
                }
                k.End = static_cast<int>(FRanges.size());
                k.Text = content.toString();
                pos.ClassIndex = static_cast<int>(FClasses.size());
                FClasses.push_back(k);
            }
        } else {
            pos.Ch = c;
        }
        out.push_back(pos);
    }
}

void TDxccTable::Finish()
{
    // Stable: marks with equal keys keep their order in the file.
    std::vector<int> order(FMarks.size());
    // Row numbers are sorted first and the marks moved once afterwards. From then on a mark's
    // index is its rank by sort key; FInfo, the tree and the hash tables all store that number, so
    // the marks must not move again before the next load.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return FMarks[a].SortKey < FMarks[b].SortKey; });
    TMarkArray sorted;
    sorted.reserve(FMarks.capacity());
    for (int i : order)
        sorted.push_back(std::move(FMarks[i]));
    FMarks = std::move(sorted);

    std::vector<std::vector<TPos>> patterns(FMarks.size());
    FInfo.resize(FMarks.size());
    for (size_t i = 0; i < FMarks.size(); ++i) {
        const TMark &m = FMarks[i];
        TMarkInfo &info = FInfo[i];
        info.Entry = m.EntryIndex;
        info.Exact = m.Mark.startsWith(u'=');
        std::vector<TPos> &positions = patterns[i];
        ParsePattern(QStringView(m.Mark).mid(info.Exact ? 1 : 0), positions);
        // Taken before an exact mark's positions are replaced below, so a class weighs 1 in either
        // kind of mark: "=K[AB]1" weighs 3 although it is compared as six characters.
        info.Weight = static_cast<uint16_t>(positions.size());
        if (info.Exact) {
            // An exact mark compares its text as it stands.
            positions.clear();
            for (QChar c : QStringView(m.Mark).mid(1))
                positions.push_back(TPos{TPos::Literal, c.unicode(), -1});
        }
        info.PosBegin = static_cast<int>(FPositions.size());
        info.PosCount = static_cast<uint16_t>(positions.size());
        FPositions.insert(FPositions.end(), positions.begin(), positions.end());
        info.KeyLength = static_cast<uint16_t>(m.SortKey.size());
        // The range tests in FindEnd need only these two characters and the key length; 0 stands
        // for a character the key does not have.
        info.Key0 = m.SortKey.isEmpty() ? 0 : m.SortKey[0].unicode();
        info.Key1 = m.SortKey.size() < 2 ? 0 : m.SortKey[1].unicode();
    }
    FEntryDates.resize(FEntries.size());
    // With the bounds kept as numbers apart from the entries, a date test on three proper dates
    // reads no entry at all. 0 marks a bound that is not in date form.
    for (size_t i = 0; i < FEntries.size(); ++i)
        FEntryDates[i] = TDates{DateNumber(FEntries[i].ValidFrom), DateNumber(FEntries[i].ValidTo)};
    BuildIndex(patterns);
    // Set last, so that the flag is true only once the index is complete.
    FLoaded = true;
}

namespace {

// Every bit of the result depends on every bit of the value.
uint64_t Mix64(uint64_t h)
{
    // Each step can be undone, so two different values never share a result, and different call
    // codes get different 64-bit hashes.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// 64 bits of a text, four characters at a time, mixed well enough that
// its parts serve as slot number, stored hash and filter bits.
uint64_t TextHash(QStringView text)
{
    // The length is part of the start value because the last word is filled up with zeros: without
    // it, a text and the same text followed by null characters could give one hash.
    uint64_t h = 14695981039346656037ull ^ static_cast<uint64_t>(text.size());
    const char16_t *p = text.utf16();
    qsizetype n = text.size();
    for (; n >= 4; n -= 4, p += 4) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ w) * 1099511628211ull;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, static_cast<size_t>(n) * sizeof(char16_t));
    h = (h ^ w) * 1099511628211ull;
    return Mix64(h);
}

// Six bits per character of a call, 0 for any other character.
constexpr std::array<uint8_t, 128> MakeCallCodes()
{
    // Letters get 1 to 26, digits 27 to 36 and the slash 37, which all fit in six bits.
    std::array<uint8_t, 128> codes{};
    uint8_t next = 1;
    for (char c = 'A'; c <= 'Z'; ++c)
        codes[static_cast<size_t>(c)] = next++;
    for (char c = '0'; c <= '9'; ++c)
        codes[static_cast<size_t>(c)] = next++;
    codes['/'] = next++;
    return codes;
}
constexpr std::array<uint8_t, 128> CallCodes = MakeCallCodes();
// Ten characters of six bits take 60 of the 64 bits in a code.
const int MaxCodeLength = 10;

// The text as six bits a character; 0 for an empty or longer text or one
// with other characters. Two texts have the same code only if equal.
uint64_t CallCode(QStringView text)
{
    if (text.isEmpty() || text.size() > MaxCodeLength)
        return 0;
    uint64_t code = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const uint8_t value = c < 128 ? CallCodes[c] : 0;
        if (value == 0)
            return 0;
        // The first character takes the lowest bits: "K1" gives 11 + 28 * 64 = 1803. Since no
        // accepted character has the value 0, texts of different lengths cannot share a code, and
        // 0 is free to mean "no code" and "free slot".
        code |= uint64_t(value) << (6 * i);
    }
    return code;
}

uint64_t CodeHash(uint64_t code)
{
    return Mix64(code);
}

// Open addressing over n slots, for tables of any size: the first slot of
// a hash, and the one after a slot.
size_t FirstSlot(uint64_t hash, size_t n)
{
    // Scales the low 32 bits of the hash to a slot from 0 to n - 1 without a division: 0x80000000
    // with 10 slots gives 5. The table must not be empty, and n has to stay below 2 to the power
    // of 32.
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(hash)) * n) >> 32);
}

size_t NextSlot(size_t at, size_t n)
{
    return at + 1 == n ? 0 : at + 1;
}

// Room for the values at most three quarters full, the value placed at
// the first free slot from its hash.
template <class TSlot, class TFree>
std::vector<TSlot> SlotsFor(const std::vector<std::pair<uint64_t, TSlot>> &values, TFree isFree)
{
    // The two extra slots leave free ones even in the smallest table (9 values get 14 slots, 1
    // value gets 3), so each probe, here and in CollectExact, comes to an end.
    std::vector<TSlot> table(values.size() * 4 / 3 + 2);
    for (const auto &[hash, value] : values) {
        size_t at = FirstSlot(hash, table.size());
        while (!isFree(table[at]))
            at = NextSlot(at, table.size());
        table[at] = value;
    }
    return table;
}

// Has to be a power of two for the masks below. The filter takes 2048 words of 64 bits, or 16 KB.
const uint32_t FilterBits = 1u << 17;

uint32_t FilterBit1(uint64_t h)
{
    // Uses bits 32 to 48 of the hash, the second function bits 47 to 63. Both stay clear of the
    // low 32 bits, which choose the slot.
    return static_cast<uint32_t>(h >> 32) & (FilterBits - 1);
}

uint32_t FilterBit2(uint64_t h)
{
    return static_cast<uint32_t>(h >> 47) & (FilterBits - 1);
}

// The i-th of the characters stored two a word.
char16_t PackedChar(const uint32_t *words, uint32_t i)
{
    return static_cast<char16_t>(words[i / 2] >> (i % 2 * 16));
}

void PackChars(std::vector<uint32_t> &into, const char16_t *chars, size_t count)
{
    // An odd count leaves the upper half of the last word 0, so the text takes (count + 1) / 2
    // words: "ABC" takes two.
    for (size_t i = 0; i < count; i += 2)
        into.push_back(chars[i] | (i + 1 < count ? uint32_t(chars[i + 1]) << 16 : 0u));
}

} // namespace

bool TDxccTable::SamePos(const TPos &a, const TPos &b) const
{
    return a.Kind == b.Kind && a.Ch == b.Ch && a.ClassIndex == b.ClassIndex;
}

void TDxccTable::BuildIndex(const std::vector<std::vector<TPos>> &patterns)
{
    struct TBuildNode
    {
        std::vector<std::pair<char16_t, int>> Lit;
        std::vector<std::pair<TPos, int>> Wild;
        std::vector<int> Ends;
    };
    // Node 0 is the root. Nodes refer to their children by number, not by pointer, because the
    // vector moves its nodes when it grows.
    std::vector<TBuildNode> nodes(1);
    std::vector<int> exact;
    // One bit for each pair of ASCII characters that a matching key can begin with: K (75)
    // followed by 1 (49) is bit 49 of word 150.
    FPairs.assign(128 * 128 / 64, 0);
    auto setPair = [this](int c0, int c1) { FPairs[c0 * 2 + c1 / 64] |= uint64_t(1) << (c1 % 64); };
    for (size_t m = 0; m < patterns.size(); ++m) {
        if (FInfo[m].Exact) {
            exact.push_back(static_cast<int>(m));
            const QStringView t = QStringView(FMarks[m].Mark).mid(1);
            // An exact mark of one character needs no pair: it matches only a key of that length,
            // and FindEnd tests pairs only for keys of two or more.
            if (t.size() >= 2 && t[0].unicode() < 128 && t[1].unicode() < 128)
                setPair(t[0].unicode(), t[1].unicode());
            continue;
        }
        const std::vector<TPos> &pattern = patterns[m];
        // The ASCII characters a position takes: one for a literal.
        auto each = [this](const TPos &pos, auto &&take) {
            if (pos.Kind == TPos::Literal) {
                if (pos.Ch < 128)
                    take(pos.Ch);
                return;
            }
            for (char16_t c = 0; c < 128; ++c)
                if (PosMatches(pos, c))
                    take(c);
        };
        // The first position always exists here: a mark that is not exact has at least one
        // character, and any character yields or opens a position.
        each(pattern[0], [&](char16_t c0) {
            // The search tries a wildcard at the first position only for a
            // key that begins with a pattern character.
            if (pattern[0].IsWildcard() && DxccCollate(c0) < 121)
                return;
            // A mark of one position leaves the key's second character open, so both words, all
            // 128 pairs that begin with c0, are set.
            if (pattern.size() == 1)
                FPairs[c0 * 2] = FPairs[c0 * 2 + 1] = ~uint64_t(0);
            else
                each(pattern[1], [&](char16_t c1) { setPair(c0, c1); });
        });
        // Follows the edges that exist and adds nodes from where the path stops, so marks with a
        // common beginning share nodes: "K1" and "K#" share the node for K, which then has one
        // literal and one wildcard edge.
        int node = 0;
        for (const TPos &pos : pattern) {
            int child = -1;
            if (pos.Kind == TPos::Literal) {
                for (const auto &[c, n] : nodes[node].Lit)
                    if (c == pos.Ch)
                        child = n;
                if (child < 0) {
                    child = static_cast<int>(nodes.size());
                    nodes[node].Lit.emplace_back(pos.Ch, child);
                    nodes.emplace_back();
                }
            } else {
                for (const auto &[p, n] : nodes[node].Wild)
                    if (SamePos(p, pos))
                        child = n;
                if (child < 0) {
                    child = static_cast<int>(nodes.size());
                    nodes[node].Wild.emplace_back(pos, child);
                    nodes.emplace_back();
                }
            }
            node = child;
        }
        nodes[node].Ends.push_back(static_cast<int>(m));
        // Exact marks left the loop earlier and do not count, because FindEnd uses this maximum to
        // decide whether the tree alone can be skipped.
        FMaxWeight = std::max<int>(FMaxWeight, FInfo[m].Weight);
    }

    auto endOf = [this](int m) {
        const TMarkInfo &info = FInfo[m];
        TEnd e{};
        e.Mark = m;
        e.Entry = info.Entry;
        e.Weight = static_cast<uint8_t>(info.Weight);
        e.Exact = info.Exact;
        e.KeyLength = static_cast<uint8_t>(info.KeyLength);
        e.Key0 = info.Key0;
        e.Key1 = info.Key1;
        return e;
    };
    // Collect steps from one end to the next by EndWords, so a TEnd has to fill that many words.
    auto putEnd = [](std::vector<uint32_t> &into, const TEnd &e) {
        uint32_t words[EndWords];
        std::memcpy(words, &e, sizeof e);
        into.insert(into.end(), words, words + EndWords);
    };

    // Each node's place in the packed array, then the nodes themselves.
    auto isDense = [](const TBuildNode &b) {
        // More than eight literal edges, all within the dense span, get a table indexed by
        // character; other nodes get a sorted list. The answer does not depend on the order of the
        // edges, so it is the same in both passes, before and after the sort.
        return b.Lit.size() > 8 && std::all_of(b.Lit.begin(), b.Lit.end(), [](const auto &lit) {
                   return lit.first >= DenseLo && lit.first <= DenseHi;
               });
    };
    std::vector<uint32_t> at(nodes.size());
    uint32_t size = 0;
    // The first pass only assigns offsets, since edges point to nodes that are written later. Its
    // sizes must equal what the second pass writes, word for word: a list node with 3 literals, 1
    // wildcard and 1 end takes 2 + 5 + 2 + EndWords.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TBuildNode &b = nodes[i];
        at[i] = size;
        const size_t literalWords = isDense(b) ? DenseSpan : (b.Lit.size() + 1) / 2 + b.Lit.size();
        size += static_cast<uint32_t>(2 + literalWords + 2 * b.Wild.size() + EndWords * b.Ends.size());
    }
    FTrie.reserve(size);
    for (TBuildNode &b : nodes) {
        // Collect searches longer lists by halving, which needs the characters in rising order.
        std::sort(b.Lit.begin(), b.Lit.end());
        const bool dense = isDense(b);
        // The head word holds the literal count in its low bits, the dense flag above them and the
        // wildcard count from bit 16 on. The second word counts the ends.
        FTrie.push_back(static_cast<uint32_t>(b.Lit.size()) | (dense ? Dense : 0) |
                        static_cast<uint32_t>(b.Wild.size()) << 16);
        FTrie.push_back(static_cast<uint32_t>(b.Ends.size()));
        if (dense) {
            const size_t first = FTrie.size();
            // Characters without an edge keep 0, which Collect reads as no child.
            FTrie.resize(first + DenseSpan, 0);
            for (const auto &[c, child] : b.Lit)
                FTrie[first + (c - DenseLo)] = at[child];
        } else {
            std::vector<char16_t> chars;
            for (const auto &[c, child] : b.Lit)
                chars.push_back(c);
            PackChars(FTrie, chars.data(), chars.size());
            for (const auto &[c, child] : b.Lit)
                FTrie.push_back(at[child]);
        }
        for (const auto &[pos, child] : b.Wild) {
            // The 1 added turns the index -1 of a position without a class into 0; Collect takes
            // it off again.
            FTrie.push_back(static_cast<uint32_t>(pos.Kind) | static_cast<uint32_t>(pos.ClassIndex + 1) << 8);
            FTrie.push_back(at[child]);
        }
        for (int m : b.Ends)
            putEnd(FTrie, endOf(m));
    }
    // Gives the first step of a search its child directly. Characters from 128 upwards are still
    // looked up among the root's own edges.
    for (const auto &[c, child] : nodes[0].Lit)
        if (c < 128)
            FRootByChar[c] = at[child];

    // Exact marks grouped by text (stable, so each group keeps sort order).
    auto text = [this](int m) { return QStringView(FMarks[m].Mark).mid(1); };
    std::stable_sort(exact.begin(), exact.end(), [&](int a, int b) { return text(a) < text(b); });
    std::vector<std::pair<uint64_t, TExactSlot>> records; // texts held by records only
    std::vector<std::pair<uint64_t, TCodeSlot>> coded;
    // Each turn handles all exact marks of one text. A text with a code and a single mark is held
    // whole in its slot. A coded text with several marks, or with an entry number above 65535, has
    // a slot that points to a record. A text without a code gets a record that is found by its
    // hash.
    for (size_t i = 0; i < exact.size();) {
        size_t j = i + 1;
        while (j < exact.size() && text(exact[j]) == text(exact[i]))
            ++j;
        const QStringView t = text(exact[i]);
        const uint64_t code = CallCode(t);
        // Marks of one text have one weight.
        const uint16_t weight = FInfo[exact[i]].Weight;
        const int entry = FInfo[exact[i]].Entry;
        if (code != 0 && j == i + 1 && entry <= 0xffff) {
            coded.emplace_back(CodeHash(code), TCodeSlot{code, static_cast<uint32_t>(exact[i]),
                                                         static_cast<uint16_t>(entry), static_cast<uint8_t>(weight), 0});
            i = j;
            continue;
        }
        const uint32_t word = static_cast<uint32_t>(FExact.size());
        if (code != 0) {
            coded.emplace_back(CodeHash(code), TCodeSlot{code, word, 0, static_cast<uint8_t>(weight), 1});
        } else {
            const uint64_t hash = TextHash(t);
            // The offset is stored plus 1 because 0 marks a free slot, and the first record lies
            // at offset 0.
            records.emplace_back(hash, TExactSlot{static_cast<uint32_t>(hash), word + 1});
        }
        // A record holds length and weight, the number of marks, the packed text, then a mark
        // number and an entry number for each mark. Six characters with two marks take 2 + 3 + 4 =
        // 9 words.
        FExact.push_back(static_cast<uint32_t>(t.size()) | uint32_t(weight) << 8);
        FExact.push_back(static_cast<uint32_t>(j - i));
        PackChars(FExact, t.utf16(), static_cast<size_t>(t.size()));
        for (size_t k = i; k < j; ++k) {
            FExact.push_back(static_cast<uint32_t>(exact[k]));
            FExact.push_back(static_cast<uint32_t>(FInfo[exact[k]].Entry));
        }
        i = j;
    }
    // Without exact marks the filter stays empty, which CollectExact takes to mean that there is
    // nothing to find.
    if (records.empty() && coded.empty())
        return;
    FExactFilter.assign(FilterBits / 64, 0);
    auto filter = [this](uint64_t hash) {
        for (uint32_t bit : {FilterBit1(hash), FilterBit2(hash)})
            FExactFilter[bit / 64] |= uint64_t(1) << (bit % 64);
    };
    // Both kinds of text go into the one filter, under the same hash that CollectExact computes
    // from the key.
    for (const auto &[hash, slot] : records)
        filter(hash);
    for (const auto &[hash, slot] : coded)
        filter(hash);
    if (!records.empty())
        FExactSlots = SlotsFor(records, [](const TExactSlot &slot) { return slot.Record == 0; });
    if (!coded.empty())
        FCodeSlots = SlotsFor(coded, [](const TCodeSlot &slot) { return slot.Code == 0; });
}

TDxccTable::TEnd TDxccTable::ExactEnd(QStringView key, uint8_t weight)
{
    // The text is the key: its facts are the key's.
    TEnd e;
    // The key must not be empty. Mark and Entry are placeholders until the caller fills them in.
    // The weight is passed in because it can be smaller than the text's length when the text
    // contains a class.
    e.Mark = -1;
    e.Entry = -1;
    e.Weight = weight;
    e.Exact = 1;
    e.KeyLength = static_cast<uint8_t>(key.size());
    e.Unused = 0;
    e.Key0 = DxccCollate(key[0].unicode());
    e.Key1 = key.size() < 2 ? 0 : DxccCollate(key[1].unicode());
    return e;
}

// The marks of a record whose text is the key.
void TDxccTable::AddExactRecord(const uint32_t *record, QStringView key, TCandidates &out) const
{
    const uint32_t length = record[0] & 0xff;
    TEnd e = ExactEnd(key, static_cast<uint8_t>(record[0] >> 8));
    // The number pairs begin behind the two head words and the packed text.
    const uint32_t *ends = record + 2 + (length + 1) / 2;
    for (uint32_t i = 0; i < record[1]; ++i) {
        e.Mark = static_cast<int>(ends[ExactEndWords * i]);
        e.Entry = static_cast<int>(ends[ExactEndWords * i + 1]);
        out.Add(e);
    }
}

void TDxccTable::CollectExact(QStringView key, TCandidates &out) const
{
    if (FExactFilter.empty())
        return;
    const uint64_t code = CallCode(key);
    const uint64_t hash = code != 0 ? CodeHash(code) : TextHash(key);
    // A clear bit proves that no exact mark has this text. Two set bits may come from other texts,
    // so the slots still have to decide.
    for (uint32_t bit : {FilterBit1(hash), FilterBit2(hash)})
        if (!(FExactFilter[bit / 64] & (uint64_t(1) << (bit % 64))))
            return;
    if (code != 0) {
        const size_t n = FCodeSlots.size();
        if (n == 0)
            return;
        for (size_t at = FirstSlot(hash, n); FCodeSlots[at].Code != 0; at = NextSlot(at, n)) {
            const TCodeSlot &slot = FCodeSlots[at];
            // Equal codes mean equal texts, so no characters are compared. A coded text never gets
            // an entry in the other slot table, so a key not found here needs no search there.
            if (slot.Code != code)
                continue;
            if (slot.More) {
                AddExactRecord(FExact.data() + slot.Mark, key, out);
                return;
            }
            TEnd e = ExactEnd(key, slot.Weight);
            e.Mark = static_cast<int>(slot.Mark);
            e.Entry = slot.Entry;
            out.Add(e);
            return;
        }
        return;
    }
    if (FExactSlots.empty())
        return;
    const size_t n = FExactSlots.size();
    for (size_t at = FirstSlot(hash, n); FExactSlots[at].Record != 0; at = NextSlot(at, n)) {
        // Different texts can share the 32-bit hash, so it only screens; length and characters
        // decide.
        if (FExactSlots[at].Hash != static_cast<uint32_t>(hash))
            continue;
        const uint32_t *record = FExact.data() + FExactSlots[at].Record - 1;
        const uint32_t length = record[0] & 0xff;
        if (length != static_cast<uint32_t>(key.size()))
            continue;
        const uint32_t *chars = record + 2;
        bool same = true;
        for (uint32_t i = 0; i < length && same; ++i)
            same = PackedChar(chars, i) == key[i].unicode();
        if (!same)
            continue;
        AddExactRecord(record, key, out);
        return;
    }
}

bool TDxccTable::PosMatches(const TPos &pos, char16_t c) const
{
    switch (pos.Kind) {
    case TPos::Literal:
        return pos.Ch == c;
    case TPos::Digit:
        return c >= u'0' && c <= u'9';
    case TPos::Any:
        return true;
    case TPos::Class: {
        const TClass &k = FClasses[pos.ClassIndex];
        for (int r = k.Begin; r < k.End; ++r)
            if (FRanges[r].Lo <= c && c <= FRanges[r].Hi)
                return true;
        return false;
    }
    }
    return false;
}

// Every mark whose pattern matches the key, found by walking the tree:
// down the literal edges in a loop, into each matching wildcard edge by a
// call of its own.
void TDxccTable::Collect(uint32_t node, int depth, QStringView key, TCandidates &out) const
{
    // A search starts at node 0 with depth 0. Ends are taken at each node passed, not just where
    // the key stops, so marks that match only its beginning count too: "K1ABC" collects "K", "K1"
    // and "K#". Each node has a single parent, so no mark is added twice.
    for (;;) {
        const uint32_t *n = FTrie.data() + node;
        // Takes the head word apart as BuildIndex packed it; the pointers that follow depend on
        // the same order of literals, wildcards and ends.
        const uint32_t literals = n[0] & (Dense - 1), wildcards = n[0] >> 16;
        const bool dense = n[0] & Dense;
        const uint32_t *chars = n + 2;
        const uint32_t *children = dense ? chars : chars + (literals + 1) / 2;
        const uint32_t *wild = dense ? chars + DenseSpan : children + literals;
        const uint32_t *ends = wild + 2 * wildcards;
        for (uint32_t i = 0; i < n[1]; ++i)
            out.Add(ends + i * EndWords);
        if (depth == key.size())
            return;
        const char16_t c = key[depth].unicode();
        uint32_t child = 0;
        // The table covers each ASCII literal of the root, so a 0 from it needs no second look at
        // the edges.
        if (node == 0 && c < 128) {
            child = FRootByChar[c];
        } else if (dense) {
            if (c >= DenseLo && c <= DenseHi)
                child = children[c - DenseLo];
        } else if (literals <= 8) {
            for (uint32_t i = 0; i < literals; ++i)
                if (PackedChar(chars, i) == c) {
                    child = children[i];
                    break;
                }
        } else {
            uint32_t lo = 0, hi = literals;
            while (lo < hi) {
                const uint32_t mid = (lo + hi) / 2;
                if (PackedChar(chars, mid) < c)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // The loop leaves lo at the first literal not below c, or at the count when all are
            // below, so the bound is tested before the character is read.
            if (lo < literals && PackedChar(chars, lo) == c)
                child = children[lo];
        }
        // A mark that begins with a wildcard lies in no range a key can
        // search unless the key itself begins with a pattern character.
        if (wildcards != 0 && !(node == 0 && DxccCollate(c) < 121)) {
            for (uint32_t i = 0; i < wildcards; ++i) {
                // The character of a position is not stored for wildcard edges, as PosMatches
                // reads it only for literals.
                TPos pos;
                pos.Kind = static_cast<decltype(pos.Kind)>(wild[2 * i] & 0xff);
                pos.ClassIndex = static_cast<int>(wild[2 * i] >> 8) - 1;
                if (PosMatches(pos, c))
                    Collect(wild[2 * i + 1], depth + 1, key, out);
            }
        }
        if (child == 0)
            return;
        node = child;
        ++depth;
    }
}

bool TDxccTable::MoreSpecific(const TEnd &a, const TEnd &b) const
{
    if (a.Exact && !b.Exact)
        return true;
    const TMarkInfo &ia = FInfo[a.Mark];
    const TMarkInfo &ib = FInfo[b.Mark];
    // The first position where just one of the two has a wildcard decides for the literal: "K1A"
    // beats "K#A" at the second. Digit, class and any-character positions rank alike. A full tie
    // gives false, so the mark met first stays.
    const int n = std::min(ia.PosCount, ib.PosCount);
    for (int i = 0; i < n; ++i) {
        const bool wa = FPositions[ia.PosBegin + i].IsWildcard();
        const bool wb = FPositions[ib.PosBegin + i].IsWildcard();
        if (wa != wb)
            return !wa;
    }
    return false;
}

bool TDxccTable::FindEnd(QStringView key, QStringView date, int mode, TEnd &best) const
{
    if (key.isEmpty() || FMarks.empty())
        return false;
    const qsizetype length = key.size();
    if (length >= 2 && !MayBegin(key[0].unicode(), key[1].unicode()))
        return false;
    // A mode that wants the key's length in positions finds no mark of
    // the tree in a key longer than all of them.
    const bool beyondTree = mode != ModeAny && length > FMaxWeight;
    // Such a key could match only an exact mark, and this mode accepts none.
    if (beyondTree && mode == ModeWholeNoExact)
        return false;
    TCandidates candidates;
    if (!beyondTree)
        Collect(0, 0, key, candidates);
    CollectExact(key, candidates);
    if (candidates.size() == 0)
        return false;
    // The tree walk delivers marks in the order of its paths. The scans need sort order, because
    // it settles ties and which of several exact marks is met first.
    std::sort(candidates.begin(), candidates.end());

    const char16_t c0 = DxccCollate(key[0].unicode());
    const char16_t c1 = length >= 2 ? DxccCollate(key[1].unicode()) : 0;
    const TEnd *bestEnd = nullptr;
    bool exact = false;
    const uint32_t day = DateNumber(date);

    auto consider = [&](const TEnd &e) {
        // Numbers are compared only when the date and both bounds have date form. "*", "!" and
        // other texts go to EntryValidOn, which gives the same answer for proper dates.
        const TDates &dates = FEntryDates[static_cast<size_t>(e.Entry)];
        const bool valid = day && dates.From && dates.To ? dates.From <= day && day <= dates.To
                                                         : EntryValidOn(FEntries[e.Entry], date);
        if (!valid)
            return;
        if (mode == ModeWholeNoExact && e.Exact)
            return;
        // Weight counts positions, not characters, so "K[AB]#" weighs 3 and covers a key of three
        // characters whole.
        if (mode != ModeAny && e.Weight != length)
            return;
        // An exact mark wins over any weight found so far, and scan stops right after it, so
        // nothing replaces it.
        if (e.Exact) {
            bestEnd = &e;
            exact = true;
        } else if (!bestEnd || bestEnd->Weight < e.Weight ||
                   (bestEnd->Weight == e.Weight && MoreSpecific(e, *bestEnd))) {
            // More positions win, then the earlier literal. For "K1ABC" in ModeAny, "K1" and "K#"
            // both weigh 2 and "K1" wins by its literal, but "K#[A-Z]" weighs 3 and beats both.
            bestEnd = &e;
        }
    };
    // The three ranges of sort keys searched, in this order: keys beginning
    // with the key's first two characters; keys beginning with its first
    // character and a pattern character; keys beginning with its first
    // character. Each range also takes the one key just above its prefix.
    auto inTwo = [&](const TEnd &i) {
        return i.Key0 == c0 && i.KeyLength >= 2 && (i.Key1 == c1 || (i.KeyLength == 2 && i.Key1 == c1 + 1));
    };
    auto inPattern = [&](const TEnd &i) {
        return i.Key0 == c0 && i.KeyLength >= 2 &&
               ((i.Key1 >= 122 && i.Key1 <= 126) || (i.KeyLength == 2 && i.Key1 == 127));
    };
    auto inOne = [&](const TEnd &i) { return i.Key0 == c0 || (i.KeyLength == 1 && i.Key0 == c0 + 1); };
    auto scan = [&](auto inRange) {
        for (const TCandidate &c : candidates) {
            if (!inRange(c.End))
                continue;
            consider(c.End);
            if (exact)
                return;
        }
    };

    if (length >= 2) {
        scan(inTwo);
        // Once an exact mark is chosen the next range would examine only
        // its first mark, which can never replace it: an exact mark in that
        // range has the same text and sorts no later than the one chosen.
        if (!exact)
            scan(inPattern);
    }
    // For a longer key the widest range is a fallback: if "K1" is not valid on the date and
    // nothing else was found, "K1ABC" still gets "K" in ModeAny.
    if (length == 1 || !bestEnd)
        scan(inOne);
    if (!bestEnd)
        return false;
    // bestEnd points into the local candidates, so the result is copied before they go. When
    // nothing is found, the caller's variable stays as it was.
    best = *bestEnd;
    return true;
}

int TDxccTable::Find(QStringView key, QStringView date, int mode) const
{
    TEnd best;
    // The number is the mark's rank in sort order, which EntryOf, Entry, IsValidOn and Weight take
    // as their index.
    return FindEnd(key, date, mode, best) ? best.Mark : -1;
}

const TDxccEntry *TDxccTable::FindEntry(QStringView key, QStringView date, int mode) const
{
    TEnd best;
    // The pointer leads into the table's own entries and is invalid after the next load or Clear.
    return FindEnd(key, date, mode, best) ? &FEntries[static_cast<size_t>(best.Entry)] : nullptr;
}

const TDxccEntry *TDxccTable::EntryOf(int markIndex) const
{
    // Find's -1 can be passed straight in and gives null, without a message.
    if (markIndex < 0 || markIndex >= static_cast<int>(FMarks.size()))
        return nullptr;
    return &FEntries[FInfo[markIndex].Entry];
}

TDxccEntry TDxccTable::Entry(int markIndex) const
{
    if (const TDxccEntry *e = EntryOf(markIndex))
        return *e;
    // Unlike EntryOf, a bad index is reported here, and the caller gets a default entry instead of
    // null.
    Message(QStringLiteral("Entry: index out of range: ") + QString::number(markIndex));
    return {};
}

bool TDxccTable::IsValidOn(int markIndex, QStringView date) const
{
    if (const TDxccEntry *e = EntryOf(markIndex))
        return EntryValidOn(*e, date);
    // A bad index counts as not valid, even for the date "*", and is reported.
    Message(QStringLiteral("IsValidOn: index out of range: ") + QString::number(markIndex));
    return false;
}

int TDxccTable::Weight(int markIndex) const
{
    // A bad index gives 0 without a message, a weight that no mark in the tree has.
    if (markIndex < 0 || markIndex >= static_cast<int>(FInfo.size()))
        return 0;
    return FInfo[markIndex].Weight;
}
