/*
 * Keeps the open graphical band maps, at most one found per choice, and passes rig changes and
 * settings on to them. Opening or closing a window goes through Changed, which saves the list of
 * open windows and calls OnChange, so RestoreOpenWindows can bring them back. Closing silences
 * Changed while windows are being taken down in bulk. One log check thread, created at the first
 * request, serves the shared Queue.
 */
#include "spots/BandMapWindows.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "spots/RbnLogCache.h"
#include "spots/frmBandMapGfx.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

TBandMapWindows BandMapWindows;

TBandMapWindows::~TBandMapWindows()
{
    Shutdown();
}

QStringList TBandMapWindows::EnabledBandNames()
{
    QStringList bands;
    if (!dmUtils)
        return bands;
    for (const TEnabledBand &band : dmUtils->EnabledBands) {
        // The first entry without a name ends the list, so later entries are not looked at.
        if (band.Name.isEmpty())
            break;
        bands << band.Name;
    }
    return bands;
}

bool TBandMapWindows::StartThread()
{
    if (Thread)
        return true;
    // Until the database module and its cache exist there is nothing to check against. Callers
    // then drop their request instead of filling a queue that has no reader, and a later request
    // tries again.
    if (!dmData || !dmData->RbnLogCache)
        return false;
    Thread = std::make_unique<TLogCheckThread>(Queue, *dmData->RbnLogCache);
    return true;
}

void TBandMapWindows::QueueWorkedCheck(const QString &call, const QString &band, const QString &mode)
{
    if (StartThread())
        Queue.Push(call, band, mode);
}

void TBandMapWindows::QueueMemberCheck(const QString &call, const QString &date)
{
    if (StartThread())
        Queue.PushMember(call, date);
}

std::vector<TfrmBandMapGfx *> TBandMapWindows::OpenWindows() const
{
    std::vector<TfrmBandMapGfx *> list;
    // A QPointer turns null when its window is deleted, so dead entries are skipped. The result is
    // a copy, which lets callers loop over it while closing windows alters Windows.
    for (const QPointer<TfrmBandMapGfx> &w : Windows)
        if (w)
            list.push_back(w.data());
    return list;
}

TfrmBandMapGfx *TBandMapWindows::FindWindow(const TBandMapChoice &choice) const
{
    for (TfrmBandMapGfx *w : OpenWindows())
        if (SameChoice(w->Instance.Choice, choice))
            return w;
    return nullptr;
}

void TBandMapWindows::FillChoiceMenu(QMenu *menu, const std::function<void(QAction *item)> &onClick,
                                     const TBandMapChoice *current)
{
    menu->clear();
    auto add = [&](const TBandMapChoice &choice, const QString &caption) {
        QString text = caption;
        const bool open = FindWindow(choice) != nullptr;
        bool checked = false;
        if (open) {
            // Without a current choice all open ones are ticked. With one, it alone is ticked, and
            // the others that are open get the suffix.
            if (!current)
                checked = true;
            else if (SameChoice(choice, *current))
                checked = true;
            else
                text += QStringLiteral(" (open)");
        }
        QAction *item = menu->addAction(text);
        item->setToolTip(ChoiceKey(choice));
        if (checked) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        // onClick is captured by copy, since the click comes long after this function has
        // returned. The menu as context ends the connection when it is destroyed.
        if (onClick)
            QObject::connect(item, &QAction::triggered, menu, [onClick, item] { onClick(item); });
    };
    add(AutoChoice(), QStringLiteral("Auto (follow VFO)"));
    menu->addSeparator();
    for (const QString &band : EnabledBandNames())
        add(BandChoice(band), BandDisplayName(band));
}

void TBandMapWindows::Changed()
{
    // While windows are closed in bulk, saving here would overwrite the full list with an ever
    // shorter one.
    if (Closing)
        return;
    SaveOpenWindows();
    if (OnChange)
        OnChange(this);
}

