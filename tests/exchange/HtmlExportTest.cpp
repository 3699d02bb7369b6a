// The HTML export job on both engines: the whole page of a small log with
// fixed and with automatic widths, the widths of every column, the cell
// values and their escaping, the summary in miles and the filtered list.
#include "tests/exchange/AdifExportFixture.h"

#include "core/Version.h"

#include <QRegularExpression>

namespace {

// Joins with " | " into a std::string, which GoogleTest prints as text when two lists differ.
std::string Joined(const QStringList &list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// LANG for one test, put back afterwards.
class TLangVariable
{
public:
    // The flag is read besides the value, because qgetenv returns an empty array for an unset LANG
    // as well as for an empty one.
    TLangVariable() : Had(qEnvironmentVariableIsSet("LANG")), Old(qgetenv("LANG")) {}
    ~TLangVariable()
    {
        // A LANG that was unset before the test is removed again. Writing back the empty value
        // instead would leave it set but empty.
        if (Had)
            qputenv("LANG", Old);
        else
            qunsetenv("LANG");
    }
    // nullptr removes LANG, while "" asks for an empty value; the language code test uses both.
    void Set(const char *value)
    {
        if (value)
            qputenv("LANG", value);
        else
            qunsetenv("LANG");
    }

private:
    bool Had;
    QByteArray Old;
};

// Adds to the ADIF export fixture what the page tests share: running the job, reading cells by
// their width key, and a LANG guard. The tests are written with TEST_P, so each runs once per
// engine given at the end.
class THtmlExportTest : public TAdifExportTest
{
protected:
    // Runs the job into log.html and reads that file back. The name is the same for each run, so a
    // second call within a test returns the page of the newer run.
    QString Page()
    {
        RunExport(Target(QStringLiteral("log.html")), 1);
        return ReadFile(Target(QStringLiteral("log.html")));
    }
    // The values of the data cells that name widthKey, in page order.
    static QStringList Cells(const QString &page, const QString &widthKey)
    {
        QStringList out;
        // The width key stands in the HTML comment behind the cell, so the match is anchored
        // there. The lookahead stops the value at the first "</div></td>", otherwise it could run
        // on through neighbouring cells until the key turns up. The dot has to match line breaks
        // too, since a remark may hold one, and the key is escaped so that it counts as plain
        // text.
        const QRegularExpression cell(QStringLiteral("class=\"norm\">((?:(?!</div></td>).)*)</div></td><!-- ") +
                                      QRegularExpression::escape(widthKey) + QStringLiteral(" -->"),
                                      QRegularExpression::DotMatchesEverythingOption);
        // One entry per matching cell: WContestNr names two columns, so it gives two values for
        // one QSO.
        for (auto it = cell.globalMatch(page); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }
    void Set(const char *section, const char *key, const QString &value)
    {
        ConfigIni->WriteString(QLatin1String(section), QLatin1String(key), value);
    }
    // As a member it is destroyed with the fixture, so LANG is put back even when an ASSERT leaves
    // the test early.
    TLangVariable Lang;
};

// Entries 1 to 31 of the page for the two QSOs of the test below.
QStringList ExpectedSmallPage(bool fixed)
{
    // These two lines belong to the fixed layout alone. They go into .norm, .popis, .hlava and
    // table.b, and with automatic widths the empty list adds no line there.
    const QStringList overflow =
        fixed ? QStringList{"   overflow: hidden;", "   text-overflow: clip;"} : QStringList{};
    const QStringList font{"\tfont-family: Verdana, Arial, Helvetica, sans-serif;", "\tfont-size: 16px;",
                           "   white-space: nowrap;"};
    // The fixed form carries the width twice, on the th and on its div. One arg(px) fills both,
    // because QString::arg replaces every occurrence of the lowest place marker; the caption then
    // takes %2.
    auto th = [fixed](int px, const char *caption) {
        return fixed ? QStringLiteral("<th style=\"width: %1px\" class=\"hlava\"><div style=\"width: %1px\" "
                                      "class=\"popis\">%2</div></th>")
                           .arg(px)
                           .arg(QLatin1String(caption))
                     : QStringLiteral("<th class=\"hlava\"><div class=\"popis\">%1</div></th>").arg(QLatin1String(caption));
    };
    auto td = [fixed](int px, const char *key, const char *value) {
        // In a data cell the width stands on the div and not on the td. The blanks around the
        // style are part of the expected text: there are two before "style" and two before
        // "class", and without a style two blanks remain between "<div" and "class".
        const QString style = fixed ? QStringLiteral(" style=\"width: %1px\" ").arg(px) : QString();
        return QStringLiteral("<td><div ") + style + QStringLiteral(" class=\"norm\">") + QString::fromUtf8(value) +
               QStringLiteral("</div></td><!-- ") + QLatin1String(key) + QStringLiteral(" -->");
    };
    QStringList l{"<!DOCTYPE HTML>",
                  "<html lang=\"cs-CZ\">",
                  "<head>",
                  "<META NAME=\"GENERATOR\" CONTENT=\"HAVRIK ver. 3.4.0_Win\">",
                  "<META charset=\"UTF-8\">",
                  "<META NAME=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
                  "<title>List of QSO from HAVRIK - XX9XX/P</title>",
                  "<style>",
                  ".cntr {",
                  "\ttext-align:center;",
                  "}",
                  ".norm {",
                  "\tcolor: #000000;"};
    // Continues the .norm block opened by the last line above. Tabs, leading blanks and the blank
    // after some closing braces all count, since the page is compared line by line as exact text.
    l << font << overflow << "}" << ".popis {" << "\tcolor: #FFFFFF;" << font << overflow << "}" << ".hlava {"
      << "\tbackground-color: #333366;" << font << overflow << "} ";
    l << "table.a { " << "   border-style: none;" << "   table-layout: auto;" << "} ";
    // The data table names its layout in both forms, fixed or auto, while table.a above stays at
    // auto whatever the setting.
    l << "table.b { " << "\tmargin-left: auto;" << "\tmargin-right: auto;" << "   border-width: 5px;"
      << "   border-spacing: 1px;" << "   border-style: solid;" << "   white-space: nowrap;"
      << (fixed ? "    table-layout: fixed;" : "    table-layout: auto;") << overflow << "} ";
    l << "td.a {" << "   border: none;" << "\tfont-family: Verdana, Arial, Helvetica, sans-serif;"
      << "\tfont-size: 16px;" << "}";
    l << "th {" << "   border: 1px solid #333366;" << "}" << "td {" << "   border: 1px solid black;" << "}";
    l << "</style>" << "</head>" << "" << "<body>" << "<h1 class=\"cntr\">QSO from station log of XX9XX/P </h1>"
      << "<br/>" << "<table class=\"a\">";
    // Total and longest distance are both 500 km because the first QSO alone contributes a
    // distance; the second adds nothing to the sum.
    l << "<tr><td class=\"a\">QSO count:</td><td class=\"a\">2</td></tr>"
      << "<tr><td class=\"a\">Main grid count:</td><td class=\"a\">1</td></tr>"
      << "<tr><td class=\"a\">QSO total distance:</td><td class=\"a\">500 km</td></tr>"
      << "<tr><td class=\"a\">Longest QSO:</td><td class=\"a\">500 km</td></tr>";
    l << "</table>" << "<br/><br/>" << "<table class=\"b\">" << "<tr>";
    // RSTs and RSTr have headers of 19 px above cells of 38 px. The two widths are separate values
    // and must not be derived from one another.
    l << th(95, "Date") << th(47, "Time on") << th(95, "Call") << th(95, "Freq") << th(57, "Mode") << th(19, "RSTs")
      << th(19, "RSTr") << th(190, "Name") << th(190, "QTH") << th(19, "QSLs") << th(19, "QSLr")
      << th(95, "QSL via") << "</tr>";
    // Newest first.
    l << "<tr>" << td(95, "WDate", "2025-01-06") << td(47, "Wtime_on", "22:10") << td(95, "WCallSign", "OK1XYZ")
      << td(95, "WFreq", "7.0325") << td(57, "WMode", "SSB") << td(38, "WRST_S", "59") << td(38, "WRST_R", "")
      << td(190, "WName", "&nbsp;") << td(190, "WQTH", "Brno") << td(19, "WQSL_S", "&nbsp;")
      << td(19, "WQSL_R", "&nbsp;") << td(95, "WQSL_VIA", "&nbsp;") << "</tr>";
    // The older QSO has a value in all twelve columns. The row above shows the gaps instead: an
    // empty name, QTH or QSL field becomes &nbsp;, but an empty received report stays an empty
    // cell.
    l << "<tr>" << td(95, "WDate", "2025-01-05") << td(47, "Wtime_on", "13:45") << td(95, "WCallSign", "DL1ABC")
      << td(95, "WFreq", "14.025") << td(57, "WMode", "CW") << td(38, "WRST_S", "599") << td(38, "WRST_R", "579")
      << td(190, "WName", "Hans") << td(190, "WQTH", "Berlin") << td(19, "WQSL_S", "B") << td(19, "WQSL_R", "Q")
      << td(95, "WQSL_VIA", "DL9ZZ") << "</tr>";
    // The last, empty entry stands for the line break after "</html>": splitting a text that ends
    // in a separator yields one more empty piece.
    l << "</table>" << "<br> <br>"
      << QStringLiteral("<h5 class=\"cntr\"> HAVRIK ver. 3.4.0_Win </h5>")
      << "</body>" << "</html>" << "";
    return l;
}

TEST_P(THtmlExportTest, SmallLogWithTheDefaultColumnsGivesTheWholePageWithFixedAndAutomaticWidths)
{
    // The lang attribute of the page comes from LANG, so it is pinned here: cs_CZ.UTF-8 becomes
    // cs-CZ in the second expected line.
    Lang.Set("cs_CZ.UTF-8");
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("XX9XX/P"));
    // Date, time, call, frequency and mode are left to the fixture's defaults, which the expected
    // page shows as 2025-01-05, 13:45, DL1ABC, 14.025 and CW. The two locators are what gives the
    // 500 km.
    AddQso({{"rst_s", "599"}, {"rst_r", "579"}, {"name", "Hans"}, {"qth", "Berlin"}, {"qsl_s", "B"}, {"qsl_r", "Q"},
            {"qsl_via", "DL9ZZ"}, {"my_loc", "JO70FD"}, {"loc", "JN56MG"}});
    AddQso({{"qsodate", "2025-01-06"}, {"time_on", "22:10"}, {"callsign", "OK1XYZ"}, {"freq", "7.0325"},
            {"mode", "SSB"}, {"band", "40M"}, {"rst_s", "59"}, {"qth", "Brno"}});
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed" : "automatic");
        // The setting means automatic widths, so it is the opposite of the loop variable.
        ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(cAutoColumnKey), !fixed);
        const QStringList lines = Page().split(QStringLiteral("\r\n"));
        const QStringList expected = ExpectedSmallPage(fixed);
        // Runs to the longer of the two lists. value(i) gives an empty string past the end, so a
        // missing or surplus line is reported with its number instead of reading out of range.
        for (qsizetype i = 0; i < qMax(lines.size(), expected.size()); ++i)
            EXPECT_EQ(lines.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i + 1;
        ASSERT_EQ(Boxes->Calls().size(), 1u);
        EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Export complete.\nFile: ") + Target(QStringLiteral("log.html")));
        EXPECT_EQ(Window->result(), QDialog::Accepted);
    }
}

TEST_P(THtmlExportTest, EveryColumnTakesItsWidthFromTheTableOrFromItsKey)
{
    AllColumns();
    AddQso();
    // Header and cell widths are kept apart because they differ for some columns, such as Profile
    // with 95 and 190. The rows stand in page order, as both lists are compared in sequence.
    struct TColumn
    {
        const char *Caption;
        int Header, Cell;
        const char *Key;
    };
    // The widths all fit a column's number times 9.5 with the fraction dropped: 10 gives 95, 5
    // gives 47, 3 gives 28 and 100 gives 950. Keys may repeat, as WContestNr and WContestMsg do
    // for the received and the sent side, so a key does not identify one column.
    const TColumn columns[] = {
        {"Date", 95, 95, "WDate"}, {"Time on", 47, 47, "Wtime_on"}, {"Time off", 47, 47, "Wtime_off"},
        {"Call", 95, 95, "WCallSign"}, {"Freq", 95, 95, "WFreq"}, {"Mode", 57, 57, "WMode"},
        {"RSTs", 19, 38, "WRST_S"}, {"RSTr", 19, 38, "WRST_R"}, {"Name", 190, 190, "WName"},
        {"QTH", 190, 190, "WQTH"}, {"QSLs", 19, 19, "WQSL_S"}, {"QSLr", 19, 19, "WQSL_R"},
        {"QSL via", 95, 95, "WQSL_VIA"}, {"IOTA", 66, 66, "WIOTA"}, {"Award", 95, 95, "WAward"},
        {"Loc", 57, 57, "WLocator"}, {"MyLoc", 57, 57, "WMyLoc"}, {"Operator", 95, 95, "WOperator"},
        {"QRB", 47, 47, "WDistance"}, {"Pwr", 38, 38, "WPower"}, {"County", 95, 95, "WCounty"},
        {"DXCC", 38, 38, "WDXCC"}, {"Cmnt", 950, 950, "WRemarks"}, {"WAZ", 28, 28, "WWAZ"},
        {"ITU", 28, 28, "WITU"}, {"State", 95, 95, "WState"}, {"Note", 475, 475, "WNote"},
        {"LQSLs", 19, 19, "WLQSLS"}, {"LQSLSdat", 95, 95, "WLQSLSDate"}, {"LQSLr", 19, 19, "WLQSLR"},
        {"LQSLRdat", 95, 95, "WLQSLRDate"}, {"Contin", 19, 19, "WContinent"}, {"QSLSdat", 95, 95, "WQSLSDate"},
        {"QSLRdat", 95, 95, "WQSLRDate"}, {"eQSLs", 19, 19, "WeQSLS"}, {"eQSLSdat", 95, 95, "WeQSLSDate"},
        {"eQSLr", 19, 19, "WeQSLR"}, {"eQSLRdat", 95, 95, "WeQSLRDate"}, {"Propag", 57, 57, "WProp"},
        {"RX Freq", 95, 95, "WRxFreq"}, {"Satellite", 95, 95, "WSatName"}, {"SAT Mode", 95, 95, "WSatMode"},
        {"Profile", 95, 190, "WProfile"}, {"", 95, 190, "WContestName"}, {"Cont NrR", 95, 38, "WContestNr"},
        {"Cont MsgR", 95, 95, "WContestMsg"}, {"Cont NrS", 95, 38, "WContestNr"}, {"Cont MsgS", 95, 95, "WContestMsg"},
        {"DARC DOK", 95, 95, "Darc_Dok"},
    };
    // Checks a whole page against the table. A key in "changed" replaces the header width as well
    // as the cell width, so one setting is expected to act on both.
    auto check = [&](const QString &page, const QMap<QString, int> &changed) {
        const QRegularExpression th(QStringLiteral("<th style=\"width: (\\d+)px\" class=\"hlava\"><div style=\"width: "
                                                   "(\\d+)px\" class=\"popis\">(.*)</div></th>"));
        // The doubled blanks around the style match the cell markup exactly. The greedy ".*"
        // cannot reach another cell, because the pattern is applied to one line at a time and a
        // line holds one cell.
        const QRegularExpression td(QStringLiteral("<td><div  style=\"width: (\\d+)px\"  class=\"norm\">.*</div></td>"
                                                   "<!-- (.+) -->"));
        QStringList headers, cells;
        for (const QString &line : page.split(QStringLiteral("\r\n"))) {
            if (const auto m = th.match(line); m.hasMatch())
                headers << m.captured(3) + QLatin1Char('|') + m.captured(1) + QLatin1Char('|') + m.captured(2);
            if (const auto m = td.match(line); m.hasMatch())
                cells << m.captured(2) + QLatin1Char('|') + m.captured(1);
        }
        QStringList expectedHeaders, expectedCells;
        for (const TColumn &c : columns) {
            const QString key = QLatin1String(c.Key);
            const int header = changed.value(key, c.Header), cell = changed.value(key, c.Cell);
            // %2 stands twice because the th and the div inside it must carry the same width; the
            // pattern above captures them separately.
            expectedHeaders << QStringLiteral("%1|%2|%2").arg(QLatin1String(c.Caption)).arg(header);
            expectedCells << QStringLiteral("%1|%2").arg(key).arg(cell);
        }
        EXPECT_EQ(Joined(headers), Joined(expectedHeaders));
        EXPECT_EQ(Joined(cells), Joined(expectedCells));
    };
    check(Page(), {});

    // A number, no number, and the header's spelling of a key.
    Set("Export", "WRST_S", QStringLiteral("3"));
    // A text that is no number counts as 1 rather than as the default: 1 times 9.5 is 9.5, cut to
    // 9.
    Set("Export", "WName", QStringLiteral("abc"));
    // Stored as WLQslS, while the cell's comment says WLQSLS. Header and cell must both take the
    // 7, which gives 66 (7 times 9.5 is 66.5).
    Set("Export", "WLQslS", QStringLiteral("7"));
    check(Page(), {{"WRST_S", 28}, {"WName", 9}, {"WLQSLS", 66}});
}

TEST_P(THtmlExportTest, CellValuesAreEscapedInOnePassAndEmptyOnesShowAsNbspWhereTheColumnSaysSo)
{
    // The markup sits in the profile's QTH and the remarks are empty, so the expected cell shows
    // escaping inside a composed value and a closing bar with nothing behind it.
    Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) "
                        "VALUES (3, 'JO70FD', '<b>Praha</b>', 'IC-7300', '', 1)"));
    AllColumns();
    struct TCase
    {
        const char *What;
        QMap<QString, QString> Columns;
        const char *Key;
        QStringList Expected;
    };
    // A stored "&amp;" must come out as "&amp;amp;", since its ampersand is escaped like any
    // other, but a stored "&nbsp;" is passed through. Profile 0 shows &nbsp;, whereas number 8,
    // which has no row, leaves the cell empty. The satellite mode VU needs prop_mode SAT; the same
    // two frequencies with TR give nothing.
    const TCase cases[] = {
        {"markup and quotes", {{"remarks", "a<b> & \"c\"\nnext"}}, "WRemarks", {"a&lt;b&gt; &amp; &quot;c&quot;\nnext"}},
        {"stored entity", {{"remarks", "&amp;"}}, "WRemarks", {"&amp;amp;"}},
        {"stored nbsp", {{"name", "&nbsp;"}}, "WName", {"&nbsp;"}},
        {"empty name", {{"name", ""}}, "WName", {"&nbsp;"}},
        {"DXCC", {}, "WDXCC", {"DL"}},
        {"profile with markup", {{"profile", "3"}}, "WProfile", {"3|JO70FD|&lt;b&gt;Praha&lt;/b&gt;|IC-7300|"}},
        {"no profile", {{"profile", "0"}}, "WProfile", {"&nbsp;"}},
        {"profile without row", {{"profile", "8"}}, "WProfile", {""}},
        {"RX frequency 0", {{"rxfreq", "0"}}, "WRxFreq", {"&nbsp;"}},
        {"RX frequency", {{"rxfreq", "435.8"}}, "WRxFreq", {"435.8"}},
        {"satellite mode", {{"freq", "145.9"}, {"rxfreq", "435.8"}, {"prop_mode", "SAT"}}, "WSatMode", {"VU"}},
        {"no satellite", {{"freq", "145.9"}, {"rxfreq", "435.8"}, {"prop_mode", "TR"}}, "WSatMode", {""}},
        {"distance", {{"my_loc", "JO70FD"}, {"loc", "JN56MG"}}, "WDistance", {"500"}},
        {"no distance", {{"my_loc", "JO70FD"}, {"loc", "XX"}}, "WDistance", {"&nbsp;"}},
        {"LoTW date", {{"lotw_qslsdate", "2025-02-01"}}, "WLQSLSDate", {"2025-02-01"}},
        {"no eQSL date", {}, "WeQSLRDate", {"&nbsp;"}},
        {"note", {}, "WNote", {"&nbsp;"}},
        {"received, then sent numbers", {{"srx", "34"}, {"stx", "12"}}, "WContestNr", {"34", "12"}},
        {"DOK", {{"dok", "B01"}}, "Darc_Dok", {"B01"}},
        {"no DOK", {}, "Darc_Dok", {"&nbsp;"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Empties the log so that the page holds the one QSO of this case. The profile row is in
        // another table and stays for the cases that need it.
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        AddQso(c.Columns);
        EXPECT_EQ(Joined(Cells(Page(), QLatin1String(c.Key))), Joined(c.Expected));
    }
}

TEST_P(THtmlExportTest, MilesInTheSummaryAndTheDistanceColumn)
{
    SetColumns({{"Distance", true}});
    // 500 km times 0.6214 is 310.7, rounded to 311. The summary adds the unit, while the distance
    // column holds the bare number.
    Set("Program", "ShowMiles", QStringLiteral("1"));
    AddQso({{"my_loc", "JO70FD"}, {"loc", "JN56MG"}});
    const QString page = Page();
    EXPECT_TRUE(page.contains(QStringLiteral("QSO total distance:</td><td class=\"a\">311 mi</td></tr>\r\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("Longest QSO:</td><td class=\"a\">311 mi</td></tr>\r\n")));
    EXPECT_EQ(Cells(page, QStringLiteral("WDistance")), QStringList{QStringLiteral("311")});
}

TEST_P(THtmlExportTest, AFilteredListGivesExactlyItsRowsInItsOrderAndTheEmptyLogAnEmptyTable)
{
    // The default columns end with QSL via, so in an empty log its header must be followed
    // directly by the end of the row and of the table, with no data row between.
    const QString empty = Page();
    EXPECT_TRUE(empty.contains(QStringLiteral("<th style=\"width: 95px\" class=\"hlava\"><div style=\"width: 95px\" "
                                              "class=\"popis\">QSL via</div></th>\r\n</tr>\r\n</table>\r\n")));
    EXPECT_TRUE(empty.contains(QStringLiteral("QSO count:</td><td class=\"a\">0</td>")));
    // An empty log is no error: the job ends with the usual single message.
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_TRUE(Boxes->Last().Text.startsWith(QStringLiteral("Export complete.")));

    const char *calls[] = {"DL1AA", "K1ZZ", "OK1MM", "DL2BB"};
    for (int i = 0; i < 4; ++i)
        AddQso({{"qsodate", QStringLiteral("2025-01-0%1").arg(i + 1)}, {"callsign", QLatin1String(calls[i])}});
    // The view sorts by call, giving DL1AA, DL2BB, OK1MM. Newest first would give DL2BB, OK1MM,
    // DL1AA, so the result shows that the list's own order is kept.
    FilterList(QStringLiteral("select * from view_havrik_main_by_callsign where callsign <> 'K1ZZ'"));
    const QString page = Page();
    // Takes the data module out of filter mode as soon as the page has been read.
    Dm->IsFilter = false;
    EXPECT_EQ(Cells(page, QStringLiteral("WCallSign")), (QStringList{"DL1AA", "DL2BB", "OK1MM"}));
    EXPECT_TRUE(page.contains(QStringLiteral("QSO count:</td><td class=\"a\">3</td>")));
}

TEST(HtmlLanguageCode, FromTheFirstWordOfLang)
{
    // This is a plain TEST without the fixture, so it needs its own guard to put LANG back.
    TLangVariable lang;
    // The part from the dot on is dropped and the underscore becomes a hyphen. Unset, empty and
    // "C" name no country and fall back to en-EN. Without a dot a modifier stays, so sr_RS@latin
    // gives sr-RS@latin.
    const std::pair<const char *, const char *> cases[] = {
        {nullptr, "en-EN"}, {"", "en-EN"}, {"C", "en-EN"}, {"C.UTF-8", "en-EN"}, {"fr_CA.UTF-8", "fr-CA"},
        {"de_DE.UTF-8", "de-DE"}, {"sr_RS@latin", "sr-RS@latin"},
    };
    for (const auto &[value, code] : cases) {
        lang.Set(value);
        EXPECT_EQ(TfrmExportProgress::HtmlLanguageCode(), QLatin1String(code)) << (value ? value : "(unset)");
    }
}

HAVRIK_DATA_MODULE_ENGINES(THtmlExportTest);

} // namespace
