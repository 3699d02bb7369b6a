/*
 * Spots reach this window through a listener on the shared connection, go into a queue, and come
 * back as rows from the worker thread, which AddSpotToGrid appends to the grid. The worker's life
 * follows the connection: OnRbnState starts it in an active state and stops it on disconnect, and
 * a spot arriving without a worker is dropped. The band map link lives in the check state of
 * acLinkToBandMap, and SetLinkToBandMap copies it to the settings, the worker and the control
 * window. Since focus in the grid pauses the list, several handlers end by dropping the focus.
 */
#include "spots/frmRbnMonitor.h"

#include "ui_frmRbnMonitor.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/RbnConnection.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnFilter.h"
#include "data/HelpPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

namespace {
const QString cSection = QStringLiteral("RBNMonitor");
const QString cCaption = QStringLiteral("RBN Monitor");
// The title list, the cell array in AddSpotToGrid and the saved keys RbnCol0 to RbnCol6 all depend
// on this count, so a new column means changing them together.
constexpr int cColumns = 7;
} // namespace

TfrmRbnMonitor::TfrmRbnMonitor(QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmRbnMonitor>()),
      SpotQueue(std::make_unique<TRbnSpotQueue>(QueueCapacity))
{
    ui->setupUi(this);
    setWindowTitle(cCaption);
    ui->sgRbn->setRowCount(0);
    ui->sgRbn->verticalHeader()->hide();
    ui->sgRbn->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    ui->tbtnConnect->setDefaultAction(ui->acConnect);
    ui->tbtnServer->setDefaultAction(ui->acRbnServer);
    ui->tbtnFilter->setDefaultAction(ui->acFilter);
    ui->tbtnFont->setDefaultAction(ui->acFontSettings);
    ui->tbtnLastLine->setDefaultAction(ui->acScrollDown);
    ui->tbtnLastLine->setToolTip(QStringLiteral("Go to last line"));
    ui->tbtnClear->setDefaultAction(ui->acClear);
    ui->tbtnClear->setToolTip(QStringLiteral("Clean grid"));
    ui->tbtnHelp->setDefaultAction(ui->acHelp);
    ui->tbtnHelp->setToolTip(QStringLiteral("Open help in web browser"));
    ui->acConnect->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->acDisconnect->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    ui->acFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->acRbnServer->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    ui->acScrollDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    ui->acClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    ui->acHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));

    auto *popRbnMonitor = new QMenu(this);
    popRbnMonitor->setObjectName(QStringLiteral("popRbnMonitor"));
    QAction *pumToBandMap = popRbnMonitor->addAction(ui->acLinkToBandMap->text());
    pumToBandMap->setObjectName(QStringLiteral("pumToBandMap"));
    pumToBandMap->setCheckable(true);
    ui->ToolButton3->setText(QStringLiteral("..."));
    ui->ToolButton3->setMenu(popRbnMonitor);
    ui->ToolButton3->setPopupMode(QToolButton::InstantPopup);
    // The menu item and the action mirror each other without looping. A click on the item triggers
    // the action, whose toggled signal sets the item to the state it already has. A setChecked
    // from code emits toggled but not triggered, so it moves the item without running the link
    // handler again.
    connect(ui->acLinkToBandMap, &QAction::toggled, pumToBandMap, &QAction::setChecked);
    connect(pumToBandMap, &QAction::triggered, ui->acLinkToBandMap, &QAction::trigger);

    // Turns a member handler into a slot without arguments that runs through RunGuarded. What the
    // signal carries, such as the checked flag or the clicked cell, is dropped, so a handler must
    // look up what it needs.
    auto guarded = [this](void (TfrmRbnMonitor::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->acConnect, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acConnectExecute));
    connect(ui->acDisconnect, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acDisconnectExecute));
    connect(ui->acFilter, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acFilterExecute));
    connect(ui->acFontSettings, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acFontSettingsExecute));
    connect(ui->acScrollDown, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acScrollDownExecute));
    connect(ui->acClear, &QAction::triggered, this, guarded(&TfrmRbnMonitor::acClearExecute));
    connect(ui->acRbnServer, &QAction::triggered, this, [] {
        if (frmRbnControl) {
            frmRbnControl->show();
            frmRbnControl->raise();
        }
    });
    connect(ui->acHelp, &QAction::triggered, this, [this] {
        RunGuarded(this, [] {
            if (dmUtils && dmData)
                OpenHelpPage(QStringLiteral("h31.html"));
        });
    });
    // A click has already turned the check state over: that is the new link.
    connect(ui->acLinkToBandMap, &QAction::triggered, this,
            [this](bool on) { RunGuarded(this, [this, on] { SetLinkToBandMap(on); }); });
    connect(ui->sgRbn, &QTableWidget::cellDoubleClicked, this, guarded(&TfrmRbnMonitor::sgRbnDblClick));
    // Dragging a column border must not leave the grid focused, because that would keep the list
    // paused. The signal also comes from the resizeSection calls in showEvent.
    connect(ui->sgRbn->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { ClearActiveControl(); });

    // Started by changeEvent when the window becomes active. Shortly afterwards it jumps to the
    // last row and drops the focus, so that merely activating the window does not pause the list.
    // The timer repeats by type, hence the stop at the head of its handler.
    tmrUnfocus.setInterval(60);
    tmrUnfocus.setSingleShot(false);
    connect(&tmrUnfocus, &QTimer::timeout, this, [this] {
        tmrUnfocus.stop();
        RunGuarded(this, [this] { acScrollDownExecute(); });
    });

    // Keys are seen before the controls see them.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The children are collected once, so a widget created after this point would miss the Escape
    // handling unless it gets the filter itself.
    installEventFilter(this);

    SetColumnTitles();
    Conn();
    // These hooks are static and hold this window's pointer, so they serve one monitor at a time
    // and the destructor has to clear them.
    TfrmRbnControl::LoadRbnFilter = [this] { LoadRbnFilter(); };
    TfrmRbnControl::MonitorLinkToBandMap = [this] { return LinkToBandMap(); };
    TfrmRbnControl::SetLinkToBandMap = [this](bool on) { SetLinkToBandMap(on); };
}

