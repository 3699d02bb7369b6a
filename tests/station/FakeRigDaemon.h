// Loopback peers for the rig client tests: a scripted stand-in for rigctld
// (for replies the dummy rig never gives) and a proxy that records what the
// client sends to the real daemon.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <QElapsedTimer>
#include <QList>

#include <cstdint>
#include <functional>

// Lines are what the client sent, split at line feeds, CR removed.
QStringList WireLines(const QByteArray &received);

class TFakeRigDaemon : public QObject
{
    Q_OBJECT

public:
    TFakeRigDaemon();
    bool Listen();
    uint16_t Port() const { return server_.serverPort(); }
    bool HasClient() const { return !client_.isNull(); }
    // One TCP write, flushed at once.
    void Send(const QByteArray &data);
    QStringList Lines() const { return WireLines(received_); }
    QByteArray Received() const { return received_; }
    // Called for every complete line a client sends (CR removed), with the
    // milliseconds since Listen; answers go out through Send.
    std::function<void(const QString &line)> OnLine;
    // The arrival time of each line OnLine saw, in the same order.
    QList<qint64> LineTimes() const { return lineTimes_; }
    QStringList SeenLines() const { return seenLines_; }
    // Clients whose connection is still open.
    int ConnectedClients() const;
    // Sends the parts as separate writes, waitMs apart.
    void SendInParts(const QList<QByteArray> &parts, int waitMs);

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QList<QPointer<QTcpSocket>> clients_;
    QByteArray received_;
    QElapsedTimer clock_;
    QList<qint64> lineTimes_;
    QStringList seenLines_;
};

class TRecordingProxy : public QObject
{
    Q_OBJECT

public:
    explicit TRecordingProxy(uint16_t targetPort);
    bool Listen();
    uint16_t Port() const { return server_.serverPort(); }
    QStringList Lines() const { return WireLines(sent_); }

private:
    uint16_t targetPort_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QPointer<QTcpSocket> daemon_;
    QByteArray sent_;
    QByteArray toDaemon_;
};
