/*
 * Ties three query and transaction pairs to the upload connection and builds on them the settings
 * checks, journal writes and delivery marks of the online-log upload. Position and deletion
 * records go through Q2, each committed by itself, while marking works on Q under QueryLock
 * because that pair is shared between threads. Creating and dropping the change triggers uses
 * local query objects on the main connection instead, so it does not disturb the three pairs.
 * Database errors are caught where the work is done and rolled back, and callers see a console
 * line, an error box or nothing.
 */
#include "qsl/dmLogUpload.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/dmData.h"
#include "data/dmSqlUpload.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <utility>
#include <vector>

TdmLogUpload *dmLogUpload = nullptr;

namespace {

// Runs a statement that returns no rows inside whatever transaction q belongs to. Starting,
// committing and rolling back stay with the caller, and an exception passes straight through to
// it.
void Exec(TSQLQuery &q, const QString &sql)
{
    if (DataDebugLevel() > 0)
        ConsoleWriteLine(sql);
    q.Close();
    q.SetSQL(sql);
    q.ExecSQL();
}

// Clean-up after a failure must not hide the failure itself.
void RollbackQuietly(TSQLQuery &q, TSQLTransaction &t)
{
    try {
        q.Close();
        t.Rollback();
    } catch (...) {
    }
}

// A missing data module or connection becomes an exception, so the callers' catch blocks treat it
// like a database error and no null pointer reaches SetDatabase.
TSQLConnection *MainConnection()
{
    if (!dmData || !dmData->MainCon)
        throw EHavrikError(QStringLiteral("The data module has no main connection"));
    return dmData->MainCon;
}
} // namespace

TdmLogUpload::TdmLogUpload(QObject *owner)
    : QObject(owner), Q(new TSQLQuery(this)), trQ(new TSQLTransaction(this)), Q1(new TSQLQuery(this)),
      trQ1(new TSQLTransaction(this)), Q2(new TSQLQuery(this)), trQ2(new TSQLTransaction(this))
{
    // Each query has its own transaction, so ending the work of one pair leaves the other two as
    // they are.
    const std::pair<TSQLQuery *, TSQLTransaction *> pairs[] = {{Q, trQ}, {Q1, trQ1}, {Q2, trQ2}};
    for (const auto &[q, t] : pairs) {
        q->SetTransaction(t);
        q->SetParseSQL(false);
    }
    // The data module and its upload connection must exist before this object is built; otherwise
    // the constructor leaves the pairs without a database.
    if (dmData && dmData->LogUploadCon) {
        dmData->LogUploadCon->SetKeepConnection(true);
        for (const auto &[q, t] : pairs) {
            t->SetDatabase(dmData->LogUploadCon);
            q->SetDatabase(dmData->LogUploadCon);
        }
    }
}

QString TdmLogUpload::LogName(int Service)
{
    // An index outside the table gives an empty name. Such a name must not reach MarkAsUploaded,
    // because Mark takes an empty name for every log.
    if (Service < 0 || Service >= int(OnlineLogNames.size()))
        return {};
    return QLatin1String(OnlineLogNames[size_t(Service)]);
}

unsigned TdmLogUpload::GetLogUploadColor(int Service) const
{
    // Blue-green-red byte order, as the colour memo takes them.
    static constexpr std::pair<const char *, int> colors[] = {
        {"ZoColor", 16711680}, {"ClColor", 255}, {"HrColor", 8388736}, {"UdColor", 32768}};
    if (Service < 0 || Service > 3)
        return 0;
    // The table is indexed by service, so its order must follow the service numbers. In its byte
    // order the fallback 16711680 is hex FF0000, pure blue, and 255 is pure red.
    const auto &[key, fallback] = colors[Service];
    return ConfigIni ? unsigned(ConfigIni->ReadInteger(QStringLiteral("OnlineLog"), QLatin1String(key), fallback))
                     : unsigned(fallback);
}

