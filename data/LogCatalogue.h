#pragma once
// The SQLite log files of the log folder and the operations on one log
// file, each on a connection of its own.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSQLConnection;
class THvkSqliteConnection;

struct TSqliteLog
{
    QString FileName;
    int LogNr = 0;
};
using TSqliteLogs = std::vector<TSqliteLog>;

inline constexpr char cSqliteLogExtension[] = ".havrik";

// '' when the name can be a log name, else why not.
QString CheckLogName(const QString &name);
QString SanitizeLogName(const QString &name);
QString SqliteLogFilePath(const QString &folder, const QString &name);
QString SqliteLogNameFromPath(const QString &path);
QString UniqueSqliteLogPath(const QString &folder, const QString &name);
QString LogDatabaseNameOf(int logNr);
// Both paths name the same file (empty paths name none).
bool SameSqliteFile(const QString &a, const QString &b);

QStringList ListSqliteLogFiles(const QString &folder, const QString &currentFile);
TSqliteLogs ListSqliteLogs(const QString &folder, const QString &currentFile, bool renumber);
int NextFreeLogNumber(const TSqliteLogs &logs);
int ReadSqliteLogNumber(const QString &file);
void WriteSqliteLogNumber(const QString &file, int logNr);

void RenameSqliteLogFile(const QString &oldPath, const QString &newPath, const QString &name);
void DeleteSqliteLogFiles(const QString &path);
void ClearSqliteLogFile(const QString &path, const QStringList &seedStatements);

std::unique_ptr<THvkSqliteConnection> OpenSqliteFileConnection(const QString &path, bool createIfMissing = false);
void FreeSqliteFileConnection(std::unique_ptr<THvkSqliteConnection> &connection);
// All statements in one transaction, rolled back as a whole on failure.
void ExecSqliteStatements(TSQLConnection *connection, const QStringList &statements);
// The first value of a query (empty without rows), read in a transaction of
// its own that is rolled back; works on any engine.
QString QuerySqliteValue(TSQLConnection *connection, const QString &sql);
// The first column of every row, read in a transaction of its own.
QStringList QuerySqliteColumn(TSQLConnection *connection, const QString &sql);
// The per-log tables of the file in creation order.
QStringList ListSqliteUserTables(TSQLConnection *connection);
