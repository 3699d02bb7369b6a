/*
 * Gives the values of one row from either of two sources: the data set's fields or, once ReadFrom
 * has set it, the SQLite reader. Each getter chooses the source on every call and addresses the
 * reader by the field's index.
 */
#include "exchange/ExportRow.h"

#include "platform/db/Field.h"
#include "platform/db/SqliteRowReader.h"

std::string_view TExportRow::Text(const TField *column)
{
    if (FReader)
        return FReader->Text(column->Index());
    const size_t index = static_cast<size_t>(column->Index());
    // Growing the vector moves the QByteArray objects but not their heap text, so views of other
    // columns stay valid.
    if (FText.size() <= index)
        FText.resize(index + 1);
    QByteArray &bytes = FText[index];
    const QString text = column->AsString();
    const qsizetype size = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.utf16());
    // ASCII is copied into the column's buffer, which keeps its room.
    bytes.resize(size);
    char *out = bytes.data();
    // Collects the bits of all UTF-16 units, so one test after the loop finds any non-ASCII one.
    // With "é" (0xE9) the result is at least 0x80, and the narrowed bytes are replaced by real
    // UTF-8.
    char16_t high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= chars[i];
        out[i] = char(chars[i]);
    }
    if (high >= 0x80)
        bytes = text.toUtf8();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

QString TExportRow::String(const TField *column)
{
    if (!FReader)
        return column->AsString();
    const std::string_view text = FReader->Text(column->Index());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double TExportRow::Float(const TField *column)
{
    return FReader ? FReader->Float(column->Index()) : column->AsFloat();
}

qint64 TExportRow::Int(const TField *column)
{
    return FReader ? FReader->Int(column->Index()) : column->AsLargeInt();
}

QVariant TExportRow::Value(const TField *column)
{
    return FReader ? FReader->Value(column->Index()) : column->Value();
}
