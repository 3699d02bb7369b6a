// Station information of the QSO window: the country picker, the QSL
// manager, the QSL image and attachment buttons and the DOK statistics.
#include "logging/frmNewQSO.h"

#include "logging/LayoutCell.h"

#include "ui_frmNewQSO.h"
#include "ui_frmSelectDXCC.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "logging/frmSelectDXCC.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/frmDOKStat.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>

// Builds the two controls created in code rather than in the form, and connects both clicks
// through RunGuarded. Both are children of the window, which deletes them.
void TfrmNewQSO::ConnectStationInfo()
{
    // The "..." of the QSL-via field sits beside it in the field's cell.
    btnQSLMgr = new QToolButton(this);
    btnQSLMgr->setObjectName(QStringLiteral("btnQSLMgr"));
    btnQSLMgr->setText(QStringLiteral("..."));
    PutBesideInCell(ui->edtQSL_VIA, btnQSLMgr);
    connect(btnQSLMgr, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { btnQSLMgrClick(); }); });

    acDOKCfm = new QAction(QStringLiteral("DOK"), this);
    acDOKCfm->setObjectName(QStringLiteral("acDOKCfm"));
    // The menu is looked up by object name, so an existing mnuStatistics is reused and a second
    // call site would not produce a duplicate. When none is found, it goes in just before Help.
    QMenu *statistics = findChild<QMenu *>(QStringLiteral("mnuStatistics"));
    if (!statistics) {
        statistics = new QMenu(QStringLiteral("Statistics"), this);
        statistics->setObjectName(QStringLiteral("mnuStatistics"));
        menuBar()->insertMenu(ui->mnuHelp->menuAction(), statistics);
    }
    statistics->addAction(acDOKCfm);
    connect(acDOKCfm, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acDOKCfmExecute(); }); });
}

// Lets the user choose a country by hand and copies the chosen row into the station fields. View
// mode, a cancelled picker, an empty query or an unchanged prefix leaves those fields alone.
void TfrmNewQSO::btnDXCCRefClick()
{
    if (ViewMode)
        return;
    TfrmSelectDXCC picker(this);
    // The member points at a stack object, so it is valid only during exec() and has to be cleared
    // before this method returns.
    frmSelectDXCC = &picker;
    picker.Form()->edtPrefix->setText(ui->edtDXCCRef->text());
    picker.Form()->pgDXCC->setCurrentIndex(0);
    const int result = picker.exec();
    frmSelectDXCC = nullptr;
    if (result != QDialog::Accepted)
        return;
    // The picker's prefix text only decides which query to read: one containing "*" selects
    // qDeleted, otherwise qValid. The values come from that query's current row.
    TSQLQuery *query = picker.Form()->edtPrefix->text().contains(QLatin1Char('*')) ? dmDXCC->qDeleted : dmDXCC->qValid;
    if (!query->Active() || query->IsEmpty())
        return;
    auto text = [query](int column) { return query->Fields(column)->AsString(); };
    const QString prefix = text(1);
    if (prefix == ui->edtDXCCRef->text())
        return;
    // Set only once a different prefix is confirmed, so accepting the same country does not mark
    // it as manual.
    ManualDXCC = true;
    ui->edtDXCCRef->setText(prefix);
    ui->lblDXCC->setText(prefix);
    ui->mCountry->setPlainText(text(2));
    ui->lblCont->setText(text(3));
    ui->lblLat->setText(text(5));
    ui->lblLong->setText(text(6));
    // Text that is not a number gives 0 here.
    DXCCAdif = quint16(text(9).toUInt());
    QString waz = text(8), itu = text(7);
    // Runs before the zone fields are filled, so they show the values as this call leaves them.
    dmUtils->NormalizeZones(waz, itu);
    ui->edtWAZ->setText(waz);
    ui->edtITU->setText(itu);
    ui->lblHisTime->setText(dmUtils->LocalTimeAtPrefix(ui->edtDXCCRef->text()));
    ShowNewStatus();
    UpdateDetailsZones();
    // The grid call works on an unsigned copy, which is then stored back in the signed member. The
    // casts keep the bits: 65535 is stored as -1 and reads back as 65535.
    quint16 state = quint16(StatusGridState);
    FillDXCCStatusGrid(DXCCAdif, state, ui->sgrdStatistic, QString(), *dmUtils);
    StatusGridState = qint16(state);
    const bool islands = dmData->GetIOTAForDXCC(ui->edtCall->text(), prefix, ui->cmbIOTA);
    ui->lblIOTA->setStyleSheet(islands ? QStringLiteral("color: #ff0000;") : QString());
}

void TfrmNewQSO::btnQSLMgrClick()
{
    if (!RunQSLManager) {
        ShowNotAvailable(QStringLiteral("QSL managers"), this);
        return;
    }
    // The field is overwritten only when the manager dialog returns true, so cancelling keeps the
    // old entry.
    QString via;
    if (RunQSLManager(this, ui->edtCall->text(), via))
        ui->edtQSL_VIA->setText(via);
}

void TfrmNewQSO::acDOKCfmExecute()
{
    const QString home = dmData->HomeDir;
    // HomeDir must end with a separator, because the folder name is appended directly.
    const QString folder = home + QStringLiteral("dok_data/");
    // Both files are required; if either is absent, the warning appears instead of the statistics.
    if (QFile::exists(folder + QStringLiteral("dok.csv")) && QFile::exists(folder + QStringLiteral("sdok.csv"))) {
        TfrmDOKStat stat(this);
        stat.StatKind = 0;
        stat.exec();
        return;
    }
    MessageDlg(QStringLiteral("Problem"),
               QStringLiteral("DOK table is empty. Please ensure that the folder ") + home
                   + QStringLiteral("dok_data exists and the files dok.csv and sdok.csv therein.\r\n"
                                    "You might also consider enabling the automatic update function in preferences."),
               mtWarning, mbOK, this);
}
