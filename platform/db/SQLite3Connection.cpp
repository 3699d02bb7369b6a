/*
 * Runs SQL on a SQLite file through prepared statements and turns SQLite's error codes into
 * messages that name the file. PrepareStatement compiles the text, Execute binds the values and
 * takes the first step, and Fetch hands out the row already stepped to and moves on to the next,
 * with RowPending carrying that state between them. FreeFieldBuffers resets the statement for
 * another run. Errors of an open connection pass through RaiseLastError, which also enters a
 * damaged file in a process-wide list; later writes to a listed file are refused, while reads go
 * on.
 */
#include "platform/db/SQLite3Connection.h"

#include "platform/db/DatabaseError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Files that answered "damaged" in this run: nothing more is written into
// them, so a damaged page is not made worse by the settings at exit.
std::mutex DamagedFilesLock;
// Lets every statement skip the lock while no file is damaged.
std::atomic<int> DamagedFileCount{0};
// Callers hold DamagedFilesLock while they use the set.
QSet<QString> &DamagedFiles()
{
    static QSet<QString> files;
    return files;
}

// The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff gives 11,
// SQLITE_CORRUPT.
bool IsDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString SystemErrorText(int err)
{
    return err > 0 ? QString::fromLocal8Bit(std::strerror(err)) : QString();
}

} // namespace

// Keyed by absolute path, so that a relative and a full name of the same file meet. Marking a file
// twice changes nothing.
void MarkSqliteFileDamaged(const QString &file)
{
    std::lock_guard<std::mutex> lock(DamagedFilesLock);
    DamagedFiles().insert(QFileInfo(file).absoluteFilePath());
    DamagedFileCount = static_cast<int>(DamagedFiles().size());
}

bool IsSqliteFileDamaged(const QString &file)
{
    if (DamagedFileCount == 0)
        return false;
    std::lock_guard<std::mutex> lock(DamagedFilesLock);
    return DamagedFiles().contains(QFileInfo(file).absoluteFilePath());
}

// The count is taken from the set again, so forgetting a file that was not listed does no harm.
void ForgetSqliteFileDamage(const QString &file)
{
    std::lock_guard<std::mutex> lock(DamagedFilesLock);
    DamagedFiles().remove(QFileInfo(file).absoluteFilePath());
    DamagedFileCount = static_cast<int>(DamagedFiles().size());
}

// Reads up to size bytes from the start of the file. It goes through SQLite's own file layer
// because on POSIX systems closing a separately opened descriptor would drop the locks this
// process holds on the file. An empty file gives true with an empty head; when nothing could be
// tried, the result is false and why stays empty.
bool ReadSqliteFileHead(const QString &file, qint64 size, QByteArray &head, QString *why)
{
    head.clear();
    if (why)
        why->clear();
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || size <= 0)
        return false;
    // The engine's file layer shares one record per file among all its
    // handles and keeps a descriptor open while a lock of the file is held.
    const QByteArray path = QFileInfo(file).absoluteFilePath().toUtf8();
    sqlite3_filename name = sqlite3_create_filename(path.constData(), "", "", 0, nullptr);
    // sqlite3_file is only the common head of the handle; the file layer says how much room its
    // own handle needs.
    auto *handle = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
    if (!name || !handle) {
        sqlite3_free(handle);
        sqlite3_free_filename(name);
        return false;
    }
    // Zeroed so that pMethods tells below whether there is something to close: a file layer may
    // set it even when xOpen fails, and the handle must then be closed all the same.
    std::memset(handle, 0, static_cast<size_t>(vfs->szOsFile));
    int outFlags = 0;
    errno = 0;
    const int rc = vfs->xOpen(vfs, name, handle, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &outFlags);
    // Copied at once, before a later call can change errno.
    const int openErrno = errno;
    bool read = false;
    if (rc == SQLITE_OK) {
        sqlite3_int64 length = 0;
        if (handle->pMethods->xFileSize(handle, &length) == SQLITE_OK) {
            // Cut to the file's length because xRead reports a short read as an error: asking for
            // 100 bytes of a 40-byte file reads 40.
            head.resize(static_cast<qsizetype>(std::min<sqlite3_int64>(length, size)));
            read = head.isEmpty() || handle->pMethods->xRead(handle, head.data(), static_cast<int>(head.size()), 0) == SQLITE_OK;
            if (!read)
                head.clear();
        }
    }
    if (!read && why) {
        // The system's error number is used only for a failed open; a failed read gets SQLite's
        // general I/O error text.
        const QString sys = SystemErrorText(rc != SQLITE_OK ? openErrno : 0);
        *why = sys.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc != SQLITE_OK ? rc : SQLITE_IOERR)) : sys;
    }
    if (handle->pMethods)
        handle->pMethods->xClose(handle);
    sqlite3_free(handle);
    sqlite3_free_filename(name);
    return read;
}

