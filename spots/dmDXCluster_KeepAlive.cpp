/*
 * Checks or reopens the cluster connection through dmData under ModuleLock, so locked queries wait
 * meanwhile; without a connection both calls return false.
 */
#include "data/dmData.h"
#include "spots/dmDXCluster.h"

bool TdmDXCluster::CheckDxcDb()
{
    if (!dmData || !dmData->dbDXC)
        return false;
    std::lock_guard lock(ModuleLock);
    return dmData->CheckConnection(dmData->dbDXC, QStringLiteral("dbDXC"));
}

bool TdmDXCluster::ReconnectDxcDb()
{
    if (!dmData || !dmData->dbDXC)
        return false;
    std::lock_guard lock(ModuleLock);
    return dmData->ReconnectConnection(dmData->dbDXC, QStringLiteral("dbDXC"));
}
