/*
 * Runs the callbook update from a small progress window with a worker thread behind it. Showing
 * the window starts a one-shot timer; its tick calls StartUpdate, which prepares dmData->qCallBook
 * and hands its SQL text to the worker. The worker collects the QSO ids on its own connection,
 * then reads, looks up, merges, writes and commits one QSO after another. Both sides share atomic
 * flags: the window raises CancelRequested, the worker raises UpdateDone. The worker's progress
 * calls block until the GUI thread has served them, so the GUI thread must keep handling events
 * while it waits for the worker.
 */
#include "logging/frmDatabaseUpdate.h"

#include "ui_frmDatabaseUpdate.h"

#include "core/CallbookClients.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

} // namespace

// The worker of one run; it works on its own connection and reaches the
// window only through blocking calls on the GUI thread.
class TCallbookUpdateThread : public QThread
{
public:
    // The stack is set to 4 MiB, which is 4194304 bytes. This has to happen before start(), as it
    // has no effect on a running thread.
    explicit TCallbookUpdateThread(TfrmDatabaseUpdate *window) : Window(window) { setStackSize(4 * 1024 * 1024); }

    // StartUpdate fills these three before start(). They are plain members without locking, so
    // they must not be changed while the thread runs.
    QString Statement;
    int StartId = -1;
    bool UpdateNames = false;

protected:
    void run() override;

private:
    // Waits until the window has handled the call. Called from the GUI thread it would deadlock,
    // since that thread would wait for itself.
    void Sync(const QString &text)
    {
        TfrmDatabaseUpdate *window = Window;
        QMetaObject::invokeMethod(
            window, [window, text] { RunGuarded(window, [&] { window->SyncProgress(text); }); },
            Qt::BlockingQueuedConnection);
    }
    QList<int> LoadIds();
    // False when the user cancelled before this QSO (its id is then the
    // resume point).
    bool UpdateQso(int id);
    void Pause();

    // Not owned. The window owns this thread and its destructor waits for the thread to end, so
    // the pointer stays valid throughout run().
    TfrmDatabaseUpdate *Window;
    // Created and released inside run(), so the connection is used on the worker thread only.
    std::unique_ptr<TinternalConnection> C;
    // These settings are read once at the start of a run; changing them later affects the next
    // run.
    bool IgnoreQrz = false;
    bool MoveToRemarks = true;
    int DebugLevel = 0;
};

// Finished and cancelled runs both leave through the commit. A std::exception skips it, and its
// message goes to the console and into RunError. In either case the tail below releases the
// connection and reports the end to the window.
void TCallbookUpdateThread::run()
{
    QString error;
    try {
        C = CreateInternalConnection();
        IgnoreQrz = ConfigIni->ReadBool(S("NewQSO"), S("IgnoreQRZ"), false);
        MoveToRemarks = ConfigIni->ReadBool(S("NewQSO"), S("MvToRem"), true);
        DebugLevel = dmData ? dmData->DebugLevel : 0;
        Sync(S("Working ..."));
        C->Transaction->StartTransaction();
        const QList<int> ids = LoadIds();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // A cancelled QSO ends the loop at once, without another pause.
            if (!UpdateQso(ids[i]))
                break;
            Pause();
        }
        if (C->Transaction->Active())
            C->Transaction->Commit();
    } catch (const std::exception &e) {
        error = S("Callbook update: ") + QString::fromUtf8(e.what());
        ConsoleWriteLine(error);
    }
    // Only a failed run still has an active transaction here. C is null when creating the
    // connection failed, and an error in the rollback is dropped because the run is ending anyway.
    try {
        if (C && C->Transaction->Active())
            C->Transaction->Rollback();
    } catch (...) {
    }
    C.reset();
    // The order matters: the error text is in place before UpdateDone is set, and UpdateDone is
    // set before the last Sync, which by that flag closes the window instead of showing progress.
    Window->RunError = error;
    Window->UpdateDone = true;
    Sync(QString());
    Window->CallbookUpdateRunning = false;
}

