/*
 * Builds the log window's frame, status panels and timers, and sends keys, clicks and callbacks
 * from other windows to the list code. The constructor wires everything once; each show by the
 * program then goes through FormShow, which reloads the first page and drops filter and search
 * state, provided a log is open. Keys pressed in child widgets reach eventFilter first, which
 * offers them to FormKeyDown or FormKeyUp and then handles paging for the grid. Closing stores the
 * layout and clears the filter flags, while the static callbacks stay installed until the
 * destructor empties them.
 */
#include "logging/frmMain.h"

#include "ui_frmMain.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/frmWorking.h"
#include "logging/frmNewQSO.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmRbnMonitor.h"
#include "station/frmTRXControl.h"
#include "platform/ui/ElidedLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace {

QString MainKey(const char *key) { return QLatin1String(key); }

} // namespace

TfrmMain::TfrmMain(QWidget *owner) : QMainWindow(owner), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    static const int widths[] = {150, 100, 100, 100, 50};
    // The index is the panel number used by SetStatusPanelText, so the creation order matters: the
    // version goes to 1, the clock to 4. Panel 4 is added as a permanent widget, which puts it at
    // the right edge, where temporary status messages do not cover it.
    for (int i = 0; i < 5; ++i) {
        auto *panel = new TElidedLabel(ui->sbMain);
        panel->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        if (i == 4) {
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->sbMain->addPermanentWidget(panel);
        } else {
            ui->sbMain->addWidget(panel);
        }
        StatusPanels.push_back(panel);
    }
    StatusPanels[0]->setText(QStringLiteral("QSO:"));

    popWebSearch = new QMenu(this);
    popWebSearch->setObjectName(QStringLiteral("popWebSearch"));
    popWebSearch->addAction(ui->acZorvan);
    popWebSearch->addSeparator();
    popWebSearch->addAction(ui->acQRZ);
    popWebSearch->addAction(ui->mnuQSLMgrWeb);
    popWebSearch->addAction(ui->mnueQSLView);
    // Stays hidden until popWebSearchPopup has looked at the current row, just before the menu
    // opens.
    ui->mnueQSLView->setVisible(false);

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    tmrTime->setInterval(1000);
    // Timer1 drives the clock from construction on, even while the window is hidden; tmrTime first
    // starts in FormShow, once a log is open.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    // The form sees the keys before its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    // Needs the timers and popWebSearch to exist, as it connects them. The filter loop above
    // reaches only widgets present at that moment; one created later gets no filter from it.
    ConnectHandlers();
    InstallHooks();
    FormCreate();
    Timer1->start();
}

// The callbacks are static and capture this window, so they would outlive it. Emptying them keeps
// a later call from reaching a destroyed object.
TfrmMain::~TfrmMain()
{
    TfrmWorking::ListReloaded = nullptr;
    TfrmWorking::RefreshAll = nullptr;
    TfrmWorking::OwnerWindow = nullptr;
    TdmData::LogWindowVisible = nullptr;
    TdmData::LogWindowCancelFilter = nullptr;
    TfrmNewQSO::RefreshLogWindow = nullptr;
    TfrmNewQSO::FocusLogWindowGrid = nullptr;
}

// Each callback has a single slot: installing replaces the previous target, so one log window
// serves them at a time.
void TfrmMain::InstallHooks()
{
    TfrmWorking::ListReloaded = [this](int) { SyncGridToList(); };
    TfrmWorking::RefreshAll = [this] { RefreshAll(); };
    // A hidden window makes a poor dialog parent, hence the fallback to the active window, which
    // is null when no window of the application is active.
    TfrmWorking::OwnerWindow = [this]() -> QWidget * { return isVisible() ? this : QApplication::activeWindow(); };
    TdmData::LogWindowVisible = [this] { return isVisible(); };
    TdmData::LogWindowCancelFilter = [this] { acCancelFilterExecute(); };
    // After a new QSO the refresh is followed by a simulated Ctrl+Home through the normal paging
    // code. The key needs a local variable because dbgrdMainKeyUp takes it by non-const reference.
    TfrmNewQSO::RefreshLogWindow = [this](bool afterNewQso) {
        acRefreshExecute();
        if (afterNewQso) {
            int key = Qt::Key_Home;
            dbgrdMainKeyUp(key, Qt::ControlModifier);
        }
    };
    TfrmNewQSO::FocusLogWindowGrid = [this] { ui->dbgrdMain->setFocus(); };
}

