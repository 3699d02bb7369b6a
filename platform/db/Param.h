#pragma once
// Parameters of a statement: named ":name" in the SQL text, read and set by
// name or by position (order of first appearance).
#include "platform/db/FieldType.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TParam
{
public:
    explicit TParam(const QString &name) : FName(name) {}

    const QString &Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType t) { FDataType = t; }
    bool IsNull() const { return FValue.isNull(); }
    const QVariant &Value() const { return FValue; }

    void Clear() { FValue = QVariant(); }
    void SetNull(TFieldType type) { FDataType = type; FValue = QVariant(); }
    void SetAsString(const QString &s) { Set(TFieldType::ftString, s); }
    void SetAsWideString(const QString &s) { Set(TFieldType::ftWideString, s); }
    void SetAsMemo(const QString &s) { Set(TFieldType::ftMemo, s); }
    void SetAsInteger(int v) { Set(TFieldType::ftInteger, qint64(v)); }
    void SetAsSmallInt(int v) { Set(TFieldType::ftSmallint, qint64(v)); }
    void SetAsLargeInt(qint64 v) { Set(TFieldType::ftLargeint, v); }
    void SetAsFloat(double v) { Set(TFieldType::ftFloat, v); }
    void SetAsCurrency(double v) { Set(TFieldType::ftCurrency, v); }
    void SetAsBoolean(bool v) { Set(TFieldType::ftBoolean, qint64(v ? 1 : 0)); }
    void SetAsDate(const QDate &d) { Set(TFieldType::ftDate, d.isValid() ? QVariant(d) : QVariant()); }
    void SetAsDateTime(const QDateTime &dt) { Set(TFieldType::ftDateTime, dt.isValid() ? QVariant(dt) : QVariant()); }
    void SetAsBlob(const QByteArray &b) { Set(TFieldType::ftBlob, b); }

    // Text form: booleans "True"/"False", dates "yyyy-mm-dd", date-times
    // "yyyy-mm-dd hh:nn:ss", numbers with ".".
    QString AsString() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;

private:
    void Set(TFieldType t, const QVariant &v) { FDataType = t; FValue = v; }

    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    QVariant FValue;
};

class TParams
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TParam *Items(int i) const { return FItems.at(static_cast<size_t>(i)).get(); }
    TParam *FindParam(const QString &name) const;   // nullptr when absent
    TParam *ParamByName(const QString &name) const; // raises when absent
    TParam *CreateParam(const QString &name);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// The result of scanning SQL text for ":name" parameters outside strings,
// quoted names and comments.
struct TParsedSql
{
    QString Text;                  // the SQL with "?" in place of each parameter
    QStringList Names;             // the parameter of each "?", in order of appearance
    QList<qsizetype> Positions;    // offset of each "?" in Text
};
TParsedSql ParseSqlParams(const QString &sql);
