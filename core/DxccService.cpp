#include "core/DxccService.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/DxccResolver.h"
#include "core/DxccSuffixRules.h"
#include "core/DxccFileCheck.h"
#include "core/DxccTable.h"
#include "core/DxccTextFile.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const int MaxKey = 40;
const int USStatesRows = 60;
const QString Source = QStringLiteral("DXCC");

// Shared by every service, so that a generation number names one state of
// one service only.
std::atomic<quint64> NextGeneration{1};

// The text into the output, reusing its room: assigning the QString itself
// would share the table's text and count references to it on every
// lookup, from every thread.
void CopyText(QString &out, QStringView text)
{
    // Most lookups write texts as long as the ones the outputs hold: the
    // room is there and only the characters change. (resize is kept for
    // the empty text, where it also turns a null output into an empty one.)
    if (text.isEmpty() || out.size() != text.size() || !out.isDetached())
        out.resize(text.size());
    // The texts are short: a plain loop beats a call to memmove.
    if (text.isEmpty())
        return;
    QChar *into = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        into[i] = text[i];
}

// Constant-initialised, so it exists before any other code runs.
constinit TDxccService Instance;

// "yyyy/mm/dd" into the buffer, without touching the heap. Calls on one
// thread mostly ask for the same day, whose text is kept.
QStringView FormatDate(const QDate &date, char16_t (&buffer)[24])
{
    thread_local qint64 lastDay = std::numeric_limits<qint64>::min();
    thread_local char16_t lastText[24];
    thread_local int lastLength = 0;
    const qint64 julian = date.toJulianDay();
    if (julian == lastDay) {
        std::copy(lastText, lastText + lastLength, buffer);
        return QStringView(buffer, lastLength);
    }
    int y = 0, month = 0, day = 0;
    date.getDate(&y, &month, &day);
    int pos = 0;
    long long year = y;
    if (year < 0) {
        buffer[pos++] = u'-';
        year = -year;
    }
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + year % 10);
        year /= 10;
    } while (year > 0);
    while (n > 0)
        buffer[pos++] = digits[--n];
    for (int part : {month, day}) {
        buffer[pos++] = u'/';
        buffer[pos++] = static_cast<char16_t>(u'0' + part / 10 % 10);
        buffer[pos++] = static_cast<char16_t>(u'0' + part % 10);
    }
    lastDay = julian;
    lastLength = pos;
    std::copy(buffer, buffer + pos, lastText);
    return QStringView(buffer, pos);
}

std::vector<TUSStates> LoadUSStates(const QString &fileName, int &linesRead)
{
    linesRead = 0;
    if (!QFile::exists(fileName))
        return {};
    std::vector<TUSStates> rows(USStatesRows);
    for (const QString &line : ReadDxccTextLines(fileName)) {
        if (linesRead == USStatesRows)
            break;
        const QList<QStringView> f = QStringView(line).split(u'|');
        if (f.size() < 10)
            continue; // a short line is no state
        TUSStates &row = rows[linesRead++];
        row.Tag = f[0].left(10).toString();
        row.Name = f[1].left(30).toString();
        row.State = f[2].left(3).toString();
        row.Cont = f[3].left(2).toString();
        const QStringView utc = f[4].contains(u'+') ? f[4].mid(1) : f[4];
        row.Utc = utc.left(5).toString();
        row.Itu = f[5].left(2).toString();
        row.Waz = f[6].left(2).toString();
        row.Lat = f[7].left(10).toString();
        row.Long = f[8].left(10).toString();
        bool ok = false;
        row.Adif = f[9].trimmed().toInt(&ok);
        if (!ok)
            row.Adif = 0; // a number that cannot be read refines nothing
    }
    return rows;
}

QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

} // namespace

TDxccService *DxccService = &Instance;

// What one load of the country files gives; never changed once built.
struct TDxccService::TTables
{
    TDxccTable Table;
    TDxccTable DelTable;
    TDxccSuffixRules SuffixRules;
    TDxccResolver Resolver{&Table, &DelTable, &SuffixRules};
    QStringList AmbiguousList;
    std::vector<TUSStates> USStates;
    // Of the checks the two tables passed; 0 for an empty table.
    int CountryEntities = 0;
    int DeletedEntities = 0;
};

