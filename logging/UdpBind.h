// The bind of the remote links' UDP sockets: another program may still hold
// the port for a moment, so a failed bind is retried after a wait that keeps
// the window responsive.
#pragma once

#include <QHostAddress>
#include <QUdpSocket>

#include <functional>

enum class TUdpBindResult { Bound, Failed, Stopped };

// Binds socket (address sharing on); while that fails: debug line, wait(1000),
// and when stillWanted() still holds bind again, at most ten times. Stopped
// when the link was stopped during a wait (the socket may be gone then).
inline TUdpBindResult BindUdpWithRetries(QUdpSocket *socket, const QHostAddress &address, quint16 port,
                                         const std::function<void(int ms)> &wait,
                                         const std::function<bool()> &stillWanted,
                                         const std::function<void(const QString &)> &debug)
{
    const auto reuse = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    bool bound = socket->bind(address, port, reuse);
    for (int attempt = 0; !bound && attempt < 10; ++attempt) {
        debug(socket->errorString());
        wait(1000);
        if (!stillWanted())
            return TUdpBindResult::Stopped;
        socket->abort();
        bound = socket->bind(address, port, reuse);
    }
    return bound ? TUdpBindResult::Bound : TUdpBindResult::Failed;
}
