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

#include <csignal>
#include <unistd.h>

namespace {

const QString cLoginSection = QStringLiteral("Login");
const QString cPortKey = QStringLiteral("LocalServerPort");
const QString cPasswordKey = QStringLiteral("LocalServerPass");
constexpr int cConnectAttempts = 8;
constexpr int cToolTimeoutMs = 120000;

// Client errors of a connect where nothing listens on the port.
constexpr int cErrNoSocket = 2002;
constexpr int cErrNoTcpServer = 2003;

const char *const cMySQLConfigLines[] = {
    "# Configuration of HAVRIK's private database server.",
    "# HAVRIK writes this file once and then leaves it alone, so it may be",
    "# edited; delete it to get the original settings back at the next start.",
    "# The data folder, the socket and the port are given on the command line.",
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
    const int port = login.ReadInteger(cLoginSection, cPortKey, cPrivateServerPort);
    return QString::number(port > 0 && port < 65536 ? port : cPrivateServerPort);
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
    if (!QDir(DataDir + QStringLiteral("mysql")).exists()) {
        const QString installDb = FindInstallDb(serverPath);
        if (installDb.isEmpty()) {
            *error = QStringLiteral("mariadb-install-db (or mysql_install_db) was not found");
            return false;
        }
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Initialising the database folder with ") + installDb);
        // The script splits paths at blanks: it gets them relative to the folder.
        if (!RunServerTool(installDb,
                           {QStringLiteral("--defaults-file=mysql.cnf"), QStringLiteral("--datadir=."),
                            QStringLiteral("--skip-test-db")},
                           {}, error, DataDir))
            return false;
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
    if (!RunServerTool(BootstrapServer(serverPath), {defaults, datadir, QStringLiteral("--bootstrap")}, sql.toUtf8(),
                       error)) {
        *error = QStringLiteral("The database account could not be created: ") + *error;
        return false;
    }
    try {
        TIniFile login(HomeDir + QStringLiteral("havrik_login.cfg"));
        login.WriteString(cLoginSection, cPasswordKey, ProtectText(password));
    } catch (const std::exception &e) {
        *error = QStringLiteral("The database password could not be stored: ") + QString::fromUtf8(e.what());
        return false;
    }
    return true;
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
    PrepareMysqlConfig();

    const QString port = PrivateServerPort();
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
    setParams();
    bool nothingListens = false;
    try {
        MainCon->Open();
        connected = true;
        MainCon->Disconnect();
    } catch (const EDatabaseError &e) {
        nothingListens = e.ErrorCode() == cErrNoSocket || e.ErrorCode() == cErrNoTcpServer;
    } catch (const std::exception &) {
    }
    if (connected) {
        MainCon->SetDatabaseName(QString());
        return;
    }
    if (nothingListens && (!QDir(DataDir + QStringLiteral("mysql")).exists() || PrivateServerPassword().isEmpty())) {
        if (!PrepareMysqlDataDir(path, &startError) && DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Could not prepare ") + DataDir + QStringLiteral(": ") + startError);
    }

    QDateTime startTime = QDateTime::currentDateTime();
    if (startError.isEmpty()) {
        delete MysqldProcess;
        MysqldProcess = new QProcess(this);
        MysqldProcess->setProgram(path);
        MysqldProcess->setArguments({QStringLiteral("--defaults-file=") + HomeDir + QStringLiteral("database/mysql.cnf"),
                                     QStringLiteral("--datadir=") + HomeDir + QStringLiteral("database/"),
                                     QStringLiteral("--socket=") + HomeDir + QStringLiteral("database/sock"),
                                     QStringLiteral("--port=") + port});
        MysqldProcess->setStandardInputFile(QProcess::nullDevice());
        MysqldProcess->setStandardOutputFile(QProcess::nullDevice());
        MysqldProcess->setStandardErrorFile(QProcess::nullDevice());
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("MySQLProcess.Executable: ") + path + QStringLiteral(" Parameters: ")
                             + MysqldProcess->arguments().join(QLatin1Char(' ')));
        startTime = QDateTime::currentDateTime();
        // Detached: the server outlives the program and serves its next run.
        qint64 pid = 0;
        if (MysqldProcess->startDetached(&pid)) {
            MysqldProcessId = pid;
        } else {
            startError = MysqldProcess->errorString();
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("Could not run ") + path + QStringLiteral(": ") + startError);
        }
    }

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
    const QFileInfo errLog(DataDir + QStringLiteral("mysql.err"));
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

bool TdmData::IsMysqldProcess(const QString &pid)
{
    (void)pid;
    return false;
}

void TdmData::RemoveStaleServerFiles(bool wait)
{
    const QDir dir(DataDir);
    QString pidFile, pidText;
    for (const QString &name : dir.entryList({QStringLiteral("*.pid")}, QDir::Files)) {
        const QString full = dir.filePath(name);
        if (DebugLevel >= 1)
            ConsoleWriteLine(full);
        QFile f(full);
        if (!f.exists())
            continue;
        pidFile = full;
        if (f.open(QIODevice::ReadOnly))
            pidText = QString::fromUtf8(f.readLine()).trimmed();
        break;
    }
    if (pidText.isEmpty())
        return;
    if (IsMysqldProcess(pidText)) {
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("p.Executable: kill Parameters: ") + pidText);
        QProcess::execute(QStringLiteral("kill"), {pidText});
        const pid_t pid = static_cast<pid_t>(pidText.toLongLong());
        for (int i = 0; wait && pid > 0 && i < 30 && ::kill(pid, 0) == 0; ++i)
            QThread::msleep(100);
    } else if (DebugLevel >= 1) {
        ConsoleWriteLine(QStringLiteral("Stale pid file, process ") + pidText + QStringLiteral(" is not a MySQL server"));
    }
    QFile::remove(pidFile);
    QFile::remove(DataDir + QStringLiteral("sock"));
}
