// The WSJT-X link of the QSO window: its sockets, the polling of the
// socket, what each WSJT-X message does to the window and the polling
// speed in the decode periods of the FT modes.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/RemoteFreqSource.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "logging/UdpBind.h"
#include "logging/WsjtxMessages.h"
#include "logging/dmSatellite.h"
#include "platform/ui/MessageDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

namespace {

// Talks to WSJT-X over UDP. The timer reads datagrams, recognises the header and passes each to
// the method for its type: Status keeps frequency, mode and DX call of the form up to date, Decode
// feeds the monitor, and QSO Logged fills the form and saves through SaveRemoteQSO. The fields
// come from a reader that moves forward with each read, so the order of the reads is the layout of
// the message. Band, mode, peer address and template are remembered from the datagrams and used
// for later decisions and answers.
QString S(const char *text) { return QString::fromLatin1(text); }

void Debug(const QString &line)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(line);
}

QString Two(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

// Takes milliseconds since midnight and cuts off the seconds: 45296000 gives 754 minutes and so
// 12:34. The remainder by 24 turns a full day, 86400000, into 00:00.
QString HoursMinutes(quint32 msecs)
{
    const int minutes = int(msecs / 60000);
    return Two(minutes / 60 % 24) + QLatin1Char(':') + Two(minutes % 60);
}

// Dial or Tx frequency in Hz as MHz, rounded to 4 decimals, written with 5.
QString MhzText(quint64 hz) { return QString::number(std::round(double(hz) / 100.0) / 10000.0, 'f', 5); }

// Waits while the window stays usable; the short sleep keeps the loop from using a whole processor
// core.
void ProcessEventsFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

int WsjtSetting(const char *key, int def)
{
    return ConfigIni->ReadInteger(S("wsjt"), S(key), def);
}

// Indexed by WsjtSpecialOperation. WsjtQsoLogged looks up 1, 3, 5 and 6 here, within the limits of
// its switch, and writes the names for 2 and 4 itself.
constexpr const char *cSpecialNames[7] = {"", "NA VHF", "EU VHF", "FIELD DAY", "RTTY RU", "FOX", "HOUND"};

} // namespace

// Opens one socket for a single address, or two for a multicast group: one that listens on the
// shared port and one that sends to the group. On false the sockets made so far are left to
// DisableRemoteMode, which the caller runs next.
bool TfrmNewQSO::OpenWsjtxSockets()
{
    const QString ip = ConfigIni->ReadString(S("wsjt"), S("ip"), S("127.0.0.1"));
    const quint16 port = quint16(ConfigIni->ReadString(S("wsjt"), S("port"), S("2237")).trimmed().toUInt());
    WsjtMulticast = ip.startsWith(S("239."));
    // The peer of an earlier run is forgotten, so SendToWsjtx stays silent until a datagram has
    // shown where WSJT-X is now.
    WsjtPeerAddress.clear();
    WsjtPeerPort = 0;
    const QString portSetting = S("Wsjt port ([wsjt] port)");
    const QString addressSetting = S("Wsjt addr ([wsjt] ip)");
    if (WsjtMulticast) {
        // Every listener of a group shares its port, as WSJT-X intends.
        const auto reuse = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        const QHostAddress group(ip);
        // Both are created before the address is checked, so the members point to sockets of this
        // run on each way out of the branch.
        WsjtMulticastSendSocket = new QUdpSocket(this);
        WsjtSocket = new QUdpSocket(this);
        if (group.isNull())
            return false;
        if (!WsjtSocket->bind(QHostAddress::AnyIPv4, port, reuse)) {
            ReportRemoteBindFailure(WsjtSocket, ip, port, S("WSJT-X"), portSetting, addressSetting);
            return false;
        }
        if (!WsjtSocket->joinMulticastGroup(group) || !WsjtMulticastSendSocket->bind(QHostAddress::AnyIPv4, 0, reuse))
            return false;
        // A time to live of 1 keeps what is sent here within the local network.
        WsjtMulticastSendSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
        // Connecting a UDP socket only sets its destination; HandleWsjtMessage can then answer
        // with a plain write.
        WsjtMulticastSendSocket->connectToHost(group, port);
        return true;
    }
    WsjtSocket = new QUdpSocket(this);
    const QHostAddress address(ip);
    QUdpSocket *socket = WsjtSocket;
    // The mode runs on even when the last try failed.
    const TUdpBindResult result = BindUdpWithRetries(
        socket, address, port,
        [](int ms) {
            // A hook can replace the wait. The normal one processes events, so the mode can be
            // stopped between two attempts; WsjtSocket then differs from the local copy and the
            // retries end.
            if (WsjtBindRetryWait)
                WsjtBindRetryWait(ms);
            else
                ProcessEventsFor(ms);
        },
        [this, socket] { return WsjtSocket == socket; },
        [](const QString &error) { Debug(S("Could not bind wsjtx socket: ") + error); });
    if (result == TUdpBindResult::Failed)
        ReportRemoteBindFailure(socket, address.toString(), port, S("WSJT-X"), portSetting, addressSetting);
    return true;
}

