#include "logging/WindowLinks.h"

#include "logging/frmCommentToCall.h"
#include "logging/frmNewQSO.h"

void LinkLoggingWindows()
{
    TfrmNewQSO::RunCommentToCallsign = [](QWidget *owner) { TfrmCommentToCall::Run(owner); };
}

void UnlinkLoggingWindows()
{
    TfrmNewQSO::RunCommentToCallsign = nullptr;
}
