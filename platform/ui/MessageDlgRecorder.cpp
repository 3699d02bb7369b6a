/*
 * Puts itself in as the answerer while it lives and hands the previous one back at the end, so
 * nested recorders must be destroyed in reverse order of creation.
 */
#include "platform/ui/MessageDlgRecorder.h"

TMessageDlgRecorder::TMessageDlgRecorder(std::initializer_list<TModalResult> answers)
    : FAnswers(answers)
{
    FPrevious = SetMessageDlgAnswerer([this](const TMessageDlgCall &call) { return Reply(call); });
}

TMessageDlgRecorder::~TMessageDlgRecorder()
{
    SetMessageDlgAnswerer(std::move(FPrevious));
}

void TMessageDlgRecorder::Answer(std::initializer_list<TModalResult> answers)
{
    FAnswers.insert(FAnswers.end(), answers);
}

TModalResult TMessageDlgRecorder::Reply(const TMessageDlgCall &call)
{
    FCalls.push_back(call);
    // The call is recorded before this choice, so scripted and default answers both appear in
    // Calls().
    if (FAnswers.empty())
        return ModalResultOf(call.DefaultButton);
    const TModalResult answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}
