/*
 * Answers each query by building a key, trying Lookup and, on a miss, asking the owner's callback
 * and passing its answer to Store. The Peek methods stop after Lookup, so they cost no log query.
 * The list Order owns the entries and the hash Entries holds iterators into it, so both must
 * change together under Lock. The clock and the callbacks run before Lock is taken; predicates
 * given to RemoveIf run while it is held.
 */
#include "spots/RbnLogCache.h"

#include <QCoreApplication>

#include <chrono>
#include <utility>

namespace {

// The prefixes keep the three kinds of key apart in one hash, and the invalidations select entries
// by them.
const QString WorkedPrefix = QStringLiteral("W|");
const QString DxccPrefix = QStringLiteral("D|");
const QString MemberPrefix = QStringLiteral("M|");

// A steady clock keeps a change of the system time from expiring entries early or keeping them too
// long.
qint64 SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void MissingCallback(const char *Name)
{
    throw ERbnLogCacheError(
        QCoreApplication::translate("TRbnLogCache", "The spot cache has no %1 answer")
            .arg(QLatin1String(Name)));
}

} // namespace

// At least one entry must be allowed: with a limit of 0 the first Store would take the front of an
// empty list.
TRbnLogCache::TRbnLogCache(int MaxEntries, TClock Clock)
    : MaxEntries(MaxEntries < 1 ? 1 : MaxEntries),
      Clock(Clock ? std::move(Clock) : TClock(SteadyMilliseconds))
{
}

QString TRbnLogCache::UpperCall(const QString &Call)
{
    // ASCII letters only, so the key does not depend on the locale.
    QString Result = Call;
    // Changes the local copy only. For example "ok1aa/p" becomes "OK1AA/P"; digits and the slash
    // stay as they are.
    for (QChar &C : Result) {
        if (C >= QLatin1Char('a') && C <= QLatin1Char('z'))
            C = QChar(C.unicode() - 'a' + 'A');
    }
    return Result;
}

QString TRbnLogCache::WorkedKey(const QString &Call, const QString &Band, const QString &Mode)
{
    return WorkedPrefix + UpperCall(Call) + QLatin1Char('|') + Band + QLatin1Char('|') + Mode;
}

QString TRbnLogCache::MemberKey(const QString &Call, const QString &Date)
{
    return MemberPrefix + UpperCall(Call) + QLatin1Char('|') + Date;
}

// Texts are copy-constructed and move-assigned, never copy-assigned: Qt's
// out-of-line copy assignment drops references where ThreadSanitizer cannot
// see it, and the thread-safety tests run under it.

bool TRbnLogCache::Lookup(const QString &Key, int &Number, QString &Text) const
{
    const qint64 Now = Clock();
    bool Fresh = false;
    int FoundNumber = 0;
    QString FoundText;
    {
        std::scoped_lock Locker(Lock);
        const auto It = Entries.constFind(Key);
        if (It != Entries.constEnd()) {
            const TRbnLogCacheEntry &E = **It;
            // An age of 599,999 ms is still fresh, 600,000 ms is not.
            Fresh = Now - E.StoredAt < qint64(TimeToLive) * 1000;
            if (Fresh) {
                FoundNumber = E.Number;
                FoundText = QString(E.Text);
            }
        }
    }
    // The results are handed over after the lock is released, and on a miss they overwrite what
    // the caller had.
    Number = FoundNumber;
    Text = std::move(FoundText);
    return Fresh;
}

void TRbnLogCache::Store(const QString &Key, const QString &Call, int Number, const QString &Text)
{
    const qint64 Now = Clock();
    QString NewText(Text);
    std::scoped_lock Locker(Lock);
    TOrder::iterator It;
    const auto Found = Entries.find(Key);
    if (Found != Entries.end()) {
        // Stored again: now the most recent, so it moves to the back.
        It = *Found;
        // Splicing moves the node without copying it, so the iterator held in Entries stays valid.
        Order.splice(Order.end(), Order, It);
        // The old text goes into NewText, which was declared before the lock and so is freed after
        // the lock is released.
        std::swap(It->Text, NewText);
    } else {
        // The hash entry goes first because its key is read from the list node. With room for two,
        // storing A, B, A and then C evicts B.
        if (Entries.size() >= MaxEntries) {
            Entries.remove(Order.front().Key);
            Order.pop_front();
        }
        It = Order.insert(Order.end(), TRbnLogCacheEntry{Key, Number, std::move(NewText), Now, 0, Call});
        Entries.insert(Key, It);
    }
    It->Number = Number;
    It->StoredAt = Now;
    It->Stamp = ++StoreCounter;
}

