// The keep-alive of the data module's connections: sessions the server
// dropped come back with their SQL mode and the open log, an unreachable
// server stops a tick at MainCon, a server found gone is "away" (statements
// fail at once) until the background attempt brings it back, a user's
// transaction survives a ping, and the spot threads' answers run beside it
// without a deadlock.
#include "core/DebugLog.h"
#include "data/ServerAway.h"
#include "spots/dmDXCluster.h"
#include "tests/data/EngineConnection.h"
#include "tests/data/OpenDataModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The data side with the debug log written and the tick's timer off: the
// tests tick themselves.
class KeepAliveBase : public TDataModules
{
protected:
    // A fatal assertion only leaves the function it stands in, so callers must ask HasFatalFailure
    // themselves before they touch Dm.
    void StartModule(int backend)
    {
        // The log starts before the modules do, and StopModule ends it after them, so entries from
        // both ends of their life are written.
        DebugLogStart();
        StartModules(backend);
        if (::testing::Test::HasFatalFailure())
            return;
        // A tick from the timer would add entries of its own between two calls of NewLogLines and
        // upset the exact counts in the tests.
        Dm->tmrDBPing->stop();
    }
    // Undoes StartModule and MakeCluster in reverse: first the hooks, then the cluster module,
    // then the data modules, and the log last.
    void StopModule()
    {
        // The hooks are static and the tests give them lambdas that refer to local variables, so
        // they must not outlive the test.
        TdmData::LogWindowVisible = nullptr;
        TdmData::LogWindowCancelFilter = nullptr;
        // The cluster module goes before the data module whose connections it was made beside.
        Dxc.reset();
        dmDXCluster = nullptr;
        StopModules();
        DebugLogEnd();
    }
    void MakeCluster()
    {
        Dxc = std::make_unique<TdmDXCluster>();
        // dmDXCluster is only a second pointer to the object. Dxc owns it, so both are cleared
        // together in StopModule.
        dmDXCluster = Dxc.get();
    }

    // The "DB" entries written since the last call, as "source: text".
    QStringList NewLogLines()
    {
        QFile f(Config.ConfigDir() + QStringLiteral("havrik-debug.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Reads the whole log each time and skips the first SeenLines lines. The count covers
        // lines of every source, not just the "DB" ones, so it stays in step with the file.
        const QStringList all = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList r;
        for (qsizetype i = SeenLines; i < all.size(); ++i) {
            // The marker is six characters long, so "...] DB: MainCon: reconnected" becomes
            // "MainCon: reconnected".
            const qsizetype at = all[i].indexOf(QStringLiteral("] DB: "));
            if (at >= 0)
                r << all[i].mid(at + 6);
        }
        SeenLines = all.size();
        return r;
    }
    // Keeps the lines with the given prefix in their order. Callers put the colon into the prefix
    // so that one connection's name can not match a longer one.
    static QStringList Starting(const QStringList &lines, const QString &prefix)
    {
        QStringList r;
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                r << l;
        return r;
    }

    // Calls the timer's handler directly, so the whole tick has run on the calling thread when
    // this returns.
    void Tick()
    {
        Quiet([&] { Dm->tmrDBPingTimer(); });
    }

    std::unique_ptr<TdmDXCluster> Dxc;
    // How many lines of the log file NewLogLines has already gone through.
    qsizetype SeenLines = 0;
};

// A log open on the engine of the parameter.
class KeepAliveTest : public KeepAliveBase, public ::testing::TestWithParam<int>
{
protected:
    // Each helper can fail fatally on its own, so the result is checked after each one before the
    // next step uses Dm. For MariaDB the databases are emptied first, which is why the tests can
    // count on the name havrik001 and on an empty log.
    void SetUp() override
    {
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        StartModule(GetParam());
        if (HasFatalFailure())
            return;
        if (GetParam() == cBackendMySql) {
            ConnectToSharedServer();
            if (HasFatalFailure())
                return;
        }
        OpenFirstLog(GetParam());
        MakeCluster();
        // Throws away the entries written while connecting, so a test sees only what its own ticks
        // cause.
        NewLogLines();
    }
    void TearDown() override { StopModule(); }

    // The date, time, band, mode and adif number are the ones the tests ask for later:
    // RbnWorkedInfo answers "2026-05-01 10:00" from this row.
    void AddQso(const QString &call)
    {
        Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif) "
                            "VALUES ('2026-05-01', '10:00', '10:05', %1, 14.025, '20M', 'CW', 230)")
                 .arg(QuoteSqlString(call)));
    }
};

