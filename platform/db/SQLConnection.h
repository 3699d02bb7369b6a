#pragma once
// A connection to one database engine. Engines derive from this class; the
// statement, fetch and transaction steps are virtual so that an engine
// (and the program's own refinements of an engine) can replace each of them.
#include "platform/db/DataSet.h"
#include "platform/db/Param.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/SQLTransaction.h"
class TSQLQuery;
class EDatabaseError;

// The engine's state for one statement of one query.
class TDbCursor
{
public:
    virtual ~TDbCursor() = default;

    QString SqlText;                 // the text as prepared ("?" for parameters)
    QStringList ParamNames;          // parameter of each "?"
    QList<qsizetype> ParamPositions; // offset of each "?" in SqlText
    bool Prepared = false;
    bool HasResultSet = false;       // the executed statement returns rows
    bool ForwardOnly = false;        // the caller reads rows once, in order
    std::vector<TFieldDef> FieldDefs;
    qint64 RowsAffected = -1;
    // The AUTO_INCREMENT value the last execution generated (MySQL/MariaDB
    // only; 0 when it made none).
    qint64 InsertId = 0;
};

enum class TDbEngine { Sqlite, MySql };

class TSQLConnection : public QObject
{
    Q_OBJECT
public:
    explicit TSQLConnection(QObject *owner = nullptr);
    // Engines close the connection in their own destructor.
    ~TSQLConnection() override;

    virtual TDbEngine Engine() const = 0;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &s) { FDatabaseName = s; }
    QString HostName() const { return FHostName; }
    void SetHostName(const QString &s) { FHostName = s; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString &s) { FUserName = s; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &s) { FPassword = s; }
    QString CharSet() const { return FCharSet; }
    void SetCharSet(const QString &s) { FCharSet = s; }
    // Engine options, one "Name=value" a line.
    QStringList Params() const { return FParams; }
    void SetParams(const QStringList &p) { FParams = p; }
    QString ParamValue(const QString &name) const;
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool on) { FKeepConnection = on; }

    TSQLTransaction *Transaction() const;
    void SetTransaction(TSQLTransaction *t);

    bool Connected() const { return FConnected; }
    void Open();
    void SetConnected(bool on) { on ? Open() : Close(); }
    // Closes every data set and prepared statement bound to the connection,
    // marks its transactions inactive and disconnects.
    virtual void Disconnect();
    void Close() { Disconnect(); }

    // Runs one statement as it stands, outside any transaction object; rows
    // it returns are read and dropped.
    void ExecuteDirect(const QString &sql);

    // The engine's error says the session is gone (the server went away or
    // the link broke), as opposed to a statement the server refused.
    virtual bool IsConnectionLost(const EDatabaseError &) const { return false; }
    // Called when a transaction is about to start on a session found gone
    // (or already closed after a loss): nothing of the transaction has run
    // yet, so it may reconnect and the start is then tried once more. True
    // when the connection is open again.
    std::function<bool()> ConnectionLostHandler;
    // The handler, guarded against a reconnect that itself starts a
    // transaction; false without a handler.
    bool RecoverLostConnection();

    const std::vector<TSQLQuery *> &Queries() const { return FQueries; }
    const std::vector<TSQLTransaction *> &Transactions() const { return FTransactions; }

protected:
    virtual void DoInternalConnect() = 0;
    virtual void DoInternalDisconnect() = 0;
    virtual void ExecuteRaw(const QString &sql) = 0;

    virtual std::unique_ptr<TDbCursor> AllocateCursor() = 0;
    virtual void PrepareStatement(TDbCursor *cursor, TSQLTransaction *transaction, const QString &sql,
                                  TParams *params) = 0;
    virtual void UnprepareStatement(TDbCursor *cursor) = 0;
    // Runs the prepared statement with the parameter values; a statement
    // with rows leaves them ready for Fetch.
    virtual void Execute(TDbCursor *cursor, TSQLTransaction *transaction, TParams *params) = 0;
    virtual bool Fetch(TDbCursor *cursor, TRow &row) = 0;
    // The caller is done with the rows of the last execution.
    virtual void FreeFieldBuffers(TDbCursor *cursor) = 0;

    virtual void StartTransaction(TSQLTransaction *transaction);
    virtual void Commit(TSQLTransaction *transaction);
    virtual void Rollback(TSQLTransaction *transaction);
    virtual void CommitRetaining(TSQLTransaction *transaction);
    virtual void RollbackRetaining(TSQLTransaction *transaction);

    void CheckConnected() const;
    // For an engine whose connect fails after the session is usable: the
    // connection then counts as open although Open raises.
    void MarkConnected() { FConnected = true; }

private:
    friend class TSQLTransaction;
    friend class TSQLQuery;
    void RegisterQuery(TSQLQuery *q);
    void UnregisterQuery(TSQLQuery *q);
    void RegisterTransaction(TSQLTransaction *t);
    void UnregisterTransaction(TSQLTransaction *t);

    QString FDatabaseName, FHostName, FUserName, FPassword, FCharSet;
    QStringList FParams;
    bool FKeepConnection = true;
    bool FConnected = false;
    bool FRecovering = false;
    QPointer<TSQLTransaction> FTransaction;
    std::vector<TSQLQuery *> FQueries;
    std::vector<TSQLTransaction *> FTransactions;
};
