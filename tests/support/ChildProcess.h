// An outside program started by a fixture (database server, hamlib daemon).
// Plain fork/exec instead of QProcess: fixtures start and stop these from any
// thread and at program exit, where no Qt event loop or QCoreApplication may
// be around.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

class TChildProcess
{
public:
    TChildProcess() = default;
    ~TChildProcess(); // kills the program's process group
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // Starts program with args in its own process group; stdout and stderr go
    // to logFile (appended). False with *error set when exec fails.
    bool Start(const QString &program, const QStringList &args, const QString &logFile,
               QString *error);

    bool IsRunning();
    // Exit code once the program has ended (128 + signal when killed), -1
    // while it runs or when it was never started.
    int ExitCode() const { return exitCode_; }
    // Waits at most timeoutMs for the end; the exit code, or -1 on timeout.
    int WaitForExit(int timeoutMs);
    // SIGTERM to the group, at most timeoutMs to end, then SIGKILL.
    void Terminate(int timeoutMs);
    // SIGKILL to the whole group (a script's children too), then reaps.
    void Kill();

    pid_t Pid() const { return pid_; }

    // The first of names found in PATH or in the sbin and libexec folders
    // (PATH often lacks /usr/sbin, where mariadbd lives); empty when none.
    static QString FindProgram(const QStringList &names);

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    int exitCode_ = -1;
};
