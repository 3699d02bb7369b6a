/*
 * Runs the window in which the user logs in to the database and picks a log to open, create,
 * rename, delete or service. Clicks, menu actions and a one-shot timer pass through a guard that
 * drops them while FBusy is set, then call a handler, which works on the data module and refreshes
 * the grid. The log list belongs to the data module; its current record and the grid's current row
 * follow each other, with FSyncing breaking the loop. A connect has to prepare the log list and
 * enable the buttons before a log can open automatically. Most steps branch on IsSqlite, because
 * SQLite logs are files and MySQL logs are databases on a server.
 */
#include "data/frmDBConnect.h"

#include "core/ConsoleLog.h"
#include "core/FileDialogFolder.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/LogCatalogue.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "data/frmDbSqlSel.h"
#include "data/frmNewLog.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmDBConnect.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>

// Points to the window constructed last; the destructor clears it only when it still points to the
// window being destroyed.
TfrmDBConnect *frmDBConnect = nullptr;

namespace {

const QString cLogin = QStringLiteral("Login");
const QString cLogNr = QStringLiteral("log_nr");
const QString cLogName = QStringLiteral("log_name");
const QString cLogFile = QStringLiteral("log_file");

// The grid's own column titles over the data module's log list.
class TLogGridModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text of columns 0 and 1 is replaced; other roles, further columns and the
    // vertical header still come from the log list.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            if (section == 0)
                return QStringLiteral("Log nr");
            if (section == 1)
                return QStringLiteral("Log name");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};


// Reads the global setting at each call, so the branches in this window follow its current value
// and nothing is cached.
bool IsSqlite()
{
    return DatabaseBackend == cBackendSqlite;
}

// A log is open once its settings store exists.
bool LogIsOpen()
{
    return ConfigIni && !dmData->LogDatabase.isEmpty();
}

void Info(QWidget *parent, const QString &text)
{
    MessageDlg(QStringLiteral("Info ..."), text, mtInformation, mbOK, parent);
}

void Error(QWidget *parent, const QString &text)
{
    MessageDlg(QStringLiteral("Error"), text, mtError, mbOK, parent);
}

// No is the default button, so a stray Enter does not confirm, and any result other than Yes
// counts as a refusal.
bool AskYes(QWidget *parent, const QString &text)
{
    return MessageDlg(QStringLiteral("Question ..."), text, mtConfirmation, mbYesNo, mbNo, parent) == mrYes;
}

// Waits with the event loop running, so the window keeps painting.
void WaitProcessingEvents(int ms)
{
    // User input is handled during the wait as well, so a caller has to set FBusy first to keep
    // the buttons of this window from starting another action.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The settings text of a MySQL/MariaDB log database, read on Q in trQ.
QString ReadConfigText(const QString &database)
{
    TSQLQuery *q = dmData->Q;
    TSQLTransaction *t = dmData->trQ;
    // Q and trQ are shared through the data module, so whatever an earlier user left open is ended
    // before the new SQL is set.
    q->Close();
    t->Rollback();
    q->SetParseSQL(false);
    q->SetSQL(dmSqlSchema->ReadConfigSql(database));
    t->StartTransaction();
    q->Open();
    // The text is taken before Close, and a log without a settings row gives an empty string. An
    // exception in this function leaves the query and transaction open, which is why the callers
    // run CloseQ on their error paths.
    const QString text = q->IsEmpty() ? QString() : q->Fields(0)->AsString();
    q->Close();
    t->Rollback();
    return text;
}

// Used while another error is being handled, so a failure here is swallowed; it would otherwise
// replace the error the user needs to see.
void CloseQ()
{
    try {
        dmData->Q->Close();
        dmData->trQ->Rollback();
    } catch (const std::exception &) {
    }
}

} // namespace