// Sends from the listening socket to the sender of the last recognised datagram. Before the first
// one there is no port, and the message is dropped without a report.
void TfrmNewQSO::SendToWsjtx(const QByteArray &message)
{
    if (!WsjtSocket || message.isEmpty() || WsjtPeerPort == 0)
        return;
    WsjtSocket->writeDatagram(message, QHostAddress(WsjtPeerAddress), WsjtPeerPort);
}

// Asks WSJT-X to change its settings. The message is built from the template of a received
// datagram, so nothing can be sent before WSJT-X has been heard.
void TfrmNewQSO::WsjtSendConfigure(const QString &mode, const QString &subMode, const QString &dxCall,
                                   const QString &dxGrid, quint32 frequencyTolerance, quint32 trPeriod, quint32 rxDF,
                                   bool fastMode, bool generateMessages)
{
    if (WsjtTemplate.isEmpty())
        return;
    SendToWsjtx(WsjtConfigureMessage(WsjtTemplate, mode, frequencyTolerance, subMode, fastMode, trPeriod, rxDF,
                                     dxCall, dxGrid, generateMessages));
}

// Reads the waiting datagrams and starts the timer again afterwards. The flag and the stopped
// timer both keep a second reading out while a handler waits with events running, and
// DisableRemoteMode watches the flag to know when the reading is over.
void TfrmNewQSO::tmrWsjtxTimer()
{
    if (WsjtDecodeRunning) {
        Debug(S("WsjtDecode already running!"));
        return;
    }
    WsjtDecodeRunning = true;
    tmrWsjtx->stop();
    RunGuarded(this, [this] {
        // This return leaves only the guarded part; the flag and the timer are still dealt with
        // below.
        if (!WsjtSocket || !WsjtSocket->hasPendingDatagrams())
            return;
        const QString myCall = ConfigIni->ReadString(S("Station"), S("Call"), QString()).toUpper();
        const TRemoteReadBudget budget;
        // The budget ends a long series of datagrams and leaves the rest to the next tick. The
        // socket is tested each time because a handler may have led to its deletion.
        while (WsjtSocket && WsjtSocket->hasPendingDatagrams() && !budget.Spent()) {
            const QNetworkDatagram datagram = WsjtSocket->receiveDatagram();
            if (!datagram.isValid())
                continue;
            const QByteArray data = datagram.data();
            const TWsjtHeader header = WsjtReadHeader(data);
            if (!header.Found) {
                // Another program's datagram: dropped, and the reading goes on.
                ui->lblCall->setText(S("Not wjst msg!"));
                continue;
            }
            // Whoever reaches the bound socket is the peer the answers go to.
            WsjtPeerAddress = datagram.senderAddress().toString();
            WsjtPeerPort = quint16(datagram.senderPort());
            ui->lblCall->setText(S("Wsjt-x remote #") + QString::number(header.Type));
            WsjtClientId = header.Id;
            WsjtTemplate = WsjtTemplateOf(data, header);
            Debug(S("Wsjt-x message schema ") + QString::number(header.Schema) + S(" type ")
                  + QString::number(header.Type) + S(" from ") + header.Id);
            // The reader starts at the client id. Header.Id holds it already, so it is read once
            // just to get to the first field of the message.
            TWsjtReader reader(data, header.IdStart);
            reader.WsjtReadString();
            if (!HandleWsjtMessage(header, reader, myCall))
                return; // Close
            // A handler can process events in which the operator stops the mode; the datagrams
            // still waiting are then left alone.
            if (!mnuRemoteModeWsjt->isChecked())
                break;
        }
    });
    WsjtDecodeRunning = false;
    // After a stop the timer must stay off, so the mode and the socket are checked again here.
    if (mnuRemoteModeWsjt->isChecked() && WsjtSocket)
        tmrWsjtx->start();
}