void TCallbookUpdateThread::Pause()
{
    // A cancel ends the pause early; the next QSO then records the resume point.
    QElapsedTimer t;
    t.start();
    // Sleeping in slices of at most 20 ms lets a cancel be noticed quickly. With a pause of 1000
    // ms and 990 ms gone, the last slice is 11 ms.
    while (t.elapsed() < TfrmDatabaseUpdate::PauseMs && !Window->CancelRequested)
        QThread::msleep(qMin<qint64>(20, TfrmDatabaseUpdate::PauseMs - t.elapsed() + 1));
}

// Reads the whole id list before any update, because UpdateQso reuses the same query object for
// its own statements.
QList<int> TCallbookUpdateThread::LoadIds()
{
    QList<int> ids;
    ids.reserve(1024);
    C->Query->Close();
    C->Query->SetSQL(Statement);
    C->Query->Open();
    // A negative StartId takes the whole set. Otherwise ids are skipped up to StartId, which is
    // itself included: from 5, 6, 7 with StartId 6 come 6 and 7. If the id does not occur, the
    // list stays empty.
    bool started = StartId < 0;
    while (!C->Query->Eof()) {
        const int id = C->Query->FieldByName(S("id_havrik_main"))->AsInteger();
        if (id == StartId)
            started = true;
        if (started) {
            if (ids.size() == ids.capacity())
                ids.reserve(ids.size() + 1024);
            ids << id;
        }
        C->Query->Next();
    }
    C->Query->Close();
    return ids;
}

