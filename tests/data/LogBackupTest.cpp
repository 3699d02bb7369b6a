// Complete log backups, restores and copies of MySQL logs into SQLite, on
// real SQLite files and the private MariaDB server.
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/InternalConnection.h"
#include "data/LogBackup.h"
#include "data/LogCatalogue.h"
#include "data/LogCopy.h"
#include "data/LogRestore.h"
#include "data/LogSchema.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/frmBackupProgress.h"
#include "data/frmCopyToSqlite.h"
#include "data/frmRestoreLog.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/EngineConnection.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Every row of a query, fields joined by "|" (NULL as "~"), sorted.
QStringList SortedRows(TSQLConnection *c, const QString &sql)
{
    // Without ORDER BY the two engines may return rows in any order, so both sides of a comparison
    // are sorted here.
    QStringList rows = QueryRows(c, sql);
    rows.sort();
    return rows;
}

// Makes n INSERT statements for the numbers first to first + n - 1, so that two batches with
// different ranges have different calls. Number 300 gives DL300ABC on 2026-01-21 at 10:00 (300 %
// 12 = 0, 300 % 28 = 20, 300 % 60 = 0) on 14.000. The doubled quote in the name stores an
// apostrophe, which each copy then has to quote again.
QStringList QsoInserts(const QString &table, int n, int first = 0)
{
    QStringList list;
    for (int i = first; i < first + n; ++i)
        list << QStringLiteral("INSERT INTO %1 (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, name, band, adif) "
                               "VALUES ('2026-%2-%3', '10:%4', '10:%4', 'DL%5ABC', 14.0%6, 'CW', '599', '579', 'O''Neil %5', '20M', 230)")
                    .arg(table)
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i)
                    .arg(i % 100, 2, 10, QLatin1Char('0'));
    return list;
}

