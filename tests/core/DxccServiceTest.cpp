// The DXCC service over the five "dxcc_data" files: entity answers, US
// states, reference rows, the small lists, and reloads under load.
#include "core/DebugLog.h"
#include "core/DxccService.h"
#include "tests/core/DxccFixture.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs TDxccService on small files written to a temporary folder, with reference rows built in
// memory. A lookup takes name, zones and position from the files and the prefix from the reference
// rows, so the tests vary the two sources separately. Ask gathers the outputs into one answer
// whose texts start as "unset", which shows what a lookup left alone. Later tests damage, remove
// and swap the files under a loaded service, at the end with readers running. Today lies after the
// deleted entity's range, so a test of that entity passes its own date.
const QDate Today(2024, 5, 1);

// Writes a full, sound set, replacing what is there. The damage test calls it again before each
// case to undo the previous one.
void WriteFolder(const QString &dir)
{
    // Y2 is a mark here and in the deleted table, so the date decides between them. 1B and 0Z both
    // carry number 0 and differ in the words "no DXCC" in the name, which turn the "!" answer into
    // "#". The lower-case "na" checks the upper-casing. Four numbers count as entities: 291, 6,
    // 230 and 29.
    WriteDxccFile(dir + "/country.tab", {
        "K W N AA|United States|na|5.0|37.53N|91.67W|8|5|291||",
        "KL7|Alaska|NA|9.0|61.40N|148.87W|1|1|6||",
        "DL DA DB Y2|Germany|EU|-1.0|51.00N|10.00E|28|14|230||",
        "EA8|Canary Islands|AF|0.0|28.32N|15.85W|36|33|29||",
        "1B|Northern Cyprus, no DXCC|AS|-2.0|35.20N|33.40E|39|20|0||",
        "0Z|Zero entity|EU|0|0N|0E|1|1|0||",
        "XQ|Bad number|SA|4.0|33.00S|71.00W|14|12|x1||",
    });
    // The last field of ZZD overrides its number 1 with "zz", which is no number, so the lookup
    // ends with 0.
    WriteDxccFile(dir + "/country_del.tab", {
        "Y2 Y9|German Democratic Republic|EU|-1.0|52.52N|13.40E|28|14|229||1973/09/17-1990/10/02",
        "ZZD|Deleted bad number|EU|0|0N|0E|1|1|1||=zz",
    });
    WriteDxccFile(dir + "/exceptions.tab", {"LGT"});
    WriteDxccFile(dir + "/ambiguous.tab", {"KG4", "", "VP/M", "K//M"});
    // The fields run tag, name, state, continent, UTC offset, ITU zone, WAZ zone, latitude,
    // longitude, number. The two-field line and the number "abc" are there to be skipped and to be
    // read as 0.
    WriteDxccFile(dir + "/us_states.tab", {
        "KH6|Hawaii|HI|OC|+10.0|61|31|20.80N|156.30W|110",
        "short|line",
        "K|California|CA|NA|8.0|06|03|37.20N|119.40W|291",
        "K|Unreadable number|BD|NA|5.0|07|04|1.00N|2.00W|abc",
    });
}

TDXCCRefArray RefRows()
{
    // Rows are indexed by entity number, so 301 rows cover 0 to 300. Numbers not set below keep a
    // blank row, which differs from a number beyond the end.
    TDXCCRefArray rows(301);
    auto set = [&](int adif, const char *pref, const char *name, qint16 deleted = 0) {
        rows[adif].adif = static_cast<quint16>(adif);
        rows[adif].pref = QString::fromLatin1(pref);
        rows[adif].name = QString::fromLatin1(name);
        rows[adif].deleted = deleted;
    };
    set(6, "KL7", "Alaska");
    set(29, "EA8", "Canary Islands");
    set(100, "XX", "First XX");
    set(110, "KH6", "Hawaii");
    set(200, "XX", "Second XX");
    set(229, "Y2", "German Democratic Republic", 1);
    set(230, "DL", "Fed. Rep. of Germany");
    set(291, "K", "United States of America");
    return rows;
}

class DxccServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files and reference rows are independent: the reload test sets the rows first and gets
        // full answers too. The folder is given here with a trailing slash and elsewhere without
        // one; both work.
        WriteFolder(dir.path());
        service.LoadCountryFiles(dir.path() + "/");
        service.SetRefArrays(RefRows(), {229});
    }

    QTemporaryDir dir;
    TDxccService service;
};

// All eight outputs of one lookup, in the order IdCountry gives them.
struct TAnswer
{
    int adif = -1;
    // An output the service sets to an empty text can be told from one it never touched, because
    // the latter still reads "unset".
    QString prefix = "unset", cont = "unset", name = "unset", waz = "unset", utc = "unset", itu = "unset",
            lat = "unset", longit = "unset";

    QString Text() const
    {
        // WAZ comes before ITU here, while the files hold ITU first: Germany's "28|14" in
        // country.tab appears as 14, then 28.
        return QStringList{QString::number(adif), prefix, cont, name, waz, utc, itu, lat, longit}.join(u'|');
    }
};

// Starts from a new TAnswer at each call, so nothing carries over from an earlier lookup. It uses
// only locals and the service, which lets the reader threads share it.
TAnswer Ask(TDxccService &service, const QString &call, const QString &state = {}, const QDate &date = Today)
{
    TAnswer a;
    a.adif = service.IdCountry(call, state, date, a.prefix, a.cont, a.name, a.waz, a.utc, a.itu, a.lat, a.longit);
    return a;
}

TEST_F(DxccServiceTest, KnownCallGivesEveryOutput)
{
    // The prefix DL comes from reference row 230, the name from country.tab; the row's own name,
    // "Fed. Rep. of Germany", is not used.
    EXPECT_EQ(Ask(service, "DL1ABC").Text(), "230|DL|EU|Germany|14|-1.0|28|51.00N|10.00E");
    // The continent comes out upper-cased.
    EXPECT_EQ(Ask(service, "K1ABC").Text(), "291|K|NA|United States|5|5.0|8|37.53N|91.67W");
    EXPECT_EQ(DxccDateText(QDate(2024, 5, 1)), "2024/05/01");
    // The year is not padded to four digits, while month and day have two, as "05/01" shows above.
    EXPECT_EQ(DxccDateText(QDate(987, 12, 31)), "987/12/31");
}

