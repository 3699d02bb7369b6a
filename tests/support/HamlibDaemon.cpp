#include "tests/support/HamlibDaemon.h"

#include "tests/support/LoopbackPort.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace {

constexpr int kReadyTimeoutMs = 10000;
constexpr int kAttempts = 3;

QString ReadLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

} // namespace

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
    return QDir(dir_.path()).filePath(QStringLiteral("daemon.log"));
}

TRequirement THamlibDaemon::Start()
{
    Stop();
    const QString name = kind_ == Kind::Rig ? QStringLiteral("rigctld") : QStringLiteral("rotctld");
    const QString program = TChildProcess::FindProgram({name});
    if (program.isEmpty())
        return TRequirement::Missing(name.toStdString()
                                     + " not installed (package libhamlib-utils, installed by "
                                       "scripts/setup)");
    if (!dir_.isValid())
        return TRequirement::Failed("cannot create a temporary folder for " + name.toStdString());

    std::string lastError;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ == 0)
            return TRequirement::Failed("no free loopback port for " + name.toStdString());
        QStringList args = {QStringLiteral("-m"), QString::number(model_)};
        args << extraArgs_;
        args << QStringLiteral("-T") << Host() << QStringLiteral("-t") << QString::number(port_);
        QFile::remove(LogFile());
        QString error;
        if (!process_.Start(program, args, LogFile(), &error))
            return TRequirement::Failed(name.toStdString() + ": " + error.toStdString());

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
        while (process_.IsRunning() && !LoopbackPortAccepts(port_)
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (process_.IsRunning() && LoopbackPortAccepts(port_)) {
            // Another test program may have taken the port between the check
            // and the bind: then what accepted is not ours, and the daemon
            // ends at once on its failed bind.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (process_.IsRunning())
                return TRequirement::Ready();
        }

        // Ended early: most likely the port was taken between the check and
        // the bind; try another one. A hang past the deadline is not retried.
        const bool ended = !process_.IsRunning();
        process_.Kill();
        lastError = QStringLiteral("%1 %2 on port %3: %4")
                        .arg(name, ended ? QStringLiteral("ended (exit %1)").arg(process_.ExitCode())
                                         : QStringLiteral("did not listen within %1 ms").arg(kReadyTimeoutMs))
                        .arg(port_)
                        .arg(ReadLog(LogFile()))
                        .toStdString();
        if (!ended)
            break;
    }
    port_ = 0;
    return TRequirement::Failed(lastError);
}

void THamlibDaemon::Stop()
{
    // The dummy models hold no state worth a clean shutdown.
    process_.Kill();
}

bool THamlibDaemon::IsRunning()
{
    return process_.IsRunning();
}
