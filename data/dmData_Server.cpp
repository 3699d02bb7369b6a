// The private local database server: a MariaDB/MySQL server program of the
// computer, run on the data folder in the user's own configuration folder.
#include "core/ConsoleLog.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/frmDbError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/ini/IniFile.h"
#include "platform/security/Protect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString cLoginSection = QStringLiteral("Login");
const QString cPortKey = QStringLiteral("LocalServerPort");
const QString cPasswordKey = QStringLiteral("LocalServerPass");
constexpr int cConnectAttempts = 8;
constexpr int cToolTimeoutMs = 120000;

// Server errors of a refused login.
constexpr int cErrAccessDenied = 1045;
constexpr int cErrAccessDeniedNoPassword = 1698;
// How often the server moves on when every new port is taken as well.
constexpr int cPortMoves = 3;

const char *const cMySQLConfigLines[] = {
    "# Configuration of HAVRIK's private database server.",
    "# HAVRIK writes this file once and then leaves it alone, so it may be",
    "# edited; delete it to get the original settings back at the next start.",
    "# The data folder, the socket, the port and the temporary folder are given",
    "# on the command line.",
    "[mysqld]",
    "# Every log text is stored in UTF-8 with all of its characters (also",
    "# those outside the Basic Multilingual Plane), compared byte for byte.",
    "character_set_server=utf8mb4",
    "collation_server=utf8mb4_bin",
    "",
    "# InnoDB keeps the logs safe from half-written changes.",
    "default_storage_engine=innodb",
    "# Removed from the server long ago; a server that sees it does not start.",
    "#innodb_additional_mem_pool_size=1M",
    "# Memory for cached table and index data; a log of some 100000 QSOs fits.",
    "innodb_buffer_pool_size=80M",
    "# One file per table, so the space of a deleted log is given back.",
    "innodb_file_per_table=1",
    "# Write the transaction log at once, flush it to disk once a second:",
    "# saving a QSO stays fast, a power cut loses at most the last second.",
    "innodb_flush_log_at_trx_commit=2",
    "innodb_log_buffer_size=1M",
    "",
    "# Messages of the server, in the data folder. Look here first when the",
    "# server does not start.",
    "log_error=mysql.err",
    "log_warnings=2",
    "",
    "# Table names do not depend on the letter case, as on every other",
    "# computer the logs may be copied to.",
    "lower_case_table_names=1",
    "# Large enough for the biggest QSL image and settings text.",
    "max_allowed_packet=32M",
    "max_connections=256",
    "# The query cache only costs time with a single user.",
    "query_cache_size=0",
    "query_cache_type=0",
    "# Reachable from this computer only.",
    "bind-address=127.0.0.1",
    "table_open_cache=200",
    "thread_cache_size=3",
    "# HAVRIK keeps its connections open for the whole run: the server must",
    "# not drop a connection that has been idle for a night (one year here).",
    "wait_timeout=31536000",
    "",
    "[client]",
    "default-character-set=utf8mb4",
};

// A live process: it exists and has not ended (a zombie has).
bool ProcessAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 1 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// The name of a process's program: of its executable, or the short name
// the kernel keeps when the executable cannot be read.
QString ProcessProgramName(qint64 pid)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A server whose package was updated under it runs a deleted file.
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

QStringList ProcessArguments(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray &arg : cmdline.readAll().split('\0'))
        args << QFile::decodeName(arg);
    return args;
}

// Whether a TCP port of 127.0.0.1 can be bound right now. Without
// SO_REUSEADDR: a port still in use in any way counts as taken.
bool LoopbackPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// A free port above the taken one, so the server stays near its usual
// port; the kernel's choice when none of them is free.
int PickFreePort(int taken)
{
    for (int port = taken + 1; port <= qMin(65535, taken + 1000); ++port)
        if (LoopbackPortFree(port))
            return port;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// What a file gained after offset (all of it when it shrank meanwhile).
QByteArray FileTextFrom(const QString &path, qint64 offset)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (offset <= f.size())
        f.seek(offset);
    return f.readAll();
}