// What one SetRefArrays gives; never changed once built.
struct TDxccService::TRefs
{
    TDXCCRefArray RefArray;
    TDXCCDelArray DelArray;
    QHash<QString, int> AdifByPfx; // first row of each prefix
    QString DeletedSql;
};

QString DxccDateText(const QDate &date)
{
    char16_t buffer[24];
    return FormatDate(date, buffer).toString();
}

bool TDxccService::IsUsEntity(int adif)
{
    switch (adif) {
    case 6: case 9: case 103: case 110: case 166: case 202: case 285: case 291:
        return true;
    default:
        return false;
    }
}

TDxccService::~TDxccService() = default;

// A thread's copies of the pointers, with the generation they belong to.
struct TDxccService::TSnapshot
{
    const TDxccService *Owner = nullptr;
    quint64 Generation = 0;
    std::shared_ptr<const TTables> Tables;
    std::shared_ptr<const TRefs> Refs;
};

void TDxccService::NewGeneration()
{
    FGeneration.store(NextGeneration.fetch_add(1, std::memory_order_relaxed), std::memory_order_release);
}

const TDxccService::TSnapshot &TDxccService::ThreadSnapshot()
{
    thread_local TSnapshot snapshot;
    const quint64 generation = FGeneration.load(std::memory_order_acquire);
    if (snapshot.Owner != this || snapshot.Generation != generation) {
        const std::lock_guard<std::mutex> guard(ServiceLock);
        snapshot.Owner = this;
        snapshot.Generation = FGeneration.load(std::memory_order_relaxed);
        snapshot.Tables = FTables;
        snapshot.Refs = FRefs;
    }
    return snapshot;
}

std::shared_ptr<const TDxccService::TTables> TDxccService::CurrentTables()
{
    const std::lock_guard<std::mutex> guard(ServiceLock);
    return FTables;
}

std::shared_ptr<const TDxccService::TRefs> TDxccService::CurrentRefs()
{
    const std::lock_guard<std::mutex> guard(ServiceLock);
    return FRefs;
}

namespace {

// A small list that is missing or cannot be read is named; it stays empty.
void NoteUnreadable(const QString &fileName, QStringList &problems)
{
    QFile file(fileName);
    TDxccFileCheck check;
    check.FileName = fileName;
    if (!file.exists())
        check.Problem = QStringLiteral("is missing");
    else if (!file.open(QIODevice::ReadOnly))
        check.Problem = QStringLiteral("cannot be read: ") + file.errorString();
    if (!check.Passed())
        problems.append(check.Text());
}

} // namespace

std::shared_ptr<const TDxccService::TTables> TDxccService::BuildTables(const QString &folder, const TTables *inUse,
                                                                      QStringList &problems, bool &refused)
{
    const QString dir = WithSeparator(folder);
    auto tables = std::make_shared<TTables>();
    refused = false;
    // Each country table is checked on the very text it is then built from.
    auto loadChecked = [&](TDxccTable &table, const QString &name, int inUseEntities, int &entities) {
        const QString fileName = dir + name;
        QByteArray bytes;
        TDxccFileCheck check;
        if (ReadCountryTableFile(fileName, bytes, check))
            check = CheckCountryTableText(fileName, bytes, CountryTableNeedsEntities(fileName), inUseEntities);
        if (check.Passed()) {
            table.LoadFromData(fileName, bytes);
            entities = check.Entities;
            return;
        }
        problems.append(check.Text());
        // A missing file empties the table; a damaged one is refused.
        if (!check.Missing)
            refused = true;
    };
    loadChecked(tables->Table, QStringLiteral("country.tab"), inUse ? inUse->CountryEntities : 0,
                tables->CountryEntities);
    loadChecked(tables->DelTable, QStringLiteral("country_del.tab"), inUse ? inUse->DeletedEntities : 0,
                tables->DeletedEntities);
    for (const char *name : {"exceptions.tab", "ambiguous.tab", "us_states.tab"})
        NoteUnreadable(dir + QLatin1String(name), problems);
    tables->SuffixRules.LoadIgnoredSuffixes(dir + QStringLiteral("exceptions.tab"));
    tables->AmbiguousList = ReadDxccTextLines(dir + QStringLiteral("ambiguous.tab"));
    int states = 0;
    tables->USStates = LoadUSStates(dir + QStringLiteral("us_states.tab"), states);
    if (QFile::exists(dir + QStringLiteral("us_states.tab")) && DebugLevel.load() >= 1)
        ConsoleWriteLine(QString::number(states) + QStringLiteral(" us states loaded"));
    return tables;
}

