// The QSO window's side of the contest, super-check-partial and worked-grid
// windows, which live in a library below this one.
#include "logging/frmNewQSO.h"
#include "ui_frmNewQSO.h"

#include "contest/frmContest.h"
#include "contest/frmContestFilter.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "core/dmUtils.h"
#include "data/ServerAway.h"
#include "logging/frmMain.h"
#include "station/frmTRXControl.h"

#include <QAction>

// Ties the QSO window to the contest, super-check-partial and worked-grid windows through function
// hooks, so the lower library can call up without knowing this class. One direction fills static
// hooks such as TfrmContest::QsoLink with lambdas that act on this window; the other fills hooks
// such as ContestTakeCall, which forward to those windows if they exist. Many of the lambdas
// capture this window, so DisconnectContestWindows has to empty the static hooks before it goes
// away.
void TfrmNewQSO::ConnectContestWindows()
{
    TContestQsoLink &link = TfrmContest::QsoLink;
    link.Window = [this] { return static_cast<QWidget *>(this); };
    // A lookup that finds the server away shows no box: the status line says it.
    link.CallExit = [this] { RunLookupGuarded(this, [this] { edtCallExit(); }); };
    link.ClearForm = [this] { ClearForm(); };
    link.SetNewQSOMode = [this] {
        if (dmUtils)
            setWindowTitle(dmUtils->CaptionWithLogName(QStringLiteral("New QSO")));
        SetNewQSOMode();
        raise();
    };
    link.EditOrViewMode = [this] { return EditMode || ViewMode; };
    link.RemoteModeActive = [this] { return RemoteModeActive; };
    // btnSaveClick's outcome is read from LastSaveStored right after it, so the contest window
    // learns whether the QSO was stored.
    link.Save = [this] {
        btnSaveClick();
        return LastSaveStored;
    };
    // Fetched anew at each call, so a keyer exchanged later is picked up without connecting again.
    link.Keyer = [this] { return CWKeyer; };
    link.PlayVoiceMessage = [this](const QString &key) { PlayVoiceMessage(key); };
    link.SetSplit = [this](const QString &key) { SetSplit(key); };
    link.UpdateFKeyLabels = [this] { UpdateFKeyLabels(); };
    link.AddToBandMap = [this] { acAddToBandMapExecute(); };
    link.ShowContestGroup = [this](bool visible) { ui->gbContest->setVisible(visible); };
    link.StatusPanel = [this](int panel) { return StatusPanelText(panel); };
    link.SetStatusPanel = [this](int panel, const QString &text) { SetStatusPanelText(panel, text); };

    // The global pointer is tested at call time, not now, because the window may be created or
    // closed later.
    ShowSCPMatches = [](const QString &text) {
        if (frmSCP)
            frmSCP->ShowMatches(text);
    };
    UpdateWorkedGridsMap = [] {
        if (frmWorkedGrids)
            frmWorkedGrids->UpdateMap();
    };
    SaveContestSettings = [] {
        if (frmContest)
            frmContest->SaveSettings();
    };
    ContestTakeCall = [](const QString &call) {
        if (!frmContest)
            return;
        frmContest->TakeCall(call);
    };
    ContestFocusCall = [] {
        if (frmContest)
            frmContest->FocusCall();
    };
    TfrmSCP::FocusCallField = [this] { FocusCallField(); };
    TfrmWorkedGrids::FocusCallField = [this] { FocusCallField(); };
    // An empty text means that WSJT mode is not running; the menu entry may not exist yet.
    TfrmWorkedGrids::WsjtModeRunning = [this] {
        return mnuRemoteModeWsjt && mnuRemoteModeWsjt->isChecked() ? WsjtMode : QString();
    };
    // Without a rig window the answer is false and both output texts stay untouched.
    TfrmWorkedGrids::RigModeBand = [](QString &mode, QString &band) {
        return frmTRXControl && frmTRXControl->GetModeBand(mode, band);
    };
    TfrmContest::DistanceText = [](const QString &a, const QString &b) {
        return frmMain ? frmMain->GetDistanceText(a, b, false) : QString();
    };
    // The contest name is written only after an accepted dialog with a filter; on cancel the
    // caller keeps its old text.
    TfrmMain::RunContestFilter = [](QWidget *owner, QString &contest) {
        TfrmContestFilter dialog(owner);
        if (dialog.exec() != QDialog::Accepted || dialog.FilterSql.isEmpty())
            return false;
        contest = dialog.ContestName();
        return true;
    };
}

void TfrmNewQSO::DisconnectContestWindows()
{
    // Assigning a fresh link empties all its callbacks at once, so a callback added to it later
    // needs no line here. A new static hook does need one.
    TfrmContest::QsoLink = TContestQsoLink();
    TfrmSCP::FocusCallField = nullptr;
    TfrmWorkedGrids::FocusCallField = nullptr;
    TfrmWorkedGrids::WsjtModeRunning = nullptr;
    TfrmWorkedGrids::RigModeBand = nullptr;
    TfrmContest::DistanceText = nullptr;
    TfrmMain::RunContestFilter = nullptr;
}
