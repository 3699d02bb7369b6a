// A private MariaDB server for tests: its own temporary data folder, socket
// and pid file, listening on a free 127.0.0.1 port, with a test user that
// logs in over TCP with a password. The system's server (port 3306,
// /var/lib/mysql) is never used.
//
// Tests share one server per test program:
//
//     TEST(Foo, Bar) {
//         HAVRIK_REQUIRE_MARIADB();
//         const TMariaDbServer &db = TMariaDbServer::Shared();
//         ... connect to db.Host(), db.Port() as db.User(), db.Password() ...
//     }
//
// The shared server lives until the program ends; tests use their own
// database names (or ResetDatabases() in SetUp) since state carries over.
// Tests that stop or restart a server (reconnection) make their own instance.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/Requirement.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QTemporaryDir;

class TMariaDbServer
{
public:
    TMariaDbServer();
    ~TMariaDbServer(); // kills the server and removes its folder
    TMariaDbServer(const TMariaDbServer &) = delete;
    TMariaDbServer &operator=(const TMariaDbServer &) = delete;

    // Creates the data folder, starts the server, waits until it accepts
    // logins and creates the test user. Missing when mariadbd or
    // mariadb-install-db is not installed, Failed when it does not come up.
    TRequirement Start();
    // Clean shutdown; the data folder and port are kept for Restart().
    void Stop();
    // SIGKILL, as a crash or a power cut; Restart() brings it back.
    void Kill();
    // Starts the stopped server again on the same port and data.
    TRequirement Restart();
    bool IsRunning();

    // The process-wide server, started on first use (thread-safe) and stopped
    // when the tests end (TestMain's environment, or at exit).
    static TRequirement StartShared();
    // Only after StartShared() was ready; throws std::logic_error otherwise.
    static TMariaDbServer &Shared();
    static void StopShared();

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    uint16_t Port() const { return port_; }
    // All privileges, from host 127.0.0.1 and localhost.
    QString User() const { return QStringLiteral("havrik_test"); }
    QString Password() const { return QStringLiteral("test"); }
    // root has no password; for set-up statements of the tests themselves.
    QString RootUser() const { return QStringLiteral("root"); }
    QString SocketPath() const { return socketPath_; }
    QString DataDir() const { return dataDir_; }
    QString ErrorLog() const { return errorLog_; }

    // Runs statements as root over TCP (one new connection per call; several
    // statements may be separated by ";"). False with *error on failure.
    bool Exec(const QString &sql, QString *error = nullptr) const;
    // The first column of every row of a query run as root; empty and
    // *error set on failure.
    QStringList QueryColumn(const QString &sql, QString *error = nullptr) const;
    // Drops every database but the server's own ones.
    bool ResetDatabases(QString *error = nullptr) const;

private:
    TRequirement PrepareDataDir(const QString &installDb);
    TRequirement Install(const QString &installDb, const QString &dataDir, const QString &log);
    TRequirement Launch(bool newPortOnBindError);
    TRequirement WaitUntilReady();

    std::unique_ptr<QTemporaryDir> dir_;
    TChildProcess process_;
    QString mariadbd_;
    QString dataDir_;
    QString socketPath_;
    QString errorLog_;
    uint16_t port_ = 0;
};

// Skips (outside CI) or fails the test unless the shared server is up; then
// TMariaDbServer::Shared() may be used.
#define HAVRIK_REQUIRE_MARIADB() HAVRIK_REQUIRE(::TMariaDbServer::StartShared())