TfrmRbnMonitor::~TfrmRbnMonitor()
{
    // The listeners go first, so that no state change can start a new worker during teardown. The
    // worker is stopped next, while the queue it points to still exists.
    if (Connection) {
        Connection->RemoveSpotListener(this);
        Connection->RemoveStateListener(this);
    }
    StopRbnThread();
    TfrmRbnControl::LoadRbnFilter = nullptr;
    TfrmRbnControl::MonitorLinkToBandMap = nullptr;
    TfrmRbnControl::SetLinkToBandMap = nullptr;
}

TRbnConnection *TfrmRbnMonitor::Conn()
{
    // The shared connection, and again after one has ended.
    if (!Connection) {
        // Connection is a QPointer and turns null when the connection object is deleted. The next
        // call then fetches a connection and registers again, while repeated calls on a living one
        // add no second listener.
        Connection = GetRbnConnection();
        Connection->AddSpotListener(this, [this](const QString &line, const TRbnSpotLine &spot) { OnRbnSpot(line, spot); });
        Connection->AddStateListener(this, [this](TRbnConnection *) { RunGuarded(this, [this] { OnRbnState(); }); });
    }
    return Connection;
}

void TfrmRbnMonitor::SetColumnTitles()
{
    ui->sgRbn->setColumnCount(cColumns);
    ui->sgRbn->setHorizontalHeaderLabels({QStringLiteral("Source"), QStringLiteral("Freq"), QStringLiteral("DX"),
                                          QStringLiteral("Mode"), QStringLiteral("dB"), QStringLiteral("Qsl"),
                                          QStringLiteral("DXCC")});
}

void TfrmRbnMonitor::LoadFont()
{
    if (!ConfigIni)
        return;
    QFont font(ConfigIni->ReadString(cSection, QStringLiteral("Font"), QStringLiteral("Courier New")));
    font.setPointSize(ConfigIni->ReadInteger(cSection, QStringLiteral("FontSize"), 10));
    ui->sgRbn->setFont(font);
}

