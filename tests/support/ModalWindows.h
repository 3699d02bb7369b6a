// Running the event loop in window tests while modal windows (each inside
// an event loop of its own) are closed as they appear; the job window is
// left to finish its job and close itself.
#pragma once

#include <QStringList>

#include <functional>

// Lets the event loop run for ms milliseconds; every modal window that
// shows meanwhile is rejected and its object name appended to closed.
void RunEventsClosingModals(int ms, QStringList &closed);

// Runs work (which may show modal windows and wait in them); every modal
// window that shows meanwhile is closed and its object name appended.
void RunClosingModals(const std::function<void()> &work, QStringList &closed);

// Runs open, answering the file dialog it shows by choosing file; gives the
// folder the dialog opened in (ending with "/"), empty when none showed.
QString AnswerFileDialog(const QString &file, const std::function<void()> &open);
