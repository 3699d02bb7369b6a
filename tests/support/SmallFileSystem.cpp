/*
 * Mounts a tmpfs of the given size in the constructor and detaches it in the destructor; mounted_
 * decides whether there is anything to detach or remount. Fill and Free work through one hidden
 * file inside the mount, and FreeBytes asks the kernel instead of keeping a count. A constructor
 * that fails throws nothing and leaves its reason in error_.
 */
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString Filler(const QString &folder)
{
    return folder + QStringLiteral("/.filler");
}

} // namespace

TSmallFileSystem::TSmallFileSystem(const QString &folder, qint64 bytes)
    : folder_(QDir::cleanPath(folder))
{
    if (!QDir().mkpath(folder_)) {
        error_ = QStringLiteral("cannot create ") + folder_;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("havrik-test", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

TSmallFileSystem::~TSmallFileSystem()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void TSmallFileSystem::Fill()
{
    // Appending lets a second Fill keep the filler it finds and take only the room freed since.
    const int fd = ::open(QFile::encodeName(Filler(folder_)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    // Big pieces first, then ever smaller ones down to a single byte.
    std::vector<char> block(1 << 20, 'x');
    // A failed or short write moves on to half the size: 1048576, 524288 and so on to 1, where 1 /
    // 2 = 0 ends the loop.
    for (size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == ssize_t(size)) {
        }
    ::close(fd);
}

void TSmallFileSystem::Free()
{
    QFile::remove(Filler(folder_));
}

qint64 TSmallFileSystem::FreeBytes() const
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder_).constData(), &st) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 16 blocks of 4096 give 65536.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool TSmallFileSystem::SetReadOnly(bool readOnly)
{
    if (!mounted_)
        return false;
    // A remount sets these flags anew, so nosuid and nodev are repeated; with no options passed,
    // the size stays as it was.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    return ::mount("havrik-test", QFile::encodeName(folder_).constData(), "tmpfs", flags, nullptr) == 0;
}
