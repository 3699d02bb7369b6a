// The data module's start-up and shutdown on an empty or prepared
// configuration folder.
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/dmData.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/ini/IniFile.h"
#include "spots/RbnLogCache.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Puts the program name first, as in a real argument list, so the options start at index 1.
QStringList Args(std::initializer_list<const char *> extra)
{
    QStringList r{QStringLiteral("havrik")};
    for (const char *a : extra)
        r << QString::fromUtf8(a);
    return r;
}

// A file that cannot be opened reads as empty, so a caller that must tell the two apart has to
// check for existence as well.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, and the file is closed when f goes out of scope. A failed assertion
// leaves this helper only; the calling test goes on.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The tests build and drop their modules inside the test body, so Config keeps the folder in place
// until the last shutdown has finished. Console holds the output of the latest Create call.
class dmDataTest : public ::testing::Test
{
protected:
    QString Home() const { return Config.ConfigDir(); }
    QString Login() const { return Home() + QStringLiteral("havrik_login.cfg"); }

    // Creates the module while capturing what it writes to the console.
    std::unique_ptr<TdmData> Create(const QStringList &args)
    {
        ::testing::internal::CaptureStdout();
        // The capture covers the constructor alone, so output of the later shutdown does not end
        // up in Console.
        auto dm = std::make_unique<TdmData>(args);
        Console = QString::fromStdString(::testing::internal::GetCapturedStdout());
        return dm;
    }

    TTempConfigDir Config;
    QString Console;
};

TEST_F(dmDataTest, FirstStartOnAnEmptyFolderRunsOnSqliteAndPreparesTheFolders)
{
    // AskBackendDialog is not set, so the question of a first start stays unanswered and SQLite is
    // the engine to fall back on.
    auto dm = Create(Args({}));
    EXPECT_EQ(DatabaseBackend, cBackendSqlite);
    EXPECT_EQ(dm->HomeDir, Home());
    for (const char *sub : {"database", "members", "images", "lotw", "eQSL", "call_data", "dxcc_data", "ctyfiles",
                            "xplanet", "voice_keyer", "dok_data"})
        EXPECT_TRUE(QDir(Home() + QLatin1String(sub)).exists()) << sub;
    EXPECT_EQ(dm->DataDir, Home() + QStringLiteral("database/"));
    EXPECT_TRUE(dm->ShareDir.endsWith(QLatin1String("/share/havrik/"))) << dm->ShareDir.toStdString();
    // No dialog was answered, so nothing is stored and it asks again next time.
    EXPECT_FALSE(QFile::exists(Login()) && ReadAll(Login()).contains("Backend"));
    ASSERT_NE(ConfigIni, nullptr);
    EXPECT_EQ(ConfigIni->IniFileName, Home() + QStringLiteral("havrik.cfg"));
    // Five connections of the run's engine, none connected.
    for (TSQLConnection *c : {dm->MainCon, dm->BandMapCon, dm->RbnMonCon, dm->LogUploadCon, dm->dbDXC}) {
        // The class of the connection shows the engine really used, which the global
        // DatabaseBackend alone would not prove.
        ASSERT_NE(dynamic_cast<TSQLite3Connection *>(c), nullptr);
        EXPECT_FALSE(c->Connected());
    }
    EXPECT_EQ(dm->dbDXC->objectName(), QStringLiteral("dbDXC"));
    EXPECT_EQ(dm->qHAVRIK->Database(), dm->MainCon);
    EXPECT_EQ(dm->qBandMapFil->Database(), dm->BandMapCon);
    EXPECT_EQ(dm->qRbnMon->Database(), dm->RbnMonCon);
    EXPECT_EQ(dm->MainCon->Transaction(), dm->trmQ);
    EXPECT_TRUE(dm->tmrDBPing->isActive());
    // The interval is in milliseconds, so 300000 is five minutes.
    EXPECT_EQ(dm->tmrDBPing->interval(), 300000);
    EXPECT_NE(dm->RbnLogCache, nullptr);
    EXPECT_TRUE(Console.contains(QLatin1String("Havrik Ver:3.4.0_Win Date:2026-11-21\n")));
    EXPECT_TRUE(Console.contains(QLatin1String("**** DEBUG LEVEL 0 ****\n**** CHANGE WITH --debug=NR PARAMETER ****\n")));
    // The space before the line end is where the database file's path follows when one is given,
    // as the test of the --sqlite option expects.
    EXPECT_TRUE(Console.contains(QLatin1String("Database backend: sqlite \n")));
}

// Mode bits of a file or folder as the usual octal number.
int ModeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    // Nine Qt flags are mapped one by one, so owner read and owner write give 0400 + 0200 = 0600.
    // Qt's separate flags for the current user are left out, since they are not mode bits of their
    // own.
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    int mode = 0;
    for (const auto &[bit, value] : bits)
        if (p.testFlag(bit))
            mode |= value;
    return mode;
}

