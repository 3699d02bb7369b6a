// The open graphical band maps, at most one per band choice: opening,
// listing, reopening at start-up, closing, and forwarding rig and settings
// changes to them. Owns the worked-before check queue and its thread.
// GUI thread only, apart from the queue and the thread.
#pragma once

#include "spots/BandMapWindowsLayout.h"
#include "spots/LogCheckThread.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TfrmBandMapGfx;

class TBandMapWindows
{
public:
    TBandMapWindows() = default;
    ~TBandMapWindows();
    TBandMapWindows(const TBandMapWindows &) = delete;
    TBandMapWindows &operator=(const TBandMapWindows &) = delete;

    // Start the thread on first use.
    void QueueWorkedCheck(const QString &call, const QString &band, const QString &mode);
    void QueueMemberCheck(const QString &call, const QString &date);

    // "Auto (follow VFO)", a separator and the enabled bands; each item's
    // tool tip holds its choice key. With a current choice its item is
    // checked and other open ones say " (open)"; without one every open
    // one is checked. An empty handler connects nothing.
    void FillChoiceMenu(QMenu *menu, const std::function<void(QAction *item)> &onClick,
                        const TBandMapChoice *current = nullptr);
    TfrmBandMapGfx *FindWindow(const TBandMapChoice &choice) const;
    TfrmBandMapGfx *OpenBandMap(const TBandMapChoice &choice);
    void WindowClosed(TfrmBandMapGfx *window);
    void SetRigFreq(const QString &band, double freqKHz, const QString &mode);
    void ReloadSettings();
    void BringAllToFront();
    void SaveOpenWindows();
    void RestoreOpenWindows();
    void CloseAll();
    // Program end: stops the thread and frees the windows without closing
    // them. Safe to call more than once.
    void Shutdown();

    std::vector<TfrmBandMapGfx *> OpenWindows() const;
    TLogCheckThread *CheckThread() const { return Thread.get(); }

    // The rig state last passed on (empty band, 0 and empty mode: no rig).
    QString RigBand, RigMode;
    double RigFreqKHz = 0;

    std::function<void(TBandMapWindows *sender)> OnChange;
    TLogCheckQueue Queue;
    bool Closing = false;

    // The band names of the enabled-band table, in its order.
    static QStringList EnabledBandNames();

private:
    TfrmBandMapGfx *Open(const TBandMapChoice &choice, const QString &requestedKey);
    void Changed();
    bool StartThread();

    std::vector<QPointer<TfrmBandMapGfx>> Windows;
    std::unique_ptr<TLogCheckThread> Thread;
};

extern TBandMapWindows BandMapWindows;
