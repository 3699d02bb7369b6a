#pragma once
// A long engine step off the GUI thread: the windows keep painting while it
// runs, and its error is raised again on the caller's thread.
#include <functional>

// Runs work on a worker thread while this thread's events run; returns
// when it is done. The caller guards against re-entry (a busy flag).
void RunWhileEventsRun(const std::function<void()> &work);