void TfrmRbnMonitor::ClearActiveControl()
{
    // The widget that matters here is the grid: as long as it has the focus, AddSpotToGrid neither
    // scrolls nor trims.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TfrmRbnMonitor::OnRbnSpot(const QString &line, const TRbnSpotLine &spot)
{
    // Without a worker nobody would ever take it.
    if (RbnThread)
        SpotQueue->Push(line, spot);
}

void TfrmRbnMonitor::OnRbnState()
{
    // Every state other than Disconnected counts as active. Repeated active states are harmless,
    // since RunRbnThread only reloads the filter when a worker exists. The first button offers the
    // opposite of the present state.
    TRbnConnection *c = Conn();
    if (c->State() != TRbnConnection::Disconnected)
        RunRbnThread();
    else
        StopRbnThread();
    ui->sbRbn->showMessage(c->StatusText());
    ui->tbtnConnect->setDefaultAction(c->State() != TRbnConnection::Disconnected ? ui->acDisconnect : ui->acConnect);
}

void TfrmRbnMonitor::LoadRbnFilter()
{
    // Nothing is lost by returning here: RunRbnThread calls this method again for each worker it
    // creates.
    if (!RbnThread)
        return;
    TRbnFilterSettings settings = ReadRbnFilterSettings();
    SrcCallList = settings.SrcCall;
    settings.SrcCall = SrcCallList;
    // The link to the band map is taken from the action's check state and overrides whatever the
    // filter settings carry.
    settings.ToBandMap = LinkToBandMap();
    RbnThread->SetSettings(settings);
}

void TfrmRbnMonitor::RunRbnThread()
{
    if (RbnThread) {
        LoadRbnFilter();
        return;
    }
    // Brings the saved link into the action before the worker exists; LoadRbnFilter below then
    // hands it over with the other settings. Without a stored value the link is on.
    SetLinkToBandMap(ConfigIni ? ConfigIni->ReadBool(cSection, QStringLiteral("ToBandMap"), true) : true);
    RbnThread = new TRbnThread(SpotQueue.get(), Conn(), this);
    RbnThread->AliveIntervalMs = AliveIntervalMs;
    RbnThread->OnSpot = [this](const TRbnMonitorRow &row) { AddSpotToGrid(row); };
    // Settings and callback are in place before start, so the first spot taken from the queue is
    // already judged by the user's filter.
    LoadRbnFilter();
    RbnThread->start();
}

void TfrmRbnMonitor::StopRbnThread()
{
    // A second call is normal: acDisconnectExecute stops the worker even if the state listener has
    // already done so.
    if (!RbnThread)
        return;
    RbnThread->OnSpot = nullptr;
    RbnThread->Stop();
    // A stopped worker gives up a display call it waits for, and a call it
    // gave up never runs: waiting here cannot meet the worker waiting for us.
    RbnThread->wait();
    delete RbnThread;
    RbnThread = nullptr;
    // Emptied only once the worker is gone, so that the next one does not begin with spots left
    // over from this run.
    SpotQueue->Clear();
}

bool TfrmRbnMonitor::LinkToBandMap() const
{
    return ui->acLinkToBandMap->isChecked();
}

void TfrmRbnMonitor::SetLinkToBandMap(bool value)
{
    // Setting the check from code emits toggled, which updates the menu item, but not triggered,
    // so this method is not entered again.
    ui->acLinkToBandMap->setChecked(value);
    if (ConfigIni)
        ConfigIni->WriteBool(cSection, QStringLiteral("ToBandMap"), value);
    if (RbnThread)
        RbnThread->SetToBandMap(value);
    if (frmRbnControl)
        if (auto *check = frmRbnControl->findChild<QCheckBox *>(QStringLiteral("chkToBandMap"));
            check && check->isChecked() != value) {
            // Keeps the check box from announcing a change that came from here, so no handler of
            // it can call back into this method.
            const QSignalBlocker block(check);
            check->setChecked(value);
        }
}

void TfrmRbnMonitor::AddSpotToGrid(const TRbnMonitorRow &row)
{
    QTableWidget *grid = ui->sgRbn;
    const int at = grid->rowCount();
    grid->insertRow(at);
    // The order must match SetColumnTitles, and sgRbnDblClick reads columns 1, 2 and 3 as
    // frequency, call and mode.
    const QString cells[cColumns] = {row.Source, row.Freq, row.Call, row.Mode, row.Db, row.Qsl, row.Dxcc};
    for (int c = 0; c < cColumns; ++c)
        grid->setItem(at, c, new QTableWidgetItem(cells[c]));
    // While paused, the current cell stays put and the grid may pass its limit. With MaxRows at
    // 1000 it normally holds 999 rows; if 40 arrive during a pause there are 1039, and the next
    // row after it makes 1040, of which the loop below removes 41.
    if (grid->hasFocus()) {
        ++PausedRows;
        return;
    }
    // The grid's rows plus its title row. Back from a pause the rows
    // appended meanwhile go from the top too: trimming to the limit keeps
    // the grid from growing by one row with every pause.
    while (grid->rowCount() + 1 > MaxRows)
        grid->removeRow(0);
    PausedRows = 0;
    // Making the last row current scrolls it into view. The user's column is kept; a grid without
    // a current cell reports -1 and gets column 0.
    grid->setCurrentCell(grid->rowCount() - 1, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
}

void TfrmRbnMonitor::acConnectExecute()
{
    // The worker comes before the connection because OnRbnSpot discards what arrives without one.
    // If the connection is already active, starting the worker is all that happens.
    RunRbnThread();
    if (Conn()->State() == TRbnConnection::Disconnected && frmRbnControl)
        frmRbnControl->ConnectToRbn();
    ClearActiveControl();
}

void TfrmRbnMonitor::acDisconnectExecute()
{
    if (frmRbnControl)
        frmRbnControl->DisconnectFromRbn();
    else
        Conn()->Disconnect();
    StopRbnThread();
}

void TfrmRbnMonitor::acFilterExecute()
{
    // Only OK reloads the filter; after Cancel a running worker keeps the settings it has.
    if (TfrmRbnFilter::Execute(this))
        LoadRbnFilter();
    ClearActiveControl();
}

void TfrmRbnMonitor::acFontSettingsExecute()
{
    QFontDialog dlgFont(this);
    dlgFont.setObjectName(QStringLiteral("dlgFont"));
    dlgFont.setCurrentFont(ui->sgRbn->font());
    if (dlgFont.exec() == QDialog::Accepted && ConfigIni) {
        const QFont chosen = dlgFont.selectedFont();
        ConfigIni->WriteString(cSection, QStringLiteral("Font"), chosen.family());
        ConfigIni->WriteInteger(cSection, QStringLiteral("FontSize"), chosen.pointSize());
        ui->sgRbn->setFont(chosen);
    }
    ClearActiveControl();
}

void TfrmRbnMonitor::acScrollDownExecute()
{
    // Used by the button and by tmrUnfocus. Dropping the focus at the end is what resumes a paused
    // list, and it happens for an empty grid too.
    QTableWidget *grid = ui->sgRbn;
    if (grid->rowCount() > 0)
        grid->setCurrentCell(grid->rowCount() - 1, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
    ClearActiveControl();
}

void TfrmRbnMonitor::acClearExecute()
{
    ui->sgRbn->setRowCount(0);
    PausedRows = 0;
}

void TfrmRbnMonitor::sgRbnDblClick()
{
    QTableWidget *grid = ui->sgRbn;
    const int row = grid->currentRow();
    if (row < 0 || row >= grid->rowCount())
        return;
    auto cell = [grid, row](int column) {
        const QTableWidgetItem *item = grid->item(row, column);
        return item ? item->text() : QString();
    };
    const QString freq = cell(1);
    bool numeric = false;
    freq.toDouble(&numeric);
    if (!numeric)
        return;
    // The rig gets the skimmer's exact mode.
    if (TfrmNewQSO::NewQSOFromSpotLink)
        TfrmNewQSO::NewQSOFromSpotLink(cell(2), freq, cell(3), true);
}

void TfrmRbnMonitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Repeating the setup then would undo column widths changed since the window was
    // opened.
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] {
        QHeaderView *header = ui->sgRbn->horizontalHeader();
        for (int c = 0; c < cColumns; ++c)
            header->resizeSection(
                c, ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("WindowSize"), QStringLiteral("RbnCol%1").arg(c), 70)
                             : 70);
        if (dmUtils)
            dmUtils->RestoreWindowPlacement(this);
        ui->sgRbn->setSelectionMode(QAbstractItemView::SingleSelection);
        ui->sgRbn->setSelectionBehavior(QAbstractItemView::SelectItems);
        LoadFont();
        SetColumnTitles();
        SetLinkToBandMap(ConfigIni ? ConfigIni->ReadBool(cSection, QStringLiteral("ToBandMap"), true) : true);
        // An active connection only needs its worker here; otherwise AutoConnectM decides whether
        // showing the window also connects.
        if (Conn()->State() != TRbnConnection::Disconnected
            || (ConfigIni && ConfigIni->ReadBool(QStringLiteral("RBN"), QStringLiteral("AutoConnectM"), false)))
            acConnectExecute();
        ui->sbRbn->showMessage(Conn()->StatusText());
    });
}

