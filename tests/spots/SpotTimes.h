// Spot times of the spot-store tests: seconds after a fixed local moment.
#pragma once

#include "spots/SpotStore.h"

inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

inline const double T0 = DateTimeToDays(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));

inline double At(int seconds)
{
    return T0 + seconds / 86400.0;
}
