/*
 * Runs an index build on a worker thread while the calling GUI thread spins a local event loop
 * behind a modal window. Progress and the end of the build come back as queued calls to an object
 * on the GUI thread; an exception is carried over and rethrown once the worker is joined. The
 * MySQL functions supply such a build, running their statements in order on a connection that
 * lives only for that run.
 */
#include "data/IndexBuild.h"

#include "data/InternalConnection.h"
#include "data/dmSqlSchema.h"
#include "data/frmProgress.h"
#include "platform/db/SQLConnection.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <exception>
#include <memory>
#include <thread>

namespace {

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
        // Escape can dismiss a Qt dialog through its key handler, so blocking Close alone would
        // not be enough.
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

void BuildIndexesShowingProgress(int count, const TIndexBuild &build)
{
    if (count <= 0)
        return;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        // The progress function passed here is empty, so a build has to test it before calling it,
        // as BuildMysqlIndexes does.
        build(TIndexBuildProgress());
        return;
    }
    // The program's window when it is free, else one of its own.
    std::unique_ptr<TfrmProgress> own;
    TfrmProgress *window = frmProgress;
    if (!window || window->isVisible()) {
        own = std::make_unique<TfrmProgress>();
        window = own.get();
    }
    // Becomes null if the window is destroyed while the loop runs; the queued steps and the
    // cleanup test it for that reason.
    const QPointer<TfrmProgress> shown(window);
    const Qt::WindowModality modality = window->windowModality();
    TKeepOpen keepOpen;
    window->setWindowModality(Qt::ApplicationModal);
    window->installEventFilter(&keepOpen);
    // Each index takes 100 units: with 3 indexes, index 1 at 50 percent is shown as 1 * 100 + 50 =
    // 150 of 300.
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
            build([&](int index, int percent) {
                QMetaObject::invokeMethod(&receiver, [shown, index, percent, count] {
                    if (shown)
                        shown->ShowStep(StepText(index, count), index * 100 + percent);
                }, Qt::QueuedConnection);
            });
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so it is kept
            // for the caller.
            error = std::current_exception();
        }
        // Posted after a failure too, or the loop would never end. Being queued, it also works
        // when the build finishes before loop.exec() starts; a direct quit() would then be lost.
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

void BuildMysqlIndexes(const QString &database, const QStringList &statements, const TIndexBuildProgress &progress)
{
    if (statements.isEmpty())
        return;
    const auto c = CreateInternalConnection();
    // As the log's own connection: a lock held elsewhere ends in an error
    // after a while rather than in a window that never goes.
    c->Connection->ExecuteDirect(QLatin1String(MainSessionSql));
    c->Connection->ExecuteDirect(TdmSqlSchema::UseDatabaseSql(database));
    for (int i = 0; i < statements.size(); ++i) {
        if (progress)
            progress(i, 0);
        c->Connection->ExecuteDirect(statements.at(i));
        if (progress)
            progress(i, 100);
    }
}

void BuildMysqlIndexesShowingProgress(const QString &database, const QStringList &statements)
{
    // Capturing by reference is enough: the call returns only after the build has ended.
    BuildIndexesShowingProgress(static_cast<int>(statements.size()), [&](const TIndexBuildProgress &progress) {
        BuildMysqlIndexes(database, statements, progress);
    });
}
