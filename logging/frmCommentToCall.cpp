/*
 * Lets the user browse, add, change, delete and look up callsign notes through three modal
 * dialogs. The list window shows dmData->qComment through a TDataSetModel and keeps the selected
 * grid row and the query's current record in step. New, Edit, Delete and Search end in
 * RefreshNotes, which reopens the query in a fresh trComment transaction and selects a row again.
 * The query and its transaction are shared through dmData, so the window closes both when it
 * finishes and again in its destructor.
 */
#include "logging/frmCommentToCall.h"

#include "ui_frmCommentToCall.h"
#include "ui_frmFindCommentToCall.h"
#include "ui_frmNewCommentToCall.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "logging/EnterKeyFilter.h"
#include "logging/UpperCaseValidator.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// Keeps a dialog in its global while it lives.
template <typename T> struct THeldIn
{
    // The global is set to null at the end, not to its former value, so only one window per global
    // may be held at a time.
    THeldIn(T *&global, T *window) : Global(global) { Global = window; }
    ~THeldIn() { Global = nullptr; }
    T *&Global;
};

} // namespace

// ---- Note dialog ----

TfrmNewCommentToCall::TfrmNewCommentToCall(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmNewCommentToCall>())
{
    ui->setupUi(this);
    // The edit is the validator's parent argument; setValidator itself takes no ownership.
    ui->edtCallsign->setValidator(new TUpperCaseValidator(ui->edtCallsign));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the generated Ui class is complete; the unique_ptr in the header only sees a
// forward declaration and could not delete it.
TfrmNewCommentToCall::~TfrmNewCommentToCall() = default;

QLineEdit *TfrmNewCommentToCall::edtCallsign() const { return ui->edtCallsign; }
QPlainTextEdit *TfrmNewCommentToCall::mNote() const { return ui->mNote; }
QPushButton *TfrmNewCommentToCall::btnOK() const { return ui->btnOK; }

void TfrmNewCommentToCall::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Skipping them runs the setup only when the program shows the dialog.
    if (!event->spontaneous())
        RunGuarded(this, [this] { dmUtils->ApplyFontSettings(this); });
}

// Each failed check reports, puts the focus on the field concerned and leaves the dialog open;
// accept() is reached only when they all pass. The dialog saves nothing itself: the caller reads
// the fields after Accepted.
void TfrmNewCommentToCall::btnOKClick()
{
    const QString call = ui->edtCallsign->text();
    if (call.isEmpty()) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Please enter a callsign"), mtError, mbOK, this);
        ui->edtCallsign->setFocus();
        return;
    }
    // A disabled callsign field means an existing note is being edited. Its callsign is bound to
    // have a note already, so the duplicate check applies to new notes only.
    if (ui->edtCallsign->isEnabled() && dmSqlUserData->NoteExists(call)) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Note to this callsign already exists"), mtError, mbOK,
                   this);
        ui->edtCallsign->setFocus();
        return;
    }
    if (ui->mNote->toPlainText().isEmpty()) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Please enter a note"), mtError, mbOK, this);
        ui->mNote->setFocus();
        return;
    }
    accept();
}

// ---- Search dialog ----

TfrmFindCommentToCall::TfrmFindCommentToCall(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmFindCommentToCall>())
{
    ui->setupUi(this);
    ui->edtCallsign->setValidator(new TUpperCaseValidator(ui->edtCallsign));
    // Enter clicks the button instead of calling accept() directly, so key and mouse take the same
    // path.
    new TEnterKeyFilter(ui->edtCallsign, [this] { ui->btnSearch->click(); });
    connect(ui->btnSearch, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFindCommentToCall::~TfrmFindCommentToCall() = default;

QLineEdit *TfrmFindCommentToCall::edtCallsign() const { return ui->edtCallsign; }
QPushButton *TfrmFindCommentToCall::btnSearch() const { return ui->btnSearch; }

void TfrmFindCommentToCall::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { dmUtils->ApplyFontSettings(this); });
}

// ---- List ----

