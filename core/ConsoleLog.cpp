#include "core/ConsoleLog.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex ConsoleLock;
QByteArray LogFileName; // encoded; guarded by ConsoleLock
qint64 LogLimit = 0;    // 0: no size check

// The file emptied, as standard output and error.
bool PointOutputAt(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    return true;
}

void WriteOut(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

// With ConsoleLock held. The size is the file's own, so lines written
// past ConsoleWriteLine (streams, Qt's messages) count as well.
void MoveAsideWhenFull()
{
    struct stat st {};
    if (LogLimit <= 0 || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < LogLimit)
        return;
    std::fflush(stderr);
    const QByteArray older = LogFileName + ".1";
    if (::rename(LogFileName.constData(), older.constData()) == 0 && PointOutputAt(LogFileName)) {
        WriteOut("The console log reached " + QByteArray::number(LogLimit) + " bytes; the lines before are in "
                 + older + "\n");
        return;
    }
    // Never more than the limit: without a new file the output ends.
    WriteOut("The console log reached " + QByteArray::number(LogLimit)
             + " bytes and cannot be moved aside: console output stops here\n");
    LogLimit = 0;
    PointOutputAt("/dev/null");
}

} // namespace

void ConsoleWriteLine(const QString &line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(ConsoleLock);
    WriteOut(text);
    MoveAsideWhenFull();
}

bool StartConsoleLog(const QString &fileName, qint64 limit)
{
    std::lock_guard<std::mutex> lock(ConsoleLock);
    std::fflush(stdout);
    std::fflush(stderr);
    const QByteArray name = QFile::encodeName(fileName);
    if (name.isEmpty() || !PointOutputAt(name))
        return false;
    LogFileName = name;
    LogLimit = limit;
    return true;
}

void EndConsoleLog()
{
    std::lock_guard<std::mutex> lock(ConsoleLock);
    LogLimit = 0;
}