bool IsBindFailure(const QByteArray &log)
{
    return log.contains("Bind on TCP/IP port") || log.contains("Address already in use");
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// Waits for a child process without freezing the windows; only timers and
// painting run meanwhile, so no click can start a second operation.
bool WaitForProcess(QProcess &process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(20)) {
        if (process.state() == QProcess::NotRunning)
            return true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (clock.elapsed() > timeoutMs)
            return false;
    }
    return true;
}

void Pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(static_cast<unsigned long>(qBound(qint64(1), ms - clock.elapsed(), qint64(10))));
    }
}

QString OutputTail(const QByteArray &output, int lines = 10)
{
    const QStringList all = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(qMax(0, all.size() - lines)).join(QLatin1Char('\n'));
}

QString FindIn(const QStringList &names, const QStringList &folders)
{
    for (const QString &name : names) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty())
            return found;
    }
    for (const QString &name : names) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// The initialisation script that belongs to the server program found.
QString FindInstallDb(const QString &serverPath)
{
    const QString dir = QFileInfo(serverPath).absolutePath();
    return FindIn({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")},
                  {dir, dir + QStringLiteral("/../bin"), QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

// The server program itself: a "safe" wrapper script cannot bootstrap.
QString BootstrapServer(const QString &serverPath)
{
    if (!QFileInfo(serverPath).fileName().contains(QLatin1String("safe")))
        return serverPath;
    const QString dir = QFileInfo(serverPath).absolutePath();
    const QString found = FindIn({QStringLiteral("mariadbd"), QStringLiteral("mysqld")},
                                 {dir, dir + QStringLiteral("/../sbin"), QStringLiteral("/usr/sbin"),
                                  QStringLiteral("/usr/libexec")});
    return found.isEmpty() ? serverPath : found;
}

QString RandomPassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString r;
    for (int i = 0; i < 24; ++i)
        r += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof alphabet - 1))]);
    return r;
}

// Runs a tool of the server on the data folder; false with *error when it
// cannot be started, fails or hangs.
bool RunServerTool(const QString &program, const QStringList &args, const QByteArray &input, QString *error,
                   const QString &workingFolder = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    if (!p.waitForStarted()) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!WaitForProcess(p, cToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        *error = program + QStringLiteral(" did not finish");
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed (exit %1)").arg(p.exitCode());
        const QString tail = OutputTail(p.readAll());
        if (!tail.isEmpty())
            *error += QStringLiteral(":\n") + tail;
        return false;
    }
    return true;
}

} // namespace

QString TdmData::scMySQLConfig()
{
    QString text;
    for (const char *line : cMySQLConfigLines) {
        text += QLatin1String(line) + QLatin1Char('\n');
        // mariadbd refuses to run as root unless told to.
        if (RunningAsRoot() && qstrcmp(line, "wait_timeout=31536000") == 0)
            text += QStringLiteral("user=root\n");
    }
    return text;
}

QString TdmData::PrivateServerPort() const
{
    const TIniFile login(HomeDir + QStringLiteral("havrik_login.cfg"));
    const int port = login.ReadInteger(cLoginSection, cPortKey, DefaultPrivateServerPort);
    return QString::number(port > 0 && port < 65536 ? port : DefaultPrivateServerPort);
}

QString TdmData::PrivateServerPassword() const
{
    const TIniFile login(HomeDir + QStringLiteral("havrik_login.cfg"));
    return UnprotectText(login.ReadString(cLoginSection, cPasswordKey, QString()));
}

QString TdmData::FindMysqld() const
{
    for (const QString &path : MysqldCandidatePaths)
        if (QFileInfo(path).isFile())
            return path;
    const QString own = ProgramDir() + QStringLiteral("/mysqld");
    if (QFileInfo(own).isFile())
        return own;
    return QStringLiteral("mysqld");
}

