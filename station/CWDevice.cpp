/*
 * Holds what the keyers have in common: ending a keyer's life, diagnostics, opening a serial port,
 * and cutting a text into pieces at its speed steps. SendSteppedText leaves the actual sending to
 * two callbacks, so one walk over the text serves keyers with different speed commands. Release
 * and WaitEnded work as a pair through releasePending_: the first puts off the freeing, the second
 * carries it out.
 */
#include "station/CWDevice.h"

#include "core/ConsoleLog.h"
#include "data/dmData.h"
#include "platform/serial/SerialPort.h"

void TCWDevice::Release()
{
    if (Waiting()) {
        // The wait would return into a freed object.
        releasePending_ = true;
        Close();
        return;
    }
    Close();
    delete this;
}

void TCWDevice::WaitEnded()
{
    // deleteLater rather than delete, because the keyer's own method that called this is still on
    // the stack.
    if (releasePending_ && !Waiting())
        deleteLater();
}

bool TCWDevice::DebugRule()
{
    if (!dmData)
        return false;
    const int level = dmData->DebugLevel;
    // Of a negative level only the magnitude's bit of value 8 counts: -8 and -12 turn diagnostics
    // on, -4 does not.
    return level >= 1 || (level < 0 && ((-level) & 8));
}

void TCWDevice::Diag(const QString &line) const
{
    if (DebugMode)
        ConsoleWriteLine(line);
}

QString TCWDevice::AsciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return result;
}

int StepSpeed(int speed, QChar step, uint16_t minSpeed, uint16_t maxSpeed)
{
    if (step == QLatin1Char('+'))
        return std::min(speed + 5, int(maxSpeed));
    return std::max(speed - 5, int(minSpeed));
}

void TCWDevice::SendSteppedText(const QString &text, uint16_t speed,
                                const std::function<void(const QByteArray &)> &piece,
                                const std::function<void(int)> &speedCommand) const
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= ' ')
        ++start;
    while (end > start && text.at(end - 1).unicode() <= ' ')
        --end;
    const QString trimmed = AsciiUpper(text.mid(start, end - start));
    if (trimmed.isEmpty())
        return;
    if (!trimmed.contains(QLatin1Char('+')) && !trimmed.contains(QLatin1Char('-'))) {
        piece(trimmed.toLatin1());
        return;
    }
    // "A+B" at 20 WPM gives A, speed 25, B, speed 20. Steps add up in s only; the caller's speed
    // stays as it was and is what the last command restores.
    int s = speed;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            s = StepSpeed(s, c, MinSpeed, MaxSpeed);
            speedCommand(s);
        } else {
            piece(QString(c).toLatin1());
        }
    }
    speedCommand(speed);
}

bool TCWDevice::OpenSerial(TSerialPort &serial, int baud, bool dtr)
{
    Diag(QStringLiteral("Device: ") + Device);
    if (serial.Open(Device) && serial.Configure(baud, 8, TSerialPort::TParity::None, 2, false, false)) {
        // A port without modem lines (a pseudo-terminal) still keys.
        serial.SetDTR(dtr);
        serial.SetRTS(false);
    }
    // Read after both calls, so a port that opened but refused its line settings is reported and
    // closed as well.
    LastError = static_cast<uint16_t>(serial.LastError());
    LastErrorDesc = serial.LastErrorDesc();
    Diag(QStringLiteral("Last error nr:  ") + QString::number(LastError));
    Diag(QStringLiteral("Last error desc:") + LastErrorDesc);
    if (LastError == 0)
        return true;
    serial.Close();
    return false;
}
