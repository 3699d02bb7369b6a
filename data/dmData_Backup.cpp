// Complete log backups and restores of the data module, on either engine.
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/LogCopy.h"
#include "data/LogRestore.h"
#include "data/LogSchema.h"
#include "data/QsoCount.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDir>
#include <set>

namespace {
// Text that is not a whole number, the empty text included, becomes 0. A version that cannot be
// read is therefore compared as 0, and a trigger count that cannot be read means no triggers.
int VersionOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}
} // namespace

void TdmData::GetFullBackupSettings(TFullBackupSettings &settings)
{
    // The reset comes first, so nothing of the caller's old settings survives. Without an ini only
    // the path is then filled in, with the data folder.
    settings = TFullBackupSettings();
    const QString s = QStringLiteral("Backup");
    auto key = [](const char *name) { return TdmUtils::PlatformKey(QLatin1String(name)); };
    const bool sqlite = DatabaseBackend == cBackendSqlite;
    if (!ConfigIni) {
        settings.FullPath = DataDir;
        return;
    }
    // A missing "FullEnable" falls back to "Enable" on SQLite only. With "Enable" true and no
    // "FullEnable", SQLite gives true and MySQL gives false.
    settings.FullEnable =
        ConfigIni->ReadBool(s, QStringLiteral("FullEnable"), sqlite && ConfigIni->ReadBool(s, QStringLiteral("Enable"), false));
    // The lookup runs "FullPath", then "Path", then the data folder. The second path below ends
    // empty instead, so it has no default place.
    settings.FullPath = ConfigIni->ReadString(s, key("FullPath"), ConfigIni->ReadString(s, key("Path"), DataDir));
    settings.FullPath1 = ConfigIni->ReadString(s, key("FullPath1"), ConfigIni->ReadString(s, key("Path1"), QString()));
    // "BackupType" stands in when "FullLast" is missing: 1 gives true, while 0 or no entry gives
    // false.
    settings.FullLast =
        ConfigIni->ReadBool(s, QStringLiteral("FullLast"), ConfigIni->ReadInteger(s, QStringLiteral("BackupType"), 0) > 0);
    settings.FullCompress =
        ConfigIni->ReadBool(s, QStringLiteral("FullCompress"), ConfigIni->ReadBool(s, QStringLiteral("Compress"), true));
}

void TdmData::WriteCompleteLogBackup(QString &report, int logNr, const QString &target, bool compress,
                                     const TTableCopyProgress &progress)
{
    report.clear();
    // SQLite copies the log's file, so the report stays empty and the progress callback is not
    // used on this path.
    if (DatabaseBackend == cBackendSqlite) {
        BackupSqliteLog(SqliteLogFileToBackUp(logNr), target, compress);
        return;
    }
    const QString database = GetLogDatabaseName(logNr);
    // The connection object owns what con points to, so it has to live until BackupMysqlLog has
    // returned.
    auto c = CreateInternalConnection();
    TSQLConnection *con = c->Connection.get();
    const int logVersion = VersionOf(ReadFirstValue(con, QStringLiteral("SELECT nr FROM ") + database + QStringLiteral(".db_version")));
    const int commonVersion = VersionOf(ReadFirstValue(con, QStringLiteral("SELECT nr FROM havrik_common.db_version")));
    // Both versions must match exactly; a newer database is refused just like an older one. The
    // check stands before BackupMysqlLog, so a refused log never gets as far as writing the
    // target.
    if (logVersion != cDB_MAIN_VER || commonVersion != CommonSchemaVersion)
        throw EHavrikError(QStringLiteral("The log has database version %1/%2, this HAVRIK needs %3/%4. Open the log once "
                                          "to upgrade it, then back it up.")
                               .arg(logVersion).arg(commonVersion).arg(cDB_MAIN_VER).arg(CommonSchemaVersion));
    const bool triggers = VersionOf(ReadFirstValue(con, MysqlOtherTriggerCountSql(database))) > 0;
    BackupMysqlLog(report, con, QStringLiteral("havrik_common"), database, logNr, target, triggers, compress, progress);
}

QString TdmData::SqliteLogFileToBackUp(int logNr)
{
    const QString file = GetSqliteLogFile(logNr);
    // An unknown number comes back as an empty path, which is turned into an error here before it
    // can be used as a file name.
    if (file.isEmpty())
        throw EHavrikError(QStringLiteral("Log %1 does not exist").arg(logNr));
    return file;
}

bool TdmData::MysqlLogDatabaseExists(int logNr, TSQLConnection *connection)
{
    // The server's own schema list is asked, not the log list, so a database without a list entry
    // is found too. A null connection means MainCon.
    return ReadFirstValue(connection ? connection : MainCon,
                          QStringLiteral("SELECT count(*) FROM information_schema.schemata WHERE schema_name = ")
                              + QuoteSqlString(GetLogDatabaseName(logNr)))
           != QLatin1String("0");
}

void TdmData::RunOnlineLogTriggerScript(TSQLConnection *connection)
{
    TSQLTransaction t;
    t.SetDatabase(connection);
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    t.StartTransaction();
    for (const QString &sql : ScriptLineStatements(ScOnlineLogTriggersScript())) {
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        q.SetSQL(sql);
        q.ExecSQL();
    }
    t.Commit();
}

int TdmData::RestoreLog(const QString &workFile, const QString &name, bool hasTriggers,
                        const TTableCopyProgress &progress)
{
    int logNr = GetFreeLogNr();
    if (DatabaseBackend == cBackendSqlite) {
        QDir().mkpath(GetSqliteLogDir());
        const QString file = SqliteLogFilePath(GetSqliteLogDir(), name);
        InstallRestoredSqliteLog(workFile, file, name, logNr);
        RefreshSqliteLogList(file);
        return logNr;
    }
    auto own = CreateInternalConnection();
    TSQLConnection *con = own->Connection.get();
    std::set<int> listed;
    for (const QString &nr : QuerySqliteColumn(con, dmSqlSchema->LogNumbersSql()))
        listed.insert(nr.toInt());
    // A number must be free both in the list and as a database. With logs 1 to 3 listed and a
    // leftover database for 4, the search starts at 4 and settles on 5.
    while (logNr <= 999 && (listed.count(logNr) > 0 || MysqlLogDatabaseExists(logNr, con)))
        ++logNr;
    if (logNr > 999)
        throw EHavrikError(QStringLiteral("There is no free log number"));
    // In strict mode the server rejects a value that does not fit instead of altering it with a
    // warning. The setting holds for this session only, so it must be made on the connection that
    // loads the rows.
    con->ExecuteDirect(QStringLiteral("SET SESSION sql_mode=CONCAT(@@sql_mode,',STRICT_TRANS_TABLES')"));
    // The placeholder name stays until RenameLog at the end, so a restore that throws halfway
    // cannot be taken for a complete log.
    CreateLog(logNr, QStringLiteral("Restore not finished"));
    const QString database = GetLogDatabaseName(logNr);
    con->ExecuteDirect(dmSqlSchema->UseDatabaseSql(database));
    RestoreBackupToMysql(workFile, con, database, progress);
    // The script runs after the rows are loaded, so triggers it creates do not fire for the
    // restored rows. It uses con, on which the new database was selected above.
    if (hasTriggers)
        RunOnlineLogTriggerScript(con);
    RenameLog(logNr, name);
    return logNr;
}
