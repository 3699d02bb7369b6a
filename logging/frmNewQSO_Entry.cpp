// What other windows ask of the QSO window (a spot as a new QSO, the
// keyboard back to the call field, texts for the QSO fields, club status)
// and what it hands them (the station into the band maps, a DX spot to the
// cluster), with the own-locator and operator dialogs.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmContest.h"
#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/ComboText.h"
#include "logging/dmSatellite.h"
#include "logging/frmChangeLocator.h"
#include "logging/frmChangeOperator.h"
#include "ui_frmChangeLocator.h"
#include "ui_frmChangeOperator.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/Club.h"
#include "spots/colorMemo.h"
#include "spots/frmDXCluster.h"
#include "spots/frmSendSpot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>

namespace {

// The shortest decimal text of a number, as the rig window takes it.
QString NumberText(double value)
{
    // Fifteen digits are what a double holds reliably, so 14.074 comes out as "14.074" with
    // neither padding zeros nor a rounding tail.
    return QString::number(value, 'g', 15);
}

// The WSJT-X protocol's value for "leave this setting as it is".
constexpr quint32 cWsjtxUnchanged = 2147483647;

} // namespace

void TfrmNewQSO::ConnectEntryPoints()
{
    // The hook wraps the slot in RunGuarded, as the menu actions below do, so a failing spot is
    // handled the same way as a failing click.
    NewQSOFromSpotLink = [this](const QString &call, const QString &freqKHz, const QString &mode, bool keepSpotMode) {
        RunGuarded(this, [&] { NewQSOFromSpot(call, freqKHz, mode, keepSpotMode); });
    };
    FocusCallFieldLink = [this] { FocusCallField(); };
    connect(ui->acSendSpot, &QAction::triggered, this, [this] { RunGuarded(this, [this] { SendSpot(); }); });
    connect(ui->acAddToBandMap, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { acAddToBandMapExecute(); }); });
}

// Starts a QSO from a spot: fills call, frequency and perhaps mode, tunes the rig, runs the call
// field's exit handler, then places the window and informs the contest window.
void TfrmNewQSO::NewQSOFromSpot(const QString &call, const QString &freqKHz, const QString &mode, bool keepSpotMode)
{
    // The same spot given again is ignored, which keeps what the operator has entered since. A
    // change in call, mode or frequency makes it a new one.
    if (call == LastSpotCall && mode == LastSpotMode && freqKHz == LastSpotFreq)
        return;
    // Spot texts come from the network: one that is no number changes nothing.
    const std::optional<double> kHz = dmUtils->DotStrToFloat(freqKHz);
    if (!kHz)
        return;
    // Remembered only after the frequency was understood, so a spot that was refused does not
    // count as the last one.
    LastSpotCall = call;
    LastSpotFreq = freqKHz;
    LastSpotMode = mode;
    ui->edtCall->clear();
    ui->cbOffline->setChecked(false);

    // Spots come in kHz, the field takes MHz with five decimals: "14074.0" becomes "14.07400".
    const double mhz = *kHz / 1000.0;
    // Raised before the call is written, so that whatever reacts to the text change already sees
    // it.
    SpotFilled = true;
    ui->edtCall->setText(call);
    ui->cmbFreq->setEditText(QString::number(mhz, 'f', 5));
    // The QSO's mode follows the spot only with the auto-mode box ticked; the rig's mode below is
    // chosen independently of that.
    if (ui->chkAutoMode->isChecked())
        SelectComboText(ui->cmbMode, MapRigDataMode(mode));

    // Without keepSpotMode the spot's own mode is passed over and the mode is taken from the
    // frequency.
    const QString rigMode = keepSpotMode ? mode : dmUtils->ModeFromFreq(NumberText(mhz));
    // TuneRig takes kHz, so the MHz value is turned back: 14.074 gives 14074.
    if (TuneRig)
        TuneRig(mhz * 1000.0, rigMode);
    edtCallExit();

    // In a remote mode the window steps behind the others instead of taking the focus from the
    // program that drives it.
    if (RemoteModeActive) {
        if (RemoteModeName == QLatin1String("wsjtx")) {
            if (WsjtxCallHandedOver)
                WsjtxCallHandedOver();
            // Only the call is meant to change, hence the unchanged value in each numeric setting.
            if (WsjtxSendConfigure)
                WsjtxSendConfigure(QString(), cWsjtxUnchanged, QString(), false, cWsjtxUnchanged, cWsjtxUnchanged,
                                   call, QStringLiteral(" "), true);
        }
        lower();
    } else {
        show();
        raise();
        activateWindow();
    }
    // Takes the field's text, not the spot's, so a change made by edtCallExit reaches the contest
    // window too.
    if (frmContest && frmContest->isVisible() && ContestTakeCall)
        ContestTakeCall(ui->edtCall->text());
}