// Passes a message on by its type and returns false only for Close, after which the socket is gone
// and the caller must not read on. Types without a case are ignored.
bool TfrmNewQSO::HandleWsjtMessage(const TWsjtHeader &header, TWsjtReader &reader, const QString &myCall)
{
    const QByteArray &data = reader.Datagram();
    switch (header.Type) {
    case 0: { // Heartbeat
        // The label changes between red and blue with each heartbeat, which shows that the link is
        // alive. Red is the colour EnableRemoteMode starts with.
        const bool red = ui->lblCall->styleSheet().contains(S("#ff0000"));
        ui->lblCall->setStyleSheet(red ? S("color: #0000ff;") : S("color: #ff0000;"));
        // As long as no Status has brought a mode, WSJT-X is asked to send its state again. In a
        // group the request goes through the connected sending socket, otherwise to the peer.
        if (WsjtMode.isEmpty()) {
            const QByteArray replay = WsjtReplayOf(data, header);
            if (WsjtMulticast && WsjtMulticastSendSocket)
                WsjtMulticastSendSocket->write(replay);
            else
                SendToWsjtx(replay);
        }
        return true;
    }
    case 1:
        WsjtStatus(reader);
        return true;
    case 2:
        WsjtDecode(header, reader, myCall);
        return true;
    case 3:
        if (MonWsjtx.Showing && MonWsjtx.Showing() && MonWsjtx.ClearSgMonitor)
            MonWsjtx.ClearSgMonitor();
        return true;
    case 5:
        WsjtQsoLogged(reader);
        return true;
    case 6:
        // DisableRemoteMode waits for this flag to fall, but it is called from inside the very
        // reading that holds it. Left at true, the stop would wait its full ten steps of 100 ms.
        WsjtDecodeRunning = false;
        DisableRemoteMode();
        // Reported after the stop, as a last word on why the window is unlocked.
        ReportRemoteLink(S("WSJT-X sent Close: the remote mode for WSJT-X is off."));
        return false;
    case 10:
        Debug(S(" WSPRDecode. Not implemented"));
        return true;
    case 12:
        Debug(S(" Logged ADIF. Not implemented"));
        return true;
    default:
        return true;
    }
}

