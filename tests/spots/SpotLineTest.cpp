// The cluster module's text operations: spot lines in both forms.
#include "spots/dmDXCluster.h"

#include <gtest/gtest.h>

namespace {

// Runs spot lines through ParseSpotLine and compares the call, frequency and comment it hands
// back. A line is either the telnet form, which starts with "DX de", or the listing form, which
// starts with the frequency.
TEST(SpotLineTest, TelnetAndListingFormsGiveCallFrequencyAndComment)
{
    struct TCase
    {
        const char *line, *call, *freq, *message;
    };
    // In the telnet form only a final time of four digits and Z is cut: "599 1234z 2359Z" keeps
    // "599 1234z". In the listing form the comment ends at the last "<", so "a<b <XX9XX>" keeps
    // "a<b ".
    const TCase cases[] = {
        {"DX de XX9XX: 14025.0 yy1yy cq test 1234Z", "YY1YY", "14025.0", "cq test"},
        {"DX de XX9XX: 14025.0 YY1YY 1234Z", "YY1YY", "14025.0", ""},
        {"DX de XX9XX: 14025.0 YY1YY QSX 14030", "YY1YY", "14025.0", "QSX 14030"},
        {"DX de XX9XX: 14025.0 YY1YY ref 12345Z", "YY1YY", "14025.0", "ref 12345Z"},
        {"DX de XX9XX: 14025.0 YY1YY ref 12345Z up 0102Z", "YY1YY", "14025.0", "ref 12345Z up"},
        {"DX de  XX9XX:   14025.0  YY1YY   cq   test  1234Z", "YY1YY", "14025.0", "cq test"},
        {"dx de XX9XX: 7012.5 yy2yy 599 1234z 2359Z", "YY2YY", "7012.5", "599 1234z"},
        {"  \tDX de XX9XX: 14025.0 YY1YY tnx 1234Z\r\n", "YY1YY", "14025.0", "tnx"},
        {"14025.0 YY1YY 01-Jan-2024 1234Z cq <XX9XX>", "YY1YY", "14025.0", "cq "},
        {"14025.0 yy1yy 01-Jan-2024 1234Z a<b <XX9XX>", "YY1YY", "14025.0", "a<b "},
        {"14025.0 YY1YY 01-Jan-2024 1234Z no spotter", "YY1YY", "14025.0", "no spotter"},
        {"14025.0 YY1YY", "YY1YY", "14025.0", ""},
        {"", "", "", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Preset so that empty results must really be written.
        QString call = "x", freq = "x", message = "x";
        TdmDXCluster::ParseSpotLine(QString::fromLatin1(c.line), call, freq, message);
        EXPECT_EQ(call, QString::fromLatin1(c.call));
        EXPECT_EQ(freq, QString::fromLatin1(c.freq));
        EXPECT_EQ(message, QString::fromLatin1(c.message));
    }
}

} // namespace
