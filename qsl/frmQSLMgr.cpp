/*
 * Lets the operator search the manager list and pick a row, with the shared query dmData->qQSLMgr
 * serving as both the source of the grid and the result. Run opens the query, shows the window,
 * reads the current row after OK and then closes the query and its transaction. Grid and query are
 * kept in step both ways: a new current row in the grid moves the query, and SelectGridRow moves
 * the grid after a search.
 */
#include "qsl/frmQSLMgr.h"

#include "ui_frmQSLMgr.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "logging/EnterKeyFilter.h"
#include "logging/UpperCaseValidator.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QShowEvent>

TfrmQSLMgr *frmQSLMgr = nullptr;

TfrmQSLMgr::TfrmQSLMgr(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmQSLMgr>())
{
    ui->setupUi(this);
    ui->edtCallsign->setValidator(new TUpperCaseValidator(ui->edtCallsign));
    new TEnterKeyFilter(ui->edtCallsign, [this] { btnFindClick(); });
    connect(ui->btnFind, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnFindClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->dbgrdQSLMgr, &QTableView::doubleClicked, this, &QDialog::accept);
    ui->btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ui->dbgrdQSLMgr->setModel(dmData->dsrQSLMgr);
    // The query's current row is the one the operator picked.
    connect(ui->dbgrdQSLMgr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex &current) {
                // Records count from 1 and grid rows from 0, so row 4 is record 5. Nothing is done
                // when the query is already there, as when SelectGridRow has just selected its
                // row.
                TSQLQuery *q = dmData->qQSLMgr;
                if (current.isValid() && q->Active() && q->RecNo() != current.row() + 1)
                    q->SetRecNo(current.row() + 1);
            });
}

TfrmQSLMgr::~TfrmQSLMgr()
{
    if (frmQSLMgr == this)
        frmQSLMgr = nullptr;
}

QLineEdit *TfrmQSLMgr::edtCallsign() const
{
    return ui->edtCallsign;
}

QPushButton *TfrmQSLMgr::btnApply() const
{
    return ui->btnApply;
}

QTableView *TfrmQSLMgr::dbgrdQSLMgr() const
{
    return ui->dbgrdQSLMgr;
}

void TfrmQSLMgr::OpenManagers()
{
    TSQLQuery *q = dmData->qQSLMgr;
    // The query is closed and a transaction left active is ended first, so that StartTransaction
    // begins with none open.
    q->Close();
    if (dmData->trQSLMgr->Active())
        dmData->trQSLMgr->Rollback();
    q->SetSQL(dmSqlQsl->LoadQslManagers());
    dmData->trQSLMgr->StartTransaction();
    q->Open();
}

bool TfrmQSLMgr::Run(QWidget *owner, const QString &call, QString &via, bool forList)
{
    OpenManagers();
    bool chosen = false;
    {
        // The window lives in its own block so that the grid and its row handler are gone before
        // the query is closed below.
        TfrmQSLMgr window(owner);
        frmQSLMgr = &window;
        if (forList)
            window.ui->btnApply->setText(QStringLiteral("OK"));
        window.ui->edtCallsign->setText(call.toUpper());
        if (!call.isEmpty())
            window.btnFindClick();
        TSQLQuery *q = dmData->qQSLMgr;
        // via is changed only when OK was given on an existing row; otherwise the caller's value
        // stays and the result is false. The route is field 1, hence the test for more than one
        // field.
        if (window.exec() == QDialog::Accepted && q->Active() && !q->IsEmpty() && q->FieldCount() > 1) {
            via = q->Fields(1)->AsString();
            chosen = true;
        }
    }
    dmData->qQSLMgr->Close();
    if (dmData->trQSLMgr->Active())
        dmData->trQSLMgr->Rollback();
    return chosen;
}

void TfrmQSLMgr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmQSLMgr::FormShow()
{
    dmUtils->ApplyFontSettings(this);
    dmUtils->RestoreWindowPlacement(this);
    dmUtils->LoadForm(this);
    // Run may have searched before the window was visible, so the grid is brought to the query's
    // row again here.
    SelectGridRow();
    ui->edtCallsign->setFocus();
}

// OK, Cancel, Escape and a double click all end here, so the placement is stored whichever way the
// window closes.
void TfrmQSLMgr::done(int result)
{
    RunGuarded(this, [this] { FormCloseQuery(); });
    QDialog::done(result);
}

void TfrmQSLMgr::FormCloseQuery()
{
    dmUtils->StoreWindowPlacement(this);
    dmUtils->SaveForm(this);
}

void TfrmQSLMgr::btnFindClick()
{
    const QString text = ui->edtCallsign->text();
    TSQLQuery *q = dmData->qQSLMgr;
    if (text.isEmpty() || !q->Active())
        return;
    {
        // The grid follows once, at the row found.
        const QSignalBlocker hold(q);
        q->First();
        while (!q->Eof()) {
            // A case-sensitive match on the start of the callsign, stopping at the first hit:
            // "OK1A" finds "OK1ABC" but not "ok1abc".
            if (q->Fields(0)->AsString().startsWith(text))
                break;
            q->Next();
        }
    }
    // Called after the block above has ended, when the query's signals pass again.
    SelectGridRow();
}

void TfrmQSLMgr::SelectGridRow()
{
    TSQLQuery *q = dmData->qQSLMgr;
    QTableView *grid = ui->dbgrdQSLMgr;
    if (!q->Active() || q->RecNo() < 1 || !grid->model())
        return;
    // The model learns of rows fetched while its signals were held.
    if (grid->model() == dmData->dsrQSLMgr) {
        // The model may hold fewer rows than the query has passed: with 100 rows loaded and the
        // query at record 250, it fetches until row 249 exists or nothing more can be fetched.
        while (grid->model()->rowCount() < q->RecNo() && grid->model()->canFetchMore(QModelIndex()))
            grid->model()->fetchMore(QModelIndex());
    }
    const int row = int(q->RecNo() - 1);
    if (row < grid->model()->rowCount())
        grid->selectRow(row);
}
