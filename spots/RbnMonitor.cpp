/*
 * Judges queued skimmer spots on a worker thread and passes on the accepted ones. SetSettings
 * prepares a snapshot of the filter; for each spot HandleSpot copies it under SettingsLock, lets
 * Allowed run the tests, picks the colours, feeds the band maps and hands a row to DoSpot, which
 * moves over to the GUI thread. Allowed also leaves the DXCC status in LastDxccStatus, which
 * HandleSpot reads straight afterwards for the text colour. Exceptions from a spot are caught in
 * run, so the loop goes on to the next one until Stop is called.
 */
#include "spots/RbnMonitor.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/db/DatabaseError.h"
#include "spots/GuiCall.h"
#include "spots/RbnConnection.h"
#include "spots/RbnLogCache.h"
#include "spots/RbnSource.h"
#include "spots/BandMapFeed.h"
#include "spots/colorMemo.h"
#include "spots/dmDXCluster.h"
#include "spots/frmBandMap.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
const QString cTag = QStringLiteral("RBN");

// A whole item of a comma-separated filter list.
bool InList(const QString &value, const QString &list)
{
    return ListHasItem(list, QLatin1Char(','), value);
}

// Refusals are shown from debug level 2 upwards; the spot is dropped either way.
void Refused(const QString &reason)
{
    if (dmData && dmData->DebugLevel >= 2)
        ConsoleWriteLine(QStringLiteral("RBNMonitor: ") + reason);
}

QDateTime UtcNow()
{
    return dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
}

// A stored value may be a system colour, as the default clWindowText is, so it is resolved before
// being split into red, green and blue.
quint32 PlainColor(int stored)
{
    const QColor c = ResolveColor(TColor(quint32(stored)));
    return ColorFromRgb(c.red(), c.green(), c.blue());
}

// Counts from the first call, so only differences between two readings mean anything. The once
// flag keeps two threads from both starting the timer.
qint64 SteadyMs()
{
    static QElapsedTimer timer;
    static std::once_flag started;
    std::call_once(started, [] { timer.start(); });
    return timer.elapsed();
}
} // namespace

TRbnFilterSettings ReadRbnFilterSettings()
{
    TRbnFilterSettings s;
    // Without a settings store the defaults of the struct apply.
    if (!ConfigIni)
        return s;
    const QString f = QStringLiteral("RBNFilter");
    auto str = [&](const char *key, const QString &def = QString()) {
        return ConfigIni->ReadString(f, QString::fromLatin1(key), def);
    };
    auto flag = [&](const char *key, bool def) { return ConfigIni->ReadBool(f, QString::fromLatin1(key), def); };
    s.SrcCont = str("SrcCont", QLatin1String(cRbnAllContinents));
    // Empty parts are skipped, so "A,,B" gives two entries and a blank setting gives an empty
    // list, which switches the source call test off.
    s.SrcCall = str("SrcCall").split(QLatin1Char(','), Qt::SkipEmptyParts);
    s.IgnHour = flag("IgnHour", true);
    s.IgnHourValue = ConfigIni->ReadInteger(f, QStringLiteral("IgnHourValue"), 48);
    s.IgnDate = flag("IgnDate", false);
    s.IgnDateValue = str("IgnDateValue");
    s.IgnTimeValue = str("IgnTimeValue");
    s.AllowAllCall = flag("AllowAllCall", true);
    s.AllowOnlyCall = flag("AllowOnlyCall", false);
    s.AllowOnlyCallValue = str("AllowOnlyCallValue");
    s.AllowOnlyCallReg = flag("AllowOnlyCallReg", false);
    s.AllowOnlyCallRegValue = str("AllowOnlyCallRegValue");
    s.AllowCont = str("AllowCont", QLatin1String(cRbnAllContinents));
    s.AllowBands = str("AllowBands", QLatin1String(cRbnAllBands));
    s.AllowModes = str("AllowModes", QLatin1String(cRbnAllModes));
    s.AllowCnty = str("AllowCnty");
    s.NotCnty = str("NotCnty");
    s.LoTWOnly = flag("LoTWOnly", false);
    s.eQSLOnly = flag("eQSLOnly", false);
    s.NewDXCOnly = flag("NewDXCOnly", false);
    s.ToBandMap = ConfigIni->ReadBool(QStringLiteral("RBNMonitor"), QStringLiteral("ToBandMap"), true);
    s.MainSourceId = GetRbnMainSourceId();
    const int text = int(clWindowText);
    s.RbnColor = PlainColor(ConfigIni->ReadInteger(QStringLiteral("BandMap"), QStringLiteral("RbnColor"), text));
    s.UseDXCColors = ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("UseDXCColors"), false);
    const QString dxc = QStringLiteral("DXCluster");
    s.NewCountryColor = PlainColor(ConfigIni->ReadInteger(dxc, QStringLiteral("NewCountry"), text));
    s.NewBandColor = PlainColor(ConfigIni->ReadInteger(dxc, QStringLiteral("NewBand"), text));
    s.NewModeColor = PlainColor(ConfigIni->ReadInteger(dxc, QStringLiteral("NewMode"), text));
    s.NeedQslColor = PlainColor(ConfigIni->ReadInteger(dxc, QStringLiteral("NeedQSL"), text));
    const QString lotw = QStringLiteral("LoTW");
    s.LoTWUseBackColor = ConfigIni->ReadBool(lotw, QStringLiteral("UseBackColor"), true);
    s.LoTWBackColor = PlainColor(ConfigIni->ReadInteger(lotw, QStringLiteral("BckColor"), 12639424));
    // The eQSL colours are kept in the LoTW section too, under keys that begin with "e".
    s.eQSLUseBackColor = ConfigIni->ReadBool(lotw, QStringLiteral("eUseBackColor"), true);
    s.eQSLBackColor = PlainColor(ConfigIni->ReadInteger(lotw, QStringLiteral("eBckColor"), 15780518));
    return s;
}

