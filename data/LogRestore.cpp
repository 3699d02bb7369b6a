/*
 * Turns a backup file into a log the program can use, on SQLite or on a MySQL server. The steps
 * share nothing but the path of a work file: it is unpacked and recognised, then its pages are
 * checked and its contents summed up, then it is upgraded to the program's database versions.
 * After that it either gets a new log-list row and becomes the log file, or its tables are
 * inserted into a MySQL database within one transaction. These last two steps check neither pages
 * nor versions, so they rely on the earlier ones.
 */
#include "data/LogRestore.h"

#include "data/BatchInsert.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogBackup.h"
#include "data/LogCatalogue.h"
#include "data/LogCopy.h"
#include "data/LogSchema.h"
#include "data/QsoCount.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/WorkThenFinish.h"
#include "platform/db/SQLite3Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {
// The zero byte that follows these 15 characters in a SQLite file is left out of the comparison.
const QByteArray cSqliteHeader("SQLite format 3");

// The file chosen may be a log this program has open (any "*.havrik"):
// read through the engine, which keeps the connections' locks.
QByteArray ReadHead(const QString &path, qint64 size)
{
    QByteArray head;
    QString why;
    if (!ReadSqliteFileHead(path, size, head, &why))
        throw EHavrikError(QStringLiteral("Can not open ") + path + QStringLiteral(": ") + why);
    return head;
}

// Text that is not a whole number, empty text included, counts as version 0 and so as an old file,
// not a newer one.
int VersionOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

qint64 CountOf(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : 0;
}

// Work on a backup through a plain connection, read-only unless flags say
// otherwise (the restore's log-list row): the program's own
// connection would first switch the file's journal mode and gather index
// statistics, a good part of the check's time on a big log, and its log
// settings would report a damaged log instead of a damaged backup.
template <class Work>
void ReadingSqliteFile(const QString &path, Work work, int flags = SQLITE_OPEN_READONLY)
{
    TSQLite3Connection c;
    c.SetOpenFlags(flags);
    c.SetDatabaseName(path);
    RunThenFinish(
        [&] {
            c.Open();
            // Set before work runs its first query: SQLite then refuses functions and virtual
            // tables not marked innocuous when the file's own views or triggers call them.
            c.ExecuteDirect(QStringLiteral("PRAGMA trusted_schema=OFF"));
            work(&c);
        },
        [&] { c.Disconnect(); });
}

// Every page, b-tree, record and the free list, in one pass over the file.
// The full check also looks every row up in every index: 20 s at a million
// QSOs, for indexes that VACUUM INTO built anew when the backup was written
// and that the gzip checksum guards since. It comes first.
void CheckBackupPages(const QString &work)
{
    QString result;
    try {
        ReadingSqliteFile(work, [&](TSQLConnection *c) { result = QuerySqliteValue(c, QStringLiteral("PRAGMA quick_check")); });
    } catch (const std::exception &e) {
        // A file that can not be opened or read ends in the same message as one whose check
        // reports faults.
        result = QString::fromUtf8(e.what());
    }
    if (result != QLatin1String("ok"))
        throw EHavrikError(QStringLiteral("The backup is damaged: ") + result);
}

template <class Work>
void WithSqliteFile(const QString &path, Work work)
{
    auto c = OpenSqliteFileConnection(path);
    try {
        work(c.get());
    } catch (...) {
        FreeSqliteFileConnection(c);
        throw;
    }
    FreeSqliteFileConnection(c);
}
} // namespace