// A tick depends on LogDatabase: with no name it leaves even a disconnected MainCon alone, and
// with one it reconnects.
TEST_P(KeepAliveTest, NoOpenLogNoStatementThenADisconnectedConnectionIsReopenedWithoutAPing)
{
    const QString log = Dm->LogDatabase;
    Dm->MainCon->Disconnect();
    Dm->LogDatabase.clear();
    Tick();
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_TRUE(NewLogLines().isEmpty());

    Dm->LogDatabase = log;
    Tick();
    ASSERT_TRUE(Dm->MainCon->Connected());
    // There is a single entry and no "ping failed" before it, since a connection already marked as
    // disconnected is not pinged.
    EXPECT_EQ(NewLogLines(), QStringList{QStringLiteral("MainCon: reconnected")});
    if (GetParam() == cBackendMySql) {
        // The new session must have the log's database selected again, otherwise the unqualified
        // table names would not be found.
        EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT DATABASE()")), log);
    }
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT COUNT(*) FROM havrik_main")), QStringLiteral("0"));
}

TEST_P(KeepAliveTest, APingLeavesTheUsersOpenTransactionAsItWas)
{
    TSQLQuery *q = Dm->mQ;
    // The ping of MainCon has to share the connection with trmQ, so this makes sure that it is the
    // transaction at stake.
    ASSERT_EQ(Dm->MainCon->Transaction(), Dm->trmQ);
    Dm->trmQ->StartTransaction();
    q->SetParseSQL(false);
    q->SetSQL(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif) "
                             "VALUES ('2026-05-01', '10:00', '10:05', 'OK1TX', 14.025, '20M', 'CW', 503)"));
    q->ExecSQL();
    Tick();
    // No entry means that the ping succeeded, so no reconnect took the transaction away.
    EXPECT_TRUE(NewLogLines().isEmpty());
    ASSERT_TRUE(Dm->trmQ->Active());
    // Still uncommitted: another session does not see it yet.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM havrik_main WHERE callsign='OK1TX'");
    // BandMapCon is a session of its own. Had the ping committed the row, the count here would
    // already be 1.
    EXPECT_EQ(QueryValue(Dm->BandMapCon, count), QStringLiteral("0"));
    Dm->trmQ->Commit();
    EXPECT_EQ(QueryValue(Dm->BandMapCon, count), QStringLiteral("1"));
}

