#pragma once
// The reference-data checks after a log opens: each asks its site for the
// date of its newest data in a worker of its own and, when that is newer
// than the local data, hands the question to the QSO window on the GUI
// thread (blocking the worker until it is answered). The workers free
// themselves; the program's end waits for them (StopAll).
#include <QThread>

#include <atomic>

// The sites' hosts ("host" or "host:port"), [Program] settings
// CountryFilesHost, QslMgrFilesHost, DokFilesHost; the paths and the https
// scheme are fixed. Empty without a host.
QString CountryFileVersionUrl();
QString QslMgrVersionUrl();
QString DokVersionUrl();

class TRefDataCheckThread : public QThread
{
    Q_OBJECT
public:
    enum TKind { ckDXCC, ckDOK, ckQSL };
    explicit TRefDataCheckThread(TKind kind);

    // Created with a 4 MiB stack, freed when done.
    static void Launch(TKind kind);
    // Workers not finished yet.
    static inline std::atomic<int> Running{0};
    // Program end, before dmUtils and the settings store go: the requests
    // give up, no question is asked any more, and every worker is waited for.
    static void StopAll();

protected:
    void run() override;

private:
    // Read on the GUI thread before the worker starts.
    TKind Kind;
    QString Url;
    int DebugLevel = 0;
    static inline std::atomic<bool> Stopping{false};
};

using TDXCCTabThread = TRefDataCheckThread;
using TDOKTabThread = TRefDataCheckThread;
using TQSLTabThread = TRefDataCheckThread;

// What fills TfrmNewQSO::StartUpdateChecks: the switched-on checks in
// order, the club check, then the automatic version check.
void StartUpdateChecks();
