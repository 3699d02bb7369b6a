/*
 * Lets the user pick a prefix from two lists, valid and deleted entities, each with its own query
 * and transaction in dmDXCC. The constructor opens both queries and the destructor closes them;
 * they belong to the data module, so two such dialogs at once would share them. The page in front
 * decides which query and grid are used. Typing in edtPrefix moves the row, and Apply writes the
 * prefix of the chosen row back into edtPrefix for the caller.
 */
#include "logging/frmSelectDXCC.h"

#include "ui_frmSelectDXCC.h"

#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "logging/EnterKeyFilter.h"
#include "logging/UpperCaseValidator.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QShowEvent>

#include <cstdio>

TfrmSelectDXCC::TfrmSelectDXCC(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmSelectDXCC>())
{
    ui->setupUi(this);
    ui->edtPrefix->setValidator(new TUpperCaseValidator(ui->edtPrefix));
    connect(ui->edtPrefix, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { edtPrefixChange(); }); });
    connect(ui->btnApply, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnApplyClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    new TEnterKeyFilter(ui->edtPrefix, [this] { btnApplyClick(); });
    for (QTableView *grid : {ui->dbgrdValid, ui->dbgrdDeleted}) {
        connect(grid, &QTableView::doubleClicked, this, [this] { RunGuarded(this, [this] { btnApplyClick(); }); });
        // The column layout is kept whenever the user changes it.
        auto store = [this] {
            // Loading a layout moves and resizes sections too; without the flag each of those
            // signals would save a half-loaded layout.
            if (!LayoutLoading)
                RunGuarded(this, [this] { dmUtils->SaveForm(this); });
        };
        connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, store);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, store);
    }
    // The lists are opened while the dialog is built, so a prefix the caller sets before showing
    // it already finds open queries.
    RunGuarded(this, [this] { FormCreate(); });
}

TfrmSelectDXCC::~TfrmSelectDXCC()
{
    // The data module may be gone before the dialog, so it is tested first.
    if (dmDXCC) {
        dmDXCC->qValid->Close();
        dmDXCC->qDeleted->Close();
    }
    if (frmSelectDXCC == this)
        frmSelectDXCC = nullptr;
}

void TfrmSelectDXCC::FormCreate()
{
    ui->dbgrdValid->setModel(dmDXCC->dsrValid);
    ui->dbgrdDeleted->setModel(dmDXCC->dsrDeleted);
    const struct
    {
        TSQLQuery *Query;
        TSQLTransaction *Transaction;
        QString Sql;
    } lists[] = {{dmDXCC->qValid, dmDXCC->trValid, dmSqlRef->ActiveDxccRefSql()},
                 {dmDXCC->qDeleted, dmDXCC->trDeleted, dmSqlRef->DeletedDxccRefSql()}};
    for (const auto &list : lists) {
        list.Query->Close();
        list.Query->SetSQL(list.Sql);
        if (dmData->DebugLevel > 0)
            std::fputs((list.Sql + QLatin1Char('\n')).toUtf8().constData(), stdout);
        // The destructor closes the queries without ending their transactions, so one from an
        // earlier dialog may still be active. It is ended before a new one starts.
        if (list.Transaction->Active())
            list.Transaction->Rollback();
        list.Transaction->StartTransaction();
        list.Query->Open();
    }
}

void TfrmSelectDXCC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmSelectDXCC::FormShow()
{
    {
        // The flag returns to its old value when the block is left, also by an exception.
        const QScopedValueRollback<bool> loading(LayoutLoading, true);
        dmUtils->ApplyFontSettings(this);
        dmUtils->LoadForm(this);
        // Follows LoadForm so that a stored layout cannot bring column 0 back, and stays inside
        // the block because hiding a column also emits sectionResized.
        ui->dbgrdValid->setColumnHidden(0, true);
        ui->dbgrdDeleted->setColumnHidden(0, true);
    }
    ui->btnApply->setText(QStringLiteral("Apply"));
    if (!ui->edtPrefix->text().isEmpty()) {
        // An asterisk in the preset prefix selects the deleted page. The page has to be switched
        // before edtPrefixChange, which works on the page in front; the call made when the text
        // was preset may have moved the other list.
        ui->pgDXCC->setCurrentWidget(ui->edtPrefix->text().contains(QLatin1Char('*')) ? ui->tabDeleted
                                                                                       : ui->tabValid);
        edtPrefixChange();
    }
    ui->edtPrefix->setFocus();
}

TSQLQuery *TfrmSelectDXCC::ActiveQuery() const
{
    return ui->pgDXCC->currentWidget() == ui->tabDeleted ? dmDXCC->qDeleted : dmDXCC->qValid;
}

QTableView *TfrmSelectDXCC::ActiveGrid() const
{
    return ui->pgDXCC->currentWidget() == ui->tabDeleted ? ui->dbgrdDeleted : ui->dbgrdValid;
}

void TfrmSelectDXCC::edtPrefixChange()
{
    TSQLQuery *query = ActiveQuery();
    if (!query->Active() || query->IsEmpty())
        return;
    // The scan and the last-row fallback both rely on RecordCount, so the rows are fetched before
    // counting.
    query->FetchMore(-1);
    const QString prefix = ui->edtPrefix->text();
    const int column = query->FieldByName(QStringLiteral("pref"))->Index();
    const qint64 count = query->RecordCount();
    // The list is not empty here, so the last row is at least 0. With rows OE, OK, OM the text
    // "OK" gives row 1, "X" gives row 2, and an empty text matches row 0.
    qint64 row = count - 1;
    for (qint64 r = 0; r < count; ++r) {
        if (query->RowValue(r, column).toString().startsWith(prefix)) {
            row = r;
            break;
        }
    }
    // Record numbers start at 1 and grid rows at 0: row 1 is record 2.
    query->SetRecNo(row + 1);
    QTableView *grid = ActiveGrid();
    grid->selectRow(int(row));
    // Scrolls to column 1 because column 0 is hidden and a hidden cell cannot be scrolled to.
    grid->scrollTo(grid->model()->index(int(row), 1));
}

void TfrmSelectDXCC::btnApplyClick()
{
    TSQLQuery *query = ActiveQuery();
    QTableView *grid = ActiveGrid();
    const QModelIndex current = grid->currentIndex();
    // The row selected in the grid decides; the query is moved to it in case its own position
    // differs.
    if (current.isValid() && query->Active() && query->RecNo() != current.row() + 1)
        query->SetRecNo(current.row() + 1);
    // With a closed or empty list the typed text stays as it is, and the dialog is still accepted.
    if (query->Active() && !query->IsEmpty()) {
        // Setting the text repositions the grid on that row; it stays there.
        const QSignalBlocker quiet(ui->edtPrefix);
        ui->edtPrefix->setText(query->FieldByName(QStringLiteral("pref"))->AsString());
    }
    accept();
}

void TfrmSelectDXCC::done(int result)
{
    // Runs for Cancel as well as Apply, so the layout is stored either way.
    RunGuarded(this, [this] { dmUtils->SaveForm(this); });
    QDialog::done(result);
}
