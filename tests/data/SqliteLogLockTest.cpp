// The program keeps its locks on the open SQLite log whatever it does with
// the file meanwhile, so an outside reader (a backup script, a database
// browser) never takes the log for unused and removes its "-wal" while QSOs
// are still being saved into it.
#include "core/Fixed4.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogBackup.h"
#include "data/LogCatalogue.h"
#include "data/LogRestore.h"
#include "tests/data/OpenDataModule.h"
#include "tests/support/ChildMain.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int cWait = 60000;

// Any POSIX lock the process holds on the file, as the kernel lists them.
bool HoldsLockOn(pid_t pid, const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 1073741826 1073742335"
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f.at(1) == "POSIX" && f.at(4).toLongLong() == pid
            && f.at(5).split(':').value(2).toULongLong() == static_cast<qulonglong>(st.st_ino))
            return true;
    }
    return false;
}

std::string ProcLocks()
{
    QFile locks(QStringLiteral("/proc/locks"));
    return locks.open(QIODevice::ReadOnly) ? locks.readAll().toStdString() : std::string();
}

// What an outside program does, as the sqlite3 shell: its own connection
// (read-write, which lets its close take the log for unused and remove the
// "-wal"), one read-only query, closed.
qint64 OutsideCount(const QString &file)
{
    const int flags = SQLITE_OPEN_READWRITE;
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from havrik_main", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

void SaveNumberedQso(int i)
{
    const QString none;
    const TFixed4 freq = TFixed4::Parse(QStringLiteral("14.025")).value();
    dmData->SaveQSO(QDate(2026, 12, 24), QStringLiteral("10:00"), QStringLiteral("10:05"),
                    QStringLiteral("DL%1ABC").arg(i), freq, QStringLiteral("CW"), QStringLiteral("599"),
                    QStringLiteral("579"), none, none, none, none, none, none, none, 28, 14, none, none, none, none,
                    none, 230, QStringLiteral("DL1ABC"), none, none, QStringLiteral("EU"), true, 0, none, none, none,
                    none, none, none, none, TFixed4(), none, none, none, none, none, none);
}

class TChildModules : public TDataModules
{
public:
    void Open()
    {
        StartModules(cBackendSqlite);
        OpenFirstLog(cBackendSqlite);
    }
    void Close() { StopModules(); }
};

// Saves QSOs into a new log in two rounds and waits to be killed; the
// second round starts once the parent's file HAVRIK_LOCK_GO exists.
HAVRIK_CHILD_MAIN(SqliteLogSaver)
{
    TChildModules modules;
    modules.Open();
    if (!dmData || !dmData->MainCon->Connected())
        return 1;
    ChildReport(QStringLiteral("LOG"), dmData->SqliteFile);
    for (int i = 1; i <= 5; ++i)
        SaveNumberedQso(i);
    ChildReport(QStringLiteral("SAVED"), QStringLiteral("5"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(ChildSetting("HAVRIK_LOCK_GO")) && clock.elapsed() < cWait)
        QThread::msleep(5);
    for (int i = 6; i <= 25; ++i)
        SaveNumberedQso(i);
    ChildReport(QStringLiteral("SAVED"), QStringLiteral("25"));
    clock.restart();
    while (clock.elapsed() < cWait)
        QThread::msleep(5);
    modules.Close();
    return 3; // never killed
}

} // namespace

TEST(SqliteLogLockTest, QsosSavedAfterAnOutsideReadSurviveAKill)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString go = folder.filePath(QStringLiteral("go"));
    TChildMainRun saver;
    QString error;
    ASSERT_TRUE(saver.Start("SqliteLogSaver", folder.path(), {{QStringLiteral("HAVRIK_LOCK_GO"), go}}, &error))
        << error.toStdString();
    const std::optional<QString> log = saver.WaitFor(QStringLiteral("LOG"), cWait);
    ASSERT_TRUE(log) << saver.Output().toStdString();
    const auto saved = [](const char *n) { return [n](const QString &v) { return v == QLatin1String(n); }; };
    ASSERT_TRUE(saver.WaitFor(QStringLiteral("SAVED"), cWait, saved("5"))) << saver.Output().toStdString();
    EXPECT_TRUE(HoldsLockOn(saver.Pid(), *log)) << "no lock on the log after its open\n" << ProcLocks();

    EXPECT_EQ(OutsideCount(*log), 5);
    EXPECT_TRUE(QFile::exists(*log + QStringLiteral("-wal"))) << "the outside reader removed the log's -wal";
    {
        QFile made(go);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(saver.WaitFor(QStringLiteral("SAVED"), cWait, saved("25"))) << saver.Output().toStdString();
    EXPECT_TRUE(HoldsLockOn(saver.Pid(), *log)) << "no lock on the log after the saves\n" << ProcLocks();

    saver.Kill();
    EXPECT_EQ(OutsideCount(*log), 25);
}

namespace {

// The log open in this process while other parts of the program use the
// file: none of them may cost the log's connections their lock.
class SqliteLogLockInProcessTest : public TOpenDataModuleTest
{
protected:
    bool HoldsLock() const { return HoldsLockOn(::getpid(), Dm->SqliteFile); }
    QTemporaryDir Folder;
};

TEST_P(SqliteLogLockInProcessTest, UsesOfTheOpenLogFileKeepItsLock)
{
    SaveNumberedQso(1);
    SaveNumberedQso(2);
    const QString log = Dm->SqliteFile;
    struct TUse
    {
        const char *What;
        std::function<void()> Run;
    };
    const TUse uses[] = {
        {"the open check of the log list", [&] { CheckSqliteLogFile(log); }},
        {"a worker's own connection",
         [&] {
             auto c = OpenSqliteFileConnection(log);
             FreeSqliteFileConnection(c);
         }},
        {"the list of logs", [&] { ListSqliteLogs(QFileInfo(log).absolutePath(), log, false); }},
        {"a backup", [&] { BackupSqliteLog(log, Folder.filePath(QStringLiteral("b.havrik.gz")), true); }},
        {"the log itself chosen as a backup to restore",
         [&] {
             const QString work = Folder.filePath(QStringLiteral("restore.havrik"));
             PrepareBackupWorkFile(log, work);
             TBackupInfo info;
             ReadSqliteBackupInfo(info, work);
             // Also what still waits in the "-wal", and no half copy left.
             EXPECT_EQ(info.QsoCount, 2);
             EXPECT_EQ(QDir(Folder.path()).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
         }},
    };
    ASSERT_TRUE(HoldsLock()) << "no lock after the open\n" << ProcLocks();
    for (const TUse &use : uses) {
        Quiet(use.Run);
        EXPECT_TRUE(HoldsLock()) << use.What << "\n" << ProcLocks();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SqliteLogLockInProcessTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

} // namespace