QStringList TDxccService::LoadCountryFiles(const QString &folder)
{
    return ReloadCountryFiles(folder);
}

QStringList TDxccService::ReloadCountryFiles(const QString &folder)
{
    std::shared_ptr<const TTables> inUse = CurrentTables();
    QStringList problems;
    bool refused = false;
    std::shared_ptr<const TTables> tables = BuildTables(folder, inUse.get(), problems, refused);
    // A damaged file never replaces a set that resolves calls.
    if (refused && inUse && (inUse->Table.Loaded() || inUse->DelTable.Loaded())) {
        problems.append(QStringLiteral("The country data in use stays in force."));
        return problems;
    }
    {
        const std::lock_guard<std::mutex> guard(ServiceLock);
        FTables.swap(tables);
        NewGeneration();
    }
    // The previous set is freed here, outside the lock, once the last
    // lookup still using it has let it go.
    return problems;
}

bool TDxccService::HasCountryData()
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    return tables && (tables->CountryEntities > 0 || tables->DeletedEntities > 0);
}

void TDxccService::SetRefArrays(const TDXCCRefArray &refArray, const TDXCCDelArray &delArray)
{
    auto refs = std::make_shared<TRefs>();
    refs->RefArray = refArray;
    refs->DelArray = delArray;
    for (const TDXCCRef &row : refArray)
        if (!refs->AdifByPfx.contains(row.pref))
            refs->AdifByPfx.insert(row.pref, row.adif);
    if (delArray.empty()) {
        refs->DeletedSql = QStringLiteral("(1=1)");
    } else {
        QStringList numbers;
        for (int adif : delArray)
            numbers.append(QString::number(adif));
        refs->DeletedSql = QStringLiteral("(adif not in (") + numbers.join(u',') + QStringLiteral("))");
    }
    std::shared_ptr<const TRefs> old = std::move(refs);
    const std::lock_guard<std::mutex> guard(ServiceLock);
    FRefs.swap(old);
    NewGeneration();
}

QStringView TDxccService::EffectiveKey(const TTables &tables, const QString &call, QStringView date,
                                      QString &store) const
{
    try {
        return tables.Resolver.ResolveKey(call, date, store);
    } catch (const std::exception &e) {
        LogException(Source, JoinViews({u"EffectiveCall call=", call, u" date=", date}), &e);
        throw;
    } catch (...) {
        LogException(Source, JoinViews({u"EffectiveCall call=", call, u" date=", date}),
                     nullptr);
        throw;
    }
}

quint16 TDxccService::IdCountry(const QString &call, const QString &state, const QDate &date, QString &prefix,
                                QString &cont, QString &name, QString &waz, QString &utc, QString &itu,
                                QString &lat, QString &longit)
{
    char16_t buffer[24];
    return IdCountry(call, state, FormatDate(date, buffer), prefix, cont, name, waz, utc, itu, lat, longit);
}

// What one lookup found, kept as a pointer and numbers into the tables and
// rows of one generation; Apply writes the outputs from it in the lookup's
// own order.
struct TDxccAnswer
{
    enum TPrefix : quint8 {
        pUntouched, // no whole number: the prefix stays as it is (or "!")
        pNoDxcc,    // "#"
        pUnknown,   // "!"
        pRow,       // the reference row's prefix
        pClear,     // no reference row for the number
    };
    const TDxccEntry *Entry = nullptr;
    quint16 Adif = 0;
    qint8 State = -1; // the row of the US states that refined the answer, -1 none
    bool NotDeleted = false; // "!" first: the entity came from the current table
    TPrefix Prefix = pUntouched;
    bool Memo = true; // false: the lookup did more than write its outputs

