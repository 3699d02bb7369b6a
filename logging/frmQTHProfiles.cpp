/*
 * Shows the QTH profiles in a modal list and edits them in a second dialog. The list works on the
 * shared query dmData->qProfiles, and grid row and query record are kept in step in both
 * directions. New and Edit fill the edit dialog, which checks its entries before it accepts; the
 * list then stores them and calls RefreshProfiles to reopen the query on the changed row. In
 * selection mode the caller gets the number of the current record. The query is closed when the
 * list is destroyed, so results must be read before that.
 */
#include "logging/frmQTHProfiles.h"

#include "ui_frmNewQTHProfile.h"
#include "ui_frmQTHProfiles.h"

#include "core/dmUtils.h"
#include "data/QthProfiles.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "logging/UpperCaseValidator.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// The profile number field takes no letters and none of space , . / = ?
class TProfNrKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the field sees it. Only key presses pass through
    // here, so text that arrives another way is left to the number check on save.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key >= 0x41 && key <= 0x5A) || key == 0x20 || key == 0x2C || key == 0x2E || key == 0x2F ||
                key == 0x3D || key == 0x3F)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A whole number of 1 or more: 0 and below mean "no profile" in the QSOs.
bool IsProfileNumber(const QString &text)
{
    // The text must be a number as a whole: " 7 " passes, while "7a", "0", an empty text and a
    // value too large for int fail.
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok && number >= 1;
}

// QPlainTextEdit has no length limit of its own, so the text is cut after each change: with a
// limit of 250, a text of 253 characters loses its last three.
void LimitLength(QPlainTextEdit *memo, int length)
{
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, length] {
        const QString text = memo->toPlainText();
        if (text.size() <= length)
            return;
        // Keeps the cut from raising textChanged again. setPlainText puts the cursor at the start,
        // hence the move to the end afterwards.
        const QSignalBlocker hold(memo);
        memo->setPlainText(text.left(length));
        memo->moveCursor(QTextCursor::End);
    });
}

} // namespace

// ---- Edit dialog ----

