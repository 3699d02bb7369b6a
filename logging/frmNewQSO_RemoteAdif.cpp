// The ADIF link of the QSO window: QSO records that N1MM+, JS8Call or any
// other ADIF sender announces over UDP are put into the window field by
// field and saved at once.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "exchange/AdifTag.h"
#include "logging/ComboText.h"
#include "logging/UdpBind.h"
#include "platform/ui/MessageDlg.h"
#include "station/EventWait.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QUdpSocket>

namespace {

// Receives ADIF records over UDP and logs them without the operator. The timer reads waiting
// datagrams, turns the N1MM+ and JS8Call formats into ADIF and drops what holds no QSO;
// LogAdifRecords cuts the rest into records and LogAdifRecord puts each into the form and saves it
// through SaveRemoteQSO. Events are processed during callbook waits, so the operator can stop the
// mode in the middle of a record. AdifSocket becoming null is the sign of that, and the loops test
// it before they go on.
QString S(const char *text) { return QString::fromLatin1(text); }

void Debug(const QString &line)
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(line);
}

const QString cAdifHeader = QStringLiteral("<ADIF_VER:5>3.1.0<EOH>");

// "hhmm[ss]" as "hh:mm".
QString HoursMinutes(const QString &value) { return value.mid(0, 2) + QLatin1Char(':') + value.mid(2, 2); }

// An empty value does not wipe what the callbook lookup has filled in, and an equal one does not
// set the field again.
void SetWhenNew(QLineEdit *edit, const QString &value)
{
    if (!value.isEmpty() && value != edit->text())
        edit->setText(value);
}

} // namespace

// Opens the listening socket and returns false only for an address that cannot be read or a bind
// that failed to the end. The caller then runs DisableRemoteMode, which frees the socket, so
// nothing is deleted here.
bool TfrmNewQSO::OpenAdifSocket()
{
    const QString ip = ConfigIni->ReadString(S("n1mm"), S("ip"), S("127.0.0.1")).trimmed();
    const quint16 port = quint16(ConfigIni->ReadString(S("n1mm"), S("port"), S("2333")).trimmed().toUInt());
    // Only the local address the setting names listens; any sender that
    // reaches it is heard.
    const QHostAddress address(ip.isEmpty() ? S("127.0.0.1") : ip);
    if (address.isNull())
        return false;
    AdifSocket = new QUdpSocket(this);
    // The local copy is what the stop test compares with: after FreeAdifSocket the member is null
    // and no longer equal to it, and the retries end.
    QUdpSocket *socket = AdifSocket;
    Debug(S("Bind issued "));
    const TUdpBindResult result = BindUdpWithRetries(
        socket, address, port,
        [](int ms) {
            // A hook can replace the wait. The normal wait processes events, which keeps the
            // window usable and lets the operator stop the mode between two attempts.
            if (AdifBindRetryWait)
                AdifBindRetryWait(ms);
            else
                WaitProcessingEvents(ms);
        },
        [this, socket] { return AdifSocket == socket; },
        [](const QString &error) { Debug(S("Could not bind ADIF socket: ") + error); });
    if (result == TUdpBindResult::Failed)
        ReportRemoteBindFailure(socket, address.toString(), port, S("ADIF over UDP"), S("ADIF port ([n1mm] port)"),
                                S("ADIF addr ([n1mm] ip)"));
    // Stopped during a wait: the stop has tidied up already.
    return result != TUdpBindResult::Failed;
}

// Deleting and setting to null belong together, since the null pointer is what tells the reading
// loops and the timer guard to finish.
void TfrmNewQSO::FreeAdifSocket()
{
    delete AdifSocket;
    AdifSocket = nullptr;
}

