// Remote modes of the QSO window: switching one of fldigi, WSJT-X and ADIF
// over UDP on and off, the window lock while it runs, the partner program
// and the save of a QSO the remote link filled in.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmxfldigi.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ProgramOptions.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "platform/ui/MessageDlg.h"
#include "station/frmTRXControl.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QThread>
#include <QUdpSocket>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }

struct TRemoteKind
{
    const char *Caption; // of the menu item
    const char *Action;
    const char *Shortcut;
    const char *Label; // of the call label while the mode runs
    const char *Name;  // RemoteModeName
};

constexpr TRemoteKind cRemoteKinds[3] = {
    {"Remote mode for fldigi", "acRemoteMode", "Ctrl+M", "Fldigi remote", "fldigi"},
    {"Remote mode for wsjt", "acRemoteWsjt", "Ctrl+J", "Wsjtx remote", "wsjtx"},
    {"Remote mode for ADIF", "acRemoteModeADIF", "Ctrl+K", "remote ADIF", "adif"},
};

// The other kinds in the order they are stopped when kind starts.
constexpr int cStopOrder[3][2] = {{1, 2}, {0, 2}, {1, 0}};

void Debug(const QString &line)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(line);
}

} // namespace

void TfrmNewQSO::ConnectRemoteModes()
{
    tmrWsjtx = new QTimer(this);
    tmrWsjtx->setInterval(1000);
    tmrWsjtSpd = new QTimer(this);
    tmrWsjtSpd->setInterval(490);
    tmrFldigi = new QTimer(this);
    tmrADIF = new QTimer(this);
    tmrADIF->setInterval(250);
    connect(tmrWsjtx, &QTimer::timeout, this, [this] { tmrWsjtxTimer(); });
    connect(tmrWsjtSpd, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrWsjtSpdTimer(); }); });
    connect(tmrFldigi, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrFldigiTimer(); }); });
    connect(tmrADIF, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrADIFTimer(); }); });

    QAction **items[3] = {&mnuRemoteMode, &mnuRemoteModeWsjt, &mnuRemoteModeADIF};
    ui->mnuFile->addSeparator();
    for (int kind = 0; kind < 3; ++kind) {
        const TRemoteKind &k = cRemoteKinds[kind];
        auto *action = new QAction(S(k.Caption), this);
        action->setObjectName(S(k.Action));
        action->setShortcut(QKeySequence(S(k.Shortcut)));
        action->setCheckable(true);
        ui->mnuFile->addAction(action);
        addAction(action);
        *items[kind] = action;
        // The checked state is the record of the running mode: only the
        // mode start and stop change it, not the click itself.
        connect(action, &QAction::triggered, this, [this, action, kind](bool checked) {
            const bool wasRunning = !checked;
            {
                const QSignalBlocker block(action);
                action->setChecked(wasRunning);
            }
            RunGuarded(this, [this, kind, wasRunning] {
                if (wasRunning)
                    DisableRemoteMode();
                else
                    EnableRemoteMode(kind);
            });
        });
    }
    mnuWsjtxmonitor = new QAction(S("Wsjtx monitor"), this);
    mnuWsjtxmonitor->setObjectName(S("mnuWsjtxmonitor"));
    mnuWsjtxmonitor->setVisible(false);
    ui->mnuFile->addAction(mnuWsjtxmonitor);
    connect(mnuWsjtxmonitor, &QAction::triggered, this, [this] {
        if (acMonitorWsjtx)
            RunGuarded(this, [] {
                acMonitorWsjtx();
                ConfigIni->WriteBool(S("Window"), S("MonWsjtx"), true);
            });
        else
            ShowNotAvailable(mnuWsjtxmonitor->text(), this);
    });

    // The spot entry hands WSJT-X the call it took.
    WsjtxSendConfigure = [this](const QString &mode, quint32 tolerance, const QString &subMode, bool fast,
                                quint32 period, quint32 rxDF, const QString &dxCall, const QString &dxGrid,
                                bool generate) {
        WsjtSendConfigure(mode, subMode, dxCall, dxGrid, tolerance, period, rxDF, fast, generate);
    };
    WsjtxCallHandedOver = [this] { SpotConfigureSent = true; };
}