// Takes a primary or an extended code. A code without a message of its own gives engineText back
// unchanged, and DoInternalConnect relies on that to notice it. The names are filled in by one arg
// call, so a "%2" inside a file name is not replaced.
QString DescribeSqliteFailure(const QString &file, int code, int systemError, const QString &engineText)
{
    const int primary = code & 0xff;
    // A full disk often comes back as a plain I/O error; the system's own
    // error number tells the two apart.
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT)))
        return QStringLiteral("The disk is full: \"%1\" cannot be written (%2).").arg(file, engineText);
    switch (primary) {
    case SQLITE_READONLY:
        return QStringLiteral("\"%1\" cannot be written: the file or its folder is read-only (%2).")
            .arg(file, engineText);
    case SQLITE_IOERR: {
        const QString sys = SystemErrorText(systemError);
        return QStringLiteral("Disk I/O error on \"%1\" (%2%3).")
            .arg(file, engineText, sys.isEmpty() ? QString() : QStringLiteral(": ") + sys);
    }
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("\"%1\" is damaged or not a database (%2). Nothing more is written into it; "
                              "restore it from a backup.")
            .arg(file, engineText);
    case SQLITE_CANTOPEN: {
        const QString sys = SystemErrorText(systemError);
        return QStringLiteral("\"%1\" cannot be opened (%2%3).")
            .arg(file, engineText, sys.isEmpty() ? QString() : QStringLiteral(": ") + sys);
    }
    default:
        return engineText;
    }
}

TSQLite3Connection::TSQLite3Connection(QObject *owner)
    : TSQLConnection(owner), FOpenFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
{
}

TSQLite3Connection::~TSQLite3Connection()
{
    // Must run in this class: once the base destructor is reached, DoInternalDisconnect no longer
    // leads here.
    try {
        Disconnect();
    } catch (...) {
    }
}

QString TSQLite3Connection::LibraryVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

int TSQLite3Connection::LibraryVersionNumber()
{
    return sqlite3_libversion_number();
}

// Null for a null cursor and for one that is not a TSQLiteCursor.
sqlite3_stmt *TSQLite3Connection::StatementOf(const TDbCursor *cursor)
{
    auto *c = dynamic_cast<const TSQLiteCursor *>(cursor);
    return c ? c->Statement : nullptr;
}

// Does not return. Call it right after the failing call, since the code and the message are those
// of the last call on the handle. A damage code enters the file in the list before the error is
// raised, so the next write is already refused.
void TSQLite3Connection::RaiseLastError(const QString &context) const
{
    const int code = FHandle ? sqlite3_extended_errcode(FHandle) : SQLITE_MISUSE;
    QString msg = FHandle ? QString::fromUtf8(sqlite3_errmsg(FHandle)) : QStringLiteral("no database open");
    if (FHandle)
        msg = DescribeSqliteFailure(DatabaseName(), code, sqlite3_system_errno(FHandle), msg);
    if (IsDamageCode(code))
        MarkSqliteFileDamaged(DatabaseName());
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    throw EDatabaseError(code, msg);
}

