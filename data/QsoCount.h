#pragma once
// The QSO count the log keeps: triggers on havrik_main add and take one per
// row in qso_count, so the log window's count is a read of one small table
// instead of a scan of the whole QSO table. SQLite keeps one row; MySQL and
// MariaDB keep one row per connection, summed, so stations saving into one
// log never queue on one hot row. Every open compares it with a fresh count
// and corrects it; a server that refuses triggers leaves the fresh count.
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>

inline constexpr QLatin1String cQsoCountTable("qso_count");
// Not change-journal triggers: they never make a log look online.
inline constexpr std::array<const char *, 2> QsoCountTriggerNames = {"qso_count_ai", "qso_count_ad"};

// engine: cBackendSqlite or cBackendMySql.
QString QsoCountTableSql(int engine);
// The trigger QsoCountTriggerNames[which] (0 insert, 1 delete).
QString QsoCountTriggerSql(int engine, int which);
// The names of the count's triggers the log has on havrik_main.
QString QsoCountTriggersPresentSql(int engine);
// One row: the fresh count, the kept count (0 without a row) and the
// number of rows of qso_count, read in one statement, so both counts come
// from the same state of the log.
QString QsoCountCheckSql();
// The kept count, -1 without a row.
QString KeptQsoCountSql();
// SQLite: the one row set to a fresh count.
QString SqliteQsoRecountSql();
// Everything a new SQLite log file needs for the count (table, triggers,
// the row of an empty log's count).
QStringList SqliteQsoCountSchema();
// MySQL/MariaDB: the sum of every connection's row, locking them; then
// the rows folded into this connection's one, which takes total (that
// sum, corrected).
QString MysqlLockedQsoCountSql();
QStringList MysqlFoldQsoCountSql(qint64 total);
// A lock of the current database's count, against two stations
// correcting it at once (1 when taken within the seconds).
QString MysqlQsoCountLockSql(int seconds);
QString MysqlQsoCountUnlockSql();
// Probes that look for the change journal's triggers by listing the
// log's triggers leave the count's out: by name, or by
// " AND column NOT IN (the count's names)".
bool IsQsoCountTrigger(const QString &name);
QString NotQsoCountTrigger(const QString &column);
// How many triggers but the count's a MySQL log database has.
QString MysqlOtherTriggerCountSql(const QString &database);
