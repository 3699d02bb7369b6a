// The check a country table passes before it may replace the one in use.
#include "core/DxccFileCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Good = "DL DA|Germany|EU|-1.0|51.00N|10.00E|28|14|230||\r\n"
                        "\n"
                        "|No marks|EU|0|0N|0E|1|1|229||1973/09/17-1990/10/02\n"
                        "K W|United States|NA|5.0|37.53N|91.67W|8|5|291||1945/01/01-2050/01/01=291\n"
                        "KG4|Two ranges|NA|5.0|1N|1W|8|5|0||1945/01/01-1950/01/01 1960/01/01-=105\n"
                        "1B|Northern Cyprus, no DXCC|AS|-2.0|35.20N|33.40E|39|20|0||\n"
                        "XQ|Bad number|SA|4.0|33.00S|71.00W|14|12|x1||\n"
                        "AA|Extra fields|NA|5.0|1N|1W|8|5|291|||more\n";

TEST(DxccFileCheck, SoundTablesPassAndCountTheirEntities)
{
    // Entities are counted once per number: 291 stands in two records of Good but adds one. The
    // 105 comes from the "=105" after a date range, in a record whose own number is 0.
    const TDxccFileCheck check = CheckCountryTableText(QStringLiteral("country.tab"), Good, true, 0);
    EXPECT_TRUE(check.Passed()) << check.Text().toStdString();
    // 230, 229, 291 and 105; numbers 0 and "x1" are no entity.
    EXPECT_EQ(check.Entities, 4);
    // A last line without a line feed is a line like the others.
    EXPECT_TRUE(CheckCountryTableText(QStringLiteral("x"), Good + "EA8|Canary Is.|AF|0|1N|1W|36|33|29||", true, 0)
                    .Passed());
    // A table that may be empty (the area list ships so).
    EXPECT_TRUE(CheckCountryTableText(QStringLiteral("AreaQX4LM.tbl"), QByteArray(), false, 0).Passed());
}

TEST(DxccFileCheck, DamagedTablesNameTheLineThatFailed)
{
    const struct
    {
        const char *Name;
        QByteArray Text;
        int Line;
        const char *Problem;
    } cases[] = {
        {"cut in the fields", Good + "EA8|Canary Is.|AF|0|1N", 9, "is not a whole record (5 of 11 fields)"},
        {"cut in a date", Good + "Y2|GDR|EU|-1.0|1N|1E|28|14|229||1973/09/17-1990/1", 9, "\"1990/1\" is not a date"},
        {"second range cut", Good + "Y2|GDR|EU|-1.0|1N|1E|28|14|229||1973/09/17-1980/01/01 19", 9,
         "\"19\" is not a date"},
        {"text of another kind", "DL1ABC Germany\n" + Good, 1, "is not a whole record (1 of 11 fields)"},
        {"binary noise", Good.left(60) + QByteArray("\x01\xff|\x00|", 5) + Good.mid(60), 3,
         "holds a control character; the file is damaged"},
    };
    for (const auto &c : cases) {
        const TDxccFileCheck check = CheckCountryTableText(QStringLiteral("/x/country.tab"), c.Text, true, 0);
        EXPECT_FALSE(check.Passed()) << c.Name;
        EXPECT_EQ(check.Line, c.Line) << c.Name;
        EXPECT_EQ(check.Problem.toStdString(), c.Problem) << c.Name;
        EXPECT_EQ(check.Text().toStdString(),
                  QStringLiteral("File \"/x/country.tab\", line %1: %2").arg(c.Line).arg(c.Problem).toStdString())
            << c.Name;
    }
}

TEST(DxccFileCheck, EntityCountMustBePlausible)
{
    QByteArray ten;
    for (int adif = 1; adif <= 10; ++adif)
        ten += QStringLiteral("P%1|E%1|EU|0|1N|1E|1|1|%1||\n").arg(adif).toLatin1();
    // Cutting at the last "P10" leaves records 1 to 9, cutting at "P9" leaves 1 to 8. Against 10
    // in use, 9 pass and 8 fail, so the pair pins the limit from both sides.
    const QByteArray nine = ten.left(ten.lastIndexOf("P10"));
    const QByteArray eight = ten.left(ten.lastIndexOf("P9"));
    EXPECT_TRUE(CheckCountryTableText(QStringLiteral("f"), nine, true, 10).Passed());
    EXPECT_TRUE(CheckCountryTableText(QStringLiteral("f"), ten, true, 9).Passed()); // growing is fine
    const TDxccFileCheck fewer = CheckCountryTableText(QStringLiteral("f"), eight, true, 10);
    EXPECT_EQ(fewer.Text(), QStringLiteral("File \"f\" holds only 8 entities where the set in use holds 10"));

    // Empty, blank or without one entity: no main table.
    for (const QByteArray &text : {QByteArray(), QByteArray("\n \r\n"), QByteArray("1B|No DXCC|AS|0|1N|1E|1|1|0||\n")}) {
        // The fault concerns the whole table, so the message carries no line number. The same
        // three texts pass when entities are not required.
        const TDxccFileCheck none = CheckCountryTableText(QStringLiteral("f"), text, true, 0);
        EXPECT_EQ(none.Text(), QStringLiteral("File \"f\" holds no entity")) << text.toStdString();
        EXPECT_TRUE(CheckCountryTableText(QStringLiteral("f"), text, false, 0).Passed());
    }
}

TEST(DxccFileCheck, MissingFilesFailAndTheMainTableIsKnownByName)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Country.tab"));
    const TDxccFileCheck missing = CheckCountryTableFile(name, true, 0);
    EXPECT_TRUE(missing.Missing);
    EXPECT_EQ(missing.Text(), QStringLiteral("File \"%1\" is missing").arg(name));

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Good);
    file.close();
    const TDxccFileCheck present = CheckCountryTableFile(name, true, 0);
    EXPECT_TRUE(present.Passed());
    EXPECT_EQ(present.Entities, 4);

    // The folder and the case of the letters do not matter, but the whole file name does:
    // "CountryDel.tab" begins alike and may still be without entities.
    EXPECT_TRUE(CountryTableNeedsEntities(QStringLiteral("/home/x/ctyfiles/Country.tab")));
    EXPECT_TRUE(CountryTableNeedsEntities(QStringLiteral("dxcc_data/country.tab")));
    for (const char *other : {"CountryDel.tab", "country_del.tab", "CallResolution.tbl", "AreaQX4LM.tbl"})
        EXPECT_FALSE(CountryTableNeedsEntities(QLatin1String(other))) << other;
}

} // namespace