TEST_F(DxccServiceTest, Outcomes)
{
    struct TCase
    {
        const char *call, *state;
        QDate date;
        int adif;
        const char *prefix, *name;
    };
    // The end date of a range is included: Y21AB is 229 on 1990/10/02 and falls to Germany's Y2
    // mark a day later. A state row with a number replaces the entity as well, so K1ABC in HI
    // becomes 110 and takes its prefix KH6 from reference row 110.
    const TCase cases[] = {
        {"QQ1ABC", "", Today, 0, "!", "unset"},                           // unknown: other outputs untouched
        {"1B1AB", "", Today, 0, "#", "Northern Cyprus, no DXCC"},        // counts for no entity
        {"0Z1AB", "", Today, 0, "!", "Zero entity"},                     // number 0 without "no DXCC"
        {"XQ1AB", "", Today, 0, "!", "Bad number"},                      // no whole number
        {"ZZD1A", "", Today, 0, "unset", "Deleted bad number"},          // the same from the deleted table
        {"Y21AB", "", QDate(1980, 1, 1), 229, "Y2", "German Democratic Republic"}, // deleted, in its time
        {"Y21AB", "", QDate(1990, 10, 2), 229, "Y2", "German Democratic Republic"},
        {"Y21AB", "", QDate(1990, 10, 3), 230, "DL", "Germany"},
        {"Y91AB", "", QDate(2000, 1, 1), 0, "!", "unset"},
        {"K1ABC", "CA", Today, 291, "K", "California"},
        {"K1ABC", "HI", Today, 110, "KH6", "Hawaii"},                    // the state's own number
        {"KL7AB", "CA", Today, 291, "K", "California"},                  // 6 is refined too
        {"K1ABC", "ZZ", Today, 291, "K", "United States"},               // unknown state
        {"K1ABC", "BD", Today, 291, "K", "Unreadable number"},           // a row without a number keeps 291
        {"K1ABC", "ca", Today, 291, "K", "United States"},               // codes compare exactly
        {"DL1ABC", "CA", Today, 230, "DL", "Germany"},                   // not a US entity
        {"DL/K1ABC", "", Today, 230, "DL", "Germany"},
        {"K1ABC/EA8", "", Today, 29, "EA8", "Canary Islands"},
        {"K1ABC/LGT", "", Today, 291, "K", "United States"},
        {"K1ABC/MM", "", Today, 0, "!", "unset"},                        // "?" is no mark here
        {"", "", Today, 0, "unset", "unset"},                            // an empty call changes nothing
    };
    for (const TCase &c : cases) {
        const TAnswer a = Ask(service, c.call, c.state, c.date);
        EXPECT_EQ(a.adif, c.adif) << c.call << " " << c.state;
        EXPECT_EQ(a.prefix, c.prefix) << c.call << " " << c.state;
        EXPECT_EQ(a.name, c.name) << c.call << " " << c.state;
    }
    // With a state, all outputs but the prefix come from the state row. Its "+10.0" loses the plus
    // sign, and its "61|31" appears as WAZ 31 and ITU 61.
    EXPECT_EQ(Ask(service, "K1ABC", "HI").Text(), "110|KH6|OC|Hawaii|31|10.0|61|20.80N|156.30W");
    EXPECT_EQ(Ask(service, "K1ABC", "CA").Text(), "291|K|NA|California|03|8.0|06|37.20N|119.40W");
}

