/*
 * Checks four TdmUtils text helpers with table rows and single values: the manager in a QSL route,
 * the characters kept from a callsign, the test for a simple callsign and the code of a US state.
 */
#include "core/dmUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(CallbookText, RoutesCallsAndStates)
{
    TdmUtils u;
    // The blank before DL1ABC is part of the expected result.
    const std::pair<const char *, const char *> routes[] = {
        {"buro", ""}, {"Via Buro", ""}, {"BURO OR DIRECT", ""}, {"QSL via DL1ABC", " DL1ABC"},
        {"via OK1XYZ", "OK1XYZ"}, {"ea5xx", "EA5XX"},
    };
    for (const auto &[route, manager] : routes)
        EXPECT_EQ(u.ExtractQSLManager(QLatin1String(route)), QLatin1String(manager)) << route;
    // Lower-case letters are dropped, not raised.
    EXPECT_EQ(u.RemoveNonCallChars(QStringLiteral("dl1-ABC/p 2")), QStringLiteral("1ABC/2"));
    for (const char *yes : {"K1A", "DL1ABC", "9A1AA"})
        EXPECT_TRUE(u.IsSimpleCallsign(QLatin1String(yes))) << yes;
    for (const char *no : {"DL1ABCD", "DL1ABC/P", "3DA0XX", "dl1abc", ""})
        EXPECT_FALSE(u.IsSimpleCallsign(QLatin1String(no))) << no;
    EXPECT_EQ(u.USStateCode(QStringLiteral("Texas")), QStringLiteral("TX"));
    EXPECT_EQ(u.USStateCode(QStringLiteral("texas")), QString()); // case counts
    EXPECT_EQ(u.USStateCode(QStringLiteral("Atlantis")), QString());
}

} // namespace
