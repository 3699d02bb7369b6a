#pragma once
// Waiting on the GUI thread for workers that may be blocked in a hand-over
// to it (a blocking queued call): QThread::wait() would deadlock there.
#include <functional>

// Serves this thread's events until busy() is false, woken every wakeMs
// while no event comes so the condition is looked at again.
void ServeEventsWhile(const std::function<bool()> &busy, int wakeMs);
