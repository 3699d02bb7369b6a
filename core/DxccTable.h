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

    // Kept beside the texts so that a lookup parses nothing.
    int AdifNumber = 0;          // Adif as a whole number
    bool AdifIsNumber = false;   // false: Adif is no whole number
    bool NoDxcc = false;         // Name contains "no DXCC"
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
        // The entry's validity as yyyymmdd, 0 when not in the usual form;
        // spares the search a look at the texts.
        uint32_t ValidFrom = 0, ValidTo = 0;
    };
    // Prefix tree over the pattern positions of the marks that are not
    // exact, in flat arrays; exact marks are found by a hash of their text.
    struct TNode
    {
        int LitBegin = 0, LitEnd = 0;   // into FLitChars / FLitChild, sorted
        int WildBegin = 0, WildEnd = 0; // into FWildEdges
        int EndBegin = 0, EndEnd = 0;   // marks ending here, into FEnds
    };
    struct TExactGroup
    {
        int Begin = 0, End = 0; // into FExactMarks: marks of one text, in order
        int TextBegin = 0, TextLength = 0; // into FExactText
    };
    struct TExactSlot
    {
        uint32_t Hash = 0;
        int Group = -1; // -1: free
    };
    struct TWildEdge
    {
        TPos Pos;
        int Child = 0;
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
    void Collect(int node, int depth, QStringView key, TCandidates &out) const;
    void CollectExact(QStringView key, TCandidates &out) const;
    bool PosMatches(const TPos &pos, char16_t c) const;
    bool SamePos(const TPos &a, const TPos &b) const;
    // a wins over b of the same weight.
    bool MoreSpecific(const TMarkInfo &a, const TMarkInfo &b) const;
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
    std::vector<TNode> FNodes;
    std::vector<char16_t> FLitChars;
    std::vector<int> FLitChild;
    std::vector<TWildEdge> FWildEdges;
    std::vector<int> FEnds;
    std::vector<TMarkInfo> FEndInfo; // FInfo of each of FEnds, beside one another
    std::vector<int> FRootByChar; // literal child of the root per ASCII code, -1 none
    std::vector<int> FExactMarks;
    std::vector<TMarkInfo> FExactInfo; // FInfo of each of FExactMarks
    std::vector<TExactGroup> FExactGroups;
    std::vector<char16_t> FExactText; // the groups' texts one after another
    std::vector<TExactSlot> FExactSlots; // open addressing over FExactGroups
    // One bit per hash value's upper 16 bits: most keys are no exact mark,
    // and this small filter says so without touching the larger slots.
    std::vector<uint64_t> FExactFilter;
};
