#pragma once
// The cluster window's worker: takes spot and chat lines off the window's
// queues, judges each spot and hands the lines to the window's panels on
// the GUI thread, waiting for each display call. Stopping it releases a
// display call it waits for, so the window and the worker never wait for
// each other.
#include "spots/WorkerSleep.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TfrmDXCluster;

class TTelThread : public QThread
{
    Q_OBJECT
public:
    explicit TTelThread(TfrmDXCluster *window);

    void Stop();
    bool Stopping() const { return StopRequested.load(); }
    // Ends a round's sleep early (new lines are waiting).
    void Wake();

    // Alive line every 5 minutes of this clock (milliseconds).
    std::function<qint64()> Clock;
    static constexpr qint64 AliveIntervalMs = 5 * 60 * 1000;

protected:
    void run() override;

private:
    void Round(QString &current);
    // Runs work on the GUI thread and waits for it, unless stopped first.
    void Synchronize(const std::function<void()> &work);
    void Sleep(int ms);

    TfrmDXCluster *Window;
    std::atomic<bool> StopRequested{false};
    TWorkerSleep Sleeper;
    qint64 SpotsProcessed = 0;
    qint64 AliveTime = 0;
};
