// OK of the preferences dialog: check the numbers, write every page, hand
// the new settings to the running windows and modules, flush and store the
// per-log text.
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/DebugLog.h"
#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmMain.h"
#include "logging/frmNewQSO.h"
#include "qsl/dmLogUpload.h"
#include "spots/frmBandMap.h"
#include "spots/frmGrayline.h"
#include "spots/frmPropagation.h"
#include "station/frmTRXControl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Serves both as the prefix of the panel text and as the value that means "no locator yet" in the
// MyLocator step, so a change here alters the comparison as well as the display.
const QString cMyLocPanel = QStringLiteral("My Loc (CTRL+L): ");

bool Showing(const QWidget *window)
{
    return window && window->isVisible();
}

// The QSO window's controls by their names.
struct TQsoControls
{
    QComboBox *cmbProfiles = nullptr, *cmbFreq = nullptr, *cmbMode = nullptr;
    QLineEdit *edtCall = nullptr;
    QTabWidget *pgDetails = nullptr;
};

// Dereferences frmNewQSO, so the caller has to test that pointer first. findChild looks a control
// up by object name and type and gives nullptr where either does not fit, so renaming one of these
// widgets in the QSO form needs the same change here.
TQsoControls QsoControls()
{
    TQsoControls c;
    c.cmbProfiles = frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbProfiles"));
    c.cmbFreq = frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbFreq"));
    c.cmbMode = frmNewQSO->findChild<QComboBox *>(QStringLiteral("cmbMode"));
    c.edtCall = frmNewQSO->findChild<QLineEdit *>(QStringLiteral("edtCall"));
    c.pgDetails = frmNewQSO->findChild<QTabWidget *>(QStringLiteral("pgDetails"));
    return c;
}

} // namespace

// The step name goes to OnReapplyStep and to the debug log before the work runs, so the last name
// logged is the step that was busy when something threw or hung. The work runs before this method
// returns, which lets callers capture locals by pointer. An empty work is accepted and only
// reports the name.
void TfrmPreferences::ReapplyStep(const QString &step, const std::function<void()> &work)
{
    if (OnReapplyStep)
        OnReapplyStep(step);
    if (dmData && dmData->DebugLevel >= 1)
        WriteDebugLog(QStringLiteral("Preferences"), step);
    if (work)
        work();
}

void TfrmPreferences::btnOKClick()
{
    // A failed check leaves before the first write and before accept, so the dialog stays open
    // with the operator's input.
    if (!ValidateNumbers())
        return;
    {
        ConfigIni->SetCacheUpdates(true);
        // The guard ends the caching when the inner block is left, also by an exception, and
        // before accept runs. ConfigIni is tested again because the lambda runs later than the
        // line that used it.
        const auto cacheOff = qScopeGuard([] {
            if (ConfigIni)
                ConfigIni->SetCacheUpdates(false);
        });
        WriteSettings();
        ReapplySettings();
    }
    accept();
}

// Has to finish before ReapplySettings, whose steps read values back from ConfigIni, such as
// NewQSO/FreqChange and NewQSO/DetailsTabIndex, and not from the controls.
void TfrmPreferences::WriteSettings()
{
    SaveStation();
    SaveNewQSO();
    SaveProgram();
    SaveColumns();
    SaveBands();
    SaveRadioPages();
    SaveFonts();
    SaveSpotPages();
    SaveServicePages();
    SaveMemberPages();
}

