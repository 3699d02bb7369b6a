#pragma once
// File name of the ADIF backup left at program end; the exit handling and the
// export job both build it here, so the two can never disagree.
#include <QDateTime>
#include <QString>

// folder, a "/" when it has no trailing separator, the station call with "/"
// as "_", then "_backup.adi" (backupType >= 1) or "_yyyy-mm-dd_hh-mm-ss.adi".
QString AdifBackupFileName(const QString &folder, const QString &stationCall, int backupType,
                           const QDateTime &localNow);
