/*
 * Builds a SQLite log file from a log held in MySQL. An empty file with the full schema is made
 * first and closed, then opened again and filled table by table: reference tables from the common
 * database, the log's own tables from its log database. MySQL is read in one transaction that is
 * rolled back at the end, as nothing is written there.
 */
#include "data/LogCopy.h"

#include "data/HvkSqliteConnection.h"
#include "data/LogCatalogue.h"
#include "data/LogSchema.h"
#include "data/QsoCount.h"
#include "data/SqlCursor.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QFile>

namespace {
// Database names reach the statements unquoted.
const QString &CheckedDatabase(const QString &name)
{
    if (!IsSafeSqlIdentifier(name))
        throw EHavrikError(QStringLiteral("Not a valid database name: \"%1\"").arg(name));
    return name;
}
} // namespace

QString ReadFirstValue(TSQLConnection *connection, const QString &sql)
{
    return QuerySqliteValue(connection, sql);
}

void CreateSqliteBaseFile(const QString &path)
{
    // Must stay outside the try: the catch below deletes the file at path, which would then be an
    // existing log.
    if (QFile::exists(path))
        throw EHavrikError(QStringLiteral("File ") + path + QStringLiteral(" already exists"));
    std::unique_ptr<THvkSqliteConnection> c;
    try {
        // The file exists once the open has made it, also when the open
        // then fails (a full disk): it is removed with the rest.
        c = OpenSqliteFileConnection(path, true);
        QStringList schema;
        CreateSqliteBaseSchema(schema);
        // The QSO table's indexes as an open would make them: main_index
        // with its filter columns, and those the layout does not list.
        schema << QStringLiteral("DROP INDEX IF EXISTS havrik_main_main_index");
        for (const TIndexDefinition &index : MainIndexesOf(true))
            schema << QStringLiteral("CREATE INDEX IF NOT EXISTS havrik_main_") + index.Name +
                          QStringLiteral(" ON havrik_main(") +
                          (index.SqliteColumns.isEmpty() ? index.Columns : index.SqliteColumns) + QLatin1Char(')');
        // Rows copied in go through the count's triggers.
        schema << SqliteQsoCountSchema();
        ExecSqliteStatements(c.get(), schema);
    } catch (...) {
        // The connection is closed before the delete, since Windows does not remove an open
        // database file. It is still null when the open threw, which the call allows.
        FreeSqliteFileConnection(c);
        DeleteSqliteLogFiles(path);
        throw;
    }
    FreeSqliteFileConnection(c);
}

void CopyMysqlLogToSqlite(TTableCopyResults &results, TSQLConnection *mysql, const QString &commonDatabase,
                          const QString &logDatabase, int logNr, const QString &sqliteFile, bool withTriggers,
                          const TTableCopyProgress &progress)
{
    results.clear();
    // Both names are checked and the log name is read before the file is created, so a bad name or
    // a failing MySQL query leaves no file behind. Errors after CreateSqliteBaseFile returns leave
    // the file on disk.
    const QString common = CheckedDatabase(commonDatabase);
    const QString log = CheckedDatabase(logDatabase);
    const QString logName =
        ReadFirstValue(mysql, QStringLiteral("SELECT log_name FROM ") + common + QStringLiteral(".log_list WHERE log_nr = ")
                                  + QString::number(logNr));
    CreateSqliteBaseFile(sqliteFile);

    std::unique_ptr<THvkSqliteConnection> target;
    TSQLTransaction read;
    read.SetDatabase(mysql);
    try {
        target = OpenSqliteFileConnection(sqliteFile);
        // A config row made by the base schema would otherwise stand beside the copied ones.
        ExecSqliteStatements(target.get(), {QStringLiteral("DELETE FROM havrik_config")});
        // One transaction spans all the copies, so the tables can show the same state of the log
        // as far as the isolation level provides it.
        read.StartTransaction();
        auto copy = [&](const QString &source, const QString &table) {
            TTableCopyResult r;
            CopyTableRows(r, mysql, source, target.get(), table, progress, &read);
            // Reached after a table is complete, so on an error the results name just the finished
            // tables.
            results.push_back(r);
        };
        for (const QLatin1String &table : ReferenceTableNames)
            copy(common + QLatin1Char('.') + table, table);
        copy(common + QStringLiteral(".db_version"), QStringLiteral("common_db_version"));
        // log_list is written by hand instead of copied, because the common table can list other
        // logs too; the file gets the row of this log alone.
        ExecSqliteStatements(target.get(), {QStringLiteral("INSERT INTO log_list (log_nr, log_name, auto_open) VALUES (")
                                                + QString::number(logNr) + QStringLiteral(", ") + QuoteSqlString(logName)
                                                + QStringLiteral(", 0)")});
        // The new file decides which tables are copied; a table that exists in MySQL alone is not
        // asked for.
        for (const QString &table : ListSqliteUserTables(target.get()))
            copy(log + QLatin1Char('.') + table, table);
        read.Rollback();
        // Created after the rows are in, so these triggers do not fire for copied rows. Those of
        // the QSO count are different: they exist since CreateSqliteBaseFile and count the rows as
        // they arrive.
        if (withTriggers) {
            QStringList triggers;
            CreateSqliteTriggers(triggers);
            ExecSqliteStatements(target.get(), triggers);
        }
    } catch (...) {
        // The failure may have come before the read transaction started or after it ended, so an
        // error of this rollback is dropped in favour of the first one.
        try {
            read.Rollback();
        } catch (...) {
        }
        FreeSqliteFileConnection(target);
        throw;
    }
    FreeSqliteFileConnection(target);
}