    // states and rows: those of the generation the answer was found in; the
    // rows are there whenever Prefix is pRow.
    void Apply(const std::vector<TUSStates> &states, const TDXCCRefArray *rows, QString &prefix, QString &cont,
               QString &name, QString &waz, QString &utc, QString &itu, QString &lat, QString &longit) const
    {
        if (NotDeleted)
            CopyText(prefix, u"!");
        if (!Entry)
            return;
        CopyText(name, Entry->Output(TDxccEntry::OutName));
        CopyText(itu, Entry->Output(TDxccEntry::OutItu));
        CopyText(waz, Entry->Output(TDxccEntry::OutWaz));
        CopyText(utc, Entry->Output(TDxccEntry::OutUtc));
        CopyText(lat, Entry->Output(TDxccEntry::OutLat));
        CopyText(longit, Entry->Output(TDxccEntry::OutLong));
        CopyText(cont, Entry->Output(TDxccEntry::OutCont));
        if (State >= 0) {
            const TUSStates &row = states[static_cast<size_t>(State)];
            CopyText(name, row.Name);
            CopyText(lat, row.Lat);
            CopyText(longit, row.Long);
            CopyText(waz, row.Waz);
            CopyText(itu, row.Itu);
            CopyText(utc, row.Utc);
            CopyText(cont, row.Cont);
        }
        switch (Prefix) {
        case pUntouched: break;
        case pNoDxcc: CopyText(prefix, u"#"); break;
        case pUnknown: CopyText(prefix, u"!"); break;
        case pRow: CopyText(prefix, (*rows)[Adif].pref); break;
        case pClear: prefix.clear(); break;
        }
    }
};

static_assert(USStatesRows <= 127, "a row of the US states fits the answer's number");

namespace {

// Recent answers of one thread, direct-mapped by a hash of call, state and
// date: spot floods ask for the same calls again and again. Valid for one
// generation of one service only. The texts are kept as Latin-1, so that
// one entry fills one cache line; other texts are not remembered.
// An answer is remembered only when its texts come a second time within
// the last few thousand lookups: a call seen once (most calls of a log
// being checked) costs one bit of a small filter, not a line of the memo.
struct TAnswerMemo
{
    static constexpr int Slots = 2048;
    static constexpr int SeenBits = 1 << 16;
    static constexpr int SeenWindow = 16384; // marks before the filter starts afresh
    static constexpr int MaxCall = 20, MaxState = 6, MaxDate = 12;
    struct alignas(64) TEntry
    {
        quint8 CallLength = 0, StateLength = 0, DateLength = 0; // CallLength 0: free
        char Call[MaxCall], State[MaxState], Date[MaxDate];
        TDxccAnswer Answer;
    };
    static_assert(sizeof(TEntry) == 64, "one entry, one cache line");
    const void *Owner = nullptr;
    quint64 Generation = 0;
    TEntry Entries[Slots];
    quint64 Seen[SeenBits / 64] = {};
    int SeenMarks = 0;

