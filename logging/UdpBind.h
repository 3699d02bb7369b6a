// The listening UDP sockets of the remote links: the bind (another program
// may still hold the port for a moment, so a failed bind is retried after a
// wait that keeps the window responsive) and the time one poll may read.
#pragma once

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <functional>

enum class TUdpBindResult { Bound, Failed, Stopped };

// A unicast port is bound for this socket alone: with address sharing a
// second running copy would bind it too, and each datagram would reach only
// one of them. (On Unix the reuse hint alone already lets another socket
// share a UDP port.) Multicast groups share their port on purpose.
inline constexpr QAbstractSocket::BindMode cUdpUnicastBind = QAbstractSocket::DontShareAddress;

// Binds socket exclusively; while that fails: debug line, wait(1000), and
// when stillWanted() still holds bind again, at most ten times. Stopped
// when the link was stopped during a wait (the socket may be gone then).
// On Failed the socket's error is that of the last try.
inline TUdpBindResult BindUdpWithRetries(QUdpSocket *socket, const QHostAddress &address, quint16 port,
                                         const std::function<void(int ms)> &wait,
                                         const std::function<bool()> &stillWanted,
                                         const std::function<void(const QString &)> &debug)
{
    bool bound = socket->bind(address, port, cUdpUnicastBind);
    for (int attempt = 0; !bound && attempt < 10; ++attempt) {
        debug(socket->errorString());
        wait(1000);
        if (!stillWanted())
            return TUdpBindResult::Stopped;
        socket->abort();
        bound = socket->bind(address, port, cUdpUnicastBind);
    }
    return bound ? TUdpBindResult::Bound : TUdpBindResult::Failed;
}

// How long one poll of a link may read datagrams before the window gets its
// turn again; what is left waits for the next poll.
class TRemoteReadBudget
{
public:
    static constexpr int cMilliseconds = 100;
    bool Spent() const { return Deadline.hasExpired(); }

private:
    QDeadlineTimer Deadline{cMilliseconds};
};