bool TCallbookUpdateThread::UpdateQso(int id)
{
    TSQLQuery *q = C->Query.get();
    q->Close();
    q->SetSQL(dmSqlQso->QsosByIdsSql({id}));
    q->Open();
    // A QSO that can no longer be read is passed over without a lookup or a write.
    if (q->Eof()) {
        q->Close();
        return !Window->CancelRequested;
    }
    TCallbookUpdateRecord rec;
    auto text = [q](const char *name) { return q->FieldByName(QLatin1String(name))->AsString(); };
    rec.callsign = text("callsign");
    rec.name = text("name");
    rec.qth = text("qth");
    rec.qsl_via = text("qsl_via");
    rec.county = text("county");
    rec.award = text("award");
    rec.id = q->FieldByName(S("id_havrik_main"))->AsInteger();
    rec.state = text("state");
    rec.remarks = text("remarks");
    rec.loc = text("loc");
    rec.iota = text("iota");
    rec.waz = text("waz");
    rec.itu = text("itu");
    rec.dxcc_ref = text("dxcc_ref");
    q->Close();

    // Here the QSO's own name is set aside for the one this query finds. With no row the name
    // becomes empty, which lets MergeAnswer take the callbook's name. Fields(2) relies on the
    // column order of LastNameOfCallSql.
    if (UpdateNames) {
        q->SetSQL(dmSqlQso->LastNameOfCallSql(rec.callsign));
        q->Open();
        rec.name = q->Eof() ? QString() : q->Fields(2)->AsString();
        q->Close();
    }
    if (DebugLevel > 0)
        ConsoleWriteLine(S("----\ndbCall:   ") + rec.callsign + S("\ndbName:   ") + rec.name + S("\ndbQTH:    ") +
                         rec.qth + S("\ndbQSLVIA: ") + rec.qsl_via + S("\ndbAward:  ") + rec.award.trimmed() +
                         S("\nCounty:   \ndbCounty: ") + rec.county + S("\ndbState:  ") + rec.state +
                         S("\ndbRemQSO: ") + rec.remarks + S("\ndbGrid:   ") + rec.loc + S("\ndbIota:   ") + rec.iota);
    // This QSO has not been changed yet, so its id is the right place to resume. A cancel that
    // arrives during the lookup below lets the current QSO finish and takes effect at the next
    // one.
    if (Window->CancelRequested) {
        ConfigIni->WriteInteger(S("CallBook"), S("LastId"), rec.id);
        return false;
    }
    Sync(rec.callsign);

    TCallbookResult answer;
    QString lookupError;
    // A lookup error is only logged; the merge and the write still go ahead with whatever the
    // answer holds.
    dmUtils->LookupCallbook(dmUtils->GetBaseCall(rec.callsign), answer, lookupError);
    if (!lookupError.isEmpty())
        ConsoleWriteLine(lookupError);

    // The ZIP-code rules come between the IOTA and the name; they get the
    // QSO's own country prefix.
    TCallbookUpdateRecord merged = rec;
    TfrmDatabaseUpdate::MergeAnswer(merged, answer, IgnoreQrz, MoveToRemarks);
    if (!answer.Zip.isEmpty()) {
        const QString zipText = answer.Zip + u' ' + answer.Zip;
        using TRule = QString (TdmData::*)(const QString &, const QString &, QString &, TSQLQuery *);
        // The rules run in order and fill only empty targets. A callbook value therefore wins over
        // the rules, and an earlier rule over a later one for the same field.
        for (TRule rule : {&TdmData::LookupZipCode1, &TdmData::LookupZipCode2, &TdmData::LookupZipCode3}) {
            QString field;
            const QString value = (dmData->*rule)(zipText, rec.dxcc_ref, field, C->Query2.get());
            if (value.isEmpty())
                continue;
            // A field name outside these four gives null and the value is ignored. The comparison
            // is case-sensitive, so "QTH" must be in capitals.
            QString *target = field == QLatin1String("county") ? &merged.county
                              : field == QLatin1String("QTH")  ? &merged.qth
                              : field == QLatin1String("award") ? &merged.award
                              : field == QLatin1String("state") ? &merged.state
                                                                : nullptr;
            if (target && target->isEmpty())
                *target = value;
        }
        // MergeAnswer has already cut the fields, but a ZIP rule may since have added a longer
        // value.
        TfrmDatabaseUpdate::CutToColumns(merged);
    }
    const QString sql = dmSqlQso->UpdateCallbookFieldsSql(merged.name, merged.qth, merged.qsl_via, merged.county,
                                                          merged.award, merged.state, merged.remarks, merged.iota,
                                                          merged.waz, merged.itu, rec.id);
    if (DebugLevel > 0)
        ConsoleWriteLine(sql);
    q->SetSQL(sql);
    q->ExecSQL();
    // Commits this QSO at once, so a later error cannot undo it. The retaining form keeps the
    // transaction open for the next QSO, which does not start one itself.
    C->Transaction->CommitRetaining();
    return true;
}

// ---------------------------------------------------------------- merge

void TfrmDatabaseUpdate::MergeAnswer(TCallbookUpdateRecord &rec, const TCallbookResult &a, bool ignoreQrz,
                                     bool moveToRemarks)
{
    if (rec.qth.isEmpty())
        rec.qth = a.Qth;
    // The state goes in as the code USStateCode returns, and the county is put behind that code.
    // If the code is MA and the county Middlesex, the county field becomes "MA,Middlesex".
    if (rec.state.isEmpty() && !a.State.isEmpty()) {
        rec.state = dmUtils->USStateCode(a.State);
        if (rec.county.isEmpty() && !a.County.isEmpty())
            rec.county = rec.state + u',' + a.County;
    }
    // Covers a QSO that already had a state but no county. The prefix comes from the callbook's
    // state, not from the stored one.
    if (!rec.state.isEmpty() && rec.county.isEmpty() && !a.State.isEmpty() && !a.County.isEmpty())
        rec.county = dmUtils->USStateCode(a.State) + u',' + a.County;
    if (rec.iota.isEmpty() && dmUtils->IsIOTAValid(a.Iota))
        rec.iota = a.Iota;
    if (rec.name.isEmpty())
        rec.name = a.Name;
    // A manager that is a plain callsign goes to QSL via. Other text is appended to the remarks if
    // moveToRemarks allows it: "Nice signal" and "bureau only" give "Nice signal, bureau only".
    if (rec.qsl_via.isEmpty() && !ignoreQrz) {
        rec.remarks = rec.remarks.trimmed();
        const QString manager = dmUtils->ExtractQSLManager(a.QslVia).trimmed();
        if (dmUtils->IsSimpleCallsign(manager))
            rec.qsl_via = dmUtils->RemoveNonCallChars(manager);
        else if (!manager.isEmpty() && moveToRemarks)
            rec.remarks = rec.remarks.isEmpty() ? manager : rec.remarks + S(", ") + manager;
    }
    CutToColumns(rec);
    // An empty zone in the answer leaves the stored one in place.
    if (!a.Waz.isEmpty())
        rec.waz = a.Waz;
    if (!a.Itu.isEmpty())
        rec.itu = a.Itu;
}