    // The slot of the three texts and their bit in the filter; false when
    // they cannot be remembered.
    static bool Slot(QStringView call, QStringView state, QStringView date, size_t &slot, quint32 &seen)
    {
        if (call.isEmpty() || call.size() > MaxCall || state.size() > MaxState || date.size() > MaxDate)
            return false;
        quint64 h = 14695981039346656037ull;
        quint64 high = 0; // any bit of the upper byte of a character
        const auto mix = [&](QStringView text) {
            // Four characters at a time.
            const char16_t *p = text.utf16();
            qsizetype n = text.size();
            for (; n >= 4; n -= 4, p += 4) {
                quint64 w;
                std::memcpy(&w, p, sizeof w);
                high |= w;
                h = (h ^ w) * 1099511628211ull;
            }
            quint64 w = 0;
            if (n > 0) // an empty view may have no data at all
                std::memcpy(&w, p, static_cast<size_t>(n) * sizeof(char16_t));
            high |= w;
            h = (h ^ w ^ (quint64(text.size()) << 56)) * 1099511628211ull;
        };
        mix(call);
        mix(state);
        mix(date);
        if (high & 0xff00ff00ff00ff00ull)
            return false;
        slot = (h ^ (h >> 29) ^ (h >> 47)) % Slots;
        seen = static_cast<quint32>(h >> 40) % SeenBits;
        return true;
    }
    // Were the texts of the bit seen lately? Marks them seen.
    bool SeenBefore(quint32 bit)
    {
        quint64 &word = Seen[bit / 64];
        const quint64 mask = quint64(1) << (bit % 64);
        if (word & mask)
            return true;
        if (++SeenMarks > SeenWindow) {
            std::fill(std::begin(Seen), std::end(Seen), 0);
            SeenMarks = 1;
        }
        word |= mask;
        return false;
    }
    static bool Same(const char *stored, quint8 length, QStringView text)
    {
        if (length != text.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (static_cast<char16_t>(static_cast<unsigned char>(stored[i])) != text[i].unicode())
                return false;
        return true;
    }
    // Slot has checked that the text fits.
    template <size_t N>
    static void Keep(char (&into)[N], quint8 &length, QStringView text)
    {
        const qsizetype n = std::min<qsizetype>(text.size(), N);
        length = static_cast<quint8>(n);
        for (qsizetype i = 0; i < n; ++i)
            into[i] = static_cast<char>(text[i].unicode());
    }
    static bool Holds(const TEntry &e, QStringView call, QStringView state, QStringView date)
    {
        return e.CallLength != 0 && Same(e.Call, e.CallLength, call) && Same(e.State, e.StateLength, state)
               && Same(e.Date, e.DateLength, date);
    }
    static void Store(TEntry &e, QStringView call, QStringView state, QStringView date, const TDxccAnswer &answer)
    {
        Keep(e.Call, e.CallLength, call);
        Keep(e.State, e.StateLength, state);
        Keep(e.Date, e.DateLength, date);
        e.Answer = answer;
    }
    void Reset(const void *owner, quint64 generation)
    {
        Owner = owner;
        Generation = generation;
        for (TEntry &e : Entries)
            e.CallLength = 0;
        std::fill(std::begin(Seen), std::end(Seen), 0);
        SeenMarks = 0;
    }
};

TAnswerMemo &ThreadMemo()
{
    // On the heap: too big for every thread's static block.
    thread_local const std::unique_ptr<TAnswerMemo> memo = std::make_unique<TAnswerMemo>();
    return *memo;
}

} // namespace

quint16 TDxccService::Answer(const TTables &tables, const TRefs *refs, const QString &call, const QString &state,
                             QStringView dateText, TDxccAnswer &answer) const
{
    thread_local QString keyStore;
    const QStringView k = EffectiveKey(tables, call, dateText, keyStore).left(MaxKey);
    // A deleted entity counts on the dates it was valid, before any
    // current entity with the same marks.
    const TDxccEntry *entry = tables.DelTable.FindEntry(k, dateText, TDxccTable::ModeAny);
    if (!entry) {
        answer.NotDeleted = true;
        entry = tables.Table.FindEntry(k, dateText, TDxccTable::ModeAny);
        if (!entry)
            return 0;
    }
    answer.Entry = entry;
    if (!entry->AdifIsNumber)
        return 0;
    int adif = entry->AdifNumber;
    if (adif <= 0) {
        answer.Prefix = entry->NoDxcc ? TDxccAnswer::pNoDxcc : TDxccAnswer::pUnknown;
        return 0;
    }
    if (IsUsEntity(adif) && !state.isEmpty()) {
        for (size_t i = 0; i < tables.USStates.size(); ++i) {
            const TUSStates &row = tables.USStates[i];
            if (row.State != state)
                continue;
            answer.State = static_cast<qint8>(i);
            if (row.Adif > 0)
                adif = row.Adif;
            break;
        }
    }
    const int high = refs ? static_cast<int>(refs->RefArray.size()) - 1 : -1;
    if (adif > high) {
        WriteDebugLog(Source, QStringLiteral("ADIF outside DXCCRefArray: adif=%1 high=%2 call=%3")
                                  .arg(adif)
                                  .arg(high)
                                  .arg(call));
        answer.Prefix = TDxccAnswer::pClear;
        answer.Memo = false; // the next lookup writes its line too
    } else {
        answer.Prefix = TDxccAnswer::pRow;
    }
    return static_cast<quint16>(adif);
}

quint16 TDxccService::IdCountry(const QString &call, const QString &state, QStringView dateText, QString &prefix,
                                QString &cont, QString &name, QString &waz, QString &utc, QString &itu,
                                QString &lat, QString &longit)
{
    if (call.isEmpty())
        return 0;
    // Raw pointers: the thread's snapshot holds them for this whole call,
    // and its memo's pointers stay valid while it holds this generation.
    const TSnapshot &snapshot = ThreadSnapshot();
    const TTables *tables = snapshot.Tables.get();
    const TRefs *refs = snapshot.Refs.get();
    try {
        if (!tables) {
            CopyText(prefix, u"!");
            return 0;
        }
        TAnswerMemo &memo = ThreadMemo();
        if (memo.Owner != this || memo.Generation != snapshot.Generation)
            memo.Reset(this, snapshot.Generation);
        size_t slot = 0;
        quint32 seen = 0;
        TAnswerMemo::TEntry *entry =
            TAnswerMemo::Slot(call, state, dateText, slot, seen) && memo.SeenBefore(seen) ? &memo.Entries[slot]
                                                                                           : nullptr;
        TDxccAnswer fresh;
        const TDxccAnswer *answer = &fresh;
        if (entry && TAnswerMemo::Holds(*entry, call, state, dateText)) {
            answer = &entry->Answer;
        } else {
            fresh.Adif = Answer(*tables, refs, call, state, dateText, fresh);
            if (entry && fresh.Memo)
                TAnswerMemo::Store(*entry, call, state, dateText, fresh);
        }
        answer->Apply(tables->USStates, refs ? &refs->RefArray : nullptr, prefix, cont, name, waz, utc, itu, lat,
                      longit);
        return answer->Adif;
    } catch (const std::exception &e) {
        LogException(Source, JoinViews({u"IdCountry call=", call, u" date=", dateText}), &e);
        throw;
    } catch (...) {
        LogException(Source, JoinViews({u"IdCountry call=", call, u" date=", dateText}),
                     nullptr);
        throw;
    }
}

bool TDxccService::IsIgnoredSuffix(const QString &suffix)
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    return tables ? tables->SuffixRules.IsIgnoredSuffix(suffix) : TDxccSuffixRules().IsIgnoredSuffix(suffix);
}

