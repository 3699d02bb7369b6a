/*
 * Sends the pending changes of the log to one online log service. Execute checks the settings,
 * reads the waiting journal rows in one go and sends them in that order, an update as a delete
 * followed by an upload for the services that need it. The position is saved after each row that
 * went through, so a stopped or failed run resumes at the first row not done. Progress is put in
 * the window's Sync fields and shown by a blocking call to the GUI thread, while run handles
 * whatever Execute throws and requests a retry when the server was lost.
 */
#include "qsl/UploadThread.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/dmData.h"
#include "data/dmSqlUpload.h"
#include "platform/HavrikError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/UploadFields.h"
#include "qsl/dmLogUpload.h"
#include "qsl/frmLogUploadStatus.h"

#include <algorithm>
#include <vector>

namespace {

// PendingRows fills this by position, so the order of the fields must match its braces.
struct TJournalRow
{
    int Id = 0;
    QString Cmd;
    int QsoId = 0;
    QString Callsign;
    QString OldCallsign;
    int UpdDeleted = 1;
};

// Indexed by service number, 0 to 3; CheckEnabled tests that range before it uses the index.
const char *const cSwitches[] = {"ZoUP", "ClUP", "HrUP", "UdUP"};

// The journal rows after the service's stored position, read at once so
// that the journal writes of the run never meet an open cursor.
std::vector<TJournalRow> PendingRows(const QString &logName)
{
    std::vector<TJournalRow> rows;
    TdmLogUpload &m = *dmLogUpload;
    // Q and trQ belong to the upload module, so the lock is held until both are closed again.
    std::lock_guard<std::mutex> lock(m.QueryLock);
    try {
        // Clears away a query or transaction left open earlier, so that the start below finds trQ
        // idle.
        m.Q->Close();
        if (m.trQ->Active())
            m.trQ->Rollback();
        m.trQ->StartTransaction();
        TdmLogUpload::OpenEchoed(*m.Q, TdmSqlUpload::UploadStatusSql(logName));
        // A service without a stored position starts from 0.
        const int last = m.Q->IsEmpty() ? 0 : UploadInt(*m.Q, "id_log_changes", 0);
        TdmLogUpload::OpenEchoed(*m.Q, TdmSqlUpload::ChangesAfterSql(last));
        for (; !m.Q->Eof(); m.Q->Next())
            rows.push_back({UploadInt(*m.Q, "id", 0), UploadText(*m.Q, "cmd"), UploadInt(*m.Q, "id_havrik_main", 0),
                            UploadText(*m.Q, "callsign"), UploadText(*m.Q, "old_callsign"),
                            UploadInt(*m.Q, "upddeleted", 1)});
    } catch (...) {
        // The first failure is the one to report.
        try {
            m.Q->Close();
            m.trQ->Rollback();
        } catch (...) {
        }
        throw;
    }
    m.Q->Close();
    // Only reads took place, so a rollback ends the transaction with nothing lost.
    m.trQ->Rollback();
    return rows;
}

} // namespace

TUploadThread::TUploadThread(TfrmLogUploadStatus *window, int service, bool silent)
    : Service(service), Silent(silent), Window(window)
{
}

QString TUploadThread::GetLogName() const
{
    return TdmLogUpload::LogName(Service);
}

bool TUploadThread::CheckEnabled()
{
    const bool on = Service >= 0 && Service < 4 && ConfigIni
                    && ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QLatin1String(cSwitches[Service]), false);
    // A silent run skips just this message; its later ones are still shown.
    if (!on && !Silent)
        Show(QStringLiteral("Upload to %1 is not enabled! Go to Preferences and change settings.").arg(GetLogName()));
    return on;
}

// The fields can be cleared right after Sync because it returns only when the window has finished
// with them.
void TUploadThread::ToMainThread(const QString &Msg, const QString &Item)
{
    Window->SyncItem = Item;
    Window->SyncMsg = GetLogName() + QStringLiteral(": ") + Msg;
    Sync();
    Window->SyncMsg.clear();
    Window->SyncItem.clear();
}

// The GUI thread must never wait for this thread without processing events: this call would wait
// for the GUI in turn and neither would go on. For the same reason it must not be called on the
// GUI thread.
void TUploadThread::Sync()
{
    TfrmLogUploadStatus *w = Window;
    QMetaObject::invokeMethod(
        w, [w] { w->SyncUpdate(); }, Qt::BlockingQueuedConnection);
}

