#pragma once
// Expiring, size-limited cache of the three questions spot windows ask the
// log over and over: when was a call last worked on a band and mode, what is
// an entity's DXCC status there, and which clubs a call belongs to. A miss
// asks the owner's callback, which runs outside the cache's lock (it takes
// the data module's lock itself), and stores the answer.
//
// Keys: "W|CALL|band|mode", "D|entity|band|mode", "M|CALL|date"; only the
// call is upper-cased (ASCII letters), band and mode are kept as passed.
// Entries live 600 s; expired ones stay until stored again, evicted or
// invalidated, and a lookup treats them as missing. When full, a store of a
// new key evicts the entry stored least recently (lookups do not refresh).
//
// Thread-safe: callers on several threads share one instance. Two threads
// missing the same key may both ask the log; the later store wins.
#include "platform/HavrikError.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>

class ERbnLogCacheError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

struct TRbnLogCacheEntry
{
    QString Key;
    int Number = 0;
    QString Text;
    qint64 StoredAt = 0; // clock milliseconds of the last store
    qint64 Stamp = 0;    // StoreCounter at the last store
    QString Call;        // upper-case call of worked-before entries, else empty
};

class TRbnLogCache
{
public:
    // Date and start time of the latest QSO ("YYYY-MM-DD HH:MM"), or empty.
    using TWorkedInfoEvent =
        std::function<QString(const QString &Call, const QString &Band, const QString &Mode)>;
    // 0 no entity or confirmed, 1 new country, 2 new band, 3 new mode,
    // 4 worked but QSL needed.
    using TDxccStatusEvent =
        std::function<int(quint16 Entity, const QString &Band, const QString &Mode)>;
    // Names of the clubs the call belongs to at that date, ", "-joined, or empty.
    using TMemberInfoEvent = std::function<QString(const QString &Call, const QString &Date)>;
    // Milliseconds of a clock that never goes back.
    using TClock = std::function<qint64()>;

    static constexpr int TimeToLive = 600; // seconds

    // MaxEntries below 1 counts as 1; an empty Clock means a monotonic one.
    explicit TRbnLogCache(int MaxEntries, TClock Clock = {});
    TRbnLogCache(const TRbnLogCache &) = delete;
    TRbnLogCache &operator=(const TRbnLogCache &) = delete;

    // Set by the owner right after creation, before any query. An answer
    // asked of a callback that is not set throws ERbnLogCacheError.
    TWorkedInfoEvent OnWorkedInfo;
    TDxccStatusEvent OnDxccStatus;
    TMemberInfoEvent OnMemberInfo;

    // True with the entry's values when the key holds a fresh entry;
    // otherwise false with 0 and empty text.
    bool Lookup(const QString &Key, int &Number, QString &Text) const;
    void Store(const QString &Key, const QString &Call, int Number, const QString &Text);

    QString WorkedInfo(const QString &Call, const QString &Band, const QString &Mode);
    // True when the latest QSO is later than Date + " " + Time (the same
    // minute does not count as later).
    bool IsWorkedWith(const QString &Call, const QString &Band, const QString &Mode,
                      const QString &Date, const QString &Time);
    void TouchWorked(const QString &Call, const QString &Band, const QString &Mode);
    // From the cache only: false when nothing fresh is cached (Worked is
    // then false); the log is never asked.
    bool PeekWorkedWith(const QString &Call, const QString &Band, const QString &Mode,
                        const QString &Date, const QString &Time, bool &Worked) const;
    int DxccStatus(quint16 Entity, const QString &Band, const QString &Mode);
    QString MemberInfo(const QString &Call, const QString &Date);
    bool PeekMember(const QString &Call, const QString &Date, QString &Text) const;

    void InvalidateMembers();
    void InvalidateNonMembers();
    // Drops the call's worked-before entries and every DXCC-status entry;
    // membership entries stay.
    void InvalidateCall(const QString &Call);
    void Clear();

    // Raised by Clear, InvalidateMembers and every membership miss; users
    // compare it with the value they saw last. Wraps at 32 bits.
    quint32 Version() const { return FVersion.load(); }
    int Count() const;

private:
    using TOrder = std::list<TRbnLogCacheEntry>;

    static QString UpperCall(const QString &Call);
    static QString WorkedKey(const QString &Call, const QString &Band, const QString &Mode);
    static QString MemberKey(const QString &Call, const QString &Date);
    template <class Pred> void RemoveIf(Pred Drop);

    mutable std::mutex Lock;
    // Entries in store order, least recently stored first, so eviction
    // takes the front instead of searching for the smallest Stamp.
    TOrder Order;
    QHash<QString, TOrder::iterator> Entries;
    const int MaxEntries;
    qint64 StoreCounter = 0;
    std::atomic<quint32> FVersion{0};
    const TClock Clock;
};