bool TDxccService::IsAmbiguous(const QString &call)
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    if (!tables)
        return false;
    const qsizetype slash = call.indexOf(u'/');
    if (slash < 0) {
        for (const QString &line : tables->AmbiguousList)
            if (!line.isEmpty() && call.startsWith(line))
                return true;
        return false;
    }
    if (call.size() < 4)
        return false;
    // Two characters, "/" and the first character of the portable part.
    const QString form = call.left(2) + u'/' + call.mid(slash + 1, 1);
    return tables->AmbiguousList.contains(form);
}

bool TDxccService::IsKnownPrefix(const QString &text, const QDate &date)
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    if (!tables)
        return false;
    char16_t buffer[24];
    const QStringView dateText = FormatDate(date, buffer);
    const QStringView key = QStringView(text).left(MaxKey);
    return tables->DelTable.Find(key, dateText, TDxccTable::ModeWholeKey) >= 0 ||
           tables->Table.Find(key, dateText, TDxccTable::ModeWholeKey) >= 0;
}

QString TDxccService::PfxFromAdif(int adif)
{
    const std::shared_ptr<const TRefs> refs = CurrentRefs();
    if (!refs || adif < 0 || adif >= static_cast<int>(refs->RefArray.size()))
        return {};
    return refs->RefArray[adif].pref;
}

QString TDxccService::CountryFromAdif(int adif)
{
    const std::shared_ptr<const TRefs> refs = CurrentRefs();
    if (!refs || adif < 0 || adif >= static_cast<int>(refs->RefArray.size()))
        return {};
    return refs->RefArray[adif].name;
}

int TDxccService::AdifFromPfx(const QString &prefix)
{
    const std::shared_ptr<const TRefs> refs = CurrentRefs();
    return refs ? refs->AdifByPfx.value(prefix, 0) : 0;
}

QString TDxccService::DeletedFilterSql()
{
    const std::shared_ptr<const TRefs> refs = CurrentRefs();
    return refs ? refs->DeletedSql : QStringLiteral("(1=1)");
}

QStringList TDxccService::AmbiguousList()
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    return tables ? tables->AmbiguousList : QStringList();
}

std::vector<TUSStates> TDxccService::USStates()
{
    const std::shared_ptr<const TTables> tables = CurrentTables();
    return tables ? tables->USStates : std::vector<TUSStates>();
}
