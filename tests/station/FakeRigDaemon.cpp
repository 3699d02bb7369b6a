#include "tests/station/FakeRigDaemon.h"

#include <QHostAddress>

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
            client_ = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received_ += socket->readAll(); });
        }
    });
}

bool TFakeRigDaemon::Listen()
{
    return server_.listen(QHostAddress::LocalHost, 0);
}

void TFakeRigDaemon::Send(const QByteArray &data)
{
    if (!client_)
        return;
    client_->write(data);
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
