#pragma once
// One country table ("country.tab" or "country_del.tab") in memory: marks
// (small prefix patterns) pointing at entries (one per distinct data text),
// and the search for the best mark of a lookup key on a date.
//
// Line format: marks separated by spaces, "|", then the data fields
//   Name|Cont|Utc|Lat|Long|Itu|Waz|DefAdif|Extra|From-To=Adif
// Mark syntax: a leading "=" makes the mark exact (it must equal the whole
// key); otherwise it matches the beginning of the key position by position,
// "#" a digit, "?" and "%" any character, "[..]" a class of characters and
// ranges "a-b", anything else itself.
//
// A table is loaded once and never changed afterwards, so any number of
// threads may search one table at the same time without a lock.
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

struct TDxccEntry
{
    // What a lookup reads, first in the entry: where each output ends, the
    // number, and the outputs one after another (Name, Cont, Utc, Lat,
    // Long, Itu, Waz) in the entry itself when they fit, else only in
    // Outputs. A lookup copies them all from one block.
    enum : int { OutName, OutCont, OutUtc, OutLat, OutLong, OutItu, OutWaz, OutCount };
    static constexpr int InlineOutputs = 52;
    uint16_t OutputEnds[OutCount] = {};
    bool AdifIsNumber = false;   // false: Adif is no whole number
    bool NoDxcc = false;         // Name contains "no DXCC"
    int AdifNumber = 0;          // Adif as a whole number
    char16_t OutputChars[InlineOutputs] = {};
    QString Outputs;
    QStringView Output(int which) const
    {
        const int begin = which == 0 ? 0 : OutputEnds[which - 1];
        const int length = OutputEnds[which] - begin;
        return OutputEnds[OutCount - 1] <= InlineOutputs ? QStringView(OutputChars + begin, length)
                                                         : QStringView(Outputs).mid(begin, length);
    }

    QString Name;
    QString Cont; // upper-cased when parsed
    QString Utc;
    QString Lat;
    QString Long;
    QString Itu;
    QString Waz;
    QString DefAdif;
    QString Extra;
    QString ValidFrom; // "1945/01/01" when the line names no start
    QString ValidTo;   // "2050/01/01" when the line names no end
    QString Adif;
    QString Data; // the first 250 characters of the data text
};

struct TMark
{
    QString Mark;    // the pattern as written, at most 40 characters
    QString SortKey; // the mark without a leading "=", collated
    int EntryIndex = -1;
};
using TMarkArray = std::vector<TMark>;

// Date texts are "yyyy/mm/dd"; "*" is valid on every date, "!" on none.
bool EntryValidOn(const TDxccEntry &entry, QStringView date);

// Collation value of one character: wildcard and class characters sort
// after every letter and digit.
char16_t DxccCollate(char16_t c);
QString DxccSortKey(QStringView text);

class TDxccTable
{
public:
    // Match modes of Find.
    enum : int {
        ModeAny = 0,          // every matching mark
        ModeWholeKey = 1,     // marks whose weight equals the key's length
        ModeWholeNoExact = 2, // the same without exact marks
    };

    TDxccTable();
    ~TDxccTable();
    TDxccTable(const TDxccTable &) = delete;
    TDxccTable &operator=(const TDxccTable &) = delete;

    // Replaces the content. A missing file leaves the table empty, sends
    // "file not found: " + name and clears Loaded.
    void LoadFromFile(const QString &fileName);
    // Parses the rest of the stream.
    void LoadFromStream(QIODevice &stream);
    // Parses the text of a file read (and checked) elsewhere.
    void LoadFromData(const QString &fileName, const QByteArray &bytes);

    // Index of the best mark for the key on the date, -1 when none. Only
    // marks whose text begins with the key's first character take part;
    // an exact mark wins, else the one with most positions, else the one
    // holding a literal at the first position where only the other holds a
    // wildcard, else the first in sort order (file order for equal marks).
    int Find(QStringView key, QStringView date, int mode) const;
    // The entry of the mark Find chooses, without a copy; null when none.
    const TDxccEntry *FindEntry(QStringView key, QStringView date, int mode) const;
    // A copy of the mark's entry; an empty entry for an index out of range.
    TDxccEntry Entry(int markIndex) const;
    bool IsValidOn(int markIndex, QStringView date) const;
    // The mark's entry without a copy; null for an index out of range.
    const TDxccEntry *EntryOf(int markIndex) const;

    const TMarkArray &Marks() const { return FMarks; }
    const std::vector<TDxccEntry> &Entries() const { return FEntries; }
    bool Loaded() const { return FLoaded; }
    const QString &FileName() const { return FFileName; }
    // Number of pattern positions of a mark (a class is one, "=" none).
    int Weight(int markIndex) const;

