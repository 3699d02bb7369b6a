/*
 * Keeps one telnet session going and feeds its lines to listeners. Received bytes go through the
 * framer; a line that parses as a spot is counted and handed out, and other text is tried as the
 * login prompt. A lost connection ends up in HandleDrop, which arms the reconnect timer as long as
 * the backoff is enabled, and the timer starts the next attempt. State changes pass through
 * SetState, which logs them and tells the state listeners. The Closing flag keeps a deliberate
 * close from being taken for a drop.
 */
#include "spots/RbnConnection.h"

#include "core/DebugLog.h"
#include "platform/net/TelnetClient.h"

#include <QCoreApplication>

namespace {

const QString Tag = QStringLiteral("RBN");
TRbnConnection *SharedConnection = nullptr;

template <class TList, class TEvent>
void AddListener(TList &list, const void *key, TEvent handler)
{
    // Dropping the key's old entry first leaves one per key, and the new handler goes to the end
    // of the calling order.
    for (auto it = list.begin(); it != list.end();)
        it = it->first == key ? list.erase(it) : it + 1;
    list.emplace_back(key, std::move(handler));
}

template <class TList>
void RemoveListener(TList &list, const void *key)
{
    // Runs backwards so that erasing an entry does not shift those still to be looked at.
    for (auto i = static_cast<qsizetype>(list.size()) - 1; i >= 0; --i)
        if (list[static_cast<size_t>(i)].first == key)
            list.erase(list.begin() + i);
}

} // namespace

TRbnConnection *GetRbnConnection()
{
    if (!SharedConnection)
        SharedConnection = new TRbnConnection(QCoreApplication::instance());
    return SharedConnection;
}

void FreeRbnConnection()
{
    delete SharedConnection; // clears the pointer
}

TRbnConnection::TRbnConnection(QObject *owner) : QObject(owner), Telnet(new TTelnetClient(this))
{
    ReconnectTimer.setSingleShot(false);
    Watchdog.setInterval(WatchdogInterval);
    connect(Telnet, &TTelnetClient::OnConnect, this, [this] { TelnetConnect(); });
    connect(Telnet, &TTelnetClient::OnDisconnect, this, [this] { TelnetDisconnect(); });
    connect(Telnet, &TTelnetClient::OnError, this, [this](const QString &m) { TelnetError(m); });
    connect(Telnet, &TTelnetClient::OnReceive, this, [this] { TelnetReceive(); });
    connect(&ReconnectTimer, &QTimer::timeout, this, [this] { ReconnectTimerTimer(); });
    connect(&Watchdog, &QTimer::timeout, this, [this] { WatchdogTimer(); });
}

TRbnConnection::~TRbnConnection()
{
    ReconnectTimer.stop();
    Watchdog.stop();
    // Emptied before the client closes, so no handler is called on a half-destroyed connection.
    SpotListeners.clear();
    StateListeners.clear();
    Backoff.Disable();
    CloseClient();
    // Needed when the application, as owner, deletes the object: GetRbnConnection would otherwise
    // hand out a dangling pointer.
    if (SharedConnection == this)
        SharedConnection = nullptr;
}

void TRbnConnection::Connect(const QString &host, int port, const QString &loginCall)
{
    FHost = host;
    FPort = port;
    FLoginCall = loginCall;
    Backoff.Enable();
    ReconnectTimer.stop();
    if (Telnet->Connected())
        CloseClient();
    StartConnect();
}

void TRbnConnection::Disconnect()
{
    Backoff.Disable();
    ReconnectTimer.stop();
    Watchdog.stop();
    CloseClient();
    SetState(Disconnected, QStringLiteral("Disconnected"));
}

void TRbnConnection::CloseClient()
{
    // Events the client raises inside Disconnect find the flag set and return, so callers must
    // report the new state themselves.
    Closing = true;
    Telnet->Disconnect(true);
    Closing = false;
}

void TRbnConnection::StartConnect()
{
    SetState(Connecting, QStringLiteral("Connecting to ") + FHost + QLatin1Char(':') + QString::number(FPort) +
                             QStringLiteral(" ..."));
    Telnet->SetHost(FHost);
    Telnet->SetPort(static_cast<quint16>(FPort));
    Telnet->Connect();
}

void TRbnConnection::TelnetConnect()
{
    Framer.Reset();
    LoginPrompt.Reset();
    // A success starts the delays over, so the next drop waits 5 s again.
    Backoff.ResetDelay();
    ReconnectTimer.stop();
    // Set before the watchdog starts, or the silence would be measured from an earlier session.
    LastDataTime = Now();
    Watchdog.start();
    SetState(ConnectedState, QStringLiteral("Connected to RBN"));
}

void TRbnConnection::TelnetDisconnect()
{
    if (Closing)
        return;
    Watchdog.stop();
    HandleDrop(QStringLiteral("Disconnected"));
}

void TRbnConnection::TelnetError(const QString &message)
{
    if (Closing)
        return;
    // A connection that was up ends with its disconnect event, which
    // follows this one and reports the drop.
    if (FState == ConnectedState)
        return;
    Watchdog.stop();
    HandleDrop(QStringLiteral("Error: ") + message);
}

void TRbnConnection::HandleDrop(const QString &reason)
{
    if (!Backoff.IsEnabled()) {
        SetState(Disconnected, reason);
        return;
    }
    // After a failed attempt made by the timer, the timer is already armed for the next one;
    // arming it again would use up a second delay. Repeated failures wait 5, 10, 20, 40, 80, 160
    // and then 300 s.
    if (!ReconnectTimer.isActive()) {
        ReconnectTimer.setInterval(Backoff.NextDelay() * 1000);
        ReconnectTimer.start();
    }
    SetState(Retrying, reason + QStringLiteral(", next try in ") + QString::number(ReconnectTimer.interval() / 1000) +
                           QStringLiteral(" s"));
}

