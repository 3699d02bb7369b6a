/*
 * Turns a Maidenhead locator into the centre of its subsquare in fixed-point degrees. The text is
 * completed to six characters, checked and only then taken apart, since the arithmetic indexes six
 * characters and relies on their ranges.
 */
#include "core/Locator.h"

#include <cmath>

namespace {

// Position 1..24 of an upper-case letter in the alphabet "A".."X".
int LetterPosition(QChar c)
{
    return c.unicode() - u'A' + 1;
}

bool InRange(QChar c, char16_t first, char16_t last)
{
    return c.unicode() >= first && c.unicode() <= last;
}

} // namespace

QString CompleteLocator(const QString &locator)
{
    const QString loc = locator.trimmed();
    switch (loc.length()) {
    case 2:
        return loc + QStringLiteral("44LL");
    case 4:
        return loc + QStringLiteral("LL");
    default:
        // An odd length stays as it is, so it can never be six and IsLocatorValid refuses it.
        return loc.length() % 2 == 0 ? loc.left(6) : loc;
    }
}

bool IsLocatorValid(const QString &locator)
{
    const QString loc = CompleteLocator(locator).toUpper();
    return loc.length() == 6 && InRange(loc[0], u'A', u'R') && InRange(loc[1], u'A', u'R') &&
           InRange(loc[2], u'0', u'9') && InRange(loc[3], u'0', u'9') && InRange(loc[4], u'A', u'X') &&
           InRange(loc[5], u'A', u'X');
}

QString NormalizeLocator(const QString &locator)
{
    return (locator.left(4).toUpper() + locator.mid(4, 6).toLower()).trimmed();
}

TFixedDegrees ToFixedDegrees(double degrees)
{
    return std::llround(degrees * 10000.0);
}

bool LocatorToCoordinates(const QString &locator, TFixedDegrees &latitude, TFixedDegrees &longitude)
{
    if (!IsLocatorValid(locator))
        return false;
    const QString loc = CompleteLocator(locator).toUpper();
    const int l1 = LetterPosition(loc[0]);
    const int l2 = LetterPosition(loc[1]);
    const int d3 = loc[2].digitValue();
    const int d4 = loc[3].digitValue();
    const int l5 = LetterPosition(loc[4]);
    const int l6 = LetterPosition(loc[5]);
    // JN58td gives 19 / 12 + 10 + 1 / 24 = 11.625, stored as 116250. The last term moves from the
    // subsquare's west edge to its middle.
    longitude = ToFixedDegrees((l5 - 1) / 12.0 + (2 * d3 + 20 * l1 - 200) + 1.0 / 24.0);
    // JN58td gives 3 / 24 + 48 + 1 / 48 = 48.14583, stored as 481458.
    latitude = ToFixedDegrees((l6 - 1) / 24.0 + (10 * l2 + d4 - 100) + 1.0 / 48.0);
    return true;
}
