/*
 * Formats a server entry for display and reads the main source's id, which is 0 without a settings
 * object.
 */
#include "spots/RbnSource.h"

#include "core/MyIni.h"

QString RbnSourceCaption(const TRbnSource &source)
{
    return source.Name + QStringLiteral(" (") + source.Server + QLatin1Char(':') + QString::number(source.Port) +
           QLatin1Char(')');
}

int GetRbnMainSourceId()
{
    return ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("RBN"), QStringLiteral("MainSourceId"), 0) : 0;
}
