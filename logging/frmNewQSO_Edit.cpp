// The QSO window's edit and view modes: a logged QSO loaded into the
// controls, read-only for viewing, and the way back to a new QSO.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "logging/dmSatellite.h"
#include "logging/frmMain.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Label for status panel 0 only; MyLocator and EditMyLocator hold the bare locator without it.
const QString cMyLocPrefix = QStringLiteral("My Loc (CTRL+L): ");

} // namespace

// Locks or unlocks the fields for view mode. The lock on edtDXCCRef is set last, so that an
// unlocking sweep cannot leave it open.
void TfrmNewQSO::SetControlsReadOnly(bool readOnly)
{
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        // The line edits inside the combo boxes belong to the boxes.
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            edit->setReadOnly(readOnly);
    }
    ui->edtDate->setReadOnly(readOnly);
    ui->mComment->setReadOnly(readOnly);
    // The country is changed only through the country picker.
    ui->edtDXCCRef->setReadOnly(true);
}

// Shared entry check of the edit and view actions. It refuses when there is no open query with
// rows or when a remote mode is active; otherwise it leaves the query standing on the row to load.
bool TfrmNewQSO::TakeQSOBeforeRow()
{
    TSQLQuery *before = dmData->qQSOBefore;
    if (!before || !before->Active() || before->IsEmpty() || RemoteModeActive)
        return false;
    // The row the operator picked in the grid is the one loaded.
    const QModelIndex current = ui->dbgrdQSOBefore->currentIndex();
    // Grid rows count from 0 and records from 1, so row 4 is record 5. Without a selected row the
    // query stays on its current record.
    if (current.isValid() && before->RecNo() != current.row() + 1)
        before->SetRecNo(current.row() + 1);
    return true;
}

void TfrmNewQSO::acEditQSOExecute()
{
    if (!TakeQSOBeforeRow())
        return;
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("Edit QSO")));
    // LoadQSOForEdit reads ViewMode and LoadFromQSOBefore, so both must be set before it is
    // called.
    EditMode = true;
    ViewMode = false;
    SetEditMode();
    LoadFromQSOBefore = true;
    LoadQSOForEdit();
}

void TfrmNewQSO::acViewQSOExecute()
{
    if (!TakeQSOBeforeRow())
        return;
    ViewMode = true;
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("View QSO")));
    show();
    raise();
    EditMode = false;
    // Makes LoadQSOForEdit read the QSO-before grid, and keeps LeaveEditViewMode from bringing up
    // the log window afterwards.
    LoadFromQSOBefore = true;
    LoadQSOForEdit();
}

// Changes only the look of the window and the offline box; EditMode itself is set by the caller.
void TfrmNewQSO::SetEditMode()
{
    ui->lblCall->setText(QStringLiteral("Call (edit mode):"));
    ui->lblCall->setStyleSheet(QStringLiteral("color: #ff0000;"));
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("Edit QSO")));
    ui->cbOffline->setChecked(true);
}

// Takes back what SetEditMode and a loaded QSO left in label, title, offline box, locator panel,
// profile and operator. The field contents are left to ClearForm.
void TfrmNewQSO::SetNewQSOMode()
{
    const QString tmp = QStringLiteral("TMPQSO");
    ui->lblCall->setText(QStringLiteral("Call:"));
    ui->lblCall->setStyleSheet(QString());
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
    ui->cbOffline->setChecked(ConfigIni->ReadBool(tmp, QStringLiteral("OFF"), false));
    SetStatusPanelText(0, cMyLocPrefix + MyLocator);
    SelectComboText(ui->cmbProfiles, DefaultProfileText);
    // Read back from the settings, where ChangeOperator stores it, so the operator of a QSO just
    // edited does not carry over to new ones.
    OperatorCall = ConfigIni->ReadString(tmp, QStringLiteral("OP"), QString());
}