    // Optional sink for diagnostic texts; unset drops them.
    std::function<void(const QString &text)> OnMessage;

private:
    // One pattern position.
    struct TPos
    {
        enum : uint8_t { Literal, Digit, Any, Class } Kind = Literal;
        char16_t Ch = 0;    // Literal
        int ClassIndex = -1; // Class: index into FClasses
        bool IsWildcard() const { return Kind != Literal; }
    };
    struct TClass
    {
        int Begin = 0, End = 0; // into FRanges
        QString Text;           // as written, to share equal classes
    };
    struct TRange
    {
        char16_t Lo, Hi;
    };
    // Per sorted mark, what a lookup needs without touching the texts.
    struct TMarkInfo
    {
        int Entry = -1;
        int PosBegin = 0;    // into FPositions
        uint16_t PosCount = 0; // an exact mark has one literal per character
        uint16_t Weight = 0;
        bool Exact = false;
        uint16_t KeyLength = 0; // of SortKey
        char16_t Key0 = 0, Key1 = 0;
    };
    // What the search needs of one mark, copied beside the tree node or
    // exact text it belongs to, so that a lookup reads no scattered rows.
    // No member initialisers: a lookup's candidate array on the stack is
    // left unfilled until used.
    struct TEnd
    {
        int Mark;
        int Entry;
        uint8_t Weight;
        uint8_t Exact;
        uint8_t KeyLength;
        uint8_t Unused;
        char16_t Key0, Key1;
    };
    static_assert(sizeof(TEnd) == 16, "four words in the packed tree");
    static constexpr int EndWords = sizeof(TEnd) / 4;
    // An exact mark keeps only these; the rest follows from its text.
    static constexpr int ExactEndWords = 2;
    // An entry's validity as yyyymmdd, 0 when not in the usual form, in a
    // small array of its own: spares the search a look at the texts.
    struct TDates
    {
        uint32_t From, To;
    };
    struct TCandidate;
    class TCandidates;

    void Clear();
    void Parse(const QByteArray &bytes);
    void ParseLine(QStringView line);
    int EntryIndexFor(const QString &data);
    void AddMark(const QString &mark, int entryIndex);
    void Finish();
    void ParsePattern(QStringView pattern, std::vector<TPos> &out);
    void BuildIndex(const std::vector<std::vector<TPos>> &patterns);
    void Collect(uint32_t node, int depth, QStringView key, TCandidates &out) const;
    void CollectExact(QStringView key, TCandidates &out) const;
    bool PosMatches(const TPos &pos, char16_t c) const;
    bool SamePos(const TPos &a, const TPos &b) const;
    // a wins over b of the same weight.
    bool MoreSpecific(const TEnd &a, const TEnd &b) const;
    // The best mark's facts; false when none.
    bool FindEnd(QStringView key, QStringView date, int mode, TEnd &best) const;
    // May a mark match a key beginning with the two characters?
    bool MayBegin(char16_t c0, char16_t c1) const
    {
        return c0 >= 128 || c1 >= 128 || (FPairs[c0 * 2 + c1 / 64] >> (c1 % 64) & 1);
    }
    void Message(const QString &text) const;

    TMarkArray FMarks;
    std::vector<TDxccEntry> FEntries;
    QHash<QString, int> DataIndex; // first 250 characters of a data text -> entry
    bool FLoaded = false;
    QString FFileName;

    std::vector<TMarkInfo> FInfo;
    std::vector<TPos> FPositions;
    std::vector<TClass> FClasses;
    std::vector<TRange> FRanges;
    // Prefix tree over the pattern positions of the marks that are not
    // exact, packed node after node into one array of words, each node
    // followed by its edges and its marks; exact marks are found by a
    // hash of their text. A node at word n:
    //   n: literal edge count | Dense | wildcard edge count << 16
    //   n+1: number of marks ending here
    //   the literal characters, two a word, sorted, and the literal
    //   children; or, for a Dense node, one child (0: none) per character
    //   from DenseLo to DenseHi;
    //   per wildcard edge its kind | class << 8 and its child; the TEnds.
    // Nodes with many children and calls' characters only are Dense: one
    // look instead of a search.
    static constexpr uint32_t Dense = 0x8000;
    static constexpr char16_t DenseLo = u'/', DenseHi = u'Z';
    static constexpr uint32_t DenseSpan = DenseHi - DenseLo + 1;
    std::vector<uint32_t> FTrie;
    int FMaxWeight = 0; // of the marks in the tree
    uint32_t FRootByChar[128] = {}; // literal child of the root per ASCII code, 0 none
    // Exact texts, one record each: length | weight << 8, the mark count,
    // the text two characters a word, then mark and entry of each mark in
    // sort order.
    std::vector<uint32_t> FExact;
    struct TExactSlot
    {
        uint32_t Hash = 0;
        uint32_t Record = 0; // +1 into FExact; 0: free
    };
    std::vector<TExactSlot> FExactSlots; // open addressing
    // Exact texts of up to ten characters of calls (letters, digits, "/")
    // as six bits a character: one look finds text and mark together.
    // These texts have no record above unless they have several marks.
    struct TCodeSlot
    {
        uint64_t Code = 0;  // 0: free
        uint32_t Mark = 0;  // or, with More, the word of the text's record
        uint16_t Entry = 0;
        uint8_t Weight = 0;
        uint8_t More = 0;
    };
    std::vector<TCodeSlot> FCodeSlots; // open addressing
    void AddExactRecord(const uint32_t *record, QStringView key, TCandidates &out) const;
    // An exact mark's facts, which follow from the key it equals; mark and
    // entry left to fill.
    static TEnd ExactEnd(QStringView key, uint8_t weight);
    // Two bits per text from its hash: most keys are no exact mark, and
    // this small filter says so without touching the larger slots.
    std::vector<uint64_t> FExactFilter;
    // One bit per pair of ASCII characters that can begin a matching key:
    // a table that knows nothing of a key's beginning is done at once.
    std::vector<uint64_t> FPairs;
    std::vector<TDates> FEntryDates; // per entry
};