// Keeps the start of each text, counted in QString characters: a name of 45 loses its last five.
// The IOTA and the two zones are not cut. The numbers must fit the table's columns.
void TfrmDatabaseUpdate::CutToColumns(TCallbookUpdateRecord &rec)
{
    rec.name = rec.name.left(40);
    rec.qth = rec.qth.left(60);
    rec.qsl_via = rec.qsl_via.left(30);
    rec.award = rec.award.left(50);
    rec.county = rec.county.left(30);
    rec.state = rec.state.left(4);
    rec.remarks = rec.remarks.left(200);
}

// ---------------------------------------------------------------- window

TfrmDatabaseUpdate::TfrmDatabaseUpdate(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDatabaseUpdate>())
{
    ui->setupUi(this);
    tmrQRZ = new QTimer(this);
    tmrQRZ->setObjectName(S("tmrQRZ"));
    tmrQRZ->setSingleShot(true);
    connect(tmrQRZ, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrQRZTimer(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCancelClick(); }); });
    CallbookUpdateRunning = false;
    Started = false;
}

TfrmDatabaseUpdate::~TfrmDatabaseUpdate()
{
    if (Worker) {
        CancelRequested = true;
        // The worker's last calls need the GUI thread; let them through.
        while (!Worker->wait(10))
            QCoreApplication::processEvents();
    }
    // Leaves the shared query closed and without SQL for its next user. Exceptions are swallowed
    // because none may leave a destructor.
    if (dmData && dmData->qCallBook) {
        try {
            dmData->qCallBook->Close();
            dmData->qCallBook->SetSQL(QString());
            if (dmData->trCallBook->Active())
                dmData->trCallBook->Rollback();
        } catch (...) {
        }
    }
}

void TfrmDatabaseUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// A selected or filtered set starts after the short delay. The whole log gets the longer
// ConfirmDelayMs with its QSO count shown, and ConfirmPending marks this time in which Cancel
// calls the whole update off.
void TfrmDatabaseUpdate::FormShow()
{
    UpdateDone = false;
    CancelRequested = false;
    ConfirmPending = false;
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    setWindowTitle(S("Updating data from ") + (dmUtils ? dmUtils->SelectedCallbook() : S("Zorvan")));
    tmrQRZ->setInterval(StartDelayMs);
    if (Selected) {
        ui->pnlQRZ->setText(S("Updating selected QSOs"));
    } else if (dmData->IsFilter) {
        ui->pnlQRZ->setText(S("Updating filtered QSOs"));
    } else {
        ui->pnlQRZ->setText(S("Really update ALL ") + QString::number(dmData->GetQSOCount()) + S(" QSOs?"));
        tmrQRZ->setInterval(ConfirmDelayMs);
        ConfirmPending = true;
    }
    tmrQRZ->start();
}

