/*
 * Reloads dmData->qHAVRIK while a small modal window tells the user to wait. The hook installed in
 * TdmData builds the window, hands it the record id and blocks in exec; showing it starts a timer
 * whose timeout reloads the data and closes the window, which lets the hook return.
 */
#include "data/frmWorking.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmWorking.h"

#include <QApplication>
#include <QTimer>

TfrmWorking::TfrmWorking(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmWorking>())
{
    ui->setupUi(this);
    tmrWorking = new QTimer(this);
    tmrWorking->setObjectName(QStringLiteral("tmrWorking"));
    tmrWorking->setInterval(500);
    // Fires once per show. The half second lets the event loop paint the window before the reload
    // occupies this thread.
    tmrWorking->setSingleShot(true);
    connect(tmrWorking, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrWorkingTimer(); }); });
}

TfrmWorking::~TfrmWorking() = default;

void TfrmWorking::InstallWorkingWindow()
{
    TdmData::WorkingWindow = [](int id) {
        QWidget *owner = OwnerWindow ? OwnerWindow() : QApplication::activeWindow();
        TfrmWorking window(owner);
        window.QsoId = id;
        window.exec();
    };
}

void TfrmWorking::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmWorking::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // Centres on the parent: for an 800x600 parent at (100,100) and a 200x100 window, (499,399) -
    // (99,49) puts the corner at (400,350).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    tmrWorking->start();
}

void TfrmWorking::tmrWorkingTimer()
{
    tmrWorking->stop();
    // The window closes also when the reload failed; the failure is shown
    // by the handler's boundary.
    struct TCloser
    {
        TfrmWorking *Window;
        ~TCloser() { Window->close(); }
    } closer{this};
    ReloadData();
}

void TfrmWorking::ReloadData()
{
    ui->lblInfo->setText(QStringLiteral("Reloading data ..."));
    // Painted at once, since no paint event is handled until the reload has returned.
    ui->lblInfo->repaint();
    repaint();
    try {
        TSQLQuery *list = dmData->qHAVRIK;
        list->Close();
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(list->SQL());
        list->Open();
        // An id below 1 means there is no record to return to.
        if (QsoId >= 1)
            dmData->LocateRecord(list, QStringLiteral("id_havrik_main"), QString::number(QsoId), true, true);
        if (ListReloaded)
            ListReloaded(QsoId);
    } catch (...) {
        // RefreshAll runs after a failed reload as well, but ListReloaded may have been skipped.
        // The rethrow passes the failure on to the timer's RunGuarded.
        if (RefreshAll)
            RefreshAll();
        throw;
    }
    if (RefreshAll)
        RefreshAll();
}
