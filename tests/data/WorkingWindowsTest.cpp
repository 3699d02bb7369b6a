// The working window's reload of the QSO list, and the shared progress
// window.
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/frmProgress.h"
#include "data/frmWorking.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/support/TempConfigDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Holds a data module on a new SQLite log with five QSOs, whose ids run from 1 to 5 in the order
// of insertion, and counts what the window reports through its static callbacks. Config is
// declared before Dm, so the folder outlives the module.
class WorkingWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString home = Config.MakeConfigDir();
        QFile login(home + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        // The file has to be complete before TdmData is built, since the constructor takes the
        // engine from Backend.
        login.write("[Login]\nBackend=sqlite\n");
        login.close();
        Quiet([&] {
            Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
            Dm->PrepareCommonDatabase();
            Dm->OpenLog(1);
        });
        for (const char *call : {"DL1ABC", "K1XYZ", "OK2QQ", "JA1AA", "G4AAA"}) {
            Dm->Q->SetSQL(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode) "
                                         "VALUES ('2026-12-21', '10:00', '%1', 14.025, 'CW')")
                              .arg(QLatin1String(call)));
            Dm->Q->ExecSQL();
        }
        Dm->trQ->Commit();
        // The list gets its statement but stays closed, because opening it is the window's work.
        Dm->qHAVRIK->SetSQL(QStringLiteral("SELECT id_havrik_main, callsign FROM havrik_main ORDER BY id_havrik_main"));
        // Both callbacks are static and capture this fixture, so TearDown must clear them before
        // the fixture is gone.
        TfrmWorking::ListReloaded = [this](int id) { Reloaded.push_back(id); };
        TfrmWorking::RefreshAll = [this] { ++Refreshes; };
    }
    void TearDown() override
    {
        TfrmWorking::ListReloaded = nullptr;
        TfrmWorking::RefreshAll = nullptr;
        TdmData::WorkingWindow = nullptr;
        Quiet([&] { Dm.reset(); });
    }
    // Hides the console output of the module's start and shutdown. Google Test allows one stdout
    // capture at a time, so the work passed in must not start another.
    static void Quiet(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        work();
        ::testing::internal::GetCapturedStdout();
    }
    QString CurrentId() const
    {
        // The end is tested first, as there is no row to read an id from once a search has run
        // past the last QSO.
        return Dm->qHAVRIK->Eof() ? QStringLiteral("after last")
                                  : Dm->qHAVRIK->FieldByName(QStringLiteral("id_havrik_main"))->AsString();
    }

    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
    std::vector<int> Reloaded;
    int Refreshes = 0;
};

TEST_F(WorkingWindowTest, ReloadPutsTheListOnTheQso)
{
    // Id 3 is found in the list, 0 names no QSO and leaves the list on its first row, and 99 is
    // not there, so the list ends after the last row.
    const std::pair<int, const char *> cases[] = {{3, "3"}, {0, "1"}, {99, "after last"}};
    for (const auto &[id, expected] : cases) {
        Dm->qHAVRIK->Close();
        Reloaded.clear();
        Refreshes = 0;
        TfrmWorking window;
        window.QsoId = id;
        window.show();
        // The timer's handler is called directly, so the test does not have to wait for the timer.
        window.tmrWorkingTimer();
        EXPECT_TRUE(Dm->qHAVRIK->Active()) << id;
        EXPECT_EQ(CurrentId(), QLatin1String(expected)) << id;
        EXPECT_EQ(Reloaded, std::vector<int>{id});
        EXPECT_EQ(Refreshes, 1) << id;
        EXPECT_FALSE(window.isVisible()) << id;
    }
}

TEST_F(WorkingWindowTest, DataModuleShowsItAndAFailedReloadStillRefreshes)
{
    TfrmWorking::InstallWorkingWindow();
    Dm->qHAVRIK->Open(); // a reload closes the list first
    Dm->RunWorkingWindow(4);
    EXPECT_EQ(CurrentId(), QStringLiteral("4"));
    EXPECT_EQ(Reloaded, std::vector<int>{4});
    EXPECT_EQ(Refreshes, 1);

    Dm->qHAVRIK->Close();
    Dm->qHAVRIK->SetSQL(QStringLiteral("SELECT id_havrik_main FROM no_such_table"));
    TMessageDlgRecorder boxes;
    Dm->RunWorkingWindow(4);
    EXPECT_EQ(Refreshes, 2);
    // ListReloaded is left out when the reload fails, so the count stays at the one from the first
    // run, while RefreshAll has been called a second time.
    EXPECT_EQ(Reloaded.size(), 1u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error ..."));
    EXPECT_TRUE(boxes.Last().Text.contains(QLatin1String("no_such_table")));
}

TEST(ProgressWindowTest, StepsStayWithinTheBarAndLetEventsRun)
{
    TfrmProgress progress;
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Progress"));
    auto *bar = progress.findChild<QProgressBar *>(QStringLiteral("p"));
    ASSERT_NE(bar, nullptr);
    progress.show();

    // A range of zero is the special case: a QProgressBar with minimum and maximum both 0 shows
    // the busy indicator, and a step of 1 must not move the position past 0.
    progress.DoInit(0, 1);
    progress.DoStep(QStringLiteral("Downloading"));
    EXPECT_EQ(progress.InfoText(), QStringLiteral("Downloading"));
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_NE(bar->maximum(), 0); // not Qt's busy indicator

    // With steps of 2 the three calls would reach 2, 4 and 6, and the last one is held at the
    // maximum of 5.
    progress.DoInit(5, 2);
    EXPECT_EQ(bar->maximum(), 5);
    bool ran = false;
    // A queued call waits for the event loop, so the flag can only be set if DoStep itself
    // processes events.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    progress.DoStep(QStringLiteral("a"));
    EXPECT_TRUE(ran); // a pending event ran during the step
    progress.DoStep(QStringLiteral("b"));
    progress.DoStep(QStringLiteral("c"));
    EXPECT_EQ(bar->value(), 5);
    progress.DoPos(1);
    EXPECT_EQ(bar->value(), 1);
    progress.DoPos(9);
    EXPECT_EQ(bar->value(), 5);
}

} // namespace
