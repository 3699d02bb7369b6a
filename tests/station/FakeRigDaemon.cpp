/*
 * Plays the far end of a rig-control connection on the loopback interface and records what a
 * client sends. The fake daemon cuts each client's bytes into lines, stores them with their
 * arrival times and hands them to an optional callback, which can answer through the send methods.
 * The proxy instead stands between a client and a real daemon, passing bytes both ways and keeping
 * a copy of the client's side. Both work through Qt signals, so they need a running event loop.
 */
#include "tests/station/FakeRigDaemon.h"

#include <QHostAddress>
#include <QTimer>

#include <memory>

// Blank lines are dropped, and a last piece without a line end still counts: "f\r\n\nm" gives "f"
// and "m".
QStringList WireLines(const QByteArray &received)
{
    QStringList lines;
    for (QByteArray line : received.split('\n')) {
        line.replace('\r', "");
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

TFakeRigDaemon::TFakeRigDaemon()
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            // Replies go to the client that connected last; earlier ones are kept for counting.
            client_ = socket;
            clients_ << socket;
            // Each connection has its own buffer, so half a line from one client is never joined
            // to bytes from another. The handler shares ownership, which keeps the buffer alive
            // between reads.
            auto pending = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
                const QByteArray data = socket->readAll();
                received_ += data;
                *pending += data;
                qsizetype end;
                // One read may hold several lines or a part of one. From "f\nF 14" the line "f" is
                // taken, and "F 14" waits for the rest.
                while ((end = pending->indexOf('\n')) >= 0) {
                    QByteArray line = pending->left(end);
                    pending->remove(0, end + 1);
                    line.replace('\r', "");
                    lineTimes_ << clock_.elapsed();
                    seenLines_ << QString::fromLatin1(line);
                    if (OnLine)
                        OnLine(QString::fromLatin1(line));
                }
            });
        }
    });
}

bool TFakeRigDaemon::Listen()
{
    // Arrival times are in milliseconds from this start. Port 0 lets the system choose a free
    // port, so parallel runs do not collide.
    clock_.start();
    return server_.listen(QHostAddress::LocalHost, 0);
}

int TFakeRigDaemon::ConnectedClients() const
{
    int count = 0;
    // The list keeps entries of sockets that were deleted or have disconnected, so both are
    // checked before counting.
    for (const QPointer<QTcpSocket> &socket : clients_)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    return count;
}

void TFakeRigDaemon::SendInParts(const QList<QByteArray> &parts, int waitMs)
{
    if (parts.isEmpty())
        return;
    Send(parts.first());
    const QList<QByteArray> rest = parts.mid(1);
    // The first part goes out at once and each later one waitMs after the part before it. The
    // timer is bound to this object, so nothing more is sent once it is destroyed.
    if (!rest.isEmpty())
        QTimer::singleShot(waitMs, this, [this, rest, waitMs] { SendInParts(rest, waitMs); });
}

void TFakeRigDaemon::Send(const QByteArray &data)
{
    if (!client_)
        return;
    client_->write(data);
    // Flushing at once helps parts sent one after another to arrive separately. With no client
    // connected the data is dropped.
    client_->flush();
}

TRecordingProxy::TRecordingProxy(uint16_t targetPort)
    : targetPort_(targetPort)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *socket = server_.nextPendingConnection();
        if (!socket)
            return;
        client_ = socket;
        auto *daemon = new QTcpSocket(this);
        daemon_ = daemon;
        // The client may write before the daemon side is connected. Those bytes wait in toDaemon_
        // and go out first, which keeps their order.
        connect(daemon, &QTcpSocket::connected, this, [this, daemon] {
            daemon->write(toDaemon_);
            toDaemon_.clear();
        });
        connect(daemon, &QTcpSocket::readyRead, this, [this, daemon] {
            if (client_)
                client_->write(daemon->readAll());
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->readAll();
            // Recorded before forwarding, so the copy is complete even if the daemon cannot be
            // reached.
            sent_ += data;
            if (daemon_ && daemon_->state() == QAbstractSocket::ConnectedState)
                daemon_->write(data);
            else
                toDaemon_ += data;
        });
        daemon->connectToHost(QHostAddress::LocalHost, targetPort_);
    });
}

bool TRecordingProxy::Listen()
{
    return server_.listen(QHostAddress::LocalHost, 0);
}
