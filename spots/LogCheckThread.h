// The worked-before and membership questions of the band maps that the log
// cache cannot answer yet, and the thread that answers them one by one into
// the cache. Nothing is handed back: the next poll of a window finds the
// answer there.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

class TRbnLogCache;

struct TLogCheckRequest
{
    qint32 Kind = 0; // 0 worked before (call, band, mode), 1 membership (call, date)
    QString Call, Band, Mode;
    QString Date; // "yyyy-MM-dd"
};

// The key the log cache stores the answer under.
QString RequestKey(const TLogCheckRequest &request);

// One waiting request per key; no length limit. Every operation holds the
// lock for its whole run and calls nothing else meanwhile.
class TLogCheckQueue
{
public:
    void Push(const QString &call, const QString &band, const QString &mode);
    void PushMember(const QString &call, const QString &date);
    // The oldest request; false (and an empty request) when none waits.
    bool Pop(TLogCheckRequest &request);
    void Clear();

private:
    void Enqueue(const TLogCheckRequest &request);

    std::mutex Lock;
    std::vector<TLogCheckRequest> Items;
    size_t Head = 0;
    std::set<QString> Pending; // keys of Items from Head on
};

// Runs from its creation until it is told to stop; its owner waits for it
// and frees it. Never touches a window.
class TLogCheckThread : public QThread
{
public:
    TLogCheckThread(TLogCheckQueue &queue, TRbnLogCache &cache);
    ~TLogCheckThread() override;
    // Ends the loop at its next sleep; a check under way is finished first.
    void Terminate();
    // Requests answered or failed so far.
    int Answered() const { return FAnswered.load(); }

protected:
    void run() override;

private:
    TLogCheckQueue &Queue;
    TRbnLogCache &Cache;
    std::atomic<bool> Stop{false};
    std::atomic<int> FAnswered{0};
};
