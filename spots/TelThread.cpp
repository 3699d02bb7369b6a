/*
 * Drains the window's spot and chat queues on a worker thread, in rounds: the alive line when it
 * is due, then the queued spots, then the queued chat lines, then a sleep of up to 500 ms. Each
 * line is taken under QueueLock but judged and displayed with the lock released, so the queues can
 * fill meanwhile. An exception ends only the current round, and run logs it with the spot in hand.
 * StopRequested is checked before each line and is handed to both blocking calls, the sleep and
 * the display.
 */
#include "spots/TelThread.h"

#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/db/DatabaseError.h"
#include "spots/GuiCall.h"
#include "spots/dmDXCluster.h"
#include "spots/frmDXCluster.h"

#include <QDateTime>

#include <chrono>
#include <memory>

TTelThread::TTelThread(TfrmDXCluster *window) : Window(window)
{
    setStackSize(4 * 1024 * 1024);
    Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void TTelThread::Stop()
{
    // The flag has to be set before the wake: the other way round the thread could use up the
    // wake, still see no stop and sleep through another round.
    StopRequested = true;
    Wake();
}

void TTelThread::Wake()
{
    Sleeper.Wake();
}

void TTelThread::Sleep(int ms)
{
    Sleeper.Sleep(ms, StopRequested);
}

void TTelThread::Synchronize(const std::function<void()> &work)
{
    CallOnGuiThread(Window, work, StopRequested);
}

void TTelThread::run()
{
    WriteDebugLog(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet thread started"));
    SpotsProcessed = 0;
    AliveTime = Clock();
    while (!StopRequested) {
        QString current;
        try {
            // A line that throws has already left its queue, so it is not tried again; the
            // exception also skips the 500 ms sleep.
            Round(current);
            if (!StopRequested)
                Sleep(500);
        } catch (const EDatabaseError &e) {
            LogException(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet spot=") + current, &e);
            // After a failed reconnect the next round waits 5 seconds, unless Wake or Stop ends
            // the sleep early.
            if (dmDXCluster && !dmDXCluster->ReconnectDxcDb())
                Sleep(5000);
        } catch (const std::exception &e) {
            LogException(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet spot=") + current, &e);
        } catch (...) {
            LogException(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet spot=") + current, nullptr);
        }
    }
    WriteDebugLog(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet thread leaving Execute"));
}

void TTelThread::Round(QString &current)
{
    const qint64 now = Clock();
    if (now - AliveTime > AliveIntervalMs) {
        AliveTime = now;
        qsizetype queued;
        {
            std::lock_guard lock(Window->QueueLock);
            queued = Window->SpotQueue.size();
        }
        WriteDebugLog(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("telnet alive, spots processed=")
                                                                    + QString::number(SpotsProcessed)
                                                                    + QStringLiteral(" queue=") + QString::number(queued));
    }
    for (;;) {
        if (StopRequested)
            return;
        {
            std::lock_guard lock(Window->QueueLock);
            if (Window->SpotQueue.isEmpty())
                break;
            const QString line = Window->SpotQueue.takeFirst();
            current = dmUtils ? dmUtils->RemoveUnsafeChars(line) : line;
            ++SpotsProcessed;
        }
        TColor textColor = clWindowText, backColor = clWindow;
        QString country;
        // Runs on this thread without QueueLock; a rejected spot is dropped here, though
        // SpotsProcessed has counted it.
        if (Window->ShowSpot(current, textColor, country, backColor)) {
            QString text = current;
            if (ConfigIni && ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("ShowDxcCountry"), false))
                text += QLatin1Char(' ') + country;
            TfrmDXCluster *window = Window;
            Synchronize([window, text, textColor, backColor] { window->SynTelnet(text, textColor, backColor); });
        }
    }
    // Without this, an exception from a chat line would be logged with the last spot's text.
    current.clear();
    for (;;) {
        if (StopRequested)
            return;
        QString chat;
        {
            std::lock_guard lock(Window->QueueLock);
            if (Window->ChatQueue.isEmpty())
                break;
            chat = Window->ChatQueue.takeFirst().trimmed();
        }
        TfrmDXCluster *window = Window;
        Synchronize([window, chat] { window->SynChat(chat); });
    }
}
