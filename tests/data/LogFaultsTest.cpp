// SQLite logs under a full disk, read-only and damaged files.
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogCatalogue.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/TestQueries.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempConfigDir.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Hidden files are listed too and the names come sorted, so two calls give equal strings unless a
// file was added, removed or renamed. A half-made log or a journal left behind shows up as a
// difference.
std::string LogFolderFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u'|').toStdString();
}

// The message of what fn throws, empty when it throws nothing.
template <typename F> QString ErrorOf(F fn)
{
    // Another exception type is not turned into text; it passes through to the test framework and
    // fails the test.
    try {
        fn();
    } catch (const EHavrikError &e) {
        return e.Message();
    }
    return QString();
}

void OpenAndClose(const QString &file)
{
    auto c = OpenSqliteFileConnection(file);
    FreeSqliteFileConnection(c);
}

class SqliteLogFaultsTest : public ::testing::Test
{
protected:
    // Called by the tests rather than from SetUp, so that a test can first mount a small disk on
    // the configuration folder and have the log created there. The login file that names the
    // backend is written before TdmData is constructed.
    void StartModule()
    {
        WriteLoginFile(Config.ConfigDir(), "[Login]\nBackend=sqlite\n");
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        Dm->PrepareCommonDatabase();
        ::testing::internal::GetCapturedStdout();
        LogDir = Dm->GetSqliteLogDir();
        FirstLog = LogDir + QStringLiteral("Log 001.havrik");
    }
    // A test may have released the module itself; the reset then does nothing.
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        Dm.reset();
        ::testing::internal::GetCapturedStdout();
    }

    // Declared before Dm and therefore destroyed after it, so the folder outlives the module that
    // has files in it.
    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
    QString LogDir, FirstLog;
};

