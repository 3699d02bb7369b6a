// A blocking serial port for the keyers on the GUI thread: every call
// returns when its work is done, and failures are read back as a number and
// a text instead of being thrown.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QSerialPort;

class TSerialPort
{
public:
    enum class TParity { None, Even, Odd };

    TSerialPort();
    ~TSerialPort();
    TSerialPort(const TSerialPort &) = delete;
    TSerialPort &operator=(const TSerialPort &) = delete;

    // Opens the device by name (a path or a name in /dev). False on failure,
    // with LastError and LastErrorDesc set.
    bool Open(const QString &device);
    // Baud rate, data bits, parity, stop bits and flow control; false on the
    // first setting the port refuses.
    bool Configure(int baud, int dataBits, TParity parity, int stopBits, bool softFlow, bool hardFlow);
    // The modem lines. A port that cannot set them (a pseudo-terminal) gives
    // false and leaves LastError alone.
    bool SetDTR(bool on);
    bool SetRTS(bool on);
    // Written completely before they return; nothing happens on a closed port.
    void SendByte(uint8_t value);
    void SendString(const QByteArray &data);
    // True when a byte can be read within timeoutMs.
    bool CanRead(int timeoutMs);
    // The next byte; 0 when none is there.
    uint8_t RecvByte();
    // Waits until everything written has left the port.
    void Flush();
    void Close();
    bool IsOpen() const;

    int LastError() const { return lastError_; }
    QString LastErrorDesc() const { return lastErrorDesc_; }

private:
    void TakeError();
    std::unique_ptr<QSerialPort> port_;
    int lastError_ = 0;
    QString lastErrorDesc_;
};
