// The cwdaemon program as keyer: one UDP datagram per command.
#pragma once

#include "station/CWDevice.h"

#include <QHostAddress>

class QUdpSocket;

class TCWDaemon : public TCWDevice
{
public:
    TCWDaemon();
    ~TCWDaemon() override;

    uint16_t GetSpeed() override { return Speed; }
    int32_t GetStatus() override { return 1; }
    void Open() override;
    void Close() override;
    void SetSpeed(uint16_t wpm) override;
    void SendText(const QString &text) override;
    void SendHex(const QString &) override {}
    void StopSending() override;
    void Backspace() override {}
    void SetPotRange(uint16_t, uint16_t) override {}
    void TuneOn() override;
    void TuneOff() override;

    bool Active = false;
    uint16_t Speed = 0;
    QUdpSocket *Socket; // cwdaemon's replies arrive here; the keyer reads none

private:
    void Send(const QByteArray &datagram);
    void SendSpeedCommand(int wpm);
    QHostAddress PeerAddress;
    uint16_t PeerPort = 0;
};