// Brings the form in line with WSJT-X's state. A new band or mode clears the call on both sides;
// without such a change, a DX call that differs from the form's is taken over once it has settled.
void TfrmNewQSO::WsjtStatus(TWsjtReader &reader)
{
    bool changed = false;
    bool first = false;
    const quint64 dialHz = reader.WsjtReadUInt64();
    const int freqSource = RemoteFreqSource(S("wsjt"));
    const int modeSource = WsjtSetting("mode", 1);
    QString freq;
    QString rigMode, rigFreq;
    // The rig is asked only if the frequency or the mode is to come from it, and once for both, so
    // the two values belong together.
    const bool rigAnswered =
        (freqSource == rfsRig || modeSource == 0) && RigModeFreq && RigModeFreq(rigMode, rigFreq);
    bool freqFromMessage = false;
    if (freqSource == rfsRig) {
        // Without an answering rig WSJT-X's dial frequency is the best there is.
        freqFromMessage = !rigAnswered;
        freq = rigAnswered ? rigFreq : MhzText(dialHz).trimmed();
    } else if (freqSource == rfsProgram)
        freq = MhzText(dialHz).trimmed();
    else if (freqSource == rfsDefault)
        freq = ConfigIni->ReadString(S("wsjt"), S("deffreq"), S("3.600"));
    else
        freq = QString::number(dialHz);
    const QString band = dmUtils->BandFromFreq(freq);
    if (band != WsjtBand) {
        changed = true;
        // True for a change from nothing known, as with the first Status after the start. WSJT-X
        // has not changed band or mode then, and its DX call must not be wiped.
        first = WsjtBand.isEmpty();
        WsjtBand = band;
    }
    const QString wsjtMode = reader.WsjtReadString();
    if (wsjtMode != WsjtMode) {
        changed = true;
        first = WsjtMode.isEmpty();
        WsjtMode = wsjtMode;
    }
    const QString dxCall = reader.WsjtReadString().trimmed();
    const QString report = reader.WsjtReadString();
    const QString txMode = reader.WsjtReadString().trimmed();
    QString mode;
    if (modeSource == 0) {
        mode = rigAnswered ? rigMode : QString();
        // With the mode taken from the rig the frequency comes from it too, whatever the frequency
        // source is.
        if (rigAnswered)
            freq = rigFreq;
    } else if (modeSource == 1)
        mode = txMode;
    else if (modeSource == 2)
        mode = ConfigIni->ReadString(S("wsjt"), S("defmode"), S("JT65"));
    // The fields from here to the sub mode and the fast flag mostly serve the debug line, but they
    // have to be read: the special operation comes after them and WsjtQsoLogged needs it.
    const bool txEnabled = reader.WsjtReadBool();
    const bool transmitting = reader.WsjtReadBool();
    const bool decoding = reader.WsjtReadBool();
    const qint32 rxDF = reader.WsjtReadInt32();
    const qint32 txDF = reader.WsjtReadInt32();
    const QString deCall = reader.WsjtReadString();
    const QString deGrid = reader.WsjtReadString();
    const QString dxGrid = reader.WsjtReadString();
    const bool watchdog = reader.WsjtReadBool();
    const QString subMode = reader.WsjtReadString();
    const bool fast = reader.WsjtReadBool();
    WsjtSpecialOperation = reader.WsjtReadByte();
    Debug(S("Status: tx %1 transmitting %2 decoding %3 rxdf %4 txdf %5 de %6 %7 dx grid %8 watchdog %9 sub %10 fast %11")
              .arg(txEnabled)
              .arg(transmitting)
              .arg(decoding)
              .arg(rxDF)
              .arg(txDF)
              .arg(deCall, deGrid, dxGrid)
              .arg(watchdog)
              .arg(subMode)
              .arg(fast));

    // While transmitting to another station than the one double-clicked in the monitor, the
    // remembered call is out of date. With the stop box ticked it becomes the present DX call,
    // otherwise it is emptied.
    if (txEnabled && transmitting && MonWsjtx.Exists && MonWsjtx.Exists() && MonWsjtx.DoubleClickedCall
        && MonWsjtx.SetDoubleClickedCall && MonWsjtx.DoubleClickedCall() != dxCall) {
        const QString call = MonWsjtx.StopTxChecked && MonWsjtx.StopTxChecked() ? dxCall : QString();
        Debug(S("Change 2click call to:") + call);
        MonWsjtx.SetDoubleClickedCall(call);
    }
    // A frequency outside the known bands is not shown, and the mode then stays as it is too.
    const bool showFreq = !dmUtils->BandFromFreq(freq).isEmpty();
    if (freqFromMessage && showFreq)
        ReportFreqFromLink(S("WSJT-X"), freq);
    // Called a second time further down, because emptying the call resets the form.
    auto show = [&] {
        if (showFreq) {
            ui->cmbFreq->setEditText(freq);
            SelectComboText(ui->cmbMode, mode);
        }
    };
    show();
    if (!changed) {
        if (dxCall == ui->edtCall->text()) {
            WsjtDxCallRepeats = 0;
            // The form has the call already, so a different one still waiting is dropped.
            tmrWsjtDxCall->stop();
        } else if (WsjtDxCallRepeats < 3) {
            // The first three Status messages with a differing call store it and start the
            // settling timer anew; the fourth takes the call at once. Without further messages the
            // timer fires first and TakePendingWsjtDxCall does the work. Typing in WSJT-X
            // therefore does not cause a lookup for each letter.
            ++WsjtDxCallRepeats;
            // An emptied DX call is left to the count: it would take a call
            // the operator types into this window.
            WsjtPendingDxCall = dxCall;
            WsjtPendingReport = report;
            if (dxCall.isEmpty())
                tmrWsjtDxCall->stop();
            else
                tmrWsjtDxCall->start(std::max(WsjtDxCallSettleMs, 1));
        } else {
            tmrWsjtDxCall->stop();
            GetCallInfo(dxCall, WsjtMode, report);
            WsjtDxCallRepeats = 0;
        }
        return;
    }
    // A call waiting from the old band or mode must not arrive after the form has been cleared.
    tmrWsjtDxCall->stop();
    // WSJT-X drops its DX call on a band or mode change.
    if (!WsjtTemplate.isEmpty() && !SpotConfigureSent && !first)
        WsjtSendConfigure(QString(), QString(), S(" "), S(" "), cWsjtUnchanged, cWsjtUnchanged, cWsjtUnchanged, false,
                          true);
    // After a spot was handed over, the band or mode change is the expected result of it. The call
    // in the form is then the wanted one, so the clearing is skipped this once.
    if (!SpotConfigureSent) {
        // The emptied call resets the form; WSJT-X's frequency and mode stay.
        ui->edtCall->clear();
        show();
        LastSpotCall.clear();
        LastSpotFreq.clear();
        LastSpotMode.clear();
    } else
        SpotConfigureSent = false;
    if (MonWsjtx.Showing && MonWsjtx.Showing()) {
        if (MonWsjtx.NewBandMode)
            MonWsjtx.NewBandMode(WsjtBand, WsjtMode);
        ui->cmbFreq->setEditText(freq);
        SelectComboText(ui->cmbMode, WsjtMode);
        const QString shown = dmUtils->BandFromFreq(ui->cmbFreq->currentText());
        // Satellite data belong to the band they were entered for and are cleared when another
        // band is shown.
        if (shown != LastBand) {
            LastBand = shown;
            btnClearSatelliteClick();
        }
    }
}

