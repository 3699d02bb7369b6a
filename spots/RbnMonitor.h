#pragma once
// The RBN monitor's worker: takes skimmer spots off the monitor window's
// queue, judges each against the user's RBN filter, the log (through the
// data module's spot cache) and the country tables, feeds the band maps
// while that link is on and hands every accepted spot to the window on the
// GUI thread. One bad spot never stops it.
#include "spots/RbnSpotLine.h"
#include "spots/WorkerSleep.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class TRbnConnection;

inline constexpr const char *cRbnAllContinents = "AF,AN,AS,EU,NA,SA,OC";
inline constexpr const char *cRbnAllBands = "630M,160M,80M,60M,40M,30M,20M,17M,15M,12M,10M,8M,6M,5M,2M";
inline constexpr const char *cRbnAllModes = "CW,RTTY,PSK31";

// One consistent set of filter settings, handed to the thread as a whole.
struct TRbnFilterSettings
{
    QString SrcCont = QLatin1String(cRbnAllContinents);
    QStringList SrcCall;
    bool IgnHour = true;
    int IgnHourValue = 48;
    bool IgnDate = false;
    QString IgnDateValue, IgnTimeValue;
    bool AllowAllCall = true;
    bool AllowOnlyCall = false;
    QString AllowOnlyCallValue;
    bool AllowOnlyCallReg = false;
    QString AllowOnlyCallRegValue;
    QString AllowCont = QLatin1String(cRbnAllContinents);
    QString AllowBands = QLatin1String(cRbnAllBands);
    QString AllowModes = QLatin1String(cRbnAllModes);
    QString AllowCnty, NotCnty;
    bool LoTWOnly = false, eQSLOnly = false, NewDXCOnly = false;
    bool ToBandMap = true;
    int MainSourceId = 0;
    // Plain red-green-blue values (red in the low byte).
    quint32 RbnColor = 0, NewCountryColor = 0, NewBandColor = 0, NewModeColor = 0, NeedQslColor = 0;
    bool UseDXCColors = false;
    bool LoTWUseBackColor = true;
    quint32 LoTWBackColor = 12639424;
    bool eQSLUseBackColor = true;
    quint32 eQSLBackColor = 15780518;
};

// Reads the filter from the settings store; GUI thread (system colours are
// resolved through the application palette). The source calls come from
// [RBNFilter] SrcCall, the band-map link from [RBNMonitor] ToBandMap.
TRbnFilterSettings ReadRbnFilterSettings();

// One accepted spot for the monitor's grid; each text cut to its width.
struct TRbnMonitorRow
{
    QString Source, Call, Freq, Mode, Qsl, Dxcc, Db;
    // Cuts every text to its maximum length.
    void Trim();
};

class TRbnThread : public QThread
{
    Q_OBJECT
public:
    // The queue and the connection belong to the window and outlive the
    // thread; rows go to gui's thread (none: accepted spots go nowhere).
    TRbnThread(TRbnSpotQueue *queue, TRbnConnection *connection, QObject *gui);
    ~TRbnThread() override;

    // Any thread: replaces the whole filter; the expression is compiled here,
    // once per hand-over.
    void SetSettings(const TRbnFilterSettings &settings);
    void SetToBandMap(bool value);
    TRbnFilterSettings CurrentSettings() const;
    void Stop();
    bool Stopping() const { return StopRequested.load(); }

    // The tests in their order; the first that fails refuses the spot.
    bool AllowedSpot(const QString &spotter, const QString &call, const QString &freq, const QString &mode,
                     const QString &lotwMark, const QString &eqslMark, QString &dxccMark, QString &band,
                     QString &latitude, QString &longitude);

    // Set before the start and cleared before the stop, on the GUI thread.
    std::function<void(const TRbnMonitorRow &row)> OnSpot;
    // Monotonic milliseconds for the alive line, and its interval.
    std::function<qint64()> Clock;
    qint64 AliveIntervalMs = 5 * 60 * 1000;
    // The pause after a failed reconnect of the database connection.
    int ReconnectPauseMs = 5000;

    int LastDxccStatus = 0;
    std::atomic<qint64> SpotsProcessed{0};

protected:
    void run() override;

private:
    struct TSnapshot
    {
        TRbnFilterSettings Settings;
        QRegularExpression CallRegExpr;
        bool RegExprValid = false;
    };
    bool Allowed(const TSnapshot &s, const QString &spotter, const QString &call, const QString &freq,
                 const QString &mode, const QString &lotwMark, const QString &eqslMark, QString &dxccMark,
                 QString &band, QString &latitude, QString &longitude);
    void HandleSpot(const QString &line, const TRbnSpotLine &spot);
    void DoSpot(const TRbnMonitorRow &row);
    void Sleep(int ms) { Sleeper.Sleep(ms, StopRequested); }

    TRbnSpotQueue *Queue;
    TRbnConnection *Connection;
    QObject *Gui;
    mutable std::mutex SettingsLock;
    TSnapshot Snapshot; // under SettingsLock
    std::atomic<bool> StopRequested{false};
    TWorkerSleep Sleeper;
    // Held by run() throughout: the owner's delete after wait() takes it,
    // which orders the worker's last steps before the free in a way the
    // thread sanitizer sees (it does not see Qt's own join).
    std::mutex RunLock;
};
