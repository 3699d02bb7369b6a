#include "qsl/dmLogUpload.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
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

TdmLogUpload *dmLogUpload = nullptr;

namespace {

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

TSQLConnection *MainConnection()
{
    if (!dmData || !dmData->MainCon)
        throw EHavrikError(QStringLiteral("The data module has no main connection"));
    return dmData->MainCon;
}
} // namespace

TdmLogUpload::TdmLogUpload(QObject *owner)
    : QObject(owner), Q(new TSQLQuery(this)), trQ(new TSQLTransaction(this))
{
    Q->SetTransaction(trQ);
    if (dmData && dmData->LogUploadCon) {
        dmData->LogUploadCon->SetKeepConnection(true);
        trQ->SetDatabase(dmData->LogUploadCon);
        Q->SetDatabase(dmData->LogUploadCon);
    }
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
        if (DatabaseBackend == cBackendSqlite) {
            QStringList triggers;
            CreateSqliteTriggers(triggers);
            for (const QString &sql : triggers)
                Exec(q, sql);
        } else {
            ExecuteScriptLines(q.Database(), &tr, ScOnlineLogTriggersScript());
        }
        if (ClearJournal)
            dmData->InitUploadJournal(&q, &tr);
        tr.Commit();
    } catch (const std::exception &e) {
        fail(ExceptionMessage(e));
    } catch (...) {
        fail(QStringLiteral("Unknown error"));
    }
}

bool TdmLogUpload::DisableOnlineLogSupportIf(const QString &OptionName)
{
    if (!ConfigIni || !ConfigIni->ReadBool(QStringLiteral("OnlineLog"), OptionName, false) || !LogUploadEnabled())
        return false;
    DisableOnlineLogSupport();
    return true;
}

void TdmLogUpload::EnableOnlineLogSupportIf(bool Flag)
{
    if (Flag)
        EnableOnlineLogSupport(false);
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
        std::lock_guard<std::mutex> lock(QueryLock);
        try {
            Q->Close();
            if (trQ->Active())
                trQ->Rollback();
            Q->SetParseSQL(false);
            trQ->StartTransaction();
            Exec(*Q, all ? TdmSqlUpload::AllDoneSql() : TdmSqlUpload::LogDoneSql(logName));
            const QString last = TdmSqlUpload::LastChangeIdSql();
            if (DataDebugLevel() > 0)
                ConsoleWriteLine(last);
            Q->SetSQL(last);
            Q->Open();
            const int id = Q->Fields(0)->AsInteger();
            Q->Close();
            if (all) {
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
