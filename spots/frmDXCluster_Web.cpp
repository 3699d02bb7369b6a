// The cluster window's web source: the Web tab's Connect button, the 20 s
// refresh and the display of the spots the web worker hands over.
#include "spots/frmDXCluster.h"

#include "ui_frmDXCluster.h"

#include "core/ConsoleLog.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "spots/WebThread.h"

void TfrmDXCluster::btnWebConnectClick()
{
    if (TelnetConnected) {
        MessageDlg(QStringLiteral("Info ..."),
                   QStringLiteral("You are connected with telnet, you must disconnect it before connect to web cluster."),
                   mtInformation, mbOK, this);
        return;
    }
    if (WebConnected) {
        StopConnections();
        ui->btnWebConnect->setText(QStringLiteral("Connect"));
        WebConnected = false;
    } else {
        ConnectWeb();
        ui->btnWebConnect->setText(QStringLiteral("Disconnect"));
        WebConnected = true;
    }
}

void TfrmDXCluster::ConnectWeb()
{
    tmrSpots.start();
    if (WebRunning)
        return;
    WebRunning = true;
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("In ConnectWeb"));
    // A fetch that ended has freed itself; the pointer follows it.
    WebThread = new TWebThread(this, FirstWebFetch);
    WebThread->start();
    FirstWebFetch = false;
}

void TfrmDXCluster::tmrSpotsTimer()
{
    if (ui->pgDXCluster->currentIndex() == 0)
        ConnectWeb();
}

void TfrmDXCluster::SynWeb(const QString &status, const QString &line, TColor textColor, TColor backColor)
{
    ui->lblInfo->setText(status);
    if (line.isEmpty() || WebMemo->FindLine(line, 0, true, true) >= 0)
        return;
    WebMemo->DisableAutoRepaint(true);
    WebMemo->AddLine(line, textColor, backColor, 0);
    WebMemo->DisableAutoRepaint(false);
}

void TfrmDXCluster::WebUnreachable()
{
    StopConnections();
    // Pressing the button disconnects only while still connected; after the
    // user's own Disconnect it would connect again.
    if (WebConnected)
        btnWebConnectClick();
}

void TfrmDXCluster::StopWebThread()
{
    if (!WebThread)
        return;
    WebThread->Stop();
    WebThread->wait();
    delete WebThread.data();
}
