// The test answerer of MessageDlg: while it lives, every box is recorded
// instead of shown and answered from a script, so no window blocks a test.
#pragma once

#include "platform/ui/MessageDlg.h"

#include <deque>
#include <initializer_list>
#include <vector>

class TMessageDlgRecorder
{
public:
    // Answers are given in order; once they run out each box gets its default
    // button, which for a destructive question is the safe answer.
    explicit TMessageDlgRecorder(std::initializer_list<TModalResult> answers = {});
    // Puts back the answerer that was in place before (recorders nest).
    ~TMessageDlgRecorder();

    TMessageDlgRecorder(const TMessageDlgRecorder &) = delete;
    TMessageDlgRecorder &operator=(const TMessageDlgRecorder &) = delete;

    // Adds answers after those still waiting.
    void Answer(std::initializer_list<TModalResult> answers);

    const std::vector<TMessageDlgCall> &Calls() const { return FCalls; }
    // The last box; only valid when there was one.
    const TMessageDlgCall &Last() const { return FCalls.back(); }
    // Answers not used yet: a script that is not used up usually means a box
    // the test expected did not come.
    std::size_t PendingAnswers() const { return FAnswers.size(); }

private:
    TModalResult Reply(const TMessageDlgCall &call);

    std::vector<TMessageDlgCall> FCalls;
    std::deque<TModalResult> FAnswers;
    TMessageDlgAnswerer FPrevious;
};