TfrmCommentToCall::TfrmCommentToCall(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmCommentToCall>())
{
    ui->setupUi(this);
    // Adding the actions to the window itself lets their shortcuts work here, whether or not a
    // menu or toolbar shows them.
    addAction(ui->acNew);
    addAction(ui->acEdit);
    addAction(ui->acDelete);
    addAction(ui->acSearch);
    // Turns a member function into a slot run through RunGuarded, so the four actions share one
    // form of error handling.
    auto guard = [this](void (TfrmCommentToCall::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->acNew, &QAction::triggered, this, guard(&TfrmCommentToCall::acNewExecute));
    connect(ui->acEdit, &QAction::triggered, this, guard(&TfrmCommentToCall::acEditExecute));
    connect(ui->acDelete, &QAction::triggered, this, guard(&TfrmCommentToCall::acDeleteExecute));
    connect(ui->acSearch, &QAction::triggered, this, guard(&TfrmCommentToCall::acSearchExecute));
    // Buttons and the double click trigger the actions rather than the handlers, so an action
    // stays the single entry to its command.
    connect(ui->btnNew, &QPushButton::clicked, ui->acNew, &QAction::trigger);
    connect(ui->btnEdit, &QPushButton::clicked, ui->acEdit, &QAction::trigger);
    connect(ui->btnDelete, &QPushButton::clicked, ui->acDelete, &QAction::trigger);
    connect(ui->btnFind, &QPushButton::clicked, ui->acSearch, &QAction::trigger);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->dbgrdComment, &QTableView::doubleClicked, ui->acEdit, &QAction::trigger);
    auto *model = new TDataSetModel(this);
    model->SetDataSet(dmData->qComment);
    ui->dbgrdComment->setModel(model);
    // The connection must follow setModel(), because the view gets a new selection model there and
    // a connection to the earlier one would be lost.
    connect(ui->dbgrdComment->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex &current) {
                // Grid rows count from 0 and record numbers from 1, so row 4 is record 5.
                // Comparing first avoids moving a query that already stands on the record.
                TSQLQuery *q = dmData->qComment;
                if (current.isValid() && q->Active() && q->RecNo() != current.row() + 1)
                    q->SetRecNo(current.row() + 1);
            });
    connect(ui->dbgrdComment->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { RunGuarded(this, [this] { dmUtils->SaveForm(this); }); });
}

// Covers a window destroyed without passing through done(). After done() the transaction is no
// longer active and the rollback is skipped.
TfrmCommentToCall::~TfrmCommentToCall()
{
    dmData->qComment->Close();
    if (dmData->trComment->Active())
        dmData->trComment->Rollback();
}

QTableView *TfrmCommentToCall::dbgrdComment() const { return ui->dbgrdComment; }

void TfrmCommentToCall::Run(QWidget *owner)
{
    TfrmCommentToCall window(owner);
    // Declared after the window and therefore destroyed before it, so the global never points to a
    // destroyed dialog.
    const THeldIn<TfrmCommentToCall> held(frmCommentToCall, &window);
    window.exec();
}

void TfrmCommentToCall::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmCommentToCall::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    dmUtils->LoadForm(this);
    RefreshNotes();
}

// Accept, reject and the title bar's close all end here in QDialog. The placement is stored while
// the window is still open, and the query is closed before its transaction is rolled back.
void TfrmCommentToCall::done(int result)
{
    RunGuarded(this, [this] {
        dmUtils->StoreWindowPlacement(this);
        dmData->qComment->Close();
        if (dmData->trComment->Active())
            dmData->trComment->Rollback();
    });
    QDialog::done(result);
}

// Rolling back the old transaction and starting a new one lets the list show what was saved or
// deleted since the last open. The query has to be closed before its transaction ends and before
// its SQL is replaced.
void TfrmCommentToCall::RefreshNotes(const QString &callsign)
{
    TSQLQuery *q = dmData->qComment;
    q->Close();
    if (dmData->trComment->Active())
        dmData->trComment->Rollback();
    q->SetSQL(dmSqlUserData->SqlListNotes());
    dmData->trComment->StartTransaction();
    q->Open();
    // Column 0 is hidden but still needed: acDeleteExecute passes its value to DeleteNote.
    ui->dbgrdComment->setColumnHidden(0, true);
    if (!callsign.isEmpty() && !q->IsEmpty()) {
        // Signals of the query are held back during the scan, so its listeners do not follow each
        // step. SelectGridRow brings the grid into line afterwards.
        const QSignalBlocker hold(q);
        q->First();
        // The comparison is exact and case-sensitive. With notes for A1A, B1B and C1C, a search
        // for B1 runs to the end and settles on C1C.
        while (!q->Eof() && q->FieldByName(QStringLiteral("callsign"))->AsString() != callsign)
            q->Next();
        if (q->Eof())
            q->Last();
    }
    SelectGridRow();
    dmUtils->LoadForm(this);
    // FindField returns null for a column that is not there, so a missing one is passed over. The
    // header is repainted below to show the new labels.
    if (TField *f = q->FindField(QStringLiteral("callsign")))
        f->SetDisplayLabel(QStringLiteral("Callsign"));
    if (TField *f = q->FindField(QStringLiteral("longremarks")))
        f->SetDisplayLabel(QStringLiteral("Note"));
    ui->dbgrdComment->horizontalHeader()->viewport()->update();
}

