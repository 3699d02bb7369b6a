#include "data/HvkSqliteConnection.h"

#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLQuery.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <sqlite3.h>

std::function<TSqliteVersion()> SqliteLibraryVersion = [] {
    return TSqliteVersion{sqlite3_libversion_number(), QString::fromLatin1(sqlite3_libversion())};
};

namespace {
// Every connection of the run, for the error dump; workers add and remove theirs.
std::mutex SqliteConnectionsLock;
std::vector<THvkSqliteConnection *> &SqliteConnections()
{
    static std::vector<THvkSqliteConnection *> list;
    return list;
}

void RegexpFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The compiled pattern is kept with the statement while it stays the same.
    auto *re = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 0));
    if (!re) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        auto *compiled = new QRegularExpression(QString::fromUtf8(p, sqlite3_value_bytes(argv[0])));
        if (!compiled->isValid()) {
            const QByteArray msg = QStringLiteral("regexp: %1").arg(compiled->errorString()).toUtf8();
            delete compiled;
            sqlite3_result_error(ctx, msg.constData(), static_cast<int>(msg.size()));
            return;
        }
        sqlite3_set_auxdata(ctx, 0, compiled, [](void *r) { delete static_cast<QRegularExpression *>(r); });
        re = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 0));
        if (!re) { // SQLite could not keep it and has freed it
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const QString text = QString::fromUtf8(t, sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(ctx, re->match(text).hasMatch() ? 1 : 0);
}
} // namespace

int SqliteTxnState(const TSQLConnection *connection)
{
    const auto *c = dynamic_cast<const TSQLite3Connection *>(connection);
    if (!c || !c->Connected() || !c->Handle())
        return -1;
    return sqlite3_txn_state(c->Handle(), "main");
}

bool InSqliteWriteTransaction(const TSQLConnection *connection)
{
    return SqliteTxnState(connection) == SQLITE_TXN_WRITE;
}

bool InSqliteTransaction(const TSQLConnection *connection)
{
    const auto *c = dynamic_cast<const TSQLite3Connection *>(connection);
    return c && c->Connected() && c->Handle() && !sqlite3_get_autocommit(c->Handle());
}

namespace {
QString FileIdentity(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
} // namespace

bool IsSqliteFileOpenHere(const QString &file)
{
    if (file.isEmpty())
        return false;
    const QString wanted = FileIdentity(file);
    std::lock_guard<std::mutex> lock(SqliteConnectionsLock);
    for (const THvkSqliteConnection *c : SqliteConnections())
        if (c->Handle() && FileIdentity(c->DatabaseName()) == wanted)
            return true;
    return false;
}

void DumpAllSqliteConnections()
{
    std::lock_guard<std::mutex> lock(SqliteConnectionsLock);
    for (THvkSqliteConnection *c : SqliteConnections()) {
        if (!c->Connected() || !c->Handle())
            continue;
        const QString tag = QStringLiteral("[SQLite ") + c->ConnectionName + QStringLiteral("] ");
        ConsoleWriteLine(tag + QStringLiteral("transaction state ") + QString::number(SqliteTxnState(c)));
        for (sqlite3_stmt *s = sqlite3_next_stmt(c->Handle(), nullptr); s; s = sqlite3_next_stmt(c->Handle(), s))
            if (sqlite3_stmt_busy(s))
                ConsoleWriteLine(tag + QStringLiteral("still running: ") + QString::fromUtf8(sqlite3_sql(s)).trimmed());
    }
    std::fflush(stdout);
}

THvkSqliteConnection::THvkSqliteConnection(QObject *owner) : TSQLite3Connection(owner)
{
    SetOpenFlags(SQLITE_OPEN_READWRITE);
    std::lock_guard<std::mutex> lock(SqliteConnectionsLock);
    SqliteConnections().push_back(this);
}

THvkSqliteConnection::~THvkSqliteConnection()
{
    {
        std::lock_guard<std::mutex> lock(SqliteConnectionsLock);
        auto &list = SqliteConnections();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    try {
        Disconnect();
    } catch (...) {
    }
}

QString THvkSqliteConnection::TraceTag() const
{
    return QStringLiteral("[SQLite ") + ConnectionName + QStringLiteral("] ");
}

void CheckSqliteLogFileWritable(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return; // the engine's own "cannot open" names it
    // An empty file would be made into a database by the first statement,
    // a foreign one is not ours to change.
    if (info.size() == 0 && QFileInfo(file + QStringLiteral("-wal")).size() == 0)
        throw EDatabaseError(SQLITE_NOTADB, QStringLiteral("\"%1\" is empty: it is not a HAVRIK log.").arg(file));
    // Other connections of this process may have the file open: its head is
    // read through the engine, which keeps their locks.
    QByteArray head;
    if (info.size() > 0 && ReadSqliteFileHead(file, 16, head) && !head.startsWith(QByteArrayLiteral("SQLite format 3")))
        throw EDatabaseError(SQLITE_NOTADB, QStringLiteral("\"%1\" is not an SQLite database, so not a HAVRIK log.").arg(file));
    // Checked before the engine opens it: a read-only log would get a
    // read-only "-shm" beside it that blocks every later open.
    if (!info.isWritable())
        throw EDatabaseError(SQLITE_READONLY, QStringLiteral("\"%1\" is read-only: HAVRIK needs to write into the log file.").arg(file));
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isWritable())
        throw EDatabaseError(SQLITE_READONLY, QStringLiteral("The folder \"%1\" of the log file \"%2\" is read-only: "
                                                             "HAVRIK needs to write beside the log file.")
                                                  .arg(folder, file));
    for (const char *suffix : {"-wal", "-shm"}) {
        const QFileInfo companion(file + QLatin1String(suffix));
        if (companion.exists() && !companion.isWritable())
            throw EDatabaseError(SQLITE_READONLY, QStringLiteral("\"%1\" is read-only: remove it or make it writable "
                                                                 "to open the log file \"%2\".")
                                                      .arg(companion.filePath(), file));
    }
}

void CheckSqliteLogFile(const QString &file)
{
    CheckSqliteLogFileWritable(file);
    if (!QFileInfo::exists(file))
        throw EDatabaseError(SQLITE_CANTOPEN, QStringLiteral("The log file \"%1\" does not exist.").arg(file));
    // Read-only and without the log settings: nothing is written into a
    // file that turns out not to be a log.
    TSQLite3Connection probe;
    probe.SetOpenFlags(SQLITE_OPEN_READONLY);
    probe.SetDatabaseName(file);
    probe.Open();
    TSQLQuery q;
    TSQLTransaction t;
    t.SetDatabase(&probe);
    q.SetDatabase(&probe);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                            "('havrik_main', 'havrik_config', 'log_list')"));
    q.Open();
    const bool isLog = q.Fields(0)->AsInteger() == 3;
    q.Close();
    t.Rollback();
    probe.Disconnect();
    if (!isLog)
        throw EDatabaseError(SQLITE_NOTADB, QStringLiteral("\"%1\" is an SQLite database but not a HAVRIK log.").arg(file));
}

