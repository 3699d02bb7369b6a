#pragma once
// Connection to a MySQL or MariaDB server over MariaDB Connector/C.
// Options in Params(): Port, UnixSocket, ConnectTimeout, ReadTimeout,
// WriteTimeout, MYSQL_OPT_SSL_ENFORCE, MYSQL_OPT_SSL_VERIFY_SERVER_CERT,
// MYSQL_OPT_SSL_CA, MYSQL_PLUGIN_DIR.
#include "platform/db/SQLConnection.h"

struct st_mysql;
struct st_mysql_res;

class TMySQLCursor : public TDbCursor
{
public:
    st_mysql_res *Result = nullptr;
    std::vector<unsigned int> Flags;
};

class TMySQLConnection : public TSQLConnection
{
    Q_OBJECT
public:
    explicit TMySQLConnection(QObject *owner = nullptr);
    ~TMySQLConnection() override;

    TDbEngine Engine() const override { return TDbEngine::MySql; }
    st_mysql *Handle() const { return FHandle; }

    QString ServerInfo() const;
    // A text value as a quoted SQL literal in the connection's character
    // set and SQL mode.
    QString QuoteString(const QString &s) const;
    // The literal that replaces a parameter in the statement text.
    QString ParamLiteral(const TParam *p) const;

    [[noreturn]] void RaiseLastError() const;

    // Gone away (2006), lost during the query (2013, 2055).
    static bool IsConnectionLostCode(int code);
    bool IsConnectionLost(const EDatabaseError &e) const override;

    // For tests: called after a statement was sent and before its answer is
    // read, to make the server fail at that moment.
    static inline std::function<void(const QByteArray &sql)> AfterQuerySent;

protected:
    void DoInternalConnect() override;
    void DoInternalDisconnect() override;
    void ExecuteRaw(const QString &sql) override;

    std::unique_ptr<TDbCursor> AllocateCursor() override;
    void PrepareStatement(TDbCursor *cursor, TSQLTransaction *transaction, const QString &sql,
                          TParams *params) override;
    void UnprepareStatement(TDbCursor *cursor) override;
    void Execute(TDbCursor *cursor, TSQLTransaction *transaction, TParams *params) override;
    bool Fetch(TDbCursor *cursor, TRow &row) override;
    void FreeFieldBuffers(TDbCursor *cursor) override;

    void StartTransaction(TSQLTransaction *transaction) override;

private:
    void Query(const QByteArray &sql);
    void DescribeColumns(TMySQLCursor *c);

    st_mysql *FHandle = nullptr;
    unsigned int FMaxBytesPerChar = 4;
};
