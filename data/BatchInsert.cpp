/*
 * Gathers the rows of one INSERT and sends them to SQLite or to MySQL/MariaDB, as literal text or
 * as bound values. SQLite rows can also go in blocks to a second thread that steps one prepared
 * statement, once WriteInBackground has been called. Before a row takes one route, rows waiting on
 * another are sent or are sure to go first, so the order of the calls is kept. A row the engine
 * refuses is noted in FailedRow and the error is thrown on. The caller has to end with Flush,
 * since the destructor stores nothing that is still waiting.
 */
#include "data/BatchInsert.h"

#include "data/SqlCursor.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Field.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/Param.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"

#include <mysql.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

// Reserves size bytes in the row's shared text buffer and makes v point to them by offset. Offsets
// are used because the buffer may move when it grows; for the same reason the returned pointer is
// good only until the next Append.
char *TBatchValues::Append(TValue &v, qsizetype size)
{
    // Replaced texts leave dead bytes behind that Used still counts. When they outweigh the live
    // text, the live ones are copied together: with TextBytes at 1000 this happens once Used is
    // above 6096. The fixed 4096 spares small rows the work.
    if (Used > 2 * TextBytes + 4096) {
        std::vector<char> kept(static_cast<size_t>(std::max<qsizetype>(2 * (TextBytes + size), 1024)));
        qsizetype at = 0;
        for (TValue &other : Values) {
            // The value about to be written is skipped, since its old text is no longer wanted.
            if (other.Kind != vkText || &other == &v)
                continue;
            std::memcpy(kept.data() + at, Texts.data() + other.From, static_cast<size_t>(other.Size));
            other.From = static_cast<qint32>(at);
            at += other.Size;
        }
        Texts.swap(kept);
        Used = at;
    }
    // Never an empty buffer: an empty text needs a pointer, or it binds as NULL.
    if (Texts.empty() || Used + size > static_cast<qsizetype>(Texts.size()))
        Texts.resize(static_cast<size_t>(std::max<qsizetype>(2 * (Used + size), 1024)));
    v.Kind = vkText;
    v.From = static_cast<qint32>(Used);
    v.Size = static_cast<qint32>(size);
    Used += size;
    TextBytes += size;
    return Texts.data() + v.From;
}

void TBatchValues::SetText(int column, const QString &text)
{
    // Most values are short ASCII: written straight into the row's buffer.
    const qsizetype n = text.size();
    const QChar *from = text.constData();
    qsizetype i = 0;
    // The subtraction is unsigned, so a NUL wraps round to a huge number and fails the test, as
    // does anything from 128 up. Characters 1 to 127 pass, and each is exactly one byte in UTF-8.
    while (i < n && from[i].unicode() - 1u < 0x7Fu)
        ++i;
    if (i < n) {
        SetUtf8(column, text.toUtf8());
        return;
    }
    char *to = Append(Forget(column), n);
    for (i = 0; i < n; ++i)
        to[i] = static_cast<char>(from[i].unicode());
}

void TBatchValues::SetUtf8(int column, const QByteArray &utf8)
{
    SetUtf8(column, utf8.constData(), utf8.size());
}

void TBatchValues::SetUtf8(int column, const char *utf8, qsizetype size)
{
    TValue &v = Forget(column);
    // NULs are left out of the stored text, and counting them first gives the exact size to
    // reserve: three bytes "a", NUL, "b" reserve two. The usual text without any is copied in one
    // go.
    const qsizetype nuls = std::count(utf8, utf8 + size, '\0');
    char *to = Append(v, size - nuls);
    if (nuls == 0) {
        // An empty text may come with a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0)
            std::memcpy(to, utf8, static_cast<size_t>(size));
        return;
    }
    for (qsizetype i = 0; i < size; ++i)
        if (utf8[i] != '\0')
            *to++ = utf8[i];
}

void TBatchValues::SetInteger(int column, qint64 value)
{
    TValue &v = Forget(column);
    v.Kind = vkInteger;
    v.Integer = value;
}

void TBatchValues::SetFloat(int column, double value)
{
    TValue &v = Forget(column);
    // Infinity and NaN have no SQL number form and are stored as NULL.
    v.Kind = std::isfinite(value) ? vkFloat : vkNull;
    v.Float = value;
}