void TfrmDatabaseUpdate::tmrQRZTimer()
{
    tmrQRZ->stop();
    ConfirmPending = false;
    try {
        StartUpdate();
    } catch (...) {
        // The set could not be read: nothing started, the window closes.
        CallbookUpdateRunning = false;
        QDialog::reject();
        throw;
    }
    // StartUpdate returned without a worker, as when the resume point is missing, so the window
    // has to be closed here. With a worker running, SyncProgress closes it.
    if (!Started) {
        CallbookUpdateRunning = false;
        accept();
        dmData->RunWorkingWindow(0);
    }
}

// During the countdown nothing has started and the window closes immediately. Later only the flag
// is raised, and the worker stops when it next checks it.
void TfrmDatabaseUpdate::btnCancelClick()
{
    if (ConfirmPending) {
        tmrQRZ->stop();
        ConfirmPending = false;
        CallbookUpdateRunning = false;
        QDialog::reject();
        dmData->RunWorkingWindow(0);
        return;
    }
    CancelRequested = true;
}

void TfrmDatabaseUpdate::reject()
{
    // Esc and the title bar: Cancel; a running worker closes the window
    // itself once it has ended.
    if (Worker && CallbookUpdateRunning) {
        CancelRequested = true;
        return;
    }
    if (ConfirmPending) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

// The window must outlive the running worker, so closing becomes a cancel request. Otherwise
// QDialog::closeEvent leads to reject(), which also handles the countdown.
void TfrmDatabaseUpdate::closeEvent(QCloseEvent *event)
{
    if (Worker && CallbookUpdateRunning) {
        CancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDatabaseUpdate::StartUpdate()
{
    if (CallbookUpdateRunning)
        return;
    CallbookUpdateRunning = true;
    UpdateDone = false;
    CancelRequested = false;
    TSQLQuery *set = dmData->qCallBook;
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(set->SQL());
    // With Selected the caller must have opened the set already, as nothing here does it.
    if (!Selected) {
        if (dmData->trCallBook->Active())
            dmData->trCallBook->Rollback();
        dmData->trCallBook->StartTransaction();
        set->Open();
    }
    set->First();
    // Checks that the resume id is still in the set before a thread is started; the worker
    // searches for it again in its own result.
    if (StartId >= 0) {
        while (!set->Eof() && set->FieldByName(S("id_havrik_main"))->AsInteger() != StartId)
            set->Next();
        if (set->Eof()) {
            ui->pnlQRZ->setText(S("Previously canceled update breakpoint not found!"));
            ui->pnlQRZ->repaint();
            QElapsedTimer t;
            t.start();
            // Keeps handling events while the message stands, so the window still repaints and
            // responds. Returning with Started still false makes tmrQRZTimer close it.
            while (t.elapsed() < ConfirmDelayMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            CallbookUpdateRunning = false;
            return;
        }
    }
    Started = true;
    Worker = std::make_unique<TCallbookUpdateThread>(this);
    // The worker gets the SQL text and not the open dataset, since it runs the statement on a
    // connection of its own. The values must be set before start().
    Worker->Statement = set->SQL();
    Worker->StartId = StartId;
    Worker->UpdateNames = UpdateNames;
    Worker->start();
}

// Runs on the GUI thread while the worker waits inside Sync for it to return.
void TfrmDatabaseUpdate::SyncProgress(const QString &progressText)
{
    if (!UpdateDone) {
        ui->pnlQRZ->setText(S("Updating QSO with ") + progressText);
        ui->pnlQRZ->repaint();
        return;
    }
    CallbookUpdateRunning = false;
    // Closed once the worker's run has returned, so no call reaches a
    // freed window.
    QPointer<TfrmDatabaseUpdate> self(this);
    // Waiting for the thread right here would deadlock, because the worker resumes only after this
    // method returns. The zero timer moves the wait to the next pass of the event loop, and the
    // QPointer covers a window destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->Worker)
            self->Worker->wait();
        self->accept();
        RunGuarded(self, [] { dmData->RunWorkingWindow(0); });
    });
}
