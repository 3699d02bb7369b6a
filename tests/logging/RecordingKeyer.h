// A keyer that records what the QSO window asks of it. The record outlives
// the keyer, which the window frees.
#pragma once

#include "station/CWDevice.h"

#include <QStringList>

#include <memory>

// Shares one record between a test and the keyer: the test keeps a shared_ptr to it and gives a
// copy to TRecordingKeyer, whose overrides append or count in it and send nothing to a device.
struct TKeyerLog
{
    QStringList Sent;
    QStringList Hex;
    int Stops = 0;
    int Closes = 0;
    int TuneOn = 0;
    int TuneOff = 0;
    // Also an input: GetSpeed answers with it, cast to uint16_t, so a preset value must fit 0 to
    // 65535.
    int Speed = 30;
};

class TRecordingKeyer : public TCWDevice
{
public:
    explicit TRecordingKeyer(std::shared_ptr<TKeyerLog> log) : Log(std::move(log)) {}
    uint16_t GetSpeed() override { return uint16_t(Log->Speed); }
    int32_t GetStatus() override { return 0; }
    void Open() override {}
    void Close() override { ++Log->Closes; }
    void SetSpeed(uint16_t wpm) override { Log->Speed = wpm; }
    void SendText(const QString &text) override { Log->Sent << text; }
    void SendHex(const QString &hex) override { Log->Hex << hex; }
    void StopSending() override { ++Log->Stops; }
    void Backspace() override {}
    void SetPotRange(uint16_t, uint16_t) override {}
    void TuneOn() override { ++Log->TuneOn; }
    void TuneOff() override { ++Log->TuneOff; }

private:
    std::shared_ptr<TKeyerLog> Log;
};
