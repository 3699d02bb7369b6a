/*
 * Nearly everything this window shows is pulled from the one shared RBN connection, which other
 * code may also drive, so no copy of its state is kept here. A state listener repaints the window
 * on changes, and a timer refreshes the status line in between. The source list comes from the
 * database into both a combo box and a parallel list, and the chosen id is stored in the settings.
 * Connecting reads that choice, so the sources are loaded first if the window has not done so yet.
 * Static hooks carry filter and band-map changes to the RBN monitor while it exists.
 */
#include "spots/frmRbnControl.h"

#include "ui_frmRbnControl.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmSqlRef.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/RbnConnection.h"
#include "spots/SpotStore.h"
#include "spots/frmRbnFilter.h"
#include "spots/frmRbnSources.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

TRbnStateDot::TRbnStateDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void TRbnStateDot::SetColor(const QColor &color)
{
    FColor = color;
    update();
}

void TRbnStateDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(FColor);
    // The 16 by 16 rectangle shrinks to 13 by 13 at offset 1, which leaves room for the outline,
    // so the circle is not clipped at the edges.
    p.drawEllipse(rect().adjusted(1, 1, -2, -2));
}

TfrmRbnControl::TfrmRbnControl(QWidget *owner)
    : QWidget(owner, Qt::Tool), ui(std::make_unique<Ui::TfrmRbnControl>())
{
    ui->setupUi(this);
    // The lamp is made by hand, after setupUi because its layout exists only then, and before the
    // loop below so that the Esc filter covers it too.
    shpState = new TRbnStateDot(this);
    shpState->setObjectName(QStringLiteral("shpState"));
    ui->layControls->insertWidget(0, shpState);
    ui->btnSources->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->btnFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->btnStatusBar->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // Esc is seen before the controls see it.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    installEventFilter(this);

    // Wraps a handler so that it runs inside RunGuarded. The lambda takes no arguments, so it fits
    // signals that carry an index or a flag as well; handlers read the controls instead.
    auto guarded = [this](void (TfrmRbnControl::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->cmbSource, &QComboBox::activated, this, guarded(&TfrmRbnControl::cmbSourceChange));
    connect(ui->btnConnect, &QToolButton::clicked, this, guarded(&TfrmRbnControl::btnConnectClick));
    connect(ui->btnSources, &QToolButton::clicked, this, guarded(&TfrmRbnControl::btnSourcesClick));
    connect(ui->btnFilter, &QToolButton::clicked, this, guarded(&TfrmRbnControl::btnFilterClick));
    connect(ui->btnStatusBar, &QToolButton::clicked, this, guarded(&TfrmRbnControl::btnStatusBarClick));
    connect(ui->chkToBandMap, &QCheckBox::toggled, this, guarded(&TfrmRbnControl::chkToBandMapChange));
    // The spot counts move without any change of state, so they are polled every two seconds.
    tmrStatus.setInterval(2000);
    connect(&tmrStatus, &QTimer::timeout, this, guarded(&TfrmRbnControl::tmrStatusTimer));
    tmrStatus.start();
    UpdateStatus();
}

// Use this and not the pointer itself: the QPointer turns null when the connection object is
// destroyed, and the next call then fetches a new one and registers the listener on it. The
// listener is added once for each connection object fetched.
TRbnConnection *TfrmRbnControl::Conn()
{
    // The shared connection, and again after one has ended.
    if (!Connection) {
        Connection = GetRbnConnection();
        Connection->AddStateListener(this, [this](TRbnConnection *) { UpdateStatus(); });
    }
    return Connection;
}

TfrmRbnControl::~TfrmRbnControl()
{
    // The listener captures this window, so it must go before the window does. The pointer is
    // tested directly because Conn() would fetch a connection just to leave it.
    if (Connection)
        Connection->RemoveStateListener(this);
}

// Rebuilds the combo box and Sources in the same order; GetSelectedSource relies on a row number
// meaning the same source in both.
void TfrmRbnControl::LoadSources()
{
    Sources.clear();
    if (dmSqlRef)
        dmSqlRef->LoadRbnSources(Sources);
    const int id = GetRbnMainSourceId();
    const QSignalBlocker block(ui->cmbSource);
    ui->cmbSource->clear();
    int selected = -1;
    for (int i = 0; i < Sources.size(); ++i) {
        ui->cmbSource->addItem(RbnSourceCaption(Sources.at(i)));
        if (selected < 0 && Sources.at(i).Id == id)
            selected = i;
    }
    // The stored id matches no source, so a public server is preferred, else the first row, and
    // the choice is saved. With ids 4, 7, 9, a stored 5 and the public word only in the third
    // server, row 2 is selected and 9 is stored.
    if (selected < 0 && !Sources.isEmpty()) {
        selected = 0;
        for (int i = 0; i < Sources.size(); ++i)
            if (Sources.at(i).Server.toLower().contains(QLatin1String(cPublicRbnServerWord))) {
                selected = i;
                break;
            }
        if (ConfigIni)
            ConfigIni->WriteInteger(QStringLiteral("RBN"), QStringLiteral("MainSourceId"), Sources.at(selected).Id);
    }
    // With no sources this is still -1, and GetSelectedSource then returns false.
    ui->cmbSource->setCurrentIndex(selected);
}

bool TfrmRbnControl::GetSelectedSource(TRbnSource &source) const
{
    const int i = ui->cmbSource->currentIndex();
    if (i < 0 || i >= Sources.size()) {
        source = TRbnSource();
        return false;
    }
    source = Sources.at(i);
    return true;
}

// True means that an attempt was started, not that the connection is up; the outcome arrives
// through the state listener.
bool TfrmRbnControl::ConnectToRbn()
{
    if (ui->cmbSource->count() == 0)
        LoadSources();
    TRbnSource source;
    if (GetSelectedSource(source) && !source.Server.isEmpty()) {
        // A source without its own call falls back to the station call from the settings.
        QString call = source.Call;
        if (call.isEmpty() && ConfigIni)
            call = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
        Conn()->Connect(source.Server, source.Port, call);
        return true;
    }
    MessageDlg(QStringLiteral("Warning ..."),
               QStringLiteral("No RBN source is defined. Add one with the button next to the list."), mtWarning, mbOK,
               this);
    return false;
}

void TfrmRbnControl::DisconnectFromRbn()
{
    Conn()->Disconnect();
}

void TfrmRbnControl::cmbSourceChange()
{
    TRbnSource source;
    if (!GetSelectedSource(source))
        return;
    // The old id has to be read before the new one is written below, or the spots of the source
    // being left could not be found. Picking the same source again keeps its spots.
    const int old = GetRbnMainSourceId();
    if (old != source.Id)
        SpotStore.RemoveSource(old);
    if (ConfigIni)
        ConfigIni->WriteInteger(QStringLiteral("RBN"), QStringLiteral("MainSourceId"), source.Id);
    if (LoadRbnFilter)
        LoadRbnFilter();
    // A connection that is up, being made or retrying moves to the new source; a disconnected one
    // stays disconnected.
    if (Conn()->State() != TRbnConnection::Disconnected)
        ConnectToRbn();
}

void TfrmRbnControl::btnConnectClick()
{
    // Connecting and retrying count as running, so the same button also gives up an attempt in
    // progress.
    if (Conn()->State() != TRbnConnection::Disconnected)
        DisconnectFromRbn();
    else
        ConnectToRbn();
}

void TfrmRbnControl::btnSourcesClick()
{
    TfrmRbnSources dialog(this);
    dialog.SelectedId = GetRbnMainSourceId();
    if (RunSourcesDialog)
        RunSourcesDialog(dialog);
    else
        dialog.exec();
    // Reloaded however the dialog ended, since the list may have been edited before it was closed.
    // A running connection is not touched here.
    LoadSources();
}

void TfrmRbnControl::btnFilterClick()
{
    if (TfrmRbnFilter::Execute(this) && LoadRbnFilter)
        LoadRbnFilter();
}

void TfrmRbnControl::chkToBandMapChange()
{
    const bool on = ui->chkToBandMap->isChecked();
    // Both hooks must be set for the monitor to be asked, and it is told only of a real
    // difference.
    if (MonitorLinkToBandMap && SetLinkToBandMap) {
        if (MonitorLinkToBandMap() != on)
            SetLinkToBandMap(on);
    } else if (ConfigIni) {
        // No monitor yet: keep the choice for it.
        ConfigIni->WriteBool(QStringLiteral("RBNMonitor"), QStringLiteral("ToBandMap"), on);
    }
}

void TfrmRbnControl::btnStatusBarClick()
{
    ui->sbStatus->setVisible(!ui->sbStatus->isVisible());
    ui->btnStatusBar->setChecked(ui->sbStatus->isVisible());
}

void TfrmRbnControl::tmrStatusTimer()
{
    if (Conn()->State() == TRbnConnection::ConnectedState)
        ui->sbStatus->showMessage(QString::number(Conn()->SpotsInLast10Min()) +
                                  QStringLiteral(" spots in the last 10 min, ") +
                                  QString::number(Conn()->TotalSpots()) + QStringLiteral(" total"));
    else
        ui->sbStatus->showMessage(Conn()->StatusText());
}

// Called by the state listener, the constructor and each show. It needs shpState, so it must not
// run before the lamp is created.
void TfrmRbnControl::UpdateStatus()
{
    const int state = Conn()->State();
    QColor dot(192, 192, 192);
    if (state == TRbnConnection::ConnectedState)
        dot = QColor(0, 0, 255);
    else if (state == TRbnConnection::Connecting || state == TRbnConnection::Retrying)
        dot = QColor(255, 0, 0);
    shpState->SetColor(dot);
    shpState->setToolTip(Conn()->StatusText());
    tmrStatusTimer();
    if (state != TRbnConnection::Disconnected) {
        ui->btnConnect->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
        ui->btnConnect->setToolTip(QStringLiteral("Disconnect RBN"));
    } else {
        ui->btnConnect->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        ui->btnConnect->setToolTip(QStringLiteral("Connect to RBN"));
    }
    // Indexed by the state number, so the order must follow the connection's state values. A
    // number outside 0 to 3 reads as disconnected.
    static const char *const words[] = {"disconnected", "connecting", "connected", "problem, retrying"};
    const char *word = state >= 0 && state <= 3 ? words[state] : words[0];
    setWindowTitle(QStringLiteral("RBN control - ") + QLatin1String(word));
}

void TfrmRbnControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not reload the list or move the window.
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->RestoreWindowPlacement(this);
        LoadSources();
        // Without the blocker, setting the box would run chkToBandMapChange and push the stored
        // value back to the monitor as if the user had clicked.
        const QSignalBlocker block(ui->chkToBandMap);
        ui->chkToBandMap->setChecked(
            ConfigIni ? ConfigIni->ReadBool(QStringLiteral("RBNMonitor"), QStringLiteral("ToBandMap"), true) : true);
        tmrStatusTimer();
        UpdateStatus();
    });
}

void TfrmRbnControl::closeEvent(QCloseEvent *event)
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    QWidget::closeEvent(event);
}

// Takes Esc from every watched widget and moves the focus to the call field if that link is set.
// The key is swallowed even when it is not.
bool TfrmRbnControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
