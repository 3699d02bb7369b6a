// The RBN skimmer list: the locator table read from JSON and the download of
// "rbn_skimmers.json" from a local HTTPS fake, with an injected clock.
#include "core/MyIni.h"
#include "platform/net/HttpClient.h"
#include "spots/SkimmerList.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Checks how the skimmer list is parsed, looked up and kept up to date. The first tests fill a
// TSkimmerLocations directly from JSON text or a file. The fixture tests drive EnsureSkimmerList
// instead: Serve sets the server's answer, Advance moves the clock, and Ensure makes one call and
// waits for its download to end. Answer and Now are shared with the route handler and the clock
// callback, hence the lock. The clock, the fetch state and the table are globals that outlive a
// test, so SetUp starts them afresh.
QString List(const QString &items, const QString &updated = QStringLiteral("2026-06-01T00:00:00Z"))
{
    return QStringLiteral(R"({"updated":"%1","skimmers":[%2]})").arg(updated, items);
}

// count valid nodes N0.., locator JO70 and up.
QString ValidList(int count, const QString &prefix = QStringLiteral("N"))
{
    QStringList items;
    // Node i gets square 10 + i: N0 is JO10 and N49 is JO59. Keep count at 90 or below, since i =
    // 90 would give JO100, which has five characters and is no valid locator.
    for (int i = 0; i < count; ++i)
        items << QStringLiteral(R"({"node":"%1%2","grid":"JO%3"})").arg(prefix).arg(i).arg(10 + i);
    return List(items.join(QLatin1Char(',')));
}

TEST(SkimmerLocations, NodesAndLocatorsAreCheckedAndLookupsNormalised)
{
    TSkimmerLocations table;
    // Bad entries are dropped one by one without failing the load: of these twelve, nine go and
    // three stay.
    ASSERT_TRUE(table.LoadFromJson(List(QStringLiteral(
        R"({"node":" dl8le ","grid":" jo62qm "},)"
        R"({"node":"DL8LE","grid":"JN58"},)"    // duplicate: the first stays
        R"({"node":"","grid":"JO62"},)"         // empty node
        R"({"node":"K1 TTT","grid":"FN42"},)"   // blank inside
        R"({"node":"K1TTT","grid":"FN42A"},)"   // 5 characters
        R"({"node":"K2TTT","grid":"SN42"},)"    // first letter after R
        R"({"node":"K3TTT","grid":"FN42AY"},)"  // fifth letter after X
        R"({"node":"K4TTT","grid":7},)"         // not a string
        R"({"grid":"FN42"},)"                   // no node
        R"("W1AW",)"                            // not an object
        R"({"node":"W3LPL-#","grid":"FM19la"},)"
        R"({"node":"VE7CC","grid":"CN89"})"))));
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Grids, QStringList({"JO62QM", "FM19LA", "CN89"}));
    EXPECT_EQ(table.UpdatedText, QStringLiteral("2026-06-01T00:00:00Z"));
    const struct
    {
        const char *Asked, *Locator;
    } lookups[] = {
        {"DL8LE", "JO62QM"}, {"dl8le", "JO62QM"}, {"  DL8LE\t", "JO62QM"}, {"DL8LE-#", "JO62QM"},
        {"ve7cc-#", "CN89"}, {"VE7CC", "CN89"},
        // Stored with its suffix, which every query loses: never found.
        {"W3LPL-#", ""}, {"W3LPL", ""}, {"K1TTT", ""}, {"", ""}, {"-#", ""},
    };
    for (const auto &c : lookups) {
        // Starts non-empty so that a miss has to clear it; a Lookup that left its output alone
        // would fail here.
        QString locator = QStringLiteral("stale");
        EXPECT_EQ(table.Lookup(QString::fromLatin1(c.Asked), locator), *c.Locator != 0) << c.Asked;
        EXPECT_EQ(locator, QString::fromLatin1(c.Locator)) << c.Asked;
    }
}

TEST(SkimmerLocations, TextThatIsNoListLeavesTheTableAndOneNodeIsAList)
{
    TSkimmerLocations table;
    ASSERT_TRUE(table.LoadFromJson(ValidList(2)));
    // A failed load must keep the two nodes already there. The list with only ZZ99 and the empty
    // list fail too: a load needs at least one valid node.
    for (const char *text : {"", "not json", "[1,2]", R"({"skimmers":{}})", R"({"other":[]})",
                             R"({"skimmers":[{"node":"X1X","grid":"ZZ99"}]})", R"({"skimmers":[]})"}) {
        EXPECT_FALSE(table.LoadFromJson(QString::fromLatin1(text))) << text;
        EXPECT_EQ(table.Count(), 2) << text;
    }
    ASSERT_TRUE(table.LoadFromJson(QStringLiteral(R"({"skimmers":[{"node":"OK1X","grid":"jn79"}]})")));
    EXPECT_EQ(table.Count(), 1);
    // The load replaces the date along with the nodes: this text has no "updated", so the date of
    // the first list is gone.
    EXPECT_EQ(table.UpdatedText, QString());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rbn_skimmers.json"));
    EXPECT_FALSE(table.LoadFromFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"skimmers":[{"node":"OK2X","grid":"JN89"}]})");
    f.close();
    ASSERT_TRUE(table.LoadFromFile(file));
    QString locator;
    EXPECT_TRUE(table.Lookup(QStringLiteral("ok2x"), locator));
    EXPECT_EQ(locator, QStringLiteral("JN89"));
}

