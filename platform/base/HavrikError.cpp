#include "platform/HavrikError.h"

#include <execinfo.h>

namespace {
// Enough to reach from a worker's loop or an event handler to the throw.
constexpr int MaxFrames = 64;
} // namespace

// Not inlined, so the one frame skipped below is always this constructor's.
[[gnu::noinline]] EHavrikError::EHavrikError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
    void *frames[MaxFrames + 1];
    const int count = backtrace(frames, MaxFrames + 1);
    if (count > 1)
        FFrames.assign(frames + 1, frames + count);
}

EHavrikError::EHavrikError(const QString &message, std::vector<void *> frames)
    : std::runtime_error(message.toStdString()), FMessage(message), FFrames(std::move(frames))
{
}
