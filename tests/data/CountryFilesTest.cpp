// The country-file steps of the data module's start-up, on a temporary
// configuration folder and the real shipped files beside the test program.
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "tests/support/TempConfigDir.h"
#include "tests/support/TempShareDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty one. Two
// absent files compare equal, so a comparison proves something only when one side is known to
// exist.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The folder must already exist, which for the home copies means after a first Start. The file is
// closed when f goes out of scope, so the text is on disk when this returns.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// Whole seconds, so fractions that a copy may lose do not matter.
qint64 ModifiedSecs(const QString &path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

// The files whose content and time are both compared. us_states.tab is left out because it is
// checked by content alone.
const char *const kCtyFiles[] = {"AreaQX4LM.tbl", "CallResolution.tbl", "Country.tab", "CountryDel.tab",
                                 "Ambiguous.tbl", "Exceptions.tab",     "iota.tbl",    "qslmgr.csv",
                                 "ver.dat"};

// Each Start builds a new data module on the same Config folder, so two in a row act as two starts
// by the same user. The tests change files in between and look at what the next start made of
// them.
class CountryFilesTest : public ::testing::Test
{
protected:
    // Output is captured only while the constructor runs, and Console is replaced at each call, so
    // it holds the text of the latest start.
    std::unique_ptr<TdmData> Start(const QStringList &args = {QStringLiteral("havrik")})
    {
        ::testing::internal::CaptureStdout();
        auto dm = std::make_unique<TdmData>(args);
        Console = QString::fromStdString(::testing::internal::GetCapturedStdout());
        return dm;
    }
    QString Home() const { return Config.ConfigDir(); }
    // The user's copy of a shipped table. Dxcc below names the files built from these copies, and
    // Home() must end in a slash for both.
    QString Local(const char *name) const { return Home() + QStringLiteral("ctyfiles/") + QLatin1String(name); }
    QString Dxcc(const char *name) const { return Home() + QStringLiteral("dxcc_data/") + QLatin1String(name); }

    TTempConfigDir Config;
    QString Console;
};

TEST_F(CountryFilesTest, FirstStartCopiesTheShippedSetAndBuildsDxccData)
{
    auto dm = Start({QStringLiteral("havrik"), QStringLiteral("--debug=1")});
    const QString shipped = dm->ShareDir + QStringLiteral("ctyfiles/");
    // Fatal, because without the shipped files the comparisons below would set one absent file
    // against another.
    ASSERT_TRUE(QFile::exists(shipped + QStringLiteral("Country.tab")))
        << "no shipped files in " << shipped.toStdString() << " (built without havrik_share?)";

    EXPECT_TRUE(Console.contains(QStringLiteral("\nCtyfiles dir: ") + shipped + QLatin1Char('\n')));
    EXPECT_TRUE(Console.contains(QStringLiteral("Local ctyfiles dir: ") + Home() + QStringLiteral("ctyfiles/")));
    for (const char *name : kCtyFiles) {
        EXPECT_EQ(ReadAll(Local(name)), ReadAll(shipped + QLatin1String(name))) << name;
        EXPECT_EQ(ModifiedSecs(Local(name)), ModifiedSecs(shipped + QLatin1String(name))) << name;
    }
    EXPECT_EQ(ReadAll(Local("us_states.tab")), ReadAll(shipped + QStringLiteral("us_states.tab")));
    // These go to the top of the home folder and not into its ctyfiles.
    for (const char *name : {"MASTER.SCP", "lotw1.txt", "eqsl.txt"}) {
        EXPECT_EQ(ReadAll(Home() + QLatin1String(name)), ReadAll(dm->ShareDir + QLatin1String(name))) << name;
        EXPECT_EQ(ModifiedSecs(Home() + QLatin1String(name)), ModifiedSecs(dm->ShareDir + QLatin1String(name)))
            << name;
    }

    // country.tab is the three tables one after the other.
    QByteArray country = ReadAll(shipped + QStringLiteral("Country.tab"));
    // The order of the three tables is part of what is checked, since the result is compared byte
    // by byte.
    country += ReadAll(shipped + QStringLiteral("CallResolution.tbl"));
    country += ReadAll(shipped + QStringLiteral("AreaQX4LM.tbl"));
    EXPECT_EQ(ReadAll(Dxcc("country.tab")), country);
    EXPECT_TRUE(country.startsWith("1A|"));
    // Together with the check before it, this rules out an equality that holds only because the
    // tables are empty or tiny.
    EXPECT_GT(country.count('\n'), 1000);
    EXPECT_EQ(ReadAll(Dxcc("country_del.tab")), ReadAll(shipped + QStringLiteral("CountryDel.tab")));
    EXPECT_EQ(ReadAll(Dxcc("exceptions.tab")), ReadAll(shipped + QStringLiteral("Exceptions.tab")));
    // The built file has another name and extension than its source: Ambiguous.tbl becomes
    // ambiguous.tab.
    EXPECT_EQ(ReadAll(Dxcc("ambiguous.tab")), ReadAll(shipped + QStringLiteral("Ambiguous.tbl")));
    // No temporary file is left behind.
    EXPECT_TRUE(QDir(Home() + QStringLiteral("dxcc_data")).entryList({QStringLiteral("*.part")}).isEmpty());
}

TEST_F(CountryFilesTest, LaterStartsKeepTheUsersFiles)
{
    // The first data module is destroyed at once, so it is gone before its files are changed.
    Start().reset();
    // A downloaded set, an own country.tab and an own call list.
    WriteFile(Local("Country.tab"), "X|user\n");
    WriteFile(Dxcc("country.tab"), "mine\n");
    WriteFile(Dxcc("country_del.tab"), "mine too\n");
    WriteFile(Home() + QStringLiteral("MASTER.SCP"), "N0CALL\n");
    // AreaQX4LM.tbl is left in place. Its absence would bring back the whole shipped set, as the
    // next test shows.
    QFile::remove(Local("us_states.tab"));

    auto dm = Start();
    EXPECT_EQ(ReadAll(Local("Country.tab")), "X|user\n");
    EXPECT_EQ(ReadAll(Dxcc("country.tab")), "mine\n");
    EXPECT_EQ(ReadAll(Dxcc("country_del.tab")), "mine too\n");
    EXPECT_EQ(ReadAll(Home() + QStringLiteral("MASTER.SCP")), "N0CALL\n");
    // A missing us_states.tab comes back whatever else happens.
    EXPECT_EQ(ReadAll(Local("us_states.tab")), ReadAll(dm->ShareDir + QStringLiteral("ctyfiles/us_states.tab")));
}

TEST_F(CountryFilesTest, WithoutTheAreaFileTheShippedSetReplacesTheHomeCopyButDxccDataStays)
{
    Start().reset();
    WriteFile(Local("Country.tab"), "X|user\n");
    WriteFile(Dxcc("country.tab"), "mine\n");
    // Removing this one file is enough to have the set copied again, over the changed Country.tab
    // as well.
    QFile::remove(Local("AreaQX4LM.tbl"));

    auto dm = Start();
    EXPECT_EQ(ReadAll(Local("Country.tab")), ReadAll(dm->ShareDir + QStringLiteral("ctyfiles/Country.tab")));
    EXPECT_TRUE(QFile::exists(Local("AreaQX4LM.tbl")));
    // This file is built only when it is absent, so new tables in the home copy do not touch it.
    EXPECT_EQ(ReadAll(Dxcc("country.tab")), "mine\n");
}

TEST_F(CountryFilesTest, ADeletedCountryTabIsRebuiltFromTheHomeCopyAsLines)
{
    Start().reset();
    // Carriage returns vanish and a last line without a line feed is not
    // glued to the next file's first line.
    WriteFile(Local("Country.tab"), "A|a|EU|0|1N|1E|1|1|1||\r\nB|b|EU|0|1N|1E|1|1|2||");
    // Holds an empty line in the middle and a carriage return at the end. The empty line must
    // survive and the carriage return must go.
    WriteFile(Local("CallResolution.tbl"), "C|c|EU|0|1N|1E|1|1|1||\n\nD|d|EU|0|1N|1E|1|1|2||\r\n");
    WriteFile(Local("AreaQX4LM.tbl"), "E|e|EU|0|1N|1E|1|1|2||");
    WriteFile(Local("CountryDel.tab"), "F|f|EU|0|1N|1E|1|1|3||1945/01/01-1950/01/01\n");
    WriteFile(Dxcc("country_del.tab"), "old\n");
    // The missing country.tab is what starts the rebuild. country_del.tab is then rewritten too,
    // although it exists.
    QFile::remove(Dxcc("country.tab"));

    Start();
    // The B record had no line end and receives one, so C starts a line of its own. The same
    // happens to E at the very end.
    EXPECT_EQ(ReadAll(Dxcc("country.tab")), "A|a|EU|0|1N|1E|1|1|1||\nB|b|EU|0|1N|1E|1|1|2||\nC|c|EU|0|1N|1E|1|1|1||\n\n"
                                            "D|d|EU|0|1N|1E|1|1|2||\nE|e|EU|0|1N|1E|1|1|2||\n");
    EXPECT_EQ(ReadAll(Dxcc("country_del.tab")), "F|f|EU|0|1N|1E|1|1|3||1945/01/01-1950/01/01\n");
}

TEST_F(CountryFilesTest, AMissingSourceRaisesAndBuildsNothing)
{
    auto dm = Start();
    QFile::remove(Local("CallResolution.tbl"));
    QFile::remove(Dxcc("country.tab"));
    // Both results are removed beforehand, so finding them absent afterwards shows that the failed
    // build wrote neither, even though the source of this one is intact.
    QFile::remove(Dxcc("country_del.tab"));

    // Called directly, so the exception reaches the test. During a start the problem is listed in
    // CountryFileProblems and the start goes on.
    EXPECT_THROW(dm->BuildDxccDataFiles(), EHavrikError);
    EXPECT_FALSE(QFile::exists(Dxcc("country.tab")));
    EXPECT_FALSE(QFile::exists(Dxcc("country_del.tab")));
}

TEST_F(CountryFilesTest, CopiesKeepTheShippedTimesWhereAsked)
{
    auto dm = Start();
    // A share folder of our own with old file times; home files come from
    // its top folder and, failing that, from its "ctyfiles".
    QTemporaryDir share;
    ASSERT_TRUE(share.isValid());
    QDir().mkpath(share.path() + QStringLiteral("/ctyfiles"));
    // Far from the present, so a copy that merely received the current time cannot match.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    auto shipped = [&](const QString &relative, const QByteArray &text) {
        const QString path = share.path() + QLatin1Char('/') + relative;
        WriteFile(path, text);
        QFile f(path);
        // The time can be set only on an open file, and opening for append keeps the content. It
        // is set after the text is written, because writing would change it again.
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    // A whole record has 11 fields. This one has ten bars, the last two fields being empty, so it
    // passes as a sound table of one line.
    const QByteArray record = "S|shipped|EU|0|1N|1E|1|1|1||\n";
    shipped(QStringLiteral("ctyfiles/Country.tab"), record);
    for (const char *table : {"CallResolution.tbl", "AreaQX4LM.tbl", "CountryDel.tab"})
        shipped(QStringLiteral("ctyfiles/") + QLatin1String(table), QByteArray());
    shipped(QStringLiteral("MASTER.SCP"), "SCP\n");
    shipped(QStringLiteral("ctyfiles/sat_name.tab"), "SAT\n");
    // Changed after the start, so only the direct call to CopyShippedCtyFiles below works from
    // this folder.
    dm->ShareDir = share.path() + QLatin1Char('/');
    QFile::remove(Local("AreaQX4LM.tbl"));
    // Else a table of one entity or none would be too few for the home set.
    for (const char *table : {"Country.tab", "CallResolution.tbl", "CountryDel.tab"})
        QFile::remove(Local(table));
    QFile::remove(Home() + QStringLiteral("MASTER.SCP"));
    QFile::remove(Home() + QStringLiteral("sat_name.tab")); // shipped too, so start-up copied it

    dm->CopyShippedCtyFiles();
    EXPECT_EQ(ReadAll(Local("Country.tab")), record);
    EXPECT_EQ(ModifiedSecs(Local("Country.tab")), old.toSecsSinceEpoch());
    EXPECT_EQ(ReadAll(Home() + QStringLiteral("MASTER.SCP")), "SCP\n");
    EXPECT_EQ(ModifiedSecs(Home() + QStringLiteral("MASTER.SCP")), old.toSecsSinceEpoch());
    // This one exists only in the share folder's ctyfiles, yet it arrives at the top of the home
    // folder.
    EXPECT_EQ(ReadAll(Home() + QStringLiteral("sat_name.tab")), "SAT\n");
    // Files the share folder lacks are left as they were.
    EXPECT_NE(ReadAll(Local("Exceptions.tab")), "<missing>");
    // An empty text and not "<missing>" shows that the empty shipped table was copied to where the
    // file had been removed.
    EXPECT_EQ(ReadAll(Local("AreaQX4LM.tbl")), "");
}

// A damaged shipped table is never copied over a sound home copy: the home
// set stays, and the copy is tried again at the next start, when the
// shipped set is sound once more.
TEST_F(CountryFilesTest, ADamagedShippedSetLeavesTheHomeCopyAndIsTriedAgain)
{
    TTempShareDir share;
    // Must be set before Start, because the constructor already does the copying. It is static, so
    // it is cleared at the end to keep later tests off this temporary folder.
    TdmData::ShareDirOverride = share.Path();
    Start().reset();
    const QByteArray homeCountry = ReadAll(Local("Country.tab"));
    const QByteArray built = ReadAll(Dxcc("country.tab"));
    // Confirms that the start used the temporary share folder before any damage is done to it.
    ASSERT_EQ(homeCountry, ReadAll(share.CtyFile("Country.tab")));
    // Without the marker the shipped set is offered again.
    QFile::remove(Local("AreaQX4LM.tbl"));

    // One removal of AreaQX4LM.tbl serves all the rounds, since a refused copy leaves it absent.
    for (TTempShareDir::TDamage damage : {TTempShareDir::Missing, TTempShareDir::Empty, TTempShareDir::Cut,
                                          TTempShareDir::Random}) {
        SCOPED_TRACE(TTempShareDir::DamageName(damage));
        share.Damage("Country.tab", damage);
        auto dm = Start();
        ASSERT_EQ(dm->CountryFileProblems.size(), 1) << dm->CountryFileProblems.join(u'\n').toStdString();
        EXPECT_TRUE(dm->CountryFileProblems[0].startsWith(QStringLiteral("File \"") + share.CtyFile("Country.tab")))
            << dm->CountryFileProblems[0].toStdString();
        EXPECT_EQ(ReadAll(Local("Country.tab")), homeCountry);
        // The file staying away is what makes the next start try the copy again.
        EXPECT_FALSE(QFile::exists(Local("AreaQX4LM.tbl")));
        EXPECT_EQ(ReadAll(Dxcc("country.tab")), built);
    }
    // Sound again: copied at the next start.
    share.Restore("Country.tab");
    // Country.tab would look the same with or without a copy, so the changed ver.dat is what
    // proves that the copy took place.
    WriteFile(share.CtyFile("ver.dat"), "2027-01-01\n");
    auto dm = Start();
    EXPECT_TRUE(dm->CountryFileProblems.isEmpty()) << dm->CountryFileProblems.join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(Local("ver.dat")), "2027-01-01\n");
    EXPECT_TRUE(QFile::exists(Local("AreaQX4LM.tbl")));
    TdmData::ShareDirOverride.clear();
}