TfrmNewQTHProfile::TfrmNewQTHProfile(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmNewQTHProfile>())
{
    ui->setupUi(this);
    // Validator and key filter are children of the field and are deleted with it.
    ui->edtProfNr->setValidator(new TUpperCaseValidator(ui->edtProfNr));
    ui->edtProfNr->installEventFilter(new TProfNrKeyFilter(ui->edtProfNr));
    LimitLength(ui->mQTH, 250);
    LimitLength(ui->mEquipment, 250);
    // textEdited reports only the user's edits, not setText, so edtLocatorChange can rewrite the
    // field without calling itself.
    connect(ui->edtLocator, &QLineEdit::textEdited, this, [this] { RunGuarded(this, [this] { edtLocatorChange(); }); });
    connect(ui->btnSave, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnSaveClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->btnSave->setDefault(true);
}

TfrmNewQTHProfile::~TfrmNewQTHProfile() = default;

QLineEdit *TfrmNewQTHProfile::edtProfNr() const { return ui->edtProfNr; }
QLineEdit *TfrmNewQTHProfile::edtLocator() const { return ui->edtLocator; }
QPlainTextEdit *TfrmNewQTHProfile::mQTH() const { return ui->mQTH; }
QPlainTextEdit *TfrmNewQTHProfile::mEquipment() const { return ui->mEquipment; }
QPlainTextEdit *TfrmNewQTHProfile::mRemarks() const { return ui->mRemarks; }
QCheckBox *TfrmNewQTHProfile::chkVisible() const { return ui->chkVisible; }
QPushButton *TfrmNewQTHProfile::btnSave() const { return ui->btnSave; }

void TfrmNewQTHProfile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmNewQTHProfile::FormShow()
{
    // The number in the field at this moment counts as the old one, so it has to be filled in
    // before the dialog is shown.
    if (EditMode)
        OldProfNr = ui->edtProfNr->text();
    ui->edtProfNr->setFocus();
}

void TfrmNewQTHProfile::edtLocatorChange()
{
    ui->edtLocator->setText(dmUtils->NormalizeLocator(ui->edtLocator->text()));
    // Replacing the text needs the cursor set explicitly; at the end, typing can go on.
    ui->edtLocator->setCursorPosition(int(ui->edtLocator->text().size()));
}

// The checks run in turn and the first failure shows a message, puts the focus in the field
// concerned and leaves the dialog open. Only a full pass reaches accept().
void TfrmNewQTHProfile::btnSaveClick()
{
    if (!dmUtils->IsLocatorValid(ui->edtLocator->text())) {
        MessageDlg(QStringLiteral("Error!"), QStringLiteral("You must enter correct locator"), mtError, mbOK, this);
        ui->edtLocator->setFocus();
        return;
    }
    const QString nr = ui->edtProfNr->text();
    if (!IsProfileNumber(nr)) {
        MessageDlg(QStringLiteral("Error!"), QStringLiteral("You must enter correct profile number"), mtError, mbOK,
                   this);
        ui->edtProfNr->setFocus();
        return;
    }
    // An edited profile that keeps its number would be found as its own duplicate, so the
    // existence check is skipped then. The parsed numbers are compared, not the texts.
    const bool unchanged = EditMode && ParseProfileNumber(nr) == ParseProfileNumber(OldProfNr);
    if (!unchanged && QthProfileExists(nr)) {
        MessageDlg(QStringLiteral("Warning ..."), QStringLiteral("Profile already exists!"), mtWarning, mbOK, this);
        ui->edtProfNr->setFocus();
        return;
    }
    accept();
}

// ---- List window ----

TfrmQTHProfiles::TfrmQTHProfiles(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmQTHProfiles>())
{
    ui->setupUi(this);
    // Apply belongs to selection mode; PrepareForSelection brings it back.
    ui->btnApply->hide();
    connect(ui->btnNew, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnNewClick(); }); });
    connect(ui->btnEdit, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnEditClick(); }); });
    connect(ui->btnDelete, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnDeleteClick(); }); });
    connect(ui->btnHideShowProfile, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnHideShowProfileClick(); }); });
    connect(ui->btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->dbgrdProfiles, &QTableView::doubleClicked, this, [this] {
        RunGuarded(this, [this] {
            if (dmData->qProfiles->Active() && !dmData->qProfiles->IsEmpty())
                btnEditClick();
        });
    });
    // The model has to be set before the connection below: setModel gives the view a new selection
    // model, and a connection to the earlier one would no longer report row changes.
    ui->dbgrdProfiles->setModel(dmData->dsrProfiles);
    connect(ui->dbgrdProfiles->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex &current) {
                // Grid rows count from 0 and records from 1, so row 4 is record 5. The comparison
                // avoids moving a query that already stands there.
                TSQLQuery *q = dmData->qProfiles;
                if (current.isValid() && q->Active() && q->RecNo() != current.row() + 1)
                    q->SetRecNo(current.row() + 1);
            });
    // Shared by the three connections below, so moving or resizing a column or clicking a row
    // saves the grid layout.
    auto store = [this] { RunGuarded(this, [this] { dmUtils->SaveForm(this); }); };
    connect(ui->dbgrdProfiles->horizontalHeader(), &QHeaderView::sectionMoved, this, store);
    connect(ui->dbgrdProfiles->horizontalHeader(), &QHeaderView::sectionResized, this, store);
    connect(ui->dbgrdProfiles, &QTableView::clicked, this, store);
}

TfrmQTHProfiles::~TfrmQTHProfiles()
{
    TSQLQuery *q = dmData->qProfiles;
    // The query is closed before its transaction ends. A rollback is enough, as the profile
    // changes do not run in this transaction.
    q->Close();
    if (dmData->trProfiles->Active())
        dmData->trProfiles->Rollback();
}

QTableView *TfrmQTHProfiles::dbgrdProfiles() const { return ui->dbgrdProfiles; }
QPushButton *TfrmQTHProfiles::btnNew() const { return ui->btnNew; }
QPushButton *TfrmQTHProfiles::btnEdit() const { return ui->btnEdit; }
QPushButton *TfrmQTHProfiles::btnDelete() const { return ui->btnDelete; }
QPushButton *TfrmQTHProfiles::btnApply() const { return ui->btnApply; }
QPushButton *TfrmQTHProfiles::btnClose() const { return ui->btnClose; }

void TfrmQTHProfiles::Run(QWidget *owner)
{
    TfrmQTHProfiles window(owner);
    window.exec();
}

