/*
 * Keeps the list of cluster nodes through one query of the data module, which the grid, the edit
 * dialog and the change statements share. Opening the window links the grid to that query, reads
 * the rows afresh and moves to the wanted description. A change takes its input from the entry
 * dialog or a confirmation, then RunChange closes the query, borrows it for the statement and
 * commits. RefreshList must follow, as it puts the list statement back and reopens the query.
 * Since RunChange closes the query, the current row's id has to be read before it.
 */
#include "spots/frmDXClusterList.h"

#include "ui_frmDXClusterList.h"
#include "ui_frmNewDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QHeaderView>
#include <QShowEvent>

#include <algorithm>

// ---- Entry dialog ----

TfrmNewDXCluster::TfrmNewDXCluster(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmNewDXCluster>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewDXCluster::~TfrmNewDXCluster() = default;

void TfrmNewDXCluster::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example on restoring a minimized
    // window; skipping it keeps the dialog where the user moved it.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmNewDXCluster::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // move() takes the top left corner, so half the dialog's size is subtracted from the main
    // window's centre: centre (500,400) and a 300x200 dialog give (351,301). Without a parent the
    // position is left alone.
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        move(main->geometry().center() - rect().center());
}

// ---- List ----

TfrmDXClusterList::TfrmDXClusterList(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmDXClusterList>())
{
    ui->setupUi(this);
    setProperty("HelpKeyword", QStringLiteral("help/h21.html#ah19"));
    ui->dbgrdDXClusterList->horizontalHeader()->setSectionsMovable(true);
    ui->dbgrdDXClusterList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Makes a slot from a handler without arguments: the signal's own arguments (checked state,
    // model index) are dropped, and the handler runs inside RunGuarded like FormShow.
    auto guard = [this](void (TfrmDXClusterList::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnNew, &QPushButton::clicked, this, guard(&TfrmDXClusterList::btnNewClick));
    connect(ui->btnEdit, &QPushButton::clicked, this, guard(&TfrmDXClusterList::btnEditClick));
    connect(ui->btnDelete, &QPushButton::clicked, this, guard(&TfrmDXClusterList::btnDeleteClick));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->dbgrdDXClusterList, &QTableView::clicked, this,
            guard(&TfrmDXClusterList::dbgrdDXClusterListCellClick));
    connect(ui->dbgrdDXClusterList, &QTableView::doubleClicked, this,
            guard(&TfrmDXClusterList::dbgrdDXClusterListDblClick));
}

TfrmDXClusterList::~TfrmDXClusterList() = default;

void TfrmDXClusterList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program reloads; a restore by the window system would otherwise
    // rerun FormShow and move the user off the chosen row.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmDXClusterList::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    QTableView *grid = ui->dbgrdDXClusterList;
    // The model belongs to the data module and outlives one showing, so setting it and linking the
    // grid are done only when the grid doesn't have it yet.
    if (grid->model() != dmData->dsrDXCluster) {
        grid->setModel(dmData->dsrDXCluster);
        GridLink.Link(grid, dmData->qDXClusters);
    }
    RefreshList(0);
    if (!FDescription.isEmpty()) {
        // A node no longer in the list leaves it on its first row, not past the last.
        if (!dmData->LocateRecord(dmData->qDXClusters, QStringLiteral("description"), FDescription, true, true))
            dmData->qDXClusters->First();
        SyncGridToQuery();
    }
}

void TfrmDXClusterList::RefreshList(int id)
{
    TSQLQuery *q = dmData->qDXClusters;
    q->Close();
    // Reading leaves its transaction open, so the previous one is ended here before a new one
    // starts. Nothing saved is lost, as RunChange commits its own work.
    if (dmData->trDXClusters->Active())
        dmData->trDXClusters->Rollback();
    dmData->trDXClusters->StartTransaction();
    q->SetSQL(dmSqlRef->DxClustersSql());
    q->Open();
    if (id > 0)
        q->Locate(QStringLiteral("id_dxclusters"), {id});
    QTableView *grid = ui->dbgrdDXClusterList;
    auto *model = dmData->dsrDXCluster;
    // These columns stay in the query because CurrentId and btnEditClick read them; they are only
    // hidden from view. A name the model doesn't know gives a negative column and is skipped.
    for (const char *hidden : {"id_dxclusters", "dxcuser", "dxcpass"}) {
        const int column = model->FieldColumn(QString::fromLatin1(hidden));
        if (column >= 0)
            grid->setColumnHidden(column, true);
    }
    const int widths[] = {100, 150, 50};
    const char *shown[] = {"description", "address", "port"};
    for (int i = 0; i < 3; ++i) {
        const int column = model->FieldColumn(QString::fromLatin1(shown[i]));
        if (column >= 0)
            grid->setColumnWidth(column, widths[i]);
    }
    SyncGridToQuery();
}

void TfrmDXClusterList::SyncGridToQuery()
{
    GridLink.ShowQueryRow(dmData->dsrDXCluster->FieldColumn(QStringLiteral("description")));
}