TfrmDBConnect::TfrmDBConnect(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmDBConnect>())
{
    ui->setupUi(this);
    frmDBConnect = this;
    ui->grbLogin->hide();

    // The short delay lets the window return to the event loop and paint before a connect, which
    // can block, begins. Being single shot, it fires once for each start.
    tmrAutoConnect = new QTimer(this);
    tmrAutoConnect->setObjectName(QStringLiteral("tmrAutoConnect"));
    tmrAutoConnect->setInterval(100);
    tmrAutoConnect->setSingleShot(true);

    // The menu is opened only by btnUtils, which EnableButtons turns off for SQLite; the handlers
    // behind it therefore work with server logs and do not test the backend themselves.
    popUtils = new QMenu(this);
    popUtils->setObjectName(QStringLiteral("popUtils"));
    QMenu *configuration = popUtils->addMenu(QStringLiteral("Configuration"));
    configuration->setObjectName(QStringLiteral("mnuConfiguration"));
    configuration->addAction(ui->mnuExport);
    configuration->addAction(ui->mnuImport);
    popUtils->addSeparator();
    popUtils->addAction(ui->mnuRepair);
    popUtils->addAction(ui->mnuClearLog);
    popUtils->addSeparator();
    popUtils->addAction(ui->mnuBackupLog);
    popUtils->addAction(ui->mnuRestoreLog);
    popUtils->addSeparator();
    popUtils->addAction(ui->mnuCopyToSqlite);

    FGridModel = new TLogGridModel(this);
    FGridModel->setSourceModel(dmData->dsrLogList);
    ui->dbgrdLogs->setModel(FGridModel);
    ui->dbgrdLogs->verticalHeader()->hide();
    ui->dbgrdLogs->horizontalHeader()->setStretchLastSection(true);
    // This must follow setModel, because a view gets a new selection model with each model and a
    // connection to the earlier one would never fire.
    connect(ui->dbgrdLogs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                TDataSet *ds = LogList();
                // Rows count from 0 and records from 1, so row 4 is record 5. Nothing happens when
                // the dataset already stands there or when SelectGridRow is moving the row itself;
                // otherwise grid and dataset would keep triggering each other.
                if (FSyncing || !current.isValid() || !ds || !ds->Active() || ds->RecNo() == current.row() + 1)
                    return;
                RunGuarded(this, [&] { ds->SetRecNo(current.row() + 1); });
            });
    // A reset drops the view's current row and can mean that another dataset is behind the list,
    // so widths, scroll connection and selection are all set up again.
    connect(FGridModel, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnLayout();
        FollowLogList();
        SelectGridRow();
    });
    connect(ui->dbgrdLogs, &QAbstractItemView::doubleClicked, this, [this] {
        // Going through the button keeps double click under the same rules as a click: it does
        // nothing while the button is disabled or FBusy is set.
        if (ui->btnOpenLog->isEnabled())
            ui->btnOpenLog->click();
    });

    // Builds a slot for a handler without parameters, so arguments such as the checked state are
    // dropped. FBusy is tested when the signal arrives, not when it is connected. Handlers called
    // directly from other methods bypass this test.
    auto guard = [this](void (TfrmDBConnect::*handler)()) {
        return [this, handler] {
            if (FBusy)
                return;
            RunGuarded(this, [this, handler] { (this->*handler)(); });
        };
    };
    connect(tmrAutoConnect, &QTimer::timeout, this, guard(&TfrmDBConnect::tmrAutoConnectTimer));
    connect(ui->btnConnect, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnConnectClick));
    connect(ui->btnDisconnect, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnDisconnectClick));
    connect(ui->btnOpenLog, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnOpenLogClick));
    connect(ui->btnNewLog, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnNewLogClick));
    connect(ui->btnEditLog, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnEditLogClick));
    connect(ui->btnDeleteLog, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnDeleteLogClick));
    connect(ui->btnCancel, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnCancelClick));
    connect(ui->btnUtils, &QPushButton::clicked, this, guard(&TfrmDBConnect::btnUtilsClick));
    // toggled also fires when code sets the box, while clicked fires only for the user or for
    // click(). Code that sets chkSaveToLocal therefore calls chkSaveToLocalClick itself to show or
    // hide the login group.
    connect(ui->chkSavePass, &QCheckBox::toggled, this, guard(&TfrmDBConnect::chkSavePassChange));
    connect(ui->chkSaveToLocal, &QCheckBox::clicked, this, guard(&TfrmDBConnect::chkSaveToLocalClick));
    connect(ui->mnuExport, &QAction::triggered, this, guard(&TfrmDBConnect::mnuExportClick));
    connect(ui->mnuImport, &QAction::triggered, this, guard(&TfrmDBConnect::mnuImportClick));
    connect(ui->mnuRepair, &QAction::triggered, this, guard(&TfrmDBConnect::mnuRepairClick));
    connect(ui->mnuClearLog, &QAction::triggered, this, guard(&TfrmDBConnect::mnuClearLogClick));
    connect(ui->mnuBackupLog, &QAction::triggered, this, guard(&TfrmDBConnect::mnuBackupLogClick));
    connect(ui->mnuRestoreLog, &QAction::triggered, this, guard(&TfrmDBConnect::mnuRestoreLogClick));
    connect(ui->mnuCopyToSqlite, &QAction::triggered, this, guard(&TfrmDBConnect::mnuCopyToSqliteClick));

    RunGuarded(this, [this] { FormCreate(); });
}

TfrmDBConnect::~TfrmDBConnect()
{
    if (frmDBConnect == this)
        frmDBConnect = nullptr;
}

QString TfrmDBConnect::LoginFileName()
{
    // Works without a data module by falling back to the general home folder. The file name is
    // appended without a separator, so the folder text has to end in one.
    const QString home = dmData && !dmData->HomeDir.isEmpty() ? dmData->HomeDir : HavrikHomeDir();
    return home + QStringLiteral("havrik_login.cfg");
}