void TBatchValues::Clear()
{
    // The number of columns and the text buffer stay, so a row used again need not allocate.
    for (TValue &v : Values)
        v.Kind = vkNull;
    Used = 0;
    TextBytes = 0;
}

// The SQLite statement of one row, prepared once for the whole run.
struct TBatchInsert::TSqliteStatement
{
    TSQLite3Connection *Connection = nullptr;
    sqlite3_stmt *Statement = nullptr;
    // The statement has to be finalized before its connection is closed; the connection itself is
    // only borrowed.
    ~TSqliteStatement()
    {
        if (Statement)
            sqlite3_finalize(Statement);
    }
};

// The thread that steps the SQLite statement for PassValues, and the
// blocks of rows on their way to it.
struct TBatchInsert::TSqliteWriter
{
    static constexpr int cBlockRows = 256;
    // Blocks waiting at most: the caller is never far ahead.
    static constexpr size_t cMaxQueued = 4;
    // A block belongs to one side at a time: the caller fills it without the lock, and after
    // queueing only the writer reads its rows. Count says how many entries are valid, as Rows may
    // hold more from earlier use.
    struct TBlock
    {
        std::vector<TBatchValues> Rows;
        std::vector<int> Tags;
        int Count = 0;
    };

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::unique_ptr<TBlock>> Queue; // the front one is being stored
    std::vector<std::unique_ptr<TBlock>> Free;
    std::unique_ptr<TBlock> Filling;
    std::exception_ptr Error;
    bool Stopping = false;
    std::thread Thread;
    // Set by the writer thread, read after Error under Lock.
    qint64 Done = 0;
    qint32 FailedRow = 0;
    int FailedTag = 0;

    // Emptied blocks are used again with their rows and text buffers. Free is shared with the
    // writer, so once the thread runs this is called with Lock held.
    std::unique_ptr<TBlock> NewBlock()
    {
        if (!Free.empty()) {
            auto b = std::move(Free.back());
            Free.pop_back();
            b->Count = 0;
            return b;
        }
        return std::make_unique<TBlock>();
    }
};

// A MySQL/MariaDB prepared statement of a number of rows.
struct TBatchInsert::TMySqlStatement
{
    MYSQL_STMT *Statement = nullptr;
    int Rows = 0;
    ~TMySqlStatement()
    {
        if (Statement)
            mysql_stmt_close(Statement);
    }
};

namespace {

// The most rows of a prepared MySQL/MariaDB statement: far below the
// server's 65,535 placeholders and its packet size for the import's rows.
constexpr int cPreparedRows = 250;

[[noreturn]] void RaiseStatementError(MYSQL_STMT *st)
{
    // Code, message and state are copied into the exception before unwinding closes the statement
    // they belong to.
    throw EDatabaseError(static_cast<int>(mysql_stmt_errno(st)), QString::fromUtf8(mysql_stmt_error(st)),
                         QString::fromLatin1(mysql_stmt_sqlstate(st)));
}

// Runs rows through st (prepared for exactly that many rows).
void ExecuteMySqlRows(MYSQL_STMT *st, const TBatchValues *rows, int count)
{
    // The first row sets the column count for all, so there has to be at least one row and all
    // must be equally wide.
    const int columns = rows[0].Count();
    std::vector<MYSQL_BIND> binds(static_cast<size_t>(count * columns));
    // Floating point numbers go as the text the literal form would have.
    std::vector<QByteArray> floats;
    // The binds hold bare pointers, so these texts have to live until the statement has been
    // executed.
    floats.reserve(binds.size());
    // Zeroing leaves the length and null-indicator pointers empty; the client library then takes
    // the length from buffer_length and treats the value as not null.
    std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Placeholders are numbered row after row: with 10 columns, row 2 and column 3, both
            // from zero, is bind 23.
            MYSQL_BIND &b = binds[static_cast<size_t>(r * columns + c)];
            const TBatchValues::TValue &v = rows[r].At(c);
            switch (v.Kind) {
            case TBatchValues::vkText:
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = const_cast<char *>(rows[r].TextData(v));
                b.buffer_length = static_cast<unsigned long>(v.Size);
                break;
            case TBatchValues::vkInteger:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = const_cast<qint64 *>(&v.Integer);
                break;
            case TBatchValues::vkFloat:
                floats.push_back(FormatFloatC(v.Float).toLatin1());
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = const_cast<char *>(floats.back().constData());
                b.buffer_length = static_cast<unsigned long>(floats.back().size());
                break;
            case TBatchValues::vkNull:
                b.buffer_type = MYSQL_TYPE_NULL;
                break;
            }
        }
    }
    if (mysql_stmt_bind_param(st, binds.data()) != 0 || mysql_stmt_execute(st) != 0)
        RaiseStatementError(st);
}

} // namespace

