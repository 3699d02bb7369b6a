#pragma once
// Connection parameters of the open log, and the connections that workers
// make of their own from them.
#include "core/DateStamp.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

struct TConnectionInfo
{
    QString HostName;
    QString Port;
    QString UserName;
    QString Password;
    QString Database;
};

void SetConnectionInfo(const QString &host, const QString &port, const QString &user, const QString &password,
                       const QString &database);
// The database of MySQL log nr: "havrik" and the number with at least three digits.
void SetConnectionInfoLog(int logNr);
TConnectionInfo GetConnectionInfo();
QString LogDatabaseName(int logNr);

// The session settings of MySQL/MariaDB connections: aggregates may name
// columns that are not grouped, backslashes are plain characters (quote
// doubling is then the whole escaping), lock waits give up after 30 s.
extern const char MainSessionSql[];
// The same without the lock time-out, for workers' own connections.
extern const char InternalSessionSql[];

// Server error: the server accepts only secure transport.
inline constexpr int cErrSecureTransportRequired = 3159;

// Engine options of a MySQL/MariaDB connection: the port, TLS required (with
// the server's certificate verified) on the retry, the plugin folder.
QStringList MySqlConnectionParams(const QString &port, bool requireTls);
// The plugin folder line beside the program ("" when the folder is missing).
QString MysqlPluginDirOption();

// Called before every MySQL/MariaDB connect attempt; tests inject failures here.
extern std::function<void(TSQLConnection *connection)> BeforeMySqlConnect;

class TinternalConnection
{
public:
    // Connects from a copy of the current connection parameters; raises when it cannot.
    TinternalConnection();
    ~TinternalConnection();
    TinternalConnection(const TinternalConnection &) = delete;
    TinternalConnection &operator=(const TinternalConnection &) = delete;

    TConnectionInfo Info;
    std::unique_ptr<TSQLConnection> Connection;
    std::unique_ptr<TSQLTransaction> ConnectionTransaction;
    std::unique_ptr<TSQLTransaction> Transaction;
    std::unique_ptr<TSQLQuery> Query;
    std::unique_ptr<TSQLQuery> Query2;
};

std::unique_ptr<TinternalConnection> CreateInternalConnection();
