#pragma once
// Polls a condition with the event loop running (an upload run hands its
// lines over to it), until it holds or the deadline passes.
#include <QCoreApplication>
#include <QElapsedTimer>

template <typename F> bool PumpUntil(F done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
