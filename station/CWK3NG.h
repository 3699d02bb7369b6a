// A K3NG keyer on a serial port: backslash commands and plain text.
#pragma once

#include "station/CWDevice.h"

#include <memory>

class TSerialPort;

class TCWK3NG : public TCWDevice
{
public:
    TCWK3NG();
    ~TCWK3NG() override;

    uint16_t GetSpeed() override { return Speed; }
    int32_t GetStatus() override { return 1; }
    void Open() override;
    void Close() override;
    void SetSpeed(uint16_t wpm) override;
    void SendText(const QString &text) override;
    void SendHex(const QString &hexText) override;
    void StopSending() override;
    void Backspace() override {}
    void SetPotRange(uint16_t, uint16_t) override {}
    void TuneOn() override;
    void TuneOff() override;

    bool Active = false;
    uint16_t Speed = 0;

private:
    void SendSpeedCommand(int wpm);
    // checkOnly: the first pass, which only reports the first bad value.
    bool ParseHexValues(const QString &hexText, bool checkOnly);
    std::unique_ptr<TSerialPort> Serial;
};