// The folder holds the logs, the login file and console logs with every SQL
// statement: after a start only the user can read it, be it new or left
// open by an older start.
TEST_F(dmDataTest, TheConfigurationFolderAndItsFilesArePrivateAfterAStart)
{
    // Each pass has its own temporary folder, so the second one does not find files of the first.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing folder" : "first start");
        TTempConfigDir config;
        const QString home = config.ConfigDir();
        const QString login = home + QStringLiteral("havrik_login.cfg");
        const QString script = home + QStringLiteral("start.sh");
        if (existing) {
            config.MakeConfigDir();
            // The read and execute bits for others are added on purpose, so the start has
            // something to take away again.
            QFile::setPermissions(home, QFile::permissions(home) | QFileDevice::ReadOther | QFileDevice::ExeOther);
            WriteFile(login, "[Login]\nBackend=sqlite\n");
            WriteFile(home + QStringLiteral("havrik.cfg"), "[Station]\nCall=DL1ABC\n");
            // This script is not one of the program's files, and its mode must come through the
            // start unchanged.
            WriteFile(script, "echo started\n");
            for (const QString &f : {login, home + QStringLiteral("havrik.cfg"), script})
                QFile::setPermissions(f, QFile::permissions(f) | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        // The mode is read after the bits were added, because the exact value also depends on the
        // permissions the file was created with.
        const int scriptMode = existing ? ModeOf(script) : 0;
        {
            // The answer is a confirmed SQLite: the returned false picks the engine and the flag
            // has it stored, which creates the login file checked below even on a first start.
            TdmData::AskBackendDialog = [](const QString &, bool *confirmed) { *confirmed = true; return false; };
            auto dm = Create(Args({}));
            TdmData::AskBackendDialog = nullptr;
            ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("DL2XYZ"));
            ConfigIni->SaveToDisk();
            // The test creates this file itself and sets no mode, so the 0600 expected below also
            // covers files that come into being after the start.
            QFile log(home + QStringLiteral("database/written.txt"));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        }
        // The checks come after the block, when the module has shut down, so files written at
        // shutdown are covered too.
        EXPECT_EQ(ModeOf(home), 0700);
        if (!existing) {
            EXPECT_EQ(ModeOf(home + QStringLiteral("database")), 0700);
        }
        for (const QString &f : {login, home + QStringLiteral("database/written.txt")})
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        // Every file the start made or left there, but the user's own.
        QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Subfolders and hidden files are included, so a file in database/ or one with a leading
        // dot cannot escape the check.
        while (it.hasNext()) {
            const QString f = it.next();
            if (f != script) {
                EXPECT_EQ(ModeOf(f), 0600) << f.toStdString();
            }
        }
        if (existing) {
            EXPECT_EQ(ModeOf(script), scriptMode) << "a file of the user's own keeps its mode";
        }
    }
}

TEST_F(dmDataTest, SqliteOptionWinsAndLeavesTheLoginFileAlone)
{
    Config.MakeConfigDir();
    // The stored choice is MySQL, so SQLite can only come from the command line.
    const QByteArray login = "[Login]\nBackend=mysql\nServer=db.example\n";
    WriteFile(Login(), login);
    // Writing the same bytes back would pass the comparison of the content, but it would change
    // this time.
    const QDateTime stamp = QFileInfo(Login()).lastModified();
    // The file may follow the option as its own argument or after an equals sign, and the option's
    // letter case does not matter. The relative path is made absolute in both forms.
    for (const auto &args : {Args({"--sqlite", "logs/contest.havrik"}), Args({"--SQLITE=logs/contest.havrik"})}) {
        auto dm = Create(args);
        EXPECT_EQ(DatabaseBackend, cBackendSqlite);
        EXPECT_TRUE(dm->SqliteFileFromCommandLine);
        EXPECT_TRUE(QFileInfo(dm->SqliteFile).isAbsolute());
        EXPECT_TRUE(dm->SqliteFile.endsWith(QLatin1String("/logs/contest.havrik")));
        EXPECT_TRUE(Console.contains(QStringLiteral("Database backend: sqlite ") + dm->SqliteFile));
    }
    EXPECT_EQ(ReadAll(Login()), login);
    EXPECT_EQ(QFileInfo(Login()).lastModified(), stamp);
}

