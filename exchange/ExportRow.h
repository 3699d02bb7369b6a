#pragma once
// The columns of the row an ADIF record is made from, as the record reads
// them: from the fields of a data set's current row, or, once it is given
// one, from the current row of a reader of the engine's rows (a forward-
// only SQLite walk of the same query). Both give every value as the
// column's field would (AsString, AsFloat, ...); a column is one of the
// data set's fields.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <string_view>
#include <vector>

class TField;
class TSqliteRowReader;

class TExportRow
{
public:
    // From here on the columns are the reader's.
    void ReadFrom(TSqliteRowReader *reader) { FReader = reader; }

    // AsString as UTF-8; valid until the next row or the next call for the column.
    std::string_view Text(const TField *column);
    QString String(const TField *column);
    double Float(const TField *column);
    qint64 Int(const TField *column);
    QVariant Value(const TField *column);

private:
    TSqliteRowReader *FReader = nullptr;
    std::vector<QByteArray> FText; // by the field's index
};
