// The columns of the log window's QSO list: the [Columns] keys that switch
// them on and off, the columns that never show, and how their cells look.
// Plain data and functions, so the rules are testable without a window.
#pragma once

#include <QString>
#include <QVariant>

#include <vector>

// One [Columns] key: the column's upper-case field name, the key exactly as
// it is stored, and its default.
struct TLogColumnKey
{
    const char *FieldName;
    const char *Key;
    bool Default;
};

// The 47 keys in the order they are applied.
const std::vector<TLogColumnKey> &LogColumnKeys();

// Shown whatever the settings say: never (BAND, ID_HAVRIK_MAIN, ...).
bool IsAlwaysHiddenColumn(const QString &upperFieldName);

// Centred cell and title; FREQ is right-aligned with a centred title.
bool IsCentredColumn(const QString &upperFieldName);

// The frequency's display format "####0.000;;": three decimals, nothing
// for zero or NULL.
QString FreqCellText(const QVariant &value);

// One column of the grid's layout, hidden ones included.
struct TLogListColumn
{
    QString FieldName;
    int Width = 60;
    bool Visible = true;
};
using TLogListColumns = std::vector<TLogListColumn>;

// Applies one key to the layout: the always-hidden columns are hidden,
// every column named name (any case) gets visible (width 0 becomes 60
// when shown); a shown column the layout lacks is appended in lower case
// with width 60. Returns whether the layout had the column.
bool SetLogColumnVisible(TLogListColumns &columns, const QString &name, bool visible);
