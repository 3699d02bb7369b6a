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
#include "exchange/AdifErrorFile.h"
#include "exchange/AdifWriter.h"
#include "logging/ComboText.h"
#include "platform/ui/MessageDlg.h"
#include "station/frmTRXControl.h"
#include "platform/ui/ElidedLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QThread>
#include <QTime>
#include <QUdpSocket>

#include <utility>

namespace {

// Starts and stops the three remote modes and stores the QSOs they deliver. A menu item or the
// command line leads to EnableRemoteMode, which stops the other modes, opens the link, locks the
// call field and the save button and starts the polling timer; DisableRemoteMode undoes this. The
// checked menu item is the record of which mode runs, and both methods decide by it. The links
// fill the form and then call SaveRemoteQSO, which writes a refused QSO to an error file and
// reports it in the status bar.
QString S(const char *text) { return QString::fromLatin1(text); }

// One row per remote mode. The row number is the kind that EnableRemoteMode takes, and the local
// item arrays and cStopOrder are indexed by it too, so a change of order has to be made in all of
// them.
struct TRemoteKind
{
    const char *Caption; // of the menu item
    const char *Action;
    const char *Shortcut;
    const char *Label; // of the call label while the mode runs
    const char *Name;  // RemoteModeName
};

// Kind 0 is fldigi, 1 is WSJT-X and 2 is ADIF. CheckRemoteOption relies on these numbers as well,
// and its letters M, J and K are the ones in the shortcuts.
constexpr TRemoteKind cRemoteKinds[3] = {
    {"Remote mode for fldigi", "acRemoteMode", "Ctrl+M", "Fldigi remote", "fldigi"},
    {"Remote mode for wsjt", "acRemoteWsjt", "Ctrl+J", "Wsjtx remote", "wsjtx"},
    {"Remote mode for ADIF", "acRemoteModeADIF", "Ctrl+K", "remote ADIF", "adif"},
};

// The other kinds in the order they are stopped when kind starts.
constexpr int cStopOrder[3][2] = {{1, 2}, {0, 2}, {1, 0}};

// Silent until the data module exists, so it may be called at any time during start-up.
void Debug(const QString &line)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(line);
}

// The link's name in its reports and error file.
QString RemoteLinkTitle(const QString &modeName)
{
    // The fldigi mode has no entry of its own and falls through to its plain name; an empty name,
    // as after a stop, gives the general title.
    if (modeName == QLatin1String("wsjtx"))
        return S("WSJT-X");
    if (modeName == QLatin1String("adif"))
        return S("ADIF over UDP");
    return modeName.isEmpty() ? S("Remote link") : modeName;
}

} // namespace

