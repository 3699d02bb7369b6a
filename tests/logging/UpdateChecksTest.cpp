// The reference-data checks after a log opens, against a local HTTPS site
// that stands in for the three version files.
#include "tests/logging/HttpsSiteFixture.h"

#include "core/dmUtils.h"
#include "logging/UpdateChecks.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Runs the start-up checks that compare reference-data dates with those on a site, here a local
// HTTPS server with three version files. Each check works in a thread of its own, and its question
// to the user is answered on the test's thread, so the event loop must run until the count of
// running threads is zero. A Yes leads to an import job and, for the country tables, a reload;
// both are replaced by functions that record the call. Tests change the file contents or the
// settings first, start the checks, wait, and then look at requests, boxes and jobs.
QString S(const char *text) { return QString::fromUtf8(text); }

class TUpdateChecksTest : public THttpsSiteTest
{
protected:
    void SetUp() override
    {
        THttpsSiteTest::SetUp();
        if (HasFatalFailure())
            return;
        // The contents are read when a request comes in, so a test may change them after SetUp. An
        // empty content is answered with 404, as is an unknown path.
        Site.SetHandler([this](const TLocalHttpServer::TRequest &r) {
            const QByteArray body = r.path == "/havrik-cnty-files/ver.dat" ? Country
                                    : r.path == "/linux/havrik/qslmgr/ver.dat" ? QslMgr
                                    : r.path == "/havrik/ver.dat" ? Dok
                                                                   : QByteArray();
            return TLocalHttpServer::TResponse{body.isEmpty() ? 404 : 200, {{"Content-Type", "text/plain"}}, body};
        });
        for (const char *key : {"CountryFilesHost", "QslMgrFilesHost", "DokFilesHost"})
            ConfigIni->WriteString(S("Program"), S(key), SiteHost());
        // The program's own version check is started together with these and would add a request
        // to the lists compared below.
        ConfigIni->WriteBool(S("Program"), S("VersionCheck"), false);
        QDir().mkpath(dmData->HomeDir + S("/ctyfiles"));
        // The same date as the default Country, so by default there is nothing newer to offer.
        WriteLocal(S("ver.dat"), "2024-05-01");
        TfrmNewQSO::RunImportProgress = [this](QWidget *, const QString &, int job) { Jobs << job; };
        TfrmNewQSO::ReloadCountryTables = [this] { ++Reloads; };
    }
    void TearDown() override
    {
        // Workers still running use the modules and the functions set above, so they must end
        // before the base class cleans up.
        EXPECT_TRUE(Finished());
        THttpsSiteTest::TearDown();
    }
    void WriteLocal(const QString &name, const QByteArray &content)
    {
        QFile file(dmData->HomeDir + S("/ctyfiles/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Runs the event loop until every worker has ended (their questions are
    // answered on this thread meanwhile).
    bool Finished()
    {
        // Gives up after ten seconds and then returns false, so a worker that hangs fails the test
        // instead of blocking it.
        return RunEventsWhile([] { return TRefDataCheckThread::Running > 0; }, 10000);
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (const auto &r : Site.Requests())
            paths << QString::fromLatin1(r.path);
        // The workers run side by side and their requests may arrive in either order, so the list
        // is sorted before it is compared.
        paths.sort();
        return paths;
    }
    // QslMgr is answered with status 200 but holds no date, which must count as nothing new. Dok
    // lies in the future, so it would raise a question if its check ran.
    QByteArray Country = "2024-05-01", QslMgr = "not found", Dok = "2030-01-01";
    QList<int> Jobs;
    int Reloads = 0;
};

TEST_F(TUpdateChecksTest, SameCountryDateAndNotFoundAskNothing)
{
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    // DOK is off by default: two requests only.
    EXPECT_EQ(Paths(), (QStringList{S("/havrik-cnty-files/ver.dat"), S("/linux/havrik/qslmgr/ver.dat")}));
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(TUpdateChecksTest, NewerCountryFileAsksOnceAndYesRunsJobTwoThenReloads)
{
    // The blank and the line end around the date must not disturb the comparison: 2024-06-01 is
    // later than the local 2024-05-01.
    Country = " 2024-06-01\r\n";
    Boxes.Answer({mrYes});
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("New DXCC tables are available.")));
    EXPECT_EQ(Jobs, QList<int>{2});
    EXPECT_EQ(Reloads, 1);
}

TEST_F(TUpdateChecksTest, DokAsksOnlyWhenSwitchedOn)
{
    ConfigIni->WriteBool(S("Program"), S("CheckDXCCTabs"), false);
    ConfigIni->WriteBool(S("Program"), S("CheckQSLTabs"), false);
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    // With both default checks off and DOK not yet on, no request is made. The list is still empty
    // for the second half, which can then compare the whole of it.
    EXPECT_TRUE(Site.Requests().isEmpty());

    ConfigIni->WriteBool(S("Program"), S("CheckDOKTabs"), true);
    Boxes.Answer({mrYes});
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Paths(), QStringList{S("/havrik/ver.dat")});
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Jobs, QList<int>{10});
}

TEST_F(TUpdateChecksTest, NoStationCallNoRequestAndDeadHostIsSilent)
{
    ConfigIni->WriteString(S("Station"), S("Call"), QString());
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(Site.Requests().isEmpty());

    ConfigIni->WriteString(S("Station"), S("Call"), S("OK1XYZ"));
    // Nothing is expected to listen on port 1, so the connection fails. The date set next is newer
    // than the local one, so a question would appear if the answer came through after all.
    ConfigIni->WriteString(S("Program"), S("CountryFilesHost"), S("127.0.0.1:1"));
    Country = "2099-01-01";
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(TUpdateChecksTest, TheExitEndsAChecksRequestStillWaitingForTheSite)
{
    // These locals are shared with the server's thread, which is why the flags are atomic or
    // guarded by the lock.
    std::mutex lock;
    std::condition_variable letGo;
    bool held = true;
    std::atomic<bool> asked{false}, answered{false};
    Country = "2099-01-01"; // newer: the answer would ask the user
    Site.SetHandler([&](const TLocalHttpServer::TRequest &) {
        asked = true;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Holds the answer back until the test lets go. The ten-second limit frees the
            // server's thread even if the test never does.
            letGo.wait_for(guard, std::chrono::seconds(10), [&] { return !held; });
        }
        answered = true;
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "text/plain"}}, Country};
    });
    ConfigIni->WriteBool(S("Program"), S("CheckQSLTabs"), false);
    frmNewQSO->StartStartupChecks();
    // Waits until the request has reached the site, so the modules are taken down in the middle of
    // it and not before it began.
    ASSERT_TRUE(RunEventsWhile([&] { return !asked; }, 10000));
    // The modules go while the site has not answered: the check gives up
    // first instead of going on through the freed ones.
    ::testing::internal::CaptureStdout();
    Instances.reset();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(TRefDataCheckThread::Running.load(), 0);
    // The handler sets this flag after the wait ends. False therefore shows that the worker
    // stopped without its answer, not that the answer came quickly.
    EXPECT_FALSE(answered.load());
    EXPECT_TRUE(Boxes.Calls().empty());
    {
        // The flag changes under the lock the waiting side holds while testing it, so the wake-up
        // cannot fall between its test and its wait.
        std::lock_guard<std::mutex> guard(lock);
        held = false;
    }
    letGo.notify_all();
    // The site's thread uses this test's locals until it has answered.
    EXPECT_TRUE(RunEventsWhile([&] { return !answered; }, 10000));
}

} // namespace
