/*
 * Wraps QSerialPort so that each call blocks instead of relying on the event loop. Open comes
 * first, then Configure; both copy the port's error into lastError_ and lastErrorDesc_. The calls
 * for lines and data do not touch these two fields and do nothing on a closed port.
 */
#include "platform/serial/SerialPort.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace {
// Applies to each wait, not to a whole text: a long one may take longer as long as bytes keep
// going out.
constexpr int cWriteTimeoutMs = 2000;
}

TSerialPort::TSerialPort()
    : port_(std::make_unique<QSerialPort>())
{
}

TSerialPort::~TSerialPort()
{
    Close();
}

// QSerialPort::NoError is 0, so 0 stands for no error and leaves the text empty.
void TSerialPort::TakeError()
{
    lastError_ = static_cast<int>(port_->error());
    lastErrorDesc_ = lastError_ == 0 ? QString() : port_->errorString();
}

bool TSerialPort::Open(const QString &device)
{
    Close();
    // An error left from earlier use would otherwise be picked up by TakeError.
    port_->clearError();
    lastError_ = 0;
    lastErrorDesc_.clear();
    port_->setPortName(device);
    if (device.isEmpty()) {
        lastError_ = static_cast<int>(QSerialPort::DeviceNotFoundError);
        lastErrorDesc_ = QStringLiteral("No serial device given");
        return false;
    }
    const bool opened = port_->open(QIODevice::ReadWrite);
    TakeError();
    // A failed open must not read back as error 0.
    if (!opened && lastError_ == 0) {
        lastError_ = static_cast<int>(QSerialPort::OpenError);
        lastErrorDesc_ = port_->errorString();
    }
    return opened;
}

// The chain stops at the first refusal, and settings made before it stay in force. Hardware flow
// control wins when both kinds are asked for, and any stopBits other than 2 means one.
bool TSerialPort::Configure(int baud, int dataBits, TParity parity, int stopBits, bool softFlow, bool hardFlow)
{
    if (!port_->isOpen())
        return false;
    // Indexed by TParity, so the order must stay None, Even, Odd.
    const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity, QSerialPort::OddParity};
    const bool ok = port_->setBaudRate(baud) &&
                    port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                    port_->setParity(parities[static_cast<int>(parity)]) &&
                    port_->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                    port_->setFlowControl(hardFlow   ? QSerialPort::HardwareControl
                                          : softFlow ? QSerialPort::SoftwareControl
                                                     : QSerialPort::NoFlowControl);
    TakeError();
    return ok;
}

bool TSerialPort::SetDTR(bool on)
{
    if (!port_->isOpen())
        return false;
    const bool ok = port_->setDataTerminalReady(on);
    // Cleared so that a refused line does not show up as the error of a later Configure.
    port_->clearError();
    return ok;
}

bool TSerialPort::SetRTS(bool on)
{
    if (!port_->isOpen())
        return false;
    const bool ok = port_->setRequestToSend(on);
    port_->clearError();
    return ok;
}

void TSerialPort::SendByte(uint8_t value)
{
    SendString(QByteArray(1, static_cast<char>(value)));
}

void TSerialPort::SendString(const QByteArray &data)
{
    if (!port_->isOpen() || data.isEmpty())
        return;
    port_->write(data);
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(cWriteTimeoutMs))
            break;
}

bool TSerialPort::CanRead(int timeoutMs)
{
    if (!port_->isOpen())
        return false;
    if (port_->bytesAvailable() > 0)
        return true;
    // The buffer was checked first because this waits for new data, even when older bytes are
    // still unread.
    return port_->waitForReadyRead(timeoutMs) || port_->bytesAvailable() > 0;
}

// A received zero byte looks the same as no byte, so callers ask CanRead first.
uint8_t TSerialPort::RecvByte()
{
    char byte = 0;
    if (!port_->isOpen() || !port_->getChar(&byte))
        return 0;
    return static_cast<uint8_t>(byte);
}

void TSerialPort::Flush()
{
    if (!port_->isOpen())
        return;
    // Two stages: first Qt's buffer goes to the system, then tcdrain waits until the system has
    // sent it.
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(cWriteTimeoutMs))
            break;
#ifdef Q_OS_UNIX
    if (port_->handle() >= 0)
        tcdrain(port_->handle());
#endif
}

void TSerialPort::Close()
{
    if (port_->isOpen())
        port_->close();
}

bool TSerialPort::IsOpen() const
{
    return port_->isOpen();
}