// Fills the controls from the current record of the chosen query, keeps a copy of the key values,
// then runs the exit handlers as if the fields had been typed. The query must already stand on the
// wanted record.
void TfrmNewQSO::LoadQSOForEdit()
{
    // Stopped so that their ticks do not work on a logged QSO.
    tmrRadio->stop();
    tmrEnd->stop();
    tmrStart->stop();
    RadioPollBusy = false;
    EscPressedOnce = false;
    ManualDXCC = false;

    // The list must be filled before SelectComboText below can pick the QSO's profile from it.
    dmData->InsertProfiles(ui->cmbProfiles, true);
    EditMyLocator.clear();

    // The QSO-before grid and the main log supply the same column names, so one set of assignments
    // serves both.
    TSQLQuery *source = LoadFromQSOBefore ? dmData->qQSOBefore : dmData->qHAVRIK;
    auto field = [source](const char *name) { return source->FieldByName(QString::fromLatin1(name)); };
    auto text = [&field](const char *name) { return field(name)->AsString(); };
    // Free texts of the QSO-before grid come with the padding of its statement.
    auto padded = [&](const char *name) { return LoadFromQSOBefore ? TrimControlChars(text(name)) : text(name); };

    EditQSOId = field("id_havrik_main")->AsInteger();
    // A stored value above 0 marks the country as set by hand; 0 or less leaves it automatic.
    ManualDXCC = field("qso_dxcc")->AsInteger() > 0;
    IdCall = text("idcall");
    EditLotwQslr = text("lotw_qslr");
    OperatorCall = text("operator");

    SelectComboText(ui->cmbProfiles, dmData->GetProfileText(field("profile")->AsInteger()));
    ui->edtDate->setText(text("qsodate"));
    ui->edtStartTime->setText(text("time_on"));
    ui->edtEndTime->setText(text("time_off"));
    ui->edtCall->setText(text("callsign"));
    ui->cmbFreq->setEditText(TFixed4::FromDouble(field("freq")->AsFloat()).ToString());
    SelectComboText(ui->cmbMode, text("mode"));
    ui->edtHisRST->setText(text("rst_s"));
    ui->edtMyRST->setText(text("rst_r"));
    ui->edtName->setText(padded("name"));
    ui->edtQTH->setText(padded("qth"));
    SelectComboText(ui->cmbQSL_S, text("qsl_s"));
    SelectComboText(ui->cmbQSL_R, text("qsl_r"));
    ui->edtQSL_VIA->setText(text("qsl_via"));
    ui->cmbIOTA->setEditText(text("iota"));
    ui->edtPWR->setText(text("pwr"));
    if (!field("itu")->IsNull())
        ui->edtITU->setText(QString::number(field("itu")->AsInteger()));
    if (!field("waz")->IsNull())
        ui->edtWAZ->setText(QString::number(field("waz")->AsInteger()));
    ui->edtGrid->setText(text("loc"));
    SetStatusPanelText(0, cMyLocPrefix + text("my_loc"));
    ui->edtCounty->setText(padded("county"));
    ui->edtRemQSO->setText(padded("remarks"));
    ui->edtDXCCRef->setText(text("dxcc_ref"));
    ui->edtAward->setText(padded("award"));
    ui->edtState->setText(padded("state"));
    ui->edtDOK->setText(padded("dok"));
    TdmSatellite::SetSatellite(ui->cmbSatellite, text("satellite"));
    TdmSatellite::SetPropMode(ui->cmbPropagation, text("prop_mode"));
    // Format 'g' drops trailing zeros: 145.8 gives "145.8" and a stored zero gives plain "0",
    // which the test further down turns into an empty field.
    ui->edtRXFreq->setText(QString::number(field("rxfreq")->AsFloat(), 'g', 15));
    ui->edtContestName->setText(text("contestname"));
    ui->edtContestSerialSent->setText(text("stx"));
    ui->edtContestSerialReceived->setText(text("srx"));
    ui->edtContestExchangeMessageSent->setText(text("stx_string"));
    ui->edtContestExchangeMessageReceived->setText(text("srx_string"));
    ShowOperatorInStatusBar();

    const QString band = text("band");
    // Each of these three texts is emptied when its confirmation is lacking, so nothing from the
    // QSO loaded before stays visible.
    LotwCfmInfo = EditLotwQslr == QLatin1String("L")
                      ? text("lotw_qslrdate") + QStringLiteral("  ") + band + QStringLiteral("  LoTW cfmd")
                      : QString();
    QslRcvdInfo = field("qslr_date")->IsNull()
                      ? QString()
                      : text("qslr_date") + QStringLiteral("  ") + band + QStringLiteral("  QSL rcvd");
    EqslRcvdInfo = field("eqsl_qslrdate")->IsNull()
                       ? QString()
                       : text("eqsl_qslrdate") + QStringLiteral("  ") + band + QStringLiteral("  eQSL rcvd");

    EditMyLocator = text("my_loc");
    if (ui->edtRXFreq->text() == QLatin1String("0"))
        ui->edtRXFreq->clear();
    SetStatusPanelText(1, QStringLiteral("Ref.call (CTRL+R): ") + IdCall);
    // Derived from the prefix now in the field, not from a stored number.
    DXCCAdif = quint16(dmDXCC->AdifFromPfx(ui->edtDXCCRef->text()));

    // The values as logged, for comparison with later edits. They come from the query, not the
    // controls, and are taken before the exit handlers below can alter anything.
    OrigDate = text("qsodate");
    OrigFreq = text("freq");
    OrigMode = text("mode");
    OrigAdif = quint16(dmDXCC->AdifFromPfx(text("dxcc_ref")));
    OrigQslR = text("qsl_r");
    OrigCall = text("callsign");
    OrigTimeOn = text("time_on");
    OrigRstS = text("rst_s");
    OrigRstR = text("rst_r");
    // When viewing, no original call is kept.
    if (ViewMode)
        OrigCall.clear();

    // Run last among the loading steps, because they work on the fields filled above.
    edtCallExit();
    edtGridExit();
    // Set after both handlers, so the labels end up matching the zone fields.
    ui->lblWAZ->setText(ui->edtWAZ->text());
    ui->lblITU->setText(ui->edtITU->text());

    ui->btnSave->setEnabled(!ViewMode);
    // Passing the flag either way also unlocks fields that an earlier view left locked when a QSO
    // is now opened for editing.
    SetControlsReadOnly(ViewMode);
    ui->edtCall->setFocus();
}

