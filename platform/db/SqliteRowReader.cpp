/*
 * Walks the rows an open query has not yet fetched by stepping its SQLite statement directly, and
 * gives each column as text, a number or a variant. For checks that the query qualifies, Next
 * loads one row into FColumns, and the accessors read from there. They turn to the query's field
 * wherever the engine's value may differ from what the field would give. The statement is shared
 * with the query, so the query must stay open and must not fetch while the reader is in use.
 */
#include "platform/db/SqliteRowReader.h"

#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

#include <sqlite3.h>

#include <charconv>

// Ors all bytes together and tests the top bit once at the end: 41 C3 A9 gives EB, so it is not
// ASCII. Empty text passes.
bool IsAsciiText(std::string_view text)
{
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

bool IsPlainUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    if (text.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The ranges of well-formed sequences: no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        int follow = 0;
        // Bounds for the second byte only, narrowed for four leads: E0 80 80 fails because E0
        // needs at least A0 next.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so nothing past the end is read: a final E2 82 has 2 bytes
        // left with follow at 2, and fails.
        if (end - p <= follow || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= follow; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += follow + 1;
    }
    return true;
}

std::unique_ptr<TSqliteRowReader> TSqliteRowReader::For(TSQLQuery *query)
{
    if (!query || !query->Active() || !query->UniDirectional())
        return nullptr;
    auto *cursor = dynamic_cast<TSQLiteCursor *>(query->Cursor());
    auto *connection = dynamic_cast<TSQLite3Connection *>(query->Database());
    // Columns and fields are paired by index from here on, so their counts must agree.
    if (!cursor || !connection || !cursor->Statement
        || sqlite3_column_count(cursor->Statement) != query->FieldCount())
        return nullptr;
    return std::unique_ptr<TSqliteRowReader>(new TSqliteRowReader(query, cursor, connection));
}

TSqliteRowReader::TSqliteRowReader(TSQLQuery *query, TSQLiteCursor *cursor, TSQLite3Connection *connection)
    : FCursor(cursor), FConnection(connection), FStatement(cursor->Statement)
{
    const int columns = query->FieldCount();
    FColumns.resize(static_cast<size_t>(columns));
    FText.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        FFields.push_back(query->Fields(i));
}

TSqliteRowReader::~TSqliteRowReader() = default;

bool TSqliteRowReader::Next()
{
    // The query's last fetch has already stepped onto the row after its
    // current one, when there is such a row.
    if (!FStarted) {
        // The first call must not step, or the waiting row would be lost.
        FStarted = true;
        if (!FCursor->RowPending)
            return false;
    } else {
        const int rc = sqlite3_step(FStatement);
        if (rc != SQLITE_ROW) {
            // Cleared before an error is raised too, since no row is waiting either way. After
            // false the caller must stop: another step would run the statement from its start.
            FCursor->RowPending = false;
            if (rc != SQLITE_DONE)
                FConnection->RaiseStepError(FStatement);
            sqlite3_reset(FStatement);
            return false;
        }
    }
    const TSqliteRowLock lock(FStatement);
    for (size_t i = 0; i < FColumns.size(); ++i)
        FColumns[i] = ReadSqliteColumn(FStatement, static_cast<int>(i));
    return true;
}

QVariant TSqliteRowReader::Value(int column) const
{
    return SqliteColumnVariant(FColumns[static_cast<size_t>(column)]);
}

// The view points into the engine's row or into this column's own buffer, so views of different
// columns can be held together until the next row. NULL and empty text both come back empty.
std::string_view TSqliteRowReader::Text(int column)
{
    const TSqliteColumn &c = FColumns[static_cast<size_t>(column)];
    const TField *field = FFields[static_cast<size_t>(column)];
    QByteArray &text = FText[static_cast<size_t>(column)];
    switch (c.Type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT:
        // Plain UTF-8 is the field's text as it stands; other bytes go
        // through the field, which replaces what is no UTF-8.
        if (!IsDecimalFieldType(field->DataType())) {
            const std::string_view bytes(c.Data, static_cast<size_t>(c.Size));
            if (IsAsciiText(bytes) || IsPlainUtf8(bytes))
                return bytes;
        }
        break;
    case SQLITE_INTEGER:
        if (field->DataType() != TFieldType::ftBoolean) {
            // The longest value, -9223372036854775808, takes 20 characters, so the conversion
            // always fits; the view covers only the digits written, 2 bytes for 42.
            text.resize(24);
            const char *end = std::to_chars(text.data(), text.data() + text.size(), c.Int).ptr;
            return {text.constData(), static_cast<size_t>(end - text.constData())};
        }
        break;
    default:
        break;
    }
    text = field->TextOf(Value(column)).toUtf8();
    return {text.constData(), static_cast<size_t>(text.size())};
}

double TSqliteRowReader::Float(int column) const
{
    const TSqliteColumn &c = FColumns[static_cast<size_t>(column)];
    switch (c.Type) {
    case SQLITE_NULL:
        return 0.0;
    case SQLITE_INTEGER:
        return static_cast<double>(c.Int);
    case SQLITE_FLOAT:
        return c.Float;
    default:
        return FFields[static_cast<size_t>(column)]->FloatOf(Value(column));
    }
}

qint64 TSqliteRowReader::Int(int column) const
{
    const TSqliteColumn &c = FColumns[static_cast<size_t>(column)];
    switch (c.Type) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return c.Int;
    default:
        return FFields[static_cast<size_t>(column)]->IntOf(Value(column));
    }
}
