// The trigger probe of the change journal.
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

bool TdmData::OnlineLogTriggersExist()
{
    Q->Close();
    trQ->Rollback();
    Q->SetParseSQL(false);
    Q->SetSQL(dmSqlSchema->TriggersSql(LogDatabase));
    trQ->StartTransaction();
    bool found = false;
    try {
        Q->Open();
        found = !Q->IsEmpty();
    } catch (...) {
        Q->Close();
        trQ->Rollback();
        throw;
    }
    Q->Close();
    trQ->Rollback();
    return found;
}