TBatchInsert::TBatchInsert(TSQLConnection *connection, TSQLTransaction *transaction, const QString &table,
                           const QString &columns)
    : FConnection(connection), FTransaction(transaction),
      FHeader(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES ")),
      FTable(table), FColumns(columns)
{
    FPending.reserve(cMaxRows);
}

TBatchInsert::~TBatchInsert()
{
    // The writer thread uses members of this object, so it has to be joined before they are
    // destroyed.
    Stop();
}

void TBatchInsert::AddRow(const QString &values)
{
    // Rows given as bound values before keep their place.
    FlushPrepared();
    // The size is tested before the row is added, so the waiting rows go out first. A single row
    // above the limit is still accepted and sent.
    if (!FPending.isEmpty() && values.size() + FPendingChars > cMaxChars)
        Flush();
    const QString row = QLatin1Char('(') + values + QLatin1Char(')');
    // The extra character stands for the comma that will join the rows.
    FPendingChars += row.size() + 1;
    FPending.append(row);
    if (FPending.size() >= cMaxRows)
        Flush();
}

void TBatchInsert::AddFieldsRow(const TParams &params)
{
    // SQLite gets its values bound and stored at once; other engines get them as literals that
    // gather in AddRow.
    if (FConnection && FConnection->Engine() == TDbEngine::Sqlite) {
        InsertBound(params);
        return;
    }
    QStringList values;
    values.reserve(params.Count());
    for (int i = 0; i < params.Count(); ++i)
        values << SqlLiteralOfParam(params.Items(i));
    AddRow(values.join(QLatin1Char(',')));
}

void TBatchInsert::InsertBound(const TParams &params)
{
    // Rows given as literals before keep their place.
    Flush();
    // The query is built from the first row's parameter count, with names :p0, :p1 and so on, and
    // is then used again. Later rows therefore need the same number of parameters in the same
    // order.
    if (!FBound) {
        QStringList names;
        for (int i = 0; i < params.Count(); ++i)
            names << QStringLiteral(":p%1").arg(i);
        FBound = std::make_unique<TSQLQuery>();
        FBound->SetDatabase(FConnection);
        FBound->SetTransaction(FTransaction);
        FBound->SetSQL(FHeader + QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // The values as the literal form would give them: no NUL in text, no
    // infinite number.
    for (int i = 0; i < params.Count(); ++i) {
        const TParam *from = params.Items(i);
        TParam *to = FBound->Params().Items(i);
        if (from->IsNull()) {
            to->SetNull(TFieldType::ftString);
            continue;
        }
        switch (from->DataType()) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
            // All integer types are passed as 64 bits, so the width of the source type does not
            // matter.
            to->SetAsLargeInt(from->AsLargeInt());
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: {
            const double v = from->AsFloat();
            if (std::isfinite(v))
                to->SetAsFloat(v);
            else
                to->SetNull(TFieldType::ftFloat);
            break;
        }
        default: {
            QString text = from->AsString();
            text.remove(QChar(0));
            to->SetAsString(text);
            break;
        }
        }
    }
    try {
        FBound->ExecSQL();
    } catch (...) {
        FailedRow = static_cast<qint32>(RowsDone + 1);
        throw;
    }
    ++RowsDone;
}

void TBatchInsert::AddValues(const TBatchValues &row)
{
    if (FConnection && FConnection->Engine() == TDbEngine::Sqlite) {
        InsertSqlite(row);
        return;
    }
    if (!FPending.isEmpty())
        Flush();
    // The row is copied, so the caller may clear and refill its own at once.
    FPreparedRows.push_back(row);
    if (static_cast<int>(FPreparedRows.size()) >= cPreparedRows)
        FlushPrepared();
}

QString TBatchInsert::PlaceholderSql(int rows, int columns) const
{
    // Two rows of three columns give "(?,?,?),(?,?,?)" after the header. The first mark is written
    // without a test, so there has to be at least one column.
    QString one = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        one += QStringLiteral(",?");
    one += QLatin1Char(')');
    QStringList all;
    for (int r = 0; r < rows; ++r)
        all << one;
    return FHeader + all.join(QLatin1Char(','));
}

void TBatchInsert::PrepareSqlite(int columns)
{
    // The column count matters only on the first call, which prepares the statement. Later rows
    // have to be equally wide, or they would not fit its placeholders.
    if (!FSqlite) {
        auto *connection = dynamic_cast<TSQLite3Connection *>(FConnection);
        if (!connection)
            throw EDatabaseError(QStringLiteral("Not an SQLite connection"));
        if (!connection->Connected() || !connection->Handle())
            throw EDatabaseError(QStringLiteral("Database not connected"));
        FSqlite = std::make_unique<TSqliteStatement>();
        FSqlite->Connection = connection;
        const QByteArray sql = PlaceholderSql(1, columns).toUtf8();
        if (sqlite3_prepare_v3(connection->Handle(), sql.constData(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &FSqlite->Statement, nullptr)
            != SQLITE_OK) {
            // Without this the next call would find a holder with no statement in it and take it
            // for a prepared one.
            FSqlite.reset();
            connection->RaiseLastError();
        }
    }
}

namespace {
// The row's texts live until the step is done: no copy.
void BindSqliteRow(sqlite3_stmt *st, const TBatchValues &row)
{
    for (int i = 0; i < row.Count(); ++i) {
        const TBatchValues::TValue &v = row.At(i);
        switch (v.Kind) {
        case TBatchValues::vkText:
            // SQLite numbers its parameters from 1. SQLITE_STATIC means that it keeps the pointer
            // instead of copying the text, so the row must not change before the step and the
            // clearing of the bindings.
            sqlite3_bind_text64(st, i + 1, row.TextData(v), static_cast<sqlite3_uint64>(v.Size),
                                SQLITE_STATIC, SQLITE_UTF8);
            break;
        case TBatchValues::vkInteger:
            sqlite3_bind_int64(st, i + 1, v.Integer);
            break;
        case TBatchValues::vkFloat:
            sqlite3_bind_double(st, i + 1, v.Float);
            break;
        case TBatchValues::vkNull:
            sqlite3_bind_null(st, i + 1);
            break;
        }
    }
}
} // namespace

void TBatchInsert::InsertSqlite(const TBatchValues &row)
{
    // This also waits for the writer thread, which steps the same statement.
    Flush();
    if (FTransaction && !FTransaction->Active())
        FTransaction->StartTransaction();
    PrepareSqlite(row.Count());
    TSQLite3Connection *connection = FSqlite->Connection;
    sqlite3_stmt *st = FSqlite->Statement;
    connection->RefuseWriteToDamagedFile(st);
    BindSqliteRow(st, row);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        FailedRow = static_cast<qint32>(RowsDone + 1);
        try {
            // The error is read before the reset, while the handle still describes the failed
            // step.
            connection->RaiseLastError();
        } catch (...) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            throw;
        }
    }
    // The reset makes the statement ready for the next row, and clearing the bindings drops the
    // pointers into this row's texts.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    ++RowsDone;
}

void TBatchInsert::WriteInBackground()
{
    // A second call changes nothing. For other engines no writer is made, and PassValues then goes
    // through AddValues.
    if (FWriter || !FConnection || FConnection->Engine() != TDbEngine::Sqlite)
        return;
    FWriter = std::make_unique<TSqliteWriter>();
    TSqliteWriter *w = FWriter.get();
    w->Filling = w->NewBlock();
    w->Thread = std::thread([this, w] {
        std::unique_lock<std::mutex> lock(w->Lock);
        for (;;) {
            w->Changed.wait(lock, [w] { return w->Stopping || !w->Queue.empty(); });
            if (w->Stopping)
                return;
            // The block stays in the queue while it is stored, so an empty queue means that all is
            // done. The reference holds while the caller appends, because the queue keeps only
            // pointers to the blocks.
            TSqliteWriter::TBlock &block = *w->Queue.front();
            const qint64 done = w->Done;
            // The lock is released for the slow part, so the caller can fill and queue more blocks
            // meanwhile. FSqlite can be read without it, since PassValues prepares the statement
            // before the first block is queued.
            lock.unlock();
            TSQLite3Connection *connection = FSqlite->Connection;
            sqlite3_stmt *st = FSqlite->Statement;
            sqlite3_mutex *dbLock = sqlite3_db_mutex(connection->Handle());
            std::exception_ptr error;
            int stored = 0;
            for (; stored < block.Count; ++stored) {
                BindSqliteRow(st, block.Rows[static_cast<size_t>(stored)]);
                // The engine's message belongs to this step, whatever else
                // the GUI thread asks of the handle meanwhile.
                sqlite3_mutex_enter(dbLock);
                if (sqlite3_step(st) != SQLITE_DONE) {
                    try {
                        connection->RaiseLastError();
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                sqlite3_mutex_leave(dbLock);
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                if (error)
                    break;
            }
            lock.lock();
            w->Done = done + stored;
            if (error) {
                // With 512 rows done before this block and 7 stored from it, the refused one is
                // row 520. Its tag stands at index 7 of the block.
                w->FailedRow = static_cast<qint32>(done + stored + 1);
                w->FailedTag = block.Tags[static_cast<size_t>(stored)];
                w->Error = error;
                // Nothing after a refused row is stored.
                for (auto &b : w->Queue)
                    b->Count = 0;
            }
            w->Free.push_back(std::move(w->Queue.front()));
            w->Queue.pop_front();
            w->Changed.notify_all();
        }
    });
}

void TBatchInsert::PassValues(TBatchValues &row, int tag)
{
    TSqliteWriter *w = FWriter.get();
    // Without a writer the row is only read and stays as it was; with one it comes back cleared.
    if (!w) {
        AddValues(row);
        return;
    }
    // Rows given as literals before keep their place.
    if (!FPending.isEmpty())
        Flush();
    if (FTransaction && !FTransaction->Active())
        FTransaction->StartTransaction();
    PrepareSqlite(row.Count());
    FSqlite->Connection->RefuseWriteToDamagedFile(FSqlite->Statement);
    TSqliteWriter::TBlock &block = *w->Filling;
    const size_t at = static_cast<size_t>(block.Count);
    if (block.Rows.size() <= at) {
        block.Rows.emplace_back(row.Count());
        block.Tags.push_back(0);
    }
    // Swapping instead of copying hands over the texts and gives the caller the buffers of an
    // older row to fill again.
    block.Rows[at].Swap(row);
    row.Clear();
    block.Tags[at] = tag;
    if (++block.Count < TSqliteWriter::cBlockRows)
        return;
    std::unique_lock<std::mutex> lock(w->Lock);
    // The queue count includes the block being stored. With four blocks there, the caller waits
    // until one is finished or an error ends the run, which bounds the memory in use.
    w->Changed.wait(lock, [w] { return w->Error || w->Queue.size() < TSqliteWriter::cMaxQueued; });
    if (!w->Error) {
        w->Queue.push_back(std::move(w->Filling));
        w->Filling = w->NewBlock();
        w->Changed.notify_all();
        return;
    }
    // Wait takes the same mutex, which cannot be locked twice by one thread. It then throws the
    // writer's error here, in the caller's thread.
    lock.unlock();
    Wait();
}

void TBatchInsert::Wait()
{
    TSqliteWriter *w = FWriter.get();
    if (!w)
        return;
    std::unique_lock<std::mutex> lock(w->Lock);
    // A block that is only partly filled is handed over too; otherwise its rows would stay behind.
    if (w->Filling->Count > 0 && !w->Error) {
        w->Queue.push_back(std::move(w->Filling));
        w->Filling = w->NewBlock();
        w->Changed.notify_all();
    }
    w->Changed.wait(lock, [w] { return w->Error || w->Queue.empty(); });
    RowsDone = w->Done;
    if (w->Error) {
        FailedRow = w->FailedRow;
        FailedTag = w->FailedTag;
        w->Filling->Count = 0;
        // The error is kept, so each later Wait, and with it Flush, throws it again instead of
        // going on after a gap.
        std::rethrow_exception(w->Error);
    }
}

// Ends the thread after the block it is working on; blocks behind that one are dropped. To have
// them stored, call Flush before this.
void TBatchInsert::Stop()
{
    TSqliteWriter *w = FWriter.get();
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> lock(w->Lock);
        w->Stopping = true;
        w->Changed.notify_all();
    }
    // The join has to happen outside the lock, because the thread needs it to finish its block and
    // see the flag. After that, Done can be read without locking.
    w->Thread.join();
    RowsDone = w->Done;
    FWriter.reset();
}

void TBatchInsert::FlushPrepared()
{
    if (FPreparedRows.empty())
        return;
    auto *connection = dynamic_cast<TMySQLConnection *>(FConnection);
    if (!connection)
        throw EDatabaseError(QStringLiteral("Not a MySQL connection"));
    if (!connection->Connected() || !connection->Handle())
        throw EDatabaseError(QStringLiteral("Database not connected"));
    if (FTransaction && !FTransaction->Active())
        FTransaction->StartTransaction();
    // The rows leave the member before anything is sent, so an error does not make a later flush
    // send them again.
    const std::vector<TBatchValues> rows = std::move(FPreparedRows);
    FPreparedRows.clear();
    const int count = static_cast<int>(rows.size());
    const int columns = rows.front().Count();
    auto prepare = [&](int n) {
        auto st = std::make_unique<TMySqlStatement>();
        st->Statement = mysql_stmt_init(connection->Handle());
        if (!st->Statement)
            throw EDatabaseError(QStringLiteral("Out of memory for a prepared statement"));
        st->Rows = n;
        const QByteArray sql = PlaceholderSql(n, columns).toUtf8();
        if (mysql_stmt_prepare(st->Statement, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
            RaiseStatementError(st->Statement);
        return st;
    };
    try {
        // The statement for a full batch is kept and used again; another size gets one of its own
        // that is closed after use. 600 rows run as 250, 250 and, at the final flush, 100.
        if (count == cPreparedRows) {
            if (!FFullBatch)
                FFullBatch = prepare(count);
            ExecuteMySqlRows(FFullBatch->Statement, rows.data(), count);
        } else {
            ExecuteMySqlRows(prepare(count)->Statement, rows.data(), count);
        }
    } catch (...) {
        // Row by row, so the caller learns which row the engine refused.
        std::unique_ptr<TMySqlStatement> one;
        try {
            one = prepare(1);
        } catch (...) {
            // If even the one-row statement cannot be prepared, no row has been tried, and the
            // first of this batch is named.
            FailedRow = static_cast<qint32>(RowsDone + 1);
            throw;
        }
        for (int i = 0; i < count; ++i) {
            try {
                ExecuteMySqlRows(one->Statement, &rows[static_cast<size_t>(i)], 1);
            } catch (...) {
                // RowsDone still counts only the rows before this batch: with 500 there and i at
                // 3, row 504 is named.
                FailedRow = static_cast<qint32>(RowsDone + i + 1);
                throw;
            }
        }
    }
    RowsDone += count;
}

void TBatchInsert::Run(const QString &sql)
{
    TSQLQuery q;
    q.SetParseSQL(false);
    q.SetDatabase(FConnection);
    q.SetTransaction(FTransaction);
    q.SetSQL(sql);
    q.ExecSQL();
}

void TBatchInsert::Flush()
{
    // The writer has to be finished before rows go through another statement, both for the order
    // of the rows and to raise its error first.
    Wait();
    FlushPrepared();
    if (FPending.isEmpty())
        return;
    // The list is emptied before the run, so after an error the next Flush does not repeat these
    // rows.
    const QStringList rows = std::move(FPending);
    FPending = QStringList();
    FPending.reserve(cMaxRows);
    FPendingChars = 0;
    try {
        Run(FHeader + rows.join(QLatin1Char(',')));
    } catch (...) {
        // Row by row, so the caller learns which row the engine refused.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            try {
                // Each entry already has its brackets, so the header and one entry make a complete
                // statement.
                Run(FHeader + rows[i]);
            } catch (...) {
                FailedRow = static_cast<qint32>(RowsDone + i + 1);
                throw;
            }
        }
    }
    RowsDone += rows.size();
}
