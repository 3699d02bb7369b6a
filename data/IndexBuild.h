#pragma once
// Indexes missing from a log's QSO table, built on a connection of their
// own. On a million-QSO log each takes seconds: on the GUI thread the build
// runs on a worker thread behind the modal progress window, whose loop
// keeps the program painted while the open waits for the indexes.
#include <QString>
#include <QStringList>

#include <functional>

// The index being built (from 0) and how much of it is done, 0 to 100;
// called on the building thread, and with 100 once each index is in place.
using TIndexBuildProgress = std::function<void(int index, int percent)>;

// Builds every index of the run, telling the progress as it goes; called on
// the worker thread, so it must touch no program state. Raises its error.
using TIndexBuild = std::function<void(const TIndexBuildProgress &progress)>;

// Runs the build of count indexes behind the progress window when called on
// the GUI thread of a widget program, else straight on the calling thread.
// Returns once the build is done; raises the build's error there.
void BuildIndexesShowingProgress(int count, const TIndexBuild &build);

// Runs the statements one after another on a MySQL/MariaDB connection of
// their own, made from the current connection parameters and switched to
// the given database. The server gives no cheap progress within an index,
// so the progress moves per index only.
void BuildMysqlIndexes(const QString &database, const QStringList &statements, const TIndexBuildProgress &progress = {});
void BuildMysqlIndexesShowingProgress(const QString &database, const QStringList &statements);
