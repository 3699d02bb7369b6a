#pragma once
// Indexes missing from a SQLite log's QSO table, built on a connection of
// their own. On a million-QSO log each takes seconds: on the GUI thread the
// build runs on a worker thread behind the modal progress window, whose
// loop keeps the program painted while the open waits for the indexes.
#include <QString>
#include <QStringList>

#include <functional>

// The index being built (from 0) and how much of it is done, 0 to 100;
// called on the building thread at most every 100 ms, and with 100 once
// each index is in place.
using TIndexBuildProgress = std::function<void(int index, int percent)>;

// Runs the statements one after another, each in a transaction of its own,
// so a writer waiting for the log gets its turn between two indexes.
// Touches no program state, so it may run on any thread; raises the
// engine's error.
void BuildSqliteIndexes(const QString &file, const QStringList &statements, const TIndexBuildProgress &progress = {});

// The same behind the progress window when called on the GUI thread of a
// widget program, else straight on the calling thread. Returns once every
// index is built; raises the build's error there.
void BuildSqliteIndexesShowingProgress(const QString &file, const QStringList &statements);
