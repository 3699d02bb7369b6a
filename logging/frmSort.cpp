/*
 * Each sort button hands an order number and the statement of a first page to Reload, which drops
 * any filter or search and loads the list anew. No button accepts the dialog, so several orders
 * can be tried in turn.
 */
#include "logging/frmSort.h"

#include "ui_frmSort.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QShowEvent>

TfrmSort::TfrmSort(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmSort>())
{
    ui->setupUi(this);
    connect(ui->btnDateTime, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnDateTimeClick(); }); });
    connect(ui->btnDateTimeAsc, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnDateTimeClickAsc(); }); });
    connect(ui->btnCall, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCallClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSort::~TfrmSort() = default;

void TfrmSort::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmSort::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
}

void TfrmSort::Reload(int sortOrder, const QString &sql)
{
    // The new statement covers the whole log, so the flags, the filter parts and the status text
    // of an earlier filter must go with the old list.
    dmData->IsFilter = false;
    dmData->IsSearch = false;
    dmData->ClearFilterParts();
    if (frmMain)
        frmMain->SetStatusPanelText(2, QString());
    dmData->SortOrder = sortOrder;
    // The query is closed before its statement changes and is not opened here; RunWorkingWindow
    // takes over from there.
    dmData->qHAVRIK->Close();
    dmData->qHAVRIK->SetSQL(sql);
    dmData->RunWorkingWindow(0);
}

void TfrmSort::btnDateTimeClick()
{
    Reload(0, dmSqlQso->OpenLogByQsoDate(TfrmMain::cPageSize));
}

void TfrmSort::btnDateTimeClickAsc()
{
    // Paging at the list's edges then uses the date-order pages.
    Reload(0, dmSqlQso->FirstPageByQsoDateAscSql(TfrmMain::cPageSize));
}

void TfrmSort::btnCallClick()
{
    // The order number 1 is also read by the quick search, which passes SortOrder != 0 to its SQL
    // builder.
    Reload(1, dmSqlQso->OpenLogByCallsign(TfrmMain::cPageSize));
}