void TfrmMain::ConnectHandlers()
{
    // The handler is copied into the connection, so it outlives this function; with this window as
    // context, the connection ends when the window is destroyed.
    auto guarded = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->acRefresh, [this] { acRefreshExecute(); });
    guarded(ui->acImportADIF, [this] { acImportADIFExecute(); });
    guarded(ui->acExADIF, [this] { acExADIFExecute(); });
    guarded(ui->acPreferences, [this] { acPreferencesExecute(); });
    guarded(ui->acCancelFilter, [this] { acCancelFilterExecute(); });
    guarded(ui->acClose, [this] { acCloseExecute(); });
    guarded(ui->acSort, [this] { acSortExecute(); });
    guarded(ui->acSearch, [this] { acSearchExecute(); });
    guarded(ui->acShowToolBar, [this] { acShowToolBarExecute(); });
    guarded(ui->acButtons, [this] { acButtonsExecute(); });
    guarded(ui->acPnlDetails, [this] { acPnlDetailsExecute(); });
    guarded(ui->acAutoSizeColumns, [this] { acAutoSizeColumnsExecute(ui->acAutoSizeColumns); });
    ConnectQslCommands();

    BuildMenus();
    ConnectWindowCommands();
    ConnectQsoCommands();

    // Buttons trigger the actions instead of calling handlers, so button, menu and shortcut share
    // one path.
    connect(ui->btnNewQSO, &QPushButton::clicked, ui->acNewQSO, &QAction::trigger);
    connect(ui->btnViewQSO, &QPushButton::clicked, ui->acView, &QAction::trigger);
    connect(ui->btnEditQSO, &QPushButton::clicked, ui->acEditQSO, &QAction::trigger);
    connect(ui->btnSort, &QPushButton::clicked, ui->acSort, &QAction::trigger);
    connect(ui->btnDeleteQSO, &QPushButton::clicked, ui->acDeleteQSO, &QAction::trigger);
    connect(ui->btnClose, &QPushButton::clicked, ui->acClose, &QAction::trigger);

    connect(tmrTime, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrTimeTimer(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { Timer1Timer(); }); });
    // The card entry's visibility is settled before the menu shows. The position is in viewport
    // coordinates; mapping it from the table itself would shift the menu by the size of the
    // headers.
    connect(ui->dbgrdMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        RunGuarded(this, [this] { popWebSearchPopup(); });
        popWebSearch->popup(ui->dbgrdMain->viewport()->mapToGlobal(pos));
    });
    connect(ui->dbgrdMain, &QTableView::clicked, this, [this] { RunGuarded(this, [this] { dbgrdMainCellClick(); }); });
    BindGrid();
}

// Fonts, columns and colours are applied again only after OK. A hidden log window is skipped
// because FormShow applies the fonts at its next show.
void TfrmMain::acPreferencesExecute()
{
    if (!TfrmNewQSO::RunPreferences) {
        ShowNotAvailable(ui->acPreferences);
        return;
    }
    if (TfrmNewQSO::RunPreferences(this) == QDialog::Accepted) {
        SetupGridColumns();
        if (isVisible())
            dmUtils->ApplyFontSettings(this);
        if (frmNewQSO)
            dmUtils->ApplyFontSettings(frmNewQSO);
        // The casts give the three pointers one common type, which the braced list needs; a window
        // not yet created is null and skipped.
        for (QWidget *window : {static_cast<QWidget *>(frmTRXControl), static_cast<QWidget *>(frmRbnMonitor),
                                static_cast<QWidget *>(frmPropDK0WCY)})
            if (window && window->isVisible())
                dmUtils->ApplyFontSettings(window);
        dmData->LoadQSOColorSettings();
    }
    // Runs after Cancel too.
    if (frmNewQSO)
        frmNewQSO->UpdateCallbookLabel();
}

void TfrmMain::ShowNotAvailable(QAction *action)
{
    ::ShowNotAvailable(action->text(), this);
}

// A live connection alone is not enough: a log name must be set as well. The null checks allow
// calls before the data module exists.
bool TfrmMain::LogOpen() const
{
    return dmData && dmData->MainCon && dmData->MainCon->Connected() && !dmData->LogDatabase.isEmpty();
}

// Null without a data module, so callers test the result before use.
TSQLQuery *TfrmMain::List() const
{
    return dmData ? dmData->qHAVRIK : nullptr;
}

QString TfrmMain::StatusPanelText(int panel) const
{
    return panel >= 0 && panel < int(StatusPanels.size()) ? StatusPanels[size_t(panel)]->text() : QString();
}

void TfrmMain::SetStatusPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < int(StatusPanels.size()))
        StatusPanels[size_t(panel)]->setText(text);
}

// Spontaneous shows come from the window system, such as restoring a minimised window. Without
// this test, a restore would reload the list and drop the user's filter.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// The result of FormCloseQuery decides only whether FormClose runs; the event is accepted either
// way.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] {
        if (FormCloseQuery())
            FormClose();
    });
    event->accept();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange also arrives when the window loses activation, so the second test keeps
    // only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmMain::FormCreate()
{
    // The QSO window's flags of windows shown before a minimise belong to
    // the QSO window's housekeeping; nothing else is set up here.
}

