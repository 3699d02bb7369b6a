/*
 * Builds the SQL texts that create, read and correct the kept QSO count; running them is left to
 * the caller. SQLite's triggers only update the row with id 1, so a recount must put it there
 * first, while MySQL's triggers create their connection's row on demand. On MySQL the locked sum
 * and the fold belong in one transaction, because the row locks end with it.
 */
#include "data/QsoCount.h"

#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"

namespace {

// Gives ('qso_count_ai','qso_count_ad'), ready to follow IN; the names are not escaped, so none
// may contain a quote.
QString TriggerNameList()
{
    QStringList names;
    for (const char *name : QsoCountTriggerNames)
        names << QLatin1Char('\'') + QLatin1String(name) + QLatin1Char('\'');
    return QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

QString QsoCountTableSql(int engine)
{
    // SQLite: the one row is id 1, and no other can be added.
    if (engine == cBackendSqlite)
        return QStringLiteral("CREATE TABLE IF NOT EXISTS qso_count (id INTEGER PRIMARY KEY CHECK (id = 1), "
                              "n INTEGER NOT NULL)");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS qso_count (conn BIGINT UNSIGNED NOT NULL PRIMARY KEY, "
                          "n BIGINT NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
}

QString QsoCountTriggerSql(int engine, int which)
{
    const bool insert = which == 0;
    const QString name = QLatin1String(QsoCountTriggerNames[insert ? 0 : 1]);
    const QString event = insert ? QStringLiteral("INSERT") : QStringLiteral("DELETE");
    const QString step = insert ? QStringLiteral("+ 1") : QStringLiteral("- 1");
    if (engine == cBackendSqlite)
        return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON havrik_main FOR EACH ROW BEGIN "
                              "UPDATE qso_count SET n = n %3 WHERE id = 1; END")
            .arg(name, event, step);
    // A connection that has only deleted starts at -1, which is right because only the sum counts:
    // rows of 7 and -1 mean 6 QSOs. Without IF NOT EXISTS, creating a trigger that is already
    // there fails.
    return QStringLiteral("CREATE TRIGGER `%1` AFTER %2 ON `havrik_main` FOR EACH ROW "
                          "INSERT INTO qso_count (conn, n) VALUES (CONNECTION_ID(), %3) "
                          "ON DUPLICATE KEY UPDATE n = n %4")
        .arg(name, event, insert ? QStringLiteral("1") : QStringLiteral("-1"), step);
}

QString QsoCountTriggersPresentSql(int engine)
{
    if (engine == cBackendSqlite)
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'havrik_main' "
                              "AND name IN ") + TriggerNameList();
    return QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = DATABASE() "
                          "AND event_object_table = 'havrik_main' AND trigger_name IN ") + TriggerNameList();
}

QString QsoCountCheckSql()
{
    // SUM over no rows is NULL, hence COALESCE; the third number tells an empty qso_count from a
    // sum of 0.
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM havrik_main), (SELECT COALESCE(SUM(n), 0) FROM qso_count), "
                          "(SELECT COUNT(*) FROM qso_count)");
}

QString KeptQsoCountSql()
{
    return QStringLiteral("SELECT COALESCE(SUM(n), -1) FROM qso_count");
}

QString SqliteQsoRecountSql()
{
    return QStringLiteral("INSERT OR REPLACE INTO qso_count (id, n) SELECT 1, COUNT(*) FROM havrik_main");
}

QStringList SqliteQsoCountSchema()
{
    // havrik_main must already exist, since both triggers are attached to it.
    return {QsoCountTableSql(cBackendSqlite), QsoCountTriggerSql(cBackendSqlite, 0),
            QsoCountTriggerSql(cBackendSqlite, 1), SqliteQsoRecountSql()};
}

QString MysqlLockedQsoCountSql()
{
    // A station in the middle of a save holds its row: the open does not
    // wait for it (and corrects the count at a later open).
    return QStringLiteral("SELECT COALESCE(SUM(n), 0) FROM qso_count FOR UPDATE NOWAIT");
}

QStringList MysqlFoldQsoCountSql(qint64 total)
{
    // Rows of 7 and -2 with a total of 6 become one row of 6; another connection's next trigger
    // starts a new row.
    return {QStringLiteral("DELETE FROM qso_count"),
            QStringLiteral("INSERT INTO qso_count (conn, n) VALUES (CONNECTION_ID(), %1)").arg(total)};
}

QString MysqlQsoCountLockSql(int seconds)
{
    // GET_LOCK names span the whole server, so the database name keeps logs apart. The lock
    // belongs to the session and outlives a commit, so the same connection must release it.
    return QStringLiteral("SELECT GET_LOCK(CONCAT('havrik.qso_count.', DATABASE()), %1)").arg(seconds);
}

QString MysqlQsoCountUnlockSql()
{
    return QStringLiteral("SELECT RELEASE_LOCK(CONCAT('havrik.qso_count.', DATABASE()))");
}

QString NotQsoCountTrigger(const QString &column)
{
    // Starts with AND, so it must follow another condition; column goes in unquoted.
    return QStringLiteral(" AND ") + column + QStringLiteral(" NOT IN ") + TriggerNameList();
}

bool IsQsoCountTrigger(const QString &name)
{
    for (const char *own : QsoCountTriggerNames)
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString MysqlOtherTriggerCountSql(const QString &database)
{
    return QStringLiteral("SELECT count(*) FROM information_schema.triggers WHERE trigger_schema = ")
           + QuoteSqlString(database) + NotQsoCountTrigger(QStringLiteral("trigger_name"));
}