void TfrmDBConnect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it reappears, for example after being minimised;
    // running FormShow again would reload the fields and could start another connect.
    if (FShown)
        return;
    FShown = true;
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmDBConnect::done(int result)
{
    // Closing in the middle of a wait would pull the window from under it.
    if (FBusy)
        return;
    // Buttons, Escape and the title bar all end here, so settings and geometry are stored once
    // whichever way the window closes. The timer is stopped first so that no connect starts on a
    // closing window.
    if (!FClosed) {
        FClosed = true;
        tmrAutoConnect->stop();
        RunGuarded(this, [this] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmDBConnect::FormCreate()
{
    // A caller that opens the window from the menu has to change this after construction and
    // before the first show, because FormShow decides by it whether to connect.
    OpenedFromMenu = false;
    const TIniFile login(LoginFileName());
    // The key is missing until SaveLoginSettings has run once for a server backend. It is looked
    // up here, before any save of this window can create it.
    FirstStart = !login.ValueExists(cLogin, QStringLiteral("SaveToLocal"));
}

void TfrmDBConnect::FormShow()
{
    RestoreGeometry();
    {
        const TIniFile login(LoginFileName());
        FLocalServerWanted = login.ReadBool(cLogin, QStringLiteral("SaveToLocal"), false);
    }
    SetupLogGrid();
    if (IsSqlite()) {
        setWindowTitle(QStringLiteral("Database connection - ") + dmData->GetSqliteLogDir());
        ui->grbLogin->hide();
        ui->chkSaveToLocal->hide();
        const TIniFile login(LoginFileName());
        ui->chkAutoOpen->setChecked(login.ReadBool(cLogin, QStringLiteral("SqliteAutoOpen"), false));
        // From the menu the program already has its connection and list, so the grid is only
        // filled and the buttons enabled. At program start the timer leads to btnConnectClick,
        // which prepares the list first.
        if (OpenedFromMenu) {
            SetupLogGrid();
            EnableButtons();
        } else {
            tmrAutoConnect->start();
        }
    } else {
        LoadLoginSettings();
        ui->chkSaveToLocal->hide();
        // Without stored settings LoadLoginSettings has no reason to start the timer, yet the
        // timer is what brings up the server selection, so it is started here.
        if (FirstStart && !OpenedFromMenu)
            tmrAutoConnect->start();
        if (OpenedFromMenu) {
            SetupLogGrid();
            EnableButtons();
        } else if (FLocalServerWanted) {
            StartPrivateServer();
        }
    }
}

// Port and password are asked from the data module at each call. Values taken before the server
// starts can be outdated afterwards, so the fields are filled again once the start has returned.
void TfrmDBConnect::FillPrivateServerFields()
{
    ui->edtServer->setText(QStringLiteral("127.0.0.1"));
    ui->edtPort->setText(dmData->PrivateServerPort());
    ui->edtUser->setText(TdmData::cPrivateServerUser);
    ui->edtPass->setText(dmData->PrivateServerPassword());
}

void TfrmDBConnect::StartPrivateServer()
{
    // The start lets timers run while it waits: the automatic connect
    // would otherwise try the server before it listens, with a password
    // or port the start may still change.
    const bool connectDue = tmrAutoConnect->isActive();
    // The active state is read before this line because a stopped timer no longer reports that it
    // was due.
    tmrAutoConnect->stop();
    // Clears FBusy on every way out, including an exception from the server start. If the flag
    // stayed set, the guard would drop every click and done would refuse to close the window.
    struct TBusy
    {
        bool &flag;
        ~TBusy() { flag = false; }
    } busy{FBusy};
    FBusy = true;
    dmData->StartMysqldProcess();
    if (ui->chkSaveToLocal->isChecked())
        FillPrivateServerFields();
    // FBusy is still set here, but the timer can fire only from the event loop, after this
    // function has returned and the flag is cleared.
    if (connectDue)
        tmrAutoConnect->start();
}

void TfrmDBConnect::FormClose()
{
    SaveLoginSettings();
    StoreGeometry();
}

void TfrmDBConnect::RestoreGeometry()
{
    const TIniFile login(LoginFileName());
    const QString section = objectName();
    // A window stored as maximised takes neither size nor place from the file.
    if (login.ReadBool(section, QStringLiteral("Max"), false)) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const int h = login.ReadInteger(section, QStringLiteral("Height"), height());
    const int w = login.ReadInteger(section, QStringLiteral("Width"), width());
    QPoint pos(login.ReadInteger(section, QStringLiteral("Left"), 20), login.ReadInteger(section, QStringLiteral("Top"), 20));
    // A place on a screen that is gone would keep the window out of reach.
    if (!QGuiApplication::screenAt(pos + QPoint(10, 10)))
        pos = QPoint(20, 20);
    // The point tested above lies 10 pixels inside the window's corner, so a corner exactly on a
    // screen edge still counts as visible.
    resize(w, h);
    move(pos);
}

void TfrmDBConnect::StoreGeometry()
{
    TIniFile login(LoginFileName());
    const QString section = objectName();
    login.SetCacheUpdates(true);
    if (isMaximized()) {
        // Only the flag is written, so the normal size and place stored earlier stay in the file
        // and are not overwritten by the full screen size.
        login.WriteBool(section, QStringLiteral("Max"), true);
    } else {
        login.WriteInteger(section, QStringLiteral("Height"), height());
        login.WriteInteger(section, QStringLiteral("Width"), width());
        login.WriteInteger(section, QStringLiteral("Top"), y());
        login.WriteInteger(section, QStringLiteral("Left"), x());
        login.WriteBool(section, QStringLiteral("Max"), false);
    }
    login.SetCacheUpdates(false);
}

void TfrmDBConnect::LoadLoginSettings()
{
    const TIniFile login(LoginFileName());
    if (login.ReadBool(cLogin, QStringLiteral("SaveToLocal"), false)) {
        FillPrivateServerFields();
        // The private server needs no input from the user, so the connect is scheduled whatever
        // AutoConnect says in the file.
        tmrAutoConnect->start();
        ui->chkAutoConn->setChecked(true);
        ui->chkSaveToLocal->setChecked(true);
        chkSaveToLocalClick();
    } else {
        ui->chkSaveToLocal->setChecked(false);
        ui->grbLogin->show();
        ui->edtServer->setText(login.ReadString(cLogin, QStringLiteral("Server"), QStringLiteral("127.0.0.1")));
        ui->edtPort->setText(login.ReadString(cLogin, QStringLiteral("Port"), QStringLiteral("3306")));
        ui->edtUser->setText(login.ReadString(cLogin, QStringLiteral("User"), QString()));
        const bool savePass = login.ReadBool(cLogin, QStringLiteral("SavePass"), false);
        ui->chkSavePass->setChecked(savePass);
        // An unprotected value of an earlier version reads as it is; the
        // next save replaces it by the protected form.
        ui->edtPass->setText(savePass ? UnprotectText(login.ReadString(cLogin, QStringLiteral("Pass"), QString()))
                                      : QString());
        ui->chkAutoConn->setChecked(login.ReadBool(cLogin, QStringLiteral("AutoConnect"), false));
        // Has to run before the test below, which needs the enabled state. With AutoConnect true
        // but SavePass false the box is checked yet disabled, and the timer stays off because
        // there is no password to connect with.
        chkSavePassChange();
        if (ui->chkAutoConn->isChecked() && ui->chkAutoConn->isEnabled())
            tmrAutoConnect->start();
    }
    ui->chkAutoOpen->setChecked(login.ReadBool(cLogin, QStringLiteral("AutoOpen"), false));
}

void TfrmDBConnect::SaveLoginSettings()
{
    // The login fields are not loaded for SQLite, so saving them would overwrite the stored server
    // login with empty values.
    if (IsSqlite())
        return;
    TIniFile login(LoginFileName());
    login.SetCacheUpdates(true);
    const bool local = ui->chkSaveToLocal->isChecked();
    // Written even when false: the presence of this key is what ends the first start.
    login.WriteBool(cLogin, QStringLiteral("SaveToLocal"), local);
    // With the private server the fields hold its own address and password. They are not written,
    // so the login for the user's own server survives in the file.
    if (!local) {
        login.WriteString(cLogin, QStringLiteral("Server"), ui->edtServer->text());
        login.WriteString(cLogin, QStringLiteral("Port"), ui->edtPort->text());
        login.WriteString(cLogin, QStringLiteral("User"), ui->edtUser->text());
        QString stored;
        if (ui->chkSavePass->isChecked()) {
            try {
                stored = ProtectText(ui->edtPass->text());
            } catch (const EProtectError &e) {
                // Never in the clear: without a key the password is not kept.
                ConsoleWriteLine(QStringLiteral("[DBConnect] password not stored: ") + e.Message());
            }
        }
        // The value is written even when empty, so clearing the box or failing to protect the text
        // also removes a password stored earlier.
        login.WriteString(cLogin, QStringLiteral("Pass"), stored);
        login.WriteBool(cLogin, QStringLiteral("SavePass"), ui->chkSavePass->isChecked());
        login.WriteBool(cLogin, QStringLiteral("AutoConnect"), ui->chkAutoConn->isChecked());
    }
    login.SetCacheUpdates(false);
}

void TfrmDBConnect::chkSavePassChange()
{
    // Only the enabled state changes; the check mark stays, so ticking the password box again
    // brings back the earlier choice.
    ui->chkAutoConn->setEnabled(ui->chkSavePass->isChecked());
}

void TfrmDBConnect::chkSaveToLocalClick()
{
    ui->grbLogin->setVisible(!ui->chkSaveToLocal->isChecked());
}

void TfrmDBConnect::tmrAutoConnectTimer()
{
    tmrAutoConnect->stop();
    if (FirstStart && !IsSqlite()) {
        // The selection window runs with a live event loop below, and without the flag the user
        // could start a connect or close this window in the meantime.
        FBusy = true;
        try {
            // A selection that was already confirmed elsewhere is used as it is, without asking
            // again.
            if (!frmDbSqlSel || !frmDbSqlSel->Confirmed) {
                if (!frmDbSqlSel)
                    frmDbSqlSel = new TfrmDbSqlSel();
                frmDbSqlSel->show();
                // The pointer is tested on each round because the selection window can be deleted
                // while events are processed.
                while (frmDbSqlSel && !frmDbSqlSel->Closed)
                    WaitProcessingEvents(100);
            }
            if (frmDbSqlSel) {
                if (frmDbSqlSel->UseFolder) {
                    dmData->StartMysqldProcess();
                    // Gives the server three seconds to come up before the connect at the end of
                    // this method.
                    WaitProcessingEvents(3000);
                    // The connect below goes to the private server then.
                    FillPrivateServerFields();
                    ui->chkSaveToLocal->setChecked(true);
                } else {
                    ui->edtUser->setText(frmDbSqlSel->ServerUser);
                    ui->edtPass->setText(frmDbSqlSel->ServerPassword);
                    ui->edtPort->setText(frmDbSqlSel->ServerPort);
                    ui->edtServer->setText(frmDbSqlSel->ServerHost);
                    ui->chkAutoConn->setChecked(frmDbSqlSel->AutoConnect);
                    ui->chkSavePass->setChecked(frmDbSqlSel->SavePassword);
                    ui->chkSaveToLocal->setChecked(false);
                }
                // Called directly because setting the box from code sends no clicked signal.
                chkSaveToLocalClick();
                delete frmDbSqlSel;
                frmDbSqlSel = nullptr;
            }
        } catch (...) {
            // The flag is reset before the error travels on to the guard, as a window left busy
            // could not be closed.
            FBusy = false;
            throw;
        }
        // Must happen before the connect below. AutoOpenLog presses the open button, whose guard
        // ignores clicks while busy, and done would refuse to close the window.
        FBusy = false;
    }
    // LoadLoginSettings can start the timer for a window opened from the menu too, and the running
    // program's connection must not be replaced unasked.
    if (!OpenedFromMenu)
        btnConnectClick();
    if (ui->btnOpenLog->isEnabled())
        ui->btnOpenLog->setFocus();
}

void TfrmDBConnect::btnConnectClick()
{
    if (IsSqlite()) {
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("[DBConnect] SQLite connect"));
        dmData->PrepareCommonDatabase();
        SetupLogGrid();
        EnableButtons();
        if (LogListEmpty())
            Info(this, QStringLiteral("There is no log in ") + dmData->GetSqliteLogDir() + QStringLiteral("\r\n")
                           + QStringLiteral("Create one with New log."));
        else
            AutoOpenLog();
        return;
    }
    // Saved before the attempt, so what the user typed is kept even when the connect fails.
    SaveLoginSettings();
    const QString server = ui->edtServer->text();
    const QString port = ui->edtPort->text();
    const QString user = ui->edtUser->text();
    const QString password = ui->edtPass->text();
    if (!dmData->ConnectToMySQL(server, port, user, password))
        return;
    // The database is left empty because no log is chosen yet; btnOpenLogClick passes the log
    // number on later.
    SetConnectionInfo(server, port, user, password, QString());
    dmData->PrepareCommonDatabase();
    SetupLogGrid();
    EnableButtons();
    // Comes after EnableButtons because click() on a disabled button does nothing.
    AutoOpenLog();
}

void TfrmDBConnect::btnDisconnectClick()
{
    if (dmData->MainCon->Connected())
        dmData->MainCon->Disconnect();
    DisableButtons();
}

void TfrmDBConnect::EnableButtons()
{
    ui->btnOpenLog->setEnabled(true);
    ui->btnNewLog->setEnabled(true);
    ui->btnEditLog->setEnabled(true);
    ui->btnDeleteLog->setEnabled(true);
    ui->btnUtils->setEnabled(!IsSqlite());
}

void TfrmDBConnect::DisableButtons()
{
    ui->btnOpenLog->setEnabled(false);
    ui->btnNewLog->setEnabled(false);
    ui->btnEditLog->setEnabled(false);
    ui->btnDeleteLog->setEnabled(false);
    ui->btnUtils->setEnabled(false);
}

// Can be called any number of times; handlers run it after changing the list so that the grid
// shows the new state even when the model sent no reset.
void TfrmDBConnect::SetupLogGrid()
{
    FollowLogList();
    ApplyColumnLayout();
    SelectGridRow();
}

void TfrmDBConnect::ApplyColumnLayout()
{
    // The model can have no columns while no dataset is open, so each width is set only when its
    // column exists.
    if (FGridModel->columnCount() > 0)
        ui->dbgrdLogs->setColumnWidth(0, 50);
    if (FGridModel->columnCount() > 1)
        ui->dbgrdLogs->setColumnWidth(1, 180);
}

void TfrmDBConnect::FollowLogList()
{
    TDataSet *ds = dmData->dsrLogList->DataSet();
    // Connecting the same dataset twice would run SelectGridRow twice for each scroll.
    if (ds == FFollowed)
        return;
    if (FFollowed)
        disconnect(FFollowed, &TDataSet::AfterScroll, this, nullptr);
    FFollowed = ds;
    if (ds)
        connect(ds, &TDataSet::AfterScroll, this, [this] { SelectGridRow(); });
}

void TfrmDBConnect::SelectGridRow()
{
    TDataSet *ds = LogList();
    // A record number below 1 means that there is no current record to show.
    if (!ds || !ds->Active() || ds->RecNo() < 1)
        return;
    const int row = int(ds->RecNo() - 1);
    // The dataset can be ahead of the model for a moment; an index past the last row would be
    // invalid and clear the selection.
    if (row >= FGridModel->rowCount())
        return;
    // Tells the currentRowChanged handler that this move comes from the dataset and must not be
    // sent back to it.
    FSyncing = true;
    ui->dbgrdLogs->setCurrentIndex(FGridModel->index(row, 0));
    FSyncing = false;
}

TDataSet *TfrmDBConnect::LogList() const
{
    return dmData->dsrLogList->DataSet();
}

bool TfrmDBConnect::LogListEmpty() const
{
    TDataSet *ds = LogList();
    return !ds || !ds->Active() || ds->IsEmpty();
}

int TfrmDBConnect::SelectedLogNr() const
{
    // With no log to select the result is 0, so handlers that act on a log test LogListEmpty
    // first.
    return LogListEmpty() ? 0 : LogList()->FieldByName(cLogNr)->AsInteger();
}

QString TfrmDBConnect::SelectedLogName() const
{
    return LogListEmpty() ? QString() : LogList()->FieldByName(cLogName)->AsString();
}

QString TfrmDBConnect::SelectedLogFile() const
{
    if (LogListEmpty())
        return QString();
    // The column may be absent from the list; the result is then empty instead of an error.
    TField *f = LogList()->FindField(cLogFile);
    return f ? f->AsString() : QString();
}

void TfrmDBConnect::AutoOpenLog()
{
    TDataSet *ds = LogList();
    if (!IsSqlite()) {
        const TIniFile login(LoginFileName());
        const bool autoOpen = login.ReadBool(cLogin, QStringLiteral("AutoOpen"), false);
        const int lastLog = login.ReadInteger(cLogin, QStringLiteral("LastLog"), 0);
        const int lastOpened = login.ReadInteger(cLogin, QStringLiteral("LastOpenedLog"), 0);
        if (!ds || !ds->Active())
            return;
        if (autoOpen) {
            // Locate both moves to the log and tells whether it exists. If log 5 was used last and
            // has since been deleted, nothing opens and the window waits for a choice.
            if (ds->Locate(cLogNr, {lastLog}))
                ui->btnOpenLog->click();
        } else {
            // Only puts the cursor on the log used last, so that the user can open it with one
            // click.
            ds->Locate(cLogNr, {lastOpened});
        }
        return;
    }
    if (OpenedFromMenu)
        return;
    const TIniFile login(LoginFileName());
    // A file named on the command line opens whatever the stored setting says. No log is searched
    // for here; the current row is the one that opens.
    if (login.ReadBool(cLogin, QStringLiteral("SqliteAutoOpen"), false) || dmData->SqliteFileFromCommandLine)
        ui->btnOpenLog->click();
}

void TfrmDBConnect::btnOpenLogClick()
{
    if (LogListEmpty())
        return;
    // Number and name are taken before anything else runs, so later steps do not depend on where
    // the list stands.
    const int n = SelectedLogNr();
    const QString name = SelectedLogName();
    if (IsSqlite()) {
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("[DBConnect] SQLite open log ") + QString::number(n) + QLatin1Char(' ')
                             + SelectedLogFile());
        // A start with a file on the command line is a single case and leaves the stored choice
        // for normal starts unchanged.
        if (!dmData->SqliteFileFromCommandLine) {
            TIniFile login(LoginFileName());
            login.WriteBool(cLogin, QStringLiteral("SqliteAutoOpen"), ui->chkAutoOpen->isChecked());
        }
    } else {
        TIniFile login(LoginFileName());
        login.SetCacheUpdates(true);
        login.WriteBool(cLogin, QStringLiteral("AutoOpen"), ui->chkAutoOpen->isChecked());
        login.WriteInteger(cLogin, QStringLiteral("LastLog"), n);
        if (ui->chkAutoOpen->isChecked())
            login.WriteInteger(cLogin, QStringLiteral("LastLog"), n);
        else
            login.WriteInteger(cLogin, QStringLiteral("LastOpenedLog"), n);
        login.SetCacheUpdates(false);
        SetConnectionInfoLog(n);
    }
    // From the menu the log is only chosen, not opened; the Accepted result tells the caller to go
    // on. Otherwise the name is set before OpenLog, so it is in place while the log opens.
    if (!OpenedFromMenu) {
        dmData->OpenLogName = name;
        dmData->OpenLog(n);
    }
    // An exception from OpenLog skips this line, and the window stays open for another choice.
    done(QDialog::Accepted);
}

void TfrmDBConnect::btnCancelClick()
{
    done(QDialog::Rejected);
}

void TfrmDBConnect::btnUtilsClick()
{
    // popup returns at once, so each menu action arrives later as its own event and passes the
    // guard by itself.
    popUtils->popup(ui->btnUtils->mapToGlobal(QPoint(10, 10)));
}

void TfrmDBConnect::btnNewLogClick()
{
    TfrmNewLog dlg(this);
    dlg.setWindowTitle(QStringLiteral("New log ..."));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtLogName->text();
    const QString copyText = dlg.edtLogCpyNR->text();
    // Empty or non-numeric text gives 0. Whether to copy is decided by copyText being empty, not
    // by this number.
    const int copyFrom = copyText.toInt();
    if (IsSqlite()) {
        try {
            dmData->CreateSqliteLog(name, copyText.isEmpty() ? 0 : copyFrom);
        } catch (const std::exception &e) {
            Error(this, QStringLiteral("The log could not be created: ") + ExceptionMessage(e));
            return;
        }
        SetupLogGrid();
        if (!copyText.isEmpty())
            ShowMessage(QStringLiteral("Config copied successfully"), this);
        return;
    }
    const int number = dlg.edtLogNR->text().toInt();
    try {
        dmData->CreateLog(number, name);
    } catch (const std::exception &e) {
        Error(this, QStringLiteral("The log could not be created: ") + ExceptionMessage(e));
        return;
    }
    // The grid is refreshed before the settings are copied: the log exists by now and has to
    // appear even if the copy fails.
    SetupLogGrid();
    if (copyText.isEmpty())
        return;
    try {
        // The settings of the open log may have changed since they were last stored. Saving them
        // first lets a copy from that log take the current state.
        if (LogIsOpen())
            dmData->SaveConfigToDatabase();
        const QString text = ReadConfigText(LogDatabaseName(copyFrom));
        dmData->StoreConfigText(LogDatabaseName(number), text);
        // These settings are copied in a step of their own, by log number. Copying log 1 to log 4
        // reads the text from the database of log 1, stores it in that of log 4 and then passes 1
        // and 4 here.
        dmData->CopyComputerBoundSettings(copyFrom, number);
        ShowMessage(QStringLiteral("Config copied successfully"), this);
    } catch (const std::exception &e) {
        CloseQ();
        Error(this, QStringLiteral("Config could not be copied: ") + ExceptionMessage(e));
        return;
    }
    CloseQ();
}

void TfrmDBConnect::btnEditLogClick()
{
    if (LogListEmpty())
        return;
    // Only an open SQLite log is refused; a server log can be renamed while it is open.
    if (IsSqlite() && SameSqliteFile(SelectedLogFile(), dmData->SqliteFile)) {
        Info(this, QStringLiteral("You can not rename current active log!"));
        return;
    }
    const int n = SelectedLogNr();
    TfrmNewLog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Edit existing log ..."));
    dlg.edtLogNR->setText(QString::number(n));
    dlg.edtLogName->setText(SelectedLogName());
    // The rename below uses the number read above, so the field is shown only for information.
    dlg.edtLogNR->setEnabled(false);
    // Renaming copies nothing.
    dlg.edtLogCpyNR->setEnabled(false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    try {
        if (IsSqlite())
            dmData->RenameSqliteLog(n, dlg.edtLogName->text());
        else
            dmData->RenameLog(n, dlg.edtLogName->text());
    } catch (const std::exception &e) {
        Error(this, QStringLiteral("The log could not be renamed: ") + ExceptionMessage(e));
        return;
    }
    SetupLogGrid();
}

void TfrmDBConnect::btnDeleteLogClick()
{
    if (LogListEmpty())
        return;
    const int n = SelectedLogNr();
    if (IsSqlite()) {
        const QString file = SelectedLogFile();
        if (SameSqliteFile(file, dmData->SqliteFile)) {
            Info(this, QStringLiteral("You can not delete current active log!"));
            return;
        }
        if (!AskYes(this, QStringLiteral("Do you really want to delete this log?")))
            return;
        // The second question names the file, so the user sees exactly what will be removed from
        // the disk.
        if (!AskYes(this, QStringLiteral("LOG WILL BE _DELETED_. Are you sure?") + QStringLiteral("\r\n") + file))
            return;
        dmData->DeleteSqliteLog(n);
        SetupLogGrid();
        return;
    }
    // Log 1 on a server is refused before any question, open or not; SQLite logs have no such
    // exception.
    if (n == 1) {
        Info(this, QStringLiteral("You can not delete the first log!"));
        return;
    }
    // The open log is recognised by its database name in the connection info. After a fresh
    // connect that name is empty, so no log counts as active.
    if (LogDatabaseName(n) == GetConnectionInfo().Database) {
        Info(this, QStringLiteral("You can not delete current active log!"));
        return;
    }
    if (!AskYes(this, QStringLiteral("Do you really want to delete this log?")))
        return;
    if (!AskYes(this, QStringLiteral("LOG WILL BE _DELETED_. Are you sure?")))
        return;
    dmData->DeleteLog(n);
    SetupLogGrid();
}

QString TfrmDBConnect::ChooseFile(bool save, const QString &title, const QString &filter, const QString &proposedFile)
{
    // When set, this function takes the place of the file dialogs, and a name can be supplied
    // without a window.
    if (AskFileName)
        return AskFileName(save, title, filter, proposedFile);
    // Settings files and backups are kept apart from the program's own folder.
    const QString kind = filter.startsWith(QLatin1String("ini")) ? QStringLiteral("LogSettings")
                                                                 : QStringLiteral("LogBackup");
    // The kind comes from the first letters of the filter: "ini files (*.ini)" leads to
    // LogSettings, anything else to LogBackup. Rewording a filter can thus change the folder
    // offered. An empty proposal leaves just the folder.
    const QString start = FileDialogFolder(kind) + proposedFile;
    const QString file = save ? QFileDialog::getSaveFileName(this, title, start, filter)
                              : QFileDialog::getOpenFileName(this, title, start, filter);
    RememberFileDialogFolder(kind, file);
    return file;
}

void TfrmDBConnect::NotAvailable(const QString &what)
{
    Info(this, what + QStringLiteral(" is not available yet"));
}

void TfrmDBConnect::ExportConfig(const QString &database, const QString &file)
{
    const QString text = ReadConfigText(database);
    QSaveFile f(file);
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed export
    // leaves an existing file untouched. The settings were read before, so a database error
    // creates no file either.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw EHavrikError(QStringLiteral("Can not write ") + file + QStringLiteral(": ") + f.errorString());
}

void TfrmDBConnect::mnuExportClick()
{
    if (LogListEmpty())
        return;
    const int n = SelectedLogNr();
    QString file = ChooseFile(true, QString(), QStringLiteral("ini files (*.ini)"), QString());
    if (file.isEmpty())
        return;
    // Case does not matter: "my.Ini" stays as it is, while "my.cfg" becomes "my.cfg.ini".
    if (QLatin1Char('.') + QFileInfo(file).suffix().toUpper() != QLatin1String(".INI"))
        file += QStringLiteral(".ini");
    try {
        // The export reads from the database, so the open log's current settings have to be stored
        // there first.
        if (LogIsOpen())
            dmData->SaveConfigToDatabase();
        ExportConfig(LogDatabaseName(n), file);
    } catch (...) {
        // The shared query is closed before the error goes on to the guard, so the next user of Q
        // finds it free.
        CloseQ();
        throw;
    }
    CloseQ();
    ShowMessage(QStringLiteral("Config file saved to ") + file, this);
}

void TfrmDBConnect::mnuImportClick()
{
    if (LogListEmpty())
        return;
    const int n = SelectedLogNr();
    const QString file = ChooseFile(false, QString(), QStringLiteral("ini files (*.ini)"), QString());
    if (file.isEmpty())
        return;
    if (!QFile::exists(file)) {
        ShowMessage(QStringLiteral("File not found!"), this);
        return;
    }
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EHavrikError(f.errorString());
        // The file is read as UTF-8, matching the export; bytes that are not valid UTF-8 become
        // replacement characters.
        const QString text = QString::fromUtf8(f.readAll());
        dmData->StoreConfigText(LogDatabaseName(n), text);
    } catch (const std::exception &e) {
        CloseQ();
        Error(this, QStringLiteral("Config file could not be imported: ") + ExceptionMessage(e));
        return;
    }
    ShowMessage(QStringLiteral("Config file imported successfully"), this);
}

void TfrmDBConnect::mnuRepairClick()
{
    if (LogListEmpty())
        return;
    dmData->RepairTables(SelectedLogNr());
    ShowMessage(QStringLiteral("Done, tables fixed"), this);
}

void TfrmDBConnect::mnuClearLogClick()
{
    if (LogListEmpty())
        return;
    // The question asks whether to cancel: Yes, the safe answer, is the default.
    const TModalResult answer =
        MessageDlg(QStringLiteral("Question ..."),
                   QStringLiteral("YOUR ENTIRE LOG WILL BE DELETED!") + QStringLiteral("\r\n\r\n")
                       + QStringLiteral("Do you want to CANCEL this operation?"),
                   mtConfirmation, mbYesNo, mbYes, this);
    // Only an explicit No goes on. Yes and every other result leave the log as it is.
    if (answer != mrNo)
        return;
    dmData->ClearLog(SelectedLogNr());
    ShowMessage(QStringLiteral("Log is empty"), this);
}

void TfrmDBConnect::mnuBackupLogClick()
{
    if (!RunCompleteLogBackup) {
        NotAvailable(QStringLiteral("Backup log"));
        return;
    }
    if (LogListEmpty())
        return;
    const int n = SelectedLogNr();
    // The time is written with hyphens because colons are not allowed in Windows file names. For a
    // log named Home the proposal starts with "Home_" and ends in ".havrik.gz".
    const QString proposed = dmData->GetLogName(n) + QLatin1Char('_')
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
                             + QStringLiteral(".havrik") + QStringLiteral(".gz");
    QString file = ChooseFile(true, QStringLiteral("Backup log"),
                              QStringLiteral("Compressed log backup (*.havrik.gz);;Log backup (*.havrik)"), proposed);
    if (file.isEmpty())
        return;
    // suffix() gives only the part after the last dot, so "a.havrik.gz" yields "gz". A name such
    // as "a.txt" becomes "a.txt.havrik" and is written uncompressed.
    QString ext = QFileInfo(file).suffix().toLower();
    if (ext != QLatin1String("gz") && ext != QLatin1String("havrik")) {
        file += QStringLiteral(".havrik");
        ext = QStringLiteral("havrik");
        // The file dialog could ask only about the name as typed; the lengthened name may belong
        // to another existing file, so it needs its own question.
        if (QFile::exists(file)
            && MessageDlg(QStringLiteral("Question ..."), QStringLiteral("Replace ") + file + QStringLiteral("?"),
                          mtConfirmation, mbYesNo, mbNo, this) != mrYes)
            return;
    }
    try {
        // Only the open log has settings in memory; for other logs the database already holds
        // everything.
        if (LogIsOpen() && n == dmData->GetCurrentLogNr())
            dmData->SaveConfigToDatabase();
        // The last argument asks for compression and follows the extension. A false result ends
        // quietly, without a success message.
        if (!RunCompleteLogBackup(n, file, QString(), ext == QLatin1String("gz")))
            return;
    } catch (const std::exception &e) {
        Error(this, QStringLiteral("The log could not be backed up: ") + ExceptionMessage(e));
        return;
    }
    ShowMessage(QStringLiteral("Log saved to ") + file, this);
}

void TfrmDBConnect::mnuRestoreLogClick()
{
    if (!RestoreLog) {
        NotAvailable(QStringLiteral("Restore log from backup"));
        return;
    }
    RestoreLog(this);
    // A restore can add or change logs, so the list is reloaded, with the number of the log
    // selected now, before the grid is set up again.
    dmData->RefreshLogList(SelectedLogNr());
    SetupLogGrid();
}

void TfrmDBConnect::mnuCopyToSqliteClick()
{
    if (!CopyLogsToSqlite) {
        NotAvailable(QStringLiteral("Copy logs to SQLite"));
        return;
    }
    // The list is not reloaded afterwards, unlike after a restore, because the copy makes new
    // SQLite files and leaves the server's logs as they are.
    CopyLogsToSqlite(this);
}
