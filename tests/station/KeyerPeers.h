// The other ends of the keyer tests: a pseudo-terminal pair whose far end a
// thread plays (answering the WinKeyer echo test and host open, recording
// every byte) and a UDP recorder on 127.0.0.1 for cwdaemon datagrams.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class TPtyKeyerPeer
{
public:
    // Answer to the echo test 00 04 xx: xx, another byte, or nothing.
    enum class TEcho { Correct, Wrong, None };

    explicit TPtyKeyerPeer(TEcho echo = TEcho::Correct, uint8_t firmware = 0x17);
    ~TPtyKeyerPeer();
    TPtyKeyerPeer(const TPtyKeyerPeer &) = delete;
    TPtyKeyerPeer &operator=(const TPtyKeyerPeer &) = delete;

    // Makes the pair (raw mode) and starts the thread.
    bool Open();
    // The device a keyer opens.
    QString DeviceName() const { return device_; }
    QByteArray Bytes() const;
    void ClearBytes();
    // True once at least count bytes were written, within timeoutMs.
    bool WaitForBytes(qsizetype count, int timeoutMs = 5000) const;
    // Everything written so far, once the peer has read it all: a marker
    // written behind it from this side is waited for and dropped.
    QByteArray Settled();

private:
    void Run();
    void Answer(uint8_t byte);
    TEcho echo_;
    uint8_t firmware_;
    int master_ = -1;
    int slave_ = -1; // held open so that the master never sees a hang-up
    QString device_;
    mutable std::mutex mutex_;
    QByteArray bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Bytes as "13 13 13 00 04 14" for readable failures.
std::string HexBytes(const QByteArray &bytes);

class TUdpRecorder : public QObject
{
public:
    bool Listen();
    uint16_t Port() const { return socket_.localPort(); }
    QList<QByteArray> Datagrams() const { return datagrams_; }
    void Clear() { datagrams_.clear(); }
    // True once count datagrams arrived, within timeoutMs.
    bool WaitFor(qsizetype count, int timeoutMs = 5000);
    // Every datagram sent so far: loopback delivers in order, so a marker
    // sent now arrives behind them; it is waited for and dropped.
    QList<QByteArray> Settled();

private:
    QUdpSocket socket_;
    QList<QByteArray> datagrams_;
};
