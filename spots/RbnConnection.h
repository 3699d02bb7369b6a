#pragma once
// One telnet connection to a Reverse Beacon Network server: logs in with
// the operator's call, turns skimmer lines into spots for its listeners,
// reconnects after a failure with a growing delay, drops a silent
// connection and counts the spots of the last ten minutes. GUI thread only,
// except SpotsInLast10Min and TotalSpots, which take the counter lock.
#include "spots/RbnLineFramer.h"
#include "spots/RbnSpotLine.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

class TTelnetClient;
class TRbnConnection;

struct TRbnReconnectBackoff
{
    bool Enabled = false;
    int Delay = 5;

    void Enable()
    {
        Enabled = true;
        Delay = 5;
    }
    void Disable() { Enabled = false; }
    void ResetDelay() { Delay = 5; }
    bool IsEnabled() const { return Enabled; }
    // The delay to wait now; the next one doubles, up to 300 s.
    int NextDelay()
    {
        const int d = Delay;
        Delay = std::min(Delay * 2, 300);
        return d;
    }
};

using TRbnSpotEvent = std::function<void(const QString &line, const TRbnSpotLine &spot)>;
using TRbnStateEvent = std::function<void(TRbnConnection *sender)>;

class TRbnConnection : public QObject
{
public:
    enum TState { Disconnected = 0, Connecting = 1, ConnectedState = 2, Retrying = 3 };
    static constexpr int WatchdogInterval = 30000;
    static constexpr int SilenceLimitSeconds = 180;

    explicit TRbnConnection(QObject *owner = nullptr);
    ~TRbnConnection() override;

    void Connect(const QString &host, int port, const QString &loginCall);
    void Disconnect();

    int State() const { return FState; }
    QString StatusText() const { return FStatusText; }
    qint64 TotalSpots() const;
    int SpotsInLast10Min() const;
    QString Host() const { return FHost; }
    int Port() const { return FPort; }
    QString LoginCall() const { return FLoginCall; }

    // Listeners are told apart by their key (usually the object that
    // listens): adding again replaces, removing drops every entry of the key.
    void AddSpotListener(const void *key, TRbnSpotEvent handler);
    void RemoveSpotListener(const void *key);
    void AddStateListener(const void *key, TRbnStateEvent handler);
    void RemoveStateListener(const void *key);

    // The clock of the silence check and the spot counting (tests set it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    QTimer ReconnectTimer;
    QTimer Watchdog;
    TRbnReconnectBackoff Backoff;

    // The timer handlers, public so tests can drive them.
    void ReconnectTimerTimer();
    void WatchdogTimer();

private:
    void StartConnect();
    void TelnetConnect();
    void TelnetDisconnect();
    void TelnetError(const QString &message);
    void TelnetReceive();
    void HandleDrop(const QString &reason);
    void TryLogin(const QString &line);
    void SetState(int state, const QString &text);
    // Drops the client's connection without the drop handling its own
    // disconnect event would start.
    void CloseClient();
    void AdvanceRing(qint64 minute) const;
    void CountSpot();
    qint64 MinuteNumber() const;

    TTelnetClient *Telnet;
    TRbnLineFramer Framer;
    TRbnLoginPrompt LoginPrompt;
    QDateTime LastDataTime;
    int FState = Disconnected;
    QString FStatusText = QStringLiteral("Disconnected");
    QString FHost;
    int FPort = 0;
    QString FLoginCall;
    bool Closing = false;
    std::vector<std::pair<const void *, TRbnSpotEvent>> SpotListeners;
    std::vector<std::pair<const void *, TRbnStateEvent>> StateListeners;

    mutable std::mutex CounterLock;
    mutable std::array<int, 10> MinuteCounts{};
    mutable qint64 RingMinute = 0;
    qint64 FTotalSpots = 0;
};

// The shared connection, made on the first call with the application as
// owner; a later call after its end makes a new one.
TRbnConnection *GetRbnConnection();
// Ends the shared connection, if there is one (the program's shutdown).
void FreeRbnConnection();