TEST_P(KeepAliveTest, SpotThreadsAnswerWhileTheKeepAliveRuns)
{
    AddQso(QStringLiteral("DL1ABC"));
    // Counts the workers still busy. Each lowers it as its last act, and the loop below keeps
    // ticking until it reaches 0.
    std::atomic<int> running{2};
    std::atomic<int> failures{0};
    const int rounds = 150;
    // Every exception is caught inside the loop. One that left the thread's function would end the
    // whole test program.
    std::thread bandMap([&] {
        for (int i = 0; i < rounds; ++i) {
            try {
                Dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"),
                                        QStringLiteral("2026-01-01"), QStringLiteral("00:00"));
            } catch (const std::exception &) {
                ++failures; // a session dropped under the test; the next round finds it back
            }
        }
        --running;
    });
    // Uses RbnMonCon twice in each round, so the tick meets this thread at different points of its
    // work.
    std::thread rbn([&] {
        for (int i = 0; i < rounds; ++i) {
            try {
                Dm->RbnWorkedInfo(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"));
                Dm->RbnDxccStatus(230, QStringLiteral("20M"), QStringLiteral("CW"));
            } catch (const std::exception &) {
                ++failures;
            }
        }
        --running;
    });
    const bool mysql = GetParam() == cBackendMySql;
    const TMariaDbServer *srv = mysql ? &TMariaDbServer::Shared() : nullptr;
    QString bandMapId, rbnId;
    if (mysql) {
        // The workers are already running, so their connections may be used here only while both
        // locks are held. scoped_lock takes the two without the risk of a deadlock between them.
        std::scoped_lock locks(*Dm->BandMapLock, *Dm->RbnMonLock);
        bandMapId = QueryValue(Dm->BandMapCon, QStringLiteral("SELECT CONNECTION_ID()"));
        rbnId = QueryValue(Dm->RbnMonCon, QStringLiteral("SELECT CONNECTION_ID()"));
    }
    // The ticks go on for as long as a worker runs. If a worker and the tick blocked each other,
    // this loop or the joins below would hang.
    for (int tick = 0; running > 0; ++tick) {
        // Drop the spot sessions once while the threads use them.
        if (mysql && tick == 3)
            srv->Exec(QStringLiteral("KILL %1; KILL %2").arg(bandMapId, rbnId));
        // On the round that killed the sessions, this tick competes with the workers to notice the
        // loss.
        Tick();
    }
    bandMap.join();
    rbn.join();
    // After the last tick both answer again, from the right log.
    Tick();
    EXPECT_TRUE(Dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"),
                                        QStringLiteral("2026-01-01"), QStringLiteral("00:00")));
    EXPECT_EQ(Dm->RbnWorkedInfo(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW")),
              QStringLiteral("2026-05-01 10:00"));
    if (!mysql) {
        // Nothing drops a session on SQLite, so there every single answer must succeed. On MariaDB
        // a statement may hit the killed session, and then only the recovery counts.
        EXPECT_EQ(failures, 0);
    }
}

HAVRIK_BOTH_ENGINES(KeepAliveTest);

// The same on the shared server, a log open.
class KeepAliveMySqlTest : public KeepAliveTest
{
};

// The number under which the server knows the session, as its KILL statement expects it. It
// changes with each reconnect, so it is asked anew before each kill.
QString SessionId(TSQLConnection *c)
{
    return QueryValue(c, QStringLiteral("SELECT CONNECTION_ID()"));
}

