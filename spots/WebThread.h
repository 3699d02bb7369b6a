#pragma once
// The web source of the cluster window: one fetch of the Zorvan spot list,
// each spot rebuilt as a "DX de" line, judged like a telnet spot and handed
// to the window's web panel on the GUI thread.
#include "core/ZorvanApi.h"
#include "spots/colorMemo.h"

#include <QThread>

#include <atomic>

class TfrmDXCluster;

// The spot in the usual cluster layout: "DX de " + spotter + ":" in 14,
// the frequency right-aligned in 9, the call in 13, the comment in 29,
// each part then one blank, the time and "Z". A part longer than its
// field is cut and gets no blank.
QString WebSpotLine(const TZorvanSpot &spot);

// One fetch; frees itself when it ends. The window sets WebRunning before
// starting it, the worker clears it at its end.
class TWebThread : public QThread
{
    Q_OBJECT
public:
    TWebThread(TfrmDXCluster *window, bool firstFetch);

    // Releases a display call it waits for; the fetch ends after it.
    void Stop();

    // Spots asked for at a program run's first fetch and at every later one.
    static constexpr int FirstLimit = 60;
    static constexpr int NextLimit = 20;
    // A service that stays silent this long counts as unreachable.
    static inline int RequestTimeoutMs = 15000;

protected:
    void run() override;

private:
    void Fetch();
    void Show(const QString &status, const QString &line = QString(), TColor textColor = clWindowText,
              TColor backColor = clWindow);

    TfrmDXCluster *Window;
    bool FirstFetch;
    std::atomic<bool> StopRequested{false};
};