// SQLite counts a plain BEGIN, COMMIT or ROLLBACK as read-only, so a transaction on a damaged file
// can still be ended.
void TSQLite3Connection::RefuseWriteToDamagedFile(sqlite3_stmt *stmt) const
{
    if (stmt && !sqlite3_stmt_readonly(stmt) && IsSqliteFileDamaged(DatabaseName()))
        throw EDatabaseError(SQLITE_CORRUPT,
                             QStringLiteral("\"%1\" is damaged: nothing more is written into it.").arg(DatabaseName()));
}

void TSQLite3Connection::DoInternalConnect()
{
    sqlite3 *db = nullptr;
    const QByteArray file = DatabaseName().toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, FOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the details and has to be
        // closed. They are read first; db is null only when there was no memory for it.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int sys = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close_v2(db);
        const QString described = DescribeSqliteFailure(DatabaseName(), code, sys, msg);
        // An unchanged text means that the code has no message of its own, so the file name is
        // added here.
        throw EDatabaseError(code, described != msg
                                       ? described
                                       : QStringLiteral("Cannot open database file \"%1\": %2").arg(DatabaseName(), msg));
    }
    sqlite3_extended_result_codes(db, 1);
    FHandle = db;
}

void TSQLite3Connection::DoInternalDisconnect()
{
    if (!FHandle)
        return;
    // With statements still unfinalized, this form of close succeeds and SQLite frees the
    // connection when the last of them is finalized.
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
}

// The caller owns the statement and finalizes it. Null means that the text held only blanks or
// comments.
sqlite3_stmt *TSQLite3Connection::PrepareOne(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(FHandle, text.constData(), static_cast<int>(text.size()), &stmt, &tail) != SQLITE_OK)
        RaiseLastError();
    // One statement per call: a second one would silently never run.
    if (tail && *tail) {
        // The rest is compiled only to see whether it holds a statement: "SELECT 1; -- note"
        // passes, "SELECT 1; SELECT 2" is refused before either has run.
        sqlite3_stmt *next = nullptr;
        const char *rest = nullptr;
        const int rc = sqlite3_prepare_v2(FHandle, tail, -1, &next, &rest);
        if (next) {
            sqlite3_finalize(next);
            sqlite3_finalize(stmt);
            throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("Only one SQL statement can be run at a time"));
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            RaiseLastError();
        }
    }
    return stmt;
}

void TSQLite3Connection::ExecuteRaw(const QString &sql)
{
    // The handle, not the connected flag: engines run settings while connecting.
    if (!FHandle)
        CheckConnected();
    sqlite3_stmt *stmt = PrepareOne(sql);
    if (!stmt)
        return; // only blanks or comments
    try {
        // Statements run while connecting are not checked, as Connected() is still false then.
        if (Connected())
            RefuseWriteToDamagedFile(stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    int rc;
    // Steps through to the end, because a statement that returns rows is not complete before
    // SQLITE_DONE.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(stmt);
        RaiseLastError();
    }
    sqlite3_finalize(stmt);
}

// The other cursor methods cast to TSQLiteCursor without a check, so they must be given cursors
// made here.
std::unique_ptr<TDbCursor> TSQLite3Connection::AllocateCursor()
{
    return std::make_unique<TSQLiteCursor>();
}

void TSQLite3Connection::PrepareStatement(TDbCursor *cursor, TSQLTransaction *, const QString &sql, TParams *)
{
    CheckConnected();
    auto *c = static_cast<TSQLiteCursor *>(cursor);
    if (c->Statement) {
        sqlite3_finalize(c->Statement);
        // Cleared before PrepareOne, which may raise: a pointer left behind would be finalized a
        // second time later.
        c->Statement = nullptr;
    }
    c->Statement = PrepareOne(sql);
    if (!c->Statement)
        throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("No SQL statement to execute"));
    c->SqlText = sql;
    c->Prepared = true;
    c->RowPending = false;
}

