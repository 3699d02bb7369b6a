// The CW keyer family: one abstract keyer that every window sending CW talks
// to, whatever keys the transmitter behind it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TSerialPort;

// One speed step of "+" or "-" (5 WPM) within the limits.
int StepSpeed(int speed, QChar step, uint16_t minSpeed, uint16_t maxSpeed);

class TCWDevice : public QObject
{
public:
    TCWDevice() = default;
    ~TCWDevice() override = default;

    virtual uint16_t GetSpeed() = 0;
    virtual int32_t GetStatus() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void SetSpeed(uint16_t wpm) = 0;
    virtual void SendText(const QString &text) = 0;
    virtual void SendHex(const QString &hexText) = 0;
    virtual void StopSending() = 0;
    virtual void Backspace() = 0;
    virtual void SetPotRange(uint16_t minWpm, uint16_t rangeWpm) = 0;
    virtual void TuneOn() = 0;
    virtual void TuneOff() = 0;

    // Closes the keyer and frees it. A keyer that is still inside a wait of
    // its own (processing events) is freed once that wait has returned.
    void Release();

    // Keyer diagnostics are on at debug level 1 or more, or with bit 8 of a
    // negative level.
    static bool DebugRule();
    // ASCII letters upper-cased, everything else as it is.
    static QString AsciiUpper(const QString &text);

    QString Port;
    uint16_t LastError = 0;
    QString LastErrorDesc;
    QString Device;
    bool DebugMode = false;
    bool UseHamlibBuffer = false;
    bool HamlibNew = false;
    uint16_t MinSpeed = 5;
    uint16_t MaxSpeed = 60;
    int32_t PortSpeed = 0;

protected:
    // True while a wait of the keyer is on the stack.
    virtual bool Waiting() const { return false; }
    // Called by a keyer when its outermost wait has returned.
    void WaitEnded();
    // Release was called during a wait: the wait should end soon.
    bool ReleasePending() const { return releasePending_; }
    void Diag(const QString &line) const;
    // Opens Device at baud 8N2 without flow control, DTR as given and RTS
    // off; LastError and LastErrorDesc come from the open and the line
    // settings (modem lines a port cannot set do not count). True on success.
    bool OpenSerial(TSerialPort &serial, int baud, bool dtr);
    // The text of the cwdaemon and K3NG keyers: without blanks and control
    // characters at the ends and upper-cased; in one piece without speed
    // steps, else one character at a time with a speed command for each step
    // and the starting speed restored after the last.
    void SendSteppedText(const QString &text, uint16_t speed, const std::function<void(const QByteArray &)> &piece,
                         const std::function<void(int)> &speedCommand) const;

private:
    bool releasePending_ = false;
};
