#pragma once
// The rows of an open forward-only SQLite query that the query has not
// fetched yet, read straight from the engine for bulk readers that write
// most values out as they are (the ADIF export): each row's columns are
// taken in one hold of the connection's lock, and text and whole numbers
// reach the caller as bytes, with no QVariant or QString on the way. Every
// value reads as the query's own field would give it.
#include "platform/db/SQLite3Connection.h"

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <string_view>
#include <vector>

class TField;
class TSQLQuery;

// The bytes are ASCII: each is its own character in UTF-8 and in UTF-16.
bool IsAsciiText(std::string_view text);
// The bytes are well-formed UTF-8 that QString::fromUtf8 takes as they are
// (it replaces what is not UTF-8 and drops a byte-order mark at the start).
bool IsPlainUtf8(std::string_view text);

class TSqliteRowReader
{
public:
    // For query when it is open, forward-only and on a SQLite connection,
    // else null. The query's current row stays its own: the reader begins
    // with the row after it.
    static std::unique_ptr<TSqliteRowReader> For(TSQLQuery *query);
    ~TSqliteRowReader();

    // The next row; false at the end, where the query is at its end too.
    bool Next();

    // As the query's field of that column gives it: Value, AsString (as
    // UTF-8; valid until the next row or the next call for the column),
    // AsFloat and AsLargeInt.
    QVariant Value(int column) const;
    std::string_view Text(int column);
    double Float(int column) const;
    qint64 Int(int column) const;

private:
    TSqliteRowReader(TSQLQuery *query, TSQLiteCursor *cursor, TSQLite3Connection *connection);

    TSQLiteCursor *FCursor;
    TSQLite3Connection *FConnection;
    sqlite3_stmt *FStatement;
    bool FStarted = false;
    std::vector<TSqliteColumn> FColumns;
    std::vector<const TField *> FFields;
    // Text made for a column whose engine bytes are not its text.
    std::vector<QByteArray> FText;
};
