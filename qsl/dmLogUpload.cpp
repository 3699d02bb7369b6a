#include "qsl/dmLogUpload.h"

#include "core/MyIni.h"
#include "data/dmData.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

TdmLogUpload *dmLogUpload = nullptr;

TdmLogUpload::TdmLogUpload(QObject *owner)
    : QObject(owner), Q(new TSQLQuery(this)), trQ(new TSQLTransaction(this))
{
    Q->SetTransaction(trQ);
    if (dmData && dmData->LogUploadCon) {
        dmData->LogUploadCon->SetKeepConnection(true);
        trQ->SetDatabase(dmData->LogUploadCon);
        Q->SetDatabase(dmData->LogUploadCon);
    }
}

bool TdmLogUpload::LogUploadEnabled() const
{
    if (!ConfigIni)
        return false;
    for (const char *key : {"ZoUp", "ClUp", "HrUp", "UdUp"})
        if (ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QLatin1String(key), false))
            return true;
    return false;
}