void THvkSqliteConnection::DoInternalConnect()
{
    SetOpenFlags(CreateIfMissing ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE);
    if (!CreateIfMissing)
        CheckSqliteLogFileWritable(DatabaseName());
    TSQLite3Connection::DoInternalConnect();
    try {
        const TSqliteVersion v = SqliteLibraryVersion();
        if (v.Number < 3044000)
            throw ESqliteTooOld(QStringLiteral("HAVRIK needs SQLite %1 or newer, this system has %2.")
                                    .arg(QStringLiteral("3.44"), v.Text));
        // A log file may come from anywhere: views, triggers and indexes it
        // brings may not call functions with side effects. First, before
        // anything below reads the schema.
        ExecuteRaw(QStringLiteral("PRAGMA trusted_schema=OFF"));
        ExecuteRaw(QStringLiteral("PRAGMA busy_timeout=") + QStringLiteral("5000"));
        ExecuteRaw(QStringLiteral("PRAGMA journal_mode=WAL"));
        ExecuteRaw(QStringLiteral("PRAGMA synchronous=FULL"));
        ExecuteRaw(QStringLiteral("PRAGMA foreign_keys=ON"));
        // Index statistics where they are missing or stale, so that look-ups by
        // call use the call index and not a scan of a whole band. It writes,
        // so while another connection holds a long write it may find the file
        // locked: the statistics then wait for the next open, the open goes on.
        // 0x10: each index is sampled, not read whole (a second of analysis
        // at a million QSOs otherwise); the estimates give the same plans.
        try {
            if (!IsSqliteFileDamaged(DatabaseName()))
                ExecuteRaw(QStringLiteral("PRAGMA optimize=0x10012"));
        } catch (const EDatabaseError &) {
        }
    } catch (...) {
        DoInternalDisconnect();
        throw;
    }
    // SQLITE_UTF8 | SQLITE_DETERMINISTIC; the connection stays open without it.
    if (sqlite3_create_function_v2(Handle(), "regexp", 2, 0x801, nullptr, &RegexpFunction, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        MarkConnected();
        throw EDatabaseError(QStringLiteral("Cannot register the SQLite regexp function"));
    }
}

void THvkSqliteConnection::PrepareStatement(TDbCursor *cursor, TSQLTransaction *transaction, const QString &sql,
                                            TParams *params)
{
    // Reads are fetched whole, so no statement stays open half-read and
    // keeps its read snapshot.
    for (TSQLQuery *q : Queries())
        if (!q->UniDirectional())
            q->SetPacketRecords(-1);
    TSQLite3Connection::PrepareStatement(cursor, transaction, sql, params);
    sqlite3_stmt *stmt = StatementOf(cursor);
    if (stmt && std::find(TrackedStatements.begin(), TrackedStatements.end(), stmt) == TrackedStatements.end()) {
        TrackedCursors.push_back(cursor);
        TrackedStatements.push_back(stmt);
    }
    if (SqliteTraceEnabled)
        StatementTexts.push_back({sql, cursor});
}

void THvkSqliteConnection::UnprepareStatement(TDbCursor *cursor)
{
    StatementTexts.erase(std::remove_if(StatementTexts.begin(), StatementTexts.end(),
                                        [cursor](const TStatementText &t) { return t.Cursor == cursor; }),
                         StatementTexts.end());
    for (size_t i = TrackedCursors.size(); i-- > 0;) {
        if (TrackedCursors[i] == cursor) {
            TrackedCursors.erase(TrackedCursors.begin() + static_cast<std::ptrdiff_t>(i));
            TrackedStatements.erase(TrackedStatements.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    TSQLite3Connection::UnprepareStatement(cursor);
}

void THvkSqliteConnection::Execute(TDbCursor *cursor, TSQLTransaction *transaction, TParams *params)
{
    try {
        TSQLite3Connection::Execute(cursor, transaction, params);
    } catch (const EDatabaseError &e) {
        const int state = SqliteTxnState(this);
        if (SqliteTraceEnabled) {
            ConsoleWriteLine(TraceTag() + QStringLiteral("error %1 in transaction state %2: %3")
                                              .arg(e.ErrorCode()).arg(state).arg(e.Message()));
            DumpAllSqliteConnections();
        }
        // A read snapshot too old to write: take a fresh one once.
        if (e.ErrorCode() != SQLITE_BUSY_SNAPSHOT || state != SQLITE_TXN_READ)
            throw;
        if (SqliteTraceEnabled)
            ConsoleWriteLine(TraceTag() + QStringLiteral("read snapshot renewed for a write"));
        ExecuteRaw(QStringLiteral("COMMIT"));
        ExecuteRaw(QStringLiteral("BEGIN"));
        try {
            TSQLite3Connection::Execute(cursor, transaction, params);
        } catch (const EDatabaseError &) {
            if (SqliteTraceEnabled)
                DumpAllSqliteConnections();
            throw;
        }
    }
    TraceWriteStart(cursor);
}

void THvkSqliteConnection::TraceWriteStart(const TDbCursor *cursor)
{
    if (!SqliteTraceEnabled || WriteTraced || !InSqliteWriteTransaction(this))
        return;
    WriteTraced = true;
    for (const TStatementText &t : StatementTexts) {
        if (t.Cursor == cursor) {
            ConsoleWriteLine(TraceTag() + QStringLiteral("write transaction started by: ") + t.Text.trimmed());
            return;
        }
    }
    ConsoleWriteLine(TraceTag() + QStringLiteral("write transaction started"));
}

void THvkSqliteConnection::EndWriteTrace()
{
    if (WriteTraced && !InSqliteWriteTransaction(this)) {
        WriteTraced = false;
        ConsoleWriteLine(TraceTag() + QStringLiteral("write transaction ended"));
    }
}

void THvkSqliteConnection::StartTransaction(TSQLTransaction *)
{
    // The file has one transaction: starting another object's commits what is open.
    if (InSqliteTransaction(this)) {
        ExecuteRaw(QStringLiteral("COMMIT"));
        EndWriteTrace();
    }
    ExecuteRaw(QStringLiteral("BEGIN"));
}

void THvkSqliteConnection::Commit(TSQLTransaction *)
{
    if (!InSqliteTransaction(this))
        return;
    ExecuteRaw(QStringLiteral("COMMIT"));
    EndWriteTrace();
}

void THvkSqliteConnection::Rollback(TSQLTransaction *)
{
    if (!InSqliteTransaction(this))
        return;
    ExecuteRaw(QStringLiteral("ROLLBACK"));
    EndWriteTrace();
}

void THvkSqliteConnection::CommitRetaining(TSQLTransaction *transaction)
{
    Commit(transaction);
    ExecuteRaw(QStringLiteral("BEGIN"));
}

void THvkSqliteConnection::RollbackRetaining(TSQLTransaction *transaction)
{
    Rollback(transaction);
    ExecuteRaw(QStringLiteral("BEGIN"));
}