QString TdmLogUpload::CheckUserUploadSettings(int Service) const
{
    struct TNeed
    {
        const char *Key;
        const char *Item;
    };
    // The outer index is the service number. Within a service the order decides which missing item
    // is reported, since the check stops at the first empty one.
    static const std::vector<TNeed> needs[] = {
        {{"ZoUserName", "User name"}, {"ZoPasswd", "Password"}},
        {{"ClUserName", "Callsign"}, {"ClPasswd", "Password"}, {"ClEmail", "Email"}},
        {{"HrUserName", "Callsign"}, {"HrCode", "Code"}},
        {{"UdAddress", "Address"}},
    };
    if (Service < 0 || Service > 3)
        return {};
    // The host is looked at before the credentials, as no Zorvan request can be addressed without
    // it.
    if (Service == 0 && TdmUtils::ZorvanHost().isEmpty())
        return TdmUtils::ZorvanHostNotSetText();
    for (const TNeed &n : needs[Service]) {
        const QString value =
            ConfigIni ? ConfigIni->ReadString(QStringLiteral("OnlineLog"), QLatin1String(n.Key), QString()) : QString();
        if (value.isEmpty())
            return LogName(Service) + QLatin1Char(' ')
                   + QStringLiteral("%1 is not set! Go to Preferences and change settings.").arg(QLatin1String(n.Item));
    }
    return {};
}

void TdmLogUpload::OpenEchoed(TSQLQuery &q, const QString &sql)
{
    if (DataDebugLevel() > 0)
        ConsoleWriteLine(sql);
    q.Close();
    q.SetSQL(sql);
    q.Open();
}

void TdmLogUpload::Restart(TSQLQuery &q, TSQLTransaction &t)
{
    // Whatever an interrupted step left open is rolled back first, so it cannot be committed
    // together with the new work.
    q.Close();
    if (t.Active())
        t.Rollback();
    t.StartTransaction();
}

void TdmLogUpload::Finish(TSQLQuery &q, TSQLTransaction &t)
{
    // A rollback is enough to end a read, as there is nothing to keep. It lets no exception out,
    // so it can run in a catch block before the original error is rethrown.
    RollbackQuietly(q, t);
}

void TdmLogUpload::ExecJournalWrite(const QString &sql)
{
    try {
        Restart(*Q2, *trQ2);
        Exec(*Q2, sql);
        // Committing per statement means a saved position stays saved when a later change of the
        // same run fails.
        trQ2->Commit();
        Q2->Close();
    } catch (const std::exception &e) {
        ConsoleWriteLine(ExceptionMessage(e));
        RollbackQuietly(*Q2, *trQ2);
    } catch (...) {
        RollbackQuietly(*Q2, *trQ2);
    }
}

void TdmLogUpload::SaveLastId(const QString &LogName, int Id)
{
    ExecJournalWrite(TdmSqlUpload::SetUploadStatusSql(LogName, Id));
}

void TdmLogUpload::ClearUpdDeleted(int ChangeId, int Service)
{
    ExecJournalWrite(TdmSqlUpload::ClearUpdDeletedSql(ChangeId, Service));
}

bool TdmLogUpload::OldVersionDeleted(int UpdDeleted, int Service)
{
    // Service 1 has bit 2. With UpdDeleted 4 the mask is 4 - 2 = 2, so the answer is true for
    // service 1 and false for service 0, whose bit is 1. The value 1 gives false for every
    // service, and so does 2, whose mask is empty.
    return UpdDeleted == 0 || (UpdDeleted >= 2 && ((UpdDeleted - 2) & (1 << Service)) != 0);
}

int TdmLogUpload::RequestTimeout() const
{
    // The field is in milliseconds and wins over the setting, which is in seconds. A setting of 30
    // gives 30000; zero or a negative value falls back to 60 and gives 60000.
    if (RequestTimeoutMs > 0)
        return RequestTimeoutMs;
    const int seconds = ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("OnlineLog"), QStringLiteral("UploadTimeout"), 60)
                                  : 60;
    return (seconds > 0 ? seconds : 60) * 1000;
}

bool TdmLogUpload::LogUploadEnabled() const
{
    if (!ConfigIni)
        return false;
    for (const char *key : {"ZoUp", "ClUp", "HrUp", "UdUp"})
        if (ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QLatin1String(key), false))
            return true;
    return false;
}

void TdmLogUpload::DisableOnlineLogSupport()
{
    // The transaction is declared before the query that points to it, so the query is destroyed
    // first.
    TSQLTransaction tr;
    TSQLQuery q;
    try {
        TSQLConnection *con = MainConnection();
        tr.SetDatabase(con);
        q.SetDatabase(con);
        q.SetTransaction(&tr);
        q.SetParseSQL(false);
        tr.StartTransaction();
        for (const char *name : OnlineLogTriggerNames)
            Exec(q, TdmSqlUpload::DropTriggerSql(QLatin1String(name)));
        tr.Commit();
    } catch (const std::exception &e) {
        RollbackQuietly(q, tr);
        if (DataDebugLevel() > 0)
            ConsoleWriteLine(QStringLiteral("DisableOnlineLogSupport:") + ExceptionMessage(e));
    } catch (...) {
        RollbackQuietly(q, tr);
    }
}

