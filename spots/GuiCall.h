#pragma once
// A worker's blocking call on the GUI thread that a stop request releases:
// the worker stops waiting once `stop` is set and the call, if it has not
// started yet, never runs. So a window that stops its worker and waits for
// it never meets the worker waiting for the window.
#include <QObject>

#include <atomic>
#include <functional>

// Runs work on target's thread and waits for it; false when given up.
bool CallOnGuiThread(QObject *target, const std::function<void()> &work, const std::atomic<bool> &stop);
