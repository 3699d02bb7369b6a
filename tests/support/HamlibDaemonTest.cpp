#include "tests/support/HamlibDaemon.h"

#include "tests/support/LoopbackPort.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// Sends one command and collects the answer's first lines, with a deadline.
QStringList Ask(const THamlibDaemon &d, const QByteArray &command, int lines)
{
    QTcpSocket s;
    s.connectToHost(d.Host(), d.Port());
    if (!s.waitForConnected(5000))
        return {"connect failed: " + s.errorString()};
    s.write(command + "\n");
    QStringList answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answer.size() < lines && std::chrono::steady_clock::now() < deadline) {
        if (!s.canReadLine() && !s.waitForReadyRead(500))
            continue;
        while (answer.size() < lines && s.canReadLine())
            answer << QString::fromLatin1(s.readLine()).trimmed();
    }
    return answer;
}

} // namespace

TEST(HamlibDaemon, DummyDaemonsAnswerAndStop)
{
    struct TCase
    {
        THamlibDaemon::Kind kind;
        const char *command;
        int lines; // numbers expected: frequency; azimuth and elevation
    };
    const TCase cases[] = {
        {THamlibDaemon::Kind::Rig, "f", 1},
        {THamlibDaemon::Kind::Rotator, "p", 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.command);
        THamlibDaemon daemon(c.kind);
        HAVRIK_REQUIRE(daemon.Start());
        const QStringList answer = Ask(daemon, c.command, c.lines);
        ASSERT_EQ(answer.size(), c.lines) << answer.join(" | ").toStdString();
        for (const QString &line : answer) {
            bool ok = false;
            line.toDouble(&ok);
            EXPECT_TRUE(ok) << "not a number: " << line.toStdString();
        }
        const uint16_t port = daemon.Port();
        daemon.Stop();
        EXPECT_FALSE(daemon.IsRunning());
        EXPECT_FALSE(LoopbackPortAccepts(port));
    }
}