void TSQLite3Connection::UnprepareStatement(TDbCursor *cursor)
{
    auto *c = static_cast<TSQLiteCursor *>(cursor);
    if (c->Statement)
        sqlite3_finalize(c->Statement);
    c->Statement = nullptr;
    c->Prepared = false;
    c->RowPending = false;
}

// Binds one value; index counts from 1. Integers and booleans go as 64-bit integers, and types
// without a case of their own, such as dates, go as the text of AsString. SQLITE_TRANSIENT makes
// SQLite take its own copy, which is needed because the byte arrays here are gone before the
// statement is stepped.
static void BindParam(sqlite3 *db, sqlite3_stmt *stmt, int index, const TParam *p)
{
    int rc = SQLITE_OK;
    const QVariant &v = p->Value();
    if (v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = p->AsString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EDatabaseError(sqlite3_extended_errcode(db),
                             QStringLiteral("Cannot bind parameter %1: %2").arg(p->Name(), QString::fromUtf8(sqlite3_errmsg(db))));
}

// Maps the declared type of a column to a field type and size. "VARCHAR(40)" gives width 40 and,
// cut at the parenthesis, "VARCHAR", hence ftString with size 40. An empty declaration gives
// ftUnknown, which DescribeColumns settles by value; a name that matches nothing becomes ftString.
TFieldType SqliteDeclaredType(const QString &declared, int *size)
{
    *size = 0;
    QString d = declared.trimmed().toUpper();
    static const QRegularExpression widthRe(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = widthRe.match(d);
    const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
    const qsizetype paren = d.indexOf(QLatin1Char('('));
    if (paren >= 0)
        d = d.left(paren).trimmed();
    if (d.isEmpty())
        return TFieldType::ftUnknown;
    // The exact names come before the search for "INT", which would match them too and make them
    // ftInteger.
    if (d == QLatin1String("SMALLINT") || d == QLatin1String("TINYINT"))
        return TFieldType::ftSmallint;
    if (d == QLatin1String("BIGINT") || d == QLatin1String("INT64") || d == QLatin1String("LARGEINT"))
        return TFieldType::ftLargeint;
    if (d.contains(QLatin1String("INT")))
        return TFieldType::ftInteger;
    if (d.startsWith(QLatin1String("BOOL")))
        return TFieldType::ftBoolean;
    if (d == QLatin1String("DATE"))
        return TFieldType::ftDate;
    if (d == QLatin1String("DATETIME"))
        return TFieldType::ftDateTime;
    if (d == QLatin1String("TIMESTAMP"))
        return TFieldType::ftTimeStamp;
    if (d == QLatin1String("TIME"))
        return TFieldType::ftTime;
    if (d == QLatin1String("NUMERIC") || d == QLatin1String("DECIMAL")) {
        // Here the size is the number of decimals: "DECIMAL(10,2)" leaves "2)" after the comma and
        // gives 2. Without a comma it is 0.
        const qsizetype comma = declared.indexOf(QLatin1Char(','));
        *size = comma > 0 ? declared.mid(comma + 1).remove(QLatin1Char(')')).trimmed().toInt() : 0;
        return TFieldType::ftFMTBcd;
    }
    if (d == QLatin1String("MONEY") || d == QLatin1String("CURRENCY"))
        return TFieldType::ftCurrency;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return TFieldType::ftFloat;
    if (d.contains(QLatin1String("BLOB")) || d == QLatin1String("BINARY") || d == QLatin1String("VARBINARY")) {
        *size = width;
        return TFieldType::ftBlob;
    }
    if (d.contains(QLatin1String("CHAR"))) {
        *size = width > 0 ? width : 255;
        return TFieldType::ftString;
    }
    if (d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return TFieldType::ftMemo;
    *size = width;
    return TFieldType::ftString;
}

// Runs after the first step, since a column without a declared type needs the first row: COUNT(*)
// has none and becomes ftLargeint by its value. With no row, or a NULL in the first, the column
// becomes a string of 255.
void TSQLite3Connection::DescribeColumns(TSQLiteCursor *c)
{
    c->FieldDefs.clear();
    const int n = sqlite3_column_count(c->Statement);
    for (int i = 0; i < n; ++i) {
        TFieldDef def;
        def.Name = QString::fromUtf8(sqlite3_column_name(c->Statement, i));
        const char *decl = sqlite3_column_decltype(c->Statement, i);
        def.DataType = SqliteDeclaredType(decl ? QString::fromUtf8(decl) : QString(), &def.Size);
        if (def.DataType == TFieldType::ftUnknown) {
            // An expression: its type is that of the first value.
            switch (c->RowPending ? sqlite3_column_type(c->Statement, i) : SQLITE_NULL) {
            case SQLITE_INTEGER: def.DataType = TFieldType::ftLargeint; break;
            case SQLITE_FLOAT: def.DataType = TFieldType::ftFloat; break;
            case SQLITE_BLOB: def.DataType = TFieldType::ftBlob; break;
            case SQLITE_TEXT: def.DataType = TFieldType::ftMemo; break;
            default: def.DataType = TFieldType::ftString; def.Size = 255; break;
            }
        }
        c->FieldDefs.push_back(def);
    }
}

// Takes the first step at once: a statement without rows has done its work when this returns, and
// one with rows has its first row waiting for Fetch.
void TSQLite3Connection::Execute(TDbCursor *cursor, TSQLTransaction *, TParams *params)
{
    CheckConnected();
    auto *c = static_cast<TSQLiteCursor *>(cursor);
    if (!c->Statement)
        throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("Statement not prepared"));
    RefuseWriteToDamagedFile(c->Statement);
    // SQLite refuses to bind to a statement that is still under way, so the reset comes first. A
    // reset keeps the old values, hence the separate clearing.
    sqlite3_reset(c->Statement);
    sqlite3_clear_bindings(c->Statement);
    c->RowPending = false;
    c->RowsAffected = -1;
    // With names id, name, id and a list of id and name, the first two match by position; the
    // third lies past the list, is found by name and is bound at index 3.
    for (int i = 0; i < c->ParamNames.size(); ++i) {
        // Parameters usually stand in the order of the text: no search then.
        const TParam *p = params && i < params->Count() && params->Items(i)->Name() == c->ParamNames[i]
                              ? params->Items(i)
                              : (params ? params->FindParam(c->ParamNames[i]) : nullptr);
        if (!p)
            throw EDatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(c->ParamNames[i]));
        BindParam(FHandle, c->Statement, i + 1, p);
    }
    const int rc = sqlite3_step(c->Statement);
    if (rc == SQLITE_ROW) {
        c->RowPending = true;
    } else if (rc != SQLITE_DONE) {
        RaiseStepError(c->Statement);
    }
    const int columns = sqlite3_column_count(c->Statement);
    // Decided by columns, not by rows: a SELECT that finds nothing still opens as an empty set.
    // RowsAffected stays -1 for a statement with columns.
    c->HasResultSet = columns > 0;
    if (c->HasResultSet) {
        DescribeColumns(c);
    } else {
        c->FieldDefs.clear();
        c->RowsAffected = sqlite3_changes64(FHandle);
    }
    if (rc == SQLITE_DONE)
        sqlite3_reset(c->Statement); // release the read or write lock at once
}

// The mutex is recursive, so SQLite's own calls on the same thread can enter it again. It is null
// when SQLite does not serialize the connection, and entering or leaving it then does nothing.
TSqliteRowLock::TSqliteRowLock(sqlite3_stmt *stmt) : FMutex(sqlite3_db_mutex(sqlite3_db_handle(stmt)))
{
    sqlite3_mutex_enter(FMutex);
}

TSqliteRowLock::~TSqliteRowLock()
{
    sqlite3_mutex_leave(FMutex);
}

// For text and blobs, Data points into SQLite's memory and holds only until the statement is
// stepped or reset; copy it before that.
TSqliteColumn ReadSqliteColumn(sqlite3_stmt *stmt, int column)
{
    // The caller holds the connection's lock (TSqliteRowLock), which
    // protects the column's value while it is read here: one lock taken
    // for the column instead of one for each read.
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    TSqliteColumn c;
    c.Type = sqlite3_value_type(value);
    switch (c.Type) {
    case SQLITE_INTEGER:
        c.Int = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        c.Float = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        // The text first, then its size in bytes: the order that converts
        // nothing. Text comes back null only when its copy found no memory.
        c.Data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        if (!c.Data)
            throw EDatabaseError(SQLITE_NOMEM, QStringLiteral("Out of memory while reading a column"));
        c.Size = sqlite3_value_bytes(value);
        break;
    case SQLITE_BLOB:
        // An empty blob has no pointer.
        c.Data = static_cast<const char *>(sqlite3_value_blob(value));
        c.Size = c.Data ? sqlite3_value_bytes(value) : 0;
        break;
    default:
        break;
    }
    return c;
}

// Copies text and bytes, so the result outlives the row. A NULL becomes an invalid variant, while
// an empty blob becomes a variant with an empty byte array.
QVariant SqliteColumnVariant(const TSqliteColumn &c)
{
    switch (c.Type) {
    case SQLITE_INTEGER:
        return QVariant(c.Int);
    case SQLITE_FLOAT:
        return QVariant(c.Float);
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(c.Data, c.Size));
    case SQLITE_BLOB:
        return QVariant(QByteArray(c.Data, c.Size));
    default:
        return QVariant();
    }
}

