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

#include <cstdint>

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

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray received_;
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
