// The console log's size limit, on this test program's own standard output
// and error: both are pointed at a temporary file and put back before any
// result is checked.
#include "core/ConsoleLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TSavedOutput
{
public:
    TSavedOutput() : Out(::dup(STDOUT_FILENO)), Err(::dup(STDERR_FILENO)) {}
    ~TSavedOutput() { Restore(); }
    void Restore()
    {
        if (Out < 0)
            return;
        EndConsoleLog();
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(Out, STDOUT_FILENO);
        ::dup2(Err, STDERR_FILENO);
        ::close(Out);
        ::close(Err);
        Out = Err = -1;
    }

private:
    int Out, Err;
};

TEST(ConsoleLog, AFullLogIsMovedAsideSoAFloodKeepsAtMostTwiceTheLimit)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("havrik-console.log"));
    const qint64 limit = 4096;
    const QString line = QStringLiteral("x").repeated(99); // 100 bytes with its line end
    {
        TSavedOutput saved;
        if (!StartConsoleLog(log, limit)) {
            saved.Restore();
            FAIL() << "no console log";
        }
        for (int i = 0; i < 1000; ++i) {
            // Other writers count too: their bytes are the file's.
            if (i % 10 == 0)
                std::fputs("from a stream\n", stdout);
            ConsoleWriteLine(line.left(90) + QString::asprintf("%08d", i));
        }
        saved.Restore();
    }
    const QByteArray current = ReadAll(log);
    const QByteArray older = ReadAll(log + QStringLiteral(".1"));
    // Moved at the first line that ends at or past the limit.
    EXPECT_LE(current.size(), limit + 200);
    EXPECT_GE(older.size(), limit);
    EXPECT_LE(older.size(), limit + 200);
    EXPECT_TRUE(current.startsWith("The console log reached 4096 bytes; the lines before are in "
                                   + QFile::encodeName(log) + ".1\n"))
        << current.left(200).toStdString();
    EXPECT_TRUE(current.endsWith("00000999\n"));
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".2")));
    EXPECT_EQ(QFile::permissions(log) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(ConsoleLog, WithoutAWritableFileNothingChanges)
{
    QTemporaryDir dir;
    EXPECT_FALSE(StartConsoleLog(dir.filePath(QStringLiteral("missing/havrik-console.log"))));
    EXPECT_FALSE(StartConsoleLog(QString()));
}

} // namespace
