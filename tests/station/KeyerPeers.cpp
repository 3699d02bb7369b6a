/*
 * Plays the far end of a serial keyer on a pseudo-terminal and collects UDP datagrams on loopback.
 * Open starts a thread whose loop reads the master side and passes each byte on to be recorded
 * under the mutex and, where a command calls for it, answered. The UDP recorder has no thread: its
 * datagrams come through readyRead, so its waits run the event loop, while the terminal waits
 * sleep and look again.
 */
#include "tests/station/KeyerPeers.h"

#include <QElapsedTimer>
#include <QThread>
#include <QNetworkDatagram>
#include <QTest>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TPtyKeyerPeer::TPtyKeyerPeer(TEcho echo, uint8_t firmware)
    : echo_(echo)
    , firmware_(firmware)
{
}

TPtyKeyerPeer::~TPtyKeyerPeer()
{
    stop_ = true;
    // Join before closing: Run still polls and reads master_ until it sees stop_, which takes
    // about 10 ms when idle. Without a successful Open there is no thread to join.
    if (thread_.joinable())
        thread_.join();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool TPtyKeyerPeer::Open()
{
    char name[256] = {};
    termios raw{};
    // Raw mode stops the terminal from echoing, buffering lines or translating CR and LF, so
    // binary bytes pass unchanged.
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        return false;
    tcsetattr(slave_, TCSANOW, &raw);
    device_ = QString::fromLocal8Bit(name);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TPtyKeyerPeer::Run()
{
    while (!stop_) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN))
            continue;
        uint8_t buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i)
            Answer(buffer[i]);
    }
}

void TPtyKeyerPeer::Answer(uint8_t byte)
{
    QByteArray seen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.append(static_cast<char>(byte));
        // Taken from the record, not the read buffer, so a command split over two reads is still
        // recognised. For 00 04 55 the third byte brings 55, or AA when the answer is to be wrong.
        seen = bytes_.right(3);
    }
    auto reply = [this](uint8_t value) { (void)!::write(master_, &value, 1); };
    // Admin commands: 00 04 xx is the echo test, 00 02 the host open.
    if (seen.size() == 3 && seen.at(0) == 0 && seen.at(1) == 4) {
        if (echo_ == TEcho::Correct)
            reply(byte);
        else if (echo_ == TEcho::Wrong)
            reply(static_cast<uint8_t>(byte ^ 0xFF));
    } else if (seen.size() >= 2 && seen.at(seen.size() - 2) == 0 && byte == 2) {
        reply(firmware_);
    }
}

QByteArray TPtyKeyerPeer::Bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

void TPtyKeyerPeer::ClearBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.clear();
}

bool TPtyKeyerPeer::WaitForBytes(qsizetype count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (Bytes().size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

QByteArray TPtyKeyerPeer::Settled()
{
    // No byte is zero, so the marker cannot begin an admin command.
    static const QByteArray marker("\xFE\xFD\xFC");
    (void)!::write(slave_, marker.constData(), size_t(marker.size()));
    QElapsedTimer timer;
    timer.start();
    while (!Bytes().endsWith(marker) && timer.elapsed() < 5000)
        QThread::msleep(2);
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_.endsWith(marker))
        bytes_.chop(marker.size());
    return bytes_;
}

std::string HexBytes(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

bool TUdpRecorder::Listen()
{
    connect(&socket_, &QUdpSocket::readyRead, this, [this] {
        // Drains the queue, as readyRead is not emitted again while a datagram is left unread.
        while (socket_.hasPendingDatagrams())
            datagrams_ << socket_.receiveDatagram().data();
    });
    return socket_.bind(QHostAddress::LocalHost, 0);
}

QList<QByteArray> TUdpRecorder::Settled()
{
    static const QByteArray marker("--settled--");
    QUdpSocket sender;
    sender.writeDatagram(marker, QHostAddress::LocalHost, Port());
    (void)QTest::qWaitFor([&] { return !datagrams_.isEmpty() && datagrams_.last() == marker; }, 5000);
    // After a timeout the last entry is real traffic and stays.
    if (!datagrams_.isEmpty() && datagrams_.last() == marker)
        datagrams_.removeLast();
    return datagrams_;
}

bool TUdpRecorder::WaitFor(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return datagrams_.size() >= count; }, timeoutMs);
}
