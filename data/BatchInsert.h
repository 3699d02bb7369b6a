#pragma once
// Multi-row INSERT statements for imports and restores: up to 500 rows or
// 0x80000 characters a statement; a failing statement is retried row by row
// so the bad row can be named. Rows of bound values go through prepared
// statements instead, with no statement text per row.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TParams;
class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

// The values of one row for TBatchInsert::AddValues, by column position:
// text as UTF-8 bytes, whole numbers, floating point numbers or NULL. The
// texts of a row lie one after another in one buffer: a row is written and
// read as a few cache lines, not as a buffer per column.
class TBatchValues
{
public:
    enum TKind : unsigned char { vkNull, vkText, vkInteger, vkFloat };
    struct TValue
    {
        TKind Kind = vkNull;
        qint32 From = 0, Size = 0; // the text's bytes in the row's buffer
        qint64 Integer = 0;
        double Float = 0;
    };

    explicit TBatchValues(int columns = 0) : Values(static_cast<size_t>(columns)) {}
    void Swap(TBatchValues &other) noexcept
    {
        Values.swap(other.Values);
        Texts.swap(other.Texts);
        std::swap(Used, other.Used);
        std::swap(TextBytes, other.TextBytes);
    }
    int Count() const { return static_cast<int>(Values.size()); }
    // No NUL reaches a text column, as with the literal form.
    void SetText(int column, const QString &text);
    void SetUtf8(int column, const QByteArray &utf8);
    void SetUtf8(int column, const char *utf8, qsizetype size);
    void SetInteger(int column, qint64 value);
    // A value that is no finite number is stored as NULL.
    void SetFloat(int column, double value);
    void SetNull(int column) { Forget(column).Kind = vkNull; }
    // Every column NULL.
    void Clear();
    const TValue &At(int column) const { return Values[static_cast<size_t>(column)]; }
    // The bytes of a text value of this row (valid until the row changes).
    const char *TextData(const TValue &v) const { return Texts.data() + v.From; }

private:
    // The column, its text (if any) no longer counted as kept.
    TValue &Forget(int column)
    {
        TValue &v = Values[static_cast<size_t>(column)];
        if (v.Kind == vkText)
            TextBytes -= v.Size;
        return v;
    }
    // Room for size more bytes at the end of the buffer; a buffer mostly of
    // texts set over is first rebuilt from the kept ones.
    char *Append(TValue &v, qsizetype size);

    std::vector<TValue> Values;
    std::vector<char> Texts; // the first Used bytes are taken
    qsizetype Used = 0;
    qsizetype TextBytes = 0; // of those, the bytes of the columns' current texts
};

class TBatchInsert
{
public:
    static constexpr int cMaxRows = 500;
    static constexpr qint64 cMaxChars = 0x80000;

    // The rows go to the connection inside the transaction; the inserter never commits.
    TBatchInsert(TSQLConnection *connection, TSQLTransaction *transaction, const QString &table,
                 const QString &columns);
    ~TBatchInsert();

    // values: SQL literals joined by ",".
    void AddRow(const QString &values);
    // On SQLite the row goes in at once through one prepared statement with
    // bound values (no statement text to build and parse per batch); on
    // MySQL/MariaDB it joins the multi-row statement as literals.
    void AddFieldsRow(const TParams &params);
    // One row bound by position through one prepared statement: at once on
    // SQLite, in prepared multi-row statements on MySQL/MariaDB.
    void AddValues(const TBatchValues &row);
    // Sends the pending rows; called once more after the last row.
    void Flush();

    // SQLite: from now on PassValues hands the rows to a writer thread in
    // blocks, so the caller reads the next rows while the engine stores
    // these. Until Wait the caller leaves the connection alone.
    void WriteInBackground();
    // As AddValues, but the row's values are taken (row comes back with
    // other buffers and every column NULL). tag comes back as FailedTag if
    // this row is refused.
    void PassValues(TBatchValues &row, int tag = 0);
    // Every row handed is stored, or the first refusal is raised.
    void Wait();
    // The writer stops and drops what it has not stored (before a rollback).
    void Stop();

    qint64 RowsDone = 0;
    qint32 FailedRow = 0;
    // Of a row refused in the background; -1 otherwise.
    int FailedTag = -1;

private:
    void Run(const QString &sql);
    void InsertBound(const TParams &params);
    void InsertSqlite(const TBatchValues &row);
    void FlushPrepared();
    QString PlaceholderSql(int rows, int columns) const;
    void PrepareSqlite(int columns);
    struct TSqliteStatement;
    struct TMySqlStatement;
    struct TSqliteWriter;

    TSQLConnection *FConnection;
    TSQLTransaction *FTransaction;
    QString FHeader;
    QStringList FPending;
    qint64 FPendingChars = 0;
    QString FTable, FColumns;
    std::unique_ptr<TSQLQuery> FBound;
    std::unique_ptr<TSqliteStatement> FSqlite;
    // MySQL/MariaDB: the rows waiting for the next prepared statement, and
    // the statement of a full batch (kept for the next one).
    std::vector<TBatchValues> FPreparedRows;
    std::unique_ptr<TMySqlStatement> FFullBatch;
    std::unique_ptr<TSqliteWriter> FWriter;
};
