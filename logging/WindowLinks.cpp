#include "logging/WindowLinks.h"

#include "logging/frmCommentToCall.h"
#include "logging/frmNewQSO.h"
#include "logging/frmReminder.h"

void LinkLoggingWindows()
{
    TfrmNewQSO::RunCommentToCallsign = [](QWidget *owner) { TfrmCommentToCall::Run(owner); };
    TfrmNewQSO::OpenReminder = [] {
        if (frmReminder)
            frmReminder->OpenReminder();
    };
}

void UnlinkLoggingWindows()
{
    TfrmNewQSO::RunCommentToCallsign = nullptr;
    TfrmNewQSO::OpenReminder = nullptr;
}
