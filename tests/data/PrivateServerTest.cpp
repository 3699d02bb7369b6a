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
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/PrivateServerGuard.h"
#include "tests/data/TestQueries.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/Requirement.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <optional>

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

void MakeExecutable(const QString &path, const QByteArray &script)
{
    WriteFile(path, script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class PrivateServerTest : public ::testing::Test
{
protected:
    void SetUp() override { SavedPaths = TdmData::MysqldCandidatePaths; }
    void TearDown() override
    {
        Dm.reset();
        TdmData::DefaultPrivateServerPort = TdmData::cPrivateServerPort;
        TdmData::MysqldCandidatePaths = SavedPaths;
        TdmData::MysqldConnectPauseMs = 1000;
        TdmData::ShowDbError = nullptr;
    }
    // The module on the MySQL engine with the private server on port, named
    // in the login file or, as in a home that never moved it, the default.
    void Start(uint16_t port, bool portInLoginFile = true)
    {
        const QString home = QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath(QStringLiteral("havrik/"));
        TdmData::DefaultPrivateServerPort = portInLoginFile ? TdmData::cPrivateServerPort : port;
        WriteFile(home + QStringLiteral("havrik_login.cfg"),
                  portInLoginFile ? QStringLiteral("[Login]\nBackend=mysql\nLocalServerPort=%1\n").arg(port).toUtf8()
                                  : QByteArray("[Login]\nBackend=mysql\n"));
        Restart();
    }
    // The module again, on the login file as it is: a program start.
    void Restart()
    {
        ::testing::internal::CaptureStdout();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        Dm->tmrDBPing->stop();
        Servers.Watch(Dm->DataDir);
    }
    // Starts the private server, counting error windows.
    void StartServer()
    {
        TdmData::ShowDbError = [this](const QString &, const QString &error, bool) {
            ++Windows;
            Failure = error;
        };
        Dm->StartMysqldProcess();
    }
    QString Console(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        work();
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }
    QStringList PidFiles() const { return QDir(Dm->DataDir).entryList({QStringLiteral("*.pid")}, QDir::Files); }
    QString Cnf() const { return Dm->DataDir + QStringLiteral("mysql.cnf"); }

    TTempConfigDir Config;
    // No message box may wait for an answer.
    TMessageDlgRecorder Boxes;
    QStringList SavedPaths;
    // Declared before the module: the servers end after it.
    TPrivateServerGuard Servers;
    std::unique_ptr<TdmData> Dm;
    int Windows = 0;
    QString Failure;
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
    HAVRIK_REQUIRE(PrivateServerInstalled());
    // The socket path must fit the 108 bytes of a socket address.
    QTemporaryDir base(QStringLiteral("/tmp/hvk srv XXXXXX"));
    ASSERT_TRUE(base.isValid());
    // The module writes its settings into the home as it goes: it goes first.
    const auto moduleFirst = qScopeGuard([this] { Dm.reset(); });
    // Config puts the variable back at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.path() + QStringLiteral("/my config")));
    Start(FreeLoopbackPort());
    ASSERT_TRUE(Dm->DataDir.contains(QLatin1Char(' ')));

    StartServer();
    const qint64 pid = Dm->MysqldProcessId;
    ASSERT_GT(pid, 0) << Failure.toStdString();
    EXPECT_EQ(Windows, 0);
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_TRUE(QDir(Dm->DataDir + QStringLiteral("mysql")).exists());
    EXPECT_EQ(SettingLines(ReadAll(Cnf())), ExpectedSettings());
    EXPECT_EQ(QFileInfo(Dm->DataDir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // The four arguments arrived whole, blanks and all; the temporary
    // folder of the server's own comes last.
    const QList<QByteArray> argv = ReadAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    const QString dataDir = Dm->HomeDir + QStringLiteral("database/");
    EXPECT_EQ(QFile::decodeName(argv.value(1)), QStringLiteral("--defaults-file=") + dataDir + QStringLiteral("mysql.cnf"));
    EXPECT_EQ(QFile::decodeName(argv.value(2)), QStringLiteral("--datadir=") + dataDir);
    EXPECT_EQ(QFile::decodeName(argv.value(3)), QStringLiteral("--socket=") + dataDir + QStringLiteral("sock"));
    // The port chosen, unless another program took it first.
    const QString port = Dm->PrivateServerPort();
    EXPECT_EQ(QFile::decodeName(argv.value(4)), QStringLiteral("--port=") + port);
    EXPECT_EQ(QFile::decodeName(argv.value(5)), QStringLiteral("--tmpdir=") + dataDir + QStringLiteral("tmp"));

    // The password is stored protected and nowhere in the clear.
    const QString password = Dm->PrivateServerPassword();
    ASSERT_GE(password.size(), 16);
    const QByteArray login = ReadAll(Dm->HomeDir + QStringLiteral("havrik_login.cfg"));
    EXPECT_TRUE(login.contains("LocalServerPass=HVKP1:"));
    EXPECT_FALSE(login.contains(password.toUtf8()));
    EXPECT_FALSE(ReadAll(Dm->DataDir + QStringLiteral("mysql.err")).contains(password.toUtf8()));

    ASSERT_TRUE(Dm->ConnectToMySQL(QStringLiteral("127.0.0.1"), Dm->PrivateServerPort(), TdmData::cPrivateServerUser,
                                   password));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@port")), port);
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@bind_address")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@character_set_server")), QStringLiteral("utf8mb4"));
    EXPECT_EQ(QDir::cleanPath(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@tmpdir"))), Dm->PrivateServerTmpDir());
    Dm->DisconnectAll();

    // The next start finds it answering and starts no second server.
    Dm->MysqldProcessId = 0;
    StartServer();
    EXPECT_EQ(Dm->MysqldProcessId, 0);
    EXPECT_EQ(Windows, 0);
    EXPECT_EQ(Servers.Servers(), QList<qint64>{pid});
}

// The server outlives the program: neither the exit nor the next start
// takes its pid file and socket while it runs; once it is gone they go.
TEST_F(PrivateServerTest, ARunningServerKeepsItsFilesAtExitAndStartUntilItIsGone)
{
    HAVRIK_REQUIRE(PrivateServerInstalled());
    Start(FreeLoopbackPort());
    StartServer();
    const qint64 pid = Dm->MysqldProcessId;
    ASSERT_GT(pid, 0) << Failure.toStdString();
    const QString dir = Dm->DataDir;
    const QStringList pidFiles = PidFiles();
    ASSERT_EQ(pidFiles.size(), 1);
    ASSERT_TRUE(QFileInfo::exists(dir + QStringLiteral("sock")));
    EXPECT_EQ(Dm->RunningServerPid(), pid);

    QString console = Console([&] {
        Dm->DebugLevel = 1;
        Dm.reset(); // the exit step
    });
    Restart(); // the start-up step
    console += Console([&] {
        Dm->DebugLevel = 1;
        Dm->RemoveStaleServerFiles(true); // and once more, telling what it does
    });
    EXPECT_FALSE(console.contains(QStringLiteral("Stale pid file"))) << console.toStdString();
    EXPECT_EQ(PidFiles(), pidFiles);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("sock")));
    EXPECT_TRUE(TPrivateServerGuard::ProcessRuns(pid));
    EXPECT_TRUE(Dm->ConnectToMySQL(QStringLiteral("127.0.0.1"), Dm->PrivateServerPort(), TdmData::cPrivateServerUser,
                                   Dm->PrivateServerPassword()));
    Dm->DisconnectAll();

    Servers.StopAll(); // a server that was killed
    Dm->RemoveStaleServerFiles(true);
    EXPECT_TRUE(PidFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("sock")));
    EXPECT_EQ(Dm->RunningServerPid(), 0);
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
                                                 "installed properly.\n\nIf you don't")));
    EXPECT_TRUE(label1.endsWith(QStringLiteral("\n\nIf you don't find the answer, report it at GitHub Issues and attach\n"
                                               "last 20 lines from the mysql.err file.")));
    auto *server = form.findChild<QLabel *>(QStringLiteral("lblServer"));
    auto *openErr = form.findChild<QPushButton *>(QStringLiteral("btnOpenErrFile"));
    auto *faq = form.findChild<QPushButton *>(QStringLiteral("btnVisitFAQ"));
    ASSERT_TRUE(server && openErr && faq);
    EXPECT_TRUE(faq->isHidden()) << "no web address of ours to send the user to";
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

