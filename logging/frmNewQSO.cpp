#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include <QShowEvent>

TfrmNewQSO *frmNewQSO = nullptr;

TfrmNewQSO::TfrmNewQSO(QWidget *owner) : QMainWindow(owner), ui(std::make_unique<Ui::TfrmNewQSO>())
{
    ui->setupUi(this);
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
    ConnectHandlers();
    FormCreate();
}

TfrmNewQSO::~TfrmNewQSO()
{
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