TEST(SkimmerLocations, NodeNamesAndLocators)
{
    // Blanks and control characters go from both ends, and one "-#" goes from the tail:
    // "ok1abc-#-#" keeps its other suffix, and a lone "#" stays.
    const std::pair<const char *, const char *> nodes[] = {
        {" dl8le-# ", "DL8LE"}, {"\x01K1TTT\x1f", "K1TTT"}, {"-#", ""}, {"#", "#"}, {"A-#", "A"},
        {"W3LPL-2-#", "W3LPL-2"}, {"ok1abc-#-#", "OK1ABC-#"}, {"é1x", "é1X"}, // only ASCII is upper-cased
    };
    for (const auto &[in, out] : nodes)
        EXPECT_EQ(NormalizeSkimmerNode(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // Valid are four or six characters in either case: two letters A to R, two digits, then two
    // letters A to X. Nothing is trimmed here, so " JO62" fails although the list reader takes "
    // jo62qm ".
    const std::pair<const char *, bool> grids[] = {
        {"JO62", true},   {"jo62qm", true},  {"AA00AA", true}, {"RR99XX", true}, {"SA00", false},
        {"AS00", false},  {"JO6A", false},   {"JO62Y", false}, {"JO62QY", false}, {"JO62Q1", false},
        {"JO6", false},   {"JO62QM1", false}, {"", false},     {" JO62", false},
    };
    for (const auto &[grid, valid] : grids)
        EXPECT_EQ(IsValidGridLocator(QString::fromLatin1(grid)), valid) << grid;
}

class SkimmerDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Ini = std::make_unique<TMyIni>(Dir.filePath(QStringLiteral("havrik.cfg")), Dir.filePath(QStringLiteral("local.cfg")));
        ConfigIni = Ini.get();
        THttpClient::SetTestCaFile(Certs.CaFile());
        Zorvan.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
        ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), Zorvan.BaseUrl());
        Zorvan.Route("GET", "/api/v2/rbn/skimmers", [this](const TLocalHttpServer::TRequest &) {
            std::lock_guard lock(Lock);
            return Answer;
        });
        // Starts at real time because file times are compared with this clock; from here it moves
        // only through Advance.
        Now = QDateTime::currentDateTime();
        SkimmerClock = [this] {
            std::lock_guard lock(Lock);
            return Now;
        };
        SkimmerFetchRunning = false;
        // A time left by an earlier test could hold back this test's first download, as a failed
        // fetch blocks the next for an hour.
        LastSkimmerFetch = QDateTime();
        GetSkimmerLocations().Clear();
        File = Dir.filePath(QStringLiteral("rbn_skimmers.json"));
    }
    void TearDown() override
    {
        // A running download still needs the server, the clock and the configuration, so it has to
        // end before they are taken away.
        PumpUntil([] { return !SkimmerFetchRunning; }, 20000);
        // The callback set in SetUp holds a pointer to this fixture and must not outlive it.
        SkimmerClock = [] { return QDateTime::currentDateTime(); };
        LastSkimmerFetch = QDateTime();
        GetSkimmerLocations().Clear();
        THttpClient::SetTestCaFile(QString());
        ConfigIni = nullptr;
    }
    void Serve(int status, const QString &body = QString())
    {
        std::lock_guard lock(Lock);
        Answer = {status, {{"Content-Type", "application/json"}}, body.toUtf8()};
    }
    void Advance(qint64 seconds)
    {
        std::lock_guard lock(Lock);
        Now = Now.addSecs(seconds);
    }
    QDateTime Clock()
    {
        std::lock_guard lock(Lock);
        return Now;
    }
    // One call as the grayline window makes it; true when it downloaded
    // (the download has ended when it returns).
    bool Ensure()
    {
        const qsizetype before = Zorvan.Requests().size();
        EnsureSkimmerList(Dir.path());
        // Read before any events are pumped: the flag is false again once the download has ended.
        const bool started = SkimmerFetchRunning;
        EXPECT_TRUE(PumpUntil([] { return !SkimmerFetchRunning; }, 20000));
        // One request for a started download and none otherwise, so a silent second attempt fails
        // the test as well.
        EXPECT_EQ(Zorvan.Requests().size(), before + (started ? 1 : 0));
        return started;
    }
    void WriteFile(const QString &text, qint64 ageSeconds)
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        ASSERT_TRUE(f.flush()); // a later flush would set the time again
        // The age counts back from the fake clock, so 23 * 3600 makes a file 23 hours old however
        // far Advance has moved.
        ASSERT_TRUE(f.setFileTime(Clock().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    QString FileText() const
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Locator(const char *node) const
    {
        QString locator;
        GetSkimmerLocations().Lookup(QString::fromLatin1(node), locator);
        return locator;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TMyIni> Ini;
    TTestCertificates Certs;
    TLocalHttpServer Zorvan;
    std::mutex Lock;
    TLocalHttpServer::TResponse Answer; // under Lock
    QDateTime Now;                      // under Lock
    QString File;
};

TEST_F(SkimmerDownloadTest, OnlyAListOfFiftyNodesIsTakenAndFailuresWaitAnHour)
{
    // A 304 without a copy makes none.
    Serve(304);
    ASSERT_TRUE(Ensure());
    EXPECT_FALSE(QFile::exists(File));
    Advance(3601);

    Serve(200, ValidList(49));
    // The download runs, but 49 nodes are one too few, so neither the file nor the table changes.
    ASSERT_TRUE(Ensure());
    const auto first = Zorvan.Requests().at(1);
    EXPECT_EQ(first.Header("User-Agent"), QByteArray("HAVRIK/3.4.0_Win"));
    EXPECT_TRUE(first.Header("If-Modified-Since").isEmpty()); // no file yet
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_EQ(GetSkimmerLocations().Count(), 0);

    // The failed download is not repeated within the hour, then it is.
    Serve(500, QStringLiteral("busy"));
    Advance(59 * 60);
    EXPECT_FALSE(Ensure());
    Advance(2 * 60);
    ASSERT_TRUE(Ensure());
    // The wait runs from the latest attempt: it is 91 minutes since the list of 49 but only 30
    // since the 500.
    Advance(30 * 60);
    EXPECT_FALSE(Ensure());
    EXPECT_FALSE(QFile::exists(File));

    Serve(200, ValidList(50));
    Advance(31 * 60);
    ASSERT_TRUE(Ensure());
    EXPECT_EQ(FileText(), ValidList(50));
    EXPECT_FALSE(QFile::exists(File + QStringLiteral(".tmp")));
    EXPECT_EQ(GetSkimmerLocations().Count(), 50);
    EXPECT_EQ(Locator("n49-#"), QStringLiteral("JO59"));
    // A fresh file: no download for a day even after the hour.
    Advance(2 * 3600);
    EXPECT_FALSE(Ensure());
}

TEST_F(SkimmerDownloadTest, AFileADayOldIsAskedForConditionallyAndA304KeepsItADayLonger)
{
    WriteFile(ValidList(1, QStringLiteral("OLD")), 23 * 3600);
    Serve(304);
    EXPECT_FALSE(Ensure());
    // Loaded from the file although nothing was downloaded.
    EXPECT_EQ(Locator("OLD0"), QStringLiteral("JO10"));

    Advance(2 * 3600); // 25 hours old
    // Taken before the call, because the 304 moves the file's time.
    const QDateTime fileTime = QFileInfo(File).lastModified();
    ASSERT_TRUE(Ensure());
    EXPECT_EQ(Zorvan.Requests().last().Header("If-Modified-Since"), fileTime.toString(Qt::RFC2822Date).toLatin1());
    // The new time comes from the injected clock, which is two hours ahead of real time here. One
    // second is allowed for rounding.
    EXPECT_LE(std::abs(QFileInfo(File).lastModified().secsTo(Clock())), 1);
    EXPECT_EQ(FileText(), ValidList(1, QStringLiteral("OLD")));
    // Counted from the 304, not from when the list was written: 23 hours is still fresh, 25 is
    // not.
    Advance(23 * 3600);
    EXPECT_FALSE(Ensure());
    Advance(2 * 3600);
    Serve(200, ValidList(60, QStringLiteral("NEW")));
    ASSERT_TRUE(Ensure());
    // The old file replaced, the table reloaded from the new one.
    EXPECT_EQ(FileText(), ValidList(60, QStringLiteral("NEW")));
    EXPECT_EQ(GetSkimmerLocations().Count(), 60);
    EXPECT_EQ(Locator("OLD0"), QString());
    EXPECT_EQ(Locator("new59"), QStringLiteral("JO69"));
}

TEST_F(SkimmerDownloadTest, AnUnreadableFileIsTriedAgainAtEveryCallAndNeverReplacedByABadAnswer)
{
    WriteFile(QStringLiteral("{broken"), 2 * 86400);
    Serve(200, QStringLiteral("<html>maintenance</html>"));
    ASSERT_TRUE(Ensure());
    EXPECT_EQ(FileText(), QStringLiteral("{broken"));
    EXPECT_EQ(GetSkimmerLocations().Count(), 0);
    // Mended by hand: the next call loads it without downloading.
    WriteFile(ValidList(3), 0);
    // The hour after the failed download does not hold back reading the file, and three nodes will
    // do: the minimum of fifty applies to downloads.
    EXPECT_FALSE(Ensure());
    EXPECT_EQ(GetSkimmerLocations().Count(), 3);
}

} // namespace
