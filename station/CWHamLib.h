// Keying with the transceiver's own keyer through rigctld, on a connection of
// its own beside the rig window's client. Replies are read line by line;
// texts wait for each command's "RPRT" while events keep being processed.
#pragma once

#include "station/CWDevice.h"

#include <QByteArray>
#include <QStringList>

class QTcpSocket;

class TCWHamLib : public TCWDevice
{
public:
    TCWHamLib();
    ~TCWHamLib() override;

    uint16_t GetSpeed() override { return Speed; }
    int32_t GetStatus() override { return 1; }
    void Open() override;
    void Close() override;
    void SetSpeed(uint16_t wpm) override;
    // Returns when the text was handed over or given up. A text that arrives
    // while another is being keyed (events run during the waits) waits its
    // turn and goes out after it.
    void SendText(const QString &text) override;
    void SendHex(const QString &) override {}
    void StopSending() override;
    void Backspace() override {}
    void SetPotRange(uint16_t, uint16_t) override {}
    void TuneOn() override;
    void TuneOff() override;

    void OnReceive();
    void OnConnect();
    void OnError();

    bool VfoChecked = false;
    int32_t ChkVfoTries = 0;
    bool WaitDumpCaps = false;
    QString VfoArg;
    bool Sending = false;
    bool Connected = false;
    uint16_t Speed = 0;
    QTcpSocket *Socket;
    QString RxText;

protected:
    bool Waiting() const override { return InText; }

private:
    void HandleLine(const QString &line);
    void RunText(const QString &text);
    void SendMorse(const QString &msg);
    void ChangeSpeedInText(const QString &text, qsizetype &i);
    void SendLine(const QByteArray &line);
    // Waits while the event loop runs.
    void Pause(int ms);
    QByteArray LineBuffer;
    QStringList Queue;
    bool InText = false;
};
