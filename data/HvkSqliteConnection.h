#pragma once
// The program's SQLite connection: a minimum library version, the settings
// every log file is used with, the SQL function regexp, several transaction
// objects mapped onto the file's one transaction, a retry for a stale read
// snapshot and an optional trace of write transactions.
#include "platform/HavrikError.h"
#include "platform/db/SQLite3Connection.h"

#include <functional>
#include <vector>

class ESqliteTooOld : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

// The library's version as number and text; tests replace it.
struct TSqliteVersion
{
    int Number;
    QString Text;
};
extern std::function<TSqliteVersion()> SqliteLibraryVersion;

class THvkSqliteConnection : public TSQLite3Connection
{
    Q_OBJECT
public:
    explicit THvkSqliteConnection(QObject *owner = nullptr);
    ~THvkSqliteConnection() override;

    QString ConnectionName;
    // False: connecting to a missing file fails instead of creating an empty database.
    bool CreateIfMissing = false;

    struct TStatementText
    {
        QString Text;
        const TDbCursor *Cursor;
    };
    std::vector<TStatementText> StatementTexts;
    std::vector<const TDbCursor *> TrackedCursors;
    std::vector<sqlite3_stmt *> TrackedStatements;
    bool WriteTraced = false;

protected:
    void DoInternalConnect() override;
    void PrepareStatement(TDbCursor *cursor, TSQLTransaction *transaction, const QString &sql,
                          TParams *params) override;
    void UnprepareStatement(TDbCursor *cursor) override;
    void Execute(TDbCursor *cursor, TSQLTransaction *transaction, TParams *params) override;
    void StartTransaction(TSQLTransaction *transaction) override;
    void Commit(TSQLTransaction *transaction) override;
    void Rollback(TSQLTransaction *transaction) override;
    void CommitRetaining(TSQLTransaction *transaction) override;
    void RollbackRetaining(TSQLTransaction *transaction) override;

private:
    void EndWriteTrace();
    void TraceWriteStart(const TDbCursor *cursor);
    QString TraceTag() const;
};

// -1 when the connection is not open, else 0 none, 1 read, 2 write.
int SqliteTxnState(const TSQLConnection *connection);
bool InSqliteWriteTransaction(const TSQLConnection *connection);
bool InSqliteTransaction(const TSQLConnection *connection);
// True while a connection of this process has file open.
bool IsSqliteFileOpenHere(const QString &file);
// Writes the transaction state and running statements of every open SQLite connection.
void DumpAllSqliteConnections();
// Refuses (with a message that names the file and the cause) a log file
// the program must not open for writing: empty or foreign, read-only, in a
// read-only folder, or with a read-only "-wal"/"-shm" beside it.
void CheckSqliteLogFileWritable(const QString &file);
// The same, and refuses a database that is not a HAVRIK log; opens the
// file read-only for that, without the log settings.
void CheckSqliteLogFile(const QString &file);
