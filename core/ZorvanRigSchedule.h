#pragma once
// When a rig status report to Zorvan is due: at once the first time, then
// on a changed frequency or mode (at most every 5 s) and otherwise every
// 30 s; a hold-off after a refused report. Ticks are monotonic milliseconds,
// so the wall clock does not matter. Used by one thread only.
#include <QString>
#include <QtGlobal>

class TZorvanRigSchedule
{
public:
    bool IsDue(double freqKhz, const QString &mode, quint64 now) const;
    void MarkSent(double freqKhz, const QString &mode, quint64 now);
    // No report before now + delay; with force a changed frequency or mode
    // may still be reported during the hold.
    void Hold(quint64 now, quint64 delay, bool force);
    void ClearHold();

    // The frequency in 0.1 kHz steps (kHz x 10, rounded half away from
    // zero); 0 for a value that is no finite frequency.
    static qint64 FreqKey(double freqKhz);

    qint64 LastFreqKey = 0;
    QString LastMode;
    quint64 LastSentTick = 0;
    bool SentOnce = false;
    quint64 HoldUntil = 0;
    bool HoldForce = false;
};