// A quote inside the name would end the identifier early, so it is doubled: a"b becomes "a""b".
// The copy is needed because replace changes the string it is called on.
QString QuoteSqliteIdentifier(const QString &name)
{
    QString s = name;
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString QuoteMysqlIdentifier(const QString &name)
{
    QString s = name;
    return QLatin1Char('`') + s.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// Builds the base schema in a memory database and lists its tables, so a table added to the schema
// is known here without a second list. This runs once; if it raises, the static stays unset and
// the next call tries again.
QStringList LayoutLogTables()
{
    static const QStringList tables = [] {
        QStringList result;
        auto c = OpenSqliteFileConnection(QStringLiteral(":memory:"), true);
        try {
            QStringList schema;
            CreateSqliteBaseSchema(schema);
            ExecSqliteStatements(c.get(), schema);
            result = ListSqliteUserTables(c.get());
        } catch (...) {
            FreeSqliteFileConnection(c);
            throw;
        }
        FreeSqliteFileConnection(c);
        return result;
    }();
    return tables;
}

QStringList BackupLogTables(TSQLConnection *backup)
{
    const QStringList layout = LayoutLogTables();
    QStringList tables;
    for (const QString &t : ListSqliteUserTables(backup))
        for (const QString &known : layout)
            if (t.compare(known, Qt::CaseInsensitive) == 0 && !tables.contains(known))
                tables << known; // the layout's spelling, never the file's
    return tables;
}

namespace {
// The work file's pages start on their way to the disk now, while the check
// reads them: the restore's sync then finds most of them written.
void StartWritingBack(const QString &path)
{
#ifdef Q_OS_LINUX
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        ::sync_file_range(f.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(path);
#endif
}
} // namespace

void PrepareBackupWorkFile(const QString &backup, const QString &work)
{
    // Leftovers go first: SQLite would take an old -wal beside the new work file for its own and
    // could mix stale pages into it.
    for (const QString &f : {work, work + QStringLiteral("-wal"), work + QStringLiteral("-shm"), work + QStringLiteral(".part")})
        if (QFile::exists(f) && !QFile::remove(f))
            throw EHavrikError(QStringLiteral("Can not delete ") + f);
    QByteArray head = ReadHead(backup, 15);
    // 1F 8B are the first two bytes of a gzip file. The casts matter where char is signed, since
    // 0x8B would then read as -117. A file of under two bytes takes the plain copy and fails at
    // the header check below.
    if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0x1F || static_cast<unsigned char>(head[1]) != 0x8B) {
        CopySqliteLogFile(backup, work);
    } else {
        GunzipFile(backup, work);
        head = ReadHead(work, 15);
    }
    if (head.size() < 15 || head != cSqliteHeader)
        throw EHavrikError(QStringLiteral("This is not a HAVRIK log backup: ") + backup);
    StartWritingBack(work);
}

// The page check comes before the queries, so a damaged file is reported as damaged and not
// through a stray query error or a wrong count.
void ReadSqliteBackupInfo(TBackupInfo &info, const QString &work)
{
    info = TBackupInfo();
    CheckBackupPages(work);
    ReadingSqliteFile(work, [&](TSQLConnection *c) {
        if (QuerySqliteValue(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                               "('havrik_main', 'havrik_config', 'log_list', 'db_version', "
                                               "'common_db_version')"))
            != QLatin1String("5"))
            throw EHavrikError(QStringLiteral("The file is not a HAVRIK log"));
        info.LogName = QuerySqliteValue(c, QStringLiteral("SELECT log_name FROM log_list"));
        info.DbVersion = VersionOf(QuerySqliteValue(c, QStringLiteral("SELECT nr FROM db_version")));
        info.CommonDbVersion = VersionOf(QuerySqliteValue(c, QStringLiteral("SELECT nr FROM common_db_version")));
        info.QsoCount = CountOf(QuerySqliteValue(c, QStringLiteral("SELECT count(*) FROM havrik_main")));
        info.LastQsoDate = QuerySqliteValue(c, QStringLiteral("SELECT max(qsodate)||'' FROM havrik_main"));
        info.HasTriggers =
            QuerySqliteValue(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")
                                    + NotQsoCountTrigger(QStringLiteral("name")))
            != QLatin1String("0");
        // Goes over the same list as RestoreBackupToMysql, so the sum fits the rows which that
        // restore reports as progress.
        for (const QString &table : BackupLogTables(c))
            info.TotalRows += CountOf(QuerySqliteValue(c, QStringLiteral("SELECT count(*) FROM ") + QuoteSqliteIdentifier(table)));
    });
}

void CheckSqliteBackupVersion(const QString &work, int logVersion, int commonVersion)
{
    int fileLog = 0, fileCommon = 0;
    ReadingSqliteFile(work, [&](TSQLConnection *c) {
        fileLog = VersionOf(QuerySqliteValue(c, QStringLiteral("SELECT nr FROM db_version")));
        fileCommon = VersionOf(QuerySqliteValue(c, QStringLiteral("SELECT nr FROM common_db_version")));
    });
    // One higher number is enough: a program at 6/9 refuses a file at 5/10.
    // SqliteUpgradeStatements would refuse it too, but without telling that the file is the newer
    // side.
    if (logVersion < fileLog || commonVersion < fileCommon)
        throw EHavrikError(QStringLiteral("The log comes from a newer HAVRIK (database version %1/%2, this one has "
                                          "%3/%4). Update HAVRIK first.")
                               .arg(fileLog).arg(fileCommon).arg(logVersion).arg(commonVersion));
    // No value means there is no way to the wanted versions; an empty list means the file already
    // has them.
    const std::optional<QStringList> all = SqliteUpgradeStatements(fileLog, fileCommon, logVersion, commonVersion);
    if (!all)
        throw EHavrikError(QStringLiteral("The log has database version %1/%2 and this HAVRIK can not upgrade it to %3/%4.")
                               .arg(fileLog).arg(fileCommon).arg(logVersion).arg(commonVersion));
    if (all->isEmpty())
        return;
    // Only a file that needs an upgrade is written, on the program's own connection.
    WithSqliteFile(work, [&](TSQLConnection *c) { ExecSqliteStatements(c, *all); });
}

void InstallRestoredSqliteLog(const QString &work, const QString &newLogFile, const QString &logName, int logNr)
{
    // Tested before the work file is changed, so a refusal leaves it as it was.
    if (QFile::exists(newLogFile))
        throw EHavrikError(QStringLiteral("File ") + newLogFile + QStringLiteral(" already exists"));
    // A plain connection: the program's own one would also switch the
    // journal and gather index statistics, which the new log's first open
    // does anyway.
    ReadingSqliteFile(
        work,
        [&](TSQLConnection *c) {
            c->ExecuteDirect(QStringLiteral("PRAGMA busy_timeout=5000"));
            // The backup's own entry goes, so the file lists just the new log under its new
            // number. The name is filled in last, because a further arg would treat a %1 inside it
            // as a place to fill.
            ExecSqliteStatements(c, {QStringLiteral("DELETE FROM log_list"),
                                     QStringLiteral("INSERT INTO log_list (log_nr, log_name, auto_open) VALUES (%1, %2, 0)")
                                         .arg(logNr)
                                         .arg(QuoteSqlString(logName))});
        },
        SQLITE_OPEN_READWRITE);
    // Log files half copied by a restore that was killed: "<log>.havrik.part".
    RemoveLeftoverFiles(QFileInfo(newLogFile).absolutePath(),
                        QRegularExpression(QStringLiteral("^.+") + QRegularExpression::escape(QLatin1String(cSqliteLogExtension))
                                           + QStringLiteral("\\.part$")));
    if (!MoveSqliteLogFile(work, newLogFile))
        CopySqliteLogFile(work, newLogFile);
}

// Needs an empty target table: the count at the end covers the whole table, so one row left there
// makes 1200 copied rows count as 1201 and the restore raises. The caller owns the transaction and
// decides on commit or rollback.
qint64 RestoreTableToMysql(TSQLConnection *backup, const QString &table, TSQLConnection *mysql,
                           TSQLTransaction *transaction, const QString &logDatabase,
                           const TTableCopyProgress &progress)
{
    const QString target = QuoteMysqlIdentifier(logDatabase) + QLatin1Char('.') + QuoteMysqlIdentifier(table);
    // The target's own column names, so no name from the file reaches the server.
    QStringList targetColumns;
    {
        TSQLQuery q;
        q.SetDatabase(mysql);
        q.SetTransaction(transaction);
        q.SetParseSQL(false);
        q.SetSQL(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ")
                 + QuoteSqlString(logDatabase) + QStringLiteral(" AND table_name = ") + QuoteSqlString(table)
                 + QStringLiteral(" ORDER BY ordinal_position"));
        q.Open();
        for (; !q.Eof(); q.Next())
            targetColumns << q.Fields(0)->AsString();
        q.Close();
    }
    if (targetColumns.isEmpty())
        throw EHavrikError(QStringLiteral("Table ") + table + QStringLiteral(" does not exist in the new log"));

    TSQLTransaction readTr;
    readTr.SetDatabase(backup);
    TSQLQuery src;
    src.SetDatabase(backup);
    src.SetTransaction(&readTr);
    src.SetParseSQL(false);
    src.SetUniDirectional(true);
    src.SetSQL(QStringLiteral("SELECT * FROM ") + QuoteSqliteIdentifier(table));
    qint64 count = 0;
    try {
        src.Open();
        std::vector<int> fields;
        QStringList columns;
        // The two lists grow in step: an entry of fields is the source of the same entry of
        // columns. With id, call and extra in the file and id, call and band in the target, fields
        // holds 0 and 1; extra is dropped and band takes its default. A target column already
        // taken is not taken twice, as MySQL rejects an INSERT that names a column twice.
        for (int i = 0; i < src.FieldCount(); ++i) {
            const QString name = src.Fields(i)->FieldName();
            for (const QString &t : targetColumns)
                if (t.compare(name, Qt::CaseInsensitive) == 0 && !columns.contains(QuoteMysqlIdentifier(t))) {
                    fields.push_back(i);
                    columns << QuoteMysqlIdentifier(t);
                    break;
                }
        }
        if (!columns.isEmpty()) {
            TBatchInsert batch(mysql, transaction, target, columns.join(QLatin1Char(',')));
            QStringList values;
            for (; !src.Eof(); src.Next()) {
                values.clear();
                for (const int i : fields)
                    values << SqlLiteralOfField(src.Fields(i));
                batch.AddRow(values.join(QLatin1Char(',')));
                ++count;
                if (progress && count % 500 == 0)
                    progress(table, count);
            }
            // Sends the rows still held in the batch; without it the count below could come up
            // short.
            batch.Flush();
        }
        src.Close();
        readTr.Rollback();
    } catch (...) {
        // Failures while cleaning up are swallowed, so that the throw below passes on the error
        // that started it.
        try {
            src.Close();
            readTr.Rollback();
        } catch (...) {
        }
        throw;
    }
    if (progress)
        progress(table, count);
    // Counted in the same transaction, so the new rows are seen before the commit.
    TSQLQuery q;
    q.SetDatabase(mysql);
    q.SetTransaction(transaction);
    q.SetParseSQL(false);
    q.SetSQL(QStringLiteral("SELECT count(*) FROM ") + target);
    q.Open();
    const QString counted = q.Fields(0)->AsString();
    q.Close();
    if (counted != QString::number(count))
        throw EHavrikError(QStringLiteral("%1 rows in the backup, %2 restored").arg(count).arg(counted));
    return count;
}

// The deletes and inserts of the whole log share one transaction, so on a transactional engine a
// failure in one table undoes the others too. The target must not have the triggers of
// ScOnlineLogTriggersScript yet: a QSO inserted would add its own row to log_changes, and the
// count check of that table would raise.
void RestoreBackupToMysql(const QString &work, TSQLConnection *mysql, const QString &logDatabase,
                          const TTableCopyProgress &progress)
{
    WithSqliteFile(work, [&](TSQLConnection *backup) {
        const QStringList tables = BackupLogTables(backup);
        TSQLTransaction tr;
        tr.SetDatabase(mysql);
        tr.StartTransaction();
        try {
            TSQLQuery q;
            q.SetDatabase(mysql);
            q.SetTransaction(&tr);
            q.SetParseSQL(false);
            // The new log's default rows go, children before parents.
            for (qsizetype i = tables.size() - 1; i >= 0; --i) {
                // DELETE and not TRUNCATE, which commits on its own in MySQL and would end the
                // transaction. In the layout upload_status comes after log_changes, so going
                // backwards empties it before the table it refers to, and filling forwards finds
                // the referenced rows in place.
                q.SetSQL(QStringLiteral("DELETE FROM ") + QuoteMysqlIdentifier(logDatabase) + QLatin1Char('.')
                         + QuoteMysqlIdentifier(tables[i]));
                q.ExecSQL();
            }
            for (const QString &table : tables)
                RestoreTableToMysql(backup, table, mysql, &tr, logDatabase, progress);
            tr.Commit();
        } catch (...) {
            try {
                tr.Rollback();
            } catch (...) {
            }
            throw;
        }
    });
}