QByteArray Gunzip(const QString &path)
{
    // Unpacks with zlib's own reader, so the result does not depend on the program's GunzipFile.
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    QByteArray out;
    if (!f)
        return out;
    char buf[8192];
    // Both the end of the data and a read error end the loop. A damaged file thus shows up as
    // missing bytes in the caller's comparison.
    for (int n; (n = gzread(f, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    gzclose(f);
    return out;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A missing file gives the same empty array as an empty one, so callers that care check the
    // existence as well.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT needs a function without a result, and it leaves only this helper. The data is on disk
// when the function returns, as the file closes with f.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Opens the file as the program does, which may change it, so checks on raw bytes or on the
// folder's listing have to come first.
QString SqliteValue(const QString &file, const QString &sql)
{
    auto c = OpenSqliteFileConnection(file);
    const QString v = QuerySqliteValue(c.get(), sql);
    FreeSqliteFileConnection(c);
    return v;
}

// Gives the message of the exception, or an empty string when the work succeeded. Comparing with
// an empty string is therefore the check for success.
QString ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A data module on either engine with log 1 ("Log 001") made.
class TBackupModule
{
public:
    // The order matters: the login file must be there before the data module is made, and on
    // MariaDB the connection must stand before the common tables are prepared. SetConnectionInfo
    // gets the same login before RunOnLog or Content ask for an internal connection.
    explicit TBackupModule(int engine) : Engine(engine)
    {
        WriteBackendLogin(Config.ConfigDir(), engine);
        Quiet([&] { Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")}); });
        if (engine == cBackendMySql) {
            const TMariaDbServer &srv = TMariaDbServer::Shared();
            const QString port = QString::number(srv.Port());
            if (!Dm->ConnectToMySQL(srv.Host(), port, srv.User(), srv.Password()))
                throw EHavrikError(QStringLiteral("no connection to the test server"));
            SetConnectionInfo(srv.Host(), port, srv.User(), srv.Password(), QString());
        }
        Quiet([&] { Dm->PrepareCommonDatabase(); });
    }
    ~TBackupModule()
    {
        // Dm would be destroyed without this too. Doing it here keeps the console output of the
        // closing module out of the test's output.
        Quiet([&] { Dm.reset(); });
    }
    static void Quiet(const std::function<void()> &work) { QuietStdout(work); }
    bool IsSqlite() const { return Engine == cBackendSqlite; }
    // Statements on log logNr, committed.
    void RunOnLog(int logNr, const QStringList &statements)
    {
        // Statements name their tables without a database on both engines. On SQLite the file
        // itself is the log, while on MariaDB the USE below selects it.
        if (IsSqlite()) {
            auto c = OpenSqliteFileConnection(Dm->GetSqliteLogFile(logNr));
            ExecStatements(c.get(), statements);
            FreeSqliteFileConnection(c);
        } else {
            // A separate connection, so the USE does not change the database selected on the
            // module's own connections.
            auto c = CreateInternalConnection();
            c->Connection->ExecuteDirect(QStringLiteral("USE ") + Dm->GetLogDatabaseName(logNr));
            ExecStatements(c->Connection.get(), statements);
        }
    }
    QString MainTable(int logNr) const
    {
        // For log 1 on MariaDB this is "havrik001.havrik_main". A test that runs through RunOnLog
        // cuts the database off again.
        return IsSqlite() ? QStringLiteral("havrik_main") : Dm->GetLogDatabaseName(logNr) + QStringLiteral(".havrik_main");
    }
    // Every layout table of the log, rows sorted; log_list left out.
    QStringList Content(int logNr)
    {
        // One string per table, its name followed by its sorted rows, so two logs are equal when
        // the two lists are. The log list is left out because number and name differ between a log
        // and its restored copy.
        QStringList all;
        auto add = [&](TSQLConnection *c, const QString &prefix) {
            for (const QString &t : LayoutLogTables())
                all << t + QStringLiteral(": ") + SortedRows(c, QStringLiteral("SELECT * FROM ") + prefix + t).join(QStringLiteral(" / "));
        };
        if (IsSqlite()) {
            auto c = OpenSqliteFileConnection(Dm->GetSqliteLogFile(logNr));
            add(c.get(), QString());
            FreeSqliteFileConnection(c);
        } else {
            auto c = CreateInternalConnection();
            add(c->Connection.get(), Dm->GetLogDatabaseName(logNr) + QLatin1Char('.'));
        }
        return all;
    }

    // The kept QSO count, a fresh count and the log's triggers, as
    // "kept|fresh|trigger,trigger".
    static QString CountState(TSQLConnection *c, const QString &prefix, const QString &triggersSql)
    {
        // The first number is the sum the triggers keep up to date and the second is counted now,
        // so "45|45|..." means that they agree. The trigger names at the end show whether a
        // journal's triggers came along.
        return QuerySqliteValue(c, QStringLiteral("SELECT SUM(n) FROM ") + prefix + QStringLiteral("qso_count")) + QLatin1Char('|')
               + QuerySqliteValue(c, QStringLiteral("SELECT COUNT(*) FROM ") + prefix + QStringLiteral("havrik_main"))
               + QLatin1Char('|') + QuerySqliteColumn(c, triggersSql).join(QLatin1Char(','));
    }
    // Static and given a file, so that it also works on backups and work files that belong to no
    // module.
    static QString SqliteFileCountState(const QString &file)
    {
        auto c = OpenSqliteFileConnection(file);
        const QString r = CountState(c.get(), QString(),
                                     QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY 1"));
        FreeSqliteFileConnection(c);
        return r;
    }
    QString CountState(int logNr)
    {
        if (IsSqlite())
            return SqliteFileCountState(Dm->GetSqliteLogFile(logNr));
        // The server keeps the triggers of all logs in one catalogue, so they are narrowed to this
        // log's database.
        auto c = CreateInternalConnection();
        const QString db = Dm->GetLogDatabaseName(logNr);
        return CountState(c->Connection.get(), db + QLatin1Char('.'),
                          QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = '%1' "
                                         "ORDER BY 1").arg(db));
    }

    int Engine;
    // Declared before Dm and so destroyed after it: the data module must be closed before its
    // configuration folder goes.
    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    // Made last, in the constructor's body, after the login has been written into the folder of
    // Config.
    std::unique_ptr<TdmData> Dm;
};

// ---- SQLite backups ----

TEST(LogBackup, SqliteBackupWhileAnotherConnectionWritesHoldsTheCommittedRows)
{
    // The log holds 300 committed rows, and a second connection has 50 more in an open
    // transaction. Both forms of the backup have to finish without waiting for that transaction
    // and have to contain 300 rows, not 350.
    TBackupModule m(cBackendSqlite);
    const QString log = m.Dm->GetSqliteLogFile(1);
    m.RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 300));
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("b.havrik"));
    const QString gz = dir.filePath(QStringLiteral("b.havrik.gz"));
    // Leftovers of an earlier failed run go first.
    for (const QString &junk : {plain + ".snapshot", plain + ".snapshot-wal", plain + ".snapshot-shm", plain + ".part"})
        WriteAll(junk, "junk");

    auto writer = OpenSqliteFileConnection(log);
    TSQLTransaction open;
    open.SetDatabase(writer.get());
    TSQLQuery q;
    q.SetDatabase(writer.get());
    q.SetTransaction(&open);
    q.SetParseSQL(false);
    // Stays open over both backups. The rollback comes only after they are written.
    open.StartTransaction();
    // Starts at number 300, so the calls differ from the committed ones.
    for (const QString &sql : QsoInserts(QStringLiteral("havrik_main"), 50, 300)) {
        q.SetSQL(sql);
        q.ExecSQL();
    }
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, plain, false, nullptr);
    m.Dm->WriteCompleteLogBackup(report, 1, gz, true, nullptr);
    // The report names what could not be copied, so an empty one stands for a complete backup.
    EXPECT_TRUE(report.isEmpty());
    open.Rollback();
    FreeSqliteFileConnection(writer);

    EXPECT_EQ(SqliteValue(plain, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(SqliteValue(plain, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("300"));
    EXPECT_EQ(SqliteValue(plain, QStringLiteral("SELECT log_name FROM log_list")), QStringLiteral("Log 001"));
    const QByteArray unpacked = Gunzip(gz);
    // These are the first characters of any SQLite 3 file, so the gzip form holds the database
    // itself and not a dump of statements.
    EXPECT_TRUE(unpacked.startsWith("SQLite format 3"));
    const QString unpackedFile = dir.filePath(QStringLiteral("unpacked.havrik"));
    // SQLite can not open the compressed file, so the unpacked bytes go into a file of their own
    // for the same checks as above.
    WriteAll(unpackedFile, unpacked);
    EXPECT_EQ(SqliteValue(unpackedFile, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(SqliteValue(unpackedFile, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("300"));
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.snapshot*"), QStringLiteral("*.part")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// The copy of a log that runs in write-ahead mode is a plain database
// file: no companion files, the rollback journal mode in its header, as a
// restore and other SQLite programs expect.
TEST(LogBackup, ABackupIsAPlainDatabaseFile)
{
    TBackupModule m(cBackendSqlite);
    m.RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 20));
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("b.havrik"));
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, plain, false, nullptr);
    // The bytes and the listing are taken before SqliteValue opens the file, since that open could
    // change the header or add companion files.
    const QByteArray bytes = ReadAll(plain);
    // The header of a SQLite file is 100 bytes long, so the two bytes looked at below exist.
    ASSERT_GT(bytes.size(), 100);
    // Byte 18 is the write version and byte 19 the read version. Both are 1 for the rollback
    // journal and 2 for write-ahead logging.
    EXPECT_EQ(bytes.at(18), 1); // file format write version: rollback journal
    EXPECT_EQ(bytes.at(19), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("b.havrik")});
    EXPECT_EQ(SqliteValue(plain, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("20"));
}

TEST(LogBackup, TheLogItselfIsRefusedAndAFailedRenameKeepsTheOldBackup)
{
    TBackupModule m(cBackendSqlite);
    const QString log = m.Dm->GetSqliteLogFile(1);
    m.RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 3));
    // The extra "/./" makes a different text for the same file, so comparing the two paths as
    // strings would not notice it.
    const QString sameFile = QFileInfo(log).absolutePath() + QStringLiteral("/./") + QFileInfo(log).fileName();
    QString report;
    EXPECT_EQ(ErrorOf([&] { m.Dm->WriteCompleteLogBackup(report, 1, sameFile, false, nullptr); }),
              QStringLiteral("The backup can not replace the log itself: ") + sameFile);
    // The refusal must come before anything is written: the log still has its three rows.
    EXPECT_EQ(SqliteValue(log, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("3"));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("b.havrik"));
    WriteAll(target, "the previous backup");
    const auto realRename = RenameOverFile;
    RenameOverFile = [](const QString &, const QString &) { return false; };
    const QString error = ErrorOf([&] { m.Dm->WriteCompleteLogBackup(report, 1, target, false, nullptr); });
    RenameOverFile = realRename;
    EXPECT_EQ(error, QStringLiteral("Can not rename ") + target + QStringLiteral(".part to ") + target);
    // The new data goes to the ".part" file and reaches the real name only by the rename, so a
    // failure up to that point leaves the old backup whole.
    EXPECT_EQ(ReadAll(target), QByteArray("the previous backup"));

    // The next run replaces it, and the stale part file is gone.
    m.Dm->WriteCompleteLogBackup(report, 1, target, false, nullptr);
    EXPECT_EQ(SqliteValue(target, QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("3"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

TEST(LogBackup, LeftoversAreTheTemporariesOfTheSameBackupName)
{
    // The three kinds of target: a name with a time stamp, the fixed name ending in "_backup", and
    // a name the user made up. For the first, any time stamp of the same log counts. For the last,
    // only the exact name does.
    const QString stamped = QStringLiteral("/b/DL1ABC_Log 001_2026-12-27_01-02-03.havrik.gz");
    const QString last = QStringLiteral("/b/DL1ABC_Log 001_backup.havrik");
    const QString chosen = QStringLiteral("/b/my copy.bak");
    // Each row asks whether a file found beside the target may be removed as a leftover. The rows
    // marked false matter most: a finished backup, another log's file or a name with something
    // before or after it must stay.
    const struct
    {
        // The backup about to be written, whose name decides the pattern.
        QString Target;
        const char *File;
        // True when the pattern has to match the file's name.
        bool Leftover;
    } cases[] = {
        {stamped, "DL1ABC_Log 001_2026-12-27_01-02-03.havrik.gz.part", true},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.gz.snapshot", true},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.snapshot-wal", true},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.snapshot-shm", true},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.part", true},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.gz", false}, // a finished backup
        {stamped, "DL1ABC_Log 002_2025-01-31_23-59-59.havrik.gz.part", false}, // another log
        {stamped, "DL1ABC_Log 001_backup.havrik.gz.part", false},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59.havrik.gz.part", false},
        {stamped, "DL1ABC_Log 001_2025-01-31_23-59-59.havrik.gz.part.txt", false},
        {stamped, "x DL1ABC_Log 001_2025-01-31_23-59-59.havrik.gz.part", false},
        {last, "DL1ABC_Log 001_backup.havrik.snapshot", true},
        {last, "DL1ABC_Log 001_backup.havrik.gz.part", true},
        {last, "DL1ABC_Log 001_backup.havrik", false},
        {last, "DL1ABC_Log 001_backup.havrik.journal", false},
        {last, "DL1ABC.Log 001_backup.havrik.part", false}, // a dot is no wildcard
        {chosen, "my copy.bak.snapshot-wal", true},
        {chosen, "my copy.bak.gz.part", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupLeftoverPattern(c.Target).match(QString::fromUtf8(c.File)).hasMatch(), c.Leftover)
            << c.Target.toStdString() << " / " << c.File;
}

// A backup killed half-way leaves its snapshot or part file under its own
// time stamp; the next backup of that log to the folder removes it, and
// nothing of another name.
TEST(LogBackup, TheNextBackupRemovesWhatAKilledOneLeft)
{
    TBackupModule m(cBackendSqlite);
    QTemporaryDir dir, second;
    // The %1 takes the time stamp, so the killed backups and the new one differ in that part
    // alone.
    const QString name = QStringLiteral("DL1ABC_Log 001_%1.havrik.gz");
    // A snapshot, its write-ahead file and a part file, from two runs of the same log.
    const QStringList killed = {name.arg("2026-12-26_20-00-00") + ".snapshot", name.arg("2026-12-26_20-00-00") + ".snapshot-wal",
                                name.arg("2026-12-26_21-00-00") + ".part"};
    // Three files that look similar: a finished older backup, a part file of log 002, and a part
    // file that is no backup's at all.
    const QStringList kept = {name.arg("2026-12-26_19-00-00"), QStringLiteral("DL1ABC_Log 002_2026-12-26_20-00-00.havrik.gz.part"),
                              QStringLiteral("notes.part")};
    for (const QString &f : killed + kept) {
        // Both folders get the same files, since the second copy has to clean up its own folder
        // too.
        WriteAll(QDir(dir.path()).filePath(f), "half a backup");
        WriteAll(QDir(second.path()).filePath(f), "half a backup");
    }
    const QString target = name.arg("2026-12-27_01-00-00");
    TMessageDlgRecorder boxes;
    ASSERT_TRUE(RunCompleteLogBackup(1, QDir(dir.path()).filePath(target), QDir(second.path()).filePath(target), true));
    for (const QString &folder : {dir.path(), second.path()}) {
        // What must be left is the kept files and the new backup. The list is sorted to match the
        // listing by name.
        QStringList expected = kept;
        expected << target;
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected) << folder.toStdString();
        // The older backup was not merely kept by name: its content is unchanged too.
        EXPECT_EQ(ReadAll(QDir(folder).filePath(kept.first())), QByteArray("half a backup"));
    }
}

// A backup that fails says where it wanted to write and why, and leaves
// nothing of its own behind; an older backup of the name stays as it was.
TEST(LogBackup, AFailedBackupNamesTheFolderAndTheCauseAndLeavesNothing)
{
    TBackupModule m(cBackendSqlite);
    m.RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 3));
    QTemporaryDir dir;
    // Three folders that fail for different reasons: one that does not exist, a plain file in the
    // place of a folder, and one without permission to write.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("gone"));
    const QString file = QDir(dir.path()).filePath(QStringLiteral("a file"));
    WriteAll(file, "not a folder");
    const QString readOnly = QDir(dir.path()).filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Read and execute remain, so the folder can be entered and listed but no file can be made in
    // it.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const struct
    {
        QString Folder;
        QString Cause;
        bool AsRootToo; // root writes into a read-only folder all the same
    } cases[] = {
        {missing, QStringLiteral("No such file or directory"), true},
        {file, QStringLiteral("Not a directory"), true},
        {readOnly, QStringLiteral("Permission denied"), false},
    };
    for (const auto &c : cases) {
        if (!c.AsRootToo && ::geteuid() == 0)
            continue;
        // Both forms have to end with the same message, which names the folder and the system's
        // cause and not a temporary file.
        for (bool compress : {false, true}) {
            SCOPED_TRACE(c.Folder.toStdString());
            const QString target = c.Folder + (compress ? QStringLiteral("/b.havrik.gz") : QStringLiteral("/b.havrik"));
            QString report;
            EXPECT_EQ(ErrorOf([&] { m.Dm->WriteCompleteLogBackup(report, 1, target, compress, nullptr); }),
                      QStringLiteral("Can not write the backup to ") + c.Folder + QStringLiteral(": ") + c.Cause);
            // For the missing folder and the plain file the listing is empty anyway, so this check
            // counts for the read-only one.
            EXPECT_TRUE(QDir(c.Folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
    // Gives the permission back before the temporary directory is cleared away at the end.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Failing at the last step, after the snapshot and the part file were made.
    const QString target = dir.filePath(QStringLiteral("b.havrik.gz"));
    // An older backup already has this name, so the test can see that it survives.
    WriteAll(target, "the previous backup");
    const auto realRename = RenameOverFile;
    RenameOverFile = [](const QString &, const QString &) { return false; };
    QString report;
    const QString error = ErrorOf([&] { m.Dm->WriteCompleteLogBackup(report, 1, target, true, nullptr); });
    RenameOverFile = realRename;
    EXPECT_EQ(error, QStringLiteral("Can not rename ") + target + QStringLiteral(".part to ") + target);
    EXPECT_EQ(ReadAll(target), QByteArray("the previous backup"));
    // Neither snapshot nor part file is left. "a file" comes from the first half of the test, and
    // the read-only folder is not listed as it is no file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("a file"), QStringLiteral("b.havrik.gz")}));
}

TEST(LogBackup, BackupWindowReportsTheOutcomeAndWritesTheSecondCopy)
{
    TBackupModule m(cBackendSqlite);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.havrik.gz"));
    const QString second = dir.filePath(QStringLiteral("b.havrik.gz"));
    // Records the message boxes, so the test can check their number and text.
    TMessageDlgRecorder boxes;
    EXPECT_TRUE(RunCompleteLogBackup(1, first, second, true));
    // A success shows no box: the caller learns of it from the result alone.
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(ReadAll(first).isEmpty());
    // Byte for byte the same, so either of the two can serve for a restore.
    EXPECT_EQ(ReadAll(first), ReadAll(second));

    // Asks for a backup onto the log's own file, a failure that needs no preparation. The window
    // has to turn the exception into one box and return false.
    EXPECT_FALSE(RunCompleteLogBackup(1, m.Dm->GetSqliteLogFile(1), QString(), false));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error ..."));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("The complete log backup failed:\r\nThe backup can not replace the log itself: ")
                                     + m.Dm->GetSqliteLogFile(1));
}

// ---- Restore on both engines ----

class LogRestoreTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The engine is a setting of the whole program and has to be in place before the module is
        // made.
        DatabaseBackend = GetParam();
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            // Databases left from an earlier test would shift the numbers that restored logs get.
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        M = std::make_unique<TBackupModule>(GetParam());
    }
    void TearDown() override { M.reset(); }

    // Checks the backup into the work file as the window does; the new log's number.
    int Restore(const QString &backup, const QString &name)
    {
        const QString work = Dir.filePath(QStringLiteral("restore.havrik"));
        // The steps build on each other: the first puts a plain database into the work file, the
        // second reads it and refuses damage, the third compares and raises versions, and only
        // then is it restored. HasTriggers from the second step tells the restore whether the log
        // had a journal.
        PrepareBackupWorkFile(backup, work);
        TBackupInfo info;
        ReadSqliteBackupInfo(info, work);
        CheckSqliteBackupVersion(work, cDB_MAIN_VER, CommonSchemaVersion);
        int nr = 0;
        TBackupModule::Quiet([&] { nr = M->Dm->RestoreLog(work, name, info.HasTriggers, nullptr); });
        return nr;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TBackupModule> M;
};

TEST_P(LogRestoreTest, PlainAndCompressedBackupsRestoreToTheSameLog)
{
    // Takes the part after the last dot, which is "havrik_main" on both engines, as RunOnLog has
    // already chosen the database.
    M->RunOnLog(1, QsoInserts(M->MainTable(1).section('.', -1), 120));
    // A note with a line break and quotes, which a copy by SQL text would damage first if it
    // quoted wrongly.
    M->RunOnLog(1, {QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('DL1ABC', 'line 1\r\nline ''2''')")});
    const QString plain = Dir.filePath(QStringLiteral("b.havrik"));
    const QString gz = Dir.filePath(QStringLiteral("b.havrik.gz"));
    QString report;
    M->Dm->WriteCompleteLogBackup(report, 1, plain, false, nullptr);
    M->Dm->WriteCompleteLogBackup(report, 1, gz, true, nullptr);
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    if (!M->IsSqlite()) { // a number whose database exists without a log-list row is passed over
        ASSERT_TRUE(TMariaDbServer::Shared().Exec(QStringLiteral("CREATE DATABASE havrik002")));
    }

    // Taken before the restores, so it is the content of the log and not of something a restore
    // might have changed.
    const QStringList original = M->Content(1);
    const int a = Restore(plain, QStringLiteral("From plain"));
    const int b = Restore(gz, QStringLiteral("From gz"));
    // Log 1 exists, so SQLite goes on with 2. On MariaDB 2 is taken by the bare database made
    // above, so the first restored log is 3.
    EXPECT_EQ(a, M->IsSqlite() ? 2 : 3);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(M->Content(a), original);
    EXPECT_EQ(M->Content(b), original);
    EXPECT_EQ(M->Dm->GetLogName(b).endsWith(QLatin1String("From gz")), true);
    if (M->IsSqlite()) {
        // The list inside the restored file must carry the new number and name, here "3|From gz",
        // and not those of the log it was saved from.
        EXPECT_EQ(SqliteValue(M->Dm->GetSqliteLogFile(b), QStringLiteral("SELECT log_nr || '|' || log_name FROM log_list")),
                  QStringLiteral("%1|From gz").arg(b));
        // A name whose file exists is refused, and nothing is written over it.
        EXPECT_EQ(ErrorOf([&] { Restore(plain, QStringLiteral("From gz")); }).left(5), QStringLiteral("File "));
    }
}

// The backup, and the log restored from it, keep the QSO count right; the
// count's triggers never pass for the change journal's, so a log without
// a journal gets none.
TEST_P(LogRestoreTest, ABackupAndItsRestoredLogKeepTheQsoCountAndGetNoJournal)
{
    M->RunOnLog(1, QsoInserts(M->MainTable(1).section('.', -1), 50));
    // Removing five of the fifty rows also puts the delete trigger to work: the kept count has to
    // come down to 45 as well.
    M->RunOnLog(1, {QStringLiteral("DELETE FROM havrik_main WHERE id_havrik_main <= 5")});
    const QString countOnly = QStringLiteral("45|45|qso_count_ad,qso_count_ai");
    // Checks the starting point, since the same text is expected of the backup and of the restored
    // log.
    ASSERT_EQ(M->CountState(1), countOnly);
    const QString backup = Dir.filePath(QStringLiteral("b.havrik.gz"));
    QString report;
    M->Dm->WriteCompleteLogBackup(report, 1, backup, true, nullptr);
    const QString work = Dir.filePath(QStringLiteral("check.havrik"));
    PrepareBackupWorkFile(backup, work);
    // Looks into the unpacked backup before it is restored, so a wrong count can be put down to
    // the backup or to the restore.
    EXPECT_EQ(TBackupModule::SqliteFileCountState(work), countOnly);
    TBackupInfo info;
    ReadSqliteBackupInfo(info, work);
    // HasTriggers is about the journal. The two count triggers are in the file, yet it has to stay
    // false.
    EXPECT_FALSE(info.HasTriggers);
    const int nr = Restore(backup, QStringLiteral("Restored"));
    // A journal made by mistake would show up as more trigger names at the end of this text.
    EXPECT_EQ(M->CountState(nr), countOnly);
}

HAVRIK_BOTH_ENGINES(LogRestoreTest);

TEST(LogRestoreCheck, FilesThatAreNoUsableBackupAreRefused)
{
    TBackupModule m(cBackendSqlite);
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.havrik"));
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, good, false, nullptr);
    // One work file serves all cases. PrepareBackupWorkFile has to replace what the previous case
    // left there.
    const QString work = dir.filePath(QStringLiteral("restore.havrik"));

    const QString adif = dir.filePath(QStringLiteral("log.adi"));
    WriteAll(adif, "HAVRIK ADIF export\n<ADIF_VER:5>3.1.4\n<EOH>\n<CALL:6>DL1ABC<EOR>\n");
    // The message names the file the user chose, not the work file.
    EXPECT_EQ(ErrorOf([&] { PrepareBackupWorkFile(adif, work); }), QStringLiteral("This is not a HAVRIK log backup: ") + adif);
    const QString gzAdif = dir.filePath(QStringLiteral("log.adi.gz"));
    // The same text in gzip form: unpacking succeeds, so the refusal has to come from looking at
    // the content.
    GzipFile(adif, gzAdif);
    EXPECT_EQ(ErrorOf([&] { PrepareBackupWorkFile(gzAdif, work); }), QStringLiteral("This is not a HAVRIK log backup: ") + gzAdif);

    // A log or common version above this program's is refused as newer. A log version below it is
    // refused too, while a common version one below (21/8) is accepted and raised.
    const struct
    {
        int Log, Common;
        QString Error;
    } versions[] = {
        {22, 9, QStringLiteral("The log comes from a newer HAVRIK (database version 22/9, this one has 21/9). Update HAVRIK first.")},
        {21, 10, QStringLiteral("The log comes from a newer HAVRIK (database version 21/10, this one has 21/9). Update HAVRIK first.")},
        {20, 9, QStringLiteral("The log has database version 20/9 and this HAVRIK can not upgrade it to 21/9.")},
        {21, 9, QString()},
        {21, 8, QString()},
    };
    for (const auto &v : versions) {
        // A fresh copy for each case, as the check may raise the version inside the work file.
        PrepareBackupWorkFile(good, work);
        auto c = OpenSqliteFileConnection(work);
        ExecStatements(c.get(), {QStringLiteral("UPDATE db_version SET nr = %1").arg(v.Log),
                       QStringLiteral("UPDATE common_db_version SET nr = %1").arg(v.Common)});
        FreeSqliteFileConnection(c);
        // The versions are given as 21 and 9 here, so the table does not have to change with the
        // program's current numbers.
        EXPECT_EQ(ErrorOf([&] { CheckSqliteBackupVersion(work, 21, 9); }), v.Error) << v.Log << "/" << v.Common;
    }
    // A backup from before the ADIF band edges is widened on its way in.
    PrepareBackupWorkFile(good, work);
    {
        auto c = OpenSqliteFileConnection(work);
        // Puts the old band table and the version that goes with it into the work file, so the
        // check has something to widen.
        ExecStatements(c.get(), OldBandTableSql(QStringLiteral("bands")) << QStringLiteral("UPDATE common_db_version SET nr = 8"));
        FreeSqliteFileConnection(c);
    }
    CheckSqliteBackupVersion(work, 21, 9);
    {
        auto c = OpenSqliteFileConnection(work);
        EXPECT_EQ(QueryValue(c.get(), QStringLiteral("SELECT nr FROM common_db_version")), QStringLiteral("9"));
        // A raised number alone would not do: the band edges themselves must be the new ones.
        EXPECT_EQ(QueryRows(c.get(), SqliteBandEdgesSql()), WidenedBandRows());
        FreeSqliteFileConnection(c);
    }

    // The window: the empty log is shown without a last date and a unique
    // name is proposed; a refused file leaves the button disabled.
    TfrmRestoreLog window;
    window.show();
    // The controls are found by their object names, so renaming one gives a null pointer here.
    auto *info = window.findChild<QLabel *>(QStringLiteral("lblInfo"));
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("edtLogName"));
    auto *restore = window.findChild<QPushButton *>(QStringLiteral("btnRestore"));
    auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("mmoReport"));
    window.CheckBackupFile(good);
    EXPECT_EQ(info->text(), QStringLiteral("Log \"Log 001\", 0 QSOs"));
    // "Log 001" is still in use in this module, so the window proposes the first free form of it.
    EXPECT_EQ(name->text(), QStringLiteral("Log 001 (2)"));
    EXPECT_TRUE(restore->isEnabled());
    // Restores under the proposed name. Log 1 exists, so the new one gets number 2.
    window.btnRestoreClick();
    EXPECT_TRUE(memo->toPlainText().contains(QLatin1String("Done: log 2 Log 001 (2), 0 QSOs."))) << memo->toPlainText().toStdString();
    EXPECT_TRUE(QFile::exists(m.Dm->GetSqliteLogDir() + QStringLiteral("Log 001 (2).havrik")));
    // A refused file after a good one: the earlier text, the report and the enabled button must
    // all be replaced.
    window.CheckBackupFile(adif);
    EXPECT_EQ(info->text(), QStringLiteral("This file can not be restored."));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("This is not a HAVRIK log backup: ") + adif);
    EXPECT_FALSE(restore->isEnabled());
}

// A restore killed while it copied leaves "restore.havrik.part" beside the
// work file or "<log>.havrik.part" in the log folder; the next restore
// removes those and nothing else.
TEST(LogRestoreCheck, TheNextRestoreRemovesWhatAKilledOneLeft)
{
    TBackupModule m(cBackendSqlite);
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("good.havrik.gz"));
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, backup, true, nullptr);
    const QString work = dir.filePath(QStringLiteral("restore.havrik"));
    const QString logs = m.Dm->GetSqliteLogDir();
    // The first two are leftovers, one beside the work file and one in the log folder. The other
    // two only resemble them: one lacks ".havrik" and one goes on after ".part".
    for (const QString &f : {work + QStringLiteral(".part"), logs + QStringLiteral("Killed.havrik.part"),
                             logs + QStringLiteral("notes.part"), logs + QStringLiteral("Killed.havrik.part.txt")})
        WriteAll(f, "half a copy");

    PrepareBackupWorkFile(backup, work);
    // Preparing the work file removes its own leftover. The one in the log folder goes when
    // RestoreLog runs.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral(".part")));
    TBackupInfo info;
    ReadSqliteBackupInfo(info, work);
    TBackupModule::Quiet([&] { m.Dm->RestoreLog(work, QStringLiteral("Restored"), info.HasTriggers, nullptr); });
    // The patterns catch all names with ".part" in them as well as the new log, so a leftover that
    // stayed would show up in the list.
    QStringList left = QDir(logs).entryList({QStringLiteral("*.part*"), QStringLiteral("Restored*")}, QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Killed.havrik.part.txt"), QStringLiteral("Restored.havrik"),
                                 QStringLiteral("notes.part")}));
}

