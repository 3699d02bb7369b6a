/*
 * Hands out loopback TCP ports for tests and finds out who listens on one. The port functions bind
 * to port 0, let the kernel choose and read the choice back with getsockname; they differ in what
 * becomes of the socket, which is closed, put into listening state or held without listening. The
 * process checks read Linux's /proc: ChildListensOn picks this process's children and asks
 * ProcessListensOn about each, which matches listening sockets to open descriptors by inode.
 */
#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace {

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

} // namespace

uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr = LoopbackAddress(0);
    // Stays 0, the failure value, unless both calls below succeed.
    uint16_t port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool LoopbackPortAccepts(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Non-blocking with a bound: a full listen backlog drops the SYN, and a
    // blocking connect would then wait for the kernel's retransmit.
    const sockaddr_in addr = LoopbackAddress(port);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        // poll reports a failed connect as writable too, so SO_ERROR has to tell the two apart. No
        // answer within 500 ms counts as not accepting.
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        ok = ::poll(&p, 1, 500) == 1
             && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    ::close(fd);
    return ok;
}

int ListenOnLoopback(const char *owner, int extraFlags, int backlog, uint16_t &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | extraFlags, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        // Taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(std::string(owner) + ": cannot listen on 127.0.0.1: " + why);
    }
    // Written on success alone; the caller's variable is untouched when this throws.
    port = ntohs(addr.sin_port);
    return fd;
}

namespace {

// Inodes of the listening sockets on port in one of /proc/<pid>/net/tcp{,6}:
// "sl local_address rem_address st ... inode", the address as hex "IP:PORT".
void ListeningInodes(const QString &table, uint16_t port, QSet<QString> &inodes)
{
    QFile f(table);
    if (!f.open(QIODevice::ReadOnly))
        return;
    f.readLine(); // the heading
    while (!f.atEnd()) {
        // The columns are padded with blanks; simplified() reduces each run to one, so that the
        // cell numbers hold.
        const QStringList cells = QString::fromLatin1(f.readLine()).simplified().split(QLatin1Char(' '));
        if (cells.size() < 10 || cells.at(3) != QLatin1String("0A"))
            continue;
        bool ok = false;
        // "0100007F:1F90" gives "1F90", which is 8080. ok is tested after the conversion has set
        // it, and rules out a failed one, which yields 0.
        if (cells.at(1).section(QLatin1Char(':'), -1).toUInt(&ok, 16) == port && ok)
            inodes.insert(cells.at(9));
    }
}

} // namespace

// The net tables cover the whole network namespace of pid, not just its own sockets, so a match
// there shows merely that some process listens. The second step looks for one of those inodes
// among the descriptors of pid itself.
bool ProcessListensOn(pid_t pid, uint16_t port)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QSet<QString> inodes;
    for (const char *table : {"net/tcp", "net/tcp6"})
        ListeningInodes(proc + QLatin1String(table), port, inodes);
    if (inodes.isEmpty())
        return false;
    const QDir fds(proc + QStringLiteral("fd"));
    // The links point to names such as "socket:[12345]" that do not exist as files; QDir::System
    // is what makes QDir list such broken links.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        // readlink adds no terminating zero, so n is passed on as the length.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QString link = QString::fromLatin1(target, n); // "socket:[inode]"
        // "socket:[" has 8 characters, so "socket:[12345]" becomes "12345]" and then "12345".
        if (link.startsWith(QLatin1String("socket:[")) && inodes.contains(link.mid(8).chopped(1)))
            return true;
    }
    return false;
}

bool ChildListensOn(uint16_t port)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        // A process may end between the listing and this open; it is passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // Searching for the last bracket copes with a name like "a) b": "42 (a) b) S 7 ..." leaves
        // "S 7 ...", with the parent's pid at index 1.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toInt() == ::getpid() && ProcessListensOn(pid, port))
            return true;
    }
    return false;
}

TClosedLoopbackPort::TClosedLoopbackPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = LoopbackAddress(0);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here,
        // after errno has been saved.
        const std::string why = std::strerror(errno);
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot bind a port on 127.0.0.1: " + why);
    }
    port_ = ntohs(addr.sin_port);
}

// Gives the port back; from here on another program may bind it.
TClosedLoopbackPort::~TClosedLoopbackPort()
{
    ::close(fd_);
}
