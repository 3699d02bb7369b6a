// WinKeyer in host mode on a serial port, and the two text helpers it shares
// with the K3NG keyer.
#pragma once

#include "station/CWDevice.h"

#include <QByteArray>

#include <memory>

class TSerialPort;

// The bytes the WinKeyer buffers for a text: unchanged without speed steps,
// else with buffered speed changes and merged prosign letters, ended by 1F.
QByteArray WinKeyerTranslateText(const QString &text, uint16_t speed, uint16_t minSpeed, uint16_t maxSpeed);

// Comma- or blank-separated hexadecimal values ("0X1B", "X1B", "1B") to
// bytes. False with errorText set and no bytes on the first bad value.
bool ParseHexValue(const QString &text, QByteArray &bytes, QString &errorText);

class TCWWinKeyer : public TCWDevice
{
public:
    TCWWinKeyer();
    ~TCWWinKeyer() override;

    uint16_t GetSpeed() override { return Speed; }
    int32_t GetStatus() override { return 1; }
    void Open() override;
    void Close() override;
    void SetSpeed(uint16_t wpm) override;
    void SendText(const QString &text) override;
    void SendHex(const QString &hexText) override;
    void StopSending() override;
    void Backspace() override;
    void SetPotRange(uint16_t minWpm, uint16_t rangeWpm) override;
    void TuneOn() override;
    void TuneOff() override;
    virtual bool UsePotSpeed();
    virtual void ShowErrorMessage(const QString &text);

    bool Active = false;
    uint16_t Speed = 0;

protected:
    // All bytes that arrive, the last one kept (0 when none came).
    uint8_t ReadAllBytes(bool &any);
    std::unique_ptr<TSerialPort> Serial;
};

class TCWWinKeyerUSB : public TCWWinKeyer
{
public:
    bool UsePotSpeed() override;
    void ShowErrorMessage(const QString &text) override;
};
