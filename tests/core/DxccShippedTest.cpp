// The shipped country files, built into a "dxcc_data" folder the way the
// first start builds it, answer common calls as expected.
#include "core/DxccService.h"
#include "core/DxccTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Beside the program as the build copies it, else in the source tree.
QString ShippedFolder()
{
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/havrik/ctyfiles/");
    // cleanPath drops a trailing slash, which is put back because callers append the bare file
    // name. The fallback path below is returned unchecked, so the set-up tests for Country.tab
    // itself.
    if (QFile::exists(besideProgram + QStringLiteral("Country.tab")))
        return QDir::cleanPath(besideProgram) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                           QStringLiteral("/../../share/havrik/ctyfiles")) + QLatin1Char('/');
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Folder and service are static and shared by the whole suite, which suits tests that just ask
// questions. A test that reloads files or changes the reference rows needs a service of its own,
// as the thread test has.
class DxccShippedTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString shipped = ShippedFolder();
        ASSERT_TRUE(QFile::exists(shipped + "Country.tab")) << shipped.toStdString();
        folder = new QTemporaryDir;
        QByteArray country;
        // The parts are joined in this order into one country.tab. The line feed added after a
        // part keeps its last line from running into the first line of the next, which would merge
        // two table lines.
        for (const char *part : {"Country.tab", "CallResolution.tbl", "AreaQX4LM.tbl"}) {
            country += ReadAll(shipped + part);
            if (!country.isEmpty() && !country.endsWith('\n'))
                country += '\n';
        }
        // ASSERT_TRUE returns from the enclosing function, here the lambda, so a failed open does
        // not stop the set-up. The QFile goes out of scope at the end of each call, which flushes
        // and closes it before the service reads the folder.
        auto write = [](const QString &name, const QByteArray &bytes) {
            QFile file(folder->filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("country.tab", country);
        write("country_del.tab", ReadAll(shipped + "CountryDel.tab"));
        write("exceptions.tab", ReadAll(shipped + "Exceptions.tab"));
        write("ambiguous.tab", ReadAll(shipped + "Ambiguous.tbl"));
        write("us_states.tab", ReadAll(shipped + "us_states.tab"));
        service = new TDxccService;
        service->LoadCountryFiles(folder->path());
        service->SetRefArrays(TDXCCRefArray(1000), {});
    }
    static void TearDownTestSuite()
    {
        // The service goes first, while its folder still exists; deleting the QTemporaryDir
        // removes the files from disk.
        delete service;
        delete folder;
        service = nullptr;
        folder = nullptr;
    }

    struct TAnswer
    {
        int adif = 0;
        QString prefix, cont, name, waz, utc, itu, lat, longit;
    };
    // IdCountry returns the entity number and writes the eight texts through its reference
    // parameters. State and date stand in the opposite order there, so mind this when passing them
    // on.
    static TAnswer Ask(const char *call, const QDate &date = QDate(2024, 5, 1), const char *state = "")
    {
        TAnswer a;
        a.adif = service->IdCountry(QString::fromLatin1(call), QString::fromLatin1(state), date, a.prefix, a.cont,
                                    a.name, a.waz, a.utc, a.itu, a.lat, a.longit);
        return a;
    }

    static QTemporaryDir *folder;
    static TDxccService *service;
};

QTemporaryDir *DxccShippedTest::folder = nullptr;
TDxccService *DxccShippedTest::service = nullptr;