void TUploadThread::Pause(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

// The request is taken from the member data, so this has to run before data is cleared or refilled
// for the next request.
void TUploadThread::Echo(const QString &response, int code) const
{
    if (DataDebugLevel() <= 0)
        return;
    ConsoleWriteLine(QStringLiteral("data.Text:"));
    for (const QString &line : TdmLogUpload::PrintableRequest(data))
        ConsoleWriteLine(dmLogUpload->MaskSecrets(line));
    ConsoleWriteLine(QStringLiteral("-----------"));
    ConsoleWriteLine(QStringLiteral("Response  : ") + dmLogUpload->MaskSecrets(response));
    ConsoleWriteLine(QStringLiteral("ResultCode: ") + QString::number(code));
    ConsoleWriteLine(QStringLiteral("-----------"));
}

void TUploadThread::run()
{
    // Only a run that finds the server gone asks for another: one switched
    // off meanwhile, stopped or answered ends the retries of its service.
    Window->RetryServices &= ~(1u << Service);
    Window->LastRunLostServer = false;
    try {
        Execute();
    } catch (const EDatabaseError &e) {
        const QString text = dmLogUpload ? dmLogUpload->MaskSecrets(ExceptionMessage(e)) : ExceptionMessage(e);
        ConsoleWriteLine(text);
        // Rows may wait for a server that is back in a moment: the window
        // runs this service again soon, not at the next save.
        TSQLConnection *con = dmData ? dmData->LogUploadCon : nullptr;
        // Either sign is enough: the connection is down, or the error itself tells of a lost one.
        // Other database errors are only printed, and a requested stop rules out the retry.
        if (con && (!con->Connected() || con->IsConnectionLost(e)) && !Window->StopRequested) {
            // One bit for each service, so other services' retries stay as they are: service 2
            // sets the value 4.
            Window->RetryServices |= 1u << Service;
            Window->LastRunLostServer = true;
            // Rounds up to whole seconds and shows at least 1: 1500 ms gives 2, and 0 ms gives 1.
            const int seconds = std::max((TfrmLogUploadStatus::RetryIntervalMs + 999) / 1000, 1);
            Show(QStringLiteral("The log could not be read (%1); trying again in %2 s")
                     .arg(text, QString::number(seconds)));
        }
    } catch (const std::exception &e) {
        ConsoleWriteLine(dmLogUpload ? dmLogUpload->MaskSecrets(ExceptionMessage(e)) : ExceptionMessage(e));
    } catch (...) {
        ConsoleWriteLine(QStringLiteral("Upload thread: unknown error"));
    }
    data.clear();
    // Last act: from here on the window may be destroyed.
    Window->Running = false;
}

void TUploadThread::Execute()
{
    data.clear();
    Window->SyncMsg.clear();
    Window->SyncItem.clear();
    if (!dmLogUpload)
        throw EHavrikError(QStringLiteral("The upload module is missing"));
    TdmLogUpload &m = *dmLogUpload;
    Window->SyncColor = m.GetLogUploadColor(Service);

    if (!CheckEnabled())
        return;
    const QString missing = m.CheckUserUploadSettings(Service);
    if (!missing.isEmpty()) {
        // Set directly, not through ToMainThread, so this text appears without the service name in
        // front.
        Window->SyncMsg = missing;
        Sync();
        Window->SyncMsg.clear();
        return;
    }

    const QString logName = GetLogName();
    const std::vector<TJournalRow> rows = PendingRows(logName);
    if (rows.empty()) {
        Show(QStringLiteral("All QSO already uploaded"));
        return;
    }

    const QString failed = QStringLiteral("Upload failed! Check Internet connection");
    int Result = 0;
    for (const TJournalRow &row : rows) {
        // Looked at between rows only, so a request under way is finished and its position saved
        // before the run stops.
        if (Window->StopRequested) {
            Show(QStringLiteral("Stopped"));
            Result = 1;
            break;
        }
        bool oldDeleted = false;
        if (row.Cmd != QLatin1String("INSERT") && row.Cmd != QLatin1String("UPDATE")
            && row.Cmd != QLatin1String("DELETE")) {
            if (DataDebugLevel() != 0)
                ConsoleWriteLine(QStringLiteral("Unknown command:") + row.Cmd);
            // The row's id is not saved here; the position passes it once a later row goes
            // through.
            continue;
        }
        // Every row starts from empty data with the user info first; the insert or delete fields
        // are added to it.
        data.clear();
        m.PrepareUserInfoHeader(Service, data);
        QString response;
        int code = 0;
        bool performed = false;
        if (row.Cmd == QLatin1String("INSERT")) {
            Show(QStringLiteral("Uploading ") + row.Callsign);
            m.PrepareInsertHeader(Service, row.Id, row.QsoId, data);
            performed = m.SendData(Service, QStringLiteral("INSERT"), data, response, code);
        } else if (row.Cmd == QLatin1String("DELETE")) {
            Show(QStringLiteral("Deleting ") + row.OldCallsign);
            m.PrepareDeleteHeader(Service, row.Id, row.QsoId, data);
            performed = m.SendData(Service, QStringLiteral("DELETE"), data, response, code);
        } else {
            bool firstDone = true;
            // Stands in for the answer when no delete request is made, so the check below sees
            // code 200 with an empty response.
            code = 200;
            // Service 3 never gets a delete request. The others skip it when the journal row says
            // that the old version is already gone.
            if (Service != 3 && !TdmLogUpload::OldVersionDeleted(row.UpdDeleted, Service)) {
                Show(QStringLiteral("Deleting original ") + row.OldCallsign);
                m.PrepareDeleteHeader(Service, row.Id, row.QsoId, data);
                firstDone = m.SendData(Service, QStringLiteral("DELETE"), data, response, code);
                // Printed here because the upload that follows replaces data, response and code.
                Echo(response, code);
            } else if (Service != 3)
                Show(QStringLiteral("Already deleted ") + row.OldCallsign);
            if (!firstDone) {
                // performed stays false, so the failure branch further down ends the run with this
                // row still pending.
                Show(QStringLiteral("Update failed! Check Internet connection"));
            } else {
                QString message;
                int result = 0;
                TdmLogUpload::GetResultMessage(Service, response, code, message, result);
                // 1 ends the run and keeps the row pending; 2 only tells the reason, and the new
                // version is uploaded all the same.
                if (result == 1) {
                    Show(QStringLiteral("Could not delete original QSO data!"));
                    Result = 1;
                    break;
                }
                if (result == 2)
                    Show(QStringLiteral("Could not delete original QSO data. Reason: ") + m.MaskSecrets(message));
                else if (Service != 3)
                    AppendOk();
                oldDeleted = true;
                // The delete fields must go before the insert fields are added, hence the fresh
                // start with the user info.
                data.clear();
                m.PrepareUserInfoHeader(Service, data);
                Show(QStringLiteral("Uploading updated ") + row.Callsign);
                m.PrepareInsertHeader(Service, row.Id, row.QsoId, data);
                // Without this a failed upload would show the delete's answer, since the failure
                // branch takes any response for a refusal.
                response.clear();
                performed = m.SendData(Service, QStringLiteral("UPDATE"), data, response, code);
            }
        }
        Echo(response, code);
        if (performed) {
            QString message;
            int result = 0;
            TdmLogUpload::GetResultMessage(Service, response, code, message, result);
            if (message == QLatin1String("OK"))
                AppendOk();
            else if (!message.isEmpty())
                Show(m.MaskSecrets(message));
            if (result == 1) {
                // The delete step is over but the upload was not accepted. Noting that for this
                // service lets the next run go straight to the upload.
                if (oldDeleted)
                    m.ClearUpdDeleted(row.Id, Service);
                Result = 1;
                break;
            }
            // Saved row by row, not at the end, so a later failure does not cause the rows before
            // it to be sent again.
            m.SaveLastId(logName, row.Id);
            Pause(TfrmLogUploadStatus::RowPauseMs);
        } else {
            if (oldDeleted)
                m.ClearUpdDeleted(row.Id, Service);
            // A failed request leaves a response only when it was refused.
            Show(response.isEmpty() ? failed : m.MaskSecrets(response));
            Result = 1;
            break;
        }
    }
    if (Result != 1)
        Show(QStringLiteral("Done ..."));
    // Also reached after a stop or a failure; the early returns above leave without this pause.
    Pause(TfrmLogUploadStatus::EndPauseMs);
}