// ---- Big logs ----

// n QSOs of many calls, bands and modes, made inside SQLite in one statement.
QString BulkQsoInsert(int n)
{
    // Each field is calculated from the row's number, so two fills of the same size are equal. Row
    // 1 gives 2001-02-02 at 01:01, the call DL1X3919 (7919 % 4000), 40M, SSB and adif 231. The
    // different divisors spread calls, bands and modes, so the indexes get something to tell
    // apart.
    return QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                          "INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, rst_s, rst_r, "
                          "name, remarks, adif) SELECT printf('20%02d-%02d-%02d', i % 26, 1 + i % 12, 1 + i % 28), "
                          "printf('%02d:%02d', i % 24, i % 60), printf('%02d:%02d', i % 24, i % 60), "
                          "printf('DL%dX%04d', i % 10, (i * 7919) % 4000), 14.025, "
                          "CASE i % 5 WHEN 0 THEN '20M' WHEN 1 THEN '40M' WHEN 2 THEN '80M' WHEN 3 THEN '15M' ELSE '10M' END, "
                          "CASE i % 3 WHEN 0 THEN 'CW' WHEN 1 THEN 'SSB' ELSE 'FT8' END, '599', '599', "
                          "printf('Op %d', i % 977), printf('QSO number %d of a bulk fill', i), 230 + i % 50 FROM k")
        .arg(n);
}

