// The recent spots of every source (RBN skimmers, the DX cluster, spots
// added by hand) for the graphical band maps, and the spot snapshot file
// that carries them over a restart or a log switch.
//
// Times are local date-times as days since 1899-12-30 with the fraction of
// the day. Every operation takes the store's lock; a snapshot holds it only
// while it copies, and nothing else is locked while it is held.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Local date and time as days since 1899-12-30; and back.
double DateTimeToDays(const QDateTime &local);
QDateTime DaysToDateTime(double days);

struct TSpotCandidate
{
    qint32 Kind = 0;     // 0 RBN, 1 DX cluster, 2 added by hand
    qint32 SourceId = 0; // RBN source of an RBN spot, else 0
    QString Spotter;
    QString Call;
    QString Band;
    QString Mode;
    double FreqKHz = 0;
    QString Info;
    qint32 Color = 0;
    qint32 BgColor = 0;
    bool LoTWUser = false;
    bool EQslUser = false;
    double Time = 0;
    qint32 Hits = 0;
};

using TSpotView = std::vector<TSpotCandidate>;

// The longest "/"-separated part of a call (the first of equal length).
QString BaseCall(const QString &call);
// Levenshtein distance, or limit + 1 when the lengths differ by more.
int CallDistance(const QString &a, const QString &b, int limit);
// More hits, else the longer base call, else the later report.
bool IsBetterSpot(const TSpotCandidate &a, const TSpotCandidate &b);

class TSpotStore
{
public:
    explicit TSpotStore(int capacity);
    TSpotStore(const TSpotStore &) = delete;
    TSpotStore &operator=(const TSpotStore &) = delete;

    struct TSnapshotFlags
    {
        bool OnlyLoTW = false;
        bool OnlyEQsl = false;
    };
    // True leaves the spot (call, band, mode) out of a snapshot.
    using TSpotFilter = std::function<bool(const QString &call, const QString &band, const QString &mode)>;

    void AddOrMerge(const TSpotCandidate &spot);
    void RemoveCall(const QString &call, const QString &band, const QString &mode);
    void RemoveSource(int sourceId);
    void Purge(double now);
    void Clear();
    // The fresh spots of a band (all for an empty one), repeated reports
    // merged, busted calls next to a better spot dropped, by frequency.
    void Snapshot(TSpotView &view, const QString &band, double now, TSnapshotFlags flags,
                  const TSpotFilter &filter = {}) const;

    void SaveToStrings(QStringList &lines) const;
    void LoadFromStrings(const QStringList &lines, double now);

    int Count() const;
    int Capacity() const { return FCapacity; }
    // The entries as they stand, in array order.
    TSpotView Entries() const;

    bool IsFresh(const TSpotCandidate &spot, double now) const;

    // Seconds a spot stays fresh; set by the QSO window and every band map.
    std::atomic<int> MaxAgeSec{720};

    static QString Header();

private:
    struct TKey
    {
        qint32 Kind;
        qint32 SourceId;
        QString Call, Band, Mode, Spotter;
        bool operator==(const TKey &) const = default;
    };
    friend size_t qHash(const TKey &key, size_t seed);
    static TKey KeyOf(const TSpotCandidate &spot);
    void RemoveAt(int index); // under Lock
    void EvictOne();          // under Lock

    mutable std::mutex Lock;
    std::vector<TSpotCandidate> FEntries; // in no meaningful order
    QHash<TKey, int> Index; // key -> slot, under Lock
    const int FCapacity;
};

extern TSpotStore SpotStore;