void TfrmRbnMonitor::closeEvent(QCloseEvent *event)
{
    // Widths are saved only on closing, under the keys that showEvent reads, with the column index
    // as suffix.
    if (ConfigIni)
        for (int c = 0; c < cColumns; ++c)
            ConfigIni->WriteInteger(QStringLiteral("WindowSize"), QStringLiteral("RbnCol%1").arg(c),
                                    ui->sgRbn->columnWidth(c));
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    QWidget::closeEvent(event);
}

void TfrmRbnMonitor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Going inactive clears the pause mark, which fits the list's behaviour: hasFocus is false in
    // an inactive window, so rows scroll and are trimmed again.
    if (isActiveWindow())
        tmrUnfocus.start();
    else
        setWindowTitle(cCaption);
}

bool TfrmRbnMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The title only reports the pause; the decision is made in AddSpotToGrid. Focus events are
    // passed on, so the grid still handles them.
    if (watched == ui->sgRbn) {
        if (event->type() == QEvent::FocusIn)
            setWindowTitle(cCaption + QStringLiteral("  PAUSED!"));
        else if (event->type() == QEvent::FocusOut)
            setWindowTitle(cCaption);
    }
    // Escape acts on release and is swallowed there, whichever widget of the window has the focus;
    // the key press still reaches the widget.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
