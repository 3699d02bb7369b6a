#pragma once
// The DX-cluster module: its queries on the data module's cluster
// connection, every use under ModuleLock. The cluster operations join it
// with the cluster window.
#include <QObject>
#include <mutex>

class TSQLQuery;
class TSQLTransaction;

class TdmDXCluster : public QObject
{
    Q_OBJECT
public:
    explicit TdmDXCluster(QObject *owner = nullptr);

    // Held by the data module while the connections move to another log.
    void Lock() { ModuleLock.lock(); }
    void Unlock() { ModuleLock.unlock(); }
    // Keep-alive of the cluster connection under ModuleLock (dmDXCluster_KeepAlive.cpp).
    bool CheckDxcDb();

    TSQLQuery *Q, *Q1, *qBands, *qCallAlert;
    TSQLTransaction *trQ, *trQ1, *trBands, *trCallAlert;
    // Recursive: the module's own operations run while the data module holds it.
    std::recursive_mutex ModuleLock;
};

extern TdmDXCluster *dmDXCluster;