// The restore takes its work file over by a rename: one whose last step
// fails leaves no new log and the work file where it was, so the next try
// restores the same log.
TEST(LogRestoreCheck, ARestoreWhoseLastStepFailsCanBeTriedAgain)
{
    TBackupModule m(cBackendSqlite);
    m.RunOnLog(1, {BulkQsoInsert(500)});
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("good.havrik.gz"));
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, backup, true, nullptr);
    const QString work = dir.filePath(QStringLiteral("restore.havrik"));
    PrepareBackupWorkFile(backup, work);
    TBackupInfo info;
    ReadSqliteBackupInfo(info, work);
    const QString logs = m.Dm->GetSqliteLogDir();

    // Makes the final rename fail while everything before it works, so the restore stops at its
    // very last step.
    const auto realRename = RenameOverFile;
    RenameOverFile = [](const QString &, const QString &) { return false; };
    const QString error =
        ErrorOf([&] { TBackupModule::Quiet([&] { m.Dm->RestoreLog(work, QStringLiteral("Restored"), info.HasTriggers, nullptr); }); });
    RenameOverFile = realRename;
    // The message comes from the rename, which shows that the restore got that far and was not
    // refused earlier.
    EXPECT_TRUE(error.startsWith(QLatin1String("Can not rename "))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("Restored.havrik")));
    // The work file is the only copy of the unpacked data, and the second try below needs it.
    ASSERT_TRUE(QFile::exists(work));

    int nr = 0;
    // The same name and the same work file as before: nothing left from the failed try may stand
    // in the way.
    TBackupModule::Quiet([&] { nr = m.Dm->RestoreLog(work, QStringLiteral("Restored"), info.HasTriggers, nullptr); });
    EXPECT_EQ(m.Content(nr), m.Content(1));
    EXPECT_TRUE(QDir(logs).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

// The gzip form is one plain gzip member at every size, also where the
// data ends on or just past a boundary of the blocks compressed together.
TEST(LogBackup, GzipFilesAreOnePlainGzipStreamAtEverySize)
{
    QTemporaryDir dir;
    // One MiB, the size of the blocks that GzipFile compresses separately. The sizes below lie
    // around its multiples.
    constexpr int chunk = 1 << 20;
    // The last size needs more chunks than are deflated at once.
    for (const int size : {0, 1, chunk - 1, chunk, chunk + 1, 5 * chunk + 17, 19 * chunk + 5}) {
        // Not initialised, since the loop fills each byte.
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) // compressible, but not trivially
            data[i] = static_cast<char>((i * 2654435761u >> 13) % 23 + (i / 4096) % 7);
        const QString source = dir.filePath(QStringLiteral("data"));
        const QString gz = dir.filePath(QStringLiteral("data.gz"));
        const QString back = dir.filePath(QStringLiteral("back"));
        WriteAll(source, data);
        GzipFile(source, gz);
        QProcess gunzip;
        // Asks the system's gunzip too, since the two readers below could share a mistake with the
        // writer.
        gunzip.start(QStringLiteral("gunzip"), {QStringLiteral("-t"), gz});
        ASSERT_TRUE(gunzip.waitForFinished(60000));
        EXPECT_EQ(gunzip.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(gunzip.exitCode(), 0) << size << ": " << gunzip.readAllStandardError().toStdString();
        // Compares inside EXPECT_TRUE, so a failure prints the size and not megabytes of data.
        EXPECT_TRUE(Gunzip(gz) == data) << size;
        // The file of the previous size must not remain, or it could be read in place of a missing
        // result.
        QFile::remove(back);
        GunzipFile(gz, back); // the restore's own reader stops at the first member's end
        EXPECT_TRUE(ReadAll(back) == data) << size;
    }
}

// A backup's gzip header lists the size of each deflated chunk, and the
// restore inflates the chunks side by side; any other gzip file, or one
// whose list does not fit, is read as one stream; damage is refused either way.
TEST(LogBackup, ChunkListedGzipFilesAndOtherGzipFilesBothRestore)
{
    QTemporaryDir dir;
    constexpr int chunk = 1 << 20;
    // Three and a half chunks, so the last one is shorter than the others.
    QByteArray data(3 * chunk + chunk / 2, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u >> 13) % 23 + (i / 4096) % 7);
    const QString source = dir.filePath(QStringLiteral("data"));
    WriteAll(source, data);
    // Unpacks with the program's own reader into a file that did not exist before. Its exception
    // passes through, which the damage cases at the end depend on.
    auto gunzipped = [&](const QString &gz) {
        const QString back = dir.filePath(QStringLiteral("back"));
        QFile::remove(back);
        GunzipFile(gz, back);
        return ReadAll(back);
    };

    const QString listed = dir.filePath(QStringLiteral("listed.gz"));
    GzipFile(source, listed);
    const QByteArray gz = ReadAll(listed);
    ASSERT_GT(gz.size(), 20);
    // Byte 3 of a gzip header holds the flags, and 4 stands for the extra field alone.
    EXPECT_EQ(gz.at(3), 4); // an extra field, no name
    // The fixed header takes 10 bytes and the length of the extra field 2 more, so the field's
    // identifier starts at byte 12.
    EXPECT_EQ(gz.mid(12, 2), QByteArray("HV"));
    EXPECT_TRUE(gunzipped(listed) == data);

    // gzip's own file, with the name in its header.
    QProcess gzip;
    // -k keeps the source file, which is still needed, and -f overwrites an existing result.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-k"), QStringLiteral("-f"), source});
    ASSERT_TRUE(gzip.waitForFinished(60000));
    ASSERT_EQ(gzip.exitCode(), 0);
    EXPECT_TRUE(gunzipped(source + QStringLiteral(".gz")) == data);

    // A list that does not add up to the file: read as one stream.
    QByteArray wrongList = gz;
    // Any change will do here, even a wrap to 0: the sizes then no longer add up. The compressed
    // data is untouched, so the file is still whole when read as one stream.
    wrongList[22] = static_cast<char>(wrongList[22] + 1); // the first chunk's size
    WriteAll(dir.filePath(QStringLiteral("wrong-list.gz")), wrongList);
    EXPECT_TRUE(gunzipped(dir.filePath(QStringLiteral("wrong-list.gz"))) == data);

    // A changed byte inside a chunk, and a changed checksum.
    const qsizetype dataAt = 12 + (static_cast<unsigned char>(gz[10]) | static_cast<unsigned char>(gz[11]) << 8);
    // Bytes 10 and 11 hold the length of the extra field, low byte first, so dataAt is where the
    // compressed data starts. The file ends with the checksum and the length, 4 bytes each, so
    // size - 8 is the checksum's first byte.
    for (const qsizetype at : {dataAt + 1000, gz.size() - 8}) {
        QByteArray broken = gz;
        // Flips one bit, so the byte differs whatever it was.
        broken[at] = static_cast<char>(broken[at] ^ 0x20);
        const QString file = dir.filePath(QStringLiteral("broken.gz"));
        WriteAll(file, broken);
        // The damage has to be reported in the same words, whether it breaks the deflated data or
        // shows only in the checksum.
        EXPECT_EQ(ErrorOf([&] { gunzipped(file); }), QStringLiteral("The gzip file is damaged: ") + file) << at;
    }
}