bool TfrmQTHProfiles::RunSelection(QWidget *owner, int &profile)
{
    TfrmQTHProfiles window(owner);
    window.PrepareForSelection();
    // The number is read while window still exists, because its destructor closes the query. On
    // false, profile is left unchanged.
    if (window.exec() != QDialog::Accepted || !dmData->qProfiles->Active() || dmData->qProfiles->IsEmpty())
        return false;
    profile = dmData->qProfiles->FieldByName(QStringLiteral("nr"))->AsInteger();
    return true;
}

void TfrmQTHProfiles::PrepareForSelection()
{
    ui->btnNew->hide();
    ui->btnEdit->hide();
    ui->btnDelete->hide();
    ui->btnApply->show();
    ui->btnClose->setText(QStringLiteral("Cancel"));
}

void TfrmQTHProfiles::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmQTHProfiles::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    RefreshProfiles();
}

// Accepting, rejecting and closing the window all end here, so the placement is stored in each
// case. RunGuarded wraps only the storing; the dialog is closed afterwards.
void TfrmQTHProfiles::done(int result)
{
    RunGuarded(this, [this] { dmUtils->StoreWindowPlacement(this); });
    QDialog::done(result);
}

// Rereads the list and places query and grid on profile nr. The order is fixed: close the query,
// end the old transaction, start a new one, open again, and only then search and select.
void TfrmQTHProfiles::RefreshProfiles(int nr)
{
    TSQLQuery *q = dmData->qProfiles;
    q->Close();
    if (ui->dbgrdProfiles->model() != dmData->dsrProfiles)
        ui->dbgrdProfiles->setModel(dmData->dsrProfiles);
    q->SetSQL(dmSqlUserData->SqlGetAllProfiles());
    if (dmData->trProfiles->Active())
        dmData->trProfiles->Rollback();
    dmData->trProfiles->StartTransaction();
    q->Open();
    dmUtils->LoadForm(this);
    if (nr > 0)
        dmData->LocateRecord(q, QStringLiteral("nr"), QString::number(nr), true, true);
    else
        q->First();
    // A query left behind its last row goes back to the first, so that a list with rows has a
    // current record.
    if (q->Eof() && !q->IsEmpty())
        q->First();
    SelectGridRow();
    ui->dbgrdProfiles->setColumnHidden(0, true);
    ui->btnEdit->setEnabled(!q->IsEmpty());
}

// Moves the grid to the record of the query, the opposite direction of the currentRowChanged
// handler.
void TfrmQTHProfiles::SelectGridRow()
{
    TSQLQuery *q = dmData->qProfiles;
    QTableView *grid = ui->dbgrdProfiles;
    if (!q->Active() || q->RecNo() < 1 || !grid->model())
        return;
    // The model may load its rows in portions. For record 300 with 256 rows loaded, more are
    // fetched until row 299 exists or nothing is left.
    while (grid->model()->rowCount() < q->RecNo() && grid->model()->canFetchMore(QModelIndex()))
        grid->model()->fetchMore(QModelIndex());
    // Remembered because selectRow triggers the currentRowChanged handler, which can move the
    // query; the check at the end puts the record back.
    const qint64 recNo = q->RecNo();
    const int row = int(recNo - 1);
    if (row < grid->model()->rowCount())
        grid->selectRow(row);
    if (q->RecNo() != recNo)
        q->SetRecNo(recNo);
}

QString TfrmQTHProfiles::CurrentNr() const
{
    return dmData->qProfiles->FieldByName(QStringLiteral("nr"))->AsString();
}

// Memo texts are stored as one line each.
void TfrmQTHProfiles::StoreDialog(TfrmNewQTHProfile &dialog)
{
    // Line breaks are replaced first, then the ends are trimmed, so blanks left by a break at
    // either end go too.
    const QString qth = dmUtils->ReplaceNewLines(dialog.mQTH()->toPlainText()).trimmed();
    const QString rig = dmUtils->ReplaceNewLines(dialog.mEquipment()->toPlainText()).trimmed();
    const QString remarks = dmUtils->ReplaceNewLines(dialog.mRemarks()->toPlainText()).trimmed();
    const int visible = dialog.chkVisible()->isChecked() ? 1 : 0;
    // The update finds the row by OldProfNr, which lets the user change the profile number itself.
    if (dialog.EditMode)
        QthProfileUpdate(dialog.OldProfNr, dialog.edtProfNr()->text(), dialog.edtLocator()->text(), qth, rig,
                         remarks, visible);
    else
        QthProfileInsert(dialog.edtProfNr()->text(), dialog.edtLocator()->text(), qth, rig, remarks, visible);
}

