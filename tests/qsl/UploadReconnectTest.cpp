// The upload run on a MariaDB log whose server restarts: journal rows that
// wait are sent soon after the server is back, by the window's own retry,
// not at the next save or the keep-alive.
#include "tests/qsl/UploadFixture.h"

namespace {

class TUploadReconnectTest : public TUploadRunTest
{
protected:
    void TearDown() override
    {
        TfrmLogUploadStatus::RetryIntervalMs = 15000;
        // The next test finds the server running.
        if (!TMariaDbServer::Shared().IsRunning())
            (void)TMariaDbServer::Shared().Restart();
        TUploadRunTest::TearDown();
    }
};

TEST_P(TUploadReconnectTest, RowsWaitingThroughARestartAreSentSoonAfterTheServerIsBack)
{
    TMariaDbServer &srv = TMariaDbServer::Shared();
    InsertQso("QX1OLD");
    // A short bound (a restarted server answers well within one attempt),
    // every retry a real attempt.
    dmData->LostReconnectMs = 300;
    dmData->LostRetryPauseMs = 0;
    TfrmLogUploadStatus::RetryIntervalMs = 200;
    srv.Stop();

    const QStringList lines = Run(3);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("UDPLog: The log could not be read ("))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("); trying again in 1 s"))) << lines[0].toStdString();
    EXPECT_EQ(Window->RetryServices.load(), 1u << 3);
    EXPECT_TRUE(Datagrams().isEmpty());

    HAVRIK_REQUIRE(srv.Restart());
    QElapsedTimer back;
    back.start();
    QList<QByteArray> grams;
    ASSERT_TRUE(PumpUntil(
        [&] {
            grams += Datagrams();
            return !grams.isEmpty();
        },
        60000));
    EXPECT_LT(back.elapsed(), 60000);
    ASSERT_TRUE(PumpUntil([&] { return !Window->Running && !Window->tmrRetryUpload->isActive(); }, 30000));
    EXPECT_EQ(grams.size(), 1);
    EXPECT_TRUE(grams.value(0).contains("<call>QX1OLD</call>")) << grams.value(0).toStdString();
    EXPECT_EQ(Position("UDPLog"), LastChange());
    EXPECT_EQ(Window->RetryServices.load(), 0u);
    EXPECT_EQ(Lines().mid(Lines().size() - 2),
              (QStringList{"UDPLog: Uploading QX1OLD ... OK", "UDPLog: Done ..."}));
}

// A service switched off while it waits ends its retries with its next run.
TEST_P(TUploadReconnectTest, AServiceSwitchedOffWhileItWaitsIsNotTriedAgain)
{
    InsertQso("QX1OFF");
    dmData->LostReconnectMs = 300;
    dmData->LostRetryPauseMs = 0;
    TfrmLogUploadStatus::RetryIntervalMs = 200;
    TMariaDbServer::Shared().Stop();
    Run(3);
    ASSERT_EQ(Window->RetryServices.load(), 1u << 3);
    ConfigIni->WriteBool(QStringLiteral("OnlineLog"), QStringLiteral("UdUP"), false);
    HAVRIK_REQUIRE(TMariaDbServer::Shared().Restart());
    EXPECT_TRUE(PumpUntil([&] { return Window->RetryServices == 0 && !Window->Running; }, 30000));
    // No run follows: the timer stays off.
    EXPECT_FALSE(Window->tmrRetryUpload->isActive());
    EXPECT_TRUE(Datagrams().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, TUploadReconnectTest, ::testing::Values(cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("MariaDb"); });

} // namespace
