// A WSJT-X peer on a loopback address for the tests of the QSO window's
// WSJT-X link and the decode monitor: it builds its messages as WSJT-X does
// (QDataStream) and records what it is sent.
#pragma once

#include "logging/WsjtxMessages.h"
#include "logging/frmNewQSO.h"
#include "tests/data/TestQueries.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QNetworkDatagram>
#include <QTest>
#include <QTime>
#include <QUdpSocket>

#include <functional>

using TBody = std::function<void(QDataStream &)>;

// A WSJT-X peer on a loopback address.
class TFakeWsjtx
{
public:
    explicit TFakeWsjtx(const char *address = "127.0.0.1", QByteArray id = "WSJT-X") : Id(std::move(id))
    {
        Bound = Socket.bind(QHostAddress(QString::fromUtf8(address)), 0);
    }
    QByteArray Message(quint32 type, const TBody &body = {}) const
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_4);
        out << cWsjtMagic << quint32(2) << type << Id;
        if (body)
            body(out);
        return bytes;
    }
    void Send(const QByteArray &message)
    {
        Socket.writeDatagram(message, frmNewQSO->WsjtSocket->localAddress(), frmNewQSO->WsjtSocket->localPort());
    }
    void Send(quint32 type, const TBody &body = {}) { Send(Message(type, body)); }
    // Status: dial Hz, mode, DX call, special operation.
    void Status(quint64 hz, const char *mode, const char *dxCall, quint8 special = 0)
    {
        Send(1, [&](QDataStream &out) {
            out << hz << QByteArray(mode) << QByteArray(dxCall) << QByteArray("-07") << QByteArray(mode) << false
                << false << true << qint32(1200) << qint32(1500) << QByteArray("OK1XYZ") << QByteArray("JO70")
                << QByteArray() << false << QByteArray() << false << special;
        });
    }
    // A new Decode as WSJT-X sends it.
    QByteArray Decode(const char *message, QTime time = QTime(18, 30, 15), qint32 snr = -12, quint32 deltaFreq = 1234,
                      const char *modeCode = "~") const
    {
        return Message(2, [&](QDataStream &out) {
            out << true << time << snr << 0.2 << deltaFreq << QByteArray(modeCode) << QByteArray(message) << false
                << false;
        });
    }
    // QSO Logged: 2026-12-20 18:30:40 to 18:32:15 UTC with call on 144.174 MHz
    // FT8, then tail (the fields after Date-time on).
    QByteArray QsoLogged(const char *call, const TBody &tail = {}) const
    {
        auto utc = [](const char *iso) { return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate).toUTC(); };
        return Message(5, [&](QDataStream &out) {
            out << utc("2026-12-20T18:32:15Z") << QByteArray(call) << QByteArray("KO02") << quint64(144174000)
                << QByteArray("FT8") << QByteArray("-07") << QByteArray("+03") << QByteArray("50")
                << QByteArray(" fine signal ") << QByteArray("Jan") << utc("2026-12-20T18:30:40Z");
            if (tail)
                tail(out);
        });
    }
    // What the QSO window sent so far.
    QList<QByteArray> Received()
    {
        QList<QByteArray> list;
        while (Socket.hasPendingDatagrams())
            list << Socket.receiveDatagram().data();
        return list;
    }
    QUdpSocket Socket;
    QByteArray Id;
    bool Bound = false;
};


// Polls the QSO window's WSJT-X link until the condition holds.
inline bool WsjtPollUntil(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(
        [&] {
            QuietStdout([] { frmNewQSO->tmrWsjtxTimer(); });
            return condition();
        },
        ms);
}
