#include "tests/support/MariaDbServer.h"

#include "tests/support/LoopbackPort.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <mysql.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Small memory and no durability: a test server holds a few thousand rows
// and its data is thrown away, so it should start and write as fast as
// possible. The same InnoDB settings go to the bootstrap run and to the
// server. Below about 48 MB a log of 10,000 QSOs with its indexes no longer
// fits: deleting and loading it again then takes 15 times as long.
const QStringList kInnoDbArgs = {
    QStringLiteral("--innodb-buffer-pool-size=64M"),
    QStringLiteral("--innodb-log-file-size=8M"),
    QStringLiteral("--innodb-log-buffer-size=2M"),
    // io_uring/libaio are often unavailable in containers; simulated I/O
    // always works and is fast enough here.
    QStringLiteral("--innodb-use-native-aio=0"),
};

// Raise when the way the template data folder is made changes.
constexpr int kTemplateVersion = 1;
constexpr int kInstallTimeoutMs = 60000;
constexpr int kReadyTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 20000;
constexpr int kBindAttempts = 3;
// A data folder copy, its logs and the tables of a test, with room to spare.
constexpr qint64 kMinFreeBytes = qint64(256) << 20;
// How long a test program waits for another one that builds the template.
constexpr int kTemplateLockTimeoutMs = 2 * kInstallTimeoutMs;

std::once_flag gLibraryInit;

void InitClientLibrary()
{
    // mysql_init would do this on first use, but not thread-safely.
    std::call_once(gLibraryInit, [] { mysql_library_init(0, nullptr, nullptr); });
}

QString LogTail(const QString &path, int lines = 25)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log %1)").arg(path);
    const QStringList all = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return all.mid(qMax(0, all.size() - lines)).join(u'\n');
}

// Copies the files and folders below from into a new folder to.
bool CopyTree(const QString &from, const QString &to)
{
    const QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(src.relativeFilePath(path));
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(path, target);
        if (!ok)
            return false;
    }
    return true;
}

