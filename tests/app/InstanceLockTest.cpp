// One running copy per configuration folder, against a real second process.
#include "app/InstanceLock.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempConfigDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The process id written in the lock file, or -1 while there is none.
qint64 LockOwner(const QString &folder)
{
    QFile file(folder + QStringLiteral("havrik.lock"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&ok);
    return ok ? pid : -1;
}

} // namespace

TEST(InstanceLockTest, ASecondCopyIsRefusedUntilTheFirstIsKilled)
{
    TTempConfigDir config;
    const QString folder = config.ConfigDir();
    {
        // A first start: the lock makes the folder, private to the user.
        TInstanceLock made(folder);
        EXPECT_TRUE(made.Held());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        QFile login(folder + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.write("[Login]\nBackend=sqlite\n");
    }
    TChildProcess first;
    QString error;
    ASSERT_TRUE(first.Start(QStringLiteral(HAVRIK_BINARY), {}, config.Root() + QStringLiteral("/first.log"), &error))
        << error.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (LockOwner(folder) != first.Pid() && first.IsRunning() && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_EQ(LockOwner(folder), first.Pid()) << "the first copy never took the folder";

    TMessageDlgRecorder boxes;
    {
        TInstanceLock second(folder);
        EXPECT_TRUE(second.HeldByOther());
        EXPECT_FALSE(second.Held());
        EXPECT_FALSE(CheckSingleCopy(second));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.Last().Text, QStringLiteral("HAVRIK is already running with this configuration folder."));
    }
    EXPECT_EQ(LockOwner(folder), first.Pid()); // the refused copy left the lock alone

    // A killed copy leaves its lock file behind; it does not lock out the next.
    first.Kill();
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("havrik.lock")));
    TInstanceLock next(folder);
    EXPECT_FALSE(next.HeldByOther());
    EXPECT_TRUE(next.Held());
    EXPECT_TRUE(CheckSingleCopy(next));
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(LockOwner(folder), QCoreApplication::applicationPid());
}

// A folder where no lock file can be written (here a full disk) refuses
// nobody: that copy runs unlocked.
TEST(InstanceLockTest, AFolderThatTakesNoLockFileRefusesNobody)
{
    TTempConfigDir config;
    TSmallFileSystem fs(config.ConfigDir(), 64 * 1024);
    HAVRIK_REQUIRE_MOUNTED(fs);
    fs.Fill();
    TInstanceLock lock(config.ConfigDir());
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HeldByOther());
    TMessageDlgRecorder boxes;
    EXPECT_TRUE(CheckSingleCopy(lock));
    EXPECT_TRUE(boxes.Calls().empty());
}