// Works one row ahead. With two rows, Execute stands on row 1; the first call copies it and steps
// to row 2; the second copies row 2, meets the end, clears RowPending and still returns true; the
// third returns false. The copy has to come before the step, which invalidates the column values.
bool TSQLite3Connection::Fetch(TDbCursor *cursor, TRow &row)
{
    auto *c = static_cast<TSQLiteCursor *>(cursor);
    if (!c->RowPending || !c->Statement)
        return false;
    const int n = sqlite3_column_count(c->Statement);
    row.resize(static_cast<size_t>(n));
    {
        // One hold of the connection's lock for the whole row: each column
        // read then takes it again without waiting.
        const TSqliteRowLock lock(c->Statement);
        for (int i = 0; i < n; ++i)
            row[i] = SqliteColumnVariant(ReadSqliteColumn(c->Statement, i));
    }
    const int rc = sqlite3_step(c->Statement);
    if (rc == SQLITE_ROW)
        return true;
    c->RowPending = false;
    if (rc == SQLITE_DONE) {
        // Resetting with the last row releases the read lock without waiting for the caller to ask
        // for more.
        sqlite3_reset(c->Statement);
        return true;
    }
    RaiseStepError(c->Statement);
}

// Does not return, which is why Fetch can end with this call. The reset makes the statement ready
// to be executed again.
void TSQLite3Connection::RaiseStepError(sqlite3_stmt *stmt) const
{
    // The error is read before the reset, which may replace it.
    try {
        RaiseLastError();
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
}

// Lets a caller stop in the middle of the rows without keeping the read lock; the statement stays
// prepared. The result of the reset is ignored, as it only repeats the error of the last step.
void TSQLite3Connection::FreeFieldBuffers(TDbCursor *cursor)
{
    auto *c = static_cast<TSQLiteCursor *>(cursor);
    if (c->Statement)
        sqlite3_reset(c->Statement);
    c->RowPending = false;
}
