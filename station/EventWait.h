// A short wait of the station clients and windows that keeps the GUI
// event loop running: replies, repaints and timers go on meanwhile.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop for up to ms milliseconds, or until quitSignal.
inline void WaitProcessingEvents(int ms, QObject *quitSender = nullptr, const char *quitSignal = nullptr)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (quitSender && quitSignal)
        QObject::connect(quitSender, quitSignal, &loop, SLOT(quit()));
    loop.exec();
}
