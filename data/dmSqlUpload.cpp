/*
 * Builds the SQL for a change journal, log_changes, and for upload_status, which holds one journal
 * position per online log. Nothing is run here, so the caller must execute the texts and handle
 * their errors. A pass over the journal reads the rows after a stored position and then moves that
 * position forward. String values go through QuoteSqlString and numbers are formatted from
 * integers, while trigger and table names are checked instead.
 */
#include "data/dmSqlUpload.h"

#include "data/SqlCursor.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"

namespace {
// A name cannot be quoted like a value, so a bad one throws before any statement text exists.
const QString &CheckedName(const QString &name)
{
    if (!IsSafeSqlIdentifier(name))
        throw EHavrikError(QStringLiteral("Not a valid SQL name: \"%1\"").arg(name));
    return name;
}

QString Num(int id)
{
    return QString::number(id);
}
} // namespace

QString TdmSqlUpload::AllDoneSql()
{
    return QStringLiteral("insert into log_changes (cmd) values(") + QuoteSqlString(QStringLiteral("ALLDONE"))
           + QLatin1Char(')');
}

QString TdmSqlUpload::LogDoneSql(const QString &logName)
{
    // The suffix is joined before quoting, so ClubLog gives the single value 'ClubLogDONE'.
    return QStringLiteral("insert into log_changes (cmd) values(") + QuoteSqlString(logName + QStringLiteral("DONE"))
           + QLatin1Char(')');
}

QString TdmSqlUpload::FirstAllDoneSql()
{
    return QStringLiteral("insert into log_changes (id,cmd) values(1,") + QuoteSqlString(QStringLiteral("ALLDONE"))
           + QLatin1Char(')');
}

QString TdmSqlUpload::LastChangeIdSql()
{
    // max(id) is null on an empty journal; coalesce turns that into 0.
    return QStringLiteral("select coalesce(max(id),0) from log_changes");
}

QString TdmSqlUpload::DeleteChangesBeforeSql(int id)
{
    return QStringLiteral("delete from log_changes where id < ") + Num(id);
}

QString TdmSqlUpload::DeleteChangesAfterSql(qint64 id)
{
    return QStringLiteral("delete from log_changes where id > %1").arg(id);
}

QString TdmSqlUpload::ChangeByIdSql(int id)
{
    return QStringLiteral("select * from log_changes where id = ") + Num(id);
}

QString TdmSqlUpload::ChangesAfterSql(int id)
{
    // The row with the given id is left out, so pass the last one handled. Without the order by,
    // rows could arrive out of sequence.
    return QStringLiteral("select * from log_changes where id > ") + Num(id) + QStringLiteral(" order by id");
}

QString TdmSqlUpload::ClearUpdDeletedSql(int id, int service)
{
    // 1: no service has deleted the old version; 0 (older versions): all
    // have; 2 + m: those whose bits are set in m have.
    const QString bit = Num(1 << service);
    // Service 2 has bit 4: a mark of 1 becomes 6, and service 0 then makes it ((6 - 2) | 1) + 2 =
    // 7. Repeating a service changes nothing, and 0 stays 0.
    return QStringLiteral("update log_changes set upddeleted = case when upddeleted = 0 then 0 when upddeleted >= 2 "
                          "then ((upddeleted - 2) | ")
           + bit + QStringLiteral(") + 2 else ") + bit + QStringLiteral(" + 2 end where id = ") + Num(id);
}

QString TdmSqlUpload::QsoByIdSql(int id)
{
    return QStringLiteral("select * from havrik_main where id_havrik_main = ") + Num(id);
}

QString TdmSqlUpload::AddUploadStatusSql(const QString &logName)
{
    // Position 1 matches the row FirstAllDoneSql writes, so ChangesAfterSql(1) skips that marker.
    return QStringLiteral("insert into upload_status (logname, id_log_changes) values (") + QuoteSqlString(logName)
           + QStringLiteral(",1)");
}

QString TdmSqlUpload::SetAllUploadStatusSql(int id)
{
    return QStringLiteral("update upload_status set id_log_changes=") + Num(id);
}

QString TdmSqlUpload::SetUploadStatusSql(const QString &logName, int id)
{
    // Only an existing row is updated; a log name without one changes nothing.
    return QStringLiteral("update upload_status set id_log_changes = ") + Num(id) + QStringLiteral(" where logname = ")
           + QuoteSqlString(logName);
}

QString TdmSqlUpload::UploadStatusSql(const QString &logName)
{
    return QStringLiteral("select * from upload_status where logname=") + QuoteSqlString(logName);
}

QString TdmSqlUpload::LastUpdateOfQsoSql(int qsoId)
{
    return QStringLiteral("select coalesce(max(id),0) from log_changes where id_havrik_main = %1 and cmd = 'UPDATE'")
        .arg(qsoId);
}

QString TdmSqlUpload::DeleteChangeSql(qint64 id)
{
    return QStringLiteral("delete from log_changes where id = %1").arg(id);
}

QString TdmSqlUpload::DropTriggerSql(const QString &trigger)
{
    return QStringLiteral("DROP TRIGGER IF EXISTS ") + CheckedName(trigger);
}

QString TdmSqlUpload::ClearTableSql(const QString &table)
{
    return QStringLiteral("DELETE FROM ") + CheckedName(table);
}
