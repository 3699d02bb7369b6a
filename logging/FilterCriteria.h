// The log filter's criteria as data: what the filter dialog read from its
// controls, turned into comparisons and then into SQL text. The comparisons
// stay data so that other readers (the auto mark) can map columns the view
// has and the QSO table lacks.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One comparison on a column of the filter view.
struct TFilterTerm
{
    enum TKind {
        Equals,      // column = 'text'
        Like,        // column LIKE '%text%'
        UpperEquals, // UPPER(column) = 'TEXT'
        UpperLike,   // UPPER(column) LIKE '%TEXT%'
        NotEquals,   // column <> 'text'
        EmptyOrNull, // column = '' OR column IS NULL
        NotNull,     // column IS NOT NULL
        Range,       // column >= a AND column <= b (numbers or date literals)
        NumberEquals,
        In, // column IN ('a','b')
    };
    QString Column;
    TKind Kind = Equals;
    QStringList Values; // texts, or checked number texts for Range/NumberEquals
    bool Numeric = false;

    QString Sql() const;
};

// The texts of the dialog's controls, as the operator left them.
struct TFilterInput
{
    QString Call;
    bool CallExactly = false;
    QString Dxcc;
    QString FreqFrom, FreqTo;
    QString Mode;
    QString ContestName;
    bool ContestInclude = false;
    QString Stx, Srx, StxString, SrxString;
    std::optional<QDate> DateFrom;
    QDate DateTo; // set to today by the dialog when empty
    QString Locator;
    bool LocatorExactly = true;
    QString Qth;
    bool QthExactly = true;
    QString QslVia;
    QString QslSent, QslRcvd;
    QString Iota;
    bool IotaExactly = true;
    QString Dok;
    bool DokExactly = true;
    bool IotaOnly = false;
    QString Remarks;
    bool RemarksExactly = true;
    QString Award;
    bool AwardExactly = true;
    QString MyLoc;
    bool MyLocExactly = true;
    QString Waz, Itu;
    QString County;
    bool CountyExactly = true;
    QString State;
    std::optional<int> Profile; // none: "Any profile"
    QString LoTWSent, LoTWRcvd;
    QString Cont;
    QString EqslSent, EqslRcvd;
    QString PwrFrom, PwrTo;
    QString PropMode;
    bool PropModeExactly = true;
    QString SatName;
    bool SatNameExactly = true;
    QString ClubNr; // "1".."5", empty: none
    int SortIndex = 0;
    int GroupIndex = 0;
    bool Not = false;
};

// Which edit failed the number check, with its text as typed.
enum class TFilterNumberField { None, FreqFrom, FreqTo, Waz, Itu, PwrFrom, PwrTo };

struct TFilterResult
{
    std::vector<TFilterTerm> Terms;
    QString Where;   // the whole condition, NOT applied; empty: no criterion
    QString GroupBy; // "GROUP BY column" or empty
    QString OrderBy; // "ORDER BY columns" or empty
    TFilterNumberField Failed = TFilterNumberField::None;
    QString FailedText;
};

// The number check: trimmed, the first "," made "."; a plain decimal number
// (an optional sign, digits and one decimal point) gives its text with ".",
// anything else (letters, "nan", "inf", hexadecimal) none.
std::optional<QString> CheckFilterNumber(const QString &text);

TFilterResult BuildFilter(const TFilterInput &input);
QString FilterOrderByClause(int sortIndex);
QString FilterGroupByClause(int groupIndex);
