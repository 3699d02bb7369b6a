/*
 * Opens a separate database connection with two queries on one shared transaction, for SQLite or
 * MySQL/MariaDB. The parameters are kept under a mutex and copied when an object is constructed,
 * so later changes do not reach a connection already made. The constructor leaves everything open
 * and wired together, or throws; the destructor closes and frees the parts in dependency order.
 */
#include "data/InternalConnection.h"

#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/dmSqlSchema.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <mutex>

// A mode of "ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES" becomes
// ",STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"; from then on a backslash in a string literal is an
// ordinary character. Only this text limits the wait for a metadata lock, to 30 seconds.
const char MainSessionSql[] =
    "SET SESSION sql_mode=(SELECT CONCAT(REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''),',NO_BACKSLASH_ESCAPES')), "
    "lock_wait_timeout=30;";
const char InternalSessionSql[] =
    "SET SESSION sql_mode=(SELECT CONCAT(REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''),',NO_BACKSLASH_ESCAPES'));";

// Called before each attempt to open, so twice for one connection when the TLS retry is taken.
std::function<void(TSQLConnection *)> BeforeMySqlConnect;

namespace {
// Written on the GUI thread, copied by workers as they start.
std::mutex ConnectionInfoLock;
TConnectionInfo TheConnectionInfo;
} // namespace

void SetConnectionInfo(const QString &host, const QString &port, const QString &user, const QString &password,
                       const QString &database)
{
    std::lock_guard<std::mutex> lock(ConnectionInfoLock);
    TheConnectionInfo = TConnectionInfo{host, port, user, password, database};
}

QString LogDatabaseName(int logNr)
{
    // Three digits are the minimum width: 7 gives "havrik007", 1234 gives "havrik1234".
    return QStringLiteral("havrik") + QStringLiteral("%1").arg(logNr, 3, 10, QLatin1Char('0'));
}

void SetConnectionInfoLog(int logNr)
{
    std::lock_guard<std::mutex> lock(ConnectionInfoLock);
    TheConnectionInfo.Database = LogDatabaseName(logNr);
}

TConnectionInfo GetConnectionInfo()
{
    std::lock_guard<std::mutex> lock(ConnectionInfoLock);
    return TheConnectionInfo;
}

QString MysqlPluginDirOption()
{
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/plugin"));
    if (!QDir(dir).exists())
        return QString();
    // The leading line break suits appending to a text of options; MySqlConnectionParams trims it
    // off for its list.
    return QStringLiteral("\r\nMYSQL_PLUGIN_DIR=") + dir;
}

QStringList MySqlConnectionParams(const QString &port, bool requireTls)
{
    QStringList p{QStringLiteral("Port=") + port};
    if (requireTls) {
        p << QStringLiteral("MYSQL_OPT_SSL_ENFORCE=1");
        // TLS is only worth having with the server's certificate checked.
        p << QStringLiteral("MYSQL_OPT_SSL_VERIFY_SERVER_CERT=1");
    }
    const QString plugin = MysqlPluginDirOption();
    if (!plugin.isEmpty())
        p << plugin.trimmed();
    return p;
}

TinternalConnection::TinternalConnection() : Info(GetConnectionInfo())
{
    // One transaction belongs to the connection, the other to the queries. On SQLite both map onto
    // the file's single transaction, so starting one commits what the other has open.
    ConnectionTransaction = std::make_unique<TSQLTransaction>();
    Transaction = std::make_unique<TSQLTransaction>();
    Query = std::make_unique<TSQLQuery>();
    Query2 = std::make_unique<TSQLQuery>();
    Query->SetTransaction(Transaction.get());
    Query2->SetTransaction(Transaction.get());
    if (DatabaseBackend == cBackendSqlite) {
        auto c = std::make_unique<THvkSqliteConnection>();
        c->ConnectionName = QStringLiteral("InternalConnection");
        // Here the database name is the file's path. CreateIfMissing stays false, so a missing
        // file raises an error.
        c->SetDatabaseName(Info.Database);
        Connection = std::move(c);
        Connection->SetTransaction(ConnectionTransaction.get());
        Connection->Open();
    } else {
        auto c = std::make_unique<TMySQLConnection>();
        c->SetHostName(Info.HostName);
        c->SetUserName(Info.UserName);
        c->SetPassword(Info.Password);
        // This schema exists on every server, so logging in does not depend on the log's database
        // being there yet.
        c->SetDatabaseName(QStringLiteral("information_schema"));
        c->SetKeepConnection(true);
        c->SetParams(MySqlConnectionParams(Info.Port, false));
        Connection = std::move(c);
        Connection->SetTransaction(ConnectionTransaction.get());
        try {
            if (BeforeMySqlConnect)
                BeforeMySqlConnect(Connection.get());
            Connection->Open();
        } catch (const EDatabaseError &e) {
            // Only a server that insists on TLS gets a second attempt, with the certificate check
            // switched on; other errors, and a failure of that attempt, go to the caller.
            if (e.ErrorCode() != cErrSecureTransportRequired)
                throw;
            Connection->Disconnect();
            Connection->SetParams(MySqlConnectionParams(Info.Port, true));
            if (BeforeMySqlConnect)
                BeforeMySqlConnect(Connection.get());
            Connection->Open();
        }
        // Session settings belong to one server connection, so they can be sent only after Open.
        // With no database name the session stays in information_schema.
        Connection->ExecuteDirect(QLatin1String(InternalSessionSql));
        if (!Info.Database.isEmpty())
            Connection->ExecuteDirect(TdmSqlSchema::UseDatabaseSql(Info.Database));
    }
    Transaction->SetDatabase(Connection.get());
    Query->SetDatabase(Connection.get());
    Query2->SetDatabase(Connection.get());
}

TinternalConnection::~TinternalConnection()
{
    // An exception leaving a destructor would terminate the program. If one of these calls fails
    // the rest are skipped, but the objects are still freed below.
    try {
        Query->Close();
        Query2->Close();
        Connection->Disconnect();
    } catch (...) {
    }
    // The queries hold plain pointers to the transaction and the connection, and the connection
    // one to its own transaction, so users are freed before what they point to.
    Query.reset();
    Query2.reset();
    Transaction.reset();
    Connection.reset();
    ConnectionTransaction.reset();
}

std::unique_ptr<TinternalConnection> CreateInternalConnection()
{
    return std::make_unique<TinternalConnection>();
}
