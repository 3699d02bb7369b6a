// The log filter's criteria: the text each gives, the order and grouping
// clauses, NOT and the number check.
#include "logging/FilterCriteria.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fills a TFilterInput, passes it to BuildFilter and compares the WHERE, GROUP BY and ORDER BY
// texts that come back. Numbers typed by the user go through CheckFilterNumber first; one that
// fails stops the whole filter, and the result names the field and gives back its text. The order
// and group clauses are also checked alone by list index, and through BuildFilter they appear only
// when there is a criterion to go with them.
QString S(const char *text) { return QString::fromUtf8(text); }

// Each filled field adds one bracketed condition, joined by AND in a fixed order: a mode set
// before a call still comes after it. A frequency or date range needs its first end, so a lone
// FreqFrom or DateTo adds nothing useful and the text stays empty.
TEST(FilterCriteriaTest, EveryCriterionGivesItsText)
{
    struct TCase
    {
        const char *what;
        // Changes only the fields the row is about; the others keep the defaults of TFilterInput.
        std::function<void(TFilterInput &)> set;
        // The exact text expected, empty where the input gives no criterion.
        const char *where;
    };
    // Values are normalised on the way: " 14,35 " becomes 14.35, the quote in O'Brien is doubled,
    // and "EU; AS;" gives IN ('EU','AS') with the blank and the empty last part dropped. N for the
    // LoTW and eQSL states means "not the confirmed letter", as in lotw_qsls <> 'Y'. A club number
    // outside the list gives no condition.
    const TCase cases[] = {
        {"call include", [](auto &i) { i.Call = S("DL"); }, "(callsign LIKE '%DL%')"},
        {"call exactly", [](auto &i) { i.Call = S("DL1ABC"); i.CallExactly = true; }, "(callsign = 'DL1ABC')"},
        {"dxcc", [](auto &i) { i.Dxcc = S("DL"); }, "(dxcc_ref = 'DL')"},
        {"freq", [](auto &i) { i.FreqFrom = S("14,0"); i.FreqTo = S(" 14,35 "); }, "(freq >= 14.0 AND freq <= 14.35)"},
        {"freq from only", [](auto &i) { i.FreqFrom = S("14"); }, ""},
        {"mode", [](auto &i) { i.Mode = S("CW"); }, "(mode = 'CW')"},
        {"contest", [](auto &i) { i.ContestName = S("cq-ww-cw"); }, "(UPPER(contestname) = 'CQ-WW-CW')"},
        {"contest inc", [](auto &i) { i.ContestName = S("ww"); i.ContestInclude = true; }, "(UPPER(contestname) LIKE '%WW%')"},
        {"stx", [](auto &i) { i.Stx = S("12"); }, "(stx = '12')"},
        {"srx", [](auto &i) { i.Srx = S("34"); }, "(srx = '34')"},
        {"stx string", [](auto &i) { i.StxString = S("ab"); }, "(UPPER(stx_string) = 'AB')"},
        {"srx string", [](auto &i) { i.SrxString = S("cd"); }, "(UPPER(srx_string) = 'CD')"},
        {"dates", [](auto &i) { i.DateFrom = QDate(2024, 1, 1); i.DateTo = QDate(2024, 3, 5); },
         "(qsodate >= '2024-01-01' AND qsodate <= '2024-03-05')"},
        {"to date only", [](auto &i) { i.DateTo = QDate(2024, 3, 5); }, ""},
        {"loc exactly", [](auto &i) { i.Locator = S("JO70fa"); }, "(loc = 'JO70fa')"},
        {"qth include", [](auto &i) { i.Qth = S("Pra"); i.QthExactly = false; }, "(qth LIKE '%Pra%')"},
        {"qsl via", [](auto &i) { i.QslVia = S("DL0QSL"); }, "(qsl_via = 'DL0QSL')"},
        {"qsl_s S", [](auto &i) { i.QslSent = S("S"); }, "(qsl_s LIKE '%S%')"},
        {"qsl_s Empty", [](auto &i) { i.QslSent = S("Empty"); }, "(qsl_s = '' OR qsl_s IS NULL)"},
        {"qsl_s code", [](auto &i) { i.QslSent = S("SMB"); }, "(qsl_s = 'SMB')"},
        {"qsl_r Empty", [](auto &i) { i.QslRcvd = S("Empty"); }, "(qsl_r = '' OR qsl_r IS NULL)"},
        {"qsl_r Q", [](auto &i) { i.QslRcvd = S("Q"); }, "(qsl_r = 'Q')"},
        {"iota", [](auto &i) { i.Iota = S("EU-001"); }, "(iota = 'EU-001')"},
        {"dok include", [](auto &i) { i.Dok = S("D0"); i.DokExactly = false; }, "(dok LIKE '%D0%')"},
        {"iota only", [](auto &i) { i.IotaOnly = true; }, "(iota IS NOT NULL)"},
        {"remarks quote", [](auto &i) { i.Remarks = S("O'Brien"); }, "(remarks = 'O''Brien')"},
        {"award", [](auto &i) { i.Award = S("DLD"); }, "(award = 'DLD')"},
        {"my loc", [](auto &i) { i.MyLoc = S("JO70FD"); }, "(my_loc = 'JO70FD')"},
        {"waz", [](auto &i) { i.Waz = S("14"); }, "(waz = 14)"},
        {"itu", [](auto &i) { i.Itu = S("28"); }, "(itu = 28)"},
        {"county include", [](auto &i) { i.County = S("Mi"); i.CountyExactly = false; }, "(county LIKE '%Mi%')"},
        {"state", [](auto &i) { i.State = S("BE"); }, "(state = 'BE')"},
        {"profile", [](auto &i) { i.Profile = 3; }, "(profile = 3)"},
        {"lotw sent Y", [](auto &i) { i.LoTWSent = S("Y"); }, "(lotw_qsls = 'Y')"},
        {"lotw sent N", [](auto &i) { i.LoTWSent = S("N"); }, "(lotw_qsls <> 'Y')"},
        {"lotw rcvd L", [](auto &i) { i.LoTWRcvd = S("L"); }, "(lotw_qslr = 'L')"},
        {"lotw rcvd N", [](auto &i) { i.LoTWRcvd = S("N"); }, "(lotw_qslr <> 'L')"},
        {"cont list", [](auto &i) { i.Cont = S("EU; AS;"); }, "(cont IN ('EU','AS'))"},
        {"cont only ;", [](auto &i) { i.Cont = S(";"); }, ""},
        {"cont one", [](auto &i) { i.Cont = S("EU"); }, "(cont = 'EU')"},
        {"eqsl sent Y", [](auto &i) { i.EqslSent = S("Y"); }, "(eqsl_qsl_sent = 'Y')"},
        {"eqsl sent N", [](auto &i) { i.EqslSent = S("N"); }, "(eqsl_qsl_sent <> 'Y')"},
        {"eqsl rcvd E", [](auto &i) { i.EqslRcvd = S("E"); }, "(eqsl_qsl_rcvd = 'E')"},
        {"eqsl rcvd N", [](auto &i) { i.EqslRcvd = S("N"); }, "(eqsl_qsl_rcvd <> 'E')"},
        {"power", [](auto &i) { i.PwrFrom = S("5"); i.PwrTo = S("100"); }, "(pwr >= 5 AND pwr <= 100)"},
        {"prop mode", [](auto &i) { i.PropMode = S("SAT"); }, "(prop_mode = 'SAT')"},
        {"satellite include", [](auto &i) { i.SatName = S("AO"); i.SatNameExactly = false; }, "(satellite LIKE '%AO%')"},
        {"club 2", [](auto &i) { i.ClubNr = S("2"); }, "(club_nr2 <> '')"},
        {"club not from the list", [](auto &i) { i.ClubNr = S("1 OR 1=1"); }, ""},
        {"backslash and order by", [](auto &i) { i.Qth = S("a\\' order by x"); }, "(qth = 'a\\'' order by x')"},
        {"two, in table order", [](auto &i) { i.Mode = S("CW"); i.Call = S("OK"); },
         "(callsign LIKE '%OK%') AND (mode = 'CW')"},
        {"not", [](auto &i) { i.Call = S("DL"); i.Mode = S("CW"); i.Not = true; },
         "NOT ((callsign LIKE '%DL%') AND (mode = 'CW'))"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TFilterInput input;
        // Set for each row before its own changes, so the rows without a start date also show that
        // an end date alone adds no condition.
        input.DateTo = QDate(2024, 3, 5);
        c.set(input);
        const TFilterResult result = BuildFilter(input);
        // A failed number check leaves the WHERE text empty too, so rows that expect an empty text
        // need this check to tell the two cases apart.
        EXPECT_EQ(result.Failed, TFilterNumberField::None);
        EXPECT_EQ(result.Where, S(c.where));
    }
}

// The position in each list is the index of the entry in the dialog's sort or group list, so the
// order here matters. Index 0 means no clause. The sort column dxcc_ref stands at both 6 and 10.
TEST(FilterCriteriaTest, OrderAndGroupClausesAndNoCriterionAppliesNone)
{
    const char *const orders[] = {"", "callsign", "mode", "freq", "name", "qth", "dxcc_ref", "award", "state",
                                  "county", "dxcc_ref", "dxcc_ref,callsign", "qsl_via,callsign,dxcc_ref",
                                  "callsign,dxcc_ref", "waz", "itu", "loc", "dok"};
    for (int i = 0; i < int(std::size(orders)); ++i)
        EXPECT_EQ(FilterOrderByClause(i), i == 0 ? QString() : S("ORDER BY ") + S(orders[i])) << i;
    const char *const groups[] = {"", "dxcc_ref", "remarks", "award", "callsign", "idcall", "loc", "iota", "waz",
                                  "itu", "state", "county", "club_nr1", "club_nr2", "club_nr3", "club_nr4",
                                  "club_nr5", "dok"};
    for (int i = 0; i < int(std::size(groups)); ++i)
        EXPECT_EQ(FilterGroupByClause(i), i == 0 ? QString() : S("GROUP BY ") + S(groups[i])) << i;
    // One past the last sort entry, 17: an index outside the list gives an empty clause.
    EXPECT_EQ(FilterOrderByClause(18), QString());

    // Sorting, grouping and NOT are set without a criterion. The WHERE and ORDER BY texts must
    // stay empty, with no NOT around nothing.
    TFilterInput input;
    input.SortIndex = 1;
    input.GroupIndex = 1;
    input.Not = true;
    const TFilterResult none = BuildFilter(input);
    EXPECT_TRUE(none.Where.isEmpty());
    EXPECT_TRUE(none.OrderBy.isEmpty());
    // One criterion on the same input brings the waiting clauses in. NOT puts its own brackets
    // around the list of conditions, hence the double ones.
    input.Mode = S("CW");
    const TFilterResult some = BuildFilter(input);
    EXPECT_EQ(some.Where, S("NOT ((mode = 'CW'))"));
    EXPECT_EQ(some.GroupBy, S("GROUP BY dxcc_ref"));
    EXPECT_EQ(some.OrderBy, S("ORDER BY callsign"));
}

// A valid number may have a sign, a comma or point, and no digit on one side of the point.
// Surrounding blanks go and the comma becomes a point, so " 7,05 " gives "7.05".
TEST(FilterCriteriaTest, NumbersThatFailTheCheckStopTheFilter)
{
    for (const char *good : {"7,05", "14", "+3.5", ".5", "10."})
        EXPECT_TRUE(CheckFilterNumber(S(good)).has_value()) << good;
    EXPECT_EQ(CheckFilterNumber(S(" 7,05 ")).value_or(QString()), S("7.05"));
    // Forms such as nan, inf, 0x10 and 1e3 are numbers to C's strtod, but must not reach the SQL
    // text, so a plain conversion to double would not do as the check.
    for (const char *bad : {"abc", "nan", "inf", "-inf", "0x10", "1e3", "1,2,3", "1 OR 1=1", ""})
        EXPECT_FALSE(CheckFilterNumber(S(bad)).has_value()) << bad;

    struct TCase
    {
        std::function<void(TFilterInput &)> set;
        TFilterNumberField field;
        // The text at fault, expected back in FailedText just as it was entered.
        const char *text;
    };
    // The range rows fill both ends and spoil one of them, so the result has to name the right
    // end: with "1" and "1kW" it is PwrTo, not PwrFrom.
    const TCase cases[] = {
        {[](auto &i) { i.FreqFrom = S("x"); i.FreqTo = S("14"); }, TFilterNumberField::FreqFrom, "x"},
        {[](auto &i) { i.FreqFrom = S("14"); i.FreqTo = S("nan"); }, TFilterNumberField::FreqTo, "nan"},
        {[](auto &i) { i.Waz = S("inf"); }, TFilterNumberField::Waz, "inf"},
        {[](auto &i) { i.Itu = S("0x10"); }, TFilterNumberField::Itu, "0x10"},
        {[](auto &i) { i.PwrFrom = S("1"); i.PwrTo = S("1kW"); }, TFilterNumberField::PwrTo, "1kW"},
    };
    for (const TCase &c : cases) {
        TFilterInput input;
        // A valid criterion beside the bad number. The empty WHERE below then shows that the whole
        // filter is given up, not just the bad condition.
        input.Call = S("DL");
        c.set(input);
        const TFilterResult result = BuildFilter(input);
        EXPECT_EQ(result.Failed, c.field) << c.text;
        EXPECT_EQ(result.FailedText, S(c.text));
        EXPECT_TRUE(result.Where.isEmpty());
    }
}

} // namespace