TEST_P(KeepAliveMySqlTest, KilledSessionsComeBackWithTheirSqlModeAndTheLog)
{
    const TMariaDbServer &srv = TMariaDbServer::Shared();
    int cancels = 0;
    bool visible = false;
    // The log window is replaced by two hooks: one says whether it is visible, the other counts
    // how often its filter was cancelled.
    TdmData::LogWindowVisible = [&] { return visible; };
    TdmData::LogWindowCancelFilter = [&] { ++cancels; };
    // The order of this list matters: it is compared below with the order in which the connections
    // appear in the log.
    const std::pair<TSQLConnection *, QString> pinged[] = {{Dm->MainCon, QStringLiteral("MainCon")},
                                                           {Dm->BandMapCon, QStringLiteral("BandMapCon")},
                                                           {Dm->RbnMonCon, QStringLiteral("RbnMonCon")},
                                                           {Dm->dbDXC, QStringLiteral("dbDXC")}};
    QStringList kill;
    for (const auto &[c, name] : pinged)
        kill << QStringLiteral("KILL ") + SessionId(c);
    const QString uploadId = SessionId(Dm->LogUploadCon);
    kill << QStringLiteral("KILL ") + uploadId;
    // All numbers are collected first and killed in one batch, so the tick finds all five sessions
    // dead.
    ASSERT_TRUE(srv.Exec(kill.join(QLatin1Char(';'))));

    Tick();
    const QStringList lines = NewLogLines();
    QStringList names;
    for (const auto &[c, name] : pinged) {
        SCOPED_TRACE(name.toStdString());
        const QStringList own = Starting(lines, name + QLatin1Char(':'));
        // One entry for the failed ping and one for the reconnect. A third would mean that a
        // connection was tried twice.
        ASSERT_EQ(own.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(own[0].startsWith(name + QStringLiteral(": ping failed ("))) << own[0].toStdString();
        EXPECT_TRUE(own[0].endsWith(QLatin1Char(')')));
        EXPECT_EQ(own[1], name + QStringLiteral(": reconnected"));
        // These settings belong to the session and were lost with it, so the reconnect has to make
        // them again.
        EXPECT_EQ(QueryValue(c, QStringLiteral("SELECT DATABASE()")), QStringLiteral("havrik001"));
        const QString mode = QueryValue(c, QStringLiteral("SELECT @@SESSION.sql_mode"));
        EXPECT_TRUE(mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES"))) << mode.toStdString();
        EXPECT_FALSE(mode.contains(QLatin1String("ONLY_FULL_GROUP_BY"))) << mode.toStdString();
        EXPECT_EQ(QueryValue(c, QStringLiteral("SELECT @@SESSION.lock_wait_timeout")), QStringLiteral("30"));
        names << name;
    }
    // In this order, and the upload connection is never pinged.
    QStringList order;
    // The text before the first colon is the connection's name. Keeping the first occurrence of
    // each gives the order in which they were handled.
    for (const QString &l : lines)
        if (!order.contains(l.section(QLatin1Char(':'), 0, 0)))
            order << l.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(order, names);
    EXPECT_TRUE(Dm->LogUploadCon->Connected()); // still marked, never checked
    EXPECT_EQ(cancels, 0); // the log window is hidden

    // The same loss again, now with the window visible: the filter is cancelled once, for the
    // reconnect of MainCon.
    visible = true;
    ASSERT_TRUE(srv.Exec(QStringLiteral("KILL ") + SessionId(Dm->MainCon)));
    Tick();
    EXPECT_EQ(cancels, 1);
    // Only MainCon was killed this time, so the other connections answer their ping and add no
    // entry.
    EXPECT_EQ(NewLogLines().size(), 2);
}

TEST_P(KeepAliveMySqlTest, AnOpenTransactionOnAKilledSessionDoesNotStopTheReconnect)
{
    // Asked first: another transaction on the session would commit the user's.
    const QString id = SessionId(Dm->MainCon);
    Dm->trmQ->StartTransaction();
    Dm->mQ->SetParseSQL(false);
    Dm->mQ->SetSQL(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif) "
                                  "VALUES ('2026-05-01', '10:00', '10:05', 'OK1TX', 14.025, '20M', 'CW', 503)"));
    Dm->mQ->ExecSQL();
    // Uses the number from before the transaction, which is still the same session.
    ASSERT_TRUE(TMariaDbServer::Shared().Exec(QStringLiteral("KILL ") + id));
    Tick();
    const QStringList lines = Starting(NewLogLines(), QStringLiteral("MainCon:"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("MainCon: reconnected"));
    // The reconnect must also end the client's view of the transaction. An active trmQ would claim
    // work that the server no longer has.
    EXPECT_FALSE(Dm->trmQ->Active());
    // The server dropped the work with the session.
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT COUNT(*) FROM havrik_main")), QStringLiteral("0"));
}

// GoogleTest runs a TEST_P only for the suite it is written for, so the tests of KeepAliveTest are
// not repeated here.
INSTANTIATE_TEST_SUITE_P(Engines, KeepAliveMySqlTest, ::testing::Values(cBackendMySql), EngineParamName);

// The shared server stopped under the open log: the spot and upload
// connections come back on their next use, each on the thread that uses it,
// without a keep-alive tick.
class KeepAliveRestartTest : public KeepAliveTest
{
protected:
    void SetUp() override
    {
        KeepAliveTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the QSO would be added through a module that was not started.
        if (HasFatalFailure() || IsSkipped())
            return;
        AddQso(QStringLiteral("DL1ABC"));
        UploadTr = std::make_unique<TSQLTransaction>();
        UploadQ = std::make_unique<TSQLQuery>();
        UploadTr->SetDatabase(Dm->LogUploadCon);
        UploadQ->SetDatabase(Dm->LogUploadCon);
        UploadQ->SetTransaction(UploadTr.get());
        UploadQ->SetParseSQL(false);
    }
    void TearDown() override
    {
        // Gone before the connection is.
        UploadQ.reset();
        UploadTr.reset();
        // The next test finds the server running.
        if (!TMariaDbServer::Shared().IsRunning())
            (void)TMariaDbServer::Shared().Restart();
        KeepAliveTest::TearDown();
    }

    // One use of a connection: the work that makes it talk to the server and the answer expected
    // from a healthy one.
    struct TUse
    {
        QString Name;
        TSQLConnection *Connection;
        // Throws when the server can not be reached. OnOwnThread turns that into text.
        std::function<QString()> Run;
        QString Answer;
    };
    // Lists the three connections that the tests use from other threads. The QSO of 2026-05-01 is
    // later than the date 2026-01-01 asked for, so the first answer is "worked", and it is the
    // only row, so the upload count is "1".
    std::vector<TUse> Uses()
    {
        return {{QStringLiteral("BandMapCon"), Dm->BandMapCon,
                 [this] {
                     return Dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"),
                                                    QStringLiteral("2026-01-01"), QStringLiteral("00:00"))
                                ? QStringLiteral("worked")
                                : QStringLiteral("new");
                 },
                 QStringLiteral("worked")},
                {QStringLiteral("RbnMonCon"), Dm->RbnMonCon,
                 [this] { return Dm->RbnWorkedInfo(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW")); },
                 QStringLiteral("2026-05-01 10:00")},
                {QStringLiteral("LogUploadCon"), Dm->LogUploadCon, [this] {
                     // A run that failed left before its clean-up, so each run first closes the
                     // query and ends the transaction of the one before.
                     UploadQ->Close();
                     UploadTr->Rollback();
                     UploadQ->SetSQL(QStringLiteral("SELECT COUNT(*) FROM havrik_main"));
                     UploadQ->Open();
                     const QString count = UploadQ->Fields(0)->AsString();
                     UploadQ->Close();
                     UploadTr->Rollback();
                     return count;
                 },
                 QStringLiteral("1")}};
    }
    // The answer, or "error: " and the failure, asked on a thread of its own.
    static QString OnOwnThread(const TUse &use)
    {
        // The worker writes the result and the caller reads it only after the join, so no lock is
        // needed.
        QString result;
        std::thread worker([&] {
            try {
                result = use.Run();
            } catch (const std::exception &e) {
                result = QStringLiteral("error: ") + QString::fromUtf8(e.what());
            }
        });
        worker.join();
        return result;
    }

    // As the upload module's queries: a transaction of their own.
    std::unique_ptr<TSQLTransaction> UploadTr;
    std::unique_ptr<TSQLQuery> UploadQ;
};

TEST_P(KeepAliveRestartTest, AfterARestartEachConnectionWorksOnItsNextUse)
{
    // A restart on a loaded machine may take a while.
    Dm->LostReconnectMs = 60000;
    // Each use must answer before the server stops. Only then does a later failure say something
    // about the restart.
    for (const TUse &use : Uses())
        ASSERT_EQ(OnOwnThread(use).toStdString(), use.Answer.toStdString()) << use.Name.toStdString();
    TMariaDbServer::Shared().Stop();
    HAVRIK_REQUIRE(TMariaDbServer::Shared().Restart());
    // Discards earlier entries, so that each use below sees only those it causes itself.
    NewLogLines();
    for (const TUse &use : Uses()) {
        SCOPED_TRACE(use.Name.toStdString());
        EXPECT_EQ(OnOwnThread(use).toStdString(), use.Answer.toStdString());
        const QStringList lines = NewLogLines();
        // One reconnect per connection, made by the use itself, as no tick runs in this test.
        EXPECT_EQ(Starting(lines, use.Name + QStringLiteral(": reconnected")).size(), 1)
            << lines.join(QLatin1Char('\n')).toStdString();
        const QString mode = QueryValue(use.Connection, QStringLiteral("SELECT @@SESSION.sql_mode"));
        EXPECT_TRUE(mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES"))) << mode.toStdString();
    }
    EXPECT_TRUE(Dm->MainCon->Connected()); // not used, so not noticed
}

TEST_P(KeepAliveRestartTest, WhileTheServerIsAwayEachFailsWithinTheBoundThenAtOnceUntilItIsBack)
{
    // The first use may spend 300 ms on reconnecting. The ten-minute pause then makes sure that
    // the second use falls into the time in which no new attempt is made.
    Dm->LostReconnectMs = 300;
    Dm->LostRetryPauseMs = 600000;
    TMariaDbServer::Shared().Stop();
    NewLogLines();
    for (const TUse &use : Uses()) {
        SCOPED_TRACE(use.Name.toStdString());
        EXPECT_TRUE(OnOwnThread(use).startsWith(QStringLiteral("error: ")));
        QStringList lines = NewLogLines();
        EXPECT_GE(Starting(lines, use.Name + QStringLiteral(": reconnect failed: ")).size(), 1)
            << lines.join(QLatin1Char('\n')).toStdString();
        // Known away: the next use does not wait for another try.
        EXPECT_TRUE(OnOwnThread(use).startsWith(QStringLiteral("error: ")));
        // No new entry shows that no attempt was made: the failure came from the known state
        // alone.
        EXPECT_EQ(NewLogLines(), QStringList());
    }
    HAVRIK_REQUIRE(TMariaDbServer::Shared().Restart());
    Dm->LostReconnectMs = 60000;
    // With no pause the next use tries again at once, and the longer bound gives the restarted
    // server time to answer.
    Dm->LostRetryPauseMs = 0;
    for (const TUse &use : Uses())
        EXPECT_EQ(OnOwnThread(use).toStdString(), use.Answer.toStdString()) << use.Name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, KeepAliveRestartTest, ::testing::Values(cBackendMySql), EngineParamName);

// A server of the test's own that goes away and comes back.
class KeepAliveServerTest : public KeepAliveBase, public ::testing::Test
{
protected:
    // The tests here call StopModule themselves while their local server still exists. This one is
    // for a test that left early at a fatal assertion.
    void TearDown() override
    {
        if (Dm)
            StopModule();
    }
};

TEST_F(KeepAliveServerTest, AnUnreachableServerEndsTheTickAtMainConUntilItIsBack)
{
    TMariaDbServer srv;
    HAVRIK_REQUIRE(srv.Start());
    // The server is new and empty, so the database that LogDatabase names has to be made before a
    // tick can select it.
    ASSERT_TRUE(srv.Exec(QStringLiteral("CREATE DATABASE havrik001")));
    StartModule(cBackendMySql);
    ASSERT_TRUE(Dm->ConnectToMySQL(srv.Host(), QString::number(srv.Port()), srv.User(), srv.Password()));
    MakeCluster();
    Dm->LogDatabase = QStringLiteral("havrik001");
    Tick();
    EXPECT_TRUE(NewLogLines().isEmpty()); // all answer

    srv.Stop();
    ASSERT_TRUE(Dm->MainCon->Connected()); // nobody noticed yet
    // The ping fails, the reconnect fails, and the tick ends there without trying the other
    // connections.
    Tick();
    QStringList lines = NewLogLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MainCon: ping failed ("))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("MainCon: reconnect failed: "))) << lines[1].toStdString();
    // Something must follow the colon: an entry without the cause would not help the reader of the
    // log.
    EXPECT_GT(lines[1].size(), QStringLiteral("MainCon: reconnect failed: ").size());
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_TRUE(Dm->BandMapCon->Connected()); // not checked on this tick

    // Marked disconnected now: straight to the reconnect, no ping.
    Tick();
    lines = NewLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MainCon: reconnect failed: ")));

    HAVRIK_REQUIRE(srv.Restart());
    // MainCon was marked as disconnected and reconnects without a ping. The others are still
    // marked as connected, so their pings fail first, which is why only their "reconnected"
    // entries are picked out.
    Tick();
    lines = NewLogLines();
    EXPECT_EQ(lines.value(0), QStringLiteral("MainCon: reconnected"));
    EXPECT_EQ(Starting(lines, QStringLiteral("BandMapCon: reconnected")).size(), 1);
    EXPECT_EQ(Starting(lines, QStringLiteral("RbnMonCon: reconnected")).size(), 1);
    EXPECT_EQ(Starting(lines, QStringLiteral("dbDXC: reconnected")).size(), 1);
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT DATABASE()")), QStringLiteral("havrik001"));
    // Stops the module while srv is still alive, since srv goes at the end of this function and
    // TearDown comes later.
    StopModule();
}

// Follows the away state from its start to its end: the first failing statement sets it, further
// ones fail from it at once, the tick respects it, and only the attempt in the background clears
// it.
TEST_F(KeepAliveServerTest, AServerFoundGoneIsAwayUntilTheBackgroundAttemptBringsItBack)
{
    TMariaDbServer srv;
    HAVRIK_REQUIRE(srv.Start());
    ASSERT_TRUE(srv.Exec(QStringLiteral("CREATE DATABASE havrik001")));
    StartModule(cBackendMySql);
    ASSERT_TRUE(Dm->ConnectToMySQL(srv.Host(), QString::number(srv.Port()), srv.User(), srv.Password()));
    Dm->LogDatabase = QStringLiteral("havrik001");
    Dm->LostReconnectMs = 300;
    // Short times, so that the first statement gives up soon and the attempts in the background
    // follow each other quickly.
    Dm->MainConBackMs = 50;
    QStringList states;
    // Collects each text meant for the user. The list is local, so the hook is cleared before the
    // test ends.
    TdmData::ShowServerState = [&states](const QString &text) { states << text; };
    auto statement = [this] { return QueryValue(Dm->MainCon, QStringLiteral("SELECT DATABASE()")); };

    srv.Stop();
    // The first statement does the one bounded reconnect, the next fails at once.
    for (const char *start : {"The connection to the database server was lost", "The database server is away ("}) {
        try {
            (void)statement();
            ADD_FAILURE() << "no error while the server is away";
        } catch (const EServerAway &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String(start))) << e.what();
        }
    }
    EXPECT_TRUE(Dm->MainConAway);
    // Two statements failed but the user was told once, when the state changed.
    ASSERT_EQ(states.size(), 1);
    EXPECT_TRUE(states[0].startsWith(QStringLiteral("The database server is away"))) << states[0].toStdString();
    // The keep-alive leaves MainCon to the background attempt.
    NewLogLines();
    Tick();
    EXPECT_TRUE(Starting(NewLogLines(), QStringLiteral("MainCon:")).isEmpty());

    HAVRIK_REQUIRE(srv.Restart());
    QDeadlineTimer deadline(60000);
    // The attempt in the background needs the event loop, so the events are processed here until
    // the state clears or a minute has passed.
    while (Dm->MainConAway && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Dm->MainConAway);
    EXPECT_EQ(states.value(1), QStringLiteral("The database server is back"));
    EXPECT_EQ(statement(), QStringLiteral("havrik001"));
    TdmData::ShowServerState = nullptr;
    StopModule();
}

} // namespace