void TfrmNewQSO::CheckRemoteOption()
{
    if (StartTickCount > 10)
        return;
    ++StartTickCount;
    if (StartTickCount < 10)
        return;
    ++StartTickCount;
    const QString value = dmData ? ProgramOptionValue(dmData->Arguments, S("r"), S("remote")) : QString();
    if (value.size() != 1)
        return;
    const QChar letter = value.at(0).toUpper();
    if (letter == QLatin1Char('J'))
        EnableRemoteMode(1);
    else if (letter == QLatin1Char('M'))
        EnableRemoteMode(0);
    else if (letter == QLatin1Char('K'))
        EnableRemoteMode(2);
}

void TfrmNewQSO::EnableRemoteMode(int kind)
{
    if (kind < 0 || kind > 2 || RemoteModeStarting || !ConfigIni)
        return;
    const QScopedValueRollback<bool> busy(RemoteModeStarting, true);
    QAction *items[3] = {mnuRemoteMode, mnuRemoteModeWsjt, mnuRemoteModeADIF};
    // Started twice (the command line after the menu) it would open its
    // sockets a second time beside the running ones.
    if (items[kind]->isChecked())
        return;
    ConfigIni->WriteInteger(S("Pref"), S("ActPageIdx"), 20);
    // Switching from one mode to another keeps the state from before the
    // first, so that the stop restores what the operator had.
    const bool autoMode = RemoteModeActive ? SavedAutoMode : ui->chkAutoMode->isChecked();
    ui->chkAutoMode->setChecked(false);
    for (int other : cStopOrder[kind]) {
        if (items[other]->isChecked()) {
            SavedAutoMode = false;
            DisableRemoteMode();
        }
    }
    SavedAutoMode = autoMode;
    ui->chkAutoMode->setChecked(false);

    const TRemoteKind &k = cRemoteKinds[kind];
    items[kind]->setChecked(true);
    RemoteModeActive = true;
    ui->lblCall->setText(S(k.Label));

    QString run, path;
    bool runProgram = false;
    if (kind == 0) {
        tmrFldigi->setInterval(ConfigIni->ReadInteger(S("fldigi"), S("interval"), 2) * 1000);
        runProgram = ConfigIni->ReadBool(S("fldigi"), S("run"), false);
        path = ConfigIni->ReadString(S("fldigi"), TdmUtils::PlatformKey(S("path")), QString());
        FldigiXmlRpc = ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false);
        tmrFldigi->start();
        if (FldigiXmlRpc && frmxfldigi)
            frmxfldigi->show();
    } else if (kind == 1) {
        WsjtDecodeRunning = false;
        runProgram = ConfigIni->ReadBool(S("wsjt"), S("run"), false);
        path = ConfigIni->ReadString(S("wsjt"), TdmUtils::PlatformKey(S("path")), QString());
        WsjtMode.clear();
        WsjtBand.clear();
        WsjtTemplate.clear();
        WsjtDxCallRepeats = 0;
        WsjtFastInterval = 10;
        WsjtSlowInterval = 1000;
        if (frmTRXControl)
            frmTRXControl->DisableRitXit();
        tmrWsjtx->setInterval(1000);
        if (!OpenWsjtxSockets()) {
            ui->edtRemQSO->setText(S("Could not bind socket for wsjtx!"));
            DisableRemoteMode();
            return;
        }
        if (!mnuRemoteModeWsjt->isChecked())
            return; // stopped while the bind was retried
        tmrWsjtx->start();
        tmrWsjtSpd->start();
        mnuWsjtxmonitor->setVisible(true);
        if (ConfigIni->ReadBool(S("Window"), S("MonWsjtx"), true) && acMonitorWsjtx)
            acMonitorWsjtx();
    } else {
        Js8CallSeen = false;
        if (!OpenAdifSocket()) {
            ui->edtRemQSO->setText(S("Could not bind socket for ADIF!"));
            DisableRemoteMode();
            return;
        }
        if (!mnuRemoteModeADIF->isChecked())
            return; // stopped while the bind was retried
        tmrADIF->start();
    }
    RemoteModeName = S(k.Name);
    ClearForm();
    ui->lblCall->setStyleSheet(S("color: #ff0000;"));
    ui->edtCall->setEnabled(false);
    ui->cbOffline->setChecked(true);
    ui->cbOffline->setEnabled(false);
    ui->btnSave->setEnabled(false);
    tmrADIF->setInterval(250);
    if (runProgram && dmUtils && dmUtils->IsProgramOnPath(path)) {
        try {
            dmUtils->StartProgram(path, {}, false);
        } catch (const std::exception &e) {
            // The mode runs on; the operator starts the program by hand.
            ConsoleWriteLine(S("Could not start ") + path + S(": ") + QString::fromUtf8(e.what()));
        }
    }
}

