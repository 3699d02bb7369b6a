// Connecting the data module's five connections to a MySQL/MariaDB server.
#include "core/ConsoleLog.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/ui/MessageDlg.h"

// Opens and closes the module's five MySQL connections as one set. ConnectToMySQL drives the
// others: it disconnects everything, writes the same login into each connection, opens them in
// turn and finally runs the session SQL on each. If the server insists on secure transport, the
// whole round is repeated with TLS required. Other errors end in a message box and a false result.
void TdmData::DisconnectAll()
{
    EndMainConAway();
    for (TSQLConnection *c : {MainCon, dbDXC, LogUploadCon, RbnMonCon, BandMapCon})
        if (c->Connected())
            c->Disconnect();
}

void TdmData::SetMySqlParams(const QString &host, const QString &port, const QString &user, const QString &password,
                             bool requireTls)
{
    for (TSQLConnection *c : {MainCon, BandMapCon, RbnMonCon, dbDXC, LogUploadCon}) {
        c->SetHostName(host);
        c->SetUserName(user);
        c->SetPassword(password);
        // Every MySQL server has this schema, so the login does not depend on a log database being
        // there.
        c->SetDatabaseName(QStringLiteral("information_schema"));
        c->SetParams(MySqlConnectionParams(port, requireTls));
    }
}

void TdmData::ConnectAll()
{
    for (TSQLConnection *c : {MainCon, dbDXC, LogUploadCon, BandMapCon, RbnMonCon}) {
        // The hook is optional and runs after the parameters are set, right before that connection
        // opens.
        if (BeforeMySqlConnect)
            BeforeMySqlConnect(c);
        c->Open();
    }
}

bool TdmData::ConnectToMySQL(const QString &host, const QString &port, const QString &user,
                             const QString &password)
{
    auto fail = [](const std::exception &e) {
        const QString text = ExceptionMessage(e);
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Error during connection to database: ") + text, mtError,
                   mbOK);
        return false;
    };
    auto attempt = [&](bool requireTls) {
        // Each attempt starts from closed connections, since a failed one may have opened some of
        // the five already.
        DisconnectAll();
        SetMySqlParams(host, port, user, password, requireTls);
        ConnectAll();
    };
    try {
        try {
            attempt(false);
        } catch (const EDatabaseError &e) {
            // Only this error code leads to the TLS retry. Anything else, a failure of the retry
            // included, reaches the outer handler.
            if (e.ErrorCode() != cErrSecureTransportRequired)
                throw;
            if (DebugLevel >= 1)
                ConsoleWriteLine(QStringLiteral("Server requires secure transport, retrying connection with TLS enabled"));
            attempt(true);
        }
        for (TSQLConnection *c : {MainCon, dbDXC, LogUploadCon, BandMapCon, RbnMonCon})
            c->ExecuteDirect(QLatin1String(MainSessionSql));
    } catch (const std::exception &e) {
        return fail(e);
    }
    return true;
}
