/*
 * Handles the log window's commands on QSOs: entry, edit, view, delete, row selection, QSL marks,
 * online log uploads, filters and group edit. ConnectQsoCommands ties the menu actions to the
 * handlers, each run through RunGuarded. Commands on existing QSOs read the current record of the
 * shared list query, so a selection is worked through by moving that query row by row. Deleting
 * and marking selected QSOs note the row numbers first, change the data, then close the list and
 * pass an id to RunWorkingWindow. Row numbers and the current record therefore hold only until
 * that Close.
 */
#include "logging/frmMain.h"

#include "ui_frmMain.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "data/SqlCursor.h"
#include "data/dmSqlQso.h"
#include "logging/frmFilter.h"
#include "logging/frmGroupEdit.h"
#include "logging/frmNewQSO.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"
#include "qsl/frmLogUploadStatus.h"
#include "spots/RbnLogCache.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace {

// The grid does not follow each step while rows are walked.
class TListFrozen
{
public:
    // The destructor switches updates back on, so the grid repaints again even when a step in
    // between throws. The flag is not counted: an inner instance would end the freeze of an outer
    // one.
    explicit TListFrozen(TfrmMain *window) : Window(window) { Window->Form()->dbgrdMain->setUpdatesEnabled(false); }
    ~TListFrozen() { Window->Form()->dbgrdMain->setUpdatesEnabled(true); }

private:
    // Not owned; the window must outlive this object.
    TfrmMain *Window;
};

// The UTC date, which near midnight can differ from the local calendar date.
QString Today() { return dmUtils->IsoDateText(dmUtils->GetUtcDateTime().date()); }

} // namespace

void TfrmMain::ConnectQsoCommands()
{
    // The handler is captured by value because the connection outlives this function. Passing the
    // window as context ends the connection when the window is destroyed.
    auto guarded = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->acNewQSO, [this] { acNewQSOExecute(); });
    guarded(ui->acEditQSO, [this] { acEditQSOExecute(); });
    guarded(ui->acView, [this] { acViewExecute(); });
    guarded(ui->acDeleteQSO, [this] { acDeleteQSOExecute(); });
    guarded(ui->acSelRecord, [this] { acSelRecordExecute(); });
    guarded(ui->acUnselRecord, [this] { acUnselRecordExecute(); });
    guarded(ui->acSelAll, [this] { acSelAllExecute(); });
    guarded(ui->acUnselAll, [this] { acUnselAllExecute(); });
    guarded(ui->acQSL_S, [this] { acQSL_SExecute(); });
    guarded(ui->acQSL_R, [this] { acQSL_RExecute(); });
    // Each action hands its code to MarkQslSentSelected for all chosen rows. The plain "B" is not
    // in the table; it can come from acQSL_SExecute.
    const std::pair<QAction *, const char *> codes[] = {
        {ui->mnuDirect, "D"},   {ui->mnuEQSL, "E"},   {ui->mnuManager, "M"}, {ui->mnuDoNotSend, "N"},
        {ui->mnuManagerDirect, "MD"}, {ui->mnuMB, "MB"}, {ui->mnuCE, "CE"}, {ui->mnuOR, "OR"},
        {ui->mnuOQRS, "OQRS"},  {ui->mnuSB, "SB"},    {ui->mnuSD, "SD"},     {ui->mnuSE, "SE"},
        {ui->mnuSM, "SM"},      {ui->mnuSMD, "SMD"},  {ui->mnuSMB, "SMB"},   {ui->mnuSCE, "SCE"}};
    for (const auto &[action, code] : codes) {
        // The lambda captures this named copy, since a structured binding cannot be captured
        // directly before C++20.
        const QString mark = QLatin1String(code);
        guarded(action, [this, mark] { MarkQslSentSelected(mark); });
    }
    guarded(ui->acMarkAlleQSL, [this] { acMarkAlleQSLExecute(); });
    guarded(ui->acUploadAllToLoTW, [this] { acUploadAllToLoTWExecute(); });
    // This array, marks and services run in parallel and must keep the same order. The index is
    // also the service number given to the uploader: 1 stands for acUploadToClubLog,
    // acMarkAllClubLog and "ClubLog".
    const QAction *uploads[] = {ui->acUploadToZorvan, ui->acUploadToClubLog, ui->acUploadToHrdLog,
                                ui->acUploadToUDPLog};
    QAction *marks[] = {ui->acMarkAllZorvan, ui->acMarkAllClubLog, ui->acMarkAllHrdLog, ui->acMarkAllUDPLog};
    static const char *const services[] = {"Zorvan", "ClubLog", "HRDLog", "UDPLog"};
    for (int i = 0; i < 4; ++i) {
        guarded(const_cast<QAction *>(uploads[i]), [this, i] { UploadToOnlineLog(i); });
        const QString service = QLatin1String(services[i]);
        guarded(marks[i], [this, service] { MarkAllUploaded(service); });
    }
    guarded(ui->acMarkAll, [this] { acMarkAllExecute(); });
    // The QSO window is looked up when the action fires, not when it is connected, so it may be
    // created later.
    guarded(ui->acUploadToAll, [] {
        if (frmNewQSO)
            frmNewQSO->acUploadToAllExecute();
    });
    guarded(ui->MenuItem107, [this] { MenuItem107Click(); });
    guarded(ui->acCreateFilter, [this] { RunFilter(false, false); });
    guarded(ui->acCreateLoadFilter, [this] { RunFilter(true, false); });
    guarded(ui->acCreateContestFilter, [this] { RunFilter(false, true); });
    guarded(ui->acGroupEdit, [this] { acGroupEditExecute(); });
}