// Shorter texts stay as they are. Two characters for Qsl hold both marks, "LE", and one for Dxcc
// holds "N", "B" or "M".
void TRbnMonitorRow::Trim()
{
    Source.truncate(20);
    Call.truncate(20);
    Freq.truncate(20);
    Mode.truncate(10);
    Qsl.truncate(2);
    Dxcc.truncate(1);
    Db.truncate(3);
}

TRbnThread::TRbnThread(TRbnSpotQueue *queue, TRbnConnection *connection, QObject *gui)
    : Queue(queue), Connection(connection), Gui(gui)
{
    // Has to be set before the thread starts; a running thread keeps its stack.
    setStackSize(4 * 1024 * 1024);
    Clock = SteadyMs;
}

TRbnThread::~TRbnThread()
{
    // The guard is released at the end of this body, before the mutex itself is destroyed.
    const std::lock_guard finished(RunLock);
}

void TRbnThread::SetSettings(const TRbnFilterSettings &settings)
{
    // The snapshot is built and its expression compiled before the lock is taken, so the worker
    // waits only for the move.
    TSnapshot next;
    next.Settings = settings;
    // A blank expression is not compiled and stays marked invalid; Allowed refuses the spots in
    // that case with a message of its own.
    if (settings.AllowOnlyCallReg && !settings.AllowOnlyCallRegValue.trimmed().isEmpty()) {
        next.CallRegExpr.setPattern(settings.AllowOnlyCallRegValue);
        next.RegExprValid = next.CallRegExpr.isValid();
        if (next.RegExprValid)
            next.CallRegExpr.optimize();
        else
            WriteDebugLog(cTag, QStringLiteral("invalid call expression \"") + settings.AllowOnlyCallRegValue
                                    + QStringLiteral("\": ") + next.CallRegExpr.errorString()
                                    + QStringLiteral(", every spot is refused"));
    }
    std::lock_guard lock(SettingsLock);
    // Everything is replaced, including a ToBandMap value set earlier through SetToBandMap.
    Snapshot = std::move(next);
}

// Changes the one flag in place, so the compiled expression is kept.
void TRbnThread::SetToBandMap(bool value)
{
    std::lock_guard lock(SettingsLock);
    Snapshot.Settings.ToBandMap = value;
}

TRbnFilterSettings TRbnThread::CurrentSettings() const
{
    std::lock_guard lock(SettingsLock);
    return Snapshot.Settings;
}

void TRbnThread::Stop()
{
    // The flag is set before the wake, so a worker roused from its pause finds it. Stop does not
    // wait for the thread to end.
    StopRequested = true;
    Sleeper.Wake();
}

