// Keep-alive of the data module's connections: a server may drop idle
// sessions, and a dropped one must come back with its SQL mode and the open
// log selected.
#include "core/DebugLog.h"
#include "platform/HavrikError.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "data/ServerAway.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "spots/dmDXCluster.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {
const QString cTag = QStringLiteral("DB");

QString FailureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

bool DefaultTransactionActive(TSQLConnection *connection)
{
    TSQLTransaction *t = connection->Transaction();
    return t && t->Active();
}

// The connection's options with the connect timeout replaced.
QStringList WithConnectTimeout(const QStringList &params, qint64 seconds)
{
    QStringList r;
    for (const QString &p : params)
        if (!p.trimmed().startsWith(QLatin1String("ConnectTimeout="), Qt::CaseInsensitive))
            r << p;
    r << QStringLiteral("ConnectTimeout=%1").arg(std::max<qint64>(seconds, 1));
    return r;
}

// The log window's list was closed with the old session; it is reopened
// once the statement that found the session gone is done.
void ReopenLogWindowListLater(QObject *context)
{
    QMetaObject::invokeMethod(
        context,
        [] {
            try {
                if (TdmData::LogWindowVisible && TdmData::LogWindowVisible() && TdmData::LogWindowCancelFilter)
                    TdmData::LogWindowCancelFilter();
            } catch (const std::exception &e) {
                WriteDebugLog(cTag, QStringLiteral("MainCon: reopening the log window's list failed: ") + FailureText(e));
            }
        },
        Qt::QueuedConnection);
}

const QString cServerAwayText = QStringLiteral("The database server is away; trying to reconnect every few seconds");
const QString cServerBackText = QStringLiteral("The database server is back");
} // namespace

void TdmData::tmrDBPingTimer()
{
    // The private server's start cycles MainCon while it waits.
    if (LogDatabase.isEmpty() || MysqldStarting)
        return;
    // The background attempt owns MainCon while its server is away.
    if (MainConAway)
        return;
    try {
        bool reconnected = false;
        if (!PingConnection(MainCon, QStringLiteral("MainCon"), reconnected))
            return;
        // The reconnect closed the log window's QSO list.
        if (reconnected && LogWindowVisible && LogWindowVisible() && LogWindowCancelFilter)
            LogWindowCancelFilter();
        {
            std::lock_guard lock(*BandMapLock);
            CheckConnection(BandMapCon, QStringLiteral("BandMapCon"));
        }
        CheckRbnMonConnection();
        if (dmDXCluster)
            dmDXCluster->CheckDxcDb();
    } catch (const std::exception &e) {
        WriteDebugLog(cTag, QStringLiteral("ping timer: ") + FailureText(e));
    } catch (...) {
        WriteDebugLog(cTag, QStringLiteral("ping timer: unknown error"));
    }
}

bool TdmData::PingConnection(TSQLConnection *connection, const QString &name, bool &reconnected)
{
    reconnected = false;
    if (!connection->Connected()) {
        reconnected = ReconnectConnection(connection, name);
        return reconnected;
    }
    const bool wasActive = DefaultTransactionActive(connection);
    try {
        connection->ExecuteDirect(QStringLiteral("SELECT 1"));
        // The ping leaves no transaction behind; the user's own stays open.
        if (!wasActive && DefaultTransactionActive(connection))
            connection->Transaction()->Rollback();
        return true;
    } catch (const std::exception &e) {
        WriteDebugLog(cTag, name + QStringLiteral(": ping failed (") + FailureText(e) + QLatin1Char(')'));
    }
    reconnected = ReconnectConnection(connection, name);
    return reconnected;
}

bool TdmData::CheckConnection(TSQLConnection *connection, const QString &name)
{
    bool reconnected = false;
    return PingConnection(connection, name, reconnected);
}

bool TdmData::ReconnectConnection(TSQLConnection *connection, const QString &name, QString *error)
{
    try {
        if (DefaultTransactionActive(connection)) {
            // On a dropped session the roll-back fails; the server has
            // dropped the work with the session, so that must not stop the
            // reconnect.
            try {
                connection->Transaction()->Rollback();
            } catch (const std::exception &) {
            }
        }
        connection->Disconnect();
        if (connection->Engine() == TDbEngine::MySql && BeforeMySqlConnect)
            BeforeMySqlConnect(connection);
        connection->Open();
        if (connection->Engine() == TDbEngine::MySql) {
            connection->ExecuteDirect(QLatin1String(MainSessionSql));
            if (!LogDatabase.isEmpty()) {
                if (!dmSqlSchema)
                    throw EHavrikError(QStringLiteral("the schema statement module is missing"));
                connection->ExecuteDirect(dmSqlSchema->UseDatabaseSql(LogDatabase));
            }
        }
        if (DefaultTransactionActive(connection))
            connection->Transaction()->Rollback();
        WriteDebugLog(cTag, name + QStringLiteral(": reconnected"));
        return true;
    } catch (const std::exception &e) {
        // Another thread's connection must not write the shared text.
        QString &failure = error ? *error : LastReconnectError;
        failure = FailureText(e);
        WriteDebugLog(cTag, name + QStringLiteral(": reconnect failed: ") + failure);
    }
    try {
        if (connection->Connected())
            connection->Disconnect();
    } catch (...) {
    }
    return false;
}

