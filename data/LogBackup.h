#pragma once
// Complete log backups: one SQLite log file (".havrik") or its gzip form
// (".havrik.gz") holding a whole log of either engine. Every step writes
// temporaries beside the target ("<target>.snapshot", "<target>.part") and
// the target is replaced only by the final atomic rename.
#include "data/TableCopy.h"

#include <QRegularExpression>
#include <QString>
#include <functional>

class TSQLConnection;

struct TFullBackupSettings
{
    bool FullEnable = false;
    QString FullPath;
    QString FullPath1;
    bool FullLast = false;
    bool FullCompress = true;
};

// The step of a backup of a SQLite log ("copy", "compress") and how much
// of it is done, 0 to 100; called at most every 100 ms per step, and with
// 100 when the step is done. It may be called on any thread.
using TBackupStepProgress = std::function<void(const QString &step, int percent)>;

// zlib's fastest level: a backup of a big log in a fraction of the time of
// the default level, and still a plain gzip file.
inline constexpr int cBackupGzipLevel = 1;

// A SQLite log through "VACUUM INTO" on a connection of its own: a
// consistent copy while the log's own connections stay open. Touches no
// program state, so it may run on a worker thread.
void BackupSqliteLog(const QString &logFile, const QString &target, bool compress,
                     const TBackupStepProgress &progress = {});
// A MySQL log copied into a new SQLite file; report: the source columns the
// backup does not hold ("table: columns", entries joined by "; ").
void BackupMysqlLog(QString &report, TSQLConnection *mysql, const QString &commonDatabase,
                    const QString &logDatabase, int logNr, const QString &target, bool hasTriggers, bool compress,
                    const TTableCopyProgress &progress);
// Byte copy through "<target>.part"; nothing when both name the same file.
void CopySqliteLogFile(const QString &source, const QString &target);
// source becomes target by a rename through target + ".part", synced as a
// copy is; false, with nothing changed, where a copy is needed (a file open
// here, a "-wal" with content, another file system).
bool MoveSqliteLogFile(const QString &source, const QString &target);

// Removes the leftovers of an earlier failed or killed backup to target,
// and those of the same backup under another time stamp (see below).
void PrepareBackupTemporaries(const QString &target, QString &snapshot, QString &part);
// The temporaries (".snapshot" with "-wal" and "-shm", ".part") of backups
// named as target: the same name, compressed or not, and for a name with a
// time stamp ("yyyy-MM-dd_hh-mm-ss") before ".havrik" the same name under
// any stamp. Files of other names are no left-overs of this backup.
QRegularExpression BackupLeftoverPattern(const QString &target);
// Removes those left-overs from target's folder.
void RemoveBackupLeftovers(const QString &target);
// Removes the files of folder whose whole name matches names, as far as
// they can be removed.
void RemoveLeftoverFiles(const QString &folder, const QRegularExpression &names);
void FinishBackupFile(const QString &snapshot, const QString &part, const QString &target, bool compress,
                      const TBackupStepProgress &progress = {});
// Flushes part to disk and renames it over target in one step, so the old
// target stays whole until the new one is complete.
void ReplaceWithPart(const QString &part, const QString &target);
// The whole file as one gzip stream; the target is flushed to disk. The
// progress step is "compress".
void GzipFile(const QString &source, const QString &target, const TBackupStepProgress &progress = {},
              int level = cBackupGzipLevel);
// Decompresses a gzip file into a new target in blocks of 65536 bytes.
void GunzipFile(const QString &source, const QString &target);

// The rename over an existing file (tests put a failing one in place);
// false when it failed.
extern std::function<bool(const QString &from, const QString &to)> RenameOverFile;