// Builds timers, menu items and hooks once, at the set-up of the window. No timer is started here:
// EnableRemoteMode starts those of the mode it switches on.
void TfrmNewQSO::ConnectRemoteModes()
{
    tmrWsjtx = new QTimer(this);
    tmrWsjtx->setInterval(1000);
    tmrWsjtSpd = new QTimer(this);
    tmrWsjtSpd->setInterval(490);
    tmrFldigi = new QTimer(this);
    tmrADIF = new QTimer(this);
    tmrADIF->setInterval(250);
    tmrWsjtDxCall = new QTimer(this);
    tmrWsjtDxCall->setSingleShot(true);
    connect(tmrWsjtDxCall, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { TakePendingWsjtDxCall(); }); });
    // This slot has no guard around it because tmrWsjtxTimer calls RunGuarded itself, around the
    // reading only, and then resets its running flag and restarts the timer outside the guard.
    connect(tmrWsjtx, &QTimer::timeout, this, [this] { tmrWsjtxTimer(); });
    connect(tmrWsjtSpd, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrWsjtSpdTimer(); }); });
    connect(tmrFldigi, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrFldigiTimer(); }); });
    connect(tmrADIF, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrADIFTimer(); }); });
    lblRemoteLink = new TElidedLabel(ui->sbNewQSO);
    lblRemoteLink->setObjectName(S("lblRemoteLink"));
    ui->sbNewQSO->addPermanentWidget(lblRemoteLink);

    QAction **items[3] = {&mnuRemoteMode, &mnuRemoteModeWsjt, &mnuRemoteModeADIF};
    ui->mnuFile->addSeparator();
    for (int kind = 0; kind < 3; ++kind) {
        const TRemoteKind &k = cRemoteKinds[kind];
        auto *action = new QAction(S(k.Caption), this);
        action->setObjectName(S(k.Action));
        action->setShortcut(QKeySequence(S(k.Shortcut)));
        action->setCheckable(true);
        ui->mnuFile->addAction(action);
        // The window owns the action as well as the menu, so that the shortcut does not depend on
        // the menu alone.
        addAction(action);
        *items[kind] = action;
        // The checked state is the record of the running mode: only the
        // mode start and stop change it, not the click itself.
        connect(action, &QAction::triggered, this, [this, action, kind](bool checked) {
            // Qt has already toggled the item when triggered arrives, so the state before the
            // click is the opposite of checked. A click on a running mode delivers false,
            // wasRunning becomes true and the mode is stopped.
            const bool wasRunning = !checked;
            {
                // Putting the old state back must not send signals, or the listeners of the item
                // would see a change that did not happen.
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
    // Shown only while the WSJT-X mode runs; EnableRemoteMode and DisableRemoteMode switch it.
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
        // The hook and the method order their parameters differently. Tolerance, period and
        // receive offset are all quint32, so the compiler would not notice if two of them were
        // swapped.
        WsjtSendConfigure(mode, subMode, dxCall, dxGrid, tolerance, period, rxDF, fast, generate);
    };
    // WsjtStatus reads this flag at the next band or mode change: it then keeps the call from the
    // spot in the form instead of clearing it, and resets the flag.
    WsjtxCallHandedOver = [this] { SpotConfigureSent = true; };
}

// Acts once, at the tenth call. Calls one to nine only raise the counter; the tenth brings it to
// 10 and then to 11, and from there on the first test ends each call at once.
void TfrmNewQSO::CheckRemoteOption()
{
    if (StartTickCount > 10)
        return;
    ++StartTickCount;
    if (StartTickCount < 10)
        return;
    ++StartTickCount;
    const QString value = dmData ? ProgramOptionValue(dmData->Arguments, S("r"), S("remote")) : QString();
    // Only a single letter is accepted, in either case; a missing or longer value starts nothing.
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

// Switches one mode on after stopping the others. The order matters: questions that can cancel the
// start come first, then the old mode is stopped, then the item is checked and the link opened,
// and the form is locked only when that has worked.
void TfrmNewQSO::EnableRemoteMode(int kind)
{
    if (kind < 0 || kind > 2 || RemoteModeStarting || !ConfigIni)
        return;
    // The question box and the waits between bind attempts process events, so a shortcut or the
    // command line option could get here again in the middle of a start. The flag turns such a
    // call away and is reset on every way out.
    const QScopedValueRollback<bool> busy(RemoteModeStarting, true);
    QAction *items[3] = {mnuRemoteMode, mnuRemoteModeWsjt, mnuRemoteModeADIF};
    // Started twice (the command line after the menu) it would open its
    // sockets a second time beside the running ones.
    if (items[kind]->isChecked())
        return;
    // Asked before anything is changed, so a No leaves a mode that is already running untouched.
    const bool xmlRpcSwitchedOn = kind == 0 && !ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false);
    if (xmlRpcSwitchedOn && !AskFldigiXmlRpc())
        return;
    ConfigIni->WriteInteger(S("Pref"), S("ActPageIdx"), 20);
    // Switching from one mode to another keeps the state from before the
    // first, so that the stop restores what the operator had.
    const bool autoMode = RemoteModeActive ? SavedAutoMode : ui->chkAutoMode->isChecked();
    ui->chkAutoMode->setChecked(false);
    for (int other : cStopOrder[kind]) {
        if (items[other]->isChecked()) {
            // DisableRemoteMode writes SavedAutoMode back into the check box. With false in it,
            // auto mode does not flicker on between two remote modes; the real value waits in
            // autoMode and is stored again after the loop.
            SavedAutoMode = false;
            DisableRemoteMode();
        }
    }
    SavedAutoMode = autoMode;
    ui->chkAutoMode->setChecked(false);

    const TRemoteKind &k = cRemoteKinds[kind];
    lblRemoteLink->clear();
    lblRemoteLink->setToolTip(QString());
    // Checked before the link is opened, because DisableRemoteMode tidies up only the modes whose
    // item is checked, and the failure branches below depend on that.
    items[kind]->setChecked(true);
    RemoteModeActive = true;
    ui->lblCall->setText(S(k.Label));

    QString run, path;
    bool runProgram = false;
    if (kind == 0) {
        // The setting is in seconds and the timer takes milliseconds: the default 2 becomes 2000.
        tmrFldigi->setInterval(ConfigIni->ReadInteger(S("fldigi"), S("interval"), 2) * 1000);
        runProgram = ConfigIni->ReadBool(S("fldigi"), S("run"), false);
        path = ConfigIni->ReadString(S("fldigi"), TdmUtils::PlatformKey(S("path")), QString());
        FldigiXmlRpc = ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false);
        if (xmlRpcSwitchedOn)
            ReportRemoteLink(QStringLiteral("\"Use XmlRpc\" is on now (Preferences \u2192 fldigi/wsjt interface): "
                                            "the fldigi link reads fldigi."));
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
        // False comes only from the multicast set-up. With a single address the mode goes on even
        // if the port could not be bound, and the status bar tells the operator.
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
        // The monitor opens by default. DisableRemoteMode stores false when it finds the monitor
        // created but not showing, and the next start then leaves it closed.
        if (ConfigIni->ReadBool(S("Window"), S("MonWsjtx"), true) && acMonitorWsjtx)
            acMonitorWsjtx();
    } else {
        // Forgotten at each start, since a seen JS8Call message changes how tmrADIFTimer treats
        // records without a header.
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
    // Set only after the link has opened. A start that failed has returned before this, so it
    // leaves no name for the report titles and the error file.
    RemoteModeName = S(k.Name);
    ClearForm();
    ui->lblCall->setStyleSheet(S("color: #ff0000;"));
    ui->edtCall->setEnabled(false);
    ui->cbOffline->setChecked(true);
    ui->cbOffline->setEnabled(false);
    ui->btnSave->setEnabled(false);
    tmrADIF->setInterval(250);
    // The program is started last, when the sockets already listen, so its first messages are not
    // missed.
    if (runProgram && dmUtils && dmUtils->IsProgramOnPath(path)) {
        try {
            dmUtils->StartProgram(path, {}, false);
        } catch (const std::exception &e) {
            // The mode runs on; the operator starts the program by hand.
            ConsoleWriteLine(S("Could not start ") + path + S(": ") + QString::fromUtf8(e.what()));
        }
    }
}

// Returns true only after a Yes, and then the setting is stored already, so the later read of it
// in EnableRemoteMode finds it on. Any other answer is reported and ends the start.
bool TfrmNewQSO::AskFldigiXmlRpc()
{
    // Without XML-RPC nothing reads fldigi: the mode would only lock the window.
    const QString need =
        QStringLiteral("The fldigi link needs \"Use XmlRpc\" (Preferences \u2192 fldigi/wsjt interface).");
    if (MessageDlg(S("fldigi"), need + S("\r\n\r\nSwitch \"Use XmlRpc\" on now?"), mtConfirmation, mbYesNo, this)
        != mrYes) {
        ReportRemoteLink(S("Remote mode for fldigi is off: ") + need);
        return false;
    }
    ConfigIni->WriteBool(S("fldigi"), S("xmlrpc"), true);
    return true;
}

// Stops whichever mode has its item checked and then unlocks the form. The second part runs even
// if no mode was on, so SavedAutoMode must hold the value wanted in the check box at that moment.
void TfrmNewQSO::DisableRemoteMode()
{
    if (mnuRemoteModeWsjt && mnuRemoteModeWsjt->isChecked()) {
        tmrWsjtx->stop();
        tmrWsjtSpd->stop();
        tmrWsjtDxCall->stop();
        // A decode can be waiting further up the call stack or in a nested event loop. The wait is
        // limited to ten steps of about 100 ms, roughly one second, so that a stop requested from
        // inside the decode itself cannot hang.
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
            // A visible monitor is closed and its setting is not touched here; one the operator
            // had already closed is recorded as not wanted, which the next start respects.
            if (MonWsjtx.Showing && MonWsjtx.Showing()) {
                if (MonWsjtx.Hide)
                    MonWsjtx.Hide();
            } else if (ConfigIni)
                ConfigIni->WriteBool(S("Window"), S("MonWsjtx"), false);
            if (MonWsjtx.Free)
                MonWsjtx.Free();
        }
        delete WsjtSocket;
        // The null pointer is a signal as well: the read loop, the timer restart and the bind
        // retries test it to learn that the link has been stopped.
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
    // Brings back what the operator had before the first of several modes switched in a row.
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

// Polls fldigi only with XML-RPC switched on and the fldigi window present; otherwise the tick
// does nothing.
void TfrmNewQSO::tmrFldigiTimer()
{
    if (FldigiXmlRpc && frmxfldigi)
        frmxfldigi->GetFldigiData();
}

// Copies the values of a link into the form. An empty value leaves its field as it was, so a link
// may deliver only what it knows.
void TfrmNewQSO::FillRemoteFields(const TRemoteFields &f)
{
    const auto set = [](QLineEdit *edit, const QString &value) {
        if (!value.isEmpty())
            edit->setText(value);
    };
    set(ui->edtDate, f.Date);
    set(ui->edtStartTime, f.StartTime);
    // No end time yet: the start, not the end of the QSO before.
    set(ui->edtEndTime, f.EndTime.isEmpty() ? f.StartTime : f.EndTime);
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

// Builds an ADIF record from the form, as the copy to keep if the save is refused. A frequency
// passed in takes precedence over the one in the window, and the band is derived from the same
// value so that the two agree.
QByteArray TfrmNewQSO::RemoteFieldsAdif(const QString &freq)
{
    const QString qsoFreq = freq.isEmpty() ? ui->cmbFreq->currentText().trimmed() : freq;
    const std::pair<const char *, QString> fields[] = {
        {"<CALL", ui->edtCall->text()},
        {"<QSO_DATE", AdifDateFromIso(ui->edtDate->text())},
        {"<TIME_ON", AdifTimeFromHhMm(ui->edtStartTime->text())},
        {"<TIME_OFF", AdifTimeFromHhMm(ui->edtEndTime->text())},
        {"<FREQ", qsoFreq},
        {"<BAND", qsoFreq.isEmpty() ? QString() : dmUtils->BandFromFreq(qsoFreq)},
        {"<MODE", ui->cmbMode->currentText()},
        {"<RST_SENT", ui->edtHisRST->text()},
        {"<RST_RCVD", ui->edtMyRST->text()},
        {"<NAME", ui->edtName->text()},
        {"<QTH", ui->edtQTH->text()},
        {"<GRIDSQUARE", ui->edtGrid->text()},
        {"<TX_PWR", ui->edtPWR->text()},
        {"<COMMENT", ui->edtRemQSO->text()},
    };
    QString record;
    // Blank fields are left out instead of being written with no content. RST_SENT comes from the
    // edtHisRST field and RST_RCVD from edtMyRST, the same pairing LogAdifRecord uses when it
    // reads a record.
    for (const auto &[tag, value] : fields)
        if (!value.trimmed().isEmpty())
            record += dmUtils->FormatAdifField(S(tag), value);
    return (record + S("<EOR>")).toUtf8();
}

// Saves the QSO now in the form without the operator and returns whether it was stored. Failures
// do not leave as exceptions: they become a reason, which goes to the status bar and, together
// with the record, to the error file. The note is added to the reason in that file only.
bool TfrmNewQSO::SaveRemoteQSO(const QByteArray &record, const QString &note)
{
    // The save then treats the call as not yet looked up.
    OrigCall.clear();
    OrigAdif = DXCCAdif;
    // As the file import has it: a QSO without an end ended when it started.
    if (ui->edtEndTime->text().trimmed().isEmpty())
        ui->edtEndTime->setText(ui->edtStartTime->text());
    const QString call = ui->edtCall->text();
    // Taken before the save, while the form still holds the QSO; a record handed in by the link is
    // kept byte for byte.
    const QByteArray kept = record.isEmpty() ? RemoteFieldsAdif() : record;

    QString reason;
    // Must be false before the save starts, or the result of an earlier QSO would pass for this
    // one.
    LastSaveStored = false;
    if (SaveBusy)
        reason = S("another save was still running");
    else {
        const QScopedValueRollback<bool> busy(SaveBusy, true);
        // Marks the save as one from a link. RemoteSaveRefusal is emptied just below and read
        // after the save, so it carries the reason of this QSO alone.
        const QScopedValueRollback<bool> remote(RemoteSaveRunning, true);
        RemoteSaveRefusal.clear();
        try {
            SaveEnteredQSO();
            reason = RemoteSaveRefusal;
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = S("Unknown error");
        }
        // The save can come back without an exception and without a refusal and still have stored
        // nothing; the operator then gets at least a general reason.
        if (reason.isEmpty() && !LastSaveStored)
            reason = call.isEmpty() ? S("it has no call") : S("the window did not take it");
    }
    const QString title = RemoteLinkTitle(RemoteModeName);
    const QString who = call.isEmpty() ? S("QSO") : S("QSO with ") + call;
    // Stored counts more than a reason. If an error came up after the QSO was stored, it is
    // reported but true is returned, and no copy goes to the error file, where it would lead to a
    // duplicate at import.
    if (LastSaveStored) {
        if (!reason.isEmpty())
            ReportRemoteLink(S("%1: %2 is logged, but: %3").arg(title, who, reason));
        return true;
    }

    // All four values go into one arg call, which replaces them in a single pass, so a percent
    // sign in a call or reason is not taken for a placeholder.
    QString text = S("%1 %2: %3 not logged: %4.").arg(QTime::currentTime().toString(S("HH:mm:ss")), title, who, reason);
    const QString path = RemoteErrorFilePath();
    try {
        AppendAdifErrorRecord(path, S("ERROR QSOs FROM ") + title.toUpper(), kept,
                              note.isEmpty() ? reason : reason + S("\r\n") + note);
        text += S(" Kept in ") + path;
    } catch (const std::exception &e) {
        text += S(" It could not be kept: ") + QString::fromUtf8(e.what());
    }
    ReportRemoteLink(text);
    // The next QSO of the link must not inherit this one's fields.
    ClearForm();
    ui->edtDate->clear();
    ui->edtStartTime->clear();
    ui->edtEndTime->clear();
    return false;
}

void TfrmNewQSO::ReportRemoteLink(const QString &text)
{
    lblRemoteLink->setText(text);
    lblRemoteLink->setToolTip(text);
    ConsoleWriteLine(text);
}

// Tells the operator that a frequency came from the program and not from the rig. Only a text
// equal to the one now shown is held back, so 14.07400 followed by 14.07500 gives two lines.
void TfrmNewQSO::ReportFreqFromLink(const QString &link, const QString &freq)
{
    const QString text = S("%1: the rig did not answer, the frequency %2 MHz is taken from %1.").arg(link, freq);
    // A Status a second must not fill the console with the same line.
    if (lblRemoteLink->text() != text)
        ReportRemoteLink(text);
}

QString TfrmNewQSO::RemoteLinkReport() const
{
    return lblRemoteLink->text();
}

// Each mode has a file of its own, for example remote_wsjtx_errors.adi. Nothing is put between
// folder and name, so HomeDir has to end with a separator, as the fallback does.
QString TfrmNewQSO::RemoteErrorFilePath() const
{
    const QString home = dmData ? dmData->HomeDir : QDir::homePath() + QLatin1Char('/');
    return home + S("remote_") + (RemoteModeName.isEmpty() ? S("link") : RemoteModeName) + S("_errors.adi");
}

// Needs the socket on which the bind has just failed, because the wording depends on its error: a
// port in use is cured by another port, while other errors can also come from the address setting.
void TfrmNewQSO::ReportRemoteBindFailure(const QUdpSocket *socket, const QString &address, quint16 port,
                                         const QString &link, const QString &portSetting,
                                         const QString &addressSetting)
{
    const QString where = QStringLiteral("Preferences \u2192 fldigi/wsjt interface \u2192 ");
    if (socket->error() == QAbstractSocket::AddressInUseError)
        ReportRemoteLink(S("UDP port %1 on %2 is in use by another program (another running HAVRIK?): %3 is not "
                           "heard. Move it to a free port in %4%5 and in the sending program.")
                             .arg(QString::number(port), address, link, where, portSetting));
    else
        ReportRemoteLink(S("Cannot listen on UDP port %1 on %2 (%3): %4 is not heard. Check %5%6 and %7.")
                             .arg(QString::number(port), address, socket->errorString(), link, where, addressSetting,
                                  portSetting));
}

void TfrmNewQSO::WaitForRemoteCallbook()
{
    // The lookup starts within the call field's exit or not at all: waiting
    // for one that never started would only hold the link up.
    if (CallbookLookupRunning)
        WaitForCallbookLookup(2);
}