TEST_F(CountryFilesTest, AHomeTableThatIsGoneComesBackFromTheShippedSet)
{
    TTempShareDir share;
    TdmData::ShareDirOverride = share.Path();
    Start().reset();
    // AreaQX4LM.tbl stays this time. A missing table is enough by itself to fetch the shipped one.
    QFile::remove(Local("Country.tab"));
    QFile::remove(Dxcc("country.tab"));
    auto dm = Start();
    EXPECT_TRUE(dm->CountryFileProblems.isEmpty()) << dm->CountryFileProblems.join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(Local("Country.tab")), ReadAll(share.CtyFile("Country.tab")));
    // Only the beginning is compared, because the built file goes on with the other two tables.
    EXPECT_TRUE(ReadAll(Dxcc("country.tab")).startsWith(ReadAll(share.CtyFile("Country.tab"))));

    // Gone from both: named, and dxcc_data is not built; the start goes on.
    share.Damage("Country.tab", TTempShareDir::Missing);
    QFile::remove(Local("Country.tab"));
    QFile::remove(Dxcc("country.tab"));
    dm = Start();
    // The problems stand in the order of the steps: first the copy that finds no shipped table,
    // then the build that finds no home copy.
    EXPECT_EQ(dm->CountryFileProblems,
              QStringList({QStringLiteral("File \"%1\" is missing").arg(share.CtyFile("Country.tab")),
                           QStringLiteral("Unable to open file \"%1\"").arg(Local("Country.tab"))}));
    EXPECT_FALSE(QFile::exists(Dxcc("country.tab")));
    TdmData::ShareDirOverride.clear();
}

