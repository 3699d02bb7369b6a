/*
 * Polls fldigi over XML-RPC and feeds the result into the QSO form. GetFldigiData runs one poll:
 * it asks for each value through XmlRpcCall, stores the answers in FldigiEntries[1], then hands
 * them to ShowEntry for this window and to FillNewQSO for the form. FldigiEntries[0] keeps the
 * poll before, so that a new callsign and the moment to offer the save button can be told by
 * comparing the two. The form's tmrFldigi timer is stopped while a poll runs. Failed polls are
 * counted, and too many in a row end the remote mode.
 */
#include "contest/frmxfldigi.h"

#include "ui_frmxfldigi.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/RemoteFreqSource.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "spots/dmDXCluster.h"
#include "station/frmTRXControl.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTcpSocket>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }

void Debug(const QString &line)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(line);
}

// ConfigIni must exist before this is called; GetFldigiData leaves at once without it.
QString Setting(const char *key, const char *def)
{
    return ConfigIni->ReadString(S("fldigi"), S(key), S(def));
}

int IntSetting(const char *key, int def) { return ConfigIni->ReadInteger(S("fldigi"), S(key), def); }

// "yyyymmdd" as "yyyy-mm-dd".
QString DateText(const QString &date)
{
    // An empty date would come out as "--", which is why callers test for empty first.
    return date.mid(0, 4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2);
}

// Seconds are dropped: "143205" and "1432" both give "14:32". Empty stays empty instead of
// becoming a lone colon.
QString TimeText(const QString &time)
{
    return time.isEmpty() ? QString() : time.mid(0, 2) + QLatin1Char(':') + time.mid(2, 2);
}

} // namespace

Tfrmxfldigi::Tfrmxfldigi(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::Tfrmxfldigi>())
{
    ui->setupUi(this);
    connect(ui->btSaveQSO, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btSaveQSOClick(); }); });
    FormCreate();
}

Tfrmxfldigi::~Tfrmxfldigi()
{
    // Only the window that the global points to clears it; another instance going away leaves the
    // pointer alone.
    if (frmxfldigi == this)
        frmxfldigi = nullptr;
}

void Tfrmxfldigi::FormCreate()
{
    // Both entries start blank in state RX, so the first poll has something to compare with, and
    // that blank entry cannot bring up the save button, which needs TX.
    FldigiEntries[1] = TFldigiLogEntry();
    FldigiEntries[1].TrxState = S("RX");
    FldigiEntries[0] = FldigiEntries[1];
    ShowEntry(1);
}

void Tfrmxfldigi::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; the
    // placement is loaded only when the program itself shows the window.
    if (!event->spontaneous() && dmUtils)
        RunGuarded(this, [this] { dmUtils->RestoreWindowPlacement(this); });
}

void Tfrmxfldigi::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && dmUtils)
        RunGuarded(this, [this] { dmUtils->StoreWindowPlacement(this); });
}

void Tfrmxfldigi::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
        // Closing the monitor ends the mode it belongs to.
        if (frmNewQSO && frmNewQSO->RemoteModeActive)
            frmNewQSO->DisableRemoteMode();
    });
    QWidget::closeEvent(event);
}

QByteArray Tfrmxfldigi::XmlRpcRequest(const QString &method)
{
    // Built first because Content-Length needs the body's size in bytes.
    const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodCall>\r\n<methodName>" + method.toUtf8()
                            + "</methodName>\r\n<params>\r\n</params>\r\n</methodCall>\r\n";
    // fldigi looks at none of the header lines; the Host line is the one
    // fldigi's own clients send.
    return "POST /RPC2 HTTP/1.0\r\nHost: localhost:7362\r\nContent-Type: text/xml\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QString Tfrmxfldigi::XmlRpcValue(const QByteArray &answer)
{
    if (answer.isEmpty() || answer.contains("fault"))
        return QString();
    // The 7 is the length of "<value>". In "<value>RX</value>" open is 0 and close is 9, so two
    // bytes from position 7 give "RX". The test on close keeps that length from going negative.
    const qsizetype open = answer.indexOf("<value>");
    const qsizetype close = answer.indexOf("</value>");
    if (open < 0 || close < 0 || close < open + 7)
        return QString();
    return QString::fromUtf8(answer.mid(open + 7, close - open - 7));
}

// Blocks the caller while it connects, sends and reads, on a new connection for each call. value
// is emptied before anything can fail, so a failed call also wipes the field passed in.
bool Tfrmxfldigi::XmlRpcCall(const QString &method, QString &value)
{
    value.clear();
    LastCallError.clear();
    QTcpSocket socket;
    // Read in pieces so that the limit holds while reading, too.
    socket.setReadBufferSize(64 * 1024);
    socket.connectToHost(Setting("ip", "127.0.0.1"), quint16(Setting("port", "7362").trimmed().toUInt()));
    if (!socket.waitForConnected(2000)) {
        Debug(S("fldigi connect error %1: %2").arg(int(socket.error())).arg(socket.errorString()));
        return false;
    }
    socket.write(XmlRpcRequest(method));
    socket.waitForBytesWritten(2000);
    // HTTP/1.0: the answer ends when fldigi closes the connection.
    QByteArray answer;
    // The wait fails after 2 s of silence or when the connection closes; the buffer is then
    // checked once more so that data arriving with the close is still read. The round limit ends
    // the loop even if data keeps trickling in.
    for (int round = 0; round < 1500; ++round) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(2000) && socket.bytesAvailable() == 0)
            break;
        answer += socket.readAll();
        if (answer.size() > MaxReplyBytes) {
            socket.abort();
            LastCallError = S("fldigi's answer to %1 is larger than %2 KiB: refused, check fldigi!")
                                .arg(method)
                                .arg(MaxReplyBytes / 1024);
            ConsoleWriteLine(LastCallError);
            return false;
        }
    }
    // fldigi was reached, so silence or a fault still counts as success with an empty value: one
    // field stays blank and the poll goes on.
    if (answer.isEmpty() || answer.contains("fault")) {
        Debug(S("fldigi ") + method + S(": ") + (answer.isEmpty() ? S("no answer") : QString::fromUtf8(answer)));
        return true;
    }
    value = XmlRpcValue(answer);
    return true;
}