void TdmLogUpload::EnableOnlineLogSupport(bool ClearJournal)
{
    TSQLTransaction tr;
    TSQLQuery q;
    auto fail = [&](const QString &text) {
        ConsoleWriteLine(QStringLiteral("EnableOnlineLogSupport:") + text);
        RollbackQuietly(q, tr);
    };
    try {
        TSQLConnection *con = MainConnection();
        tr.SetDatabase(con);
        q.SetDatabase(con);
        q.SetTransaction(&tr);
        q.SetParseSQL(false);
        // The clearing has its own transaction and returns on failure, so the trigger creation
        // below starts with an emptied journal or not at all.
        if (ClearJournal) {
            // upload_status first: it refers to log_changes.
            tr.StartTransaction();
            Exec(q, TdmSqlUpload::ClearTableSql(QStringLiteral("upload_status")));
            Exec(q, TdmSqlUpload::ClearTableSql(QStringLiteral("log_changes")));
            tr.Commit();
        }
    } catch (const std::exception &e) {
        fail(ExceptionMessage(e));
        return;
    } catch (...) {
        fail(QStringLiteral("Unknown error"));
        return;
    }
    try {
        tr.StartTransaction();
        // Both branches work inside tr, so the one commit below covers the triggers whichever way
        // they are created.
        if (DatabaseBackend == cBackendSqlite) {
            QStringList triggers;
            CreateSqliteTriggers(triggers);
            for (const QString &sql : triggers)
                Exec(q, sql);
        } else {
            ExecuteScriptLines(q.Database(), &tr, ScOnlineLogTriggersScript());
        }
        // Seeding shares the transaction of the trigger creation and comes before its commit.
        // dmData needs no check here, because MainConnection has already thrown when it is null.
        if (ClearJournal)
            dmData->InitUploadJournal(&q, &tr);
        tr.Commit();
    } catch (const std::exception &e) {
        fail(ExceptionMessage(e));
    } catch (...) {
        fail(QStringLiteral("Unknown error"));
    }
}

bool TdmLogUpload::KeepsOutOfJournal(const QString &OptionName) const
{
    return ConfigIni && ConfigIni->ReadBool(QStringLiteral("OnlineLog"), OptionName, false) && LogUploadEnabled();
}

bool TdmLogUpload::MarkAllAsUploaded()
{
    return Mark(QString());
}

bool TdmLogUpload::MarkAsUploaded(const QString &LogName)
{
    return Mark(LogName);
}

bool TdmLogUpload::Mark(const QString &logName)
{
    const bool all = logName.isEmpty();
    QString error;
    {
        // The lock spans the whole transaction, including the rollback after a failure, so the
        // other thread cannot meet Q half way through.
        std::lock_guard<std::mutex> lock(QueryLock);
        try {
            Q->Close();
            if (trQ->Active())
                trQ->Rollback();
            Q->SetParseSQL(false);
            trQ->StartTransaction();
            Exec(*Q, all ? TdmSqlUpload::AllDoneSql() : TdmSqlUpload::LogDoneSql(logName));
            // The last id is read after the marking statement and in the same transaction, so it
            // takes in a journal row which that statement may add.
            const QString last = TdmSqlUpload::LastChangeIdSql();
            if (DataDebugLevel() > 0)
                ConsoleWriteLine(last);
            Q->SetSQL(last);
            Q->Open();
            const int id = Q->Fields(0)->AsInteger();
            Q->Close();
            if (all) {
                // The positions move to the new id before the older rows go, because upload_status
                // refers to log_changes.
                Exec(*Q, TdmSqlUpload::SetAllUploadStatusSql(id));
                Exec(*Q, TdmSqlUpload::DeleteChangesBeforeSql(id));
            } else {
                Exec(*Q, TdmSqlUpload::SetUploadStatusSql(logName, id));
            }
            trQ->Commit();
            Q->Close();
            return true;
        } catch (const std::exception &e) {
            error = ExceptionMessage(e);
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        RollbackQuietly(*Q, *trQ);
    }
    // The box waits for the user: not while holding the lock the upload
    // thread needs.
    MessageDlg(QString::fromLatin1(cExceptionCaption),
               (all ? QStringLiteral("Could not mark all QSO as uploaded:") : QStringLiteral("Could not mark QSO as uploaded:"))
                   + error,
               mtError, mbOK);
    return false;
}