// The order of the steps counts where one step writes what a later one reads or flushes. Steps for
// windows that may not exist are skipped by a pointer test, and the rig, rotor, keyer and list
// steps also wait for their change flags, so an OK without such changes does not start those
// devices again.
void TfrmPreferences::ReapplySettings()
{
    // Looked up once for the steps below. Without a QSO window the pointers stay null, which is
    // harmless because each lambda that uses qso is created inside an "if (frmNewQSO)" block.
    const TQsoControls controls = frmNewQSO ? QsoControls() : TQsoControls();
    const TQsoControls *qso = &controls;
    if (CWSettingsChanged)
        ReapplyStep(QStringLiteral("InitCWKeyer"), [] {
            if (frmNewQSO)
                frmNewQSO->InitCWKeyer();
        });
    ReapplyStep(QStringLiteral("SaveExportPref"), [this] { ui->fraExportPref1->SaveExportPref(); });
    ReapplyStep(QStringLiteral("TimeOffsets"), [this] {
        // Checked by ValidateNumbers; "1e1" is a number there too.
        dmUtils->TimeOffset = TFixed4::FromDouble(ui->edtOffset->text().trimmed().toDouble());
        dmUtils->GraylineOffset = TFixed4::FromDouble(ui->edtGrayLineOffset->text().trimmed().toDouble());
        dmUtils->SysUTC = ui->chkSysUTC->isChecked();
    });
    if (frmNewQSO) {
        ReapplyStep(QStringLiteral("ReloadStationSettings"), [] { frmNewQSO->ReloadStationSettings(); });
        ReapplyStep(QStringLiteral("InsertProfiles"), [qso] {
            dmData->InsertProfiles(qso->cmbProfiles, false);
            const int index = qso->cmbProfiles->findText(dmData->GetDefaultProfileText());
            // findText gives -1 when the default profile is not in the list; the selection then
            // stays as InsertProfiles left it.
            if (index >= 0)
                qso->cmbProfiles->setCurrentIndex(index);
        });
    }
    ReapplyStep(QStringLiteral("BandMapLoadSettings"), BandMapLoadSettings);
    if (Showing(frmGrayline))
        ReapplyStep(QStringLiteral("GraylineRedraw"), GraylineRedraw);
    if (frmNewQSO)
        ReapplyStep(QStringLiteral("UseSpaceBar"), [this] { frmNewQSO->UseSpaceBar = ui->chkUseSpaceBar->isChecked(); });
    if (Showing(frmBandMap))
        ReapplyStep(QStringLiteral("BandMapLoadFonts"), BandMapLoadFonts);
    ReapplyStep(QStringLiteral("BandMapGfxReloadSettings"), BandMapGfxReloadSettings);
    if (frmNewQSO)
        ReapplyStep(QStringLiteral("RebuildBandMapGfxMenu"), [] { frmNewQSO->RebuildBandMapGfxMenu(); });
    ReapplyStep(QStringLiteral("SaveToDisk"), [] { ConfigIni->SaveToDisk(); });
    if (TrxSettingsChanged && frmTRXControl)
        ReapplyStep(QStringLiteral("ScheduleRigInit"), [] { frmTRXControl->ScheduleRigInit(); });
    if (RotorSettingsChanged)
        ReapplyStep(QStringLiteral("InitializeRotor"), InitializeRotor);
    if (frmTRXControl)
        ReapplyStep(QStringLiteral("LoadRigButtons"), [] {
            frmTRXControl->LoadUsrButtons();
            frmTRXControl->LoadBandButtons();
            frmTRXControl->LoadButtonBands();
        });
    if (frmNewQSO) {
        ReapplyStep(QStringLiteral("FreqChangeWatch"), [] {
            frmNewQSO->FreqChangeWatch = false;
            // Read from ConfigIni, so it is the value WriteSettings has just stored, with 0.01
            // where the key is absent.
            frmNewQSO->FreqChangeThreshold =
                ConfigIni->ReadFloat(QStringLiteral("NewQSO"), QStringLiteral("FreqChange"), 0.01);
        });
        const bool satellite = ui->chkSatelliteMode->isChecked();
        // Has to come before the DetailsTabs step, which reads the same key. Pages 2 and 3 are
        // hidden without satellite mode, so a stored index of 3 is lowered to 1 here, while 0 and
        // 1 stay as they are.
        if (!satellite)
            ReapplyStep(QStringLiteral("ClearSatellite"), [] {
                if (ConfigIni->ReadInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 0) > 1)
                    ConfigIni->WriteInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 1);
                frmNewQSO->btnClearSatelliteClick();
            });
        ReapplyStep(QStringLiteral("DetailsTabs"), [qso, satellite] {
            qso->pgDetails->setCurrentIndex(
                ConfigIni->ReadInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 0));
            // The count test lets a details control with fewer than four pages pass without
            // touching a page it lacks.
            for (int page : {2, 3})
                if (page < qso->pgDetails->count())
                    qso->pgDetails->setTabVisible(page, satellite);
        });
        if (FreqListChanged)
            ReapplyStep(QStringLiteral("FillFreqCombo"), [qso] { dmUtils->FillFreqCombo(qso->cmbFreq); });
        if (ModeListChanged)
            ReapplyStep(QStringLiteral("FillModeCombo"), [qso] { dmUtils->FillModeCombo(qso->cmbMode); });
        // With a call already entered a contact is under way, and its mode must not be replaced by
        // the default.
        if (qso->edtCall->text().isEmpty())
            ReapplyStep(QStringLiteral("DefaultMode"), [this, qso] {
                dmUtils->FillModeCombo(qso->cmbMode);
                // A mode missing from the list gives -1 and clears the selection; in an editable
                // combo the text is then set anyway, so the default still shows.
                qso->cmbMode->setCurrentIndex(qso->cmbMode->findText(ui->cmbMode->currentText()));
                if (qso->cmbMode->isEditable())
                    qso->cmbMode->setEditText(ui->cmbMode->currentText());
            });
    }
    ReapplyStep(QStringLiteral("OnlineLogTriggers"), [this] { SwitchOnlineLogTriggers(); });
    if (Showing(frmPropagation))
        ReapplyStep(QStringLiteral("RefreshPropagation"), RefreshPropagation);
    if (frmNewQSO)
        ReapplyStep(QStringLiteral("CurrentOperator"), [this] {
            frmNewQSO->OperatorCall = ui->edtOperator->text();
            ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("OP"), ui->edtOperator->text());
            frmNewQSO->ShowOperatorInStatusBar();
        });
    if (frmTRXControl)
        ReapplyStep(QStringLiteral("SetDebugMode"), [this] {
            frmTRXControl->SetDebugMode(ui->chkTrxControlDebug->isChecked() || dmData->DebugLevel > 0);
        });
    if (frmNewQSO)
        ReapplyStep(QStringLiteral("MyLocator"), [this] {
            const QString panel = frmNewQSO->StatusPanelText(0);
            // A panel that already holds a locator after the prefix is left alone, and MyLocator
            // with it, so text and member change together or not at all.
            if (panel.isEmpty() || panel == cMyLocPanel) {
                frmNewQSO->SetStatusPanelText(0, cMyLocPanel + ui->edtLoc->text());
                frmNewQSO->MyLocator = ui->edtLoc->text();
            }
        });
    if (Showing(frmMain))
        ReapplyStep(QStringLiteral("SetupGridColumns"), [] { frmMain->SetupGridColumns(); });
    ReapplyStep(QStringLiteral("SaveConfigToDatabase"), [] {
        // A second flush, because steps since the first one have written to ConfigIni: TMPQSO/OP
        // and perhaps DetailsTabIndex. It comes before SaveConfigToDatabase so that the file is
        // current by then.
        ConfigIni->SaveToDisk();
        dmData->SaveConfigToDatabase();
    });
    ReapplyStep(QStringLiteral("ClusterLoadSettings"), ClusterLoadSettings);
    ReapplyStep(QStringLiteral("RbnLoadFilter"), RbnLoadFilter);
    // The dialog closes once the handler has ended.
    setResult(QDialog::Accepted);
    ReapplyStep(QStringLiteral("GraylineLoadSettings"), GraylineLoadSettings);
    ReapplyStep(QStringLiteral("BandSettings"), [] {
        dmUtils->SetBandLabels();
        dmUtils->RebuildEnabledBands();
        dmData->LoadClubSettings();
        dmData->LoadZipCodeSettings();
        dmUtils->SetHelpBrowser();
    });
}

// Acts only when the four boxes together go from all off to at least one on, or back. With one
// service on at opening and two on now, anyOn and OnlineLogWasEnabled are both true and neither
// branch runs.
void TfrmPreferences::SwitchOnlineLogTriggers()
{
    const bool anyOn = ui->chkZoUpEnabled->isChecked() || ui->chkClUpEnabled->isChecked()
                       || ui->chkHrUpEnabled->isChecked() || ui->chkUdUpEnabled->isChecked();
    if (!dmLogUpload)
        return;
    if (!anyOn && OnlineLogWasEnabled) {
        dmLogUpload->DisableOnlineLogSupport();
    } else if (anyOn && !OnlineLogWasEnabled) {
        // Triggers already in the database although the support counted as off are removed first,
        // so that enabling does not meet an old set.
        if (dmData->OnlineLogTriggersExist())
            dmLogUpload->DisableOnlineLogSupport();
        dmLogUpload->EnableOnlineLogSupport(true);
    }
}
