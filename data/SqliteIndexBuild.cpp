#include "data/SqliteIndexBuild.h"

#include "data/LogCatalogue.h"
#include "platform/WorkThenFinish.h"
#include "platform/db/SQLite3Connection.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace {

// Engine steps between two looks at the progress.
constexpr int cStepsPerLook = 20000;
// The engine steps an index of the QSO table takes per row, reading the
// rows and writing the sorted entries (the sort itself counts none); only
// for the bar.
constexpr qint64 cStepsPerRow = 10;

struct TIndexProgress
{
    const TIndexBuildProgress *Progress = nullptr;
    int Index = 0;
    qint64 Looks = 0;
    qint64 Rows = 0;
    QElapsedTimer Clock;
};

int IndexProgressHandler(void *context)
{
    auto *p = static_cast<TIndexProgress *>(context);
    try {
        ++p->Looks;
        if (p->Clock.isValid() && p->Clock.elapsed() < 100)
            return 0;
        p->Clock.start();
        const qint64 done = p->Looks * cStepsPerLook / cStepsPerRow;
        const int percent = p->Rows > 0 ? static_cast<int>(qBound(qint64(0), done * 100 / p->Rows, qint64(99))) : 0;
        (*p->Progress)(p->Index, percent);
    } catch (...) {
        // A progress display that fails is no reason to stop the build.
    }
    return 0;
}

} // namespace

void BuildSqliteIndexes(const QString &file, const QStringList &statements, const TIndexBuildProgress &progress)
{
    if (statements.isEmpty())
        return;
    TSQLite3Connection c;
    c.SetOpenFlags(SQLITE_OPEN_READWRITE);
    c.SetDatabaseName(file);
    RunThenFinish(
        [&] {
            c.Open();
            // As the program's own connections: a log file may come from anywhere.
            c.ExecuteDirect(QStringLiteral("PRAGMA trusted_schema=OFF"));
            c.ExecuteDirect(QStringLiteral("PRAGMA busy_timeout=5000"));
            c.ExecuteDirect(QStringLiteral("PRAGMA synchronous=FULL"));
            TIndexProgress state;
            state.Progress = &progress;
            if (progress) {
                state.Rows = QuerySqliteValue(&c, QStringLiteral("SELECT max(rowid) FROM havrik_main")).toLongLong();
                sqlite3_progress_handler(c.Handle(), cStepsPerLook, &IndexProgressHandler, &state);
            }
            RunThenFinish(
                [&] {
                    for (int i = 0; i < statements.size(); ++i) {
                        state.Index = i;
                        state.Looks = 0;
                        if (progress)
                            progress(i, 0);
                        c.ExecuteDirect(statements.at(i));
                        if (progress)
                            progress(i, 100);
                    }
                },
                [&] { sqlite3_progress_handler(c.Handle(), 0, nullptr, nullptr); });
        },
        [&] { c.Disconnect(); });
}

void BuildSqliteIndexesShowingProgress(const QString &file, const QStringList &statements)
{
    BuildIndexesShowingProgress(static_cast<int>(statements.size()), [&](const TIndexBuildProgress &progress) {
        BuildSqliteIndexes(file, statements, progress);
    });
}
