#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "data/dmData.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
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
    // The state of the log's server while it is away shows in the status line.
    TdmData::ShowServerState = [this](const QString &text) { ShowServerState(text); };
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
        TdmData::ShowServerState = nullptr;
    }
    FreeCWKeyer();
    if (frmNewQSO == this)
        frmNewQSO = nullptr;
}

void TfrmNewQSO::ShowServerState(const QString &text)
{
    auto *label = findChild<QLabel *>(QStringLiteral("lblServerState"));
    if (!label) {
        label = new QLabel(ui->sbNewQSO);
        label->setObjectName(QStringLiteral("lblServerState"));
        ui->sbNewQSO->addPermanentWidget(label);
    }
    label->setText(text);
    // "Back" is news for a while; "away" stays until it is over.
    QTimer::singleShot(cServerBackShownMs, label, [label, text] {
        if (label->text() == text && !(dmData && dmData->MainConAway))
            label->clear();
    });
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
