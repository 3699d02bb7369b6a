// The rig status report against a Zorvan fake on 127.0.0.1 with a clock of
// the test's own: the once-only note on missing credentials, one report at
// a time, the hold-offs of the service's refusals, a new login after a
// change of the station call, and a failing thread.
#include "core/DebugLog.h"
#include "core/ZorvanRigSchedule.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "qsl/RigReport.h"
#include "tests/data/OpenDataModule.h"
#include "tests/qsl/PumpUntil.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QFile>

#include <atomic>
#include <mutex>

namespace {

// Each test sets the clock, the settings and the fake's status code, calls ReportRigStatus, and
// then judges by the number of reports received, the logins and the debug log. The object behind
// RigReport() outlives a single test, so SetUp and TearDown both free its state.
class TRigReportTest : public TDataModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartModules(cBackendSqlite);
        // A fatal assertion inside StartModules leaves that function alone, so SetUp has to look
        // for the failure itself.
        if (HasFatalFailure())
            return;
        OpenFirstLog(cBackendSqlite);
        FreeRigReport();
        RigReport().TickCount = [this] { return Now.load(); };
        DebugLogStart();
        // LogCount reads the whole file, so text from earlier runs has to go first.
        QFile::remove(DebugLogFileName());
        THttpClient::SetTestCaFile(Certs.CaFile());
        Zorvan.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
        Zorvan.Route("POST", "/api/v2/login", [this](const auto &) {
            // The tokens run T1, T2 and so on; a Logins count that stays at 1 shows that the token
            // was used again.
            ++Logins;
            return TLocalHttpServer::TResponse{200, {}, "{\"token\":\"T" + QByteArray::number(Logins.load()) + "\"}"};
        });
        Zorvan.Route("POST", "/api/v2/rig", [this](const TLocalHttpServer::TRequest &r) {
            {
                std::lock_guard<std::mutex> lock(Lock);
                Reports << QString::fromUtf8(r.body);
            }
            // The body is stored before this wait and the lock is already released, so a test can
            // see the report in ReportCount while its request is still open. The status is read
            // after the wait, at the moment of answering.
            PumpUntil([this] { return !Hold.load(); }, 10000);
            return TLocalHttpServer::TResponse{RigStatus.load(), {}, "{}"};
        });
        const QString s = QStringLiteral("OnlineLog");
        ConfigIni->WriteBool(s, QStringLiteral("ZoRigReport"), true);
        ConfigIni->WriteString(s, QStringLiteral("ZoUserName"), QStringLiteral("QX1OWN"));
        ConfigIni->WriteString(s, QStringLiteral("ZoPasswd"), ProtectText(QStringLiteral("secret")));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("QX1OWN"));
        ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), Zorvan.BaseUrl());
    }
    void TearDown() override
    {
        // A held request has to be let go first, or the wait below would sit behind it. The hooks
        // are cleared once the report has ended, because the clock captures this fixture and a
        // running report may still read it.
        Hold = false;
        PumpUntil([] { return RigReport().RigReportRunning.load() == 0; });
        FreeRigReport();
        RigReport().TickCount = nullptr;
        RigReport().BeforeRequest = nullptr;
        THttpClient::SetTestCaFile(QString());
        DebugLogEnd();
        StopModules();
    }
    // One call of the rig window at time t (ms); waits for its report.
    void Report(quint64 t, double kHz, const char *mode = "CW")
    {
        // The clock is set before the call, since the schedule judges by the time it reads there.
        // Waiting for the end lets the next call meet an idle reporter, with this answer's delay
        // already stored.
        Now = t;
        ReportRigStatus(kHz, QString::fromLatin1(mode));
        ASSERT_TRUE(PumpUntil([] { return RigReport().RigReportRunning.load() == 0; }));
    }
    int ReportCount()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return int(Reports.size());
    }
    int LogCount(const QString &text)
    {
        QFile f(DebugLogFileName());
        // Counts occurrences, not lines; a log that can't be opened counts as 0.
        return f.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(f.readAll()).count(text)) : 0;
    }

    TTestCertificates Certs;
    TLocalHttpServer Zorvan;
    std::atomic<quint64> Now{1000};
    std::atomic<int> Logins{0};
    std::atomic<int> RigStatus{200};
    std::atomic<bool> Hold{false};
    std::mutex Lock;
    QStringList Reports;
};

TEST_F(TRigReportTest, MissingCredentialsAreNotedOnceUntilTheyWereSetAgain)
{
    const QString note = QStringLiteral("rig status report: user name or password is empty");
    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), QString());
    // The calls come at 1000, 41000 and 81000 with a new frequency each time, so neither the 5 s
    // nor the 30 s rule can be what keeps them back.
    for (int i = 0; i < 3; ++i)
        Report(1000 + quint64(i) * 40000, 14025.0 + i);
    EXPECT_EQ(LogCount(note), 1);
    EXPECT_EQ(ReportCount(), 0);

    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), ProtectText(QStringLiteral("pw")));
    // A report with full credentials arms the note again. The two calls after the password is
    // emptied therefore add one note between them, which makes 2 in all.
    Report(200000, 14025.0);
    EXPECT_EQ(ReportCount(), 1);
    EXPECT_TRUE(Reports.value(0).contains(QStringLiteral("14025.0"))) << Reports.value(0).toStdString();
    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), QString());
    Report(300000, 14026.0);
    Report(400000, 14027.0);
    EXPECT_EQ(LogCount(note), 2);
    EXPECT_EQ(LogCount(QStringLiteral("secret")), 0);

    // Switched off, nothing goes out whatever else holds.
    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), ProtectText(QStringLiteral("pw")));
    // The password is back and the frequency is new, so the switch alone can stop this call.
    ConfigIni->WriteBool(QStringLiteral("OnlineLog"), QStringLiteral("ZoRigReport"), false);
    Report(500000, 7010.0);
    EXPECT_EQ(ReportCount(), 1);
    EXPECT_EQ(LogCount(note), 2);
}

