#include "spots/dmDXCluster.h"

#include "data/dmData.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

TdmDXCluster *dmDXCluster = nullptr;

TdmDXCluster::TdmDXCluster(QObject *owner) : QObject(owner)
{
    trQ = new TSQLTransaction(this);
    trQ1 = new TSQLTransaction(this);
    trBands = new TSQLTransaction(this);
    trCallAlert = new TSQLTransaction(this);
    Q = new TSQLQuery(this);
    Q1 = new TSQLQuery(this);
    qBands = new TSQLQuery(this);
    qCallAlert = new TSQLQuery(this);
    Q->SetTransaction(trQ);
    Q1->SetTransaction(trQ1);
    qBands->SetTransaction(trBands);
    qCallAlert->SetTransaction(trCallAlert);
    if (!dmData || !dmData->dbDXC)
        return;
    for (TSQLTransaction *t : {trQ, trQ1, trBands, trCallAlert})
        t->SetDatabase(dmData->dbDXC);
    for (TSQLQuery *q : {Q, Q1, qBands, qCallAlert})
        q->SetDatabase(dmData->dbDXC);
}