// Handlers call this before they read fields of the current record. The tests run left to right,
// so a null or inactive query is never asked whether it is empty.
bool TfrmMain::ListHasRows() const
{
    TSQLQuery *list = List();
    return LogOpen() && list && list->Active() && !list->IsEmpty();
}

// True means the caller must stop; the user has already been told why.
bool TfrmMain::RemoteModeBlocks()
{
    if (!frmNewQSO || !frmNewQSO->RemoteModeActive)
        return false;
    MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Log is in remote mode, please disable it."), mtInformation,
               mbOK, this);
    return true;
}

// Returns zero-based grid rows, not QSO ids, so they lose their meaning once the list is reopened.
// The selection model counts a row only when all its columns are selected, and promises no sorted
// order.
QList<int> TfrmMain::SelectedRowList() const
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = ui->dbgrdMain->selectionModel())
        for (const QModelIndex &index : selection->selectedRows())
            rows << index.row();
    return rows;
}

// Grid rows count from 0 and records from 1, so row 0 is record 1.
void TfrmMain::MoveToRow(int row)
{
    List()->SetRecNo(row + 1);
}

// Unlike TListFrozen, nothing restores the updates here; a caller that passes false must pass true
// later.
void TfrmMain::SetListControlsEnabled(bool on)
{
    ui->dbgrdMain->setUpdatesEnabled(on);
}

// ---------------------------------------------------------------- new, edit, view

void TfrmMain::acNewQSOExecute()
{
    if (!frmNewQSO)
        return;
    frmNewQSO->setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
    frmNewQSO->SetNewQSOMode();
    frmNewQSO->show();
    frmNewQSO->raise();
    frmNewQSO->activateWindow();
    frmNewQSO->ClearForm();
}

void TfrmMain::acEditQSOExecute()
{
    if (!ListHasRows() || !frmNewQSO)
        return;
    if (RemoteModeBlocks())
        return;
    // Several selected rows go to the group editor through its action, so that command runs in its
    // own guarded handler, and not at all while the action is disabled.
    if (SelectedCount() > 1) {
        ui->acGroupEdit->trigger();
        return;
    }
    frmNewQSO->setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("Edit QSO")));
    // The form is emptied before the mode is set, and the QSO is loaded last, when EditMode is
    // true and ViewMode false.
    frmNewQSO->ClearForm();
    frmNewQSO->EditMode = true;
    frmNewQSO->BringToFrontPending = true;
    frmNewQSO->show();
    frmNewQSO->raise();
    frmNewQSO->ViewMode = false;
    frmNewQSO->SetEditMode();
    frmNewQSO->LoadQSOForEdit();
}

void TfrmMain::acViewExecute()
{
    if (!ListHasRows() || !frmNewQSO)
        return;
    if (RemoteModeBlocks())
        return;
    frmNewQSO->ClearForm();
    // Viewing shares LoadQSOForEdit with editing. Both flags must be settled before that call:
    // ViewMode true, EditMode false.
    frmNewQSO->ViewMode = true;
    frmNewQSO->setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("View QSO")));
    frmNewQSO->BringToFrontPending = true;
    frmNewQSO->show();
    frmNewQSO->raise();
    frmNewQSO->EditMode = false;
    frmNewQSO->LoadQSOForEdit();
}

// ---------------------------------------------------------------- delete

void TfrmMain::DeleteOneQso(int Id)
{
    // The delete comes first, so the cache is invalidated only if it did not throw. The cache is
    // optional.
    dmSqlQso->DeleteQso(Id);
    if (dmData->RbnLogCache)
        dmData->RbnLogCache->InvalidateNonMembers();
}

