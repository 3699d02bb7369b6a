/*
 * The worker loop of the text band map. A cycle takes over the window's waiting spots, notices and
 * settings under ItemsLock, then filters and places the spots one by one, and finally removes
 * worked stations, ages the lines, sorts and asks the GUI thread for a redraw. The window's Items
 * and HiddenSpots are touched with ItemsLock held, while the worked-before query and the redraw
 * call run without it. Pending, Worked and Changed are members, so work left by an interrupted
 * cycle is carried into the next.
 */
#include "spots/BandMapThread.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "spots/GuiCall.h"
#include "spots/frmBandMap.h"

#include <QRandomGenerator>

#include <chrono>

TBandMapThread::TBandMapThread(TfrmBandMap *window) : Window(window)
{
    // Qt uses the stack size when the thread starts, so it has to be set before that.
    setStackSize(4 * 1024 * 1024);
}

void TBandMapThread::Stop()
{
    // The flag goes first, so that a loop woken by the next call already sees the request. This
    // does not wait for the thread to end.
    StopRequested = true;
    Wake();
}

void TBandMapThread::Wake()
{
    Sleeper.Wake();
}

void TBandMapThread::Sleep(int ms)
{
    Sleeper.Sleep(ms, StopRequested);
}

void TBandMapThread::run()
{
    while (!StopRequested) {
        // An exception leaving run would end the program; caught here, it costs one cycle, which
        // Finished still counts.
        try {
            Cycle();
        } catch (const std::exception &e) {
            ConsoleWriteLine(QStringLiteral("Band map: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            ConsoleWriteLine(QStringLiteral("Band map: unknown error"));
        }
        ++Finished;
        if (!StopRequested)
            Sleep(500);
    }
}

namespace {

bool SameStation(const TBandMapItem &a, const TBandMapItem &b)
{
    // Frequency is left out on purpose of the match: a station heard again on another frequency
    // replaces its old line instead of getting a second one.
    return a.Call == b.Call && a.Band == b.Band && a.Mode == b.Mode;
}

double Jitter()
{
    // Adds 0 to 99 billionths of a kHz, far below the three decimals shown, so spots on the same
    // frequency mostly get distinct sort keys.
    return double(QRandomGenerator::global()->bounded(100)) * 1e-9;
}

} // namespace

void TBandMapThread::Cycle()
{
    TfrmBandMap &w = *Window;
    const double now = LocalToDays(TfrmBandMap::LocalNow());
    int workedFilter = 0, lastHours = 0, firstAging = 0, secondAging = 0, disappear = 0;
    bool onlyLotw = false, onlyEqsl = false;
    QString date, time;
    {
        std::lock_guard lock(w.ItemsLock);
        // Appended rather than assigned, because spots from an interrupted cycle may still be
        // waiting.
        Pending.insert(Pending.end(), w.PendingItems.begin(), w.PendingItems.end());
        Worked.insert(Worked.end(), w.WorkedItems.begin(), w.WorkedItems.end());
        w.PendingItems.clear();
        w.WorkedItems.clear();
        workedFilter = w.WorkedFilter;
        lastHours = w.LastHours;
        date = w.LastDate;
        time = w.LastTime;
        onlyLotw = w.OnlyLoTW;
        onlyEqsl = w.OnlyeQSL;
        firstAging = w.FirstAging;
        secondAging = w.SecondAging;
        disappear = w.Disappear;
    }
    if (workedFilter == 1 && dmUtils) {
        // For rule 1 the stored date and time are replaced by a limit counted back from the
        // current UTC time.
        const QDateTime limit = dmUtils->GetUtcDateTime().addSecs(-qint64(lastHours) * 3600);
        date = limit.toString(QStringLiteral("yyyy-MM-dd"));
        time = limit.toString(QStringLiteral("HH:mm"));
    }

    // Taken one at a time, so an error leaves the rest for the next cycle.
    while (!Pending.empty() && !StopRequested) {
        TBandMapItem spot = std::move(Pending.front());
        Pending.erase(Pending.begin());
        {
            std::lock_guard lock(w.ItemsLock);
            // The old line goes before the filters run, so a station that is now hidden does not
            // keep an outdated line. One match is enough, as placing keeps a single line per
            // station, band and mode.
            for (int i = 1; i <= cBandMapSlots; ++i)
                if (!w.Items[i].Free() && SameStation(w.Items[i], spot)) {
                    w.Items[i].Clear();
                    Changed = true;
                    break;
                }
        }
        QString rule;
        // The worked rule is tested first; a spot that passes it still has to pass the LoTW and
        // eQSL rules. With both of those on, being a user of either is enough.
        if (workedFilter != 0 && dmData && dmData->BandMapWorkedBefore(spot.Call, spot.Band, spot.Mode, date, time))
            rule = workedFilter == 1 ? QStringLiteral("worked in the last %1 hours").arg(lastHours)
                                     : QStringLiteral("worked after %1 %2").arg(date, time);
        else if (onlyLotw && onlyEqsl) {
            if (!spot.LoTW && !spot.eQSL)
                rule = QStringLiteral("Show only LoTW or eQSL users");
        } else if (onlyLotw) {
            if (!spot.LoTW)
                rule = QStringLiteral("Show only LoTW users");
        } else if (onlyEqsl && !spot.eQSL)
            rule = QStringLiteral("Show only eQSL users");
        // Held to the end of this pass of the loop, including the ways out through continue.
        std::lock_guard lock(w.ItemsLock);
        // Changed also redraws the status line's counts.
        if (!rule.isEmpty()) {
            w.NoteHidden(spot, rule);
            Changed = true;
            continue;
        }
        int slot = cBandMapSlots;
        while (slot >= 1 && !w.Items[slot].Free())
            --slot;
        if (slot < 1) {
            w.NoteHidden(spot, QStringLiteral("band map full"));
            Changed = true;
            continue;
        }
        w.ForgetHidden(spot);
        spot.Freq += Jitter();
        spot.Position = quint16(slot);
        // A fresh spot starts unmarked, so its fading begins anew.
        spot.AgeMark.clear();
        w.Items[slot] = std::move(spot);
        Changed = true;
    }

    bool redraw = false;
    {
        std::lock_guard lock(w.ItemsLock);
        for (const TBandMapItem &notice : Worked)
            w.ForgetHidden(notice);
        const size_t hiddenBefore = w.HiddenSpots.size();
        std::erase_if(w.HiddenSpots, [&](const TfrmBandMap::THiddenSpot &spot) {
            // Seconds to days: 900 seconds are 900 / 86400, about 0.0104. Hidden spots expire
            // after the same time as visible lines.
            return spot.Time + double(disappear) / 86400.0 < now;
        });
        if (w.HiddenSpots.size() != hiddenBefore)
            redraw = true;
        for (int i = 1; i <= cBandMapSlots; ++i) {
            TBandMapItem &item = w.Items[i];
            for (const TBandMapItem &notice : Worked)
                if (!item.Free() && SameStation(item, notice)) {
                    item.Clear();
                    Changed = true;
                }
            if (item.Free())
                continue;
            auto after = [&item](int seconds) { return item.Time + double(seconds) / 86400.0; };
            // Expiry comes first, then the later fade. That one requires the mark S, so a line
            // already past both limits gets S and 60 in one cycle and X and 40 in the next.
            if (after(disappear) < now) {
                item.Clear();
                redraw = true;
            } else if (after(secondAging) < now && item.AgeMark == QLatin1String("S")) {
                item.Color = FadeColor(item.Color, 40);
                item.AgeMark = QStringLiteral("X");
                redraw = true;
            } else if (after(firstAging) < now && item.AgeMark.isEmpty()) {
                item.Color = FadeColor(item.Color, 60);
                item.AgeMark = QStringLiteral("S");
                redraw = true;
            }
        }
        Worked.clear();
        // Fading changes no frequency, so it asks for a redraw without a sort.
        if (Changed) {
            const bool reverse =
                ConfigIni && ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("ReverseOrder"), false);
            SortBandMapItems(w.Items, reverse);
            Changed = false;
            redraw = true;
        }
    }

    // Without changes the counter still forces a redraw each third cycle: it is set to 1, leaves
    // as 2, and reaches 4 three cycles later. The lock is released by now, because the call waits
    // for the GUI thread and would hang if that thread wanted ItemsLock.
    if (redraw || Counter > 3) {
        CallOnGuiThread(Window, [window = Window] { window->SyncShowItems(); }, StopRequested);
        Counter = 1;
    }
    ++Counter;
}
