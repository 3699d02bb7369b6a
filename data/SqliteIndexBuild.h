#pragma once
// Indexes missing from a SQLite log's QSO table (see IndexBuild.h). The
// progress within an index is told at most every 100 ms.
#include "data/IndexBuild.h"

// Runs the statements one after another, each in a transaction of its own,
// so a writer waiting for the log gets its turn between two indexes.
// Touches no program state, so it may run on any thread; raises the
// engine's error.
void BuildSqliteIndexes(const QString &file, const QStringList &statements, const TIndexBuildProgress &progress = {});

// The same behind the progress window when called on the GUI thread of a
// widget program, else straight on the calling thread. Returns once every
// index is built; raises the build's error there.
void BuildSqliteIndexesShowingProgress(const QString &file, const QStringList &statements);
