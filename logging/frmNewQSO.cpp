#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>

TfrmNewQSO *frmNewQSO = nullptr;

TfrmNewQSO::TfrmNewQSO(QWidget *owner) : QMainWindow(owner), ui(std::make_unique<Ui::TfrmNewQSO>())
{
    ui->setupUi(this);
    // The statistic grids carry their band and mode captions in row 0 and
    // column 0 themselves.
    for (QTableWidget *grid : {ui->sgrdStatistic, ui->sgrdCallStatistic}) {
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
    }
    tmrRadio = new QTimer(this);
    tmrRadio->setObjectName(QStringLiteral("tmrRadio"));
    tmrRadio->setInterval(1000);
    tmrStart = new QTimer(this);
    tmrStart->setObjectName(QStringLiteral("tmrStart"));
    tmrStart->setInterval(2000);
    tmrEnd = new QTimer(this);
    tmrEnd->setObjectName(QStringLiteral("tmrEnd"));
    tmrEnd->setInterval(1000);
    tmrUploadAll = new QTimer(this);
    tmrUploadAll->setObjectName(QStringLiteral("tmrUploadAll"));
    tmrUploadAll->setInterval(1000);
    ApplyCharacterCase();
    ConnectHandlers();
    ConnectLookupHandlers();
    ConnectFieldRules();
    ConnectTimers();
    ConnectRigHandlers();
    ConnectEditModes();
    ConnectEntryPoints();
    ConnectContestWindows();
    ConnectCWKeyer();
    ConnectRemoteModes();
    ConnectMonitorWsjtx();
    ConnectCallbook();
    ConnectQSOBeforeGrid();
    ConnectStationInfo();
    ConnectKeys();
    ConnectMenu();
    FormCreate();
}

TfrmNewQSO::~TfrmNewQSO()
{
    // The call field loses its focus while the children are destroyed;
    // no lookup may run then.
    delete CallFieldFilter;
    KeyPreviewFilter.reset();
    if (frmNewQSO == this || !frmNewQSO) {
        NewQSOFromSpotLink = nullptr;
        FocusCallFieldLink = nullptr;
        StartCallbookLookup = nullptr;
        DisconnectContestWindows();
        DisconnectMonitorWsjtx();
    }
    FreeCWKeyer();
    if (frmNewQSO == this)
        frmNewQSO = nullptr;
}

void TfrmNewQSO::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The start-up needs the window on screen first (the log manager is
    // owned by it), so it runs right after this event.
    if (!FirstShowDone && !event->spontaneous()) {
        FirstShowDone = true;
        QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
    }
}
