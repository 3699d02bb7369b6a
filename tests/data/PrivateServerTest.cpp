// The private local database server: its configuration file, a real first
// start in a fresh home folder, a server that never answers, the error
// window and the clean-up of pid and socket files.
#include "data/DatabaseBackend.h"
#include "data/dmData.h"
#include "data/frmDbError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/security/Protect.h"
#include "tests/data/TestQueries.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

void WriteFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A process that is gone or a zombie no longer runs.
bool ProcessRuns(qint64 pid)
{
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

// The program leaves its server running: the test ends it.
class TServerKiller
{
public:
    ~TServerKiller()
    {
        if (Pid <= 0)
            return;
        ::kill(static_cast<pid_t>(Pid), SIGKILL);
        for (int i = 0; i < 500 && ProcessRuns(Pid); ++i)
            QThread::msleep(10);
    }
    qint64 Pid = 0;
};

class PrivateServerTest : public ::testing::Test
{
protected:
    void SetUp() override { SavedPaths = TdmData::MysqldCandidatePaths; }
    void TearDown() override
    {
        Dm.reset();
        TdmData::MysqldCandidatePaths = SavedPaths;
        TdmData::MysqldConnectPauseMs = 1000;
        TdmData::ShowDbError = nullptr;
    }
    // The module on the MySQL engine with the private server on port.
    void Start(uint16_t port)
    {
        const QString home = QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath(QStringLiteral("havrik/"));
        WriteFile(home + QStringLiteral("havrik_login.cfg"),
                  QStringLiteral("[Login]\nBackend=mysql\nLocalServerPort=%1\n").arg(port).toUtf8());
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        Dm->tmrDBPing->stop();
    }
    QString Cnf() const { return Dm->DataDir + QStringLiteral("mysql.cnf"); }

    TTempConfigDir Config;
    QStringList SavedPaths;
    std::unique_ptr<TdmData> Dm;
};

// The setting lines of mysql.cnf, comments and blank lines left out.
QStringList SettingLines(const QByteArray &text)
{
    QStringList r;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (!line.isEmpty() && (!line.startsWith(QLatin1Char('#')) || line.contains(QLatin1String("mem_pool"))))
            r << line;
    return r;
}

QStringList ExpectedSettings()
{
    QStringList r = {QStringLiteral("[mysqld]"),
                     QStringLiteral("character_set_server=utf8mb4"),
                     QStringLiteral("collation_server=utf8mb4_bin"),
                     QStringLiteral("default_storage_engine=innodb"),
                     QStringLiteral("#innodb_additional_mem_pool_size=1M"),
                     QStringLiteral("innodb_buffer_pool_size=80M"),
                     QStringLiteral("innodb_file_per_table=1"),
                     QStringLiteral("innodb_flush_log_at_trx_commit=2"),
                     QStringLiteral("innodb_log_buffer_size=1M"),
                     QStringLiteral("log_error=mysql.err"),
                     QStringLiteral("log_warnings=2"),
                     QStringLiteral("lower_case_table_names=1"),
                     QStringLiteral("max_allowed_packet=32M"),
                     QStringLiteral("max_connections=256"),
                     QStringLiteral("query_cache_size=0"),
                     QStringLiteral("query_cache_type=0"),
                     QStringLiteral("bind-address=127.0.0.1"),
                     QStringLiteral("table_open_cache=200"),
                     QStringLiteral("thread_cache_size=3"),
                     QStringLiteral("wait_timeout=31536000"),
                     QStringLiteral("[client]"),
                     QStringLiteral("default-character-set=utf8mb4")};
    if (::geteuid() == 0)
        r.insert(r.indexOf(QStringLiteral("[client]")), QStringLiteral("user=root"));
    return r;
}

TEST_F(PrivateServerTest, ConfigIsWrittenOnceAndOnlyTheOldPoolSettingIsRepaired)
{
    Start(64000);
    Dm->PrepareMysqlConfig();
    EXPECT_EQ(SettingLines(ReadAll(Cnf())), ExpectedSettings());

    const QByteArray own = "[mysqld]\r\ninnodb_buffer_pool_size=1G\r\n";
    WriteFile(Cnf(), own);
    Dm->PrepareMysqlConfig();
    EXPECT_EQ(ReadAll(Cnf()), own); // however it differs

    WriteFile(Cnf(), "[mysqld]\ninnodb_additional_mem_pool_size=1M\nport=1\n");
    Dm->PrepareMysqlConfig();
    EXPECT_EQ(ReadAll(Cnf()), QByteArray("[mysqld]\n#innodb_additional_mem_pool_size=1M\nport=1\n"));
}

TEST_F(PrivateServerTest, FirstStartInAHomeWithBlanksInitialisesAndStartsAServer)
{
    const QString installed = TChildProcess::FindProgram({QStringLiteral("mariadbd")});
    if (installed.isEmpty() || TChildProcess::FindProgram({QStringLiteral("mariadb-install-db")}).isEmpty())
        GTEST_SKIP() << "mariadb-server is not installed";
    // The socket path must fit the 108 bytes of a socket address.
    QTemporaryDir base(QStringLiteral("/tmp/hvk srv XXXXXX"));
    ASSERT_TRUE(base.isValid());
    // Config puts the variable back at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.path() + QStringLiteral("/my config")));
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    Start(port);
    ASSERT_TRUE(Dm->DataDir.contains(QLatin1Char(' ')));
    TServerKiller killer;
    int windows = 0;
    QString failure;
    TdmData::ShowDbError = [&](const QString &, const QString &error, bool) {
        ++windows;
        failure = error;
    };

    Dm->StartMysqldProcess();
    killer.Pid = Dm->MysqldProcessId;
    ASSERT_GT(killer.Pid, 0) << failure.toStdString();
    EXPECT_EQ(windows, 0);
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_TRUE(QDir(Dm->DataDir + QStringLiteral("mysql")).exists());
    EXPECT_EQ(SettingLines(ReadAll(Cnf())), ExpectedSettings());
    EXPECT_EQ(QFileInfo(Dm->DataDir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // The four arguments arrived whole, blanks and all.
    const QList<QByteArray> argv = ReadAll(QStringLiteral("/proc/%1/cmdline").arg(killer.Pid)).split('\0');
    const QString dataDir = Dm->HomeDir + QStringLiteral("database/");
    EXPECT_EQ(QFile::decodeName(argv.value(1)), QStringLiteral("--defaults-file=") + dataDir + QStringLiteral("mysql.cnf"));
    EXPECT_EQ(QFile::decodeName(argv.value(2)), QStringLiteral("--datadir=") + dataDir);
    EXPECT_EQ(QFile::decodeName(argv.value(3)), QStringLiteral("--socket=") + dataDir + QStringLiteral("sock"));
    EXPECT_EQ(QFile::decodeName(argv.value(4)), QStringLiteral("--port=%1").arg(port));

    // The password is stored protected and nowhere in the clear.
    const QString password = Dm->PrivateServerPassword();
    ASSERT_GE(password.size(), 16);
    const QByteArray login = ReadAll(Dm->HomeDir + QStringLiteral("havrik_login.cfg"));
    EXPECT_TRUE(login.contains("LocalServerPass=HVKP1:"));
    EXPECT_FALSE(login.contains(password.toUtf8()));
    EXPECT_FALSE(ReadAll(Dm->DataDir + QStringLiteral("mysql.err")).contains(password.toUtf8()));

    ASSERT_TRUE(Dm->ConnectToMySQL(QStringLiteral("127.0.0.1"), Dm->PrivateServerPort(), TdmData::cPrivateServerUser,
                                   password));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@port")), QString::number(port));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@bind_address")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@character_set_server")), QStringLiteral("utf8mb4"));
    Dm->DisconnectAll();

    // The next start finds it answering and starts no second server.
    Dm->MysqldProcessId = 0;
    Dm->StartMysqldProcess();
    EXPECT_EQ(Dm->MysqldProcessId, 0);
    EXPECT_EQ(windows, 0);

    // At exit the server keeps running; its pid and socket files go.
    ASSERT_FALSE(QDir(Dm->DataDir).entryList({QStringLiteral("*.pid")}, QDir::Files).isEmpty());
    const QString dir = Dm->DataDir;
    Dm.reset();
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.pid")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("sock")));
    EXPECT_TRUE(ProcessRuns(killer.Pid));
    EXPECT_TRUE(LoopbackPortAccepts(port));
}

struct TNoAnswerCase
{
    const char *name;
    const char *script; // null: a file that cannot be run
};

class PrivateServerNoAnswerTest : public PrivateServerTest, public ::testing::WithParamInterface<TNoAnswerCase>
{
};

TEST_P(PrivateServerNoAnswerTest, AServerThatNeverAnswersGivesTheErrorWindow)
{
    const TClosedLoopbackPort closed; // nobody else answers there meanwhile
    Start(closed.Port());
    // A data folder prepared before, so only the server start is tried.
    QDir().mkpath(Dm->DataDir + QStringLiteral("mysql"));
    {
        TIniFile login(Dm->HomeDir + QStringLiteral("havrik_login.cfg"));
        login.WriteString(QStringLiteral("Login"), QStringLiteral("LocalServerPass"), ProtectText(QStringLiteral("pw")));
    }
    const QString fake = Config.Root() + QStringLiteral("/fake-mariadbd");
    WriteFile(fake, GetParam().script ? QByteArray(GetParam().script) : QByteArray("not a program"));
    if (GetParam().script)
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TdmData::MysqldCandidatePaths = {Config.Root() + QStringLiteral("/missing-mariadbd"), fake};
    TdmData::MysqldConnectPauseMs = 1;
    int windows = 0;
    QString path, startError;
    bool fresh = true;
    TdmData::ShowDbError = [&](const QString &p, const QString &e, bool f) {
        ++windows;
        path = p;
        startError = e;
        fresh = f;
    };
    Dm->StartMysqldProcess();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(path, fake);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(startError.isEmpty(), GetParam().script != nullptr) << startError.toStdString();
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_EQ(Dm->MainCon->DatabaseName(), QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateServerNoAnswerTest,
                         ::testing::Values(TNoAnswerCase{"EndsAtOnce", "#!/bin/sh\nexit 0\n"},
                                           TNoAnswerCase{"CannotRun", nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrivateServerTest, ErrorWindowExplainsTheFailedStart)
{
    Start(64000);
    TfrmDbError form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Database problem"));
    const QString label1 = form.findChild<QLabel *>(QStringLiteral("Label1"))->text();
    EXPECT_TRUE(label1.startsWith(QStringLiteral("MySQL could not be started, please check if the MySQL server is\n"
                                                 "installed properly.\n\nPlease look at https://")));
    EXPECT_TRUE(label1.endsWith(QStringLiteral("\n\nIf you don't find the answer, report it at GitHub Issues and attach\n"
                                               "last 20 lines from the mysql.err file.")));
    auto *server = form.findChild<QLabel *>(QStringLiteral("lblServer"));
    auto *openErr = form.findChild<QPushButton *>(QStringLiteral("btnOpenErrFile"));
    ASSERT_TRUE(server && openErr && form.findChild<QPushButton *>(QStringLiteral("btnVisitFAQ")));
    EXPECT_TRUE(server->wordWrap());

    const struct
    {
        const char *path, *error;
        bool fresh;
        QString text;
    } cases[] = {
        {"/usr/sbin/mariadbd", "", false,
         QStringLiteral("Database server: /usr/sbin/mariadbd\nIt wrote nothing to mysql.err, so it probably ended right "
                        "after the start, e.g. because of missing permissions (AppArmor, SELinux).")},
        {"/usr/sbin/mariadbd", "", true, QStringLiteral("Database server: /usr/sbin/mariadbd")},
        {"mysqld", "execve: No such file or directory", false,
         QStringLiteral("No MariaDB/MySQL server was found in the usual places, HAVRIK tried \"mysqld\" from PATH.\n"
                        "It could not be run: execve: No such file or directory")},
    };
    for (const auto &c : cases) {
        form.ServerPath = QLatin1String(c.path);
        form.StartError = QLatin1String(c.error);
        form.ErrorLogFresh = c.fresh;
        form.FormShow();
        EXPECT_EQ(server->text(), c.text);
        EXPECT_FALSE(openErr->isEnabled()); // no mysql.err yet
    }
    WriteFile(Dm->DataDir + QStringLiteral("mysql.err"), "[ERROR] Aborting\n");
    form.FormShow();
    EXPECT_TRUE(openErr->isEnabled());
    EXPECT_GE(form.height(), form.sizeHint().height());
}

TEST_F(PrivateServerTest, StaleServerFilesAreRemovedUnlessThePidFileStartsBlank)
{
    Start(64000);
    const QString pid = Dm->DataDir + QStringLiteral("host.pid"), sock = Dm->DataDir + QStringLiteral("sock");
    const struct
    {
        QByteArray pidText;
        bool removed;
    } cases[] = {{QByteArray::number(::getpid()) + "\n", true}, {"999999\n", true}, {"\n12345\n", false}};
    for (const auto &c : cases) {
        WriteFile(pid, c.pidText);
        WriteFile(sock, "");
        Dm->RemoveStaleServerFiles(true);
        EXPECT_EQ(QFile::exists(pid), !c.removed) << c.pidText.constData();
        EXPECT_EQ(QFile::exists(sock), !c.removed);
    }
    EXPECT_EQ(::kill(::getpid(), 0), 0); // nothing was stopped
}

} // namespace