void TRbnConnection::ReconnectTimerTimer()
{
    ReconnectTimer.stop();
    if (!Backoff.IsEnabled() || Telnet->Connected())
        return;
    // Armed again before the attempt, so one that never reports back is
    // retried all the same.
    ReconnectTimer.setInterval(Backoff.NextDelay() * 1000);
    ReconnectTimer.start();
    StartConnect();
}

void TRbnConnection::WatchdogTimer()
{
    if (FState != ConnectedState)
        return;
    // Checked every 30 s, so a silent connection is dropped after 180 to about 210 s.
    if (LastDataTime.secsTo(Now()) < SilenceLimitSeconds)
        return;
    Watchdog.stop();
    WriteDebugLog(Tag, QStringLiteral("connection: no data for 180 s while connected, login answered=") +
                           (LoginPrompt.Answered ? QStringLiteral("True") : QStringLiteral("False")) +
                           QStringLiteral(", reconnecting"));
    CloseClient();
    HandleDrop(QStringLiteral("Silent connection dropped"));
}

void TRbnConnection::TelnetReceive()
{
    QByteArray data;
    if (Telnet->GetMessage(data) <= 0)
        return;
    LastDataTime = Now();
    Framer.Feed(data);
    QString line;
    while (Framer.NextLine(line)) {
        TRbnSpotLine spot;
        if (ParseRbnSpotLine(line, spot)) {
            CountSpot();
            // A copy: a handler may remove itself, or others, meanwhile.
            const auto listeners = SpotListeners;
            for (const auto &entry : listeners)
                entry.second(line, spot);
        } else {
            if (!line.trimmed().isEmpty())
                WriteDebugLog(Tag, QStringLiteral("connection: server: ") + line.left(120));
            TryLogin(line);
        }
    }
    // The prompt may stand at the end without a line feed, so the unfinished rest is tested as
    // well; the latch in LoginPrompt keeps it from being answered twice.
    TryLogin(Framer.Pending());
}

void TRbnConnection::TryLogin(const QString &line)
{
    // The empty call is tested first, since TryAnswer would use up the one answer.
    if (FLoginCall.isEmpty() || !LoginPrompt.TryAnswer(line))
        return;
    WriteDebugLog(Tag, QStringLiteral("connection: login prompt \"") + line.trimmed() + QStringLiteral("\", sending ") +
                           FLoginCall);
    // The call only: an RBN server never gets a password.
    Telnet->SendMessage(FLoginCall + QStringLiteral("\r\n"));
}

void TRbnConnection::SetState(int state, const QString &text)
{
    // State and text are set before the handlers run, so they read the new values.
    FState = state;
    FStatusText = text;
    WriteDebugLog(Tag, QStringLiteral("connection: ") + text);
    const auto listeners = StateListeners;
    for (const auto &entry : listeners)
        entry.second(this);
}

void TRbnConnection::AddSpotListener(const void *key, TRbnSpotEvent handler)
{
    AddListener(SpotListeners, key, std::move(handler));
}

void TRbnConnection::RemoveSpotListener(const void *key)
{
    RemoveListener(SpotListeners, key);
}

void TRbnConnection::AddStateListener(const void *key, TRbnStateEvent handler)
{
    AddListener(StateListeners, key, std::move(handler));
}

void TRbnConnection::RemoveStateListener(const void *key)
{
    RemoveListener(StateListeners, key);
}

qint64 TRbnConnection::MinuteNumber() const
{
    // Minutes of the local clock; never 0, which marks an unused ring.
    const QDateTime now = Now();
    return (now.toMSecsSinceEpoch() / 1000 + now.offsetFromUtc()) / 60;
}

// Moves the ring up to the given minute; RingMinute is the newest one it holds. Slot minute % 10
// comes round again every ten minutes, so each slot entered is cleared: going from 1003 to 1005
// empties slots 4 and 5. After a gap of ten minutes or more no count is still valid and the whole
// ring is cleared. The caller must hold CounterLock.
void TRbnConnection::AdvanceRing(qint64 minute) const
{
    if (RingMinute == 0 || minute - RingMinute >= 10) {
        MinuteCounts.fill(0);
        RingMinute = minute;
    }
    while (RingMinute < minute) {
        ++RingMinute;
        MinuteCounts[static_cast<size_t>(RingMinute % 10)] = 0;
    }
}

void TRbnConnection::CountSpot()
{
    const qint64 m = MinuteNumber();
    const std::lock_guard<std::mutex> guard(CounterLock);
    AdvanceRing(m);
    ++MinuteCounts[static_cast<size_t>(m % 10)];
    ++FTotalSpots;
}

int TRbnConnection::SpotsInLast10Min() const
{
    const qint64 m = MinuteNumber();
    const std::lock_guard<std::mutex> guard(CounterLock);
    // Counts expire here as well, or old spots would stay in the sum while none arrive. The
    // running minute is one of the ten.
    AdvanceRing(m);
    int sum = 0;
    for (int c : MinuteCounts)
        sum += c;
    return sum;
}

qint64 TRbnConnection::TotalSpots() const
{
    const std::lock_guard<std::mutex> guard(CounterLock);
    return FTotalSpots;
}
