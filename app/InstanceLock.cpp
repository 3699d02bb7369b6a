#include "app/InstanceLock.h"

#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFileInfo>

TInstanceLock::TInstanceLock(const QString &configFolder)
    : FLock(QDir(configFolder).filePath(QStringLiteral("havrik.lock")))
{
    // Only a lock whose process is gone counts as stale, never one that is
    // merely old: a copy may run for weeks.
    FLock.setStaleLockTime(0);
    // This may be the first thing of a first start to make the folder: it
    // is made private, whatever the umask is at this point.
    const QString folder = QDir::cleanPath(configFolder);
    QDir().mkpath(QFileInfo(folder).path());
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!FLock.tryLock(0))
        FHeldByOther = FLock.error() == QLockFile::LockFailedError;
}

bool CheckSingleCopy(const TInstanceLock &lock)
{
    if (!lock.HeldByOther())
        return true;
    MessageDlg(QStringLiteral("Error"), QString::fromLatin1(cAlreadyRunning), mtError, mbOK);
    return false;
}
