// The QSO window's side of the WSJT-X decode monitor: opening it and the
// entry points through which the WSJT-X link feeds it.
#include "logging/frmNewQSO.h"

#include "core/MyIni.h"
#include "logging/frmMonWsjtx.h"
#include "ui_frmMonWsjtx.h"

#include <QCheckBox>
#include <QLineEdit>

// Ties the decode monitor window to the WSJT-X link through a table of callbacks, so that the link
// works without knowing the monitor's class. ConnectMonitorWsjtx fills the table and
// DisconnectMonitorWsjtx empties it again. The window is created at the first opening and shown
// again after that, so the callbacks that use it test the shared pointer first and do nothing, or
// return an empty answer, while there is no monitor.
void TfrmNewQSO::acMonitorWsjtxExecute()
{
    if (!frmMonWsjtx)
        frmMonWsjtx = new TfrmMonWsjtx(this);
    frmMonWsjtx->show();
    frmMonWsjtx->raise();
    ConfigIni->WriteBool(QStringLiteral("Window"), QStringLiteral("MonWsjtx"), true);
}

void TfrmNewQSO::ConnectMonitorWsjtx()
{
    acMonitorWsjtx = [this] { acMonitorWsjtxExecute(); };
    TWsjtxMonitorLink &link = MonWsjtx;
    link.Exists = [] { return frmMonWsjtx != nullptr; };
    link.Showing = [] { return frmMonWsjtx && frmMonWsjtx->isVisible(); };
    // Closing keeps the pointer as it is; the object itself goes with Free, which the link calls
    // after Hide.
    link.Hide = [] {
        if (frmMonWsjtx)
            frmMonWsjtx->close();
    };
    link.Free = [] { delete frmMonWsjtx; };
    link.NewBandMode = [](const QString &band, const QString &mode) {
        if (frmMonWsjtx)
            frmMonWsjtx->NewBandMode(band, mode);
    };
    link.ClearSgMonitor = [] {
        if (!frmMonWsjtx)
            return;
        frmMonWsjtx->ClearSgMonitor();
        // The follow field belongs to the monitor's form and is emptied here, beside the monitor's
        // own clearing.
        frmMonWsjtx->Form()->edtFollow->clear();
    };
    link.AddCQCallMessage = [](const QString &time, const QString &modeCode, const QString &band,
                               const QString &message, const QByteArray &datagram, quint32 deltaFreq, qint32 snr) {
        if (frmMonWsjtx)
            frmMonWsjtx->AddCQCallMessage(time, modeCode, band, message, datagram, int(deltaFreq), snr);
    };
    link.AddMyCallMessage = [](const QString &time, const QString &modeCode, const QString &band,
                               const QString &message, const QByteArray &datagram, quint32 deltaFreq, qint32 snr) {
        if (frmMonWsjtx)
            frmMonWsjtx->AddMyCallMessage(time, modeCode, band, message, datagram, int(deltaFreq), snr);
    };
    link.AddOtherMessage = [](const QString &time, const QString &message, const QByteArray &datagram,
                              quint32 deltaFreq, qint32 snr) {
        if (frmMonWsjtx)
            frmMonWsjtx->AddOtherMessage(time, message, datagram, int(deltaFreq), snr);
    };
    link.DoubleClickedCall = [] { return frmMonWsjtx ? frmMonWsjtx->DoubleClickedCall : QString(); };
    link.SetDoubleClickedCall = [](const QString &call) {
        if (frmMonWsjtx)
            frmMonWsjtx->DoubleClickedCall = call;
    };
    // Without a monitor the answer is false, the same as an unticked box.
    link.StopTxChecked = [] { return frmMonWsjtx && frmMonWsjtx->Form()->chkStopTx->isChecked(); };
}

void TfrmNewQSO::DisconnectMonitorWsjtx()
{
    acMonitorWsjtx = nullptr;
    // An empty link has no callbacks at all, which is why the callers test each member before they
    // call it.
    MonWsjtx = TWsjtxMonitorLink();
}
