#include "data/dmSqlUpload.h"

#include "data/SqlCursor.h"

QString TdmSqlUpload::FirstAllDoneSql()
{
    return QStringLiteral("insert into log_changes (id,cmd) values(1,") + QuoteSqlString(QStringLiteral("ALLDONE"))
           + QLatin1Char(')');
}

QString TdmSqlUpload::AddUploadStatusSql(const QString &logName)
{
    return QStringLiteral("insert into upload_status (logname, id_log_changes) values (") + QuoteSqlString(logName)
           + QStringLiteral(",1)");
}
