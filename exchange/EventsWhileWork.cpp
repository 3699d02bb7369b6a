/*
 * Runs the work on a worker thread under a local event loop, then joins it and rethrows its
 * exception.
 */
#include "exchange/EventsWhileWork.h"

#include <QEventLoop>
#include <QObject>

#include <exception>
#include <thread>

void RunWhileEventsRun(const std::function<void()> &work)
{
    QEventLoop loop;
    QObject receiver;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued to the caller's thread, so a quit posted before exec starts is still delivered
        // once the loop runs.
        QMetaObject::invokeMethod(&receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
