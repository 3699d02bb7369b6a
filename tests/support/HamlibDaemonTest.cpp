#include "tests/support/HamlibDaemon.h"

#include "tests/support/LoopbackPort.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

namespace {

// Listens on 127.0.0.1:port in this process, with SO_REUSEADDR as servers
// bind; -1 when that fails.
int ListenOn(uint16_t port, bool reuseAddress = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0 && reuseAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

// The port the first start is given is taken before the daemon binds it:
// the start goes on with another port, and the listener found there is the
// daemon's own.
TEST(HamlibDaemon, PortTakenBeforeTheBindIsRetriedElsewhere)
{
    const QString rigctld = TChildProcess::FindProgram({QStringLiteral("rigctld")});
    HAVRIK_REQUIRE(rigctld.isEmpty() ? TRequirement::Missing("rigctld not installed (package libhamlib-utils)")
                                     : TRequirement::Ready());
    QTemporaryDir dir;
    TChildProcess daemon;
    std::vector<uint16_t> given;
    int thief = -1;
    uint16_t port = 0;
    const TRequirement started = StartOnFreeLoopbackPort(
        daemon, rigctld,
        [&](uint16_t p) {
            given.push_back(p);
            if (given.size() == 1)
                thief = ListenOn(p);
            return QStringList{QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(p)};
        },
        dir.filePath(QStringLiteral("log")), port);
    ASSERT_GE(thief, 0);
    ASSERT_TRUE(started.IsReady()) << started.message;
    ASSERT_GE(given.size(), 2u);
    EXPECT_EQ(port, given.back());
    EXPECT_NE(port, given.front());
    EXPECT_TRUE(ProcessListensOn(daemon.Pid(), port));
    EXPECT_FALSE(ProcessListensOn(daemon.Pid(), given.front()));
    EXPECT_TRUE(ProcessListensOn(::getpid(), given.front()));
    EXPECT_FALSE(AskLoopbackDaemon(port, "f\n").isEmpty());
    daemon.Kill();
    ::close(thief);
}

// A closed port refuses connections and cannot be taken by anyone else,
// not even by a server that binds with SO_REUSEADDR as the daemons do.
TEST(LoopbackPort, AClosedPortStaysClosedAndUntaken)
{
    const TClosedLoopbackPort closed;
    ASSERT_NE(closed.Port(), 0);
    EXPECT_FALSE(LoopbackPortAccepts(closed.Port()));
    const int taker = ListenOn(closed.Port(), true);
    if (taker >= 0)
        ::close(taker);
    EXPECT_LT(taker, 0);
    EXPECT_FALSE(ProcessListensOn(::getpid(), closed.Port()));
}
