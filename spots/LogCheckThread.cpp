/*
 * Collects log questions in a queue that drops duplicates and works them off on one thread through
 * calls to the cache. Pushing and popping use the same key from RequestKey, so a question is
 * refused while an equal one waits. The queue and the cache are held by reference and must outlive
 * the thread.
 */
#include "spots/LogCheckThread.h"

#include "core/DebugLog.h"
#include "spots/RbnLogCache.h"
#include "spots/WorkerSleep.h"

QString RequestKey(const TLogCheckRequest &request)
{
    // The prefix keeps the two kinds apart, and upper-casing the call stops letter case from
    // making a second request.
    if (request.Kind == 1)
        return QStringLiteral("M|") + request.Call.toUpper() + QLatin1Char('|') + request.Date;
    return QStringLiteral("W|") + request.Call.toUpper() + QLatin1Char('|') + request.Band + QLatin1Char('|')
           + request.Mode;
}

void TLogCheckQueue::Push(const QString &call, const QString &band, const QString &mode)
{
    TLogCheckRequest r;
    r.Kind = 0;
    r.Call = call;
    r.Band = band;
    r.Mode = mode;
    Enqueue(r);
}

void TLogCheckQueue::PushMember(const QString &call, const QString &date)
{
    TLogCheckRequest r;
    r.Kind = 1;
    r.Call = call;
    r.Date = date;
    Enqueue(r);
}

void TLogCheckQueue::Enqueue(const TLogCheckRequest &request)
{
    QString key = RequestKey(request);
    std::lock_guard lock(Lock);
    if (!Pending.insert(std::move(key)).second)
        return;
    Items.push_back(request);
}

bool TLogCheckQueue::Pop(TLogCheckRequest &request)
{
    std::lock_guard lock(Lock);
    if (Head >= Items.size()) {
        request = {};
        return false;
    }
    request = std::move(Items[Head]);
    ++Head;
    // The key goes as soon as the request is taken, so the same question can be queued again while
    // its check still runs.
    Pending.erase(RequestKey(request));
    // Taken items stay in front of Head until the queue runs empty, which spares moving the rest
    // at each Pop.
    if (Head >= Items.size()) {
        Items.clear();
        Head = 0;
    }
    return true;
}

void TLogCheckQueue::Clear()
{
    std::lock_guard lock(Lock);
    Items.clear();
    Head = 0;
    Pending.clear();
}

TLogCheckThread::TLogCheckThread(TLogCheckQueue &queue, TRbnLogCache &cache) : Queue(queue), Cache(cache)
{
    // The stack size takes effect only if set before the start.
    setStackSize(4 * 1024 * 1024);
    start();
}

TLogCheckThread::~TLogCheckThread()
{
    Terminate();
    // A QThread must not be destroyed while it runs.
    wait();
}

void TLogCheckThread::Terminate()
{
    Stop = true;
}

void TLogCheckThread::run()
{
    TWorkerSleep sleep;
    while (!Stop.load()) {
        TLogCheckRequest r;
        if (!Queue.Pop(r)) {
            sleep.Sleep(100, Stop);
            continue;
        }
        // An exception leaving run would end the program, so a failure is logged and the loop goes
        // on.
        try {
            if (r.Kind == 1)
                Cache.MemberInfo(r.Call, r.Date);
            else
                Cache.TouchWorked(r.Call, r.Band, r.Mode);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("BMAP"),
                         QStringLiteral("log check ") + r.Call + QLatin1Char(' ') + r.Band + QLatin1Char(' ') + r.Mode,
                         &e);
        } catch (...) {
            LogException(QStringLiteral("BMAP"),
                         QStringLiteral("log check ") + r.Call + QLatin1Char(' ') + r.Band + QLatin1Char(' ') + r.Mode,
                         nullptr);
        }
        ++FAnswered;
    }
}
