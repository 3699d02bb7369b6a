// The QSO time timers and the upload cycle of the QSO window. Ticks are run
// by hand; the clock is the injected one.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <utility>
#include <vector>

namespace {

// The upload window as the cycle sees it: a start runs a thread until the
// test ends it; a silent start of a service that is not enabled ends quietly.
struct TFakeUploads
{
    // Holds only the starts that went through; those ignored by Start leave no entry.
    std::vector<std::pair<int, bool>> Started; // service, silent
    // Set by a start and cleared only by the test, which thereby decides when the thread ends.
    bool Running = false;

    // The service number is the index into the switch names, so 2 stands for HrUP. A start that is
    // not silent is recorded even when its service is switched off, so a wrong one would show.
    void Start(int service, bool silent)
    {
        static const char *enabled[] = {"ZoUP", "ClUP", "HrUP", "UdUP"};
        if (Running)
            return;
        if (silent && !ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QString::fromLatin1(enabled[service]), false))
            return;
        Started.emplace_back(service, silent);
        Running = true;
    }
};

} // namespace

// Stops the window's own timers and calls their handlers directly, so that the texts and the
// upload steps change only when a test says so. The clock hook reads Now at each call; a test
// moves time by assigning to it.
class TQsoTimersTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        frmNewQSO->tmrStart->stop();
        frmNewQSO->tmrEnd->stop();
        frmNewQSO->tmrRadio->stop();
        TdmUtils::NowUtc = [this] { return Now; };
        TfrmNewQSO::StartOnlineLogUpload = [this](int service, bool silent) { Uploads.Start(service, silent); };
        TfrmNewQSO::OnlineLogUploadRunning = [this] { return Uploads.Running; };
    }
    void TearDown() override
    {
        // Stopped before the hooks are cleared, so that no late tick runs without them.
        frmNewQSO->tmrUploadAll->stop();
        TfrmNewQSO::StartOnlineLogUpload = nullptr;
        TfrmNewQSO::OnlineLogUploadRunning = nullptr;
        TdmUtils::NowUtc = nullptr;
        TQsoWindowTest::TearDown();
    }
    // The handler can stop the timer itself, so the state is checked before each step and fewer
    // than n ticks may run.
    void Tick(int n = 1)
    {
        // Only a running timer ticks.
        for (int i = 0; i < n && frmNewQSO->tmrUploadAll->isActive(); ++i)
            frmNewQSO->tmrUploadAllTimer();
    }
    void SwitchOn(const char *key) { ConfigIni->WriteBool(QStringLiteral("OnlineLog"), QString::fromLatin1(key), true); }
    QString Text(const char *edit) { return Widget<QLineEdit>(edit)->text(); }

    // Half a minute before midnight, so a small step already changes the date.
    QDateTime Now = QDateTime(QDate(2024, 3, 1), QTime(23, 59, 30), Qt::UTC);
    TFakeUploads Uploads;
};

TEST_F(TQsoTimersTest, StartTimerStampsTheClockAtOnceAndOnEveryTick)
{
    frmNewQSO->tmrStart->start();
    // No tick was run by hand yet: start() itself has to stamp the fields.
    EXPECT_EQ(Text("edtDate"), QStringLiteral("2024-03-01"));
    EXPECT_EQ(Text("edtStartTime"), QStringLiteral("23:59"));
    EXPECT_EQ(Text("edtEndTime"), QStringLiteral("23:59"));
    frmNewQSO->tmrStart->stop();

    Now = QDateTime(QDate(2024, 3, 2), QTime(0, 1, 0), Qt::UTC);
    frmNewQSO->tmrStartTimer();
    EXPECT_EQ(Text("edtDate"), QStringLiteral("2024-03-02"));
    EXPECT_EQ(Text("edtStartTime"), QStringLiteral("00:01"));
    // The full moment is kept, seconds included, though the field shows only 00:01.
    EXPECT_EQ(frmNewQSO->QSOStartUtc, Now);
}

TEST_F(TQsoTimersTest, DurationRunsAcrossMidnight)
{
    // Notes 23:59:30 as the start of the QSO; the end timer below measures from it, and 00:00:10
    // is 40 seconds later.
    frmNewQSO->tmrStartTimer();
    Now = QDateTime(QDate(2024, 3, 2), QTime(0, 0, 10), Qt::UTC);
    frmNewQSO->tmrEnd->start(); // its first tick comes at once
    auto *takes = Widget<QLabel>("lblQSOTakes");
    EXPECT_FALSE(takes->isHidden());
    EXPECT_EQ(takes->text(), QStringLiteral("QSO takes: 00hr 00min 40sec"));
    EXPECT_EQ(Text("edtEndTime"), QStringLiteral("00:00"));
    EXPECT_EQ(Text("edtStartTime"), QStringLiteral("23:59"));

    // Adds 3 h 3 min 7 s to the 40 seconds already passed, hence 47 seconds.
    Now = Now.addSecs(3 * 3600 + 3 * 60 + 7);
    frmNewQSO->tmrEndTimer();
    EXPECT_EQ(takes->text(), QStringLiteral("QSO takes: 03hr 03min 47sec"));
}

