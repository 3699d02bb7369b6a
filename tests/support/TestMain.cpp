// Shared main of every test program: offscreen Qt before anything else, so
// that test discovery at build time works without a display.
#include "tests/support/ChildMain.h"
#include "tests/support/MariaDbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Stops the shared fixtures while the program is still whole (gtest output,
// QApplication), rather than in atexit handlers.
class TSupportEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { TMariaDbServer::StopShared(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // A child process a test started to kill it at a moment of its choosing.
    if (const std::optional<int> child = RunChildMainIfAsked())
        return *child;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TSupportEnvironment);
    return RUN_ALL_TESTS();
}