// Each thread remembers its recent answers: a call asked again gives every
// output exactly as the first time (untouched ones untouched), and new
// reference rows take effect at once (reloads: see the reload tests).
TEST_F(DxccServiceTest, ARepeatedLookupGivesTheFreshAnswer)
{
    // The list repeats calls with another date or state: Y21AB on two dates, K1ABC with CA, HI and
    // none. An answer remembered by the call alone would come back for the wrong one.
    const struct
    {
        const char *call, *state;
        QDate date;
    } asks[] = {{"DL1ABC", "", Today},  {"QQ1ABC", "", Today},          {"1B1AB", "", Today},
                {"ZZD1A", "", Today},   {"Y21AB", "", QDate(1980, 1, 1)}, {"Y21AB", "", Today},
                {"K1ABC", "CA", Today}, {"K1ABC", "HI", Today},          {"K1ABC", "", Today},
                {"XQ1AB", "", Today}};
    QStringList first;
    for (const auto &a : asks)
        first << Ask(service, a.call, a.state, a.date).Text();
    // By now each question has been asked once, so both rounds can be served from remembered
    // answers; the text must match down to the "unset" fields.
    for (int round = 0; round < 2; ++round) {
        QStringList again;
        for (const auto &a : asks)
            again << Ask(service, a.call, a.state, a.date).Text();
        EXPECT_EQ(again, first) << "round " << round;
    }

    TDXCCRefArray rows = RefRows();
    rows[230].pref = "DA";
    // DL1ABC was answered with DL just before, so a remembered answer that outlived the new rows
    // would show here.
    service.SetRefArrays(rows, {229});
    EXPECT_EQ(Ask(service, "DL1ABC").prefix, "DA");

    // Two services on one thread do not see each other's answers; an
    // answer that writes a log line writes it at every lookup.
    TTempConfigDir config;
    // The temporary config folder is set up before logging starts, so the entries land in the file
    // read below.
    DebugLogStart();
    TDxccService other;
    other.LoadCountryFiles(dir.path() + "/");
    EXPECT_EQ(Ask(other, "DL1ABC").prefix, "") << "no reference rows there";
    // Asking the first service between the two lookups of the other makes a mix-up visible: one
    // would return DA, the other an empty prefix.
    EXPECT_EQ(Ask(service, "DL1ABC").prefix, "DA");
    EXPECT_EQ(Ask(other, "DL1ABC").prefix, "");
    DebugLogEnd();
    QFile file(config.ConfigDir() + "havrik-debug.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The two entries are the two lookups on the service without rows; the first service has row
    // 230 and logs nothing.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count("ADIF outside DXCCRefArray: adif=230 high=-1 call=DL1ABC"), 2);
}

TEST_F(DxccServiceTest, NumberOutsideTheReferenceRowsIsLogged)
{
    TTempConfigDir config;
    DebugLogStart();
    TDxccService fresh;
    fresh.LoadCountryFiles(dir.path());
    const TAnswer a = Ask(fresh, "DL1ABC");
    // A number outside the rows costs only the prefix; the number and the name from the file are
    // still given.
    EXPECT_EQ(a.adif, 230);
    EXPECT_EQ(a.prefix, "");
    EXPECT_EQ(a.name, "Germany");
    // One hundred rows end at index 99, the "high" of the second entry. Without rows, as in the
    // first entry, it is -1.
    TDXCCRefArray rows(100);
    fresh.SetRefArrays(rows, {});
    EXPECT_EQ(Ask(fresh, "K1ABC").prefix, "");
    DebugLogEnd();

    QFile file(config.ConfigDir() + "havrik-debug.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Compares the end of the line only, since the time and thread at its start change from run to
    // run.
    EXPECT_TRUE(lines[0].endsWith("] DXCC: ADIF outside DXCCRefArray: adif=230 high=-1 call=DL1ABC")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("] DXCC: ADIF outside DXCCRefArray: adif=291 high=99 call=K1ABC")) << lines[1].toStdString();
}

TEST_F(DxccServiceTest, ReferenceRows)
{
    EXPECT_EQ(service.PfxFromAdif(230), "DL");
    // Row 300 exists but is blank, 301 is one past the end and -1 lies below the start; the answer
    // is an empty text for all three.
    EXPECT_EQ(service.PfxFromAdif(300), "");
    EXPECT_EQ(service.PfxFromAdif(301), "");
    EXPECT_EQ(service.PfxFromAdif(-1), "");
    EXPECT_EQ(service.CountryFromAdif(291), "United States of America");
    EXPECT_EQ(service.CountryFromAdif(5000), "");
    // Rows 100 and 200 both carry XX, and the lower number wins. The comparison is exact, so "kh6"
    // finds nothing and gives 0.
    EXPECT_EQ(service.AdifFromPfx("XX"), 100);
    EXPECT_EQ(service.AdifFromPfx("KH6"), 110);
    EXPECT_EQ(service.AdifFromPfx("kh6"), 0);
    EXPECT_EQ(service.AdifFromPfx("QQ"), 0);

    EXPECT_EQ(service.DeletedFilterSql(), "(adif not in (229))");
    service.SetRefArrays(RefRows(), {1, 5, 7});
    EXPECT_EQ(service.DeletedFilterSql(), "(adif not in (1,5,7))");
    service.SetRefArrays(RefRows(), {});
    // With no deleted entities the filter becomes a condition that is true for every row, because
    // an empty "not in ()" is not valid standard SQL.
    EXPECT_EQ(service.DeletedFilterSql(), "(1=1)");
    EXPECT_EQ(TDxccService().DeletedFilterSql(), "(1=1)");
}

TEST_F(DxccServiceTest, ListsAndPrefixes)
{
    struct TCase
    {
        const char *call;
        bool ambiguous;
    };
    // KG4AB matches by its start. VP2ABC/M matches "VP/M", the first two letters, then the slash
    // and the suffix, so the same call with /P does not.
    const TCase cases[] = {
        {"KG4AB", true},    {"KG5AB", false},    {"DL1ABC", false}, // the blank line matches nothing
        {"VP2ABC/M", true}, {"VP2ABC/P", false}, {"VP/", false},
        {"K/MX", true},     {"K/M", false},      // three characters with "/" are never ambiguous
    };
    for (const TCase &c : cases)
        EXPECT_EQ(service.IsAmbiguous(c.call), c.ambiguous) << c.call;
    // The list keeps the file's order and its blank line, although that line matches no call.
    EXPECT_EQ(service.AmbiguousList(), (QStringList{"KG4", "", "VP/M", "K//M"}));

    EXPECT_TRUE(service.IsKnownPrefix("EA8", Today));
    EXPECT_TRUE(service.IsKnownPrefix("DL", Today));
    // A prefix must equal a whole mark: EA is only the start of the mark EA8, and DL1 only begins
    // with the mark DL.
    EXPECT_FALSE(service.IsKnownPrefix("EA", Today));
    EXPECT_FALSE(service.IsKnownPrefix("DL1", Today));
    EXPECT_TRUE(service.IsKnownPrefix("Y9", QDate(1980, 1, 1)));
    EXPECT_FALSE(service.IsKnownPrefix("Y9", QDate(2000, 1, 1)));

    // LGT is known from exceptions.tab, while QRP is known without any file, as the test with the
    // empty folder shows.
    EXPECT_TRUE(service.IsIgnoredSuffix("LGT"));
    EXPECT_TRUE(service.IsIgnoredSuffix("QRP"));
    EXPECT_FALSE(service.IsIgnoredSuffix("AB1"));
}

TEST_F(DxccServiceTest, USStatesFile)
{
    const std::vector<TUSStates> rows = service.USStates();
    // The list is filled up to 60 rows although the file gives three usable ones, so a reader must
    // expect rows with an empty State. Without the file the list is empty instead.
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows[0].Utc, "10.0");
    EXPECT_EQ(rows[1].Name, "California"); // the short line is skipped
    EXPECT_EQ(rows[2].Adif, 0);
    EXPECT_TRUE(rows[3].State.isEmpty());

    // Long texts are cut; at most 60 rows are kept.
    QStringList lines;
    // The numbers are padded to two digits, "00" to "69", so row 59 is the last one kept and names
    // itself.
    for (int i = 0; i < 70; ++i)
        lines.append(QStringLiteral("TAGTAGTAGTAG|%1 state with a very long name indeed|S%1X|NAX|-5.00|07|04|38.000000N|77.000000W|291")
                         .arg(i, 2, 10, QLatin1Char('0')));
    WriteDxccFile(dir.path() + "/us_states.tab", lines);
    // The service answers from memory, so the rewritten file counts only after a reload.
    service.ReloadCountryFiles(dir.path());
    const std::vector<TUSStates> cut = service.USStates();
    ASSERT_EQ(cut.size(), 60u);
    // The name is cut to 30 characters, the tag to 10 and the continent to 2. The offset and the
    // latitude fit and stay whole.
    EXPECT_EQ(cut[59].Name, "59 state with a very long name");
    EXPECT_EQ(cut[59].Tag, "TAGTAGTAGT");
    EXPECT_EQ(cut[59].State, "S59");
    EXPECT_EQ(cut[59].Cont, "NA");
    EXPECT_EQ(cut[59].Utc, "-5.00");
    EXPECT_EQ(cut[59].Lat, "38.000000N");
}

TEST_F(DxccServiceTest, MissingFilesLeaveEverythingEmpty)
{
    QTemporaryDir empty;
    // A reload from a folder without files replaces the loaded tables with empty ones, so DL1ABC
    // becomes an unknown call, just as on a service that never loaded.
    service.ReloadCountryFiles(empty.path() + "/");
    EXPECT_EQ(Ask(service, "DL1ABC").Text(), "0|!|unset|unset|unset|unset|unset|unset|unset");
    EXPECT_FALSE(service.IsAmbiguous("KG4AB"));
    EXPECT_FALSE(service.IsKnownPrefix("DL", Today));
    EXPECT_TRUE(service.USStates().empty());
    EXPECT_FALSE(service.IsIgnoredSuffix("LGT"));
    EXPECT_TRUE(service.IsIgnoredSuffix("QRP"));
    // The reference rows stay: they come from the log, not the files.
    EXPECT_EQ(service.PfxFromAdif(230), "DL");

    TDxccService never;
    EXPECT_EQ(Ask(never, "DL1ABC").Text(), "0|!|unset|unset|unset|unset|unset|unset|unset");
    EXPECT_FALSE(never.IsAmbiguous("KG4AB"));
}

// A damaged table never replaces a set in use; a missing one empties its
// table. Either way the result names the file.
TEST_F(DxccServiceTest, ADamagedCountryFileKeepsTheSetInUse)
{
    const QString country = dir.path() + "/country.tab";
    const QString deleted = dir.path() + "/country_del.tab";
    const QStringList lines = {
        "K W N AA|United States|na|5.0|37.53N|91.67W|8|5|291||",
        "KL7|Alaska|NA|9.0|61.40N|148.87W|1|1|6||",
        "DL DA DB Y2|Germany|EU|-1.0|51.00N|10.00E|28|14|230||",
        "EA8|Canary Islands|AF|0.0|28.32N|15.85W|36|33|29||",
    };
    const struct
    {
        const char *Name;
        QString File;
        QStringList Lines;
        QString Problem;
    } cases[] = {
        {"cut", country, QStringList(lines) << "OK OL|Czech Rep|EU|-1", "File \"" + country + "\", line 5: is not a whole record (4 of 11 fields)"},
        {"random", deleted, {"\x01\x7f\x02 |x|", "more"}, "File \"" + deleted + "\", line 1: holds a control character; the file is damaged"},
        {"empty", country, {}, "File \"" + country + "\" holds no entity"},
        {"shrunk", country, {lines[2]}, "File \"" + country + "\" holds only 1 entities where the set in use holds 4"},
    };
    for (const auto &c : cases) {
        // Puts both tables back first, so just the file named by the case is damaged.
        WriteFolder(dir.path());
        // WriteDxccFile ends its text with a line feed even for an empty list. Opening with
        // Truncate and writing nothing gives a file of zero bytes.
        if (c.Lines.isEmpty()) {
            QFile f(c.File);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else {
            WriteDxccFile(c.File, c.Lines);
        }
        EXPECT_EQ(service.ReloadCountryFiles(dir.path()),
                  QStringList({c.Problem, QStringLiteral("The country data in use stays in force.")}))
            << c.Name;
        EXPECT_EQ(Ask(service, "DL1ABC").adif, 230) << c.Name;
        // Both tables are asked whichever one was damaged: a fault in one file keeps the whole
        // set, not just that table.
        EXPECT_EQ(Ask(service, "Y21AB", {}, QDate(1980, 1, 1)).adif, 229) << c.Name;
        EXPECT_TRUE(service.HasCountryData()) << c.Name;
    }

    // Without a set in use the damaged table stays empty, the rest loads.
    TDxccService fresh;
    WriteDxccFile(country, QStringList(lines) << "OK OL|Czech Rep|EU|-1");
    // One message only: with no earlier set, the line about the data staying in force is left out.
    EXPECT_EQ(fresh.LoadCountryFiles(dir.path()).size(), 1);
    EXPECT_EQ(Ask(fresh, "DL1ABC").adif, 0);
    EXPECT_EQ(Ask(fresh, "Y21AB", {}, QDate(1980, 1, 1)).adif, 229);

    // A missing table is no damage: it is emptied, and named.
    QFile::remove(country);
    // Here the old table is given up although a set was in use, so the result is again one line,
    // without the note that the data stays in force.
    EXPECT_EQ(service.ReloadCountryFiles(dir.path()), QStringList("File \"" + country + "\" is missing"));
    EXPECT_EQ(Ask(service, "DL1ABC").adif, 0);
    EXPECT_EQ(Ask(service, "Y21AB", {}, QDate(1980, 1, 1)).adif, 229);
    QFile::remove(deleted);
    service.ReloadCountryFiles(dir.path());
    // Country data counts as present through the two country tables; the lists and the state file
    // are still in the folder and do not count.
    EXPECT_FALSE(service.HasCountryData());
}

// Readers on four threads while the tables are replaced again and again:
// every answer is the whole answer of the old set or of the new one.
TEST(DxccServiceReload, ConcurrentLookupsSeeOldOrNewTables)
{
    QTemporaryDir oldDir, newDir;
    WriteFolder(oldDir.path());
    WriteFolder(newDir.path());
    // The new table has the same four entity numbers as the old one, so the count check lets
    // reloads pass in both directions. It has no 1B, which changes that call's answer from "#" to
    // "!".
    WriteDxccFile(newDir.path() + "/country.tab", {
        "K W N AA|Newland|SA|-3.0|10.00S|50.00W|15|11|291||",
        "KL7|New Alaska|SA|-3.0|11.00S|51.00W|16|12|6||",
        "DL DA DB Y2|New Germany|AF|2.0|12.00S|52.00E|57|38|230||",
        "EA8|New Canaries|OC|1.0|13.00S|53.00E|58|39|29||",
    });
    WriteDxccFile(newDir.path() + "/us_states.tab", {"K|New California|CA|SA|1.0|09|09|1.00N|1.00W|291"});

    const QStringList calls = {"DL1ABC", "K1ABC", "KL7AB", "EA8ZZ", "DL/K1ABC", "K1ABC/EA8", "K1ABC/4",
                               "Y21AB", "1B1AB", "KG4AB/P", "DA0XX/QRP"};
    // Paired with the calls by index: the two CA entries belong to K1ABC and K1ABC/4, so the state
    // file takes part in the race too.
    const QStringList states = {"", "CA", "", "", "", "", "CA", "", "", "", ""};
    TDxccService service;
    service.SetRefArrays(RefRows(), {229});
    std::vector<QString> oldAnswers, newAnswers;
    service.LoadCountryFiles(oldDir.path());
    for (int i = 0; i < calls.size(); ++i)
        oldAnswers.push_back(Ask(service, calls[i], states[i]).Text());
    service.ReloadCountryFiles(newDir.path());
    for (int i = 0; i < calls.size(); ++i) {
        newAnswers.push_back(Ask(service, calls[i], states[i]).Text());
        // Old and new must differ for each call; otherwise the readers could not tell a finished
        // reload from one that changed nothing.
        ASSERT_NE(newAnswers[i], oldAnswers[i]) << calls[i].toStdString();
    }

    std::atomic<bool> stop{false};
    std::atomic<long> lookups{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // Each reader starts at its own call, t, and then goes round the list, so the threads
            // ask different questions at the same time. The answer lists are no longer changed and
            // need no lock.
            for (int i = t; !stop.load(); i = (i + 1) % static_cast<int>(calls.size())) {
                const QString answer = Ask(service, calls[i], states[i]).Text();
                if (answer != oldAnswers[i] && answer != newAnswers[i])
                    wrong.fetch_add(1);
                // The results are dropped; these calls are here to read the ambiguous list and the
                // reference rows while they are being replaced.
                service.IsAmbiguous(calls[i]);
                service.PfxFromAdif(230);
                lookups.fetch_add(1);
            }
        });
    for (int round = 0; round < 40; ++round) {
        // The service holds the new set when the loop begins and round 0 loads the old one, so
        // each of the 40 rounds really swaps the data.
        service.ReloadCountryFiles(round % 2 ? newDir.path() : oldDir.path());
        // Rounds 0, 10, 20 and 30 also replace the reference rows. Their content is the same, so
        // the expected answers still hold.
        if (round % 10 == 0)
            service.SetRefArrays(RefRows(), {229});
    }
    // Every reader has answered at least a few times before the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The 400 counts the lookups of all four readers together. The deadline keeps a stuck reader
    // from holding this wait forever.
    while (lookups.load() < 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The readers use locals of this test by reference, so they must be stopped and joined before
    // it returns; destroying a thread that was not joined would end the program.
    stop = true;
    for (std::thread &t : readers)
        t.join();
    // Without a minimum of lookups, zero wrong answers would prove nothing.
    EXPECT_GE(lookups.load(), 400);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
