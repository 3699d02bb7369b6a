#include "logging/QsoModeCheck.h"

#include "core/BandPlan.h"
#include "core/MyIni.h"

#include <QStringList>

bool IsLoggableMode(const QString &mode)
{
    if (mode.trimmed().isEmpty())
        return false;
    for (QLatin1String known : BuiltInModes)
        if (mode == known)
            return true;
    if (!ConfigIni)
        return false;
    // Whole entries only: a tail of a listed mode is no mode.
    const QStringList lists[] = {
        ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("Modes"), QString()).split(QLatin1Char('|')),
        ConfigIni->ReadString(QStringLiteral("Modes"), QStringLiteral("Digi"), QString()).split(QLatin1Char(',')),
    };
    for (const QStringList &list : lists)
        if (list.contains(mode))
            return true;
    return false;
}
