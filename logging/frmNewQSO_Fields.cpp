// The input area of the QSO window and its reset for the next QSO.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/ComboText.h"
#include "logging/UpperCaseValidator.h"
#include "logging/dmSatellite.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include <cstdio>

// Brings the window back to the state for a new QSO, in a fixed order: flags, labels and texts
// first, then the lists are refilled, then defaults from the settings are written over the emptied
// fields. ConfigIni section TMPQSO holds values carried from one QSO to the next, and NewQSO holds
// the user's defaults.
void TfrmNewQSO::ClearForm()
{
    // Emptying edtCall further down fires textChanged, and edtCallChange answers an empty call by
    // calling ClearForm again. This flag ends that inner call at once; the rollback object resets
    // it on every way out.
    if (ClearFormRunning)
        return;
    const QScopedValueRollback<bool> running(ClearFormRunning, true);
    const QString newQso = QStringLiteral("NewQSO");
    const QString tmp = QStringLiteral("TMPQSO");
    // Viewing leaves the line edits read-only, so they are released here. The loop also frees
    // edtDXCCRef, which is never typed into directly and is locked again afterwards.
    if (ViewMode) {
        ui->btnSave->setEnabled(true);
        for (QLineEdit *edit : findChildren<QLineEdit *>())
            edit->setReadOnly(false);
        ui->mComment->setReadOnly(false);
        ui->edtDXCCRef->setReadOnly(true);
    }
    for (QWidget *button : {ui->sbtnQRZ, ui->sbtnLoTW, ui->sbtneQSL, ui->sbtnZorvan, ui->sbtnLocatorMap, ui->sbtnUsrbtn})
        button->hide();
    TabPressed = false;
    LoadFromQSOBefore = false;
    SpotFilled = false;
    StatusGridState = 0;
    // OrigAdif and DXCCAdif both end at 0 here, so the first country found for the next call
    // counts as a change in edtCallKeyUp and fills the status grid.
    OrigAdif = 0;

    ui->lblQSOTakes->hide();
    for (QLabel *label : {ui->lblWAZ, ui->lblDXCC, ui->lblITU, ui->lblLat, ui->lblLong, ui->lblCont, ui->lblHisTime,
                          ui->lblQRA, ui->lblAzi, ui->lblGreeting, ui->lblTarSunRise, ui->lblTarSunSet})
        label->clear();
    ui->mCountry->clear();
    ui->mComment->clear();
    ui->lblAmbiguous->hide();

    OrigCall.clear();
    IdCall.clear();
    OrigTimeOn.clear();
    OrigRstR.clear();
    OrigRstS.clear();
    QslRcvdInfo.clear();
    EqslRcvdInfo.clear();
    LotwCfmInfo.clear();
    ui->lblCountryInfo->clear();
    ui->lblQSONr->setText(QStringLiteral("0"));
    ui->mCallBook->clear();
    if (dmData->qQSOBefore)
        dmData->qQSOBefore->Close();
    ui->lblIOTA->setStyleSheet(QString());
    ShowDOKField(false);
    if (ClearQSODetails)
        ClearQSODetails();

    // In offline entry the user types the date and times by hand, often for several QSOs in a row.
    // They must be read before the loop below empties every line edit.
    QString keptStart, keptEnd, keptDate;
    const bool offline = ui->cbOffline->isChecked();
    if (offline) {
        keptStart = ui->edtStartTime->text();
        keptEnd = ui->edtEndTime->text();
        keptDate = ui->edtDate->text();
    }
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        // The editable combo boxes own a line edit of their own; those are
        // emptied with their box.
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            edit->clear();
    }
    // An editable box loses only its text and keeps its list; a box without an edit field is set
    // to no selection.
    for (QComboBox *combo : findChildren<QComboBox *>()) {
        if (combo->isEditable())
            combo->setEditText(QString());
        else
            combo->setCurrentIndex(-1);
    }

    // The lists are refilled before any value is chosen, since frequency and mode are set from the
    // settings only further down.
    dmUtils->FillModeCombo(ui->cmbMode);
    dmUtils->FillFreqCombo(ui->cmbFreq);
    // The lists hold "short|long" lines; the kept values are short names.
    TdmSatellite::SetSatellite(ui->cmbSatellite, SatelliteName);
    TdmSatellite::SetPropMode(ui->cmbPropagation, PropMode);
    ui->edtRXFreq->setText(RxFreqText);

    ui->cbSpotRX->setChecked(ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("SpotRX"), false));
    ui->cbTxLo->setChecked(ConfigIni->ReadBool(newQso, QStringLiteral("UseTXLO"), false));
    ui->edtTXLO->setText(ConfigIni->ReadString(newQso, QStringLiteral("TXLO"), QString()));
    ui->cbRxLo->setChecked(ConfigIni->ReadBool(newQso, QStringLiteral("UseRXLO"), false));
    ui->edtRXLO->setText(ConfigIni->ReadString(newQso, QStringLiteral("RXLO"), QString()));

    // Puts back what was saved above. It has to come after the clearing loop and is overwritten
    // again only if the offline box ends up unchecked below.
    if (offline) {
        ui->edtStartTime->setText(keptStart);
        ui->edtEndTime->setText(keptEnd);
        ui->edtDate->setText(keptDate);
    }

    dmData->InsertProfiles(ui->cmbProfiles, false);
    // A ProfileNr of -1 means that no particular profile is in use, so the default one is
    // selected.
    SelectComboText(ui->cmbProfiles, ProfileNr == -1 ? dmData->GetDefaultProfileText() : dmData->GetProfileText(ProfileNr));

    // Leaving an edited or viewed QSO: the profile chosen just above is replaced by the default
    // text and the operator is read back from TMPQSO. The two flags are dropped only here because
    // the code above still asks for ViewMode.
    if (EditMode || ViewMode) {
        SelectComboText(ui->cmbProfiles, DefaultProfileText);
        OperatorCall = ConfigIni->ReadString(tmp, QStringLiteral("OP"), QString());
        ShowOperatorInStatusBar();
        EditMode = false;
        ViewMode = false;
    }
    // Writes the own locator only into an empty panel; a text already standing there is kept.
    if (StatusPanelText(0).isEmpty())
        StatusPanels[0]->setText(QStringLiteral("My Loc (CTRL+L): ") + MyLocator);

    // An empty kept value means none is kept (stopping a remote mode writes
    // the mode so), never an empty field for the next QSO.
    auto keptOrDefault = [&](const QString &key, const QString &builtIn) {
        // Looks in three places: the kept value, the user's default, then the built-in one. With
        // FREQ empty in TMPQSO and 14.050 in NewQSO the result is 14.050; with both empty it is
        // 7.025.
        QString value = ConfigIni->ReadString(tmp, key, QString());
        if (value.isEmpty())
            value = ConfigIni->ReadString(newQso, key, QString());
        return value.isEmpty() ? builtIn : value;
    };
    ui->cmbFreq->setEditText(keptOrDefault(QStringLiteral("FREQ"), QStringLiteral("7.025")));
    SelectComboText(ui->cmbMode, keptOrDefault(QStringLiteral("Mode"), QStringLiteral("CW")));
    ui->edtPWR->setText(ConfigIni->ReadString(
        tmp, QStringLiteral("PWR"), ConfigIni->ReadString(newQso, QStringLiteral("PWR"), QStringLiteral("100"))));
    ui->edtHisRST->setText(ConfigIni->ReadString(newQso, QStringLiteral("RST_S"), QStringLiteral("599")));
    ui->edtMyRST->setText(ConfigIni->ReadString(newQso, QStringLiteral("RST_R"), QStringLiteral("599")));
    ui->edtRemQSO->setText(ConfigIni->ReadString(newQso, QStringLiteral("RemQSO"), QString()));
    SelectComboText(ui->cmbQSL_S, ConfigIni->ReadString(newQso, QStringLiteral("QSL_S"), QString()));
    // edtCallExit stores the state of this box under the same key, so offline entry lasts over the
    // reset. The test below must use the restored state and not the one read at the top.
    ui->cbOffline->setChecked(ConfigIni->ReadBool(tmp, QStringLiteral("OFF"), false));

    if (!ui->cbOffline->isChecked())
        SetTimeToNow(true);
    tmrRadio->start();

    if (ConfigIni->ReadBool(newQso, QStringLiteral("ShowRecentQSOs"), false)) {
        QString sql;
        if (ConfigIni->ReadBool(newQso, QStringLiteral("ShowB4call"), false))
            sql = dmSqlQso->OpenQsosOfCall(LastSavedCall);
        else {
            // The list starts this many days before today: with the default of 5, on the 20th it
            // begins at the 15th.
            const int days = ConfigIni->ReadInteger(newQso, QStringLiteral("RecQSOsNum"), 5);
            sql = dmSqlQso->QsosSinceDateSql(QDate::currentDate().addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
        }
        if (dmData->DebugLevel >= 1)
            std::fputs((sql + QLatin1Char('\n')).toUtf8().constData(), stdout);
        // The old query is closed and its transaction ended before the new SQL is set, so the
        // reopened list runs in a transaction of its own.
        dmData->qQSOBefore->Close();
        dmData->trQSOBefore->Rollback();
        dmData->qQSOBefore->SetSQL(sql);
        dmData->trQSOBefore->StartTransaction();
        {
            // The reopened grid's relayout is no resize of the user's to
            // store: one settings write each column.
            const QScopedValueRollback<bool> layout(QSOBeforeLayoutBusy, true);
            dmData->qQSOBefore->Open();
        }
        SetupQSOBeforeGrid();
        ui->dbgrdQSOBefore->selectRow(0);
    }

    UpdateCallbookLabel();
    ClearDXCCStatusGrid(ui->sgrdStatistic);
    FillStatusGridBands(ui->sgrdStatistic, *dmUtils);
    ClearDXCCStatusGrid(ui->sgrdCallStatistic);
    FillStatusGridBands(ui->sgrdCallStatistic, *dmUtils);
    ui->pgDetails->setTabText(ui->pgDetails->indexOf(ui->tabDXCCStat), QStringLiteral("DXCC statistic"));
    ui->pgDetails->setTabText(ui->pgDetails->indexOf(ui->tabCallStat), QStringLiteral("Call statistic"));
    UpdateGraylineHomePosition();

    if (!RemoteModeActive)
        ui->edtCall->setFocus();
    if (!ui->cbOffline->isChecked())
        tmrStart->start();
    // A new QSO has no running end time yet, so tmrEnd stops, while tmrStart was started above
    // only when the entry is not offline.
    tmrEnd->stop();

    SpotFilled = false;
    ui->lblQSLMgr->hide();
    StatusPanels[1]->clear();
    ui->sbtnAttach->hide();
    ui->sbtnQSL->hide();
    ManualDXCC = false;
    DXCCAdif = 0;
    // Remembers where the rig stands at this moment; 0 stands for a missing RigFrequencyMHz hook.
    RigFreqAtLookup = RigFrequencyMHz ? RigFrequencyMHz() : 0;
}

