#include "data/SqliteIndexBuild.h"

#include "data/frmProgress.h"
#include "data/LogCatalogue.h"
#include "platform/WorkThenFinish.h"
#include "platform/db/SQLite3Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <thread>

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

// Ignores the attempts to close the window while the indexes are built.
class TKeepOpen : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

QString StepText(int index, int count)
{
    return QStringLiteral("Preparing the log for fast counting: index %1 of %2 ...").arg(index + 1).arg(count);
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
    if (statements.isEmpty())
        return;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        BuildSqliteIndexes(file, statements);
        return;
    }
    // The program's window when it is free, else one of its own.
    std::unique_ptr<TfrmProgress> own;
    TfrmProgress *window = frmProgress;
    if (!window || window->isVisible()) {
        own = std::make_unique<TfrmProgress>();
        window = own.get();
    }
    const QPointer<TfrmProgress> shown(window);
    const int count = static_cast<int>(statements.size());
    const Qt::WindowModality modality = window->windowModality();
    TKeepOpen keepOpen;
    window->setWindowModality(Qt::ApplicationModal);
    window->installEventFilter(&keepOpen);
    window->DoInit(count * 100, 0);
    window->ShowStep(StepText(0, count), 0);
    window->show();

    // Shown first, then started: the window's loop runs while the worker
    // waits for the log or builds.
    QEventLoop loop;
    QObject receiver;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            BuildSqliteIndexes(file, statements, [&](int index, int percent) {
                QMetaObject::invokeMethod(&receiver, [shown, index, percent, count] {
                    if (shown)
                        shown->ShowStep(StepText(index, count), index * 100 + percent);
                }, Qt::QueuedConnection);
            });
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (shown) {
        shown->hide();
        shown->removeEventFilter(&keepOpen);
        shown->setWindowModality(modality);
    }
    if (error)
        std::rethrow_exception(error);
}
