#pragma once
// The sleep of a worker's round that a wake or a stop request ends early.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class TWorkerSleep
{
public:
    void Sleep(int ms, const std::atomic<bool> &stop)
    {
        std::unique_lock lock(Lock);
        Wakened.wait_for(lock, std::chrono::milliseconds(ms), [&] { return WakeRequested || stop.load(); });
        WakeRequested = false;
    }
    void Wake()
    {
        std::lock_guard lock(Lock);
        WakeRequested = true;
        Wakened.notify_all();
    }

private:
    std::mutex Lock;
    std::condition_variable Wakened;
    bool WakeRequested = false; // under Lock
};
