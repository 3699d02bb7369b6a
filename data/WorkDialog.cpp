/*
 * Runs the dialog's work once, on the first showing, and leads closing through reject(), which
 * stores the window placement unless Busy blocks it.
 */
#include "data/WorkDialog.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>

TWorkDialog::TWorkDialog(QWidget *owner) : QDialog(owner) {}

void TWorkDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    RunGuarded(this, [this] { FormShow(); });
}

void TWorkDialog::closeEvent(QCloseEvent *event)
{
    if (Busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event); // through reject()
}

void TWorkDialog::reject()
{
    // Esc arrives here without a close event, so Busy is tested here too.
    if (Busy)
        return;
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    });
    QDialog::reject();
}
