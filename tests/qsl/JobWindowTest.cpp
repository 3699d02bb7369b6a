/*
 * Checks when the import window starts a job, refuses to close and closes by itself. WaitFor pumps
 * events until a condition holds, because the window starts its job from the event loop. The
 * report test acts on the window from inside the running import, through a hook that the import
 * thread calls before a batch.
 */
#include "tests/qsl/QslImportFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

namespace {

class TJobWindowTest : public TQslImportTest
{
};

// Events run until done says so or five seconds pass.
bool WaitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST_P(TJobWindowTest, UnknownJobLeavesTheWindowOpenWithNothingRun)
{
    for (int job : {11, -1}) {
        // Both numbers name no job. The second activation checks that the window does not try
        // again.
        TfrmImportProgress window;
        window.ImportType = job;
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.JobStarted(); })) << job;
        EXPECT_TRUE(window.isVisible()) << job;
        EXPECT_FALSE(window.tmrImport->isActive()) << job;
        window.FormActivate();
        EXPECT_TRUE(window.isVisible()) << job;
        window.close();
        EXPECT_FALSE(window.isVisible()) << job;
    }
}

// While the report thread runs, the window is activated again, closed by
// its system menu and by Escape: nothing starts twice, the window stays,
// and the thread finishes its import and closes it.
TEST_P(TJobWindowTest, ReportThreadIsStartedOnceAndOnlyItClosesTheWindow)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    int batches = 0;
    bool stayed = false;
    TQslImportThread::BeforeMatchBatch = [&](int) {
        ++batches;
        // The blocking call holds the import thread until the window's thread has run all of this,
        // so the import cannot finish meanwhile and stayed is written before it goes on.
        QMetaObject::invokeMethod(
            Window.get(),
            [&] {
                Window->FormActivate();
                QEvent activation(QEvent::ActivationChange);
                QCoreApplication::sendEvent(Window.get(), &activation);
                Window->tmrImportTimer();
                Window->close();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(Window.get(), &escape);
                stayed = Window->isVisible() && Window->ReportThreadRunning();
            },
            Qt::BlockingQueuedConnection);
    };
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(batches, 1);
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->result(), int(QDialog::Accepted));
    EXPECT_EQ(Rows(S("SELECT lotw_qslr FROM havrik_main")).value(0), S("L"));
}

TEST(JobWindowDebugMode, FollowsTheLevelAndBitTwoOfANegativeLevel)
{
    // Negative levels follow the bit of value 2 in the magnitude: 3 is binary 11, on; 4 is 100,
    // off. A plain level & 2 would turn -1 on and -3 off.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {5, true}, {-1, false}, {-2, true},
                                          {-3, true}, {-4, false}, {-6, true}};
    for (const auto &[level, on] : cases)
        EXPECT_EQ(TfrmImportProgress::DebugModeForLevel(level), on) << level;
}

INSTANTIATE_TEST_SUITE_P(Engines, TJobWindowTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

} // namespace