// A visible contest window has its own call field and takes precedence. Otherwise the focus moves
// only if the field here can accept it.
void TfrmNewQSO::FocusCallField()
{
    if (frmContest && frmContest->isVisible() && ContestFocusCall) {
        ContestFocusCall();
        return;
    }
    if (ui->edtCall->isVisible() && ui->edtCall->isEnabled()) {
        activateWindow();
        ui->edtCall->setFocus();
    }
}

// Offers a text to a field by name, under one of three rules: append, replace when different
// (county), or fill only when empty (grid and state). An unknown name does nothing.
void TfrmNewQSO::AddToField(const QString &fieldName, const QString &text)
{
    const QString offered = TrimControlChars(text);
    // Appended after one blank unless the field holds it already.
    auto append = [&offered](QLineEdit *edit, bool upperCase) {
        const QString current = edit->text();
        // Case does not matter: "EU-005" is not added to "iota eu-005". An empty offer counts as
        // contained, so no stray blank is appended.
        const bool contained = upperCase ? current.toUpper().contains(offered.toUpper())
                                         : current.toLower().contains(offered.toLower());
        if (contained)
            return false;
        edit->setText(current.isEmpty() ? offered : current + QLatin1Char(' ') + offered);
        // Tells the caller that the text changed, so that exit handlers are run only when there is
        // something new to work on.
        return true;
    };
    auto fillEmpty = [&offered](QLineEdit *edit) {
        if (edit->text().isEmpty())
            edit->setText(offered);
    };
    if (fieldName == QLatin1String("award")) {
        if (append(ui->edtAward, false))
            edtAwardExit();
    } else if (fieldName == QLatin1String("remarks")) {
        append(ui->edtRemQSO, false);
    } else if (fieldName == QLatin1String("name")) {
        append(ui->edtName, false);
    } else if (fieldName == QLatin1String("qth")) {
        if (append(ui->edtQTH, true))
            edtQTHExit();
    } else if (fieldName == QLatin1String("county")) {
        const QString county = ui->edtCounty->text();
        if (county.isEmpty())
            ui->edtCounty->setText(offered);
        else if (!county.toLower().contains(offered.toLower())) {
            // A different county replaces the old one, since a QSO has just one; "Orange" offered
            // to "CA,Orange" is found in it and changes nothing.
            ui->edtCounty->setText(offered);
            edtCountyExit();
        }
    } else if (fieldName == QLatin1String("grid")) {
        fillEmpty(ui->edtGrid);
    } else if (fieldName == QLatin1String("state")) {
        fillEmpty(ui->edtState);
    }
}

// Common path of the RefreshClubsBy methods. The details window first gets mode, frequency and
// date, then the value for each club slot whose main field is the named one. Either hook may be
// unset.
void TfrmNewQSO::RefreshClubs(const QString &mainField, const QString &value)
{
    if (QSODetailsClubFields)
        QSODetailsClubFields(ui->cmbMode->currentText(), ui->cmbFreq->currentText(), ui->edtDate->text());
    // Club slots are numbered from 1, and the last number is included.
    for (int nr = 1; nr <= TdmData::cClubSlots; ++nr) {
        if (dmData->GetClub(nr).MainFields == mainField && QSODetailsSetClub)
            QSODetailsSetClub(nr, value);
    }
}

void TfrmNewQSO::RefreshClubsByIdCall()
{
    // Takes the IdCall member, not the text of the call field; for a logged QSO it is the stored
    // one.
    RefreshClubs(QStringLiteral("idcall"), IdCall);
}

void TfrmNewQSO::RefreshClubsByAward()
{
    RefreshClubs(QStringLiteral("award"), ui->edtAward->text());
}