bool TRbnThread::AllowedSpot(const QString &spotter, const QString &call, const QString &freq, const QString &mode,
                             const QString &lotwMark, const QString &eqslMark, QString &dxccMark, QString &band,
                             QString &latitude, QString &longitude)
{
    // The tests run on a copy because they may query the log, and SettingsLock must not be held
    // that long.
    TSnapshot s;
    {
        std::lock_guard lock(SettingsLock);
        s = Snapshot;
    }
    return Allowed(s, spotter, call, freq, mode, lotwMark, eqslMark, dxccMark, band, latitude, longitude);
}

// The outputs are filled along the way: dxccMark is cleared at once, band is set after the source
// tests, and the coordinates only when the country of the call is looked up. After a refusal, band
// and the coordinates may therefore still hold the caller's old values. Every path that returns
// true has set LastDxccStatus.
bool TRbnThread::Allowed(const TSnapshot &snap, const QString &spotter, const QString &call, const QString &freq,
                         const QString &mode, const QString &lotwMark, const QString &eqslMark, QString &dxccMark,
                         QString &band, QString &latitude, QString &longitude)
{
    const TRbnFilterSettings &s = snap.Settings;
    dxccMark.clear();
    if (!s.SrcCall.isEmpty()) {
        bool known = false;
        // Entries match as case-sensitive beginnings: "OK1" admits the spotter "OK1AA". An empty
        // entry is passed over because every text begins with the empty one.
        for (const QString &entry : s.SrcCall)
            if (!entry.isEmpty() && spotter.startsWith(entry)) {
                known = true;
                break;
            }
        if (!known) {
            Refused(QStringLiteral("Wrong source callsign - ") + spotter);
            return false;
        }
    }
    const QDateTime now = UtcNow();
    QString prefix, country, waz, itu, continent;
    // Only the spotter's continent is needed here; the same variables are filled again below for
    // the spotted call.
    dmDXCluster->IdCountry(spotter, now.date(), prefix, country, waz, itu, continent);
    if (!s.SrcCont.isEmpty() && !InList(continent, s.SrcCont)) {
        Refused(QStringLiteral("Wrong source continent - ") + continent);
        return false;
    }
    QString date, time;
    if (s.IgnHour) {
        // The limit before which a QSO no longer counts. In the fallback, 48 hours take off
        // 172,800 seconds, so at 10:30 a QSO made two days ago at 10:31 refuses the spot and one
        // made at 10:30 does not. The LL suffix keeps the product in 64 bits.
        const QDateTime moment = dmUtils ? dmUtils->GetUtcDateTime(s.IgnHourValue) : now.addSecs(-3600LL * s.IgnHourValue);
        date = moment.toString(QStringLiteral("yyyy-MM-dd"));
        time = moment.toString(QStringLiteral("HH:mm"));
    } else {
        date = s.IgnDateValue;
        time = s.IgnTimeValue;
    }
    // Worked out before the log, band list and DXCC tests because all three need it.
    band = dmDXCluster->GetBandFromFreq(freq, true);
    if (band.isEmpty()) {
        Refused(QStringLiteral("Wrong band - ") + band);
        return false;
    }
    if (dmData->RbnLogCache->IsWorkedWith(call, band, mode, date, time)) {
        Refused(QStringLiteral("Station already exist in the log - ") + call);
        return false;
    }
    // Here the whole call must be in the list, unlike the source calls, where a beginning is
    // enough.
    if (s.AllowOnlyCall && !InList(call, s.AllowOnlyCallValue)) {
        Refused(QStringLiteral("Station is not between allowed callsigns - ") + call);
        return false;
    }
    if (s.AllowOnlyCallReg) {
        // An empty expression would match every call, so a blank one is treated as a refusal.
        if (s.AllowOnlyCallRegValue.trimmed().isEmpty() || call.trimmed().isEmpty()) {
            Refused(QStringLiteral("Station or allowed callsigns - empty "));
            return false;
        }
        // An expression that does not compile matches nothing.
        if (!snap.RegExprValid || !snap.CallRegExpr.match(call).hasMatch()) {
            Refused(QStringLiteral("Station is not between allowed callsigns - ") + call);
            return false;
        }
    }
    if (!s.AllowBands.isEmpty() && !InList(band, s.AllowBands)) {
        Refused(QStringLiteral("This band is NOT allowed - ") + band);
        return false;
    }
    // A spot without a mode passes the mode list, as it always has.
    if (!s.AllowModes.isEmpty() && !mode.isEmpty() && !InList(mode, s.AllowModes)) {
        Refused(QStringLiteral("This mode is NOT allowed - ") + mode);
        return false;
    }
    // From here on prefix and continent describe the spotted station and no longer the spotter.
    const quint16 entity = dmDXCluster->IdCountryEx(call, now.date(), prefix, country, waz, itu, continent,
                                                    latitude, longitude);
    if (!s.AllowCont.isEmpty() && !InList(continent, s.AllowCont)) {
        Refused(QStringLiteral("Wrong continent - ") + continent);
        return false;
    }
    // Tested before the allowed countries, so a prefix found in both lists is refused.
    if (!s.NotCnty.isEmpty() && InList(prefix, s.NotCnty)) {
        Refused(QStringLiteral("This country is not allowed - ") + prefix);
        return false;
    }
    if (!s.AllowCnty.isEmpty() && !InList(prefix, s.AllowCnty)) {
        Refused(QStringLiteral("This country is not allowed - ") + prefix);
        return false;
    }
    if (s.LoTWOnly && lotwMark != QLatin1String("L")) {
        Refused(QStringLiteral("This station is not LoTW user - ") + call);
        return false;
    }
    if (s.eQSLOnly && eqslMark != QLatin1String("E")) {
        Refused(QStringLiteral("This station is not eQSL user - ") + call);
        return false;
    }
    // Asked last, so that only spots which passed the other tests can cost a log query.
    const int status = dmData->RbnLogCache->DxccStatus(entity, band, mode);
    // Kept as a number because status 4 has no mark, yet HandleSpot has a colour for it.
    LastDxccStatus = status;
    static const char *const marks[] = {"", "N", "B", "M"};
    // The range check also protects the array, which has no element for status 4.
    if (status >= 1 && status <= 3) {
        dxccMark = QLatin1String(marks[status]);
        return true;
    }
    // Only status 1, 2 or 3 counts as new, so a station that merely needs a QSL, status 4, is
    // refused here.
    if (s.NewDXCOnly) {
        Refused(QStringLiteral("Not new one, band or mode - ") + call);
        return false;
    }
    return true;
}