TEST_F(CountryFilesTest, TheBuildRefusesADamagedHomeTableAndWritesNothing)
{
    auto dm = Start();
    // This file is kept in place, unlike country.tab, so the test can also show that an existing
    // result is not overwritten by a refused build.
    const QByteArray deletedBefore = ReadAll(Dxcc("country_del.tab"));
    QFile::remove(Dxcc("country.tab"));
    // Each text breaks one rule: a record cut short on the second line, a date cut to "1945/0",
    // and control bytes. Problem is the part of the message after the file name, with lines
    // counted from 1.
    const struct
    {
        const char *File;
        QByteArray Text;
        const char *Problem;
    } cases[] = {
        {"Country.tab", "DL|Germany|EU|-1.0|51.00N|10.00E|28|14|230||\nOK|Czech", ", line 2: is not a whole record (2 of 11 fields)"},
        {"CallResolution.tbl", "=DL0ABC|Germany|EU|-1.0|51.00N|10.00E|28|14|230||1945/0", ", line 1: \"1945/0\" is not a date"},
        {"CountryDel.tab", "\x02\x03garbage\n", ", line 1: holds a control character; the file is damaged"},
    };
    for (const auto &c : cases) {
        const QString file = Local(c.File);
        // The sound table is put back at the end of each round, so just one table is damaged at a
        // time.
        const QByteArray saved = ReadAll(file);
        WriteFile(file, c.Text);
        try {
            dm->BuildDxccDataFiles();
            ADD_FAILURE() << c.File << " was accepted";
        } catch (const EHavrikError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("File \"") + file + u'"' + QLatin1String(c.Problem));
        }
        // This holds for CountryDel.tab as well, although the three sources of country.tab are
        // sound then. The build must therefore check all its tables before it writes the first
        // result.
        EXPECT_FALSE(QFile::exists(Dxcc("country.tab"))) << c.File;
        EXPECT_EQ(ReadAll(Dxcc("country_del.tab")), deletedBefore) << c.File;
        WriteFile(file, saved);
    }
}

} // namespace
