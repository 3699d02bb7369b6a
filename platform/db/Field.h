#pragma once
// One column of a data set: name, type and typed access to the value of the
// current row. Values are kept as the engine delivered them (integer, double,
// text or bytes) and converted on read, so no precision is lost on the way.
#include "platform/db/FieldType.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

class TDataSet;

class TField
{
public:
    TField(TDataSet *dataSet, int index, const QString &name, TFieldType type, int size);

    const QString &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int Index() const { return FIndex; }
    TDataSet *DataSet() const { return FDataSet; }

    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &s) { FDisplayLabel = s; }

    // Value of the current row (the edit buffer while editing).
    QVariant Value() const;
    bool IsNull() const { return Value().isNull(); }
    QString AsString() const { return TextOf(Value()); }
    qint64 AsLargeInt() const { return IntOf(Value()); }
    int AsInteger() const { return static_cast<int>(IntOf(Value())); }
    double AsFloat() const { return FloatOf(Value()); }
    bool AsBoolean() const;
    QDate AsDate() const { return AsDateTime().date(); }
    QDateTime AsDateTime() const { return DateTimeOf(Value()); }
    QTime AsTime() const;
    QByteArray AsBytes() const;
    // A date or date-time column that holds MySQL's zero date "0000-00-00"
    // (or the number 0): not NULL, but no real date either.
    bool IsZeroDate() const { return IsZeroDateValue(Value()); }

    // Setters work on the edit buffer; the data set must be in edit or insert state.
    void SetValue(const QVariant &v);
    void SetAsString(const QString &s) { SetValue(s); }
    void SetAsInteger(int v) { SetValue(qint64(v)); }
    void SetAsLargeInt(qint64 v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(qint64(v ? 1 : 0)); }
    void SetAsDate(const QDate &d);
    void SetAsDateTime(const QDateTime &dt);
    void Clear() { SetValue(QVariant()); }

    // Conversions of a raw value of this field's type; used for the current
    // row and by grids that read other rows.
    QString TextOf(const QVariant &raw) const;
    qint64 IntOf(const QVariant &raw) const;
    double FloatOf(const QVariant &raw) const;
    QDateTime DateTimeOf(const QVariant &raw) const;
    bool IsZeroDateValue(const QVariant &raw) const;

private:
    TDataSet *FDataSet;
    int FIndex;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    bool FVisible = true;
    bool FReadOnly = false;
    QString FDisplayLabel;
};

// Shortest "." decimal form of a double, the form every statement uses.
QString FormatFloatC(double v);
// "14.0250" -> "14.025", "7.000" -> "7": exact decimals shown in their shortest form.
QString TrimDecimalText(const QString &s);
// Parses "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" or "yyyy-mm-ddThh:nn:ss"; invalid when not.
QDateTime ParseSqlDateTime(const QString &s);