void Tfrmxfldigi::GetFldigiData()
{
    if (!frmNewQSO || !ConfigIni)
        return;
    // Entry 1 is not cleared here. What this poll does not set keeps its last value, such as the
    // frequency when no source gives one.
    TFldigiLogEntry &e = FldigiEntries[1];
    const TFldigiLogEntry &previous = FldigiEntries[0];
    frmNewQSO->tmrFldigi->stop();
    // Once ok is false the later fldigi calls are skipped, so a dead link costs one timeout and
    // not one per field.
    bool ok = true;
    QString rigMode, rigFreq;

    // fldigi's frequency; false when it gave none on a band.
    const auto fromFldigi = [&] {
        // Kept in a local string so that e.Freq changes only for a number on a known band.
        // "14070,5" kHz becomes "14070.5" and then "14.07050" MHz.
        QString khz;
        ok = XmlRpcCall(S("log.get_frequency"), khz);
        khz = khz.trimmed();
        if (const qsizetype comma = khz.indexOf(QLatin1Char(',')); comma >= 0)
            khz[comma] = QLatin1Char('.');
        bool number = false;
        const double value = khz.toDouble(&number);
        if (!number || !dmDXCluster || dmDXCluster->GetBandFromFreq(khz, true).isEmpty())
            return false;
        e.Freq = QString::number(value / 1000.0, 'f', 5);
        const QString band = dmUtils->BandFromFreq(e.Freq);
        if (band != frmNewQSO->LastBand) {
            frmNewQSO->LastBand = band;
            frmNewQSO->btnClearSatelliteClick();
        }
        return true;
    };
    switch (RemoteFreqSource(S("fldigi"))) {
    case rfsRig:
        if (frmTRXControl && frmTRXControl->GetModeFreqNewQSO(rigMode, rigFreq))
            e.Freq = rigFreq;
        else if (fromFldigi()) // the window's frequency may be stale by now
            frmNewQSO->ReportFreqFromLink(S("fldigi"), e.Freq);
        break;
    case rfsProgram:
        fromFldigi();
        break;
    case rfsDefault:
        e.Freq = Setting("deffreq", "3.600");
        break;
    default:
        break;
    }

    switch (IntSetting("mode", 1)) {
    case 0:
        if (frmTRXControl && frmTRXControl->GetModeFreqNewQSO(rigMode, rigFreq))
            e.Mode = rigMode;
        break;
    case 1:
        // Emptied here because the calls below are skipped when ok is already false, and the last
        // poll's mode would then be converted a second time.
        e.Mode.clear();
        e.Submode.clear();
        if (ok)
            ok = XmlRpcCall(S("modem.get_mode"), e.Mode);
        if (ok)
            ok = XmlRpcCall(S("modem.get_submode"), e.Submode);
        // The modem's name stands in only when get_mode gave nothing, and it is used without going
        // through ModeToHvk.
        if (!e.Mode.isEmpty())
            e.Mode = dmUtils->ModeToHvk(e.Mode, e.Submode);
        else if (ok)
            ok = XmlRpcCall(S("modem.get_name"), e.Mode);
        break;
    case 2:
        e.Mode = Setting("defmode", "RTTY");
        break;
    default:
        break;
    }

    const auto call = [&](const char *method, QString &field) {
        if (ok)
            ok = XmlRpcCall(S(method), field);
    };
    call("log.get_date_on", e.DateOn);
    call("log.get_time_on", e.TimeOn);
    call("log.get_time_off", e.TimeOff);
    call("log.get_call", e.Call);
    call("log.get_name", e.Name);
    if (IntSetting("rst", 0) == 1) {
        if (ok)
            e.RstIn = e.RstOut = Setting("defrst", "599");
    } else {
        call("log.get_rst_in", e.RstIn);
        call("log.get_rst_out", e.RstOut);
    }
    call("log.get_state", e.State);
    call("log.get_province", e.Province);
    call("log.get_qth", e.Qth);
    call("log.get_notes", e.Notes);
    call("log.get_locator", e.Locator);
    call("main.get_trx_state", e.TrxState);
    // The reason takes the place of the notes, so it shows in this window and, through FillNewQSO,
    // in the form's comment. LastCallError is empty after a failed connection, hence the general
    // text.
    if (!ok)
        e.Notes = LastCallError.isEmpty() ? S("Socket error, check fldigi!") : LastCallError;

    if (e.Call == previous.Call && e.Call.isEmpty())
        ui->btSaveQSO->hide();
    // Judged on the previous poll, so the button appears one poll after a complete entry was seen
    // while transmitting. It stays until two polls in a row bring no call.
    if (!previous.Call.isEmpty() && !previous.TimeOn.isEmpty() && !previous.RstIn.isEmpty()
        && !previous.RstOut.isEmpty() && previous.TrxState == S("TX"))
        ui->btSaveQSO->show();

    ShowEntry(1);
    // Order matters below: ClearForm runs before the fill, which it would otherwise wipe, and
    // edtCallExit after it, when the form holds the new call.
    const bool newCall = e.Call != previous.Call;
    if (newCall)
        frmNewQSO->ClearForm();
    FillNewQSO(1);
    if (newCall)
        frmNewQSO->edtCallExit();
    // Copied only after the comparisons, since previous refers to this slot.
    FldigiEntries[0] = FldigiEntries[1];
    // The mode may have been stopped meanwhile (the lookup runs messages).
    if (frmNewQSO->mnuRemoteMode && frmNewQSO->mnuRemoteMode->isChecked())
        frmNewQSO->tmrFldigi->start();

    const int tolerated = IntSetting("dropSyErr", 3);
    // With the default of 3, three failures in a row are tolerated and the fourth ends the mode. A
    // good poll resets the count; a setting below 1 turns the limit off.
    if (ok || tolerated < 1)
        FldigiErrorCount = 0;
    else if (++FldigiErrorCount > tolerated) {
        FldigiErrorCount = 0;
        frmNewQSO->DisableRemoteMode();
    }
}

