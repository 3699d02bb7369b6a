/*
 * Fills the static hooks of TfrmNewQSO with calls to the dialogs, checks and reload, and empties
 * them again, so the QSO window can reach these through its hooks alone.
 */
#include "logging/WindowLinks.h"

#include "data/dmDXCC.h"
#include "logging/UpdateChecks.h"
#include "logging/VersionCheck.h"
#include "logging/frmCommentToCall.h"
#include "logging/frmNewQSO.h"
#include "logging/frmReminder.h"
#include "logging/frmSmallDialogs.h"

void LinkLoggingWindows()
{
    TfrmNewQSO::RunCommentToCallsign = [](QWidget *owner) { TfrmCommentToCall::Run(owner); };
    TfrmNewQSO::RunRefCallDialog = [](QWidget *owner, QString &idCall) { return TfrmRefCall::Run(owner, idCall); };
    TfrmNewQSO::RunLongNoteDialog = [](QWidget *owner, QString &note) { return TfrmLongNote::Run(owner, note); };
    // The leading :: names the free function, not the hook of the same name.
    TfrmNewQSO::StartUpdateChecks = [] { ::StartUpdateChecks(); };
    TfrmNewQSO::StartVersionCheck = [](bool manual) { ::StartVersionCheck(manual); };
    // The pointer is tested at each call, because the module may not exist when the hook is used.
    TfrmNewQSO::ReloadCountryTables = [] {
        if (dmDXCC)
            dmDXCC->ReloadDXCCTables();
    };
    TfrmNewQSO::OpenReminder = [] {
        if (frmReminder)
            frmReminder->OpenReminder();
    };
}

void UnlinkLoggingWindows()
{
    // An emptied hook can be tested, as StartUpdateChecks does before the version check.
    TfrmNewQSO::RunCommentToCallsign = nullptr;
    TfrmNewQSO::OpenReminder = nullptr;
    TfrmNewQSO::StartUpdateChecks = nullptr;
    TfrmNewQSO::StartVersionCheck = nullptr;
    TfrmNewQSO::ReloadCountryTables = nullptr;
    TfrmNewQSO::RunRefCallDialog = nullptr;
    TfrmNewQSO::RunLongNoteDialog = nullptr;
}