TEST_F(TRigReportTest, WhileAReportRunsFurtherCallsTouchNothing)
{
    Hold = true;
    Now = 1000;
    // Called directly, because Report would wait for an end that Hold prevents.
    ReportRigStatus(14025.0, QStringLiteral("CW"));
    ASSERT_TRUE(PumpUntil([this] { return ReportCount() == 1; }));
    // A copy, not a reference, so that it keeps the values from before the second call.
    const TZorvanRigSchedule before = *RigReport().RigSchedule;
    // 59 s later and with another frequency and mode, the call would be due if no report were
    // running.
    Now = 60000;
    ReportRigStatus(7010.0, QStringLiteral("SSB"));
    // Had the refused call written its own tick and frequency here, the schedule would take a
    // report that never went out for a sent one.
    EXPECT_EQ(RigReport().RigSchedule->LastSentTick, before.LastSentTick);
    EXPECT_EQ(RigReport().RigSchedule->LastFreqKey, before.LastFreqKey);
    EXPECT_EQ(RigReport().RigReportRunning.load(), 1);
    Hold = false;
    ASSERT_TRUE(PumpUntil([] { return RigReport().RigReportRunning.load() == 0; }));
    // Still 1 after the end: the second call was dropped, not queued for later.
    EXPECT_EQ(ReportCount(), 1);
    EXPECT_EQ(Logins.load(), 1);
}

// The service's answers become hold-offs: 422 holds the same status for
// ten minutes and lets a changed one through, 429 leaves the 5 s and 30 s
// rules alone.
TEST_F(TRigReportTest, RefusedReportsHoldOffAsTheAnswerSays)
{
    RigStatus = 429;
    Report(1000, 14035.0);
    EXPECT_EQ(ReportCount(), 1);
    RigStatus = 200;
    // 4 s after the first report, so too early even with a new frequency; 6500 is 5.5 s after it
    // and passes.
    Report(5000, 14040.0);
    EXPECT_EQ(ReportCount(), 1) << "within 5 s";
    Report(6500, 14040.0);
    EXPECT_EQ(ReportCount(), 2);
    // 23.5 s after the report at 6500 with nothing changed; at 37000 it is 30.5 s and the same
    // status goes out again.
    Report(30000, 14040.0);
    EXPECT_EQ(ReportCount(), 2) << "unchanged within 30 s";
    Report(37000, 14040.0);
    EXPECT_EQ(ReportCount(), 3);

    // The hold starts when the next call takes the answer's delay.
    RigStatus = 422;
    Report(50000, 14025.0);
    EXPECT_EQ(ReportCount(), 4);
    RigStatus = 200;
    // 40 s after the last report, so the 30 s rule would let it pass and the refusal is what holds
    // it. The ten minutes count from this call, and 91000 lies well within them.
    Report(90000, 14025.0);
    EXPECT_EQ(ReportCount(), 4) << "the same status is held";
    Report(91000, 14030.0);
    EXPECT_EQ(ReportCount(), 5) << "a new frequency goes out";
    EXPECT_EQ(Logins.load(), 1);
}

TEST_F(TRigReportTest, ANewStationCallClearsTheHoldAndLogsInAnew)
{
    RigStatus = 403;
    Report(1000, 14025.0);
    RigStatus = 200;
    // The frequency is new and 39 s have passed, which would be enough after a 422.
    Report(40000, 14030.0);
    EXPECT_EQ(ReportCount(), 1) << "access denied holds everything";
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("QX2NEW"));
    // One second later the changed call alone makes the difference: the hold is gone, and the old
    // token is replaced by a second login.
    Report(41000, 14030.0);
    EXPECT_EQ(ReportCount(), 2);
    EXPECT_EQ(Logins.load(), 2);
    EXPECT_TRUE(Reports.value(1).contains(QStringLiteral("QX2NEW")));
}

TEST_F(TRigReportTest, AThreadEndingInAnExceptionAsksForAMinute)
{
    RigReport().BeforeRequest = [] { throw EHavrikError(QStringLiteral("injected")); };
    Report(1000, 14025.0);
    // The running mark must be cleared on the exception path too, or later calls would be turned
    // away as in the test with a held report.
    EXPECT_EQ(RigReport().RigReportRunning.load(), 0);
    // Read before the next Report, because that call takes the delay over into the schedule.
    EXPECT_EQ(RigReport().RigPendingDelay.load(), 60000);
    EXPECT_EQ(LogCount(QStringLiteral("injected")), 1);
    RigReport().BeforeRequest = nullptr;
    Report(40000, 14030.0);
    EXPECT_EQ(ReportCount(), 0) << "held for the minute";
    // The minute counts from the call at 40000, not from the failure at 1000, so it ends at
    // 100000: 99000 is still held and 101000 goes out.
    Report(99000, 14030.0);
    EXPECT_EQ(ReportCount(), 0);
    Report(101000, 14030.0);
    EXPECT_EQ(ReportCount(), 1);
}

} // namespace