// Sorts a decoded line into the monitor's three kinds: CQ calls, messages to the own call and all
// others. Lines WSJT-X marks as not new, such as those repeated on a replay, are dropped by the
// first test.
void TfrmNewQSO::WsjtDecode(const TWsjtHeader &header, TWsjtReader &reader, const QString &myCall)
{
    if (!reader.WsjtReadBool()) {
        Debug(S("Old decode!"));
        return;
    }
    // Remembered after the flag has been read, so that the copy of the fields made below starts
    // with the time.
    const int fieldsStart = reader.Position();
    const quint32 ms = reader.WsjtReadTime();
    const int seconds = int(ms / 1000);
    // Gives hhmmss without separators: 45296000 ms are 45296 seconds and become 123456.
    const QString time = Two(seconds / 3600 % 24) + Two(seconds / 60 % 60) + Two(seconds % 60);
    const qint32 snr = reader.WsjtReadInt32();
    const double deltaTime = reader.WsjtReadDouble();
    const quint32 deltaFreq = reader.WsjtReadUInt32();
    const QString modeCode = reader.WsjtReadString();
    const QString message = reader.WsjtReadString().trimmed();
    const QByteArray &data = reader.Datagram();
    Debug(S("Decode %1 %2 %3 %4 %5 %6").arg(time).arg(snr).arg(deltaTime).arg(deltaFreq).arg(modeCode, message));
    // Joins the header, from the magic number through the id, to the fields from the time through
    // the message. The flag between them and the bytes after the message are left out. The monitor
    // receives this with the line, as the material for a reply.
    const QByteArray image =
        data.mid(header.MagicPos, header.IdEnd - header.MagicPos) + data.mid(fieldsStart, reader.Position() - fieldsStart);

    QList<QPair<QString, QByteArray>> lines;
    // One transmission can carry messages for two stations. "AB RR73; CD -08" has its semicolon at
    // 7 and gives "AB RR73" and, from 9, "CD -08". Neither half is the decoded message itself, so
    // both go without a reply image.
    const qsizetype joint = message.indexOf(S("; "));
    if (joint >= 0) {
        const qsizetype semicolon = message.indexOf(QLatin1Char(';'));
        lines.append({message.left(semicolon), QByteArray()});
        lines.append({message.mid(semicolon + 2), QByteArray()});
    } else
        lines.append({message, image});

    // Band and mode come from Status, so decodes that arrive before the first one are not shown.
    if (!(MonWsjtx.Showing && MonWsjtx.Showing()) || WsjtBand.isEmpty() || WsjtMode.isEmpty())
        return;
    for (const auto &[line, reply] : lines) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // A line without a space has no first word here and ends up among the others.
        const QString firstWord = space >= 0 ? line.left(space) : QString();
        if (firstWord == QLatin1String("CQ")) {
            if (MonWsjtx.AddCQCallMessage)
                MonWsjtx.AddCQCallMessage(time, modeCode, WsjtBand, line, reply, deltaFreq, snr);
        } else if (!myCall.isEmpty() && firstWord.contains(myCall)) {
            if (MonWsjtx.AddMyCallMessage)
                MonWsjtx.AddMyCallMessage(time, modeCode, WsjtBand, line, reply, deltaFreq, snr);
        } else if (MonWsjtx.AddOtherMessage)
            MonWsjtx.AddOtherMessage(time, line, reply, deltaFreq, snr);
    }
}