void TRbnThread::run()
{
    const std::lock_guard running(RunLock);
    WriteDebugLog(cTag, QStringLiteral("thread started"));
    qint64 aliveTime = Clock();
    while (!StopRequested) {
        QString line;
        TRbnSpotLine spot;
        // An empty line stands for "nothing to do" in the rest of the pass.
        if (!Queue->Pop(line, spot))
            line.clear();
        try {
            const qint64 now = Clock();
            // Stands before the test for an empty line, so the alive message also appears while no
            // spots arrive.
            if (now - aliveTime > AliveIntervalMs) {
                aliveTime = now;
                WriteDebugLog(cTag, QStringLiteral("alive, spots processed=") + QString::number(SpotsProcessed.load())
                                        + QStringLiteral(" queue=") + QString::number(Queue->Count())
                                        + QStringLiteral(" dropped=") + QString::number(Queue->DroppedCount())
                                        + QStringLiteral(" received10min=")
                                        + QString::number(Connection ? Connection->SpotsInLast10Min() : 0));
            }
            if (line.isEmpty()) {
                // Stop cuts this pause short through Sleeper, and continue then brings the loop
                // back to its stop test.
                Sleep(200);
                continue;
            }
            // Counted before it is judged, so refused and failed spots are included.
            ++SpotsProcessed;
            // Database errors have a handler of their own, which must stand before the general
            // ones to be reached.
            HandleSpot(line, spot);
        } catch (const EDatabaseError &e) {
            LogException(cTag,
                         QStringLiteral("spot=") + line + QStringLiteral(" dxstn=") + spot.Call
                             + QStringLiteral(" spotter=") + spot.Spotter + QStringLiteral(" freq=") + spot.FreqText
                             + QStringLiteral(" mode=") + spot.Mode,
                         &e);
            // After a successful reconnect the loop goes on at once; otherwise it pauses, so that
            // a lost database is not tried again for every queued spot without a break. The failed
            // spot has already left the queue and is not repeated.
            if (!dmData || !dmData->ReconnectRbnMonCon())
                Sleep(ReconnectPauseMs);
        } catch (const std::exception &e) {
            ConsoleWriteLine(QStringLiteral("*********") + QString::fromUtf8(e.what()));
            LogException(cTag,
                         QStringLiteral("spot=") + line + QStringLiteral(" dxstn=") + spot.Call
                             + QStringLiteral(" spotter=") + spot.Spotter + QStringLiteral(" freq=") + spot.FreqText
                             + QStringLiteral(" mode=") + spot.Mode,
                         &e);
        } catch (...) {
            // Catches what is not a std::exception; if it left run, it would end the program.
            ConsoleWriteLine(QStringLiteral("*********unknown error"));
            LogException(cTag, QStringLiteral("spot=") + line, nullptr);
        }
    }
    WriteDebugLog(cTag, QStringLiteral("thread leaving Execute, Terminated=")
                            + (StopRequested ? QStringLiteral("True") : QStringLiteral("False")));
}

