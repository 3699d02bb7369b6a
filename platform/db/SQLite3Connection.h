#pragma once
// Connection to an SQLite database file over the bundled SQLite library.
// The raw handles are public: the program's own SQLite connection adds
// settings, functions and transaction handling on top of this one.
#include "platform/db/SQLConnection.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

// One column of a row as the engine holds it.
struct TSqliteColumn
{
    int Type = 0; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    const char *Data = nullptr; // text (UTF-8) or blob; valid until the statement moves on
    qsizetype Size = 0;
    qint64 Int = 0;
    double Float = 0.0;
};

// Holds the lock of stmt's connection (none when the library runs without
// locks) while a row's columns are read.
class TSqliteRowLock
{
public:
    explicit TSqliteRowLock(sqlite3_stmt *stmt);
    ~TSqliteRowLock();
    TSqliteRowLock(const TSqliteRowLock &) = delete;
    TSqliteRowLock &operator=(const TSqliteRowLock &) = delete;

private:
    sqlite3_mutex *FMutex;
};

// The column of the current row of stmt, read under a TSqliteRowLock, and
// its value as a query's fetch keeps it.
TSqliteColumn ReadSqliteColumn(sqlite3_stmt *stmt, int column);
QVariant SqliteColumnVariant(const TSqliteColumn &column);

class TSQLiteCursor : public TDbCursor
{
public:
    sqlite3_stmt *Statement = nullptr;
    bool RowPending = false;
};

class TSQLite3Connection : public TSQLConnection
{
    Q_OBJECT
public:
    explicit TSQLite3Connection(QObject *owner = nullptr);
    ~TSQLite3Connection() override;

    TDbEngine Engine() const override { return TDbEngine::Sqlite; }
    sqlite3 *Handle() const { return FHandle; }

    // sqlite3_open_v2 flags; the default opens read-write and creates a
    // missing file.
    int OpenFlags() const { return FOpenFlags; }
    void SetOpenFlags(int flags) { FOpenFlags = flags; }

    static sqlite3_stmt *StatementOf(const TDbCursor *cursor);
    // Version of the linked library ("3.50.4" and 3050004).
    static QString LibraryVersion();
    static int LibraryVersionNumber();

    // Raises the connection's last error as an EDatabaseError.
    [[noreturn]] void RaiseLastError(const QString &context = QString()) const;
    // Throws when stmt writes and the file was found damaged.
    void RefuseWriteToDamagedFile(sqlite3_stmt *stmt) const;
    // Raises the error of a failed step of stmt and resets it.
    [[noreturn]] void RaiseStepError(sqlite3_stmt *stmt) const;

protected:
    void DoInternalConnect() override;
    void DoInternalDisconnect() override;
    void ExecuteRaw(const QString &sql) override;

    std::unique_ptr<TDbCursor> AllocateCursor() override;
    void PrepareStatement(TDbCursor *cursor, TSQLTransaction *transaction, const QString &sql,
                          TParams *params) override;
    void UnprepareStatement(TDbCursor *cursor) override;
    void Execute(TDbCursor *cursor, TSQLTransaction *transaction, TParams *params) override;
    bool Fetch(TDbCursor *cursor, TRow &row) override;
    void FreeFieldBuffers(TDbCursor *cursor) override;

private:
    sqlite3_stmt *PrepareOne(const QString &sql);
    void DescribeColumns(TSQLiteCursor *c);

    sqlite3 *FHandle = nullptr;
    int FOpenFlags;
};

// The message for an engine failure on file: names the file and the cause
// (full disk, read-only, I/O error, damaged) the user can act on.
QString DescribeSqliteFailure(const QString &file, int code, int systemError, const QString &engineText);
// Files that answered "damaged" (corrupt, not a database) in this run; every
// connection refuses to write into them. A file made anew is forgotten.
void MarkSqliteFileDamaged(const QString &file);
bool IsSqliteFileDamaged(const QString &file);
void ForgetSqliteFileDamage(const QString &file);

// The first size bytes of file (fewer when it is shorter), read through the
// engine's own file layer: on Linux closing any descriptor of a file drops
// every POSIX lock this process holds on it, so a plain open and close
// would take the locks of every open connection to it. False, with the
// system's reason in *why, when the file cannot be read.
bool ReadSqliteFileHead(const QString &file, qint64 size, QByteArray &head, QString *why = nullptr);

// Field type and width for an SQLite declared column type ("VARCHAR(20)").
TFieldType SqliteDeclaredType(const QString &declared, int *size);
