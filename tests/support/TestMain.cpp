// Shared main of every test program: offscreen Qt before anything else, so
// that test discovery at build time works without a display.
#include "tests/support/ChildMain.h"
#include "tests/support/MariaDbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler gDefaultHandler = nullptr;

// The offscreen platform says this at every window shown: thousands of lines
// that bury a failing test's own message in a CI log.
void DropPlatformChatter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (gDefaultHandler)
        gDefaultHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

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
    gDefaultHandler = qInstallMessageHandler(DropPlatformChatter);
    QApplication app(argc, argv);
    // A child process a test started to kill it at a moment of its choosing.
    if (const std::optional<int> child = RunChildMainIfAsked())
        return *child;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TSupportEnvironment);
    return RUN_ALL_TESTS();
}