// Ends edit or view mode and returns to where the QSO was opened. Unlike in acNewQSOExecute, the
// mode flags fall last, so ClearForm and SetNewQSOMode still run with them set.
void TfrmNewQSO::LeaveEditViewMode()
{
    if (ViewMode) {
        ui->btnSave->setEnabled(true);
        SetControlsReadOnly(false);
    }
    // Worked out before the form is cleared and the flags fall. A QSO opened from the log gives
    // true and the log window comes back; one from the QSO-before grid gives false and this window
    // stays in front.
    const bool returnToLog = (EditMode || ViewMode) && !LoadFromQSOBefore;
    ClearForm();
    SetNewQSOMode();
    if (returnToLog && frmMain) {
        frmMain->show();
        frmMain->raise();
        frmMain->activateWindow();
    }
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
    ViewMode = false;
    EditMode = false;
}

void TfrmNewQSO::acNewQSOExecute()
{
    // Has to come before ViewMode is cleared, or the fields would stay locked and the save button
    // disabled.
    if (ViewMode) {
        ui->btnSave->setEnabled(true);
        SetControlsReadOnly(false);
    }
    setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
    ViewMode = false;
    EditMode = false;
    ResetToNewQSO();
    ClearForm();
}

void TfrmNewQSO::ResetToNewQSO()
{
    ui->edtCall->clear();
    SetNewQSOMode();
    // Raised before the call below, so that it already sees the request.
    BringToFrontPending = true;
    BringToolWindowsToFront();
}

void TfrmNewQSO::ConnectEditModes()
{
    connect(ui->acNewQSO, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acNewQSOExecute(); }); });
    connect(ui->acEditQSO, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acEditQSOExecute(); }); });
    connect(ui->acViewQSO, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acViewQSOExecute(); }); });
    // Locked from the start, since SetControlsReadOnly may not run before the first QSO is
    // entered.
    ui->edtDXCCRef->setReadOnly(true);
}
