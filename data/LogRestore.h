#pragma once
// Restoring a complete log backup into a new log: the backup is first made
// a plain SQLite work file, checked, and then copied whole (SQLite) or
// table by table (MySQL/MariaDB). Only tables and columns of the program's
// own layout reach a MySQL server, each name quoted.
#include "data/TableCopy.h"

#include <QString>
#include <QStringList>

class TSQLConnection;
class TSQLTransaction;

struct TBackupInfo
{
    QString LogName;
    qint32 DbVersion = 0;
    qint32 CommonDbVersion = 0;
    qint64 QsoCount = 0;
    QString LastQsoDate; // empty without QSOs
    qint64 TotalRows = 0; // rows of the log tables that a restore copies
    bool HasTriggers = false;
};

// Plain copy or gunzip of backup into work; raises "This is not a HAVRIK
// log backup: <file>" unless the result is a SQLite file.
void PrepareBackupWorkFile(const QString &backup, const QString &work);
void ReadSqliteBackupInfo(TBackupInfo &info, const QString &work);
// Refuses a newer backup, brings an older one up to the given versions.
void CheckSqliteBackupVersion(const QString &work, int logVersion, int commonVersion);

void InstallRestoredSqliteLog(const QString &work, const QString &newLogFile, const QString &logName, int logNr);
void RestoreBackupToMysql(const QString &work, TSQLConnection *mysql, const QString &logDatabase,
                          const TTableCopyProgress &progress);
// Copies the backup's table into the same-named table of the log database,
// the columns both have matched by name; returns the rows copied.
qint64 RestoreTableToMysql(TSQLConnection *backup, const QString &table, TSQLConnection *mysql,
                           TSQLTransaction *transaction, const QString &logDatabase,
                           const TTableCopyProgress &progress);

// The log tables of the program's layout, in creation order.
QStringList LayoutLogTables();
// The log tables of a backup file that belong to the layout, in the file's order.
QStringList BackupLogTables(TSQLConnection *backup);
// "name" with every " doubled (SQLite) and `name` with every ` doubled (MySQL).
QString QuoteSqliteIdentifier(const QString &name);
QString QuoteMysqlIdentifier(const QString &name);