// The backup window of a SQLite log paints and moves its bar while the
// copy and the compression run, refuses to close meanwhile, and the file it
// writes is a gzip file that gunzip accepts and that restores to the log.
TEST(LogBackup, TheWindowPaintsWhileABigLogIsBackedUpAndTheFileRestoresToTheLog)
{
    TBackupModule m(cBackendSqlite);
    m.RunOnLog(1, {BulkQsoInsert(20000)});
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.havrik.gz"));

    // Seen on the GUI thread while the job runs; the rename at the end of
    // the job waits until the window has shown the compression finished.
    std::atomic<int> shownPercent{-1};
    // Written on the GUI thread by the watcher and read after the backup has returned.
    std::atomic<bool> closeRefused{false};
    QTimer watch;
    // The timer fires only when the GUI thread handles events. That it fires at all during the job
    // shows that the window is not frozen.
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TfrmBackupProgress *>(w);
            // Other windows and the time outside the job are passed over. Closing a window that is
            // not busy would prove nothing.
            if (!window || !window->isVisible() || !window->Busy)
                continue;
            auto *bar = window->findChild<QProgressBar *>(QStringLiteral("pbProgress"));
            auto *label = window->findChild<QLabel *>(QStringLiteral("lblInfo"));
            // The bar is read only during the compression, so a full bar from the copying step can
            // not be taken for its end.
            if (label->text() == QLatin1String("Saving a complete copy of the log ... compressing"))
                shownPercent = bar->value();
            // Tries to close the busy window on each pass. It has to remain visible for the
            // refusal to count.
            window->close();
            closeRefused = window->isVisible();
        }
    });
    watch.start();
    const auto rename = RenameOverFile;
    bool waited = false;
    // Holds the job at its last step until the watcher has seen 100 %. Without this wait a fast
    // machine could finish before the watcher's next look. The deadline keeps the test from
    // hanging if the window never gets there.
    RenameOverFile = [&](const QString &from, const QString &to) {
        QDeadlineTimer deadline(30000);
        while (shownPercent.load() < 100 && !deadline.hasExpired())
            std::this_thread::yield();
        // Tells a bar that reached 100 from a wait that ran into its deadline.
        waited = shownPercent.load() == 100;
        // The real rename follows in both cases, so the backup is completed and can be checked.
        return rename(from, to);
    };
    TMessageDlgRecorder boxes;
    const bool written = RunCompleteLogBackup(1, target, QString(), true);
    // The replacement refers to local variables, so it has to go before this function can return,
    // also by the ASSERT below.
    RenameOverFile = rename;
    watch.stop();
    ASSERT_TRUE(written) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(waited) << "the window did not show the compression while the job ran";
    EXPECT_TRUE(closeRefused);

    QProcess gunzip;
    gunzip.start(QStringLiteral("gunzip"), {QStringLiteral("-t"), target});
    ASSERT_TRUE(gunzip.waitForFinished(60000));
    EXPECT_EQ(gunzip.exitCode(), 0) << gunzip.readAllStandardError().toStdString();
    const QString work = dir.filePath(QStringLiteral("restore.havrik"));
    PrepareBackupWorkFile(target, work);
    TBackupInfo info;
    ReadSqliteBackupInfo(info, work);
    // The count shown to the user before a restore must be that of the log.
    EXPECT_EQ(info.QsoCount, 20000);
    int nr = 0;
    TBackupModule::Quiet([&] { nr = m.Dm->RestoreLog(work, QStringLiteral("Restored"), info.HasTriggers, nullptr); });
    // The complete way through copy, compression, unpacking and restore, compared row by row with
    // the source.
    EXPECT_EQ(m.Content(nr), m.Content(1));
}