void TfrmNewQSO::RefreshClubsByCounty()
{
    RefreshClubs(QStringLiteral("county"), ui->edtCounty->text());
}

void TfrmNewQSO::RefreshClubsByQTH()
{
    RefreshClubs(QStringLiteral("qth"), ui->edtQTH->text());
}

void TfrmNewQSO::RefreshClubsByState()
{
    RefreshClubs(QStringLiteral("state"), ui->edtState->text());
}

// Puts the current station into both band maps, with the rig's frequency if there is one and the
// typed frequency if not.
void TfrmNewQSO::acAddToBandMapExecute()
{
    // Zero stands both for a missing rig hook and for a rig that reports no frequency.
    double mhz = RigFrequencyMHz ? RigFrequencyMHz() : 0.0;
    if (mhz == 0) {
        const QString typed = ui->cmbFreq->currentText();
        const std::optional<double> value = dmUtils->DotStrToFloat(typed);
        // With neither a rig frequency nor a readable number there is no place on the map, so the
        // operator is told and nothing is added.
        if (!value) {
            MessageDlg(QStringLiteral("Error ..."), QStringLiteral("\"%1\" is an invalid float").arg(typed), mtError,
                       mbOK, this);
            return;
        }
        mhz = *value;
    }
    TFixedDegrees latitude = 0, longitude = 0;
    dmUtils->ParseCoordinates(ui->lblLat->text(), ui->lblLong->text(), latitude, longitude);
    // Coordinates are whole ten-thousandths of a degree: 501234 gives 50.1234.
    const double lat = double(latitude) / 10000.0;
    const double lon = double(longitude) / 10000.0;
    const QString band = dmUtils->BandFromFreq(ui->cmbFreq->currentText());
    const QString call = ui->edtCall->text();
    const QString mode = ui->cmbMode->currentText();
    // The buttons' own hidden state carries the membership. isVisible() would also be false
    // whenever the window itself is not shown.
    const bool lotw = !ui->sbtnLoTW->isHidden();
    const bool eqsl = !ui->sbtneQSL->isHidden();
    // Each map is served on its own, so one without a hook does not keep the other from getting
    // the station. Both take kHz.
    if (AddToTextBandMap)
        AddToTextBandMap(mhz * 1000.0, call, mode, band, QString(), lat, lon, 0, 0xFFFFFF, true, lotw, eqsl);
    if (AddBandMapSpot)
        AddBandMapSpot(mhz * 1000.0, call, mode, band, QString(), int(clWindowText), int(clWindow), 2, lotw, eqsl,
                       QString(), 0);
}