TEST_F(TQsoTimersTest, OfflineFreezesTheTimes)
{
    Widget<QCheckBox>("cbOffline")->setChecked(true);
    Widget<QLineEdit>("edtDate")->setText(QStringLiteral("2020-01-02"));
    Widget<QLineEdit>("edtStartTime")->setText(QStringLiteral("10:00"));
    Widget<QLineEdit>("edtEndTime")->setText(QStringLiteral("10:05"));
    auto *takes = Widget<QLabel>("lblQSOTakes");
    // A marker text: if a tick wrote the duration in spite of the offline state, it would be gone.
    takes->setText(QStringLiteral("before"));
    frmNewQSO->tmrStartTimer();
    frmNewQSO->tmrEndTimer();
    EXPECT_EQ(Text("edtDate"), QStringLiteral("2020-01-02"));
    EXPECT_EQ(Text("edtStartTime"), QStringLiteral("10:00"));
    EXPECT_EQ(Text("edtEndTime"), QStringLiteral("10:05"));
    EXPECT_EQ(takes->text(), QStringLiteral("before"));
    EXPECT_TRUE(takes->isHidden());
}

// The cycle takes one service per tick, in the order 0 to 3, and ends after the last. Only Club
// Log, number 1, has its switches on here.
TEST_F(TQsoTimersTest, SaveUploadsTheOneSwitchedOnServiceOnce)
{
    SwitchOn("ClUP");
    SwitchOn("ClUpOnline");
    frmNewQSO->StartUploadAllTimer();
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    Tick(2); // Zorvan: nothing; Club Log starts
    ASSERT_EQ(Uploads.Started.size(), 1u);
    // Not silent: a start after a save differs in this from those of the upload-to-all command.
    EXPECT_EQ(Uploads.Started[0], std::make_pair(1, false));

    // While its thread runs the cycle waits, and another save adds nothing.
    frmNewQSO->StartUploadAllTimer();
    Tick(5);
    // Already on the step after Club Log, but five ticks do not move it while the thread runs.
    EXPECT_EQ(frmNewQSO->UploadStep, 2);
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    Uploads.Running = false;
    // Steps 2 and 3 start nothing, and the cycle ends. The second request has not added another
    // round.
    Tick(2);
    EXPECT_FALSE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_EQ(frmNewQSO->UploadStep, 0);
    EXPECT_EQ(Uploads.Started.size(), 1u);
}

TEST_F(TQsoTimersTest, WithoutSwitchesTheCycleStartsNothing)
{
    frmNewQSO->StartUploadAllTimer();
    // One tick for each of the first three services; the fourth ends the cycle.
    Tick(3);
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    Tick();
    EXPECT_FALSE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_TRUE(Uploads.Started.empty());
}

TEST_F(TQsoTimersTest, UploadToAllWaitsForABusyThreadThenTriesEveryServiceInTurn)
{
    for (const char *key : {"ZoUP", "ClUP", "HrUP", "UdUP"})
        SwitchOn(key);
    Uploads.Running = true; // a thread of an earlier run
    Widget<QAction>("acUploadToAll")->trigger();
    EXPECT_TRUE(frmNewQSO->UploadForced);
    Tick(3);
    // Three ticks without progress: the busy thread holds back even the first service.
    EXPECT_EQ(frmNewQSO->UploadStep, 0);
    // A normal request while a forced cycle runs changes nothing.
    frmNewQSO->StartUploadAllTimer();
    // The normal request must not turn the running round into an ordinary one, or the later starts
    // would no longer be silent.
    EXPECT_TRUE(frmNewQSO->UploadForced);
    for (int service = 0; service < 4; ++service) {
        Uploads.Running = false;
        Tick(2); // the service starts; the next tick waits for it
    }
    const std::vector<std::pair<int, bool>> expected = {{0, true}, {1, true}, {2, true}, {3, true}};
    EXPECT_EQ(Uploads.Started, expected);
    EXPECT_FALSE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_FALSE(frmNewQSO->UploadForced);
}

TEST_F(TQsoTimersTest, UploadToAllSkipsServicesThatAreNotEnabled)
{
    SwitchOn("HrUP");
    frmNewQSO->acUploadToAllExecute();
    // The first two services end quietly, the third tick starts number 2 and the fourth waits for
    // its thread.
    Tick(4);
    Uploads.Running = false;
    Tick(4);
    const std::vector<std::pair<int, bool>> expected = {{2, true}};
    EXPECT_EQ(Uploads.Started, expected);
}
