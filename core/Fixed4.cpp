/*
 * Converts doubles and text to a qint64 count of 1/cScale units, and that count back to text. Both
 * ways in round half away from zero and keep within cMaxUnits, but on bad input FromDouble gives a
 * default value and Parse gives nullopt.
 */
#include "core/Fixed4.h"

#include <cmath>

TFixed4 TFixed4::FromDouble(double value)
{
    if (!std::isfinite(value))
        return {};
    const double scaled = std::round(value * cScale); // std::round: half away from zero
    // Must come before the cast: converting a double outside the range of qint64 is undefined.
    if (std::fabs(scaled) > static_cast<double>(cMaxUnits))
        return {};
    return TFixed4(static_cast<qint64>(scaled));
}

std::optional<TFixed4> TFixed4::Parse(const QString &text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
        // Bounds the product with cScale below to what qint64 holds; leading zeros count too.
        if (++wholeDigits > 14)
            return std::nullopt;
        whole = whole * 10 + (s[i].unicode() - '0');
    }
    qint64 fraction = 0;
    int places = 0;
    bool roundUp = false;
    if (i < s.size() && (s[i] == QLatin1Char('.') || s[i] == QLatin1Char(','))) {
        for (++i; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
            const int digit = s[i].unicode() - '0';
            // Only the fifth decimal decides the rounding: "0.99999" gives fraction 9999 plus 1,
            // which carries to 1.0000.
            if (places < 4)
                fraction = fraction * 10 + digit;
            else if (places == 4)
                roundUp = digit >= 5;
            ++places;
        }
    }
    // Refuses leftover characters and text without a digit, such as "-" or "."; ".5" and "5."
    // pass.
    if (i != s.size() || wholeDigits + places == 0)
        return std::nullopt;
    for (int p = places; p < 4; ++p)
        fraction *= 10;
    qint64 units = whole * cScale + fraction + (roundUp ? 1 : 0);
    if (units > cMaxUnits)
        return std::nullopt;
    return TFixed4(negative ? -units : units);
}

QString TFixed4::ToString() const
{
    // Magnitude first: -0.0015 has no whole part to carry the sign.
    const quint64 magnitude = FUnits < 0 ? 0 - static_cast<quint64>(FUnits) : static_cast<quint64>(FUnits);
    QString r = FUnits < 0 ? QStringLiteral("-") : QString();
    r += QString::number(magnitude / cScale);
    r += QLatin1Char('.');
    // Without the padding, a remainder of 15 would read as .15 instead of .0015.
    r += QStringLiteral("%1").arg(magnitude % cScale, 4, 10, QLatin1Char('0'));
    return r;
}
