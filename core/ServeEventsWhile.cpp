/*
 * Processes events until busy() turns false; the timer ends waits that no event would.
 */
#include "core/ServeEventsWhile.h"

#include <QCoreApplication>
#include <QTimer>

void ServeEventsWhile(const std::function<bool()> &busy, int wakeMs)
{
    QTimer wake;
    wake.start(wakeMs);
    while (busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
