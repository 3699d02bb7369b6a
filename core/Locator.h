#pragma once
// Locator tools: completion, the lenient check and the centre of a
// Maidenhead locator (field, square, subsquare: "JN58td").
#include <QString>
#include <QtGlobal>

// Fixed-point degrees: the value times 10000 (four decimals), north and
// east positive. Integers keep the stored and compared values exact.
using TFixedDegrees = qint64;

// Trimmed; 2 characters get "44LL" and 4 get "LL" (the middle of the
// square); any other even length is cut to six; odd lengths stay.
QString CompleteLocator(const QString &locator);

// Lenient check: after completion, six characters "A".."R" twice, two
// digits, "A".."X" twice, in any letter case.
bool IsLocatorValid(const QString &locator);

// Display form: field and square upper case, the rest (at most six more
// characters) lower case, trimmed.
QString NormalizeLocator(const QString &locator);

// Centre of the (completed) subsquare, rounded to four decimals. False,
// and the outputs untouched, for a locator that fails IsLocatorValid.
bool LocatorToCoordinates(const QString &locator, TFixedDegrees &latitude, TFixedDegrees &longitude);

// Degrees to the fixed-point form, rounded to the nearest ten-thousandth.
TFixedDegrees ToFixedDegrees(double degrees);