void Tfrmxfldigi::ShowEntry(int index)
{
    const TFldigiLogEntry &e = FldigiEntries[index];
    ui->edtDate->setText(e.DateOn.isEmpty() ? QString() : DateText(e.DateOn));
    ui->edtTimeOn->setText(TimeText(e.TimeOn));
    ui->edtTimeOff->setText(TimeText(e.TimeOff));
    ui->edtCall->setText(e.Call);
    ui->edtFreq->setText(e.Freq);
    ui->edtMode->setText(e.Mode);
    ui->edtRstR->setText(e.RstIn);
    ui->edtRstS->setText(e.RstOut);
    ui->edtName->setText(e.Name);
    ui->edtQth->setText(e.Qth);
    ui->edtGrid->setText(e.Locator);
    ui->edtState->setText(e.State);
    ui->edtComment->setText(e.Notes);
    ui->edtCounty->setText(e.Province);
    ui->edtRig->setText(e.TrxState);
}

void Tfrmxfldigi::FillNewQSO(int index)
{
    if (!frmNewQSO)
        return;
    const TFldigiLogEntry &e = FldigiEntries[index];
    TfrmNewQSO::TRemoteFields fields;
    fields.Date = e.DateOn.isEmpty() ? QString() : DateText(e.DateOn);
    fields.StartTime = TimeText(e.TimeOn);
    fields.EndTime = TimeText(e.TimeOff);
    fields.Call = e.Call;
    fields.Freq = e.Freq;
    fields.Mode = e.Mode;
    fields.MyRst = e.RstIn;
    fields.HisRst = e.RstOut;
    fields.Name = e.Name;
    fields.Qth = e.Qth;
    fields.Grid = e.Locator;
    fields.State = e.State;
    fields.County = e.Province;
    fields.Comment = e.Notes;
    frmNewQSO->FillRemoteFields(fields);
}

void Tfrmxfldigi::btSaveQSOClick()
{
    if (!frmNewQSO)
        return;
    // Saved before fldigi's log is cleared, so that an unreachable fldigi cannot cost the QSO.
    frmNewQSO->SaveRemoteQSO();
    QString ignored;
    XmlRpcCall(S("log.clear"), ignored);
}