// Fills the form from a logged QSO and saves it. The fields have to be read in this order even
// where a value is not used, and the callbook lookup runs early so that the report, name and other
// values of the message come after it.
void TfrmNewQSO::WsjtQsoLogged(TWsjtReader &reader)
{
    ui->cbOffline->setChecked(true);
    ui->edtDate->clear();
    QDate dateOff;
    quint32 msOff = 0;
    reader.WsjtReadDateTime(dateOff, msOff);
    ui->edtDate->setText(dateOff.toString(S("yyyy-MM-dd")));
    ui->edtEndTime->setText(HoursMinutes(msOff));

    const QString call = reader.WsjtReadString().trimmed();
    // With the call already in the form no new lookup is started; otherwise it is awaited before
    // more fields are filled in.
    if (call != ui->edtCall->text()) {
        ui->edtCall->setText(call);
        CallbookLookupSeen = false;
        edtCallExit();
        WaitForRemoteCallbook();
    }
    const QString grid = reader.WsjtReadString().trimmed();
    if (dmUtils->IsLocatorValid(grid) && !ui->edtGrid->text().contains(grid))
        ui->edtGrid->setText(grid);

    const quint64 txHz = reader.WsjtReadUInt64();
    const QString messageFreq = MhzText(txHz).trimmed();
    // A frequency without a band counts as not valid; it is neither shown in the window nor handed
    // to the record kept for a refused save.
    const bool messageFreqValid = !dmUtils->BandFromFreq(messageFreq).isEmpty();
    QString freq;
    QString rigMode, rigFreq;
    switch (RemoteFreqSource(S("wsjt"))) {
    case rfsRig:
        if (RigModeFreq && RigModeFreq(rigMode, rigFreq)) {
            freq = rigFreq;
            ui->cmbFreq->setEditText(freq);
        } else if (messageFreqValid) {
            // The window's frequency may be from another band by now.
            freq = messageFreq;
            ui->cmbFreq->setEditText(freq);
            ReportFreqFromLink(S("WSJT-X"), freq);
        }
        break;
    case rfsProgram:
        // Used for the band below even if it is not valid, while the window then keeps its own
        // frequency.
        freq = messageFreq;
        if (messageFreqValid)
            ui->cmbFreq->setEditText(freq);
        break;
    case rfsDefault:
        freq = ConfigIni->ReadString(S("wsjt"), S("deffreq"), S("3.600"));
        ui->cmbFreq->setEditText(freq);
        break;
    default:
        break;
    }
    const QString band = dmUtils->BandFromFreq(freq);
    if (band != WsjtBand)
        WsjtBand = band;

    const QString mode = reader.WsjtReadString().trimmed();
    // The source of the mode is set apart from that of the frequency: 0 is the rig, 1 the message
    // and 2 the default from the settings. The rig case leaves the window's mode if the rig does
    // not answer.
    switch (WsjtSetting("mode", 1)) {
    case 0:
        if (RigModeFreq && RigModeFreq(rigMode, rigFreq))
            SelectComboText(ui->cmbMode, rigMode);
        break;
    case 1:
        SelectComboText(ui->cmbMode, mode);
        break;
    case 2:
        SelectComboText(ui->cmbMode, ConfigIni->ReadString(S("wsjt"), S("defmode"), S("JT65")));
        break;
    default:
        break;
    }
    // The report sent comes first in the message and the received one second. These four values
    // replace the form's even when they are empty, whereas an empty name below leaves the one from
    // the callbook.
    ui->edtHisRST->setText(reader.WsjtReadString().trimmed());
    ui->edtMyRST->setText(reader.WsjtReadString().trimmed());
    ui->edtPWR->setText(reader.WsjtReadString().trimmed());
    ui->edtRemQSO->setText(reader.WsjtReadString().trimmed());
    const QString name = reader.WsjtReadString().trimmed();
    if (!name.isEmpty()) {
        ui->edtName->setText(name);
        edtNameExit();
    }
    QDate dateOn;
    quint32 msOn = 0;
    reader.WsjtReadDateTime(dateOn, msOn);
    QString mask, dateText;
    dmUtils->FormatDateWithMask(dateOn, mask, dateText);
    // Replaces the end date set at the top. A QSO from 23:58 to 00:01 is therefore logged under
    // the day it began.
    ui->edtDate->setText(dateText);
    ui->edtStartTime->setText(HoursMinutes(msOn));

    if (WsjtClientId.contains(S("WSJT"))) {
        const QString op = reader.WsjtReadString().trimmed().toUpper();
        // The operator stays set after the save, so the status bar is changed only when another
        // one comes.
        if (!op.isEmpty() && op != OperatorCall) {
            OperatorCall = op;
            ShowOperatorInStatusBar();
        }
        // Read only to get past them to the contest exchange.
        reader.WsjtReadString(); // my call
        reader.WsjtReadString(); // my grid
        const QString sent = reader.WsjtReadString().trimmed();
        const QString rcvd = reader.WsjtReadString().trimmed();
        const int special = WsjtSpecialOperation;
        // The number comes from the last Status, since this message does not carry it.
        switch (special) {
        case 1:
        case 3:
            ui->edtContestName->setText(S(cSpecialNames[special]));
            ui->edtContestExchangeMessageReceived->setText(rcvd);
            ui->edtContestExchangeMessageSent->setText(sent);
            ui->edtHisRST->setText(S(" "));
            ui->edtMyRST->setText(S(" "));
            break;
        case 2: // two report digits, a four-digit serial, a space, the locator
            ui->edtContestName->setText(S("EU VHF"));
            // From "590001 JO70FC" this takes 0001 as the serial and JO70FC as the locator.
            ui->edtContestSerialReceived->setText(rcvd.mid(2, 4));
            ui->edtContestExchangeMessageReceived->setText(rcvd.mid(7, 6));
            ui->edtContestSerialSent->setText(sent.mid(2, 4));
            ui->edtContestExchangeMessageSent->setText(sent.mid(7, 6));
            ui->edtHisRST->setText(ui->edtHisRST->text() + QLatin1Char(' '));
            ui->edtMyRST->setText(ui->edtMyRST->text() + QLatin1Char(' '));
            break;
        case 4: {
            ui->edtContestName->setText(S("RTTY RU"));
            // Skips the three report digits and the space and decides by the next character: "599
            // MA" gives the exchange MA, "599 0012" the serial 0012.
            auto split = [](const QString &text, QLineEdit *message, QLineEdit *serial) {
                const QString rest = text.mid(4);
                if (text.size() >= 5 && text.at(4) >= QLatin1Char('A') && text.at(4) <= QLatin1Char('Z'))
                    message->setText(rest);
                else
                    serial->setText(rest);
            };
            split(sent, ui->edtContestExchangeMessageSent, ui->edtContestSerialSent);
            split(rcvd, ui->edtContestExchangeMessageReceived, ui->edtContestSerialReceived);
            break;
        }
        case 5:
        case 6:
            ui->edtContestName->setText(S(cSpecialNames[special]) + S("-QSO"));
            break;
        default:
            break;
        }
        // Fox and Hound are left out here and keep their fixed name. For the contests the serial
        // is limited to six characters, and a name from the hook, if there is one, replaces the
        // fixed one.
        if (special >= 1 && special <= 4) {
            ui->edtContestSerialReceived->setText(ui->edtContestSerialReceived->text().left(6));
            const QString contest = ContestNameText ? ContestNameText() : QString();
            if (!contest.isEmpty())
                ui->edtContestName->setText(contest);
        }
    }
    const QString propagation = reader.WsjtReadString().trimmed();
    // A propagation mode chosen in the window has precedence over the one in the message.
    if (ui->cmbPropagation->currentText().isEmpty() && dmSatellite)
        SelectComboText(ui->cmbPropagation, dmSatellite->GetPropModeLine(propagation));

    // A refused QSO is kept with the datagram's frequency, so that the error
    // file can be imported later whatever the window had.
    SaveRemoteQSO(RemoteFieldsAdif(messageFreqValid ? messageFreq : QString()),
                  S("Datagram: ") + QString::fromLatin1(reader.Datagram().toHex()));
    // The station is done with, whether the save succeeded or not, so the monitor no longer has to
    // remember the double-clicked call.
    if (MonWsjtx.Exists && MonWsjtx.Exists() && MonWsjtx.DoubleClickedCall && MonWsjtx.SetDoubleClickedCall
        && !MonWsjtx.DoubleClickedCall().isEmpty())
        MonWsjtx.SetDoubleClickedCall(QString());
}