bool TdmData::ReconnectLostMainCon()
{
    // A log switch or the private server's start closes MainCon on purpose.
    if (MainCon->Engine() != TDbEngine::MySql || LogDatabase.isEmpty() || MysqldStarting)
        return false;
    // One bounded wait per outage: while the server is known to be away a
    // statement fails at once.
    if (MainConAway)
        throw EServerAway(2003, QStringLiteral("The database server is away (%1). Nothing was written; try again "
                                               "when the server is back.")
                                    .arg(MainConAwayReason));
    const bool ok = ReconnectWithinBound(MainCon, QStringLiteral("MainCon"), LastReconnectError);
    if (!ok) {
        MarkMainConAway(LastReconnectError);
        throw EServerAway(2003, QStringLiteral("The connection to the database server was lost and could not be "
                                               "made again (%1). Nothing was written; try again when the server "
                                               "is back.")
                                    .arg(LastReconnectError));
    }
    ReopenLogWindowListLater(this);
    return true;
}

void TdmData::MarkMainConAway(const QString &reason)
{
    MainConAwayReason = reason;
    if (MainConAway)
        return;
    MainConAway = true;
    WriteDebugLog(cTag, QStringLiteral("MainCon: server away, reconnecting in the background"));
    // The timer and the status line live on the module's (GUI) thread.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!MainConAway)
                return;
            if (!tmrMainConBack) {
                tmrMainConBack = new QTimer(this);
                connect(tmrMainConBack, &QTimer::timeout, this, &TdmData::tmrMainConBackTimer);
            }
            tmrMainConBack->start(std::max(MainConBackMs, 1));
            if (ShowServerState)
                ShowServerState(cServerAwayText + QStringLiteral(" (") + reason + QLatin1Char(')'));
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void TdmData::EndMainConAway()
{
    MainConAway = false;
    MainConAwayReason.clear();
    if (tmrMainConBack)
        tmrMainConBack->stop();
}

void TdmData::tmrMainConBackTimer()
{
    if (!MainConAway || !MainCon) {
        EndMainConAway();
        return;
    }
    if (MysqldStarting)
        return;
    // The log was closed or switched meanwhile: nothing left to bring back.
    if (MainCon->Engine() != TDbEngine::MySql || LogDatabase.isEmpty()) {
        EndMainConAway();
        return;
    }
    bool ok = false;
    try {
        // Each attempt is short: it runs on the GUI thread.
        const QStringList params = MainCon->Params();
        MainCon->SetParams(WithConnectTimeout(params, MainConBackTimeoutS));
        ok = ReconnectConnection(MainCon, QStringLiteral("MainCon"));
        MainCon->SetParams(params);
    } catch (const std::exception &e) {
        WriteDebugLog(cTag, QStringLiteral("MainCon: background reconnect: ") + FailureText(e));
    }
    if (!ok) {
        MainConAwayReason = LastReconnectError;
        return;
    }
    EndMainConAway();
    if (ShowServerState)
        ShowServerState(cServerBackText);
    ReopenLogWindowListLater(this);
}

bool TdmData::ReconnectWithinBound(TSQLConnection *connection, const QString &name, QString &error)
{
    const QStringList params = connection->Params();
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    for (;;) {
        // An unreachable host must not hold the caller past the bound.
        const qint64 left = std::max<qint64>(LostReconnectMs - clock.elapsed(), 0);
        connection->SetParams(WithConnectTimeout(params, (left + 999) / 1000));
        ok = ReconnectConnection(connection, name, &error);
        if (ok || clock.elapsed() >= LostReconnectMs)
            break;
        // A restarting server refuses logins for a moment.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(200, LostReconnectMs - clock.elapsed())));
    }
    connection->SetParams(params);
    return ok;
}

bool TdmData::ReconnectLostConnection(TSQLConnection *connection, const QString &name, std::atomic<qint64> &failedAt)
{
    // As for MainCon: a closed log or the private server's start closes
    // the connection on purpose.
    if (connection->Engine() != TDbEngine::MySql || LogDatabase.isEmpty() || MysqldStarting)
        return false;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const qint64 last = failedAt.load();
    if (last >= 0 && now() - last < LostRetryPauseMs)
        return false;
    try {
        QString error;
        if (ReconnectWithinBound(connection, name, error)) {
            failedAt = -1;
            return true;
        }
    } catch (const std::exception &e) {
        WriteDebugLog(cTag, name + QStringLiteral(": reconnect failed: ") + FailureText(e));
    } catch (...) {
    }
    failedAt = now();
    return false;
}

bool TdmData::CheckRbnMonConnection()
{
    std::lock_guard lock(*RbnMonLock);
    return CheckConnection(RbnMonCon, QStringLiteral("RbnMonCon"));
}

bool TdmData::ReconnectRbnMonCon()
{
    std::lock_guard lock(*RbnMonLock);
    try {
        qRbnMon->Close();
    } catch (const std::exception &e) {
        WriteDebugLog(cTag, QStringLiteral("RbnMonCon: closing the query failed: ") + FailureText(e));
    }
    // On the RBN thread: the shared failure text is MainCon's.
    QString error;
    return ReconnectConnection(RbnMonCon, QStringLiteral("RbnMonCon"), &error);
}