// Writes the current UTC date and time into the fields. The clock is read once, so date, start and
// end belong to the same moment even around midnight. With alsoEnd false the end time stays as it
// is.
void TfrmNewQSO::SetTimeToNow(bool alsoEnd)
{
    const QDateTime now = dmUtils->GetUtcDateTime(0);
    // Clearing first makes textChanged fire for a filled date field even when the new date equals
    // the old one.
    ui->edtDate->clear();
    ui->edtDate->setText(now.date().toString(QStringLiteral("yyyy-MM-dd")));
    ui->edtStartTime->setText(now.time().toString(QStringLiteral("hh:mm")));
    if (alsoEnd)
        ui->edtEndTime->setText(now.time().toString(QStringLiteral("hh:mm")));
}

// The DOK and state fields exclude each other: exactly one pair of label and field is shown.
// ShowDxccInfo asks for DOK when the prefix is DL, and ClearForm goes back to the state.
void TfrmNewQSO::ShowDOKField(bool show)
{
    ui->lblDOK->setVisible(show);
    ui->edtDOK->setVisible(show);
    ui->lblState->setVisible(!show);
    ui->edtState->setVisible(!show);
}

namespace {

// Asks and, on Yes, runs the import job through the RunImportProgress hook; without the hook
// nothing happens. The caller does not learn the answer, so it suits only updates that need no
// further step, unlike the DXCC and DOK ones.
void OfferUpdate(TfrmNewQSO *window, const QString &question, const QString &caption, int job)
{
    if (MessageDlg(QStringLiteral("Question ..."), question, mtConfirmation, mbYesNo, window) != mrYes)
        return;
    if (TfrmNewQSO::RunImportProgress)
        TfrmNewQSO::RunImportProgress(window, caption, job);
}

} // namespace

