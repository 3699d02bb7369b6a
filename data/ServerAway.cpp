#include "data/ServerAway.h"

#include "core/DebugLog.h"
#include "data/dmData.h"
#include "platform/db/MySQLConnection.h"
#include "platform/ui/MessageDlg.h"

bool IsServerGoneCode(int code)
{
    // The client library's "can't connect" and "lost" codes.
    return TMySQLConnection::IsConnectionLostCode(code) || code == 2002 || code == 2003;
}

void RunLookupGuarded(QWidget *parent, const std::function<void()> &handler)
{
    RunGuarded(parent, [&] {
        try {
            handler();
        } catch (const EServerAway &e) {
            WriteDebugLog(QStringLiteral("DB"), QStringLiteral("lookup skipped: ") + QString::fromUtf8(e.what()));
        } catch (const EDatabaseError &e) {
            // The session went in the middle of a lookup: the next statement
            // finds the server away and says so; a box would only interrupt.
            if (!IsServerGoneCode(e.ErrorCode()))
                throw;
            WriteDebugLog(QStringLiteral("DB"), QStringLiteral("lookup failed: ") + QString::fromUtf8(e.what()));
            if (TdmData::ShowServerState)
                TdmData::ShowServerState(QStringLiteral("The database server is not answering (") + QString::fromUtf8(e.what())
                                         + QLatin1Char(')'));
        }
    });
}
