#include "platform/db/SQLTransaction.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"

TSQLTransaction::TSQLTransaction(QObject *owner) : QObject(owner) {}

TSQLTransaction::~TSQLTransaction()
{
    if (FActive && FDatabase && FDatabase->Connected()) {
        try {
            FDatabase->Rollback(this);
        } catch (...) {
            // A failed roll-back on the way out leaves nothing to do.
        }
    }
    if (FDatabase)
        FDatabase->UnregisterTransaction(this);
}

void TSQLTransaction::SetDatabase(TSQLConnection *connection)
{
    if (connection == FDatabase)
        return;
    if (FActive)
        throw EDatabaseError(QStringLiteral("Cannot change the database of an active transaction"));
    if (FDatabase)
        FDatabase->UnregisterTransaction(this);
    FDatabase = connection;
    if (FDatabase)
        FDatabase->RegisterTransaction(this);
}

void TSQLTransaction::CheckDatabase() const
{
    if (!FDatabase)
        throw EDatabaseError(QStringLiteral("Transaction has no database"));
    FDatabase->CheckConnected();
}

void TSQLTransaction::StartTransaction()
{
    if (!FDatabase)
        throw EDatabaseError(QStringLiteral("Transaction has no database"));
    // A connection closed after a loss comes back before anything runs.
    if (!FDatabase->Connected())
        FDatabase->RecoverLostConnection();
    CheckDatabase();
    if (FActive)
        throw EDatabaseError(QStringLiteral("Transaction already active"));
    for (const TSQLTransaction *other : FDatabase->Transactions())
        if (other != this && other->FActive && other->FExclusive)
            throw EHavrikError(QStringLiteral("Another job holds the database transaction; try again when it has finished"));
    try {
        FDatabase->StartTransaction(this);
    } catch (const EDatabaseError &e) {
        // Nothing of this transaction has run on the lost session: after a
        // reconnect it starts on the new one.
        if (!FDatabase->IsConnectionLost(e) || !FDatabase->RecoverLostConnection())
            throw;
        FDatabase->StartTransaction(this);
    }
    FActive = true;
}

void TSQLTransaction::Commit()
{
    if (!FActive)
        return;
    CheckDatabase();
    FDatabase->Commit(this); // a failed commit leaves the transaction to roll back
    FActive = false;
}

void TSQLTransaction::Rollback()
{
    if (!FActive)
        return;
    CheckDatabase();
    FActive = false;
    try {
        FDatabase->Rollback(this);
    } catch (const EDatabaseError &e) {
        // The server drops the work of a lost session: it is rolled back.
        if (!FDatabase->IsConnectionLost(e))
            throw;
    }
}

void TSQLTransaction::CommitRetaining()
{
    if (!FActive)
        return;
    CheckDatabase();
    FDatabase->CommitRetaining(this);
}

void TSQLTransaction::RollbackRetaining()
{
    if (!FActive)
        return;
    CheckDatabase();
    FDatabase->RollbackRetaining(this);
}