void TfrmNewQSO::OfferDxccUpdate()
{
    if (MessageDlg(QStringLiteral("Question ..."),
                   QStringLiteral("New DXCC tables are available. Do you want to download and install it?"),
                   mtConfirmation, mbYesNo, this)
        != mrYes)
        return;
    if (RunImportProgress)
        RunImportProgress(this, QStringLiteral("Downloading DXCC data ..."), 2);
    // The form is reset only while no call is entered, so a QSO being typed is not lost to the
    // update.
    if (ui->edtCall->text().isEmpty())
        ClearForm();
    // Runs after the import, so that the tables are read again with the data just installed.
    if (ReloadCountryTables)
        ReloadCountryTables();
}

void TfrmNewQSO::OfferDokUpdate()
{
    if (MessageDlg(QStringLiteral("Question ..."),
                   QStringLiteral("New DOK tables are available. Do you want to download and install it?"),
                   mtConfirmation, mbYesNo, this)
        != mrYes)
        return;
    if (RunImportProgress)
        RunImportProgress(this, QStringLiteral("Downloading DOK data ..."), 10);
    if (ui->edtCall->text().isEmpty())
        ClearForm();
}

void TfrmNewQSO::OfferQslMgrUpdate()
{
    OfferUpdate(this,
                QStringLiteral("New QSL managers database is available. Do you want to download and install it?"),
                QStringLiteral("Downloading QSL managers ..."), 5);
}

