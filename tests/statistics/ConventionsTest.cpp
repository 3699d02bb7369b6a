// The vocabulary every award window shares: the confirmation conditions
// run against crafted rows on both engines, the cell-mark rule and the
// mode and profile filter.
#include "tests/statistics/StatFixture.h"

namespace {

class TConventionsTest : public TStatTest
{
};

// Four QSOs, one per confirmation state; each type must pick exactly the
// calls of the sources it counts, also when the condition is joined with
// AND (an OR form without its parentheses would let other rows through).
TEST_P(TConventionsTest, ConditionsPickTheSourcesOfTheirType)
{
    Qso({{S("callsign"), S("'PAPER'")}, {S("qsl_r"), S("'Q'")}});
    Qso({{S("callsign"), S("'LOTW'")}, {S("lotw_qslr"), S("'L'")}});
    Qso({{S("callsign"), S("'EQSL'")}, {S("eqsl_qsl_rcvd"), S("'E'")}});
    Qso({{S("callsign"), S("'NONE'")}});
    Qso({{S("callsign"), S("'OTHER'")}, {S("qsl_r"), S("'Q'")}, {S("lotw_qslr"), S("'L'")},
         {S("eqsl_qsl_rcvd"), S("'E'")}, {S("adif"), S("230")}});
    const QStringList expected[] = {{S("PAPER")},           {S("LOTW"), S("PAPER")}, {S("LOTW")},
                                    {S("EQSL"), S("PAPER")}, {S("EQSL"), S("LOTW")},  {S("EQSL")},
                                    {S("EQSL"), S("LOTW"), S("PAPER")}};
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(Rows(S("SELECT callsign FROM havrik_main WHERE adif = 291 and ") + CfmTypeCondition(type)
                       + S(" ORDER BY callsign")),
                  expected[type])
            << type;
    for (int type : {-1, 7, 100})
        EXPECT_TRUE(CfmTypeCondition(type).isEmpty()) << type;
    EXPECT_EQ(CfmTypeItems().size(), 7);
    EXPECT_EQ(CfmTypeItems().value(6), S("paper QSL, LoTW and eQSL"));
}

HAVRIK_DATA_MODULE_ENGINES(TConventionsTest);

TEST(CellMarkTest, Rule)
{
    struct
    {
        const char *Cell;
        int Type;
        const char *Q, *L, *E;
        const char *Result;
    } cases[] = {
        {"", 0, "", "L", "", "X"},    // LoTW only under "paper QSL only"
        {"", 2, "Q", "", "", "X"},    // paper only under "LoTW only"
        {"", 6, "Q", "L", "", "Q"},   // paper comes first in the mark order
        {"", 4, "Q", "L", "E", "L"},  // paper not counted: LoTW first
        {"", 5, "Q", "L", "E", "E"},
        {"Q", 6, "", "", "", "Q"},    // a later unconfirmed row keeps the letter
        {"L", 6, "", "", "", "L"},
        {"X", 6, "", "", "", "X"},
        {"L", 6, "Q", "", "", "Q"},   // the letter of the last confirming row
        {"Q", 6, "", "L", "", "L"},
        {"X", 1, "", "L", "", "L"},
        {"", 9, "Q", "L", "E", "X"},  // no type: nothing confirms
    };
    for (const auto &c : cases)
        EXPECT_EQ(AwardCellMark(S(c.Cell), QString(), c.Type, S(c.Q), S(c.L), S(c.E)), S(c.Result))
            << c.Cell << " type " << c.Type << " " << c.Q << c.L << c.E;
    // With dots the empty slot is "."; "X" goes only there.
    EXPECT_EQ(AwardCellMark(S("."), S("."), 0, S(""), S(""), S("")), S("X"));
    EXPECT_EQ(AwardCellMark(S(""), S("."), 0, S(""), S(""), S("")), S(""));
}

TEST(QsoFilterTest, ModeAndProfileTexts)
{
    struct
    {
        int Mode;
        const char *ModeText, *Profiles, *Filter;
    } cases[] = {
        {0, "ALL", "", ""},
        {1, "SSB+CW", "", "((mode = 'CW') or (mode = 'SSB'))"},
        {1, "SSB+CW", "3", "((mode = 'CW') or (mode = 'SSB')) and (profile = 3)"},
        {0, "ALL", "1;2", "((profile = 1) or (profile = 2))"},
        {0, "ALL", " 2 ; 1 ;", "((profile = 2) or (profile = 1))"},
        {5, "RTTY", "007", "(mode = 'RTTY') and (profile = 7)"},
        {5, "O'MODE", "", "(mode = 'O''MODE')"},
    };
    for (const auto &c : cases) {
        QString filter = S("old"), bad = S("old");
        EXPECT_TRUE(BuildQsoFilter(c.Mode, S(c.ModeText), S(c.Profiles), filter, bad)) << c.Profiles;
        EXPECT_EQ(filter, S(c.Filter)) << c.Mode << " " << c.Profiles;
        EXPECT_TRUE(bad.isEmpty());
    }
    for (const char *profiles : {"2a", "1;2a", "1 or 1=1", "-1", "1.5", "99999999999"}) {
        QString filter, bad;
        EXPECT_FALSE(BuildQsoFilter(1, S("SSB+CW"), S(profiles), filter, bad)) << profiles;
        EXPECT_TRUE(filter.isEmpty()) << profiles;
        EXPECT_FALSE(bad.isEmpty()) << profiles;
    }
    QString filter, bad;
    BuildQsoFilter(0, S("ALL"), S("1;2a;3"), filter, bad);
    EXPECT_EQ(bad, S("2a"));
}

TEST(HtmlTextTest, EscapesTheThreeMarkupCharacters)
{
    EXPECT_EQ(HtmlText(S("Trinidad & Tobago <x> \"q\"")), S("Trinidad &amp; Tobago &lt;x&gt; \"q\""));
}

} // namespace
