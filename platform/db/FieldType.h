#pragma once
// Data types of fields and parameters, as the statement code distinguishes them.
enum class TFieldType {
    ftUnknown,
    ftString,     // text with a declared width
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,       // text without a declared width
    ftLargeint,
    ftTimeStamp,
    ftFMTBcd,     // exact decimal such as NUMERIC(10,4)
    ftWideString,
    ftWideMemo,
};

inline bool IsIntegerFieldType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
    case TFieldType::ftAutoInc: case TFieldType::ftLargeint:
        return true;
    default:
        return false;
    }
}

inline bool IsDateFieldType(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}

inline bool IsDecimalFieldType(TFieldType t)
{
    return t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd || t == TFieldType::ftCurrency;
}
