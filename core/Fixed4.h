#pragma once
// A decimal number with exactly four places (MHz values of the band table,
// frequencies), kept as a count of ten-thousandths so "14.0700" stays exact.
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class TFixed4
{
public:
    static constexpr qint64 cScale = 10000;
    // Largest magnitude accepted: 14 integer digits, far beyond any MHz value
    // and still well inside qint64.
    static constexpr qint64 cMaxUnits = 99999999999999LL * cScale + (cScale - 1);

    constexpr TFixed4() = default;
    static constexpr TFixed4 FromUnits(qint64 units) { return TFixed4(units); }
    // Rounded to four places, half away from zero; NaN, infinities and
    // values beyond cMaxUnits give 0 (database values never are).
    static TFixed4 FromDouble(double value);
    // Optional sign, digits with at most one "." or "," (the band lookup's
    // decimal comma), surrounding blanks; places beyond four are rounded half
    // away from zero. Anything else (empty, exponents, letters, thousands
    // separators, more than 14 integer digits) gives nullopt.
    static std::optional<TFixed4> Parse(const QString &text);

    constexpr qint64 Units() const { return FUnits; }
    double ToDouble() const { return static_cast<double>(FUnits) / cScale; }
    // "." and always four places: "14.0700", "-0.0015", "0.0000".
    QString ToString() const;

    friend constexpr auto operator<=>(TFixed4, TFixed4) = default;

private:
    constexpr explicit TFixed4(qint64 units) : FUnits(units) {}
    qint64 FUnits = 0;
};