// Builds a DX spot from the QSO being entered or, with an empty call field, from the last one
// logged, lets the operator edit it and passes it to the cluster window.
void TfrmNewQSO::SendSpot()
{
    const bool spotRx = ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("SpotRX"), false);
    // Cluster spots carry kHz with one decimal: 14.0741 MHz gives "14074.1".
    auto kHzText = [](double mhz) { return QString::number(mhz * 1000.0, 'f', 1); };
    QString call, report, serialSent, exchangeSent, serialReceived, exchangeReceived, name;
    QString spot, modeRst, locators;
    if (!ui->edtCall->text().isEmpty()) {
        const std::optional<TFixed4> parsed = TFixed4::Parse(ui->cmbFreq->currentText());
        if (!parsed)
            return;
        double freq = parsed->ToDouble();
        if (spotRx) {
            // The receive frequency replaces the other only when the setting asks for it and the
            // field holds a number above zero; an empty field keeps the transmit frequency.
            const std::optional<TFixed4> rx = TFixed4::Parse(ui->edtRXFreq->text());
            if (rx && rx->Units() > 0)
                freq = rx->ToDouble();
        }
        call = ui->edtCall->text();
        report = ui->edtHisRST->text();
        serialSent = ui->edtContestSerialSent->text();
        exchangeSent = ui->edtContestExchangeMessageSent->text();
        serialReceived = ui->edtContestSerialReceived->text();
        exchangeReceived = ui->edtContestExchangeMessageReceived->text();
        name = ui->edtName->text();
        spot = QStringLiteral("DX ") + kHzText(freq) + QLatin1Char(' ') + call;
        modeRst = ui->cmbMode->currentText() + QLatin1Char(' ') + report;
        // Own locator, propagation mode in angle brackets, then the other station's locator; the
        // branch for the logged QSO builds the same form.
        locators = MyLocator + QLatin1Char('<') + TdmSatellite::GetPropShortName(ui->cmbPropagation->currentText())
                   + QLatin1Char('>') + ui->edtGrid->text();
    } else {
        // Two queries supply the logged QSO: this one the call and frequency, the next one the
        // texts for the macros. Each is closed after use, even if it had no rows.
        TSQLQuery *last = dmSqlQso->OpenLastQsoFreq();
        if (last && !last->IsEmpty()) {
            call = last->FieldByName(QStringLiteral("callsign"))->AsString();
            double freq = last->FieldByName(QStringLiteral("freq"))->AsFloat();
            const double rx = last->FieldByName(QStringLiteral("rxfreq"))->AsFloat();
            // A stored receive frequency of 0 means none was logged, so the transmit frequency
            // stays.
            if (spotRx && rx > 0)
                freq = rx;
            spot = QStringLiteral("DX ") + kHzText(freq) + QLatin1Char(' ') + call;
        }
        if (last)
            last->Close();
        TSQLQuery *values = dmSqlQso->OpenLastQsoValues();
        if (values && !values->IsEmpty()) {
            auto value = [values](const char *column) {
                return values->FieldByName(QString::fromLatin1(column))->AsString();
            };
            report = value("rst_s");
            modeRst = value("mode") + QLatin1Char(' ') + report;
            locators = value("my_loc") + QLatin1Char('<') + value("prop_mode") + QLatin1Char('>') + value("loc");
            serialSent = value("stx");
            exchangeSent = value("stx_string");
            serialReceived = value("srx");
            exchangeReceived = value("srx_string");
            name = value("name");
        }
        if (values)
            values->Close();
    }
    // Nothing typed and nothing logged: there is no station to spot, so the dialog is not opened.
    if (call.isEmpty())
        return;

    TfrmSendSpot dialog(this);
    // The trailing blank lets the operator type a comment straight after the call.
    dialog.SetSpotText(spot + QLatin1Char(' '));
    dialog.ModeRstText = QLatin1Char(' ') + modeRst;
    dialog.LocatorText = QLatin1Char(' ') + locators;
    // The values go by position, not by name, so this order must match the one the dialog expects.
    dialog.MacroValues = {call, report, serialSent, exchangeSent, serialReceived, exchangeReceived, name, QString()};
    // The dialog opens even without a cluster window; the text is then not passed on.
    if (dialog.exec() != QDialog::Accepted || !frmDXCluster)
        return;
    // Read from the dialog's field, so the operator's edits count and not the text prepared above.
    const QString text = dialog.findChild<QLineEdit *>(QStringLiteral("edtSpot"))->text().trimmed();
    QLineEdit *command = frmDXCluster->findChild<QLineEdit *>(QStringLiteral("edtCommand"));
    command->setText(text);
    // The text is sent only over an open telnet connection.
    if (frmDXCluster->TelnetConnected)
        frmDXCluster->SendCommand(text);
    command->clear();
}

// The new locator is kept in the member and not written to the settings here, unlike the operator
// in ChangeOperator. The grayline display is told at once, because its home position depends on
// it.
void TfrmNewQSO::ChangeMyLocator()
{
    TfrmChangeLocator dialog(this);
    dialog.Form()->edtLocator->setText(MyLocator);
    if (dialog.exec() != QDialog::Accepted)
        return;
    MyLocator = dialog.Form()->edtLocator->text();
    SetStatusPanelText(0, QStringLiteral("My Loc (CTRL+L): ") + MyLocator);
    UpdateGraylineHomePosition();
}

void TfrmNewQSO::ChangeOperator()
{
    TfrmChangeOperator dialog(this);
    dialog.Form()->edtOperator->setText(OperatorCall);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stored in capitals whatever was typed.
    OperatorCall = dialog.Form()->edtOperator->text().toUpper();
    if (dmData->DebugLevel >= 1)
        std::fputs((QStringLiteral("Operator changed: ") + OperatorCall + QLatin1Char('\n')).toUtf8().constData(),
                   stdout);
    // SetNewQSOMode reads this same key, so without the write the next new QSO would fall back to
    // the previous operator.
    ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("OP"), OperatorCall);
    ShowOperatorInStatusBar();
}
