#include "core/DxccTable.h"

#include "core/DxccTextFile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

const int MaxMarksText = 255;
const int MaxMark = 40;
const int MaxData = 250;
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
    if (!validity.contains(u'='))
        validity += u'=' + e.DefAdif;
    const qsizetype eq = validity.indexOf(u'=');
    const QStringView dates = QStringView(validity).left(eq);
    e.Adif = validity.mid(eq + 1);
    const qsizetype dash = dates.indexOf(u'-');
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
    if (text.startsWith(u'='))
        text = text.mid(1);
    QString key(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        key[i] = QChar(DxccCollate(text[i].unicode()));
    return key;
}

bool EntryValidOn(const TDxccEntry &entry, QStringView date)
{
    if (date == u"*")
        return true;
    if (date == u"!")
        return false;
    // Character by character, inline: this runs for every candidate mark.
    auto notAbove = [](QStringView a, QStringView b) {
        return !std::lexicographical_compare(b.utf16(), b.utf16() + b.size(), a.utf16(), a.utf16() + a.size());
    };
    return notAbove(entry.ValidFrom, date) && notAbove(date, entry.ValidTo);
}

// Matching marks of one lookup; a handful normally, so they live on the stack.
// A matching mark with its copy of the mark's facts, which lies beside the
// tree node or exact group it came from: the search reads no scattered rows.
struct TDxccTable::TCandidate
{
    int Mark;
    const TMarkInfo *Info;
    bool operator<(const TCandidate &other) const { return Mark < other.Mark; }
};

class TDxccTable::TCandidates
{
public:
    void Add(int mark, const TMarkInfo *info)
    {
        if (FCount < static_cast<int>(FInline.size()))
            FInline[FCount] = TCandidate{mark, info};
        else {
            if (FMore.empty())
                FMore.assign(FInline.begin(), FInline.end());
            FMore.push_back(TCandidate{mark, info});
        }
        ++FCount;
    }
    TCandidate *begin() { return FMore.empty() ? FInline.data() : FMore.data(); }
    TCandidate *end() { return begin() + FCount; }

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
    FNodes.clear();
    FLitChars.clear();
    FLitChild.clear();
    FWildEdges.clear();
    FEnds.clear();
    FEndInfo.clear();
    FRootByChar.clear();
    FExactMarks.clear();
    FExactInfo.clear();
    FExactGroups.clear();
    FExactSlots.clear();
    FExactText.clear();
    FExactFilter.clear();
}

void TDxccTable::LoadFromFile(const QString &fileName)
{
    FFileName = fileName;
    Clear();
    QFile file(fileName);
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
    Clear();
    Parse(stream.readAll());
}

void TDxccTable::Parse(const QByteArray &bytes)
{
    // Control characters other than the line feed vanish, carriage returns
    // and tabs among them.
    QString text = QString::fromUtf8(bytes);
    text.removeIf([](QChar c) { return c.unicode() < 32 && c.unicode() != u'\n'; });
    for (QStringView line : QStringView(text).tokenize(u'\n'))
        ParseLine(line);
    Finish();
}

void TDxccTable::ParseLine(QStringView line)
{
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return;
    const QStringView marksText = line.left(bar).left(MaxMarksText);
    if (marksText.isEmpty())
        return;
    const QStringView data = line.mid(bar + 1);
    if (data.isEmpty())
        return;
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
    FMarks.push_back(TMark{mark, DxccSortKey(mark), entryIndex});
}