// Without an open log it returns at once, leaving the list, the panels and tmrTime untouched.
void TfrmMain::FormShow()
{
    if (!LogOpen())
        return;
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    RefreshBusy = false;
    ui->sbMain->hide();
    ui->sbMain->show();

    // Replaces whatever rows were listed with the first 500, so the filter and search flags below
    // must be cleared to match.
    ReloadList(dmSqlQso->ReloadFirstPageSql(cPageSize));
    SetStatusPanelText(2, QString());
    dmData->IsFilter = false;
    dmData->IsSearch = false;

    BindGrid();
    ui->lblDist->clear();
    ui->lblSumDist->clear();
    ui->lblLongest->clear();

    SetStatusPanelText(1, QStringLiteral("Ver. ") + dmData->ProgramVersion);
    StatusPanels[1]->setMinimumWidth(140);
    tmrTime->start();

    SetupGridColumns();
    RefreshCounters();
    ui->sbMain->hide();
    ui->sbMain->show();

    ui->toolMain->setVisible(ConfigIni->ReadBool(QStringLiteral("Main"), MainKey("Toolbar"), true));
    ui->pnlButtons->setVisible(ConfigIni->ReadBool(QStringLiteral("Main"), MainKey("Buttons"), true));
    ui->pnlDetails->setVisible(ConfigIni->ReadBool(QStringLiteral("Main"), MainKey("Details"), true));

    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    RefreshDetailPanel();

    // isHidden tells the widget's own state; isVisible would also be false whenever the parent
    // window is not shown. The check marks therefore follow the settings just read.
    ui->acShowToolBar->setChecked(!ui->toolMain->isHidden());
    ui->acButtons->setChecked(!ui->pnlButtons->isHidden());
    ui->acPnlDetails->setChecked(!ui->pnlDetails->isHidden());
    acAutoSizeColumnsExecute(nullptr);
}

void TfrmMain::FormActivate()
{
    ui->dbgrdMain->setFocus();
}

// Saves only with a log open. FormShow reads these settings under the same condition, so without a
// log the bars may not reflect them and writing would overwrite the stored values.
bool TfrmMain::FormCloseQuery()
{
    if (LogOpen() && dmUtils) {
        dmUtils->SaveForm(this);
        dmUtils->StoreWindowPlacement(this);
    }
    if (ConfigIni && LogOpen()) {
        ConfigIni->WriteBool(QStringLiteral("Main"), MainKey("Toolbar"), !ui->toolMain->isHidden());
        ConfigIni->WriteBool(QStringLiteral("Main"), MainKey("Buttons"), !ui->pnlButtons->isHidden());
        ConfigIni->WriteBool(QStringLiteral("Main"), MainKey("Details"), !ui->pnlDetails->isHidden());
        ConfigIni->SaveToDisk();
    }
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Closing QSO list window"));
    return true;
}