TEST_F(DxccShippedTest, CommonCallsGiveEntityContinentAndZones)
{
    struct TCase
    {
        const char *call;
        int adif;
        const char *cont, *waz, *itu;
    };
    // Zones are compared as text, so the leading zero matters: KG4ABC must give "08", not "8".
    const TCase cases[] = {
        {"DL1ABC", 230, "EU", "14", "28"},  {"DO7XY", 230, "EU", "14", "28"},  {"G4ABC", 223, "EU", "14", "27"},
        {"M0ABC", 223, "EU", "14", "27"},   {"F5ABC", 227, "EU", "14", "27"},  {"I2ABC", 248, "EU", "15", "28"},
        {"EA4ABC", 281, "EU", "14", "37"},  {"EA8ABC", 29, "AF", "33", "36"},  {"CT1ABC", 272, "EU", "14", "37"},
        {"OH2ABC", 224, "EU", "15", "18"},  {"OH0ABC", 5, "EU", "15", "18"},   {"SP5ABC", 269, "EU", "15", "28"},
        {"OK1ABC", 503, "EU", "15", "28"},  {"9A2ABC", 497, "EU", "15", "28"}, {"HB9ABC", 287, "EU", "14", "28"},
        {"HB0ABC", 251, "EU", "14", "28"},  {"JA1ABC", 339, "AS", "25", "45"}, {"ZS6ABC", 462, "AF", "38", "57"},
        {"LU1ABC", 100, "SA", "13", "14"},  {"PY2ABC", 108, "SA", "11", "15"}, {"CE3ABC", 112, "SA", "12", "14"},
        {"KH6ABC", 110, "OC", "31", "61"},  {"KG4ABC", 105, "NA", "08", "11"}, {"ZL1ABC", 170, "OC", "32", "60"},
        {"VU2ABC", 324, "AS", "22", "41"},
    };
    for (const TCase &c : cases) {
        const TAnswer a = Ask(c.call);
        EXPECT_EQ(a.adif, c.adif) << c.call << " " << a.name.toStdString();
        EXPECT_EQ(a.cont, c.cont) << c.call;
        EXPECT_EQ(a.waz, c.waz) << c.call;
        EXPECT_EQ(a.itu, c.itu) << c.call;
    }
    // Entities whose zones depend on the call area: the entity and continent.
    struct TWideCase
    {
        const char *call;
        int adif;
        const char *cont;
    };
    const TWideCase wide[] = {{"K1ABC", 291, "NA"}, {"W6ABC", 291, "NA"}, {"VE3ABC", 1, "NA"}, {"VK2ABC", 150, "OC"},
                              {"UA3ABC", 54, "EU"}, {"UA9ABC", 15, "AS"}, {"BY1ABC", 318, "AS"}, {"KL7ABC", 6, "NA"}};
    for (const TWideCase &c : wide) {
        const TAnswer a = Ask(c.call);
        EXPECT_EQ(a.adif, c.adif) << c.call << " " << a.name.toStdString();
        EXPECT_EQ(a.cont, c.cont) << c.call;
    }
}

TEST_F(DxccShippedTest, CallsListedOneByOneWinOverPrefixes)
{
    struct TCase
    {
        const char *call;
        int adif;
    };
    // Neighbours are paired: DX0JP gives 247 while DX0AB keeps 375, and KH6GR gives 291 while
    // KH6GQ keeps 110. A rule that caught the whole prefix would pass one of each pair and fail
    // the other.
    const TCase cases[] = {
        {"DX0JP", 247},        // Spratly Islands, not the Philippines of "DX"
        {"DX0AB", 375},
        {"KH6GR", 291},        // a United States call under the Hawaii prefix
        {"KH6GQ", 110},
        {"KG4V/1", 291},       // listed with its "/" part
        {"3A/4Z5KJ/LH", 260},  // three parts, listed as a whole
        {"4U1ITU", 117},
        {"4U1UN", 289},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Ask(c.call).adif, c.adif) << c.call;
}

TEST_F(DxccShippedTest, DeletedEntitiesInTheirTime)
{
    struct TCase
    {
        const char *call;
        QDate date;
        int adif;
    };
    // Most dates sit right at a change, so an off-by-one comparison shows: DL1ABC is 81 up to and
    // including 16 September 1973 and 230 from the 17th. Y22ABC changes after 2 October 1990,
    // OK1ABC after 31 December 1992.
    const TCase cases[] = {
        {"DL1ABC", QDate(1960, 1, 1), 81},   {"DL1ABC", QDate(1973, 9, 16), 81}, {"DL1ABC", QDate(1973, 9, 17), 230},
        {"DM2ABC", QDate(1980, 6, 1), 229},  {"Y22ABC", QDate(1990, 10, 2), 229}, {"Y22ABC", QDate(1990, 10, 3), 230},
        {"OK1ABC", QDate(1992, 12, 31), 218}, {"OK1ABC", QDate(1993, 1, 1), 503},  {"AC3ABC", QDate(1970, 1, 1), 231},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Ask(c.call, c.date).adif, c.adif) << c.call << " " << c.date.toString(Qt::ISODate).toStdString();
}

TEST_F(DxccShippedTest, PortableFormsAndStates)
{
    // A country prefix decides whether it stands before or after the stroke: EA8/DL1ABC and
    // K1ABC/EA8 both give 29. P and QRP name no country, so the home call counts and DL1ABC/P
    // stays 230.
    EXPECT_EQ(Ask("DL/K1ABC").adif, 230);
    EXPECT_EQ(Ask("K1ABC/EA8").adif, 29);
    EXPECT_EQ(Ask("EA8/DL1ABC").adif, 29);
    EXPECT_EQ(Ask("DL1ABC/P").adif, 230);
    EXPECT_EQ(Ask("K1ABC/QRP").adif, 291);
    EXPECT_EQ(Ask("K1ABC/KH6").adif, 110);
    EXPECT_EQ(Ask("F/DL1ABC").adif, 227);
    // The state can change the entity or just the name: HI moves K1ABC from 291 to 110, whereas CA
    // leaves W6ABC at 291 and puts the state's name in place of the country's.
    const TAnswer hawaii = Ask("K1ABC", QDate(2024, 5, 1), "HI");
    EXPECT_EQ(hawaii.adif, 110);
    EXPECT_EQ(hawaii.name, "Hawaii");
    const TAnswer california = Ask("W6ABC", QDate(2024, 5, 1), "CA");
    EXPECT_EQ(california.adif, 291);
    EXPECT_EQ(california.name, "California");
}

