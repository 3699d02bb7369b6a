#pragma once
// Client of hamlib's rotator daemon rotctld: optionally starts the daemon,
// polls the position ("+p") on a timer, sends queued "P" commands on the next
// tick and stop/move commands at once. Lives on the GUI thread; the rotator
// window owns the one instance and listens to its signals.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QProcess;
class QTcpSocket;
class QTimer;

enum class TRotPanelColour { Default, Clamped, Error };

class TRotControl : public QObject
{
    Q_OBJECT

public:
    explicit TRotControl(QObject *parent = nullptr);
    ~TRotControl() override;

    QString RotCtldPath;
    QString RotCtldArgs;
    bool RunRotCtld = true;
    uint16_t RotPoll = 500;
    uint16_t RotCtldPort = 4533;
    uint16_t RotId = 0;
    QString RotDevice;
    bool DebugMode = false;
    QString RotCtldHost = QStringLiteral("localhost");
    // Which rotator's section holds RotAzMinMax (the window's selection).
    int RotNr = 1;

    // Waits; tests shorten them.
    int StartWaitMs = 1000;  // after starting the daemon
    int CommandGapMs = 100;  // before each queued command

    // One set for the program, reset by every successful Connect.
    static inline double AzMin = 0;
    static inline double AzMax = 360;
    static inline bool UseAzMinMax = false;
    static inline bool AzClamped = false;

    bool Connect();
    void SetAzimuth(QString azText);
    double GetAzimuth() const { return Azimuth; }
    void StopRot();
    void MoveLeft();
    void MoveRight();

    QStringList GetCommandQueue() const { return CommandQueue; }
    TRotPanelColour PanelColour() const { return Colour; }
    QTimer *PollTimer() const { return RotPollTimer; }
    QString LastError;

    // The shortest decimal form of an azimuth ("90", "-45", "180.5").
    static QString FormatAzimuth(double az);

signals:
    // A position read (as the daemon reported it), or 0 after a range query.
    void SynROT(double azimuth, double azMin, double azMax, bool useMinMax);
    // After every reply: red for an error reply, yellow after a clamp.
    void PanelColourChanged(TRotPanelColour colour);

public slots:
    void OnPollTimer();

private:
    bool StartRotCtld();
    void ParseRotReply();
    void ParseReply(const QString &reply);
    void SendLine(const QString &command);
    void Debug(const QString &line) const;

    QTcpSocket *RotSocket = nullptr;
    QProcess *RotProcess = nullptr;
    QTimer *RotPollTimer = nullptr;
    QStringList CommandQueue;
    double Azimuth = 0;
    QByteArray Received;
    TRotPanelColour Colour = TRotPanelColour::Default;
    bool InTick = false;
};