// Moves the grid to the query's current record; the opposite direction is handled by the
// currentRowChanged connection.
void TfrmCommentToCall::SelectGridRow()
{
    TSQLQuery *q = dmData->qComment;
    QTableView *grid = ui->dbgrdComment;
    if (!q->Active() || q->RecNo() < 1)
        return;
    const qint64 recNo = q->RecNo();
    // The model loads rows in portions. For record 300 with 100 rows loaded, it fetches until 300
    // are there or none are left, then selects row 299.
    while (grid->model()->rowCount() < recNo && grid->model()->canFetchMore(QModelIndex()))
        grid->model()->fetchMore(QModelIndex());
    if (recNo - 1 < grid->model()->rowCount())
        grid->selectRow(int(recNo - 1));
    // Fetching or selecting may have moved the query, so the record number remembered above is put
    // back.
    if (q->RecNo() != recNo)
        q->SetRecNo(recNo);
}

bool TfrmCommentToCall::HasNotes() const
{
    return dmData->qComment->Active() && !dmData->qComment->IsEmpty();
}

// Needs an open query with a current record; the callers ask HasNotes() first.
QString TfrmCommentToCall::CurrentCallsign() const
{
    return dmData->qComment->FieldByName(QStringLiteral("callsign"))->AsString();
}

namespace {
// The global is set on both routes, so a substitute put into RunNoteDialog meets the same state as
// a real modal run.
int ExecNote(TfrmNewCommentToCall &dialog)
{
    const THeldIn<TfrmNewCommentToCall> held(frmNewCommentToCall, &dialog);
    return TfrmCommentToCall::RunNoteDialog ? TfrmCommentToCall::RunNoteDialog(dialog) : dialog.exec();
}
} // namespace

void TfrmCommentToCall::acNewExecute()
{
    TfrmNewCommentToCall dialog(this);
    if (ExecNote(dialog) != QDialog::Accepted)
        return;
    const QString call = dialog.edtCallsign()->text();
    dmSqlUserData->SaveCallsignNote(call, dialog.mNote()->toPlainText());
    RefreshNotes(call);
}

void TfrmCommentToCall::acEditExecute()
{
    // With nothing to edit, Edit behaves like New.
    if (!HasNotes()) {
        acNewExecute();
        return;
    }
    const QString call = CurrentCallsign();
    TfrmNewCommentToCall dialog(this);
    dialog.setWindowTitle(QStringLiteral("Change note to ") + call);
    dialog.edtCallsign()->setText(call);
    // Locks the key of the note and also makes btnOKClick skip its check for an existing note.
    dialog.edtCallsign()->setEnabled(false);
    dialog.mNote()->setPlainText(dmData->qComment->FieldByName(QStringLiteral("longremarks"))->AsString());
    if (ExecNote(dialog) != QDialog::Accepted)
        return;
    dmSqlUserData->SaveCallsignNote(call, dialog.mNote()->toPlainText());
    RefreshNotes(call);
}

void TfrmCommentToCall::acDeleteExecute()
{
    if (!HasNotes())
        return;
    if (MessageDlg(QStringLiteral("Question"), QStringLiteral("Do you really want to delete this note?"),
                   mtConfirmation, mbYesNo, this) != mrYes)
        return;
    // Fields(0) belongs to the query's current record, which follows the selected grid row.
    dmSqlUserData->DeleteNote(dmData->qComment->Fields(0)->AsInteger());
    RefreshNotes();
}

void TfrmCommentToCall::acSearchExecute()
{
    TfrmFindCommentToCall dialog(this);
    // The inner block clears the global as soon as the dialog has ended, before the list is
    // refreshed or a message appears. The dialog object itself lives on, since its text is still
    // read.
    int result = 0;
    {
        const THeldIn<TfrmFindCommentToCall> held(frmFindCommentToCall, &dialog);
        result = RunFindDialog ? RunFindDialog(dialog) : dialog.exec();
    }
    if (result != QDialog::Accepted)
        return;
    const QString call = dialog.edtCallsign()->text();
    RefreshNotes(call);
    // RefreshNotes falls back to another row when there is no match, so success is judged by
    // comparing the callsign it landed on. An empty list counts as not found, and so does an empty
    // search text unless the first note has an empty callsign.
    if (!HasNotes() || CurrentCallsign() != call)
        MessageDlg(QStringLiteral("Info"), QStringLiteral("Callsign not found"), mtInformation, mbOK, this);
}