void TRbnThread::HandleSpot(const QString &, const TRbnSpotLine &spot)
{
    // One copy serves the whole spot, so its tests and colours come from the same settings even if
    // SetSettings is called meanwhile.
    TSnapshot snap;
    {
        std::lock_guard lock(SettingsLock);
        snap = Snapshot;
    }
    const TRbnFilterSettings &s = snap.Settings;
    const QString &call = spot.Call;
    const bool lotw = dmData && dmData->UsesLoTW(call);
    const bool eqsl = dmDXCluster && dmDXCluster->UsesEQSL(call);
    const QString lotwMark = lotw ? QStringLiteral("L") : QString();
    const QString eqslMark = eqsl ? QStringLiteral("E") : QString();
    quint32 background = clWindow;
    if (s.eQSLUseBackColor && eqsl)
        background = s.eQSLBackColor;
    // Tested second, so LoTW wins for a station that uses both. With the LoTW background switched
    // off, such a station keeps the eQSL colour.
    if (s.LoTWUseBackColor && lotw)
        background = s.LoTWBackColor;

    QString dxccMark, band, latitude, longitude;
    if (!Allowed(snap, spot.Spotter, call, spot.FreqText, spot.Mode, lotwMark, eqslMark, dxccMark, band, latitude,
                 longitude))
        return;
    quint32 textColor = s.RbnColor;
    if (s.UseDXCColors) {
        // Allowed has just set this status for the same spot. Status 0 keeps the general RBN
        // colour.
        switch (LastDxccStatus) {
        case 1: textColor = s.NewCountryColor; break;
        case 2: textColor = s.NewBandColor; break;
        case 3: textColor = s.NewModeColor; break;
        case 4: textColor = s.NeedQslColor; break;
        default: break;
        }
    }
    // The values must follow the order of the struct's fields. A station using both services gets
    // "LE".
    TRbnMonitorRow row{spot.Spotter, call, spot.FreqText, spot.Mode, lotwMark + eqslMark, dxccMark,
                       QString::number(spot.Snr)};
    // Shortens the row only; the band maps below receive the full texts from the spot.
    row.Trim();
    bool numeric = false;
    // The conversion expects a decimal point whatever the locale. A frequency such as "14025,5" is
    // not numeric, so that spot skips the band maps but still reaches the monitor window.
    const double freqKHz = spot.FreqText.toDouble(&numeric);
    if (s.ToBandMap && numeric) {
        // The window is fed only while it is visible; AddBandMapSpot below gets the spot in either
        // case.
        if (frmBandMap && frmBandMap->isVisible()) {
            TFixedDegrees lat = 0, lon = 0;
            dmDXCluster->ParseLatLong(latitude, longitude, lat, lon);
            // The parsed coordinates are whole numbers in ten-thousandths of a degree: 500755
            // becomes 50.0755.
            frmBandMap->AddToBandMap(freqKHz, call, spot.Mode, band, QString(), double(lat) / 10000.0,
                                     double(lon) / 10000.0, textColor, background, false, lotw, eqsl);
        }
        AddBandMapSpot(freqKHz, call, spot.Mode, band, QString(), textColor, background, 0, lotw, eqsl, spot.Spotter,
                       s.MainSourceId);
    }
    // Reached whether or not the band-map link is on.
    DoSpot(row);
}

void TRbnThread::DoSpot(const TRbnMonitorRow &row)
{
    // Without a receiver the row is dropped, though the band maps have been fed by then.
    if (!Gui)
        return;
    // OnSpot is read on the GUI thread only, where the window also clears it.
    CallOnGuiThread(
        Gui,
        [this, row] {
            // Tested at the moment of delivery, so a row that arrives after the window has cleared
            // OnSpot is ignored. The row was captured by copy and does not depend on HandleSpot's
            // local variable.
            if (OnSpot)
                OnSpot(row);
        },
        StopRequested);
}