TEST_F(SqliteLogFaultsTest, NewLogOnAFullDiskLeavesNothingAndKeepsTheOpenLog)
{
    TSmallFileSystem disk(Config.ConfigDir(), 4 * 1024 * 1024);
    HAVRIK_REQUIRE_MOUNTED(disk);
    StartModule();
    ASSERT_EQ(Dm->SqliteFile, FirstLog);
    const std::string before = LogFolderFiles(LogDir);
    // The disk is filled after the module has made its first log, so the failure hits the second
    // log and not the start.
    disk.Fill();
    const QString error = ErrorOf([&] { Dm->CreateSqliteLog(QStringLiteral("Log 002"), 0); });
    // A write into the open log says the same, not "disk I/O error".
    const QString saveError = ErrorOf([&] {
        // 200000 characters are far more than a 4096-byte page holds, so the insert has to claim
        // new space and cannot fit into the pages the log already has.
        ExecSqliteStatements(Dm->MainCon, {QStringLiteral("INSERT INTO havrik_config (config_file) VALUES (%1)")
                                               .arg(QuoteSqlString(QString(200000, u'x')))});
    });
    disk.Free();
    // The closing quote is part of the expected text: it pins the end of the path, so a message
    // naming a file with something added to it would not match.
    EXPECT_TRUE(error.contains(LogDir + QStringLiteral("Log 002.havrik\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("disk is full"))) << error.toStdString();
    EXPECT_TRUE(saveError.contains(FirstLog)) << saveError.toStdString();
    EXPECT_TRUE(saveError.contains(QStringLiteral("disk is full"))) << saveError.toStdString();
    EXPECT_EQ(LogFolderFiles(LogDir), before);
    EXPECT_EQ(Dm->SqliteFile, FirstLog);
    EXPECT_TRUE(Dm->MainCon->Connected());
    ASSERT_EQ(Dm->SqliteLogs.size(), 1u);
}

TEST_F(SqliteLogFaultsTest, FilesThatAreNoLogAreRefusedUntouched)
{
    StartModule();
    // Makes a sound SQLite database whose one table has nothing to do with a log. The refusal must
    // therefore come from looking at the contents, since the file format itself is in order.
    auto plainDatabase = [](const QString &path) {
        TSQLite3Connection c;
        c.SetDatabaseName(path);
        c.Open();
        ExecSqliteStatements(&c, {QStringLiteral("CREATE TABLE t (a TEXT)"), QStringLiteral("INSERT INTO t VALUES ('x')")});
        c.Disconnect();
    };
    struct TCase
    {
        const char *name;
        std::function<void(const QString &)> make;
        const char *cause;
    } cases[] = {
        {"empty", [](const QString &p) { WriteTestFile(p, {}); }, "is empty"},
        {"text", [](const QString &p) { WriteTestFile(p, "QSO list\nDL1ABC 14.074 FT8\n"); }, "not an SQLite database"},
        {"other database", plainDatabase, "not a HAVRIK log"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = LogDir + QLatin1String(c.name) + QStringLiteral(".havrik");
        c.make(file);
        const QByteArray before = ReadTestFile(file);
        // A fresh recorder for each case, so the count of one below covers this file's message
        // alone.
        TMessageDlgRecorder boxes;
        EXPECT_THROW(Dm->OpenSqliteLogFile(file), EHavrikError);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Last().Text.contains(file)) << boxes.Last().Text.toStdString();
        EXPECT_TRUE(boxes.Last().Text.contains(QLatin1String(c.cause))) << boxes.Last().Text.toStdString();
        EXPECT_EQ(ReadTestFile(file), before);
        // A write-ahead file beside the refused one would show that the attempt had gone further
        // than looking at it.
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        // The log that was open stays open.
        EXPECT_EQ(Dm->SqliteFile, FirstLog);
        EXPECT_TRUE(Dm->MainCon->Connected());
        EXPECT_EQ(QuerySqliteValue(Dm->MainCon, QStringLiteral("SELECT log_name FROM log_list")), QStringLiteral("Log 001"));
    }
}

TEST_F(SqliteLogFaultsTest, ALogOnAReadOnlyDiskIsRefusedByName)
{
    TSmallFileSystem disk(Config.ConfigDir(), 4 * 1024 * 1024);
    HAVRIK_REQUIRE_MOUNTED(disk);
    StartModule();
    ::testing::internal::CaptureStdout();
    // The module is released before the remount, because a file system normally cannot turn
    // read-only while files on it are open for writing.
    Dm.reset();
    ::testing::internal::GetCapturedStdout();
    const std::string files = LogFolderFiles(LogDir);
    ASSERT_TRUE(disk.SetReadOnly(true));
    const QString error = ErrorOf([&] { OpenAndClose(FirstLog); });
    EXPECT_TRUE(error.contains(FirstLog)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
    ASSERT_TRUE(disk.SetReadOnly(false));
    EXPECT_EQ(LogFolderFiles(LogDir), files);
    // The same open succeeds once the disk is writable, so the refusal left nothing behind that
    // blocks the log.
    EXPECT_TRUE(ErrorOf([&] { OpenAndClose(FirstLog); }).isEmpty());
}

TEST_F(SqliteLogFaultsTest, ADamagedLogGetsNoWriteAfterItsFirstDamagedAnswer)
{
    StartModule();
    // Enough rows for the table to span many pages of its own.
    QStringList rows;
    // 300 texts of 400 letters make about 120000 bytes, some 30 pages of 4096. The letter cycles
    // with the row: row 27 is filled with 'b'.
    for (int i = 0; i < 300; ++i)
        rows << QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('DL%1XY', %2)")
                    .arg(i)
                    .arg(QuoteSqlString(QString(400, QChar(u'a' + i % 26))));
    ExecSqliteStatements(Dm->MainCon, rows);
    // Read while the log is still intact, as the position is needed to aim the damage.
    const QString rootPage = QuerySqliteValue(Dm->MainCon, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'notes'"));
    ::testing::internal::CaptureStdout();
    Dm.reset();
    ::testing::internal::GetCapturedStdout();
    // Garbage over the table's root page.
    {
        QFile f(FirstLog);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so root page 5 would start at byte 4 * 4096 = 16384.
        ASSERT_TRUE(f.seek((rootPage.toLongLong() - 1) * 4096));
        f.write(QByteArray(4096, '\xA5'));
    }
    // The open is expected to succeed; the damage comes to light with the first read of the table.
    // The snapshot is taken after it, so the comparison at the end covers just the statements that
    // follow.
    auto c = OpenSqliteFileConnection(FirstLog);
    const QByteArray before = ReadTestFile(FirstLog);
    // Counting a column of the table makes SQLite visit the rows. A plain count(*) could be
    // answered from the callsign index, which the garbage did not touch.
    const QString readError = ErrorOf([&] { QuerySqliteValue(c.get(), QStringLiteral("SELECT count(longremarks) FROM notes")); });
    EXPECT_TRUE(readError.contains(FirstLog)) << readError.toStdString();
    EXPECT_TRUE(readError.contains(QStringLiteral("damaged"))) << readError.toStdString();
    EXPECT_TRUE(readError.contains(QStringLiteral("restore"))) << readError.toStdString();
    // Other pages would take the write; the file gets none.
    const QString writeError = ErrorOf([&] {
        ExecSqliteStatements(c.get(), {QStringLiteral("UPDATE havrik_config SET config_file = 'new'")});
    });
    EXPECT_TRUE(writeError.contains(QStringLiteral("nothing more is written"))) << writeError.toStdString();
    // Reading an undamaged table still works on this connection, and it shows that the refused
    // update changed nothing.
    EXPECT_EQ(QuerySqliteValue(c.get(), QStringLiteral("SELECT count(*) FROM havrik_config WHERE config_file = 'new'")),
              QStringLiteral("0"));
    FreeSqliteFileConnection(c);
    EXPECT_EQ(ReadTestFile(FirstLog), before);
    // The damage is noted by file path, not by the connection just freed, so it is cleared here
    // for whatever uses that path next.
    ForgetSqliteFileDamage(FirstLog);
}

} // namespace