TEST_F(dmDataTest, LoginFileBackendValueChoosesTheEngine)
{
    Config.MakeConfigDir();
    // The value is compared without its surrounding spaces and without regard to letter case. An
    // empty value and no value at all both mean MySQL, so a login file that exists is not treated
    // as a first start, which would run on SQLite when unanswered.
    const std::pair<const char *, int> cases[] = {
        {"[Login]\nBackend= SqLite \nSqliteFile=/logs/a.havrik\n", cBackendSqlite},
        {"[Login]\nBackend=mysql\n", cBackendMySql},
        {"[Login]\nBackend=\nSaveToLocal=1\n", cBackendMySql},
        {"[Login]\nSaveToLocal=0\n", cBackendMySql}, // an older login file without Backend
    };
    for (const auto &[text, engine] : cases) {
        WriteFile(Login(), text);
        auto dm = Create(Args({}));
        EXPECT_EQ(DatabaseBackend, engine) << text;
        if (engine == cBackendSqlite)
            EXPECT_EQ(dm->SqliteFile, QStringLiteral("/logs/a.havrik"));
        else
            EXPECT_NE(dynamic_cast<TMySQLConnection *>(dm->MainCon), nullptr);
        // A start that finds a login file reads it and leaves it as it was, even where Backend is
        // empty or absent.
        EXPECT_EQ(ReadAll(Login()), QByteArray(text));
    }
}

TEST_F(dmDataTest, ConfirmedFirstStartChoiceIsStored)
{
    // The returned value picks the engine, true for MySQL and false for SQLite, and confirmed
    // decides whether that choice is written to the login file.
    TdmData::AskBackendDialog = [](const QString &, bool *confirmed) { *confirmed = true; return true; };
    {
        auto dm = Create(Args({}));
        EXPECT_EQ(DatabaseBackend, cBackendMySql);
    }
    TIniFile login(Login());
    EXPECT_EQ(login.ReadString(QStringLiteral("Login"), QStringLiteral("Backend"), QString()), QStringLiteral("mysql"));

    // Without the login file the next start counts as a first one and asks again.
    QFile::remove(Login());
    TdmData::AskBackendDialog = [](const QString &, bool *confirmed) { *confirmed = true; return false; };
    { auto dm = Create(Args({})); }
    TIniFile again(Login());
    EXPECT_EQ(again.ReadString(QStringLiteral("Login"), QStringLiteral("Backend"), QString()), QStringLiteral("sqlite"));
    // Choosing SQLite stores a second value, which switches on SqliteAutoOpen.
    EXPECT_EQ(again.ReadString(QStringLiteral("Login"), QStringLiteral("SqliteAutoOpen"), QString()), QStringLiteral("1"));
    TdmData::AskBackendDialog = nullptr;
}

TEST_F(dmDataTest, ShutdownDeletesTheWorkingSettingsCopies)
{
    {
        auto dm = Create(Args({"--debug=2"}));
        EXPECT_EQ(dm->DebugLevel, 2);
        EXPECT_TRUE(Console.contains(QLatin1String("SSL libraries:\n")));
        EXPECT_TRUE(Console.contains(QStringLiteral("Program home directory: ") + Home()));
        EXPECT_FALSE(Console.contains(QLatin1String("CHANGE WITH")));
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("DL1ABC"));
        ConfigIni->WriteString(QStringLiteral("Pc"), QStringLiteral("Port"), QStringLiteral("7"), true);
        // Both names end in havrik.cfg like the main settings file, so shutdown removes them with
        // it. The login file ends in havrik_login.cfg and does not fit that pattern.
        for (const char *name : {"1havrik.cfg", "sqlite-contest-havrik.cfg"})
            WriteFile(Home() + QLatin1String(name), "[x]\n");
        WriteFile(Login(), "[Login]\nBackend=sqlite\n");
        // A file in the xplanet folder is removed at shutdown as well.
        WriteFile(Home() + QStringLiteral("xplanet/marker"), "x");
        ::testing::internal::CaptureStdout();
    }
    // The capture was started inside the block because the module is destroyed at its closing
    // brace, and that is when the shutdown messages are written.
    const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(out.contains(QLatin1String("Deleting config file: havrik.cfg\n")));
    EXPECT_EQ(QDir(Home()).entryList({QStringLiteral("*havrik.cfg")}, QDir::Files), QStringList());
    EXPECT_TRUE(QFile::exists(Home() + QStringLiteral("local.cfg")));
    EXPECT_TRUE(QFile::exists(Login()));
    EXPECT_FALSE(QFile::exists(Home() + QStringLiteral("xplanet/marker")));
    // Both globals must be null again, so later code does not reach objects that went with the
    // module.
    EXPECT_EQ(ConfigIni, nullptr);
    EXPECT_EQ(dmData, nullptr);
}

TEST_F(dmDataTest, DebugOptionThatIsNotANumberIsLevelZero)
{
    // A value that is no number, an option without a value and no option at all end alike at level
    // 0.
    for (const auto &args : {Args({"--debug=x"}), Args({"--debug"}), Args({})}) {
        auto dm = Create(args);
        EXPECT_EQ(dm->DebugLevel, 0);
    }
    auto dm = Create(Args({"--DEBUG=3"}));
    EXPECT_EQ(dm->DebugLevel, 3);
}

} // namespace