// Only the flags are reset; the rows stay until the next FormShow reloads them.
void TfrmMain::FormClose()
{
    if (!dmData)
        return;
    dmData->IsFilter = false;
    dmData->IsSearch = false;
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool consumed = false;
        RunGuarded(this, [&] {
            // Keys of the numeric pad carry an extra modifier. Removing it lets the exact
            // comparisons in FormKeyDown treat both sets of keys alike.
            const Qt::KeyboardModifiers shift = key->modifiers() & ~Qt::KeypadModifier;
            if (type == QEvent::KeyPress) {
                consumed = FormKeyDown(key->key(), shift);
                // Remembers the row before the grid handles the press. On release, an unchanged
                // row means that the key could not move the selection.
                if (!consumed && watched == ui->dbgrdMain)
                    FRowAtKeyDown = ui->dbgrdMain->currentIndex().row();
                return;
            }
            consumed = FormKeyUp(key->key(), shift);
            // A held key sends repeated releases; only the real one pages. The repeated presses
            // still update FRowAtKeyDown, so holding Down until the last row counts as hitting the
            // end.
            if (consumed || watched != ui->dbgrdMain || key->isAutoRepeat())
                return;
            // The grid tried to move past an end of the page: the list's
            // cursor tells so by its Bof/Eof, as in a data-aware grid.
            TSQLQuery *list = List();
            const int row = ui->dbgrdMain->currentIndex().row();
            // With 500 rows, Down from row 498 gives 498 before and 499 after, so nothing more
            // happens. Pressed again, it stays at 499, and as 499 + 1 reaches the record count,
            // Next pushes the cursor past the end.
            if (list && list->Active() && !list->IsEmpty() && row == FRowAtKeyDown && row >= 0) {
                const int k = key->key();
                if ((k == Qt::Key_Up || k == Qt::Key_PageUp) && row == 0)
                    list->Prior();
                else if ((k == Qt::Key_Down || k == Qt::Key_PageDown) && row + 1 >= list->RecordCount())
                    list->Next();
            }
            // Runs after the cursor step above, so the paging code can see the Bof or Eof it set.
            int k = key->key();
            dbgrdMainKeyUp(k, shift);
        });
        // Returning true keeps the key from the focused widget. The focus and mouse branches below
        // fall through, so those widgets still get their events.
        if (consumed)
            return true;
    } else if (type == QEvent::FocusIn && watched == ui->dbgrdMain) {
        RunGuarded(this, [this] { dbgrdMainEnter(); });
    } else if (type == QEvent::MouseButtonRelease && watched == ui->lblQSOCount) {
        RunGuarded(this, [this] { lblQSOCountClick(); });
    } else if (type == QEvent::MouseButtonRelease && watched == ui->pnlButtons) {
        RunGuarded(this, [this] { pnlButtonsClick(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Modifiers must match exactly: F2 opens a new QSO, Shift+F2 passes on to the control. A matched
// key counts as consumed even if its command only shows a message.
bool TfrmMain::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_F2 && Shift == Qt::NoModifier) {
        ui->acNewQSO->trigger();
        return true;
    }
    if (Key == Qt::Key_F6 && Shift == Qt::NoModifier) {
        ui->acCallBook->trigger();
        return true;
    }
    // The keys whose work comes with a later window say so until then.
    if (Key == Qt::Key_F && Shift == Qt::AltModifier) {
        if (dmUtils && dmUtils->EnterFreqDialog)
            dmUtils->ShowEnterFreqDialog();
        else
            ::ShowNotAvailable(QStringLiteral("Enter freq"), this);
        return true;
    }
    if (Key == Qt::Key_N && Shift == Qt::ControlModifier) {
        MarkQslSentSelected(QStringLiteral("N"));
        return true;
    }
    if (Key == Qt::Key_H && Shift == Qt::ControlModifier) {
        mnuHelpIndexClick();
        return true;
    }
    return false;
}

// Escape acts on release, with any modifiers, and is consumed even when there is no QSO window to
// bring forward.
bool TfrmMain::FormKeyUp(int Key, Qt::KeyboardModifiers Shift)
{
    (void)Shift;
    if (Key != Qt::Key_Escape)
        return false;
    if (frmNewQSO) {
        frmNewQSO->show();
        frmNewQSO->raise();
        frmNewQSO->activateWindow();
        // Comes last, once the window is shown and activated, so that the field can take keyboard
        // input.
        frmNewQSO->FocusCallField();
    }
    return true;
}

void TfrmMain::tmrTimeTimer()
{
    SetStatusPanelText(0, QLatin1String(cBuildDate));
}

void TfrmMain::Timer1Timer()
{
    if (!dmUtils)
        return;
    // The clock shows UTC in 24-hour form. The formatted date comes back through the last
    // argument.
    const QDateTime now = dmUtils->GetUtcDateTime();
    QString mask, date;
    dmUtils->FormatDateWithMask(now.date(), mask, date);
    SetStatusPanelText(4, date + QStringLiteral("  ") + now.time().toString(QStringLiteral("HH:mm:ss")));
}

void TfrmMain::popWebSearchPopup()
{
    TSQLQuery *list = List();
    bool eqsl = false;
    QString call, rcvd;
    if (list && list->Active() && !list->IsEmpty()) {
        call = list->FieldByName(QStringLiteral("callsign"))->AsString();
        rcvd = list->FieldByName(QStringLiteral("eqsl_qsl_rcvd"))->AsString();
        eqsl = rcvd.contains(QLatin1Char('E'));
    }
    // The field values come from the current row only, so the card entry needs exactly one
    // selected row. An "E" anywhere in the received field with one row selected shows it; two
    // selected rows or an empty list hide it.
    ui->mnueQSLView->setVisible(eqsl && SelectedCount() == 1);
    // Call and field go in through one arg call, so a percent sign inside the call is not taken
    // for a placeholder.
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Selected: %1 call: %2 eqsl_qsl_rcvd: %3").arg(SelectedCount()).arg(call, rcvd));
}

// Reached from eventFilter, as a label has no click signal; it answers only at a debug level above
// 0.
void TfrmMain::lblQSOCountClick()
{
    if (dmData && dmData->DebugLevel > 0)
        ShowMessage(QString::number(SelectedCount()), this);
}

void TfrmMain::pnlButtonsClick()
{
    ConsoleWriteLine(QString::number(SelectedCount()));
}
