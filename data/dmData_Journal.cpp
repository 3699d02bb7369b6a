// The trigger probe of the change journal.
#include "data/QsoCount.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/db/Field.h"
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
        // The kept count's triggers are no journal.
        for (Q->Open(); !found && !Q->Eof(); Q->Next())
            found = !IsQsoCountTrigger(Q->Fields(0)->AsString());
    } catch (...) {
        Q->Close();
        trQ->Rollback();
        throw;
    }
    Q->Close();
    trQ->Rollback();
    return found;
}