void TfrmMain::acDeleteQSOExecute()
{
    if (!ListHasRows())
        return;
    const QList<int> rows = SelectedRowList();
    const bool several = SelectedCount() > 1;
    const QString question = several ? QStringLiteral("Do you really want to delete selected QSOs?")
                                     : QStringLiteral("Do you really want to delete this QSO?");
    if (MessageDlg(QStringLiteral("Question ..."), question, mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
        return;
    TSQLQuery *list = List();
    // Stays 0 after a selection is deleted; only a single delete looks up a neighbour to return
    // to.
    int returnTo = 0;
    if (several) {
        {
            TListFrozen frozen(this);
            // The row numbers were read before the first delete, so the list must not be reopened
            // inside this loop. It is closed only after the last one.
            for (int row : rows) {
                MoveToRow(row);
                DeleteOneQso(list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger());
            }
        }
        acUnselAllExecute();
    } else {
        {
            TListFrozen frozen(this);
            const int id = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
            list->Next();
            // An unchanged id after Next means the cursor was already on the last row, so the
            // previous row is used instead. With ids 30, 20, 10, deleting 20 returns to 10, while
            // deleting 10 returns to 20. Either way the cursor is moved back afterwards.
            if (list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger() == id) {
                list->Prior();
                returnTo = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
                list->Next();
            } else {
                returnTo = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
                list->Prior();
            }
            DeleteOneQso(id);
        }
        if (frmNewQSO)
            frmNewQSO->StartUploadAllTimer();
    }
    // The neighbour's id was saved above because the closed list can no longer supply it.
    list->Close();
    dmData->RunWorkingWindow(returnTo);
    RefreshAll();
}

// ---------------------------------------------------------------- selection

void TfrmMain::acSelRecordExecute()
{
    // The Rows flag widens the current cell to its whole row; SelectedRowList would not report a
    // partly selected one. Other selected rows stay selected.
    const QModelIndex current = ui->dbgrdMain->currentIndex();
    if (current.isValid())
        ui->dbgrdMain->selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ShowSelectedCount();
}

void TfrmMain::acUnselRecordExecute()
{
    const QModelIndex current = ui->dbgrdMain->currentIndex();
    QItemSelectionModel *selection = ui->dbgrdMain->selectionModel();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        selection->select(current, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ShowSelectedCount();
}

void TfrmMain::acUnselAllExecute()
{
    if (QItemSelectionModel *selection = ui->dbgrdMain->selectionModel())
        selection->clearSelection();
    ShowSelectedCount();
}

void TfrmMain::acSelAllExecute()
{
    const QString question = QStringLiteral("Do you really want to select all records\n\rnow in buffer (Max 500)?");
    if (MessageDlg(QStringLiteral("Question ..."), question, mtCustom, mbYes | mbNo, this) != mrYes)
        return;
    QItemSelectionModel *selection = ui->dbgrdMain->selectionModel();
    selection->clearSelection();
    TSQLQuery *list = List();
    if (ListHasRows()) {
        TListFrozen frozen(this);
        // Fetching precedes rowCount below, so rows it adds fall inside the selected range.
        list->FetchMore(-1);
        list->First();
        const QAbstractItemModel *model = ui->dbgrdMain->model();
        const int rows = model->rowCount();
        if (rows > 0)
            selection->select(QItemSelection(model->index(0, 0), model->index(rows - 1, model->columnCount() - 1)),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ShowSelectedCount();
}

// ---------------------------------------------------------------- QSL marks

void TfrmMain::MarkOneQslSent(const QString &Code)
{
    // Works on the list's current record, so the caller must position it first. The mark stored
    // depends on Code and on this record's qsl_s and qsl_via, so one command can store different
    // marks across a selection.
    TSQLQuery *list = List();
    const int id = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
    const QString cur = list->FieldByName(QStringLiteral("qsl_s"))->AsString();
    const QString via = list->FieldByName(QStringLiteral("qsl_via"))->AsString();
    QString mark = Code;
    if (cur.isEmpty()) {
        // With no mark yet, "SB" becomes "SMB" when qsl_via is filled, unless it contains "home"
        // in any letter case. Other codes are stored unchanged.
        if (!via.isEmpty() && Code == QLatin1String("SB") && !via.toUpper().contains(QLatin1String("HOME")))
            mark = QStringLiteral("SMB");
    } else {
        // "B" on a mark starting with S drops that letter, so "SD" becomes "D". The next test runs
        // afterwards and takes precedence: with qsl_via filled, the result is "MB".
        if (Code == QLatin1String("B") && cur.startsWith(QLatin1Char('S')))
            mark = cur.mid(1);
        if (Code == QLatin1String("B") && !via.isEmpty())
            mark = QStringLiteral("MB");
    }
    dmSqlQsl->MarkQslSent(mark, Today(), id);
}

// Runs marks over the selected rows (or the current one) as one command,
// kept out of the change journal when the option says so; a failure is
// rolled back and reported. The last marked id.
static int RunQslMarks(TfrmMain *window, const QList<int> &rows, bool useSelection,
                       const std::function<void()> &markCurrent)
{
    // The scope lasts until the function returns, so it covers the commit and the rollback too.
    // Without dmLogUpload the marks are journalled as usual.
    const TJournalSkipScope skip(dmSqlQsl, dmLogUpload && dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreQSL")));
    TSQLQuery *list = dmData->qHAVRIK;
    int last = 0;
    try {
        // Without useSelection the rows are ignored and the list's current record is marked where
        // it stands.
        if (!useSelection) {
            last = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
            markCurrent();
        } else {
            for (int row : rows) {
                list->SetRecNo(row + 1);
                last = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
                markCurrent();
            }
        }
        // One commit covers all rows: if the third mark fails, the first two are rolled back with
        // it.
        dmSqlQsl->CommitCommand();
    } catch (const std::exception &error) {
        // A failing rollback is swallowed so that the first error still reaches the user.
        try {
            dmSqlQsl->RollbackCommand();
        } catch (...) {
        }
        ShowExceptionMessage(error, window);
        // Callers turn this into 0 with qMax before passing it to RunWorkingWindow.
        return -1;
    }
    return last;
}

void TfrmMain::MarkQslSentSelected(const QString &Code)
{
    if (!ListHasRows())
        return;
    const QList<int> rows = SelectedRowList();
    // With none or one row selected, the current record is marked instead.
    const int last = RunQslMarks(this, rows, rows.size() > 1, [this, Code] { MarkOneQslSent(Code); });
    List()->Close();
    acUnselAllExecute();
    dmData->RunWorkingWindow(qMax(last, 0));
}

void TfrmMain::acQSL_SExecute()
{
    if (!ListHasRows())
        return;
    // The current QSO decides the code for the whole selection: "SMD" gives "MD", while an empty
    // mark gives "B". MarkOneQslSent may still adapt a "B" for each row.
    const QString cur = List()->FieldByName(QStringLiteral("qsl_s"))->AsString();
    MarkQslSentSelected(cur.startsWith(QLatin1Char('S')) ? cur.mid(1) : QStringLiteral("B"));
}

void TfrmMain::MarkOneQslReceived()
{
    dmSqlQsl->MarkQslReceived(Today(), List()->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger());
}

void TfrmMain::acQSL_RExecute()
{
    if (!ListHasRows())
        return;
    const QList<int> rows = SelectedRowList();
    // Received marks share the commit and rollback of RunQslMarks, but need no code, only the date
    // and id.
    const int last = RunQslMarks(this, rows, rows.size() >= 2, [this] { MarkOneQslReceived(); });
    List()->Close();
    dmData->RunWorkingWindow(qMax(last, 0));
    acUnselAllExecute();
    RefreshCounters();
}

void TfrmMain::acMarkAlleQSLExecute()
{
    if (MessageDlg(QStringLiteral("Question ..."),
                   QStringLiteral("Do you really want to mark all QSO as uploaded to eQSL?"), mtConfirmation,
                   mbYes | mbNo, this) != mrYes)
        return;
    // This does not go through RunQslMarks, so an exception here goes up to the guarded handler.
    dmSqlQsl->MarkAllEqslSent(dmUtils->DashedDateText(QDate::currentDate()));
    acRefreshExecute();
}

void TfrmMain::acUploadAllToLoTWExecute()
{
    if (MessageDlg(QStringLiteral("Question ..."),
                   QStringLiteral("Do you really want to mark all QSO as uploaded to LoTW?"), mtConfirmation,
                   mbYes | mbNo, this) != mrYes)
        return;
    // Starts no upload: it only sets the sent marks, with the local date.
    dmSqlQsl->MarkAllLoTWSent(dmUtils->DashedDateText(QDate::currentDate()));
    acRefreshExecute();
}

// ---------------------------------------------------------------- online logs

namespace {

// The upload window's own answer (it tells the user); without the window,
// the QSO window's link.
bool UploadRunning()
{
    if (frmLogUploadStatus)
        return frmLogUploadStatus->ThreadRunning();
    // The link may be unset, and then no upload counts as running.
    return TfrmNewQSO::OnlineLogUploadRunning && TfrmNewQSO::OnlineLogUploadRunning();
}

} // namespace

// Service is the index 0 to 3 from the tables in ConnectQsoCommands. The upload window takes
// precedence over the QSO window's link; with neither, the user gets a message.
void TfrmMain::UploadToOnlineLog(int Service)
{
    if (frmLogUploadStatus)
        frmLogUploadStatus->UploadDataToOnlineLog(Service, false);
    else if (TfrmNewQSO::StartOnlineLogUpload)
        TfrmNewQSO::StartOnlineLogUpload(Service, false);
    else
        ::ShowNotAvailable(QStringLiteral("Upload all changes"), this);
}

void TfrmMain::MarkAllUploaded(const QString &Service)
{
    // Marks are not touched while an upload is running.
    if (UploadRunning())
        return;
    dmLogUpload->MarkAsUploaded(Service);
}

void TfrmMain::acMarkAllExecute()
{
    if (UploadRunning())
        return;
    dmLogUpload->MarkAllAsUploaded();
    MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Done, now all QSO are marked as uploaded."), mtInformation,
               mbOK, this);
}

void TfrmMain::MenuItem107Click()
{
    // A key missing from the OnlineLog section counts as off.
    auto on = [](const char *key) { return ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QLatin1String(key), false); };
    if (!on("ZoUP") && !on("ClUP") && !on("HrUP") && !on("UdUP")) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("You do not have any log uploads enabled!"),
                   mtInformation, mbOK, this);
        return;
    }
    const QString risk = QStringLiteral("Removing ALL upload triggers MAY GIVE UNEXPECTED RESULTS\r\n"
                                        "if you use MORE THAN ONE ONLINE LOG\r\n\r\n");
    // These four keys change only the wording of the question; the removal itself is the same in
    // both cases.
    const QString question =
        on("ZoUpOnline") || on("ClUpOnline") || on("HrUpOnline") || on("UdUpOnline")
            ? risk + QStringLiteral("Are you sure you want to remove ALL upload triggers?")
            : QStringLiteral("You do not have any immediately uploads active\r\n\r\n") + risk +
                  QStringLiteral("Are you SURE you want to remove ALL upload triggers?");
    if (MessageDlg(QStringLiteral("Question ..."), question, mtConfirmation, mbYes | mbNo, this) != mrYes)
        return;
    // Support is taken down and set up again at once, so this order matters.
    dmLogUpload->DisableOnlineLogSupport();
    dmLogUpload->EnableOnlineLogSupport(true);
    MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Triggers removed"), mtInformation, mbOK, this);
}

// ---------------------------------------------------------------- filter

void TfrmMain::RunFilter(bool LoadFromFile, bool Contest)
{
    // The distance display is cleared before any dialog opens, so it stays cleared even if the
    // user cancels.
    ui->lblDist->clear();
    ui->lblDistance->setVisible(false);
    if (Contest) {
        QString contest;
        // RunContestFilter is a replaceable link and may be unset; calling it empty would throw.
        if (!RunContestFilter) {
            ::ShowNotAvailable(ui->acCreateContestFilter->text(), this);
            return;
        }
        if (RunContestFilter(this, contest)) {
            // The contest window reopens the list itself; its condition is
            // recorded so that readers see the list shown.
            dmData->SetFilterParts(QStringLiteral("`contestname` = ") + QuoteSqlString(contest), QString(),
                                   QString());
            dmData->FilterSql = dmSqlQso->ContestQsosSql(contest);
            ApplyFilter();
        }
        return;
    }
    TfrmFilter dialog(this);
    dialog.LoadAndApply = LoadFromFile;
    // Accepting the dialog with an empty FilterSql leaves the filter state as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.FilterSql.isEmpty())
        ApplyFilter();
}

void TfrmMain::ApplyFilter()
{
    // No SQL is passed in: callers must have the filter in place before this sets the flag and
    // refreshes the window.
    dmData->IsFilter = true;
    SetStatusPanelText(2, QStringLiteral("Filter is ACTIVE!"));
    RefreshCounters();
    SetupGridColumns();
}

// ---------------------------------------------------------------- group edit

void TfrmMain::acGroupEditExecute()
{
    // acEditQSOExecute triggers this command only with two or more rows selected, so from there
    // SelectedOnly is true; from the menu it may be false.
    TfrmGroupEdit dialog(this);
    // The grid always highlights the current row: a selection is two or more.
    dialog.SelectedOnly = SelectedCount() > 1;
    dialog.exec();
}
