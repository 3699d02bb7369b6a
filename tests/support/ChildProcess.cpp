/*
 * Runs one program at a time in its own process group, with its output appended to a log file.
 * Start forks and waits until the exec has succeeded or failed. From then on a positive pid_ means
 * a child not yet collected; Reap alone fetches its exit status and clears pid_, and the waiting
 * and killing methods are built on it.
 */
#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TChildProcess::~TChildProcess()
{
    Kill();
}

bool TChildProcess::Start(const QString &program, const QStringList &args,
                          const QString &logFile, QString *error)
{
    // An object holds one child, so a previous one is ended and collected first.
    Kill();
    exitCode_ = -1;

    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed in a threaded program.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    // argv points into storage, which must stay unchanged until the exec.
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // The descriptor itself closes on exec, while the copies dup2 makes for output and errors stay
    // open.
    const int logFd = ::open(QFile::encodeName(logFile).constData(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(logFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Reports a failed exec back to the parent; closed by a successful exec.
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(logFd);
        *error = QStringLiteral("pipe failed");
        return false;
    }
    // Only the main thread lives as long as the test program, so only there
    // may the child be tied to its parent's end: then a crashed or killed test
    // program leaves no server behind.
    const bool tieToParent = ::syscall(SYS_gettid) == ::getpid();
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(logFd);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        *error = QStringLiteral("fork failed");
        return false;
    }
    // The child leads a new process group, so that a signal to -pid_ also reaches the processes it
    // starts.
    if (pid == 0) {
        ::setpgid(0, 0);
        if (tieToParent) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have ended before prctl took effect, and then no signal would come. A
            // changed parent id shows this.
            if (::getppid() != parent)
                ::_exit(127);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        // Reached when execv failed. errno is saved before write can change it.
        const int e = errno;
        [[maybe_unused]] ssize_t n = ::write(errPipe[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(logFd);
    ::close(errPipe[1]);
    // The parent's write end is closed by now, so read returns 0 once a successful exec closes the
    // child's. A failed exec delivers the whole int instead.
    int childErrno = 0;
    ssize_t n;
    do
        n = ::read(errPipe[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    ::close(errPipe[0]);
    // Set before the check below, because Reap needs it to collect a child whose exec failed.
    pid_ = pid;
    if (n == sizeof childErrno) {
        Reap(true);
        *error = QStringLiteral("cannot run %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(childErrno)));
        return false;
    }
    return true;
}

bool TChildProcess::Reap(bool block)
{
    // True means that no child is left, which includes never having had one.
    if (pid_ <= 0)
        return true;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero comes back with WNOHANG alone: the child is still running.
    if (r == 0)
        return false;
    // An exit with 3 gives 3, an end by SIGKILL (9) gives 128 + 9 = 137. If waitpid failed,
    // exitCode_ keeps its old value.
    if (r == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Cleared at once, since the system may give a collected pid to another process.
    pid_ = -1;
    return true;
}

bool TChildProcess::IsRunning()
{
    // Also collects a child that has ended, so exitCode_ is valid once this turns false.
    return pid_ > 0 && !Reap(false);
}

int TChildProcess::WaitForExit(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsRunning()) {
        // Checked after IsRunning, so a timeout of 0 still notices a child that has ended. -1
        // stands for the timeout, and also for an object that was never started.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitCode_;
}

void TChildProcess::Terminate(int timeoutMs)
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    // Kill follows if the child has not ended within the time given.
    if (WaitForExit(timeoutMs) < 0)
        Kill();
}

void TChildProcess::Kill()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    // Blocks until the child is collected, so no zombie remains and exitCode_ is set on return.
    Reap(true);
}

QString TChildProcess::FindProgram(const QStringList &names)
{
    QStringList dirs = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    dirs << QStringLiteral("/usr/local/sbin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin")
         << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin") << QStringLiteral("/usr/libexec");
    // Names go before folders: the first name found anywhere beats the second name in the first
    // PATH folder. PATH is searched ahead of the fixed folders.
    for (const QString &name : names) {
        for (const QString &dir : dirs) {
            const QFileInfo fi(QDir(dir).filePath(name));
            if (fi.isFile() && fi.isExecutable())
                return fi.absoluteFilePath();
        }
    }
    return {};
}
