// One satellite status report sent off the GUI thread. Created and started
// by the satellite module; frees itself when done.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class THttpClient;

class TSatStatusReportThread : public QThread
{
public:
    // The client comes set up (proxy, timeouts); the thread only sends.
    TSatStatusReportThread(std::unique_ptr<THttpClient> client, const QString &url, bool debug);
    ~TSatStatusReportThread() override;

    // Reports started and not yet finished (tests wait for them).
    static int Running() { return RunningCount.load(); }

protected:
    void run() override;

private:
    std::unique_ptr<THttpClient> Client;
    QString Url;
    bool Debug;
    static inline std::atomic<int> RunningCount{0};
};