void TdmData::PrepareMysqlConfig()
{
    const QString path = HomeDir + QStringLiteral("database/mysql.cnf");
    QString text;
    if (!QFile::exists(path)) {
        text = scMySQLConfig();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            throw EHavrikError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + f.errorString());
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        f.close();
        const qsizetype at = lines.indexOf(QStringLiteral("innodb_additional_mem_pool_size=1M"));
        if (at < 0)
            return;
        lines[at] = QStringLiteral("#innodb_additional_mem_pool_size=1M");
        text = lines.join(QLatin1Char('\n'));
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        throw EHavrikError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + out.errorString());
}

bool TdmData::PrepareMysqlDataDir(const QString &serverPath, QString *error)
{
    const QString defaults = QStringLiteral("--defaults-file=") + DataDir + QStringLiteral("mysql.cnf");
    const QString datadir = QStringLiteral("--datadir=") + DataDir;
    const QString tmpdir = QStringLiteral("--tmpdir=") + PrivateServerTmpDir();
    const QDir dir(DataDir);
    const bool firstInstall = !dir.exists(QStringLiteral("mysql"));
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A first install that fails leaves nothing behind but the files that
    // were there and the error log: the next start installs afresh. A
    // folder that was prepared before (and may hold logs) is never touched.
    auto fail = [&](const QString &text) {
        *error = text;
        if (firstInstall) {
            for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (before.contains(name) || name == QLatin1String("mysql.err"))
                    continue;
                const QString full = dir.filePath(name);
                if (QFileInfo(full).isDir() && !QFileInfo(full).isSymLink())
                    QDir(full).removeRecursively();
                else
                    QFile::remove(full);
            }
        }
        return false;
    };
    QString toolError;
    if (firstInstall) {
        const QString installDb = FindInstallDb(serverPath);
        if (installDb.isEmpty())
            return fail(QStringLiteral("mariadb-install-db (or mysql_install_db) was not found"));
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Initialising the database folder with ") + installDb);
        // The script splits paths at blanks: it gets them relative to the folder.
        if (!RunServerTool(installDb,
                           {QStringLiteral("--defaults-file=mysql.cnf"), QStringLiteral("--datadir=."),
                            QStringLiteral("--tmpdir=tmp"), QStringLiteral("--skip-test-db")},
                           {}, &toolError, DataDir))
            return fail(toolError);
    }
    // The password goes to the server through a pipe: never on a command
    // line, in a file or in the log.
    const QString password = RandomPassword();
    QString sql = QStringLiteral("FLUSH PRIVILEGES;\n");
    for (const char *host : {"127.0.0.1", "localhost"}) {
        const QString account = QuoteSqlString(cPrivateServerUser) + QLatin1Char('@') + QuoteSqlString(QLatin1String(host));
        sql += QStringLiteral("CREATE USER IF NOT EXISTS ") + account + QStringLiteral(";\n");
        sql += QStringLiteral("ALTER USER ") + account + QStringLiteral(" IDENTIFIED BY ") + QuoteSqlString(password)
               + QStringLiteral(";\n");
        sql += QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO ") + account + QStringLiteral(" WITH GRANT OPTION;\n");
    }
    if (!RunServerTool(BootstrapServer(serverPath), {defaults, datadir, tmpdir, QStringLiteral("--bootstrap")},
                       sql.toUtf8(), &toolError))
        return fail(QStringLiteral("The database account could not be created: ") + toolError);
    try {
        TIniFile login(HomeDir + QStringLiteral("havrik_login.cfg"));
        login.WriteString(cLoginSection, cPasswordKey, ProtectText(password));
    } catch (const std::exception &e) {
        return fail(QStringLiteral("The database password could not be stored: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

QString TdmData::MovePrivateServerPort(const QString &takenPort)
{
    const int port = PickFreePort(takenPort.toInt());
    if (port <= 0)
        return takenPort;
    TIniFile login(HomeDir + QStringLiteral("havrik_login.cfg"));
    login.WriteInteger(cLoginSection, cPortKey, port);
    ConsoleWriteLine(QStringLiteral("Port ") + takenPort
                     + QStringLiteral(" is in use by another program; the private database server uses port ")
                     + QString::number(port) + QStringLiteral(" from now on."));
    return QString::number(port);
}

void TdmData::StartMysqldProcess()
{
    if (MysqldStarting)
        return;
    MysqldStarting = true;
    struct TDone
    {
        bool &flag;
        ~TDone() { flag = false; }
    } done{MysqldStarting};

    QString startError;
    int attempts = 0;
    bool connected = false;
    const QString path = FindMysqld();
    QDir().mkpath(DataDir);
    // Only the user may read the server's data.
    QFile::setPermissions(DataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(PrivateServerTmpDir());
    PrepareMysqlConfig();

    QString port = PrivateServerPort();
    auto setParams = [&] {
        if (MainCon->Connected())
            MainCon->Disconnect();
        MainCon->SetHostName(QStringLiteral("127.0.0.1"));
        MainCon->SetUserName(cPrivateServerUser);
        MainCon->SetPassword(PrivateServerPassword());
        MainCon->SetDatabaseName(QStringLiteral("information_schema"));
        MainCon->SetParams({QStringLiteral("Port=") + port});
    };

    // A server started by an earlier run still serves the data folder: a
    // second one must never be started on it.
    const bool ownServerRuns = RunningServerPid() != 0;
    setParams();
    int probeError = 0;
    try {
        MainCon->Open();
        connected = true;
        MainCon->Disconnect();
    } catch (const EDatabaseError &e) {
        probeError = e.ErrorCode();
    } catch (const std::exception &) {
    }
    if (connected) {
        MainCon->SetDatabaseName(QString());
        return;
    }
    // Something answers on the port and refuses our login while our own
    // server is not running: another program's server (another user's
    // private one, say). Ours goes elsewhere.
    int moves = 0;
    if (!ownServerRuns && (probeError == cErrAccessDenied || probeError == cErrAccessDeniedNoPassword)) {
        port = MovePrivateServerPort(port);
        ++moves;
    }
    if (!ownServerRuns && (!QDir(DataDir + QStringLiteral("mysql")).exists() || PrivateServerPassword().isEmpty())) {
        if (!PrepareMysqlDataDir(path, &startError) && DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Could not prepare ") + DataDir + QStringLiteral(": ") + startError);
    }

    const QString errorLog = DataDir + QStringLiteral("mysql.err");
    QDateTime startTime = QDateTime::currentDateTime();
    qint64 errorLogStart = 0;
    qint64 started = 0;
    auto startServer = [&] {
        delete MysqldProcess;
        MysqldProcess = new QProcess(this);
        MysqldProcess->setProgram(path);
        // --tmpdir comes after the four that name the server's files: the
        // server's temporary files stay inside its own folder.
        MysqldProcess->setArguments({QStringLiteral("--defaults-file=") + HomeDir + QStringLiteral("database/mysql.cnf"),
                                     QStringLiteral("--datadir=") + HomeDir + QStringLiteral("database/"),
                                     QStringLiteral("--socket=") + HomeDir + QStringLiteral("database/sock"),
                                     QStringLiteral("--port=") + port,
                                     QStringLiteral("--tmpdir=") + PrivateServerTmpDir()});
        MysqldProcess->setStandardInputFile(QProcess::nullDevice());
        MysqldProcess->setStandardOutputFile(QProcess::nullDevice());
        MysqldProcess->setStandardErrorFile(QProcess::nullDevice());
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("MySQLProcess.Executable: ") + path + QStringLiteral(" Parameters: ")
                             + MysqldProcess->arguments().join(QLatin1Char(' ')));
        startTime = QDateTime::currentDateTime();
        errorLogStart = QFileInfo(errorLog).size();
        // Detached: the server outlives the program and serves its next run.
        started = 0;
        if (MysqldProcess->startDetached(&started)) {
            MysqldProcessId = started;
        } else {
            startError = MysqldProcess->errorString();
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("Could not run ") + path + QStringLiteral(": ") + startError);
        }
    };
    // Our own server that is still coming up is waited for, not doubled.
    if (startError.isEmpty() && !ownServerRuns)
        startServer();

    setParams();
    while (startError.isEmpty()) {
        ++attempts;
        connected = true;
        try {
            MainCon->Open();
        } catch (const std::exception &e) {
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("Trying to connect to database"));
            Pause(MysqldConnectPauseMs);
            connected = false;
            if (DebugLevel >= 1) {
                ConsoleWriteLine(QString::fromUtf8(e.what()));
                ConsoleWriteLine(QStringLiteral("Trying:") + QString::number(attempts));
            }
            // The server we started ended because another program holds
            // its port: start it again on a free one.
            if (started > 0 && moves < cPortMoves && !ProcessAlive(started)
                && IsBindFailure(FileTextFrom(errorLog, errorLogStart))) {
                port = MovePrivateServerPort(port);
                ++moves;
                startServer();
                setParams();
                attempts = 0;
                continue;
            }
            if (attempts >= cConnectAttempts)
                break;
        }
        if (MainCon->Connected())
            MainCon->Disconnect();
        if (connected)
            break;
    }
    MainCon->SetDatabaseName(QString());

    if (connected)
        return;
    const QFileInfo errLog(errorLog);
    const bool fresh = errLog.exists() && errLog.lastModified() >= startTime.addSecs(-2);
    if (ShowDbError) {
        ShowDbError(path, startError, fresh);
        return;
    }
    TfrmDbError form;
    form.ServerPath = path;
    form.StartError = startError;
    form.ErrorLogFresh = fresh;
    form.exec();
}

bool TdmData::IsMysqldProcess(const QString &pid) const
{
    bool ok = false;
    const qint64 number = pid.toLongLong(&ok);
    // 0, 1 and negative numbers name process groups or init, never a server.
    if (!ok || number <= 1 || number != static_cast<pid_t>(number) || !ProcessAlive(number))
        return false;
    const QString program = ProcessProgramName(number);
    if (program != QLatin1String("mariadbd") && program != QLatin1String("mysqld"))
        return false;
    const QString dir = QDir::cleanPath(DataDir);
    for (const QString &arg : ProcessArguments(number))
        if (arg.startsWith(QLatin1String("--datadir="))
            && QDir::cleanPath(arg.mid(static_cast<qsizetype>(qstrlen("--datadir=")))) == dir)
            return true;
    return false;
}

namespace {

// The first pid file of the data folder and the process number on its
// first line (trimmed; empty when the line is blank).
void ReadServerPidFile(const QString &dataDir, bool trace, QString *file, QString *text)
{
    const QDir dir(dataDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.pid")}, QDir::Files)) {
        const QString full = dir.filePath(name);
        if (trace)
            ConsoleWriteLine(full);
        QFile f(full);
        if (!f.exists())
            continue;
        *file = full;
        if (f.open(QIODevice::ReadOnly))
            *text = QString::fromUtf8(f.readLine()).trimmed();
        return;
    }
}

} // namespace

qint64 TdmData::RunningServerPid() const
{
    QString file, text;
    ReadServerPidFile(DataDir, false, &file, &text);
    return IsMysqldProcess(text) ? text.toLongLong() : 0;
}

void TdmData::RemoveStaleServerFiles(bool wait)
{
    // Nothing is stopped, so there is nothing to wait for: a running
    // server of this program keeps serving it and its next runs.
    (void)wait;
    QString pidFile, pidText;
    ReadServerPidFile(DataDir, DebugLevel >= 1, &pidFile, &pidText);
    if (pidText.isEmpty())
        return;
    if (IsMysqldProcess(pidText))
        return;
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Stale pid file, process ") + pidText + QStringLiteral(" is not a MySQL server"));
    QFile::remove(pidFile);
    QFile::remove(DataDir + QStringLiteral("sock"));
}
