/*
 * Holds what the database engines have in common: the open state, the option lines, and links to
 * the queries and transactions that use the connection. Open and Disconnect wrap the engine's own
 * steps, and transaction control is sent as plain statements through ExecuteRaw unless an engine
 * overrides it. Queries and transactions are linked by bare pointers, so they must unregister
 * before they are destroyed.
 */
#include "platform/db/SQLConnection.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <algorithm>

TSQLConnection::TSQLConnection(QObject *owner) : QObject(owner) {}

TSQLConnection::~TSQLConnection()
{
    // Engines have disconnected already; only the links remain to cut.
    for (TSQLQuery *q : std::vector<TSQLQuery *>(FQueries)) {
        q->ConnectionClosing();
        q->FDatabase = nullptr;
    }
    for (TSQLTransaction *t : std::vector<TSQLTransaction *>(FTransactions)) {
        t->FActive = false;
        t->FDatabase = nullptr;
    }
}

// The first line with a matching name wins, and the split is at the first equals sign: "Port =
// 3307" gives 3307. A missing option and an empty one both give an empty string.
QString TSQLConnection::ParamValue(const QString &name) const
{
    for (const QString &line : FParams) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

TSQLTransaction *TSQLConnection::Transaction() const
{
    return FTransaction.data();
}

void TSQLConnection::SetTransaction(TSQLTransaction *t)
{
    FTransaction = t;
    if (t && !t->Database())
        t->SetDatabase(this);
}

void TSQLConnection::CheckConnected() const
{
    if (!FConnected)
        throw EDatabaseError(QStringLiteral("Database not connected"));
}

void TSQLConnection::Open()
{
    if (FConnected)
        return;
    DoInternalConnect();
    FConnected = true;
}

void TSQLConnection::Disconnect()
{
    if (!FConnected)
        return;
    // Queries are told first, while the engine session still exists, so they can release their
    // results. The loop runs over a copy, which stays valid should a query unregister meanwhile.
    for (TSQLQuery *q : std::vector<TSQLQuery *>(FQueries))
        q->ConnectionClosing();
    // The engine drops uncommitted work with the session.
    for (TSQLTransaction *t : FTransactions)
        t->FActive = false;
    FConnected = false;
    DoInternalDisconnect();
}

void TSQLConnection::ExecuteDirect(const QString &sql)
{
    CheckConnected();
    ExecuteRaw(sql);
}

bool TSQLConnection::RecoverLostConnection()
{
    if (!ConnectionLostHandler || FRecovering)
        return false;
    // Blocks re-entry: if a statement inside the handler loses the connection too, the nested call
    // returns false instead of starting another recovery. The flag is cleared on an exception as
    // well, or no later recovery could run.
    FRecovering = true;
    bool ok = false;
    try {
        ok = ConnectionLostHandler();
    } catch (...) {
        FRecovering = false;
        throw;
    }
    FRecovering = false;
    return ok && FConnected;
}

void TSQLConnection::StartTransaction(TSQLTransaction *)
{
    ExecuteRaw(QStringLiteral("BEGIN"));
}

void TSQLConnection::Commit(TSQLTransaction *)
{
    ExecuteRaw(QStringLiteral("COMMIT"));
}

void TSQLConnection::Rollback(TSQLTransaction *)
{
    ExecuteRaw(QStringLiteral("ROLLBACK"));
}

// If Commit raises, no new transaction is started.
void TSQLConnection::CommitRetaining(TSQLTransaction *transaction)
{
    Commit(transaction);
    StartTransaction(transaction);
}

void TSQLConnection::RollbackRetaining(TSQLTransaction *transaction)
{
    Rollback(transaction);
    StartTransaction(transaction);
}

void TSQLConnection::RegisterQuery(TSQLQuery *q)
{
    FQueries.push_back(q);
}

void TSQLConnection::UnregisterQuery(TSQLQuery *q)
{
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), q), FQueries.end());
}

void TSQLConnection::RegisterTransaction(TSQLTransaction *t)
{
    FTransactions.push_back(t);
}

void TSQLConnection::UnregisterTransaction(TSQLTransaction *t)
{
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), t), FTransactions.end());
}