void TfrmNewQSO::DisableRemoteMode()
{
    if (mnuRemoteModeWsjt && mnuRemoteModeWsjt->isChecked()) {
        tmrWsjtx->stop();
        tmrWsjtSpd->stop();
        for (int step = 0; step < 10 && WsjtDecodeRunning; ++step) {
            Debug(S("+Waiting WsjtDecode to end/Disableremotemode"));
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 100) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            }
        }
        mnuWsjtxmonitor->setVisible(false);
        if (MonWsjtx.Exists && MonWsjtx.Exists()) {
            if (MonWsjtx.Showing && MonWsjtx.Showing()) {
                if (MonWsjtx.Hide)
                    MonWsjtx.Hide();
            } else if (ConfigIni)
                ConfigIni->WriteBool(S("Window"), S("MonWsjtx"), false);
            if (MonWsjtx.Free)
                MonWsjtx.Free();
        }
        delete WsjtSocket;
        WsjtSocket = nullptr;
        delete WsjtMulticastSendSocket;
        WsjtMulticastSendSocket = nullptr;
        mnuRemoteModeWsjt->setChecked(false);
    }
    if (mnuRemoteMode && mnuRemoteMode->isChecked()) {
        tmrFldigi->stop();
        if (FldigiXmlRpc && frmxfldigi)
            frmxfldigi->hide();
        mnuRemoteMode->setChecked(false);
    }
    if (mnuRemoteModeADIF && mnuRemoteModeADIF->isChecked()) {
        tmrADIF->stop();
        FreeAdifSocket();
        mnuRemoteModeADIF->setChecked(false);
    }
    RemoteModeActive = false;
    RemoteModeName.clear();
    ui->chkAutoMode->setChecked(SavedAutoMode);
    ui->lblCall->setText(S("Call:"));
    ui->lblCall->setStyleSheet(QString());
    ui->edtCall->setEnabled(true);
    ui->cbOffline->setChecked(false);
    ui->cbOffline->setEnabled(true);
    ui->btnSave->setEnabled(true);
    ui->edtCall->setFocus();
    if (ConfigIni)
        ConfigIni->WriteString(S("TMPQSO"), S("Mode"), QString());
}

void TfrmNewQSO::tmrFldigiTimer()
{
    if (FldigiXmlRpc && frmxfldigi)
        frmxfldigi->GetFldigiData();
}

void TfrmNewQSO::FillRemoteFields(const TRemoteFields &f)
{
    const auto set = [](QLineEdit *edit, const QString &value) {
        if (!value.isEmpty())
            edit->setText(value);
    };
    set(ui->edtDate, f.Date);
    set(ui->edtStartTime, f.StartTime);
    set(ui->edtEndTime, f.EndTime);
    set(ui->edtCall, f.Call);
    if (!f.Freq.isEmpty())
        ui->cmbFreq->setEditText(f.Freq);
    if (!f.Mode.isEmpty())
        SelectComboText(ui->cmbMode, f.Mode);
    set(ui->edtMyRST, f.MyRst);
    set(ui->edtHisRST, f.HisRst);
    set(ui->edtName, f.Name);
    set(ui->edtQTH, f.Qth);
    set(ui->edtGrid, f.Grid);
    set(ui->edtState, f.State);
    set(ui->edtCounty, f.County);
    set(ui->edtRemQSO, f.Comment);
}

void TfrmNewQSO::SaveRemoteQSO()
{
    // The save then treats the call as not yet looked up.
    OrigCall.clear();
    OrigAdif = DXCCAdif;
    btnSaveClick();
}
