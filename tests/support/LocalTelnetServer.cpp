/*
 * Plays a telnet node for one client at a time, with a thread of its own that accepts, greets and
 * reads while the test thread sends, drops and waits. Run polls the listening socket, an eventfd
 * and the current client; Received turns the bytes read into raw data and timed lines. Both
 * threads share the client socket and the records under mutex_, and changed_ wakes the Wait
 * methods after a change. The eventfd interrupts the poll, which has no timeout, when the test
 * thread has changed something Run must look at again.
 */
#include "tests/support/LocalTelnetServer.h"

#include "tests/support/LoopbackPort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

// Milliseconds with an arbitrary zero point: differences between two values have a meaning, a
// single value has none.
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sends everything or returns false. send may take just a part, so the loop advances by what was
// taken; MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
// test program.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The client socket is non-blocking, so a full send buffer shows up here; wait until
            // there is room, then try again.
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

TLocalTelnetServer::TLocalTelnetServer()
{
    // Non-blocking, so that accept4 in Run returns at once if the waiting connection has vanished
    // since poll reported it.
    listenFd_ = ListenOnLoopback("TLocalTelnetServer", SOCK_NONBLOCK, 8, port_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error("TLocalTelnetServer: eventfd failed");
    }
    // Started last, because Run uses both descriptors from its first pass.
    thread_ = std::thread([this] { Run(); });
}

TLocalTelnetServer::~TLocalTelnetServer()
{
    {
        std::lock_guard lock(mutex_);
        connections_ = -1; // tells the thread to end
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    // The thread still polls the descriptors until it is joined, so they are closed after this.
    thread_.join();
    {
        std::lock_guard lock(mutex_);
        CloseClient();
    }
    ::close(listenFd_);
    ::close(wakeFd_);
}

void TLocalTelnetServer::SetGreeting(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    greeting_ = bytes;
}

bool TLocalTelnetServer::Send(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    // Also false when the write fails. Holding the lock keeps these bytes from mixing with a
    // greeting and the socket from being closed midway.
    return clientFd_ >= 0 && WriteAll(clientFd_, bytes.constData(), bytes.size());
}

void TLocalTelnetServer::Drop()
{
    std::lock_guard lock(mutex_);
    CloseClient();
    changed_.notify_all();
    // Makes Run leave its poll and build a new set without the closed socket.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void TLocalTelnetServer::CloseClient()
{
    if (clientFd_ >= 0) {
        ::shutdown(clientFd_, SHUT_RDWR);
        ::close(clientFd_);
        clientFd_ = -1;
    }
    // Otherwise the next connection's first line would begin with the rest of this one's, or lose
    // bytes to an unfinished telnet command. Finished lines and raw data are kept.
    partial_.clear();
    iacSkip_ = 0;
}

int TLocalTelnetServer::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

bool TLocalTelnetServer::ClientConnected() const
{
    std::lock_guard lock(mutex_);
    return clientFd_ >= 0;
}

QList<TLocalTelnetServer::TLine> TLocalTelnetServer::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

QByteArray TLocalTelnetServer::Raw() const
{
    std::lock_guard lock(mutex_);
    return raw_;
}

void TLocalTelnetServer::ClearReceived()
{
    // An unfinished line in partial_ survives this and is recorded whole once its LF arrives.
    std::lock_guard lock(mutex_);
    raw_.clear();
    lines_.clear();
}

bool TLocalTelnetServer::WaitForConnections(int count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // Counts connections since construction, so a wait for a second client needs count 2. The
    // predicate is tested first, so an earlier event is not missed.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= count; });
}

bool TLocalTelnetServer::WaitForLines(int count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lines_.size() >= count; });
}

bool TLocalTelnetServer::WaitForRaw(const QByteArray &part, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // Searches everything since the last ClearReceived, so it finds a part split over several
    // reads and text without a line end, but also an old match.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return raw_.contains(part); });
}

bool TLocalTelnetServer::WaitForDisconnect(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // True at once when no client has connected yet.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return clientFd_ < 0; });
}

// Handles one read's worth of bytes. A line or command may be split anywhere between reads, so its
// state lives in partial_ and iacSkip_. The bytes 255 251 1 'o' 'k' CR LF set iacSkip_ to 2, 1 and
// 0, then give the line "ok". Lines completed in the same read share one time.
void TLocalTelnetServer::Received(const char *data, qsizetype size, qint64 now)
{
    // Called with mutex_ held.
    raw_.append(data, size);
    for (qsizetype i = 0; i < size; ++i) {
        const quint8 b = quint8(data[i]);
        if (iacSkip_ > 0) {
            // IAC and a command byte, then an option byte for WILL .. DONT.
            if (iacSkip_ == 2 && b >= 251 && b <= 254)
                iacSkip_ = 1;
            else
                iacSkip_ = 0;
            continue;
        }
        if (b == 255) {
            iacSkip_ = 2;
            continue;
        }
        if (b == '\n') {
            if (partial_.endsWith('\r'))
                partial_.chop(1);
            lines_.append(TLine{partial_, now, connections_});
            partial_.clear();
        } else {
            partial_ += char(b);
        }
    }
}

void TLocalTelnetServer::Run()
{
    char buffer[4096];
    while (true) {
        int client;
        {
            std::lock_guard lock(mutex_);
            if (connections_ < 0)
                return;
            // Copied so that poll runs without the lock and the test thread can call Send or Drop
            // meanwhile.
            client = clientFd_;
        }
        pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents) {
            // Reading resets the eventfd counter; without it poll would return at once on every
            // pass.
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                // Comes before clientFd_ is overwritten, or the old socket would leak.
                CloseClient();
                // Asks the kernel to attach the arrival time that recvmsg picks up below.
                const int on = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
                clientFd_ = fd;
                ++connections_;
                if (!greeting_.isEmpty())
                    WriteAll(fd, greeting_.constData(), greeting_.size());
                changed_.notify_all();
            }
        }
        if (client >= 0 && fds[2].revents) {
            std::lock_guard lock(mutex_);
            // Drop, or the accept just above, may have closed this socket since poll returned.
            if (clientFd_ != client)
                continue;
            // The kernel's arrival time, so a late wake-up here does not
            // shift the recorded spacing of the client's lines.
            iovec io{buffer, sizeof buffer};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr msg{};
            msg.msg_iov = &io;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(client, &msg, 0);
            // Stands as it is when the kernel supplied no timestamp.
            qint64 at = SteadyMs();
            for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                    timespec ts;
                    // Copied out because the payload need not be aligned for a timespec.
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    timespec real;
                    ::clock_gettime(CLOCK_REALTIME, &real);
                    // Arrival on the steady clock: now minus the age of the data.
                    const qint64 ageMs = (qint64(real.tv_sec) - ts.tv_sec) * 1000 + (real.tv_nsec - ts.tv_nsec) / 1000000;
                    // With real at 12.100 s and ts at 11.950 s, the age is 1000 - 850 = 150 ms.
                    // The clamp to 0 keeps a wall clock set back in between from putting the
                    // arrival in the future.
                    at -= std::max<qint64>(0, ageMs);
                }
            if (n > 0)
                Received(buffer, n, at);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                CloseClient();
            changed_.notify_all();
        }
    }
}
