/*
 * Ties one SQL text to a connection, a transaction and the engine's cursor, and drives the engine
 * through prepare, execute, fetch and release. A run first sees to an active transaction, then to
 * a prepared cursor, and then executes. ExecSQL releases the cursor's rows at once, while
 * InternalOpen leaves them for InternalFetch until InternalClose. The cursor outlives a close, so
 * the query can run again with new parameter values without a new prepare; a new text or
 * connection drops it.
 */
#include "platform/db/SQLQuery.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"

TSQLQuery::TSQLQuery(QObject *owner) : TDataSet(owner) {}

// Closing has to happen here, while this class's overrides are still in place: from the base
// destructor InternalClose would no longer reach this code.
TSQLQuery::~TSQLQuery()
{
    try {
        Close();
        Unprepare();
    } catch (...) {
        // Nothing useful to do with a failure while freeing the query.
    }
    if (FDatabase)
        FDatabase->UnregisterQuery(this);
}

TSQLTransaction *TSQLQuery::Transaction() const
{
    return FTransaction.data();
}

void TSQLQuery::SetDatabase(TSQLConnection *connection)
{
    if (connection == FDatabase)
        return;
    Close();
    Unprepare();
    if (FDatabase)
        FDatabase->UnregisterQuery(this);
    FDatabase = connection;
    if (FDatabase)
        FDatabase->RegisterQuery(this);
}

// Closes the query but keeps its prepared cursor. A query without a connection takes over the
// transaction's; one that has a connection keeps it, and EnsureTransaction later moves the
// transaction there.
void TSQLQuery::SetTransaction(TSQLTransaction *transaction)
{
    if (transaction == FTransaction)
        return;
    Close();
    FTransaction = transaction;
    if (transaction && !FDatabase && transaction->Database())
        SetDatabase(transaction->Database());
}

TSQLTransaction *TSQLQuery::EffectiveTransaction() const
{
    if (FTransaction)
        return FTransaction.data();
    return FDatabase ? FDatabase->Transaction() : nullptr;
}

void TSQLQuery::SetSQL(const QString &sql)
{
    Close();
    Unprepare();
    FSql = sql;
    FRowsAffected = -1;
    TParams old;
    std::swap(old, FParams);
    if (!FParseSql)
        return;
    // Names holds one entry for each use, so repeats are skipped: "a = :x or b = :x" makes one
    // parameter. Going from ":id, :name" to ":id, :day" keeps the value of id and creates day
    // anew.
    for (const QString &name : ParseSqlParams(sql).Names) {
        if (FParams.FindParam(name))
            continue;
        TParam *p = FParams.CreateParam(name);
        if (const TParam *was = old.FindParam(name))
            *p = *was;
    }
}

void TSQLQuery::SetParseSQL(bool on)
{
    if (on == FParseSql)
        return;
    FParseSql = on;
    SetSQL(FSql);
}

bool TSQLQuery::Prepared() const
{
    return FCursor && FCursor->Prepared;
}

void TSQLQuery::EnsureTransaction()
{
    if (!FDatabase)
        throw EDatabaseError(QStringLiteral("Query has no database"));
    if (!FDatabase->Connected())
        FDatabase->RecoverLostConnection();
    FDatabase->CheckConnected();
    TSQLTransaction *t = EffectiveTransaction();
    if (!t)
        throw EDatabaseError(QStringLiteral("Query has no transaction"));
    if (t->Database() != FDatabase)
        t->SetDatabase(FDatabase);
    if (!t->Active())
        t->StartTransaction();
}

void TSQLQuery::EnsurePrepared()
{
    if (!FDatabase)
        throw EDatabaseError(QStringLiteral("Query has no database"));
    FDatabase->CheckConnected();
    if (FCursor && FCursor->Prepared && FCursor->ForwardOnly == UniDirectional())
        return;
    if (FCursor && FCursor->Prepared)
        Unprepare();
    if (FSql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement to execute"));
    if (!FCursor)
        FCursor = FDatabase->AllocateCursor();
    FCursor->ForwardOnly = UniDirectional();
    QString text = FSql;
    FCursor->ParamNames.clear();
    FCursor->ParamPositions.clear();
    if (FParseSql) {
        TParsedSql parsed = ParseSqlParams(FSql);
        text = parsed.Text;
        FCursor->ParamNames = parsed.Names;
        FCursor->ParamPositions = parsed.Positions;
    }
    FDatabase->PrepareStatement(FCursor.get(), EffectiveTransaction(), text, &FParams);
}

void TSQLQuery::Prepare()
{
    EnsurePrepared();
}

void TSQLQuery::Unprepare()
{
    if (!FCursor)
        return;
    // Taken out of the member first, so the query counts as unprepared even when the engine
    // raises.
    std::unique_ptr<TDbCursor> cursor = std::move(FCursor);
    if (cursor->Prepared && FDatabase && FDatabase->Connected())
        FDatabase->UnprepareStatement(cursor.get());
}

void TSQLQuery::ExecSQL()
{
    Close();
    // The transaction comes before the prepare because starting it may reconnect, and a disconnect
    // drops prepared statements.
    EnsureTransaction();
    EnsurePrepared();
    FRowsAffected = -1;
    FInsertId = 0;
    TSQLTransaction *t = EffectiveTransaction();
    try {
        FDatabase->Execute(FCursor.get(), t, &FParams);
    } catch (...) {
        // An error while releasing is swallowed so that the caller gets the one from Execute.
        try { FDatabase->FreeFieldBuffers(FCursor.get()); } catch (...) {}
        throw;
    }
    FRowsAffected = FCursor->RowsAffected;
    FInsertId = FCursor->InsertId;
    FDatabase->FreeFieldBuffers(FCursor.get());
}

void TSQLQuery::InternalOpen(std::vector<TFieldDef> &defs)
{
    EnsureTransaction();
    EnsurePrepared();
    FRowsAffected = -1;
    try {
        FDatabase->Execute(FCursor.get(), EffectiveTransaction(), &FParams);
    } catch (...) {
        try { FDatabase->FreeFieldBuffers(FCursor.get()); } catch (...) {}
        throw;
    }
    // The statement has already run by now: what it changed stands in the transaction although
    // Open raises.
    if (!FCursor->HasResultSet) {
        FDatabase->FreeFieldBuffers(FCursor.get());
        throw EDatabaseError(QStringLiteral("Cannot open a statement that returns no rows"));
    }
    defs = FCursor->FieldDefs;
}

bool TSQLQuery::InternalFetch(TRow &row)
{
    return FDatabase->Fetch(FCursor.get(), row);
}

void TSQLQuery::InternalClose()
{
    if (FCursor && FDatabase && FDatabase->Connected())
        FDatabase->FreeFieldBuffers(FCursor.get());
}

void TSQLQuery::ConnectionClosing()
{
    // Guarded separately, so that a failed close does not keep the statement from being
    // unprepared.
    try {
        Close();
    } catch (...) {
    }
    try {
        Unprepare();
    } catch (...) {
    }
    FCursor.reset();
}
