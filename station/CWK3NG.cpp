/*
 * Drives the keyer by writing strings to a serial port; nothing is read back. Open sets Active
 * once the port is usable, and SendText and StopSending do nothing without it. Stepped texts go
 * through the base class, which calls back here for each piece and each speed command.
 */
#include "station/CWK3NG.h"

#include "core/ConsoleLog.h"
#include "platform/serial/SerialPort.h"
#include "platform/ui/MessageDlg.h"
#include "station/CWWinKeyer.h"

TCWK3NG::TCWK3NG()
    : Serial(std::make_unique<TSerialPort>())
{
}

TCWK3NG::~TCWK3NG()
{
    if (Active)
        Close();
}

void TCWK3NG::Open()
{
    if (Active)
        Close();
    if (!OpenSerial(*Serial, PortSpeed, false))
        return;
    Active = true;
    // Sends the speed stored before the port was opened.
    SetSpeed(Speed);
}

void TCWK3NG::Close()
{
    Diag(QStringLiteral("K3NG keyer closed"));
    Serial->Close();
    Active = false;
}

void TCWK3NG::SendSpeedCommand(int wpm)
{
    // 25 WPM goes out as \W25 and a carriage return. Speed is not touched, so steps within a text
    // leave it alone.
    Serial->SendString("\\W" + QByteArray::number(wpm) + '\r');
}

void TCWK3NG::SetSpeed(uint16_t wpm)
{
    ConsoleWriteLine(QString::number(wpm));
    Speed = wpm;
    SendSpeedCommand(wpm);
}

void TCWK3NG::SendText(const QString &text)
{
    if (!Active)
        return;
    SendSteppedText(text, Speed, [this](const QByteArray &piece) { Serial->SendString(piece); },
                    [this](int wpm) { SendSpeedCommand(wpm); });
}

bool TCWK3NG::ParseHexValues(const QString &hexText, bool checkOnly)
{
    QByteArray bytes;
    QString error;
    if (!ParseHexValue(hexText, bytes, error)) {
        ShowMessage(error);
        return false;
    }
    if (checkOnly)
        return true;
    for (const char c : bytes) {
        const auto value = static_cast<uint8_t>(c);
        Diag(QStringLiteral("Sending value: ") + QString::number(value, 16).toUpper() + QLatin1Char('=') +
             QString::number(value));
        Serial->SendByte(value);
    }
    return true;
}

void TCWK3NG::SendHex(const QString &hexText)
{
    // The whole list is checked first, so a bad value at its end keeps the good ones before it
    // from being sent.
    if (ParseHexValues(hexText, true))
        ParseHexValues(hexText, false);
}

void TCWK3NG::StopSending()
{
    if (Active)
        Serial->SendString("\\\\");
}

void TCWK3NG::TuneOn()
{
    Serial->SendString("\\T");
}

void TCWK3NG::TuneOff()
{
    // The stop command also ends tuning, and like any stop it is sent only while Active.
    StopSending();
}
