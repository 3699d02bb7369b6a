// Work followed by a tidy-up that runs on every way out.
#pragma once

#include <functional>

// Runs work, then finish. When work throws, finish still runs, and a failure
// of its own is dropped so that the first error reaches the caller.
inline void RunThenFinish(const std::function<void()> &work, const std::function<void()> &finish)
{
    try {
        work();
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}
