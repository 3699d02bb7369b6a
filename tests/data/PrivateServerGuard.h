// The program leaves its private database server running on purpose; a test
// that starts one ends it with this guard. It ends every process whose
// command line names a watched data folder, so a server whose pid file was
// never written (or was removed) is found too.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/Requirement.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// The server programs a real start of the private server needs.
inline TRequirement PrivateServerInstalled()
{
    if (TChildProcess::FindProgram({QStringLiteral("mariadbd")}).isEmpty()
        || TChildProcess::FindProgram({QStringLiteral("mariadb-install-db")}).isEmpty())
        return TRequirement::Missing("mariadb-server is not installed (mariadbd, mariadb-install-db)");
    return TRequirement::Ready();
}

class TPrivateServerGuard
{
public:
    TPrivateServerGuard() = default;
    ~TPrivateServerGuard() { StopAll(); }
    TPrivateServerGuard(const TPrivateServerGuard &) = delete;
    TPrivateServerGuard &operator=(const TPrivateServerGuard &) = delete;

    void Watch(const QString &dataDir) { dirs_ << QDir::cleanPath(dataDir); }

    // A process that is gone or a zombie no longer runs.
    static bool ProcessRuns(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        return close < 0 || stat.mid(close + 2, 1) != "Z";
    }

    // The servers running on the watched folders.
    QList<qint64> Servers() const
    {
        QList<qint64> found;
        for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool ok = false;
            const qint64 pid = name.toLongLong(&ok);
            if (!ok || pid <= 1 || !ProcessRuns(pid))
                continue;
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &arg : f.readAll().split('\0')) {
                if (arg.startsWith("--datadir=")
                    && dirs_.contains(QDir::cleanPath(QFile::decodeName(arg.mid(int(qstrlen("--datadir=")))))))
                    found << pid;
            }
        }
        return found;
    }

    void StopAll()
    {
        for (const qint64 pid : Servers()) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            QDeadlineTimer deadline(10000);
            while (ProcessRuns(pid) && !deadline.hasExpired())
                QThread::msleep(10);
        }
    }

private:
    QStringList dirs_;
};
