#pragma once
// The text band map's worker: every 500 ms it takes the waiting spots and
// worked notices, places the spots (one line per station, band and mode),
// removes worked stations, ages the lines, sorts and has the window redraw.
// A stop request releases a redraw it waits for.
#include "spots/BandMapItem.h"

#include "spots/WorkerSleep.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class TfrmBandMap;

class TBandMapThread : public QThread
{
    Q_OBJECT
public:
    explicit TBandMapThread(TfrmBandMap *window);

    void Stop();
    // Runs the next cycle now instead of after the sleep.
    void Wake();
    // Cycles finished so far.
    int Cycles() const { return Finished.load(); }

protected:
    void run() override;

private:
    void Cycle();
    void Sleep(int ms);

    TfrmBandMap *Window;
    std::vector<TBandMapItem> Pending, Worked;
    bool Changed = false;
    int Counter = 1;
    std::atomic<bool> StopRequested{false};
    std::atomic<int> Finished{0};
    TWorkerSleep Sleeper;
};
