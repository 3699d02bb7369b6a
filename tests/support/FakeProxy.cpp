/*
 * Accepts HTTP connections on a worker thread, reads and records each request head, then answers
 * it or relays bytes between the client and a local port. The constructor opens the listening
 * socket and a wake-up eventfd before it starts Run, which hands one socket after another to
 * Serve. The test's threads and the worker share status_, connections_ and requests_, guarded by
 * mutex_. The destructor signals the eventfd, which the poll calls also watch, so that the thread
 * can be joined before the descriptors are closed.
 */
#include "tests/support/FakeProxy.h"
#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Limits a single wait, not a whole connection: a tunnel that stays silent both ways for this long
// is ended too.
constexpr int kIoTimeoutMs = 10000;

// Waits for fd (and not the wake-up descriptor); false on time-out or wake.
bool WaitIn(int fd, int wakeFd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r;
    do
        r = ::poll(fds, 2, kIoTimeoutMs);
    while (r < 0 && errno == EINTR);
    // A wake-up wins even when fd has data. A hang-up or error on fd counts as ready, and the recv
    // that follows reports it.
    return r > 0 && fds[1].revents == 0;
}

bool SendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // send may accept just part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

TFakeProxy::TFakeProxy()
{
    listenFd_ = ListenOnLoopback("TFakeProxy", 0, 16, port_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The destructor does not run when a constructor throws, so the listening socket has to be
    // closed here.
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error("TFakeProxy: eventfd failed");
    }
    // Started last, because Run uses both descriptors at once.
    thread_ = std::thread([this] { Run(); });
}

TFakeProxy::~TFakeProxy()
{
    // An eventfd takes writes of eight bytes. Nobody reads the counter back, so it stays readable
    // and ends a wait in Serve as well as the next one in Run.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void TFakeProxy::SetStatus(int status)
{
    std::lock_guard lock(mutex_);
    status_ = status;
}

QList<TFakeProxy::TRequest> TFakeProxy::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Run counts a connection before Serve reads from it, so this can be higher than the number of
// recorded requests.
int TFakeProxy::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void TFakeProxy::Run()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        Serve(fd);
        ::close(fd);
    }
}

void TFakeProxy::Serve(int fd)
{
    QByteArray head;
    // Searches everything read so far, so a blank line split across two reads is still found. The
    // size is checked before each read, which lets the head pass 1 MiB by at most one chunk.
    while (!head.contains("\r\n\r\n")) {
        char chunk[4096];
        if (head.size() > (1 << 20) || !WaitIn(fd, wakeFd_))
            return;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        head.append(chunk, n);
    }
    // Bytes after the head (a client may send early) go into the tunnel.
    const qsizetype end = head.indexOf("\r\n\r\n") + 4;
    // For "X\r\n\r\nab" the blank line is found at 1, end is 5 and early is "ab".
    const QByteArray early = head.mid(end);
    QList<QByteArray> lines = head.left(end - 4).split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    TRequest request;
    const QList<QByteArray> start = lines.takeFirst().split(' ');
    if (start.size() >= 2) {
        request.method = start[0];
        request.path = start[1];
    }
    for (const QByteArray &l : lines) {
        const qsizetype colon = l.indexOf(':');
        // Splits at the first colon, so "Host: localhost:80" keeps its port in the value. Lines
        // without a name are skipped.
        if (colon > 0)
            request.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
    }
    int status;
    {
        std::lock_guard lock(mutex_);
        // Recording and reading the status under one lock means that a SetStatus call made after
        // the request is visible applies to later requests.
        requests_.append(request);
        status = status_;
    }

    if (request.method != "CONNECT") {
        const QByteArray body = "via proxy";
        SendAll(fd, "HTTP/1.1 " + QByteArray::number(status) + " Proxy Answer\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return;
    }
    const qsizetype colon = request.path.lastIndexOf(':');
    bool ok = false;
    // "localhost:8080" gives port 8080 and host "localhost". Without a colon ok stays false and
    // the request is refused below.
    const int port = colon < 0 ? 0 : request.path.mid(colon + 1).toInt(&ok);
    const QByteArray host = colon < 0 ? QByteArray() : request.path.left(colon);
    // A target that is not allowed gets 403 while the status is 200; otherwise the set status is
    // sent, for example 407.
    if (status != 200 || !ok || (host != "127.0.0.1" && host != "localhost")) {
        SendAll(fd, "HTTP/1.1 " + QByteArray::number(status == 200 ? 403 : status)
                        + " Refused\r\nProxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
        return;
    }
    const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (target < 0 || ::connect(target, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (target >= 0)
            ::close(target);
        SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // The client must see the 200 before any tunnelled byte, and the early bytes must reach the
    // target before later ones from the relay.
    if (SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n") && SendAll(target, early)) {
        // Relay both ways until either side closes.
        while (true) {
            pollfd fds[3] = {{fd, POLLIN, 0}, {target, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            const int r = ::poll(fds, 3, kIoTimeoutMs);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || fds[2].revents)
                break;
            bool open = true;
            for (int i = 0; i < 2 && open; ++i) {
                if (!fds[i].revents)
                    continue;
                char chunk[16384];
                const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                // Index 1 - i is the opposite socket: client bytes go to the target and target
                // bytes to the client. End of input, an error or a failed send ends the tunnel.
                open = n > 0 && SendAll(fds[1 - i].fd, QByteArray(chunk, n));
            }
            if (!open)
                break;
        }
    }
    ::close(target);
}