// Polls WSJT-X every 10 ms around the end of a receive period, when the decodes come in a burst,
// and once a second otherwise. The tick of 490 ms is shorter than a second, so the seconds that
// switch the speed are normally not skipped.
void TfrmNewQSO::tmrWsjtSpdTimer()
{
    const int second = (WsjtClock ? WsjtClock() : QTime::currentTime()).second();
    // The interval of the timer is itself the state, so a repeated tick in the same second changes
    // nothing and writes no second debug line.
    const bool fast = tmrWsjtx->interval() == WsjtFastInterval;
    const bool slow = tmrWsjtx->interval() == WsjtSlowInterval;
    auto toFast = [&] {
        if (slow) {
            tmrWsjtx->setInterval(WsjtFastInterval);
            Debug(S("+ Timer >> Setting UDP decode to FT HiSpeed "));
        }
    };
    auto toSlow = [&] {
        if (fast) {
            tmrWsjtx->setInterval(WsjtSlowInterval);
            Debug(S("+ Timer << Setting UDP decode to FT LoSpeed "));
        }
    };
    if (WsjtMode == QLatin1String("FT4")) {
        // Fast from seconds 4, 10, 16 and so on, slow again two seconds later at 6, 12, 18.
        if (second % 6 == 4)
            toFast();
        else if (second % 6 == 0)
            toSlow();
    } else if (WsjtMode == QLatin1String("FT2")) {
        // Stays fast throughout; the else branch at the end brings the speed down after a change
        // to a mode outside the FT group.
        if (!fast)
            tmrWsjtx->setInterval(WsjtFastInterval);
    } else if (WsjtMode == QLatin1String("FST4") || WsjtMode == QLatin1String("FT8")) {
        // With periods of 15 seconds the fast part runs from second 12 to second 2 of the next
        // period, then again from 27 to 32, and so on.
        if (second % 15 == 12)
            toFast();
        else if (second % 15 == 2)
            toSlow();
    } else if (fast) {
        tmrWsjtx->setInterval(WsjtSlowInterval);
        Debug(S("-Setting UDP decode to LoSpeed not in FT mode "));
    }
}

// Runs when the settling timer expires, so the call has stayed without a newer Status for that
// time.
void TfrmNewQSO::TakePendingWsjtDxCall()
{
    // Only while the link runs and nothing newer has set the call.
    if (!mnuRemoteModeWsjt || !mnuRemoteModeWsjt->isChecked() || WsjtPendingDxCall == ui->edtCall->text())
        return;
    // The count starts again, so the next differing call gets its full settling time.
    WsjtDxCallRepeats = 0;
    GetCallInfo(WsjtPendingDxCall, WsjtMode, WsjtPendingReport);
}