// Calls of every kind the table holds: a home call for each mark filled in,
// calls listed one by one, portable prefixes and suffixes, unknown calls.
std::vector<QString> VariedCalls(const TDxccTable &table, int count)
{
    std::vector<QString> homes, exact;
    for (const TMark &m : table.Marks()) {
        if (m.Mark.startsWith(u'=')) {
            exact.push_back(m.Mark.mid(1));
            continue;
        }
        QString call;
        // Each pattern position becomes one character that it accepts, for a class its first
        // member. "V[AB]?" becomes "VAK", and with the ending added below "VAK1AB".
        for (qsizetype i = 0; i < m.Mark.size(); ++i) {
            const QChar c = m.Mark[i];
            if (c == u'#')
                call += u'3';
            else if (c == u'?' || c == u'%')
                call += u'K';
            else if (c == u'[') {
                call += m.Mark[i + 1];
                while (i < m.Mark.size() && m.Mark[i] != u']')
                    ++i;
            } else
                call += c;
        }
        homes.push_back(call + QStringLiteral("1AB"));
    }
    // The plain form stands twice to double its share. The 10 in the draw below is the length of
    // this list and must change with it.
    const char *const forms[] = {"%1", "%1", "%1/P", "DL/%1", "%1/4", "%1/EA8", "%1/MM", "%1/4/P", "Q%1", "%1/QRP"};
    // The fixed seed gives the same calls on each run with the same table, so a failure can be
    // repeated.
    std::mt19937 rng(4711);
    std::vector<QString> calls;
    while (static_cast<int>(calls.size()) < count) {
        if (rng() % 8 == 0 && !exact.empty())
            calls.push_back(exact[rng() % exact.size()]);
        else
            calls.push_back(QString::fromLatin1(forms[rng() % 10]).arg(homes[rng() % homes.size()]));
    }
    return calls;
}

// Four threads resolve 100,000 calls while the same files and reference
// rows are swapped in again and again: every answer, all nine outputs,
// equals the one a single thread gives without reloads. The outputs are
// reused from call to call, as callers do.
TEST_F(DxccShippedTest, AnswersOnFourThreadsDuringReloadsEqualSingleThreadAnswers)
{
    TDXCCRefArray rows(1000);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].pref = QStringLiteral("P") + QString::number(i);
    TDxccService own;
    own.LoadCountryFiles(folder->path());
    own.SetRefArrays(rows, {});
    TDxccTable table;
    table.LoadFromFile(folder->filePath("country.tab"));
    const std::vector<QString> calls = VariedCalls(table, 100000);
    // Both lists are picked by the call's index, so one index means the same question in both
    // passes. With five and three items the combinations repeat every 15 calls.
    const QString states[] = {"", "CA", "", "HI", ""};
    const QDate dates[] = {QDate(2024, 5, 1), QDate(1980, 6, 1), QDate(1992, 12, 31)};

    auto answer = [&](size_t i, TAnswer &a) {
        // The single pass arrives here from call i - 1 and a thread from call i - 4. Without this
        // reset to "-", an output that IdCountry left untouched would hold different leftovers and
        // count as a wrong answer.
        for (QString *out : {&a.prefix, &a.cont, &a.name, &a.waz, &a.utc, &a.itu, &a.lat, &a.longit})
            out->fill(u'-', 1);
        a.adif = own.IdCountry(calls[i], states[i % 5], dates[i % 3], a.prefix, a.cont, a.name, a.waz, a.utc,
                               a.itu, a.lat, a.longit);
        return QStringList{QString::number(a.adif), a.prefix, a.cont, a.name, a.waz, a.utc, a.itu, a.lat, a.longit}
            .join(u'|');
    };
    std::vector<QString> expected(calls.size());
    TAnswer reused;
    // The expected answers are complete before the first thread starts; after that they are only
    // read, so they need no lock.
    for (size_t i = 0; i < calls.size(); ++i)
        expected[i] = answer(i, reused);

    // Starts at four rather than being counted up by the threads, so the reload loop cannot see
    // zero before they have begun.
    std::atomic<int> running{4};
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            TAnswer a;
            for (size_t i = static_cast<size_t>(t); i < calls.size(); i += 4)
                if (answer(i, a) != expected[i])
                    wrong.fetch_add(1);
            running.fetch_sub(1);
        });
    int reloads = 0;
    // Reloads go on while a thread is still asking, and at least two happen even if the threads
    // finish first. Every third one also swaps the reference rows. The data stays the same, so no
    // answer may change.
    while (running.load() > 0 || reloads < 2) {
        own.ReloadCountryFiles(folder->path());
        if (++reloads % 3 == 0)
            own.SetRefArrays(rows, {});
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(reloads, 2);
}

} // namespace