void TDxccTable::ParsePattern(QStringView pattern, std::vector<TPos> &out)
{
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
            const auto same = std::find_if(FClasses.begin(), FClasses.end(),
                                           [&](const TClass &k) { return k.Text == content; });
            if (same != FClasses.end()) {
                pos.ClassIndex = static_cast<int>(same - FClasses.begin());
            } else {
                TClass k;
                k.Begin = static_cast<int>(FRanges.size());
                for (qsizetype j = 0; j < content.size();) {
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
        info.ValidFrom = DateNumber(FEntries[m.EntryIndex].ValidFrom);
        info.ValidTo = DateNumber(FEntries[m.EntryIndex].ValidTo);
        info.KeyLength = static_cast<uint16_t>(m.SortKey.size());
        info.Key0 = m.SortKey.isEmpty() ? 0 : m.SortKey[0].unicode();
        info.Key1 = m.SortKey.size() < 2 ? 0 : m.SortKey[1].unicode();
    }
    BuildIndex(patterns);
    FLoaded = true;
}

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
    std::vector<TBuildNode> nodes(1);
    std::vector<int> exact;
    for (size_t m = 0; m < patterns.size(); ++m) {
        if (FInfo[m].Exact) {
            exact.push_back(static_cast<int>(m));
            continue;
        }
        int node = 0;
        for (const TPos &pos : patterns[m]) {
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
    }

    FNodes.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        TBuildNode &b = nodes[i];
        TNode &n = FNodes[i];
        std::sort(b.Lit.begin(), b.Lit.end());
        n.LitBegin = static_cast<int>(FLitChars.size());
        for (const auto &[c, child] : b.Lit) {
            FLitChars.push_back(c);
            FLitChild.push_back(child);
        }
        n.LitEnd = static_cast<int>(FLitChars.size());
        n.WildBegin = static_cast<int>(FWildEdges.size());
        for (const auto &[pos, child] : b.Wild)
            FWildEdges.push_back(TWildEdge{pos, child});
        n.WildEnd = static_cast<int>(FWildEdges.size());
        n.EndBegin = static_cast<int>(FEnds.size());
        FEnds.insert(FEnds.end(), b.Ends.begin(), b.Ends.end());
        for (int m : b.Ends)
            FEndInfo.push_back(FInfo[m]);
        n.EndEnd = static_cast<int>(FEnds.size());
    }
    FRootByChar.assign(128, -1);
    for (const auto &[c, child] : nodes[0].Lit)
        if (c < 128)
            FRootByChar[c] = child;

    // Exact marks grouped by text (stable, so each group keeps sort order).
    auto text = [this](int m) { return QStringView(FMarks[m].Mark).mid(1); };
    std::stable_sort(exact.begin(), exact.end(), [&](int a, int b) { return text(a) < text(b); });
    FExactMarks = exact;
    for (int m : exact)
        FExactInfo.push_back(FInfo[m]);
    for (size_t i = 0; i < exact.size(); ++i)
        if (i == 0 || text(exact[i]) != text(exact[i - 1]))
            FExactGroups.push_back({static_cast<int>(i), static_cast<int>(i)});
        else
            FExactGroups.back().End = static_cast<int>(i);
    for (TExactGroup &g : FExactGroups) {
        ++g.End;
        const QStringView t = text(FExactMarks[g.Begin]);
        g.TextBegin = static_cast<int>(FExactText.size());
        g.TextLength = static_cast<int>(t.size());
        FExactText.insert(FExactText.end(), t.utf16(), t.utf16() + t.size());
    }
    size_t slotCount = 16;
    while (slotCount < FExactGroups.size() * 2)
        slotCount *= 2;
    FExactSlots.assign(slotCount, TExactSlot());
    FExactFilter.assign(65536 / 64, 0);
    for (size_t g = 0; g < FExactGroups.size(); ++g) {
        const uint32_t hash = static_cast<uint32_t>(qHash(text(FExactMarks[FExactGroups[g].Begin])));
        size_t at = hash & (slotCount - 1);
        while (FExactSlots[at].Group >= 0)
            at = (at + 1) & (slotCount - 1);
        FExactSlots[at] = TExactSlot{hash, static_cast<int>(g)};
        const uint32_t bit = hash >> 16;
        FExactFilter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
}

void TDxccTable::CollectExact(QStringView key, TCandidates &out) const
{
    if (FExactGroups.empty())
        return;
    const uint32_t hash = static_cast<uint32_t>(qHash(key));
    const uint32_t bit = hash >> 16;
    if (!(FExactFilter[bit / 64] & (uint64_t(1) << (bit % 64))))
        return;
    const size_t mask = FExactSlots.size() - 1;
    for (size_t at = hash & mask; FExactSlots[at].Group >= 0; at = (at + 1) & mask) {
        if (FExactSlots[at].Hash != hash)
            continue;
        const TExactGroup &g = FExactGroups[FExactSlots[at].Group];
        if (g.TextLength == key.size() &&
            std::equal(key.utf16(), key.utf16() + key.size(), FExactText.data() + g.TextBegin)) {
            for (int i = g.Begin; i < g.End; ++i)
                out.Add(FExactMarks[i], &FExactInfo[i]);
            return;
        }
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

// Every mark whose pattern matches the key, found by walking the tree.
void TDxccTable::Collect(int node, int depth, QStringView key, TCandidates &out) const
{
    const TNode &n = FNodes[node];
    for (int i = n.EndBegin; i < n.EndEnd; ++i)
        out.Add(FEnds[i], &FEndInfo[i]);
    if (depth == key.size())
        return;
    const char16_t c = key[depth].unicode();
    int child = -1;
    if (node == 0 && c < 128) {
        child = FRootByChar[c];
    } else {
        const char16_t *first = FLitChars.data() + n.LitBegin;
        const char16_t *last = FLitChars.data() + n.LitEnd;
        const char16_t *at = std::lower_bound(first, last, c);
        if (at != last && *at == c)
            child = FLitChild[n.LitBegin + (at - first)];
    }
    if (child >= 0)
        Collect(child, depth + 1, key, out);
    // A mark that begins with a wildcard lies in no range a key can search
    // unless the key itself begins with a pattern character.
    if (node == 0 && DxccCollate(c) < 121)
        return;
    for (int i = n.WildBegin; i < n.WildEnd; ++i)
        if (PosMatches(FWildEdges[i].Pos, c))
            Collect(FWildEdges[i].Child, depth + 1, key, out);
}

bool TDxccTable::MoreSpecific(const TMarkInfo &ia, const TMarkInfo &ib) const
{
    if (ia.Exact && !ib.Exact)
        return true;
    const int n = std::min(ia.PosCount, ib.PosCount);
    for (int i = 0; i < n; ++i) {
        const bool wa = FPositions[ia.PosBegin + i].IsWildcard();
        const bool wb = FPositions[ib.PosBegin + i].IsWildcard();
        if (wa != wb)
            return !wa;
    }
    return false;
}

int TDxccTable::Find(QStringView key, QStringView date, int mode) const
{
    if (key.isEmpty() || FMarks.empty())
        return -1;
    TCandidates candidates;
    Collect(0, 0, key, candidates);
    CollectExact(key, candidates);
    std::sort(candidates.begin(), candidates.end());

    const qsizetype length = key.size();
    const char16_t c0 = DxccCollate(key[0].unicode());
    const char16_t c1 = length >= 2 ? DxccCollate(key[1].unicode()) : 0;
    int best = -1;
    const TMarkInfo *bestInfo = nullptr;
    bool exact = false;
    const uint32_t day = DateNumber(date);

    auto consider = [&](int m, const TMarkInfo &info) {
        const bool valid = day && info.ValidFrom && info.ValidTo
                               ? info.ValidFrom <= day && day <= info.ValidTo
                               : EntryValidOn(FEntries[info.Entry], date);
        if (!valid)
            return;
        if (mode == ModeWholeNoExact && info.Exact)
            return;
        if (mode != ModeAny && info.Weight != length)
            return;
        if (info.Exact) {
            best = m;
            bestInfo = &info;
            exact = true;
        } else if (best < 0 || bestInfo->Weight < info.Weight ||
                   (bestInfo->Weight == info.Weight && MoreSpecific(info, *bestInfo))) {
            best = m;
            bestInfo = &info;
        }
    };
    // The three ranges of sort keys searched, in this order: keys beginning
    // with the key's first two characters; keys beginning with its first
    // character and a pattern character; keys beginning with its first
    // character. Each range also takes the one key just above its prefix.
    auto inTwo = [&](const TMarkInfo &i) {
        return i.Key0 == c0 && i.KeyLength >= 2 && (i.Key1 == c1 || (i.KeyLength == 2 && i.Key1 == c1 + 1));
    };
    auto inPattern = [&](const TMarkInfo &i) {
        return i.Key0 == c0 && i.KeyLength >= 2 &&
               ((i.Key1 >= 122 && i.Key1 <= 126) || (i.KeyLength == 2 && i.Key1 == 127));
    };
    auto inOne = [&](const TMarkInfo &i) { return i.Key0 == c0 || (i.KeyLength == 1 && i.Key0 == c0 + 1); };
    auto scan = [&](auto inRange) {
        for (const TCandidate &c : candidates) {
            if (!inRange(*c.Info))
                continue;
            consider(c.Mark, *c.Info);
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
    if (length == 1 || best < 0)
        scan(inOne);
    return best;
}

const TDxccEntry *TDxccTable::EntryOf(int markIndex) const
{
    if (markIndex < 0 || markIndex >= static_cast<int>(FMarks.size()))
        return nullptr;
    return &FEntries[FInfo[markIndex].Entry];
}

TDxccEntry TDxccTable::Entry(int markIndex) const
{
    if (const TDxccEntry *e = EntryOf(markIndex))
        return *e;
    Message(QStringLiteral("Entry: index out of range: ") + QString::number(markIndex));
    return {};
}

bool TDxccTable::IsValidOn(int markIndex, QStringView date) const
{
    if (const TDxccEntry *e = EntryOf(markIndex))
        return EntryValidOn(*e, date);
    Message(QStringLiteral("IsValidOn: index out of range: ") + QString::number(markIndex));
    return false;
}

int TDxccTable::Weight(int markIndex) const
{
    if (markIndex < 0 || markIndex >= static_cast<int>(FInfo.size()))
        return 0;
    return FInfo[markIndex].Weight;
}