TEST_F(PrivateServerTest, OnlyFilesWhoseServerIsGoneAreRemoved)
{
    Start(64000);
    // Stand-ins for servers: a shell under the name of the server program
    // (its executable is that file), waiting on its input.
    const QString shell = QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath();
    auto standIn = [&](const QString &name, const QString &dataDir) {
        const QString program = Config.Root() + QStringLiteral("/bin/") + name;
        QDir().mkpath(QFileInfo(program).absolutePath());
        if (!QFile::exists(program)) {
            EXPECT_TRUE(QFile::copy(shell, program));
        }
        auto p = std::make_unique<QProcess>();
        p->start(program, {QStringLiteral("-c"), QStringLiteral("read x"), QStringLiteral("--datadir=") + dataDir});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    };
    const QString other = Config.Root() + QStringLiteral("/other/database/");
    const auto server = standIn(QStringLiteral("mariadbd"), Dm->DataDir);
    const auto serverWithoutSlash = standIn(QStringLiteral("mysqld"), Dm->DataDir.chopped(1));
    const auto otherFolder = standIn(QStringLiteral("mariadbd"), other);
    const auto otherProgram = standIn(QStringLiteral("notaserver"), Dm->DataDir);

    const QString pid = Dm->DataDir + QStringLiteral("host.pid"), sock = Dm->DataDir + QStringLiteral("sock");
    const struct
    {
        QByteArray pidText;
        bool server; // kept
    } cases[] = {
        {QByteArray::number(server->processId()) + "\n", true},
        {QByteArray::number(serverWithoutSlash->processId()), true},
        {QByteArray::number(otherFolder->processId()), false},
        {QByteArray::number(otherProgram->processId()), false},
        {QByteArray::number(::getpid()) + "\n", false},
        {"999999999\n", false},
        {"-1\n", false},
        {"0\n", false},
        {"1\n", false},
        {"12abc\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pidText.constData());
        WriteFile(pid, c.pidText);
        WriteFile(sock, "");
        EXPECT_EQ(Dm->IsMysqldProcess(QString::fromLatin1(c.pidText).trimmed()), c.server);
        Dm->RemoveStaleServerFiles(true);
        EXPECT_EQ(QFile::exists(pid), c.server);
        EXPECT_EQ(QFile::exists(sock), c.server);
    }
    // A blank first line names no process: nothing is touched.
    WriteFile(pid, "\n12345\n");
    WriteFile(sock, "");
    Dm->RemoveStaleServerFiles(true);
    EXPECT_TRUE(QFile::exists(pid) && QFile::exists(sock));
    // Nothing was stopped, the stand-ins least of all.
    for (QProcess *p : {server.get(), serverWithoutSlash.get(), otherFolder.get(), otherProgram.get()}) {
        EXPECT_EQ(p->state(), QProcess::Running);
        p->kill();
        p->waitForFinished();
    }
}

// A port held by something else: another user's server that refuses our
// login, or a socket that only keeps the server from binding.
// Either way ours comes up on a free port and keeps it.
struct THeldPortCase
{
    const char *name;
    bool otherServer; // else a bound socket that does not listen
};

class PrivateServerHeldPortTest : public PrivateServerTest, public ::testing::WithParamInterface<THeldPortCase>
{
};

TEST_P(PrivateServerHeldPortTest, TheServerMovesToAFreePortAndKeepsIt)
{
    HAVRIK_REQUIRE(PrivateServerInstalled());
    uint16_t held = 0;
    std::optional<TClosedLoopbackPort> holder;
    if (GetParam().otherServer) {
        HAVRIK_REQUIRE_MARIADB();
        held = TMariaDbServer::Shared().Port();
    } else {
        holder.emplace();
        held = holder->Port();
    }
    Start(held, false);
    ASSERT_EQ(Dm->PrivateServerPort(), QString::number(held));
    const QString console = Console([&] { StartServer(); });
    holder.reset();

    EXPECT_EQ(Windows, 0) << Failure.toStdString();
    ASSERT_GT(Dm->MysqldProcessId, 0);
    const QString port = Dm->PrivateServerPort();
    EXPECT_NE(port, QString::number(held));
    const TIniFile login(Dm->HomeDir + QStringLiteral("havrik_login.cfg"));
    EXPECT_EQ(login.ReadString(QStringLiteral("Login"), QStringLiteral("LocalServerPort"), QString()), port);
    EXPECT_TRUE(console.contains(QStringLiteral("Port %1 is in use by another program").arg(held)))
        << console.toStdString();
    // Our own server answers there, with our password and our data.
    ASSERT_TRUE(Dm->ConnectToMySQL(QStringLiteral("127.0.0.1"), port, TdmData::cPrivateServerUser,
                                   Dm->PrivateServerPassword()));
    EXPECT_EQ(QDir::cleanPath(QueryValue(Dm->MainCon, QStringLiteral("SELECT @@datadir"))), QDir::cleanPath(Dm->DataDir));
    Dm->DisconnectAll();
    if (GetParam().otherServer) {
        EXPECT_TRUE(TMariaDbServer::Shared()
                        .QueryColumn(QStringLiteral("SELECT user FROM mysql.user WHERE user = 'havrik'"))
                        .isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateServerHeldPortTest,
                         ::testing::Values(THeldPortCase{"AnotherServer", true}, THeldPortCase{"ABoundSocket", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The server's tools fail on the way: a folder this start made is taken
// back whole, so the next start installs afresh; one prepared before keeps
// everything.
TEST_F(PrivateServerTest, AFailedFirstInstallLeavesNoHalfMadeFolder)
{
    const struct
    {
        const char *name;
        const char *install; // the install tool's script
        const char *server;  // the server's (its bootstrap run)
        bool prepared;       // a folder with a log from before
        bool kept;           // what the tools made is still there
    } cases[] = {
        {"InstallFails", "mkdir -p mysql sub; echo x > ibdata1; echo x > sub/f; echo broken; exit 1", "exit 0", false,
         false},
        {"AccountFails", "mkdir -p mysql; echo x > ibdata1; exit 0", "exit 1", false, false},
        {"PreparedFolder", "exit 1", "exit 1", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dm.reset();
        Windows = 0;
        const QString home = Config.Root() + QStringLiteral("/home-") + QLatin1String(c.name);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        Start(FreeLoopbackPort());
        const QString tools = home + QStringLiteral("/tools/");
        const QString runs = home + QStringLiteral("/install-runs");
        MakeExecutable(tools + QStringLiteral("mariadb-install-db"),
                       QByteArray("#!/bin/sh\necho run >> '") + QFile::encodeName(runs) + "'\n" + c.install + "\n");
        MakeExecutable(tools + QStringLiteral("mariadbd"), QByteArray("#!/bin/sh\n") + c.server + "\n");
        TdmData::MysqldCandidatePaths = {tools + QStringLiteral("mariadbd")};
        TdmData::MysqldConnectPauseMs = 1;
        if (c.prepared) {
            QDir().mkpath(Dm->DataDir + QStringLiteral("mysql"));
            QDir().mkpath(Dm->DataDir + QStringLiteral("havrik001"));
            WriteFile(Dm->DataDir + QStringLiteral("ibdata1"), "x");
        }
        StartServer();
        EXPECT_EQ(Windows, 1);
        EXPECT_FALSE(Failure.isEmpty());
        const QDir dir(Dm->DataDir);
        EXPECT_EQ(dir.exists(QStringLiteral("ibdata1")), c.kept);
        EXPECT_FALSE(dir.exists(QStringLiteral("sub")));
        EXPECT_EQ(dir.exists(QStringLiteral("mysql")), c.prepared);
        EXPECT_EQ(dir.exists(QStringLiteral("havrik001")), c.prepared);
        EXPECT_TRUE(dir.exists(QStringLiteral("mysql.cnf")));
        EXPECT_TRUE(Dm->PrivateServerPassword().isEmpty());
        // The next start tries the whole install again.
        const int before = ReadAll(runs).count("run");
        Windows = 0;
        StartServer();
        EXPECT_EQ(ReadAll(runs).count("run"), c.prepared ? before : before + 1);
    }
}

// Run only as a child of the next test, in the home it was given.
TEST(PrivateServerHome, DISABLED_StartsTheServerOfItsHome)
{
    const int port = qEnvironmentVariableIntValue("HAVRIK_TEST_PRIVATE_PORT");
    ASSERT_GT(port, 0);
    TdmData::DefaultPrivateServerPort = port;
    const QString home = QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath(QStringLiteral("havrik/"));
    WriteFile(home + QStringLiteral("havrik_login.cfg"), "[Login]\nBackend=mysql\n");
    TMessageDlgRecorder boxes;
    TdmData dm({QStringLiteral("havrik")});
    dm.tmrDBPing->stop();
    QString failure;
    TdmData::ShowDbError = [&](const QString &, const QString &error, bool) { failure = QStringLiteral("window ") + error; };
    dm.StartMysqldProcess();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(dm.ConnectToMySQL(QStringLiteral("127.0.0.1"), dm.PrivateServerPort(), TdmData::cPrivateServerUser,
                                  dm.PrivateServerPassword()));
    EXPECT_EQ(QDir::cleanPath(QueryValue(dm.MainCon, QStringLiteral("SELECT @@tmpdir"))), dm.PrivateServerTmpDir());
    dm.DisconnectAll();
    std::printf("server port %s\n", qPrintable(dm.PrivateServerPort()));
}

// First starts at once, all with the same new, empty temporary folder: the
// installs and servers must not get in each other's way. Two would do;
// four make a clash of their installs likely enough to be seen.
TEST(PrivateServerHome, FreshHomesStartTheirServersAtOnce)
{
    HAVRIK_REQUIRE(PrivateServerInstalled());
    QTemporaryDir base(QStringLiteral("/tmp/hvk-homes-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString tmp = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    // Every server that starts on a temporary folder deletes its "#sql"
    // files: one of these in the shared folder would be gone.
    const QString canary = tmp + QStringLiteral("/#sql-temptable-1-1-1.MAD");
    WriteFile(canary, "x");
    TPrivateServerGuard servers;
    constexpr int homes = 4;
    QProcess children[homes];
    for (int i = 0; i < homes; ++i) {
        const QString root = base.filePath(QStringLiteral("home%1").arg(i));
        servers.Watch(root + QStringLiteral("/config/havrik/database/"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("HAVRIK_TEST_PRIVATE_PORT"), QString::number(FreeLoopbackPort()));
        children[i].setProcessEnvironment(env);
        children[i].setProcessChannelMode(QProcess::MergedChannels);
    }
    for (QProcess &child : children)
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PrivateServerHome.DISABLED_StartsTheServerOfItsHome"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
    QStringList ports;
    for (QProcess &child : children) {
        ASSERT_TRUE(child.waitForFinished(240000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        const qsizetype at = out.indexOf(QStringLiteral("server port "));
        ASSERT_GE(at, 0) << out.toStdString();
        ports << out.mid(at + 12).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    EXPECT_EQ(servers.Servers().size(), homes);
    EXPECT_TRUE(QFile::exists(canary));
    for (const QString &port : ports)
        EXPECT_TRUE(LoopbackPortAccepts(static_cast<uint16_t>(port.toUInt()))) << port.toStdString();
}

} // namespace