// Gives 0 for a closed or empty query, which RefreshList takes as "no particular row".
int TfrmDXClusterList::CurrentId() const
{
    TSQLQuery *q = dmData->qDXClusters;
    if (!q->Active() || q->IsEmpty())
        return 0;
    return q->FieldByName(QStringLiteral("id_dxclusters"))->AsString().toInt();
}

void TfrmDXClusterList::MarkApply()
{
    QFont font = ui->btnApply->font();
    font.setBold(true);
    ui->btnApply->setFont(font);
    QPalette palette = ui->btnApply->palette();
    palette.setColor(QPalette::ButtonText, QColor(0x00, 0x80, 0x00));
    ui->btnApply->setPalette(palette);
}

void TfrmDXClusterList::dbgrdDXClusterListCellClick()
{
    MarkApply();
}

void TfrmDXClusterList::dbgrdDXClusterListDblClick()
{
    // An empty list has nothing to edit. Otherwise the button is clicked in code, so a double
    // click takes the same guarded way as the Edit button.
    TSQLQuery *q = dmData->qDXClusters;
    if (q->Active() && !q->IsEmpty())
        ui->btnEdit->click();
}

// Leaves the query closed and holding the change statement. If ExecSQL throws, Commit is skipped
// and the open transaction is rolled back by the next RunChange or RefreshList.
void TfrmDXClusterList::RunChange(const QString &sql, const QString &consoleSql)
{
    TSQLQuery *q = dmData->qDXClusters;
    q->Close();
    q->SetSQL(sql);
    if (dmData->DebugLevel >= 1)
        ConsoleWriteLine(consoleSql);
    if (dmData->trDXClusters->Active())
        dmData->trDXClusters->Rollback();
    dmData->trDXClusters->StartTransaction();
    q->ExecSQL();
    dmData->trDXClusters->Commit();
}

void TfrmDXClusterList::btnNewClick()
{
    TfrmNewDXCluster entry(this);
    entry.setWindowTitle(QStringLiteral("New DXCluster"));
    if (entry.exec() != QDialog::Accepted)
        return;
    auto *f = entry.Form();
    // Builds the statement twice from the same fields: with the password for the database, and
    // with an empty one for the console.
    const auto insert = [&](const QString &password) {
        return dmSqlRef->InsertDxClusterSql(f->edtDescription->text(), f->edtAddress->text(), f->edtPort->text(),
                                            f->edtUserName->text(), password);
    };
    RunChange(insert(f->edtPassword->text()), insert(QString()));
    RefreshList(0);
    // The new node is the chosen one, so Apply connects to it. It has the
    // highest id on both engines.
    TSQLQuery *q = dmData->qDXClusters;
    // Walks the whole list for the highest id: ids 3, 9 and 5 give 9. The first RefreshList is
    // needed for this walk, the second moves to the row found.
    int newest = 0;
    for (q->First(); !q->Eof(); q->Next())
        newest = std::max(newest, CurrentId());
    RefreshList(newest);
    MarkApply();
}

void TfrmDXClusterList::btnEditClick()
{
    const int id = CurrentId();
    TSQLQuery *q = dmData->qDXClusters;
    TfrmNewDXCluster entry(this);
    entry.setWindowTitle(QStringLiteral("Edit DXCluster"));
    auto *f = entry.Form();
    if (q->Active() && !q->IsEmpty()) {
        // Fields are read by position, so the column order of DxClustersSql matters: 1
        // description, 2 address, 3 port, 4 user, 5 password. The password goes through
        // DxClusterPasswordOf before it is shown.
        f->edtDescription->setText(q->Fields(1)->AsString());
        f->edtAddress->setText(q->Fields(2)->AsString());
        f->edtPort->setText(q->Fields(3)->AsString());
        f->edtUserName->setText(q->Fields(4)->AsString());
        f->edtPassword->setText(dmSqlRef->DxClusterPasswordOf(q->Fields(5)->AsString()));
    }
    if (entry.exec() == QDialog::Accepted) {
        const auto update = [&](const QString &password) {
            return dmSqlRef->UpdateDxClusterSql(f->edtDescription->text(), f->edtAddress->text(),
                                                f->edtPort->text(), f->edtUserName->text(), password, id);
        };
        try {
            RunChange(update(f->edtPassword->text()), update(QString()));
        } catch (...) {
            // RunChange has already closed the query when a statement fails, so the list is
            // reopened on the same row before the error goes on to the guard.
            RefreshList(id);
            throw;
        }
        MarkApply();
    }
    // Also runs after Cancel, which rereads the list and stays on the same node.
    RefreshList(id);
}

void TfrmDXClusterList::btnDeleteClick()
{
    if (MessageDlg(QStringLiteral("Question ..."), QStringLiteral("Do you really want to delete this dxcluster?"),
                   mtConfirmation, mbYesNo, mbNo, this)
        != mrYes)
        return;
    const int id = CurrentId();
    const QString sql = dmSqlRef->DeleteDxClusterSql(id);
    // The delete statement is built from the id alone and holds no password, so the console may
    // show it as it is.
    RunChange(sql, sql);
    RefreshList(0);
}
