// The decode monitor's "USt": the state list lives with the monitor window,
// is loaded (or renewed, built or downloaded) when the box is switched on
// and answers the monitor's state lookups.
#include "contest/UsStates.h"

#include "logging/frmMonWsjtx.h"

#include <QCheckBox>

namespace {

const QString cName = QStringLiteral("UsStates");

// The monitor's state list, made on first use and freed with the window.
TUsStates *StatesOf(TfrmMonWsjtx *monitor, bool create)
{
    if (!monitor)
        return nullptr;
    if (auto *found = monitor->findChild<QObject *>(cName, Qt::FindDirectChildrenOnly))
        return static_cast<TUsStates *>(found);
    if (!create)
        return nullptr;
    auto *states = new TUsStates(QString(), monitor);
    states->setObjectName(cName);
    states->DownloadFinished = [monitor] {
        // Switching on again finds "EN.dat" and offers the conversion.
        if (auto *box = monitor->findChild<QCheckBox *>(QStringLiteral("chkUState")))
            box->setChecked(true);
    };
    return states;
}

} // namespace

void ConnectUsStatesToMonitor()
{
    TfrmMonWsjtx::UsStateLookup = [](const QString &call) {
        TUsStates *states = StatesOf(frmMonWsjtx, false);
        return states ? states->Lookup(call) : QString();
    };
    TfrmMonWsjtx::UsStateSwitchedOn = [](TfrmMonWsjtx *monitor) {
        TUsStates *states = StatesOf(monitor, true);
        if (states->SwitchOn(monitor))
            return;
        // Off until a list exists; the box's handler stores UStates.
        if (auto *box = monitor->findChild<QCheckBox *>(QStringLiteral("chkUState")))
            box->setChecked(false);
    };
    TfrmMonWsjtx::UsStateClosed = [](TfrmMonWsjtx *monitor) {
        if (TUsStates *states = StatesOf(monitor, false)) {
            states->CancelDownload();
            states->FccStates.clear();
            states->FoundStates.clear();
        }
    };
}
