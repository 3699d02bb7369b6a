/*
 * Sends Morse text and keyer commands as UDP datagrams. Open turns Device and Port into a peer
 * address and sets Active, without which nothing is sent. A command is an escape byte followed by
 * its code, while text goes out in the pieces that SendSteppedText hands back.
 */
#include "station/CWDaemon.h"

#include <QHostInfo>
#include <QUdpSocket>

namespace {
const char cEsc = 0x1B;
}

TCWDaemon::TCWDaemon()
    : Socket(new QUdpSocket(this))
{
}

TCWDaemon::~TCWDaemon()
{
    if (Active)
        Close();
}

void TCWDaemon::Open()
{
    Diag(QStringLiteral("address: ") + Device);
    Diag(QStringLiteral("port:    ") + Port);
    // Cleared first, so a failed reopening leaves the keyer inactive. Port texts such as "abc",
    // "0" or "70000" end that way.
    Active = false;
    bool ok = false;
    const uint port = Port.trimmed().toUInt(&ok);
    if (ok && port > 0 && port <= 65535) {
        QHostAddress address(Device.trimmed());
        if (address.isNull()) {
            // A host name: its first IPv4 address, else the first one.
            const QList<QHostAddress> found = QHostInfo::fromName(Device.trimmed()).addresses();
            // The lookup before this loop blocks the calling thread until it has an answer.
            for (const QHostAddress &a : found)
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a;
                    break;
                }
            if (address.isNull() && !found.isEmpty())
                address = found.first();
        }
        if (!address.isNull()) {
            PeerAddress = address;
            PeerPort = static_cast<uint16_t>(port);
            Active = true;
        }
    }
    // Sends the remembered speed to the newly opened peer; if opening failed, nothing goes out.
    SetSpeed(Speed);
}

void TCWDaemon::Close()
{
    Socket->abort();
    Active = false;
}

void TCWDaemon::Send(const QByteArray &datagram)
{
    Socket->writeDatagram(datagram, PeerAddress, PeerPort);
}

void TCWDaemon::SendSpeedCommand(int wpm)
{
    Send(QByteArray(1, cEsc) + '2' + QByteArray::number(wpm));
}

void TCWDaemon::SetSpeed(uint16_t wpm)
{
    // Kept even while inactive, so that Open can send it later.
    Speed = wpm;
    if (Active)
        SendSpeedCommand(wpm);
}

void TCWDaemon::SendText(const QString &text)
{
    if (!Active)
        return;
    // Speed steps within the text bypass SetSpeed, so Speed keeps the user's value.
    SendSteppedText(text, Speed, [this](const QByteArray &piece) { Send(piece); },
                    [this](int wpm) { SendSpeedCommand(wpm); });
}

void TCWDaemon::StopSending()
{
    if (Active)
        Send(QByteArray(1, cEsc) + '4');
}

void TCWDaemon::TuneOn()
{
    if (Active)
        Send(QByteArray(1, cEsc) + "c10");
}

void TCWDaemon::TuneOff()
{
    if (Active)
        Send(QByteArray(1, cEsc) + "c0");
}
