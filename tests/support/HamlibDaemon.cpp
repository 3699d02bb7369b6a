/*
 * Starts a network daemon on a loopback port, confirms that this very process listens there, and
 * sends it questions. THamlibDaemon::Start finds the program and builds its arguments, then leaves
 * the choice of port, the retries and the wait to StartOnFreeLoopbackPort. A failed attempt is
 * killed and described with the daemon's own log, which is what the returned requirement carries.
 * AskLoopbackDaemon works apart from the class and needs just a port number.
 */
#include "tests/support/HamlibDaemon.h"

#include "tests/support/LoopbackPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Applies to each attempt, not to the whole start.
constexpr int kReadyTimeoutMs = 10000;
constexpr int kAttempts = 5;

using TClock = std::chrono::steady_clock;

// Yields an empty string when the log cannot be opened, so a failure message can still be built.
QString ReadLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

void PollPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

TRequirement StartOnFreeLoopbackPort(TChildProcess &process, const QString &program,
                                     const std::function<QStringList(uint16_t port)> &arguments,
                                     const QString &logFile, uint16_t &port)
{
    const std::string name = QFileInfo(program).fileName().toStdString();
    std::string lastError;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The port is free just at this moment, so each attempt picks one anew and calls arguments
        // again with it.
        port = FreeLoopbackPort();
        if (port == 0)
            return TRequirement::Failed("no free loopback port for " + name);
        // Start appends to the log; removing it keeps the output of earlier attempts out of this
        // attempt's message.
        QFile::remove(logFile);
        QString error;
        if (!process.Start(program, arguments(port), logFile, &error))
            return TRequirement::Failed(name + ": " + error.toStdString());

        const auto deadline = TClock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
        bool taken = false;
        while (process.IsRunning() && TClock::now() < deadline) {
            // Checks the owner of the listening socket by pid. A successful connect alone would
            // also accept a stranger's server as the daemon.
            if (ProcessListensOn(process.Pid(), port))
                return TRequirement::Ready();
            // Someone else listens there: our daemon's bind fails or has.
            if (LoopbackPortAccepts(port) && !ProcessListensOn(process.Pid(), port)) {
                // The owner is checked a second time after the connect because the daemon may have
                // begun to listen since the first check; that case must not count as taken.
                taken = true;
                break;
            }
            PollPause();
        }
        // Read before Kill, after which the process would have ended in either case and a hang
        // would look like an early exit.
        const bool ended = !process.IsRunning();
        process.Kill();
        lastError = QStringLiteral("%1 on port %2: %3; %4")
                        .arg(QString::fromStdString(name))
                        .arg(port)
                        .arg(taken   ? QStringLiteral("the port was taken by another program")
                             : ended ? QStringLiteral("ended (exit %1)").arg(process.ExitCode())
                                     : QStringLiteral("did not listen within %1 ms").arg(kReadyTimeoutMs))
                        .arg(ReadLog(logFile))
                        .toStdString();
        // A daemon that hangs without listening is not helped by a new port.
        if (!ended && !taken)
            break;
    }
    // A failed search leaves 0 rather than the number of the last port tried.
    port = 0;
    return TRequirement::Failed(lastError);
}

QByteArray AskLoopbackDaemon(uint16_t port, const QByteArray &question, int timeoutMs)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    // Never below 0, because Qt's wait functions take a negative time as no limit. With 300 ms
    // left, the connect below waits min(300, 1000) = 300 ms.
    auto left = [&] {
        return int(std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count()));
    };
    while (left() > 0) {
        // Each round uses a new socket and sends the question again, so the daemon may receive it
        // more than once. Ask something that can be repeated without harm.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(std::min(left(), 1000))) {
            socket.write(question);
            while (!socket.canReadLine() && left() > 0 && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForReadyRead(std::min(left(), 500));
            if (socket.canReadLine()) {
                const QByteArray line = socket.readLine().trimmed();
                // A blank line does not count as an answer; the next round asks again.
                if (!line.isEmpty())
                    return line;
            }
        }
        PollPause();
    }
    return QByteArray();
}

THamlibDaemon::THamlibDaemon(Kind kind, int model, QStringList extraArgs)
    : kind_(kind), model_(model), extraArgs_(std::move(extraArgs))
{
}

THamlibDaemon::~THamlibDaemon()
{
    Stop();
}

QString THamlibDaemon::LogFile() const
{
    // The log lies in the object's temporary folder and is removed with it, so read it while the
    // object exists.
    return QDir(dir_.path()).filePath(QStringLiteral("daemon.log"));
}

TRequirement THamlibDaemon::Start()
{
    // Lets Start be called again on a running daemon. The new one may get another port, so read
    // Port() afresh.
    Stop();
    const QString name = kind_ == Kind::Rig ? QStringLiteral("rigctld") : QStringLiteral("rotctld");
    const QString program = TChildProcess::FindProgram({name});
    if (program.isEmpty())
        return TRequirement::Missing(name.toStdString()
                                     + " not installed (package libhamlib-utils, installed by "
                                       "scripts/setup)");
    if (!dir_.isValid())
        return TRequirement::Failed("cannot create a temporary folder for " + name.toStdString());
    return StartOnFreeLoopbackPort(
        process_, program,
        [this](uint16_t port) {
            QStringList args = {QStringLiteral("-m"), QString::number(model_)};
            args << extraArgs_;
            args << QStringLiteral("-T") << Host() << QStringLiteral("-t") << QString::number(port);
            return args;
        },
        LogFile(), port_);
}

// Leaves port_ unchanged, so IsRunning and not Port tells whether the daemon is up.
void THamlibDaemon::Stop()
{
    // The dummy models hold no state worth a clean shutdown.
    process_.Kill();
}

bool THamlibDaemon::IsRunning()
{
    return process_.IsRunning();
}
