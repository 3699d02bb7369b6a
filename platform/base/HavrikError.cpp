#include "platform/HavrikError.h"

#include <execinfo.h>

#include <algorithm>

namespace {
// Enough to reach from a worker's loop or an event handler to the throw.
constexpr int MaxFrames = 64;
} // namespace

// Not inlined, so it has a frame of its own and a caller to return to.
[[gnu::noinline]] EHavrikError::EHavrikError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
    void *frames[MaxFrames + 2];
    const int count = backtrace(frames, MaxFrames + 2);
    // The list starts where this constructor returns to. Mostly that is the
    // second frame, but a backtrace wrapped by a sanitizer's runtime adds
    // its own frame in front.
    void *const caller = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < count && i < 3; ++i) {
        if (frames[i] == caller) {
            first = i;
            break;
        }
    }
    if (count > first)
        FFrames.assign(frames + first, frames + std::min(count, first + MaxFrames));
}

EHavrikError::EHavrikError(const QString &message, std::vector<void *> frames)
    : std::runtime_error(message.toStdString()), FMessage(message), FFrames(std::move(frames))
{
}