TfrmBandMapGfx *TBandMapWindows::Open(const TBandMapChoice &choice, const QString &requestedKey)
{
    if (TfrmBandMapGfx *w = FindWindow(choice)) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    TfrmBandMapGfx *w = TfrmBandMapGfx::CreateForChoice(choice);
    // Must be set before Changed below, which already writes this key into the saved list.
    w->RequestedKey = requestedKey;
    Windows.emplace_back(w);
    w->show();
    Changed();
    return w;
}

TfrmBandMapGfx *TBandMapWindows::OpenBandMap(const TBandMapChoice &choice)
{
    return Open(choice, QString());
}

void TBandMapWindows::WindowClosed(TfrmBandMapGfx *window)
{
    // Entries whose window is already gone are swept out in the same pass.
    std::erase_if(Windows, [window](const QPointer<TfrmBandMapGfx> &w) { return !w || w == window; });
    Changed();
}

void TBandMapWindows::SetRigFreq(const QString &band, double freqKHz, const QString &mode)
{
    RigBand = band;
    RigFreqKHz = freqKHz;
    RigMode = mode;
    for (TfrmBandMapGfx *w : OpenWindows())
        w->SetRigFreq(band, freqKHz, mode);
}

void TBandMapWindows::ReloadSettings()
{
    for (TfrmBandMapGfx *w : OpenWindows())
        w->LoadSettings();
}

void TBandMapWindows::BringAllToFront()
{
    for (TfrmBandMapGfx *w : OpenWindows())
        if (w->isVisible())
            w->raise();
}

void TBandMapWindows::SaveOpenWindows()
{
    if (!dmData || dmData->LogDatabase.isEmpty())
        return;
    QStringList keys;
    // A window standing in for a disabled band is saved under the band's own key, so the band
    // returns once it is enabled again.
    for (TfrmBandMapGfx *w : OpenWindows())
        keys << (w->RequestedKey.isEmpty() ? ChoiceKey(w->Instance.Choice) : w->RequestedKey);
    BandMapSettings.WriteOpenList(keys);
}

void TBandMapWindows::RestoreOpenWindows()
{
    BandMapSettings.MigrateOldSettings(ConfigIni && ConfigIni->IsLocalSection(QStringLiteral("WindowSize")));
    const QStringList enabled = EnabledBandNames();
    // The list is read once before the loop. Opening a window saves the partial list each time,
    // which therefore does not shorten this run.
    for (const QString &key : BandMapSettings.ReadOpenList()) {
        TBandMapChoice choice, resolved;
        if (!ParseBandMapChoice(key, choice))
            continue;
        if (ResolveChoice(choice, enabled, resolved)) {
            OpenBandMap(choice);
            continue;
        }
        // A disabled band is shown by the Auto window, reused when one is open. If it has to be
        // created, it gets the band's key as its requested key.
        TfrmBandMapGfx *w = FindWindow(AutoChoice());
        if (!w)
            w = Open(AutoChoice(), key);
        w->StatusPanels[1]->setText(BandDisplayName(choice.Band)
                                    + QStringLiteral(" is disabled in Preferences > Bands, following the VFO instead"));
    }
    SaveOpenWindows();
}

void TBandMapWindows::CloseAll()
{
    // Clears Closing on each way out of the function, also when a close throws.
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{Closing};
    Closing = true;
    // Saved while all windows are still open, so the next start can restore them; the closes below
    // then save nothing.
    SaveOpenWindows();
    Queue.Clear();
    const std::vector<TfrmBandMapGfx *> open = OpenWindows();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->close();
}

void TBandMapWindows::Shutdown()
{
    Closing = true;
    if (Thread) {
        Thread->Terminate();
        // The thread works on Queue, so it has to be finished before the queue and the windows are
        // taken down.
        Thread->wait();
        Thread.reset();
    }
    const std::vector<TfrmBandMapGfx *> open = OpenWindows();
    // Emptied before the deletes, so anything a dying window calls here finds no windows left. A
    // second Shutdown, such as the one from the destructor, then has nothing to delete.
    Windows.clear();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        delete *it;
    Queue.Clear();
    Closing = false;
}