// A backup with a damaged page is refused by the check before a restore,
// with its message, in the window too; in the gzip form the damage already
// fails the decompression.
TEST(LogRestoreCheck, ABackupWithADamagedPageIsRefused)
{
    TBackupModule m(cBackendSqlite);
    m.RunOnLog(1, {BulkQsoInsert(3000)});
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.havrik"));
    QString report;
    m.Dm->WriteCompleteLogBackup(report, 1, good, false, nullptr);
    // The page facts from a copy: an open of the backup itself could change it.
    const QByteArray original = ReadAll(good);
    const QString probe = dir.filePath(QStringLiteral("probe.havrik"));
    WriteAll(probe, original);
    const int pageSize = SqliteValue(probe, QStringLiteral("PRAGMA page_size")).toInt();
    // The file is a whole number of pages, so this is also the number of the last one.
    const int pages = static_cast<int>(original.size() / pageSize);
    // The root page is where SQLite starts to read a table or index, so damage there hits its
    // whole content.
    const int qsoRoot = SqliteValue(probe, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'havrik_main'")).toInt();
    const int callIndexRoot =
        SqliteValue(probe, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'havrik_main' "
                                          "AND sql LIKE '%(callsign)%'")).toInt();
    // A query without a result would give 0, and page 1 belongs to the schema, so a usable answer
    // is larger than 1.
    ASSERT_GT(callIndexRoot, 1);
    // With free pages in the file, a page picked by number could be one that holds no data, and
    // its damage might go unnoticed.
    ASSERT_EQ(SqliteValue(probe, QStringLiteral("PRAGMA freelist_count")), QStringLiteral("0"));
    const QString work = dir.filePath(QStringLiteral("restore.havrik"));
    const struct
    {
        const char *What;
        // Pages count from 1 in SQLite, hence the - 1 in the offset below: with 4096-byte pages,
        // page 3 starts at byte 8192.
        int Page; // 1-based
    } damages[] = {{"the QSO table's root", qsoRoot}, {"a page in the middle", pages / 2}, {"the call index's root", callIndexRoot},
                   {"the last page", pages}};
    for (const auto &d : damages) {
        QByteArray damaged = original;
        // Overwrites the whole page with a changing pattern, starting again from the undamaged
        // bytes for each case.
        for (int i = 0; i < pageSize; ++i)
            damaged[(d.Page - 1) * pageSize + i] = static_cast<char>(0xA5 ^ (i * 31));
        const QString file = dir.filePath(QStringLiteral("damaged.havrik"));
        WriteAll(file, damaged);
        // Passes, since none of these pages is the first and the file still begins like a
        // database. Finding the damage is left to ReadSqliteBackupInfo.
        PrepareBackupWorkFile(file, work);
        TBackupInfo info;
        const QString error = ErrorOf([&] { ReadSqliteBackupInfo(info, work); });
        EXPECT_TRUE(error.startsWith(QLatin1String("The backup is damaged: "))) << d.What << ": " << error.toStdString();

        // The same file through the window: the exception must end up as text in the report, with
        // the restore button disabled.
        TfrmRestoreLog window;
        window.show();
        window.CheckBackupFile(file);
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lblInfo"))->text(), QStringLiteral("This file can not be restored."));
        EXPECT_TRUE(window.findChild<QPlainTextEdit *>(QStringLiteral("mmoReport"))->toPlainText().startsWith(
            QLatin1String("The backup is damaged: ")))
            << d.What;
        EXPECT_FALSE(window.findChild<QPushButton *>(QStringLiteral("btnRestore"))->isEnabled()) << d.What;
    }
    // The same backup compressed, one byte in the middle changed.
    const QString gz = dir.filePath(QStringLiteral("good.havrik.gz"));
    GzipFile(good, gz);
    QByteArray packed = ReadAll(gz);
    // Flips one bit, so the byte surely differs. In this form the error already comes from
    // unpacking, before the database is looked at.
    packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x10);
    WriteAll(gz, packed);
    EXPECT_EQ(ErrorOf([&] { PrepareBackupWorkFile(gz, work); }), QStringLiteral("The gzip file is damaged: ") + gz);
}

