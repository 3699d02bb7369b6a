#pragma once
// Client of hamlib's rig daemon rigctld: one TCP connection in the extended
// response protocol ("+" commands), polling of frequency, mode and VFO, and a
// queue of set commands sent between polls. Lives on the GUI thread; the rig
// window owns the one instance and reads it on its display tick, or listens
// to the change signals below.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QProcess;
class QTcpSocket;
class QTimer;

struct TRigMode
{
    QString Mode; // display mode: "SSB" for USB/LSB, "CW" for CWR (max 10 chars)
    int32_t Pass = 0;
    QString Raw;  // as the daemon reported it (max 10 chars)
};

enum TVfo : int32_t { VfoA = 0, VfoB = 1 };

class TRigControl : public QObject
{
    Q_OBJECT

public:
    explicit TRigControl(QObject *parent = nullptr);
    ~TRigControl() override;

    // Settings, filled by the owner before Connect.
    QString RigCtldPath;
    QString RigCtldArgs;
    bool RunRigCtld = true;
    uint16_t RigPoll = 500;
    uint16_t RigCtldPort = 4532;
    QString LastError;
    uint16_t RigId = 0;
    QString RigDevice;
    bool DebugMode = false;
    QString RigCtldHost = QStringLiteral("localhost");
    bool RigSendCWR = false;
    bool RigChkVfo = false;
    double RXOffset = 0; // MHz, added to every frequency read
    double TXOffset = 0; // MHz, subtracted from every frequency sent
    bool RigPowerOn = true;
    bool CombinedPoll = true;

    // Capabilities from the daemon's capability dump.
    bool CanSendMorse = true;
    bool CanPowerStat = false;
    bool CanGetVfo = true;
    bool CanSendVoice = false;
    bool NewHamlib = false;

    // Timing. Tests shorten the waits and inject the clock; the defaults are
    // the program's.
    int ConnectStepMs = 100;          // one of the 10 x 10 waits of Connect
    int StartWaitMs = 1500;           // after starting the daemon
    uint64_t ReplyTimeoutMs = 30000;  // missing poll replies / unanswered commands
    std::function<uint64_t()> Clock;  // ms ticks; steady clock by default

    bool Connect();

    // Setters: queue a command for the next tick; nothing is sent at once.
    void SetCurrVFO(TVfo vfo);
    // Texts from outside go on one protocol line: a CR or LF in them would
    // start a command of its own, so such a call queues nothing and gives false.
    bool SetModePass(const TRigMode &mode);
    void SetFreqKHz(double freqKHz);
    void ClearRit();
    void DisableRit();
    void SetXit(int offsetHz);
    void ClearXit();
    void DisableXit();
    void PttOn();
    void PttOff();
    bool SendVoiceMemory(const QString &memory);
    void StopVoiceMemory();
    void PowerOff();
    void PowerStandby();
    void PowerOn();
    void SendRawCommand(const QString &command);

    double GetFreqKHz() const;
    double GetFreqMHz() const;
    QString GetMode() const { return CurrentMode.Mode; }
    QString GetRawMode() const { return CurrentMode.Raw; }
    int32_t GetPassband() const { return CurrentMode.Pass; }
    TVfo GetCurrVFO() const { return static_cast<TVfo>(CurrentVfo); }

    // Exchange details for the owner's status display and for tests.
    int32_t GetState() const { return State; }
    int32_t GetPendingReplies() const { return PendingReplies; }
    int32_t GetVfoMode() const { return VfoMode; }
    QString GetVfoArgument() const { return VfoArgument; }
    QStringList GetCommandQueue() const { return CommandQueue; }
    bool IsPowerOffIssued() const { return PowerOffIssued; }
    bool IsConnected() const;
    QTimer *PollTimer() const { return RigPollTimer; }

    // The debug text of an RPRT code ("" for 0 and unknown codes).
    static QString RigErrorText(int code);
    // A frequency in Hz as the daemon takes it: shortest decimal, no exponent.
    static QString FormatRigFreq(double hz);
    // The daemon arguments with a password option's value masked.
    static QString MaskPassword(const QString &args);

signals:
    void RigConnected();
    void RigDisconnected();
    // Sent when a reply changes the value (frequency without offsets, in Hz).
    void FrequencyChanged(double hz);
    void ModeChanged(const QString &mode, const QString &raw);
    void VfoChanged(TVfo vfo);

public slots:
    void OnRigPollTimer();

private:
    void ParseRigReply();
    void OnRigConnect();
    void OnRigError();
    bool StartRigCtld();
    void PollRig();
    void ParseLines(const QString &text);
    void SendLine(const QString &text, const char *terminator);
    void SendStateCommand(const QString &command);
    void Queue(const QString &command);
    // Queue, unless a line break in text would split the command.
    bool QueueOneLine(const QString &command, const QString &text);
    void Debug(const QString &line) const;
    void SetFrequency(double hz);
    void SetVfo(int32_t vfo);
    uint64_t Now() const;
    void WriteSettings() const;

    QTcpSocket *RigSocket = nullptr;
    QProcess *RigProcess = nullptr;
    QTimer *RigPollTimer = nullptr;

    TRigMode CurrentMode;
    double Frequency = 0; // Hz, without offsets
    bool GetFreqPending = false;
    uint64_t LastFreqTime = 0;
    int32_t PendingReplies = 0;
    QByteArray ReceiveBuffer;
    uint64_t LastPollTime = 0;
    int32_t CurrentVfo = VfoA;
    QStringList CommandQueue;
    int32_t State = 0;
    bool ConnectError = false;
    bool ConnectedFlag = false;
    bool PowerOffIssued = false;
    bool ChkVfoAnswered = false;
    int32_t VfoMode = 0;
    QString VfoArgument;

    // A queued or state command sent and not yet answered: its own deadline,
    // so a daemon that never answers one cannot stall the client for good.
    uint64_t CommandDeadline = 0; // 0 = none
    int32_t StateAfterTimeout = 1;
    // The capability dump ended before its RPRT line: that line still comes
    // in a later block and must not undo the state the dump set.
    bool SkipDumpRprt = false;
    bool Connecting = false;
};