// Folders of servers whose test program was killed (SIGKILL, a crash): the
// server itself died with it, the folder stayed. Each folder names its
// owner's process; one whose owner is gone is removed.
void RemoveStaleFolders(const QString &base)
{
    const QStringList names = QDir(base).entryList({QStringLiteral("havrik-mariadb-??????")}, QDir::Dirs);
    for (const QString &name : names) {
        const QString dir = QDir(base).filePath(name);
        QFile owner(QDir(dir).filePath(QStringLiteral("owner.pid")));
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const pid_t pid = owner.readAll().trimmed().toInt(&ok);
        owner.close();
        if (ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(dir).removeRecursively();
    }
}

// An exclusive lock between processes on a file, held while the object
// lives. flock: the kernel drops it when its holder dies, so a killed test
// program never leaves the others waiting.
class TFileLock
{
public:
    TFileLock(const QString &path, int timeoutMs)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~TFileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

struct TMysqlCloser
{
    void operator()(MYSQL *m) const { mysql_close(m); }
};
using TMysqlPtr = std::unique_ptr<MYSQL, TMysqlCloser>;

TMysqlPtr ConnectTcp(uint16_t port, const QString &user, const QString &password, QString *error)
{
    InitClientLibrary();
    TMysqlPtr m(mysql_init(nullptr));
    if (!m) {
        *error = QStringLiteral("mysql_init failed");
        return {};
    }
    const unsigned int timeout = 5;
    mysql_options(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const unsigned int ioTimeout = 60;
    mysql_options(m.get(), MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_options(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    const QByteArray u = user.toUtf8(), p = password.toUtf8();
    if (!mysql_real_connect(m.get(), "127.0.0.1", u.constData(), p.constData(), nullptr, port,
                            nullptr, CLIENT_MULTI_STATEMENTS)) {
        *error = QString::fromUtf8(mysql_error(m.get()));
        return {};
    }
    return m;
}

// Runs sql (possibly several statements) and collects the first column of
// every row of every result.
bool RunSql(uint16_t port, const QString &sql, QStringList *column, QString *error)
{
    QString err;
    TMysqlPtr m = ConnectTcp(port, QStringLiteral("root"), QString(), &err);
    if (m) {
        const QByteArray q = sql.toUtf8();
        if (mysql_real_query(m.get(), q.constData(), q.size()) != 0) {
            err = QString::fromUtf8(mysql_error(m.get()));
        } else {
            int next = 0;
            do {
                if (MYSQL_RES *res = mysql_store_result(m.get())) {
                    while (MYSQL_ROW row = mysql_fetch_row(res)) {
                        if (column)
                            column->append(row[0] ? QString::fromUtf8(row[0]) : QString());
                    }
                    mysql_free_result(res);
                } else if (mysql_field_count(m.get()) != 0) {
                    err = QString::fromUtf8(mysql_error(m.get()));
                    break;
                }
                next = mysql_next_result(m.get());
                if (next > 0)
                    err = QString::fromUtf8(mysql_error(m.get()));
            } while (next == 0);
        }
    }
    if (err.isEmpty())
        return true;
    if (error)
        *error = err;
    return false;
}

std::mutex gSharedMutex;
TMariaDbServer *gShared = nullptr;
std::optional<TRequirement> gSharedResult;
pid_t gSharedOwner = 0;

void StopSharedAtExit()
{
    // A forked child (a death test, a test's own fork) runs atexit handlers
    // too; only the program that started the server may stop it.
    if (::getpid() == gSharedOwner)
        TMariaDbServer::StopShared();
}

} // namespace

TMariaDbServer::TMariaDbServer() = default;

TMariaDbServer::~TMariaDbServer()
{
    // Killing is enough: the data is thrown away with the folder.
    process_.Kill();
}

TRequirement TMariaDbServer::Start()
{
    mariadbd_ = TChildProcess::FindProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")});
    const QString installDb = TChildProcess::FindProgram(
        {QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")});
    if (mariadbd_.isEmpty() || installDb.isEmpty())
        return TRequirement::Missing(
            "MariaDB server not installed (no mariadbd or mariadb-install-db; the package "
            "mariadb-server, installed by scripts/setup)");

    // The socket path must stay below the 108 bytes of sun_path.
    QString base = QDir::tempPath();
    if (base.size() > 60)
        base = QStringLiteral("/tmp");
    RemoveStaleFolders(base);
    // On a full disk the server does not fail: it waits, a minute at a time,
    // for room. Say so at once instead of stalling every test that needs it.
    const QStorageInfo disk(base);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kMinFreeBytes)
        return TRequirement::Failed(QStringLiteral("only %1 MB free in %2; a MariaDB test server needs %3 MB")
                                        .arg(disk.bytesAvailable() >> 20)
                                        .arg(base)
                                        .arg(kMinFreeBytes >> 20)
                                        .toStdString());
    dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/havrik-mariadb-XXXXXX"));
    if (!dir_->isValid())
        return TRequirement::Failed("cannot create a temporary folder for MariaDB: "
                                    + dir_->errorString().toStdString());
    const QDir root(dir_->path());
    QFile owner(root.filePath(QStringLiteral("owner.pid")));
    if (owner.open(QIODevice::WriteOnly))
        owner.write(QByteArray::number(::getpid()));
    owner.close();
    dataDir_ = root.filePath(QStringLiteral("data"));
    socketPath_ = root.filePath(QStringLiteral("sock"));
    errorLog_ = root.filePath(QStringLiteral("error.log"));
    root.mkpath(QStringLiteral("tmp"));

    TRequirement r = PrepareDataDir(installDb);
    if (!r.IsReady())
        return r;
    r = Launch(true);
    if (!r.IsReady())
        return r;

    QString error;
    const QString create = QStringLiteral(
        "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
        "CREATE USER '%1'@'localhost' IDENTIFIED BY '%2';"
        "GRANT ALL PRIVILEGES ON *.* TO '%1'@'127.0.0.1' WITH GRANT OPTION;"
        "GRANT ALL PRIVILEGES ON *.* TO '%1'@'localhost' WITH GRANT OPTION;")
                               .arg(User(), Password());
    if (!Exec(create, &error))
        return TRequirement::Failed("MariaDB test user not created: " + error.toStdString());
    return TRequirement::Ready();
}

TRequirement TMariaDbServer::PrepareDataDir(const QString &installDb)
{
    // mariadb-install-db takes about a second, most of a server start, and
    // ctest runs every test in a process of its own. So its result is kept
    // once per installed server version and user, as a read-only template in
    // the temporary folder, and copied (some 25 MB, a few ms).
    const QFileInfo server(mariadbd_), script(installDb);
    const QByteArray key = QCryptographicHash::hash(
                               QStringList({QString::number(kTemplateVersion), server.absoluteFilePath(),
                                            QString::number(server.size()),
                                            QString::number(server.lastModified().toMSecsSinceEpoch()),
                                            script.absoluteFilePath(),
                                            QString::number(script.lastModified().toMSecsSinceEpoch()),
                                            kInnoDbArgs.join(u' ')})
                                   .join(u'\n')
                                   .toUtf8(),
                               QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString templ = QDir(QDir::tempPath())
                              .filePath(QStringLiteral("havrik-mariadb-template-%1-%2")
                                            .arg(::geteuid())
                                            .arg(QString::fromLatin1(key)));
    const QString installLog = QDir(dir_->path()).filePath(QStringLiteral("install.log"));
    if (!QFileInfo::exists(templ)) {
        // One test program builds it while the others wait for it: a dozen
        // installs at once only cost time. Built aside and renamed into
        // place, so no reader ever sees half a template.
        const TFileLock lock(templ + QStringLiteral(".lock"), kTemplateLockTimeoutMs);
        if (lock.Held() && !QFileInfo::exists(templ)) {
            // Leftovers of a builder that was killed halfway.
            const QDir temp(QDir::tempPath());
            for (const QString &name : temp.entryList({QFileInfo(templ).fileName() + QStringLiteral("-??????")},
                                                      QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(temp.filePath(name)).removeRecursively();
            QTemporaryDir work(templ + QStringLiteral("-XXXXXX"));
            if (work.isValid()) {
                const TRequirement r = Install(installDb, QDir(work.path()).filePath(QStringLiteral("data")),
                                               installLog);
                if (!r.IsReady())
                    return r;
                if (::rename(QFile::encodeName(work.path()).constData(), QFile::encodeName(templ).constData()) == 0)
                    work.setAutoRemove(false);
            }
        }
    }
    if (CopyTree(QDir(templ).filePath(QStringLiteral("data")), dataDir_))
        return TRequirement::Ready();
    // No usable template (a cleaner took it, the disk is full, the lock
    // timed out): install afresh.
    QDir(dataDir_).removeRecursively();
    return Install(installDb, dataDir_, installLog);
}

TRequirement TMariaDbServer::Install(const QString &installDb, const QString &dataDir, const QString &log)
{
    // A temporary folder of its own: a starting server deletes every "#sql"
    // file in its temporary folder, so installs of parallel test programs in
    // a shared one remove each other's work tables.
    const QString tmpDir = QFileInfo(dataDir).absolutePath() + QStringLiteral("/install-tmp");
    if (!QDir().mkpath(tmpDir))
        return TRequirement::Failed("cannot create " + tmpDir.toStdString());
    QStringList args = {
        QStringLiteral("--no-defaults"),
        QStringLiteral("--datadir=") + dataDir,
        QStringLiteral("--tmpdir=") + tmpDir,
        // root logs in with no password over TCP, not only by socket identity.
        QStringLiteral("--auth-root-authentication-method=normal"),
        QStringLiteral("--skip-test-db"),
        QStringLiteral("--skip-name-resolve"),
    };
    if (RunningAsRoot())
        args << QStringLiteral("--user=root");
    args << kInnoDbArgs;
    TChildProcess install;
    QString error;
    if (!install.Start(installDb, args, log, &error))
        return TRequirement::Failed("mariadb-install-db: " + error.toStdString());
    const int code = install.WaitForExit(kInstallTimeoutMs);
    if (code != 0) {
        install.Kill();
        return TRequirement::Failed(
            (code < 0 ? QStringLiteral("mariadb-install-db timed out:\n")
                      : QStringLiteral("mariadb-install-db failed (exit %1):\n").arg(code))
                .append(LogTail(log))
                .toStdString());
    }
    return TRequirement::Ready();
}

TRequirement TMariaDbServer::Launch(bool newPortOnBindError)
{
    for (int attempt = 1;; ++attempt) {
        if (newPortOnBindError || port_ == 0)
            port_ = FreeLoopbackPort();
        if (port_ == 0)
            return TRequirement::Failed("no free loopback port for MariaDB");
        const QDir root(dir_->path());
        QStringList args = {
            QStringLiteral("--no-defaults"),
            QStringLiteral("--datadir=") + dataDir_,
            QStringLiteral("--socket=") + socketPath_,
            QStringLiteral("--pid-file=") + root.filePath(QStringLiteral("mariadbd.pid")),
            QStringLiteral("--tmpdir=") + root.filePath(QStringLiteral("tmp")),
            QStringLiteral("--log-error=") + errorLog_,
            QStringLiteral("--port=%1").arg(port_),
            QStringLiteral("--bind-address=127.0.0.1"),
            QStringLiteral("--skip-name-resolve"),
            // As a packaged server is configured, and as HAVRIK's own data is.
            QStringLiteral("--character-set-server=utf8mb4"),
            QStringLiteral("--collation-server=utf8mb4_general_ci"),
            QStringLiteral("--performance-schema=OFF"),
            QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
            QStringLiteral("--innodb-doublewrite=0"),
            QStringLiteral("--max-connections=200"),
        };
        args << kInnoDbArgs;
        if (RunningAsRoot())
            args << QStringLiteral("--user=root"); // mariadbd refuses root otherwise
        // The log of an earlier attempt would confuse the bind-error check.
        QFile::remove(errorLog_);
        QString error;
        if (!process_.Start(mariadbd_, args, errorLog_, &error))
            return TRequirement::Failed("mariadbd: " + error.toStdString());
        TRequirement r = WaitUntilReady();
        if (r.IsReady())
            return r;
        process_.Kill();
        const QString log = LogTail(errorLog_, 1000);
        const bool portTaken = log.contains(QStringLiteral("Address already in use"))
                               || log.contains(QStringLiteral("another server running"));
        if (!portTaken || !newPortOnBindError || attempt >= kBindAttempts)
            return r;
    }
}

TRequirement TMariaDbServer::WaitUntilReady()
{
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::milliseconds(kReadyTimeoutMs);
    QString error;
    while (true) {
        if (!process_.IsRunning())
            return TRequirement::Failed(QStringLiteral("mariadbd ended (exit %1) before accepting connections:\n")
                                            .arg(process_.ExitCode())
                                            .append(LogTail(errorLog_))
                                            .toStdString());
        // Poll the port first: a look at the listening sockets is cheap, and
        // the client library is only asked once our own server listens
        // (another test program's may hold the port).
        if (ProcessListensOn(process_.Pid(), port_) && ConnectTcp(port_, RootUser(), QString(), &error))
            return TRequirement::Ready();
        if (std::chrono::steady_clock::now() >= deadline)
            return TRequirement::Failed(QStringLiteral("mariadbd did not accept connections within %1 ms (%2):\n")
                                            .arg(kReadyTimeoutMs)
                                            .arg(error)
                                            .append(LogTail(errorLog_))
                                            .toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TMariaDbServer::Stop()
{
    process_.Terminate(kStopTimeoutMs);
}

void TMariaDbServer::Kill()
{
    process_.Kill();
}

TRequirement TMariaDbServer::Restart()
{
    if (!dir_ || mariadbd_.isEmpty())
        return TRequirement::Failed("TMariaDbServer::Restart without a successful Start");
    Stop();
    // Same port: the clients under test reconnect to where they were.
    return Launch(false);
}

bool TMariaDbServer::IsRunning()
{
    return process_.IsRunning();
}

bool TMariaDbServer::Exec(const QString &sql, QString *error) const
{
    return RunSql(port_, sql, nullptr, error);
}

QStringList TMariaDbServer::QueryColumn(const QString &sql, QString *error) const
{
    QStringList column;
    if (!RunSql(port_, sql, &column, error))
        return {};
    return column;
}

bool TMariaDbServer::ResetDatabases(QString *error) const
{
    static const QStringList system = {QStringLiteral("mysql"), QStringLiteral("information_schema"),
                                       QStringLiteral("performance_schema"), QStringLiteral("sys")};
    QString err;
    const QStringList names = QueryColumn(QStringLiteral("SHOW DATABASES"), &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    QString drop;
    for (const QString &name : names) {
        if (!system.contains(name, Qt::CaseInsensitive))
            drop += QStringLiteral("DROP DATABASE `%1`;").arg(QString(name).replace(u'`', QStringLiteral("``")));
    }
    return drop.isEmpty() || Exec(drop, error);
}

TRequirement TMariaDbServer::StartShared()
{
    std::lock_guard lock(gSharedMutex);
    if (!gSharedResult) {
        // Registered once: covers programs that end without TestMain's
        // environment tear-down (exit() from a test, a custom main).
        static const bool registered = [] {
            gSharedOwner = ::getpid();
            return std::atexit(StopSharedAtExit) == 0;
        }();
        (void)registered;
        auto server = std::make_unique<TMariaDbServer>();
        gSharedResult = server->Start();
        // A failed start is remembered, so every further test fails or skips
        // at once instead of trying again.
        gShared = server.release();
    }
    return *gSharedResult;
}

TMariaDbServer &TMariaDbServer::Shared()
{
    std::lock_guard lock(gSharedMutex);
    if (!gShared || !gSharedResult || !gSharedResult->IsReady())
        throw std::logic_error("TMariaDbServer::Shared() before a ready StartShared() "
                               "(use HAVRIK_REQUIRE_MARIADB() first)");
    return *gShared;
}

void TMariaDbServer::StopShared()
{
    std::lock_guard lock(gSharedMutex);
    delete gShared;
    gShared = nullptr;
    gSharedResult.reset();
}
