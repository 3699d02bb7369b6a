/*
 * Latches the first non-spontaneous show event for FirstShow(), and runs Closing() ahead of
 * QDialog::done(), while the window is still up.
 */
#include "statistics/StatDialog.h"

#include "platform/ui/MessageDlg.h"

#include <QShowEvent>

void TStatDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (Shown || event->spontaneous())
        return;
    Shown = true;
    RunGuarded(this, [this] { FirstShow(); });
}

void TStatDialog::done(int result)
{
    RunGuarded(this, [this] { Closing(); });
    QDialog::done(result);
}