// Reads the waiting datagrams within a budget, so a flood cannot hold the window; what is left
// waits for the next tick.
void TfrmNewQSO::tmrADIFTimer()
{
    // Stopped for the time of the reading, because the callbook wait processes events and a tick
    // would start a second reading inside the first. The guard starts it again on every way out,
    // but only if the link still exists.
    tmrADIF->stop();
    const auto restart = qScopeGuard([this] {
        if (AdifSocket)
            tmrADIF->start();
    });
    // Datagrams that are no QSO record are dropped and the reading goes on:
    // another program's chatter on the port must not hold the records up.
    const TRemoteReadBudget budget;
    while (AdifSocket && AdifSocket->hasPendingDatagrams() && !budget.Spent()) {
        const QNetworkDatagram datagram = AdifSocket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        QString data = QString::fromUtf8(datagram.data()).trimmed();
        QString upper = data.toUpper();
        QString label;
        if (upper.contains(S("<CONTACTINFO>")) && upper.contains(S("<APP>N1MM"))) {
            data = dmUtils->N1MMToAdif(data);
            label = S("rmt ADIF N1MM+");
        }
        // Tested on the text as received, not on the upper-case copy, since the key "value" is in
        // small letters.
        if (data.contains(S("\"LOG.QSO\",\"value\":\"")) && data.contains(S("\"}"))) {
            data = dmUtils->JS8CallToAdif(data);
            label = S("rmt ADIF JS8CALL");
            Js8CallSeen = true;
        }
        upper = data.toUpper();
        // A bare record gets a header so that it passes the common test below. Once a JS8Call
        // message has been seen this no longer happens, and a record without a header of its own
        // is dropped until the mode is started again.
        if (upper.startsWith(S("<CALL")) && upper.contains(S("<EOR>")) && !Js8CallSeen) {
            data = cAdifHeader + data;
            upper = cAdifHeader + upper; // the header reads the same in upper case
            label = S("rmt ADIF hdless");
        }
        if (!upper.contains(S("<ADIF_VER")) || !upper.contains(S("<EOH>")) || !upper.contains(S("<CALL"))
            || !upper.contains(S("<EOR"))) {
            Debug(S("ADIF link: dropped a datagram that holds no QSO record"));
            continue;
        }
        ui->lblCall->setText(label.isEmpty() ? S("REMOTE ADIF") : label);
        // The 5 is the length of <EOH>. The position is looked up in data itself because
        // upper-casing can lengthen a text (ß becomes SS), which would shift positions found in
        // the other copy.
        LogAdifRecords(data.mid(data.indexOf(S("<EOH>"), 0, Qt::CaseInsensitive) + 5).toUtf8());
    }
}

// Splits the data into records and logs those that have a CALL tag. If a complete record of 18
// bytes is followed by an unfinished one of 12, the first runs from 0 to 18 at its EOR, and the
// call after the loop logs 18 to 30.
void TfrmNewQSO::LogAdifRecords(const QByteArray &data)
{
    // One pass over the datagram: each record runs from the end of the one
    // before (or the start) through its end-of-record tag.
    TAdifReader reader(data);
    qsizetype recordStart = 0;
    bool hasCall = false;
    QByteArray name, value;
    auto logRecord = [&](qsizetype end) {
        if (hasCall)
            LogAdifRecord(TrimAdifBytes(reader.Text.mid(recordStart, end - recordStart)));
        recordStart = end;
        // Reset for the next record. After a final EOR it stays false, so the closing call does
        // not log the remaining bytes as one more QSO.
        hasCall = false;
    };
    // Logging a record may process events, so the socket is checked again before each tag and once
    // more before the last record.
    while (AdifSocket && reader.NextTag(name, value)) {
        const QByteArray tag = name.toUpper();
        if (tag == "EOR")
            logRecord(reader.Pos);
        else if (tag == "CALL")
            hasCall = true;
    }
    // A last record without its end-of-record tag is logged as well.
    if (AdifSocket)
        logRecord(reader.Text.size());
}

