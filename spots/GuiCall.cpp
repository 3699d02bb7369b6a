/*
 * Queues the work in the target's event loop and waits until it has run or a stop is seen. One
 * lock decides between the two: either the work runs to its end first, or the abandoned mark is
 * set and the queued call returns at once.
 */
#include "spots/GuiCall.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

bool CallOnGuiThread(QObject *target, const std::function<void()> &work, const std::atomic<bool> &stop)
{
    struct TCall
    {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Abandoned = false;
    };
    // Shared by both sides, since the queued call can outlive an abandoned wait.
    auto call = std::make_shared<TCall>();
    QMetaObject::invokeMethod(
        target,
        [call, work] {
            // Held while the work runs: an abandoning worker waits for it.
            std::lock_guard lock(call->Lock);
            if (call->Abandoned)
                return;
            work();
            call->Finished = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->Lock);
    while (!call->Finished) {
        if (stop) {
            call->Abandoned = true;
            return false;
        }
        // Setting stop wakes nobody, so the wait looks again every 20 ms.
        call->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}