// An empty answer is cached too, so a call never worked is not asked for again until the entry
// expires. If the callback throws, nothing is stored.
QString TRbnLogCache::WorkedInfo(const QString &Call, const QString &Band, const QString &Mode)
{
    const QString Key = WorkedKey(Call, Band, Mode);
    int Number;
    QString Text;
    if (Lookup(Key, Number, Text))
        return Text;
    if (!OnWorkedInfo)
        MissingCallback("worked-before");
    Text = OnWorkedInfo(Call, Band, Mode);
    Store(Key, UpperCall(Call), 0, Text);
    return Text;
}

bool TRbnLogCache::IsWorkedWith(const QString &Call, const QString &Band, const QString &Mode,
                                const QString &Date, const QString &Time)
{
    const QString Text = WorkedInfo(Call, Band, Mode);
    // Text comparison works because year, month, day, hour and minute stand in that order at fixed
    // widths: on the same date "10:31" is later than "10:30". An empty Text means no QSO.
    return !Text.isEmpty() && Text > Date + QLatin1Char(' ') + Time;
}

// Fills the cache ahead of time, so that a later PeekWorkedWith finds an answer.
void TRbnLogCache::TouchWorked(const QString &Call, const QString &Band, const QString &Mode)
{
    WorkedInfo(Call, Band, Mode);
}

bool TRbnLogCache::PeekWorkedWith(const QString &Call, const QString &Band, const QString &Mode,
                                  const QString &Date, const QString &Time, bool &Worked) const
{
    Worked = false;
    int Number;
    QString Text;
    if (!Lookup(WorkedKey(Call, Band, Mode), Number, Text))
        return false;
    Worked = !Text.isEmpty() && Text > Date + QLatin1Char(' ') + Time;
    return true;
}

int TRbnLogCache::DxccStatus(quint16 Entity, const QString &Band, const QString &Mode)
{
    const QString Key = DxccPrefix + QString::number(Entity) + QLatin1Char('|') + Band
                        + QLatin1Char('|') + Mode;
    int Status;
    QString Text;
    if (Lookup(Key, Status, Text))
        return Status;
    if (!OnDxccStatus)
        MissingCallback("DXCC-status");
    // The answer travels in Number; Text and Call stay empty.
    Status = OnDxccStatus(Entity, Band, Mode);
    Store(Key, QString(), Status, QString());
    return Status;
}

QString TRbnLogCache::MemberInfo(const QString &Call, const QString &Date)
{
    const QString Key = MemberKey(Call, Date);
    int Number;
    QString Text;
    if (Lookup(Key, Number, Text))
        return Text;
    if (!OnMemberInfo)
        MissingCallback("club-membership");
    Text = OnMemberInfo(Call, Date);
    Store(Key, QString(), 0, Text);
    // Raised after the store, so whoever sees the new version can already find the answer with
    // PeekMember.
    ++FVersion;
    return Text;
}

bool TRbnLogCache::PeekMember(const QString &Call, const QString &Date, QString &Text) const
{
    int Number;
    return Lookup(MemberKey(Call, Date), Number, Text);
}

// Drop must not call a method that takes Lock, because the mutex is not recursive.
template <class Pred> void TRbnLogCache::RemoveIf(Pred Drop)
{
    std::scoped_lock Locker(Lock);
    for (auto It = Order.begin(); It != Order.end();) {
        if (Drop(*It)) {
            Entries.remove(It->Key);
            It = Order.erase(It);
        } else {
            ++It;
        }
    }
}

void TRbnLogCache::InvalidateMembers()
{
    RemoveIf([](const TRbnLogCacheEntry &E) { return E.Key.startsWith(MemberPrefix); });
    ++FVersion;
}

void TRbnLogCache::InvalidateNonMembers()
{
    // The version stays as it is, since no membership answer changes.
    RemoveIf([](const TRbnLogCacheEntry &E) { return !E.Key.startsWith(MemberPrefix); });
}

void TRbnLogCache::InvalidateCall(const QString &Call)
{
    const QString C = UpperCall(Call);
    // Only worked-before entries carry a call: an empty call must not match
    // the (call-less) membership entries.
    RemoveIf([&C](const TRbnLogCacheEntry &E) {
        // A DXCC key names an entity and not a call, so the entries this call affects cannot be
        // singled out and all of them go.
        return E.Key.startsWith(DxccPrefix) || (E.Key.startsWith(WorkedPrefix) && E.Call == C);
    });
}

void TRbnLogCache::Clear()
{
    {
        std::scoped_lock Locker(Lock);
        Order.clear();
        Entries.clear();
    }
    ++FVersion;
}

int TRbnLogCache::Count() const
{
    std::scoped_lock Locker(Lock);
    return int(Entries.size());
}