// The first open of a log filled without index statistics samples the
// indexes instead of reading them whole; the first page of the log window
// and the worked-before question get the plans of a full analysis.
TEST(LogFirstOpen, SampledStatisticsGiveThePlansOfAFullAnalysis)
{
    TBackupModule m(cBackendSqlite);
    // The module's connections let go of the log, so the open further down really is the first one
    // after the fill.
    m.Quiet([&] { m.Dm->DisconnectAll(); });
    const QString log = m.Dm->GetSqliteLogFile(1);
    // ANALYZE creates the statistics table and the DELETE empties it, which leaves a filled log
    // without any statistics.
    m.RunOnLog(1, {BulkQsoInsert(30000), QStringLiteral("ANALYZE"), QStringLiteral("DELETE FROM sqlite_stat1")});
    TdmSqlQso qso;
    // The two statements whose speed the user notices most: the first page of the log window and
    // the worked-before question.
    const QStringList questions = {qso.ReloadFirstPageSql(500),
                                   qso.WorkedSinceSql(QStringLiteral("DL3X0123"), QStringLiteral("20M"), QStringLiteral("CW"),
                                                      QStringLiteral("2015-06-01"), QStringLiteral("12:00"))};
    // Asks SQLite how it would run each question, without running it. The plan is text and can be
    // compared directly.
    auto plans = [&](TSQLConnection *c) {
        QStringList all;
        for (const QString &sql : questions)
            all << QueryRows(c, QStringLiteral("EXPLAIN QUERY PLAN ") + sql).join(QStringLiteral(" / "));
        return all;
    };
    // This open is what the test is about: it has to notice the missing statistics and sample the
    // indexes.
    auto c = OpenSqliteFileConnection(log);
    // Indexes that SQLite makes by itself for constraints have no SQL text, so the condition
    // leaves only those the schema declares.
    const QStringList indexes = QueryRows(c.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                                  "tbl_name = 'havrik_main' AND sql IS NOT NULL"));
    const QStringList analysed = QueryRows(c.get(), QStringLiteral("SELECT idx FROM sqlite_stat1 WHERE tbl = 'havrik_main'"));
    for (const QString &i : indexes)
        EXPECT_TRUE(analysed.contains(i)) << i.toStdString();
    // Taken before the full ANALYZE below replaces the sampled figures.
    const QStringList sampled = plans(c.get());
    ExecStatements(c.get(), {QStringLiteral("ANALYZE")});
    FreeSqliteFileConnection(c);
    // Opened again, so that the planner works from the stored results of the full analysis.
    c = OpenSqliteFileConnection(log);
    const QStringList full = plans(c.get());
    FreeSqliteFileConnection(c);
    EXPECT_EQ(sampled, full);
    // Equal plans could still be equally slow ones. These two checks ask for an index on the
    // worked-before question and for no separate sort on the first page.
    EXPECT_TRUE(full[1].contains(QLatin1String("USING INDEX"))) << full[1].toStdString();
    EXPECT_FALSE(full[0].contains(QLatin1String("TEMP B-TREE"))) << full[0].toStdString();
}

// ---- MySQL logs into SQLite ----

class MySqlCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        // Starts from an empty server, so log 1 is havrik001 in each test.
        ASSERT_TRUE(Server().ResetDatabases());
        DatabaseBackend = cBackendMySql;
        M = std::make_unique<TBackupModule>(cBackendMySql);
    }
    void TearDown() override { M.reset(); }
    const TMariaDbServer &Server() const { return TMariaDbServer::Shared(); }

    // Log 1 with qsos QSOs backed up, the backup changed by the statements
    // and made ready for a restore: the work file.
    QString ChangedBackup(int qsos, const QStringList &changes)
    {
        // The changes go into the finished backup and not into the log, so the server's log 1
        // stays as the reference to compare with.
        M->RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), qsos));
        const QString backup = Dir.filePath(QStringLiteral("b.havrik"));
        QString report;
        M->Dm->WriteCompleteLogBackup(report, 1, backup, false, nullptr);
        auto c = OpenSqliteFileConnection(backup);
        ExecStatements(c.get(), changes);
        FreeSqliteFileConnection(c);
        const QString work = Dir.filePath(QStringLiteral("restore.havrik"));
        PrepareBackupWorkFile(backup, work);
        TBackupInfo info;
        // Called for its checks as in a real restore. The figures it returns are not needed.
        ReadSqliteBackupInfo(info, work);
        return work;
    }
    // The work file restored as a new log: the failure text ("" when none).
    QString RestoreWork(const QString &work, int &nr)
    {
        // The result is the error, so the new log's number comes back through nr, which keeps its
        // old value when the restore throws.
        return ErrorOf([&] {
            TBackupModule::Quiet([&] { nr = M->Dm->RestoreLog(work, QStringLiteral("Restored"), false, nullptr); });
        });
    }

    QTemporaryDir Dir;
    std::unique_ptr<TBackupModule> M;
};

TEST_F(MySqlCopyTest, ExtraColumnIsReportedAndEveryTableMatches)
{
    // A column that the program's own layout does not have, as a user might add by hand.
    ASSERT_TRUE(Server().Exec(QStringLiteral("ALTER TABLE havrik001.havrik_main ADD COLUMN my_extra VARCHAR(10)")));
    M->RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 30));
    // With an empty SQL mode the server accepts the zero date, which a strict mode could refuse.
    // The mode is set for this session only.
    ASSERT_TRUE(Server().Exec(QStringLiteral("SET SESSION sql_mode=''; INSERT INTO havrik001.havrik_main (qsodate, time_on, "
                                             "callsign, freq, mode, band, lotw_qslsdate) VALUES ('2026-03-04', '11:00', 'OK1ZZ', 7.0123, 'CW', "
                                             "'40M', '0000-00-00')")));
    TfrmCopyToSqlite window;
    window.show();
    auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("mmoReport"));
    window.btnCopyClick();
    const QString report = memo->toPlainText();
    EXPECT_TRUE(report.contains(QLatin1String("  havrik_main: NOT COPIED, no such column in the SQLite log: my_extra"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("  havrik_main: 1 zero dates (0000-00-00) stored as empty")));
    // 30 generated QSOs and the one with the zero date. The missing column costs no row.
    EXPECT_TRUE(report.contains(QLatin1String("  QSOs: MySQL 31, SQLite 31")));
    // The file was written, but a log with a column left behind counts as a problem and not as
    // copied.
    EXPECT_TRUE(report.endsWith(QLatin1String("Copied: 0, with problems or skipped: 1"))) << report.toStdString();

    const QString file = M->Dm->GetSqliteLogDir() + QStringLiteral("Log 001.havrik");
    // The later checks need the file. Opening a missing one would only hide the cause.
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(SqliteValue(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    auto sqlite = OpenSqliteFileConnection(file);
    auto mysql = CreateInternalConnection();
    // Both the tables of the log and the reference tables are compared, since a SQLite log carries
    // both in one file.
    QStringList tables = LayoutLogTables();
    for (const QLatin1String &t : ReferenceTableNames)
        tables << t;
    for (const QString &t : tables) {
        // On the server the two kinds live in different databases, so each name needs its own
        // prefix.
        const QString common = LayoutLogTables().contains(t) ? QStringLiteral("havrik001.") : QStringLiteral("havrik_common.");
        EXPECT_EQ(QuerySqliteValue(sqlite.get(), QStringLiteral("SELECT count(*) FROM ") + t),
                  ReadFirstValue(mysql->Connection.get(), QStringLiteral("SELECT count(*) FROM ") + common + t)) << t.toStdString();
    }
    // The engines write decimals differently, so the frequency is compared as a whole number of
    // ten-thousandths: 7.0123 becomes 70123.
    const QString columns = QStringLiteral("callsign, qsodate, time_on, name, CAST(round(freq * 10000) AS %1), lotw_qslsdate");
    // The server's row for OK1ZZ is left out and written by hand, as its zero date is meant to
    // differ and arrives as NULL, shown as "~". It can be added at the end because its call sorts
    // after all those that start with DL.
    EXPECT_EQ(SortedRows(sqlite.get(), QStringLiteral("SELECT ") + columns.arg(QStringLiteral("INTEGER")) + QStringLiteral(" FROM havrik_main")),
              SortedRows(mysql->Connection.get(), QStringLiteral("SELECT ") + columns.arg(QStringLiteral("SIGNED"))
                                                      + QStringLiteral(" FROM havrik001.havrik_main WHERE callsign <> 'OK1ZZ'"))
                  << QStringLiteral("OK1ZZ|2026-03-04|11:00||70123|~"));
    EXPECT_EQ(QuerySqliteValue(sqlite.get(), QStringLiteral("SELECT log_nr || '|' || log_name FROM log_list")), QStringLiteral("1|Log 001"));
    FreeSqliteFileConnection(sqlite);

    // A second copy must not write over the first: it gets a name of its own with "(2)".
    window.btnCopyClick();
    EXPECT_TRUE(QFile::exists(M->Dm->GetSqliteLogDir() + QStringLiteral("Log 001 (2).havrik")));
    EXPECT_TRUE(QDir(M->Dm->GetSqliteLogDir()).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());

    // The backup of the same log warns about the column and still succeeds.
    QTemporaryDir dir;
    QString left;
    M->Dm->WriteCompleteLogBackup(left, 1, dir.filePath(QStringLiteral("b.havrik")), false, nullptr);
    // The backup reports the same column in a shorter form, and its call returned without an
    // exception.
    EXPECT_EQ(left, QStringLiteral("havrik_main: my_extra"));
}

// The copy counts its QSOs as they go in; the count's triggers on the
// server bring no journal into it.
TEST_F(MySqlCopyTest, TheCopyKeepsTheQsoCountAndGetsNoJournal)
{
    M->RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 30));
    TfrmCopyToSqlite window;
    window.show();
    // Runs the copy to its end within the click, so the file can be looked at right after it.
    TBackupModule::Quiet([&] { window.btnCopyClick(); });
    const QString file = M->Dm->GetSqliteLogDir() + QStringLiteral("Log 001.havrik");
    ASSERT_TRUE(QFile::exists(file));
    // Only the two count triggers are there, and their sum matches the rows although the rows came
    // in by a copy.
    EXPECT_EQ(TBackupModule::SqliteFileCountState(file), QStringLiteral("30|30|qso_count_ad,qso_count_ai"));
}