// Fills the form from one record in the order of its tags and saves it. Tags that are not listed
// are passed over, but they are still in the record that SaveRemoteQSO keeps if the QSO is
// refused.
void TfrmNewQSO::LogAdifRecord(const QByteArray &record)
{
    // Today's date is only the starting value; a QSO_DATE tag replaces it.
    ui->edtDate->setText(QDate::currentDate().toString(S("yyyy-MM-dd")));
    QString mode, submode;
    bool timeOff = false;
    const QString stationCall = ConfigIni->ReadString(S("Station"), S("Call"), QString()).toUpper();
    TAdifReader reader(record);
    QByteArray name, raw;
    while (reader.NextTag(name, raw)) {
        const QByteArray tag = name.toUpper();
        if (tag == "EOR")
            break;
        const QString value = QString::fromUtf8(raw);
        if (tag == "CALL") {
            ui->edtCall->setText(value.toUpper());
            CallbookLookupSeen = false;
            // Leaving the call field starts the callbook lookup. It is awaited here, before the
            // next tag is read, so that values later in the record come after the lookup's and not
            // before them.
            edtCallExit();
            WaitForRemoteCallbook();
        } else if (tag == "GRIDSQUARE") {
            const QString grid = value.toUpper();
            // A locator already contained in the one shown is not taken: with JO70FC in the field,
            // a record's JO70 would only make it less exact.
            if (dmUtils->IsLocatorValid(grid) && !ui->edtGrid->text().contains(grid))
                ui->edtGrid->setText(grid);
        } else if (tag == "MODE")
            mode = value.toUpper();
        else if (tag == "SUBMODE")
            submode = value.toUpper();
        else if (tag == "FREQ")
            ui->cmbFreq->setEditText(value);
        else if (tag == "FREQ_RX")
            ui->edtRXFreq->setText(value);
        else if (tag == "RST_SENT")
            ui->edtHisRST->setText(value);
        else if (tag == "RST_RCVD")
            ui->edtMyRST->setText(value);
        else if (tag == "QSO_DATE")
            ui->edtDate->setText(value.mid(0, 4) + QLatin1Char('-') + value.mid(4, 2) + QLatin1Char('-')
                                 + value.mid(6, 2));
        else if (tag == "TIME_ON")
            ui->edtStartTime->setText(HoursMinutes(value));
        else if (tag == "TIME_OFF") {
            ui->edtEndTime->setText(HoursMinutes(value));
            timeOff = true;
        } else if (tag == "TX_PWR")
            ui->edtPWR->setText(value);
        else if (tag == "NAME_INTL" || tag == "NAME")
            SetWhenNew(ui->edtName, value);
        else if (tag == "QTH_INTL" || tag == "QTH")
            SetWhenNew(ui->edtQTH, value);
        else if (tag == "COMMENT_INTL" || tag == "COMMENT")
            SetWhenNew(ui->edtRemQSO, value);
        else if (tag == "IOTA") {
            // IOTA and state only fill a gap; a value already in the form stays, unlike the zones
            // below, which are replaced.
            if (ui->cmbIOTA->currentText().isEmpty())
                SelectComboText(ui->cmbIOTA, value);
        } else if (tag == "STATE") {
            if (ui->edtState->text().isEmpty())
                ui->edtState->setText(value);
        } else if (tag == "CQZ")
            ui->edtWAZ->setText(value);
        else if (tag == "ITUZ")
            ui->edtITU->setText(value);
        else if (tag == "CONTEST_ID")
            ui->edtContestName->setText(value);
        else if (tag == "STX")
            ui->edtContestSerialSent->setText(value);
        else if (tag == "SRX")
            ui->edtContestSerialReceived->setText(value);
        else if (tag == "STX_STRING")
            ui->edtContestExchangeMessageSent->setText(value);
        else if (tag == "SRX_STRING")
            ui->edtContestExchangeMessageReceived->setText(value);
        else if (tag == "OPERATOR") {
            const QString op = value.toUpper();
            // Only an operator other than the station's own call is recorded and shown. Both are
            // reset after the save, so the next record starts without one.
            if (!op.isEmpty() && op != stationCall) {
                OperatorCall = op;
                SetStatusPanelText(2, S("Operator (ALT+O): ") + op);
            }
        }
    }
    // Done after the loop because mode and submode are needed together and may come in either
    // order.
    SelectComboText(ui->cmbMode, dmUtils->ModeToHvk(mode, submode, dmData && dmData->DebugLevel > 0));
    // Without its own end time the record ended when it started, not when
    // the one before it ended.
    if (!timeOff)
        ui->edtEndTime->setText(ui->edtStartTime->text());
    SaveRemoteQSO(record);
    // Cleared after the save, stored or not, because a record without FREQ_RX would otherwise take
    // over this one's receive frequency.
    ui->edtRXFreq->clear();
    SetStatusPanelText(2, QString());
    OperatorCall.clear();
}
