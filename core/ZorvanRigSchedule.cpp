#include "core/ZorvanRigSchedule.h"

#include <cmath>

namespace {
constexpr quint64 cMinInterval = 5000;
constexpr quint64 cRepeatInterval = 30000;
} // namespace

qint64 TZorvanRigSchedule::FreqKey(double freqKhz)
{
    const double tenths = freqKhz * 10.0;
    // llround of NaN, infinity or a value beyond qint64 is undefined.
    if (!std::isfinite(tenths) || std::fabs(tenths) >= 9.0e18)
        return 0;
    return std::llround(tenths);
}

bool TZorvanRigSchedule::IsDue(double freqKhz, const QString &mode, quint64 now) const
{
    const bool changed = FreqKey(freqKhz) != LastFreqKey || mode != LastMode;
    if (now < HoldUntil && !(changed && HoldForce))
        return false;
    if (!SentOnce)
        return true;
    // A tick before the last report (never on a monotonic clock) counts as
    // no time passed rather than as an unsigned wrap-around.
    const quint64 elapsed = now >= LastSentTick ? now - LastSentTick : 0;
    if (elapsed < cMinInterval)
        return false;
    return changed || elapsed >= cRepeatInterval;
}

void TZorvanRigSchedule::MarkSent(double freqKhz, const QString &mode, quint64 now)
{
    LastFreqKey = FreqKey(freqKhz);
    LastMode = mode;
    LastSentTick = now;
    SentOnce = true;
}

void TZorvanRigSchedule::Hold(quint64 now, quint64 delay, bool force)
{
    HoldUntil = now + delay;
    HoldForce = force;
}

void TZorvanRigSchedule::ClearHold() { HoldUntil = 0; }