// qsodate takes no NULL: a QSO dated 0000-00-00 keeps that date instead of
// stopping the copy of its log.
TEST_F(MySqlCopyTest, AZeroQsoDateIsKeptAndTheLogStillCopies)
{
    M->RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 3));
    // Unlike lotw_qslsdate in the test above, this column can not be emptied, so storing NULL
    // would make the insert fail.
    ASSERT_TRUE(Server().Exec(QStringLiteral("SET SESSION sql_mode=''; INSERT INTO havrik001.havrik_main (qsodate, time_on, "
                                             "callsign, freq, mode, band) VALUES ('0000-00-00', '11:00', 'OK1ZZ', 7.0123, "
                                             "'CW', '40M')")));
    TfrmCopyToSqlite window;
    window.show();
    window.btnCopyClick();
    const QString report = window.findChild<QPlainTextEdit *>(QStringLiteral("mmoReport"))->toPlainText();
    EXPECT_TRUE(report.contains(QLatin1String("  QSOs: MySQL 4, SQLite 4"))) << report.toStdString();
    const QString file = M->Dm->GetSqliteLogDir() + QStringLiteral("Log 001.havrik");
    // SQLite has no date type of its own here: the value comes back as the text that was stored.
    EXPECT_EQ(SqliteValue(file, QStringLiteral("SELECT qsodate FROM havrik_main WHERE callsign = 'OK1ZZ'")),
              QStringLiteral("0000-00-00"));
}

TEST_F(MySqlCopyTest, AFailedCopyLeavesNoLogFile)
{
    M->Dm->CreateLog(2, QStringLiteral("Second"));
    // The copy of log 2 fails when it comes to this table, at a time when its SQLite file has
    // already been started.
    ASSERT_TRUE(Server().Exec(QStringLiteral("DROP TABLE havrik002.notes")));
    TfrmCopyToSqlite window;
    window.show();
    window.btnCopyClick();
    const QString report = window.findChild<QPlainTextEdit *>(QStringLiteral("mmoReport"))->toPlainText();
    EXPECT_TRUE(report.contains(QLatin1String("  FAILED: "))) << report.toStdString();
    // One broken log does not stop the others: log 1 is copied and only log 2 is counted as a
    // problem.
    EXPECT_TRUE(report.endsWith(QLatin1String("Copied: 1, with problems or skipped: 1"))) << report.toStdString();
    // The listing covers all files in the folder, so an unfinished one under a temporary name
    // would be seen as well.
    EXPECT_EQ(QDir(M->Dm->GetSqliteLogDir()).entryList(QDir::Files), QStringList{QStringLiteral("Log 001.havrik")});

    // Closing is refused while a copy runs.
    window.Busy = true;
    window.close();
    EXPECT_TRUE(window.isVisible());
    // With the flag cleared, the button closes the same window, so it was the flag alone that
    // refused it.
    window.Busy = false;
    window.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MySqlCopyTest, ABackupThatFailsMidwayLeavesNoSnapshot)
{
    M->RunOnLog(1, QsoInserts(QStringLiteral("havrik_main"), 5));
    // Makes the backup fail while it reads the log, after the target folder has been found usable.
    ASSERT_TRUE(Server().Exec(QStringLiteral("DROP TABLE havrik001.notes")));
    QTemporaryDir dir;
    QString report;
    const QString error =
        ErrorOf([&] { M->Dm->WriteCompleteLogBackup(report, 1, dir.filePath(QStringLiteral("b.havrik.gz")), true, nullptr); });
    // The message names the table, so the user can tell what is wrong with the log.
    EXPECT_TRUE(error.contains(QLatin1String("notes"))) << error.toStdString();
    // Hidden files are listed as well, so a temporary file with a leading dot would not be missed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST_F(MySqlCopyTest, HostileNamesInABackupReachNoSqlOnTheServer)
{
    // The backup gets a table and a column that the layout does not know. Their names would end a
    // statement and begin another if they were ever put into SQL text for the server, and both
    // have a value, so there is something to copy.
    const QString work = ChangedBackup(
        5, {QStringLiteral("CREATE TABLE \"zz; DROP DATABASE havrik_common; --\" (a TEXT)"),
            QStringLiteral("INSERT INTO \"zz; DROP DATABASE havrik_common; --\" VALUES ('x')"),
            QStringLiteral("ALTER TABLE havrik_main ADD COLUMN \"zz`) VALUES (1); DROP DATABASE havrik_common; --\" TEXT"),
            QStringLiteral("UPDATE havrik_main SET \"zz`) VALUES (1); DROP DATABASE havrik_common; --\" = 'y'")});
    // The server now writes each statement it receives into a table, which can be searched
    // afterwards for the foreign names.
    ASSERT_TRUE(Server().Exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1")));
    int nr = 0;
    const QString error = RestoreWork(work, nr);
    // Both names begin with "zz". The pattern is put together from two halves, so that this query,
    // which is logged too, does not find itself.
    const QStringList seen = Server().QueryColumn(QStringLiteral("SELECT count(*) FROM mysql.general_log WHERE argument LIKE CONCAT('%z', 'z%')"));
    // The log is a setting of the whole shared server, so it is switched off and emptied before
    // any check can fail.
    ASSERT_TRUE(Server().Exec(QStringLiteral("SET GLOBAL general_log = 0; TRUNCATE TABLE mysql.general_log")));
    // The unknown table and column are left out without an error: they must not stop the restore
    // of the rest.
    EXPECT_EQ(error, QString());
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(seen, QStringList{QStringLiteral("0")});
    EXPECT_EQ(Server().QueryColumn(QStringLiteral("SELECT count(*) FROM havrik002.havrik_main")), QStringList{QStringLiteral("5")});
    // Shows two things: the restored log was entered in the list, and havrik_common still exists.
    EXPECT_EQ(Server().QueryColumn(QStringLiteral("SELECT count(*) FROM havrik_common.log_list")), QStringList{QStringLiteral("2")});
    // The known tables came over completely, so leaving out the foreign column shifted no value
    // into another one.
    EXPECT_EQ(M->Content(2), M->Content(1));
}

// A decimal column of a backup may hold text that SQLite took for no number,
// or a real that is no finite number: each row still restores.
TEST_F(MySqlCopyTest, DecimalsThatAreNoPlainNumbersRestore)
{
    const struct
    {
        // The left text is put into the backup's SQL as it stands, quotes included, so 9e999
        // without quotes is a number and the others are texts. The right one is what the server
        // must hold afterwards, with "~" for NULL.
        const char *stored, *restored;
    } cases[] = {
        {"'inf'", "~"}, {"'nan'", "~"}, {"'-Infinity'", "~"}, {"9e999", "~"}, // 9e999 is a real infinity
        {"' 1.5 '", "1.5000"}, {"'1e3'", "1000.0000"}, {"' 7.01e-1'", "0.7010"},
    };
    // One UPDATE for each case, on the QSOs 1 to 7 in order, so the case at index 0 belongs to id
    // 1.
    QStringList updates;
    int id = 0;
    for (const auto &k : cases)
        updates << QStringLiteral("UPDATE havrik_main SET rxfreq = %1 WHERE id_havrik_main = %2")
                       .arg(QLatin1String(k.stored))
                       .arg(++id);
    // Seven QSOs, one for each case. A further case needs a further row here and in the checks
    // below.
    const QString work = ChangedBackup(7, updates);
    int nr = 0;
    const QString error = RestoreWork(work, nr);
    ASSERT_EQ(error, QString());
    // The number is padded to three digits, so log 2 is havrik002. Ordering by id keeps the rows
    // in step with the cases.
    const QStringList rows = Server().QueryColumn(
        QStringLiteral("SELECT IFNULL(rxfreq, '~') FROM havrik%1.havrik_main ORDER BY id_havrik_main").arg(nr, 3, 10, QLatin1Char('0')));
    // None of the rows may be dropped because of its odd value, and the loop below relies on there
    // being seven.
    ASSERT_EQ(rows.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows[i], QLatin1String(cases[i].restored)) << cases[i].stored;
}

} // namespace