// Shows the name of the selected callbook; a setting other than QRZ or QRZCQ is shown as Zorvan.
void TfrmNewQSO::UpdateCallbookLabel()
{
    const QString selected = dmUtils->SelectedCallbook();
    QString name;
    if (selected == QLatin1String("QRZ"))
        name = QStringLiteral("QRZ.com");
    else if (selected == QLatin1String("QRZCQ"))
        name = QStringLiteral("QRZCQ.com");
    else
        name = QStringLiteral("Zorvan");
    ui->lblCallbookInformation->setText(QStringLiteral("Callbook: ") + name);
}

// Fills a given box and selects the default profile. Unlike ClearForm it does not look at
// ProfileNr.
void TfrmNewQSO::InsertProfiles(QComboBox *combo)
{
    dmData->InsertProfiles(combo, false);
    SelectComboText(combo, dmData->GetDefaultProfileText());
}

void TfrmNewQSO::FillSatelliteLists()
{
    // The satellite module fills both lists once it exists.
    if (FillSatelliteCombos)
        FillSatelliteCombos(ui->cmbSatellite, ui->cmbPropagation);
}

void TfrmNewQSO::ApplyCharacterCase()
{
    // The line edit of cmbIOTA is null if that box is not editable, hence the test in the loop.
    // Each validator has its edit as parent and is deleted with it, as setValidator takes no
    // ownership.
    for (QLineEdit *edit : {ui->edtCall, ui->edtPWR, ui->edtITU, ui->edtWAZ, ui->edtState, ui->edtDOK, ui->edtDXCCRef,
                            ui->edtQSL_VIA, ui->cmbIOTA->lineEdit()})
        if (edit)
            edit->setValidator(new TUpperCaseValidator(edit));
}
