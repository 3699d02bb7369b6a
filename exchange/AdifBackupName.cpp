/*
 * Joins the backup's path purely from its arguments, touching neither disk nor clock.
 */
#include "exchange/AdifBackupName.h"

QString AdifBackupFileName(const QString &folder, const QString &stationCall, int backupType,
                           const QDateTime &localNow)
{
    QString name = folder;
    // An empty folder gets no separator, so the name stays relative instead of landing in the
    // root.
    if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('\\')))
        name += QLatin1Char('/');
    name += QString(stationCall).replace(QLatin1Char('/'), QLatin1Char('_'));
    if (backupType >= 1)
        return name + QStringLiteral("_backup.adi");
    return name + QLatin1Char('_') + localNow.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".adi");
}