namespace {
// A RunEditDialog hook takes the place of exec(), and its result is treated the same way.
int ExecEdit(TfrmNewQTHProfile &dialog)
{
    return TfrmQTHProfiles::RunEditDialog ? TfrmQTHProfiles::RunEditDialog(dialog) : dialog.exec();
}
} // namespace

void TfrmQTHProfiles::btnNewClick()
{
    TfrmNewQTHProfile dialog(this);
    dialog.setWindowTitle(QStringLiteral("New QTH profile"));
    // Proposes the next number, which the user may overwrite. EditMode stays false, so StoreDialog
    // inserts a row.
    dialog.edtProfNr()->setText(QString::number(QthProfileNextNumber()));
    if (ExecEdit(dialog) == QDialog::Accepted) {
        StoreDialog(dialog);
        // After a save the list stands on the new profile; after a cancel it is reread too, but
        // starts at the first row.
        RefreshProfiles(ParseProfileNumber(dialog.edtProfNr()->text()));
    } else
        RefreshProfiles();
}

void TfrmQTHProfiles::btnEditClick()
{
    TSQLQuery *q = dmData->qProfiles;
    if (!q->Active() || q->IsEmpty())
        return;
    TfrmNewQTHProfile dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit current QTH profile"));
    dialog.EditMode = true;
    dialog.edtProfNr()->setText(CurrentNr());
    // FormShow sets this as well, but only when the dialog is really shown, which a RunEditDialog
    // hook need not do.
    dialog.OldProfNr = CurrentNr();
    dialog.edtLocator()->setText(q->FieldByName(QStringLiteral("locator"))->AsString().trimmed());
    dialog.mQTH()->setPlainText(q->FieldByName(QStringLiteral("qth"))->AsString().trimmed());
    dialog.mEquipment()->setPlainText(q->FieldByName(QStringLiteral("rig"))->AsString().trimmed());
    dialog.mRemarks()->setPlainText(q->FieldByName(QStringLiteral("remarks"))->AsString().trimmed());
    // Any value above 0 ticks the box; StoreDialog writes back 1 or 0.
    dialog.chkVisible()->setChecked(q->FieldByName(QStringLiteral("visible"))->AsInteger() > 0);
    if (ExecEdit(dialog) == QDialog::Accepted) {
        StoreDialog(dialog);
        RefreshProfiles(ParseProfileNumber(dialog.edtProfNr()->text()));
    } else
        RefreshProfiles();
}

void TfrmQTHProfiles::btnDeleteClick()
{
    TSQLQuery *q = dmData->qProfiles;
    if (!q->Active() || q->IsEmpty())
        return;
    const QString nr = CurrentNr();
    // QSOs refer to a profile by its number, so one in use is refused before the question is
    // asked.
    if (QthProfileInUse(nr)) {
        MessageDlg(QStringLiteral("Information ..."), QStringLiteral("This profile is used by QSOs and can not be deleted."),
                   mtInformation, mbOK, this);
        return;
    }
    // No is the default button, so Enter alone does not delete.
    if (MessageDlg(QStringLiteral("Question ..."), QStringLiteral("Do you really want to delete this profile?"),
                   mtConfirmation, mbYesNo, mbNo, this) == mrYes) {
        QthProfileDelete(nr);
        RefreshProfiles();
    }
}

void TfrmQTHProfiles::btnHideShowProfileClick()
{
    TSQLQuery *q = dmData->qProfiles;
    if (!q->Active() || q->IsEmpty())
        return;
    const QString nr = CurrentNr();
    // Flips the flag: 1 hides the profile, any other value makes it visible.
    QthProfileSetVisible(nr, q->FieldByName(QStringLiteral("visible"))->AsInteger() != 1);
    // Stays on the same profile and returns the focus from the button to the grid, so the keyboard
    // keeps working in the list.
    RefreshProfiles(ParseProfileNumber(nr));
    ui->dbgrdProfiles->setFocus();
}
