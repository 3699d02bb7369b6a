// The band map's menu, its filter indicator, double-click and Esc.
#include "spots/frmBandMapGfx.h"
#include "ui_frmBandMapGfx.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "spots/BandMapWindows.h"
#include "spots/frmBandMapGfxFilter.h"
#include "data/HelpPage.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace {

QString S(const char *text)
{
    // The literals include characters beyond ASCII, such as the arrow on the menu button, so they
    // are decoded as UTF-8.
    return QString::fromUtf8(text);
}

// Stops standard exceptions here because Qt does not support throwing out of a slot or event
// handler. Exceptions not derived from std::exception still pass through.
template <typename F>
void Guarded(F work)
{
    try {
        work();
    } catch (const std::exception &) {
        // A menu action that fails leaves the window as it was.
    }
}

} // namespace

// Needs ui set up and btnMenu assigned beforehand, since the actions come from the one and the
// last connection uses the other. The two submenus stay empty until btnMenuClick fills them.
void TfrmBandMapGfx::SetupMenu()
{
    pumMarkCq = ui->pumMarkCq;
    pumGotoCq = ui->pumGotoCq;
    pumClearCq = ui->pumClearCq;
    pumFilter = ui->pumFilter;
    pumClearMap = ui->pumClearMap;
    pumHelp = ui->pumHelp;
    popMenu = new QMenu(this);
    popMenu->setObjectName(S("popMenu"));
    popMenu->addAction(pumMarkCq);
    popMenu->addAction(pumGotoCq);
    popMenu->addAction(pumClearCq);
    pumBand = popMenu->addMenu(S("Band"));
    pumBand->setObjectName(S("pumBand"));
    pumOpenMap = popMenu->addMenu(S("Open another band map"));
    pumOpenMap->setObjectName(S("pumOpenMap"));
    popMenu->addSeparator();
    popMenu->addAction(pumFilter);
    popMenu->addAction(pumClearMap);
    popMenu->addSeparator();
    popMenu->addAction(pumHelp);
    connect(pumMarkCq, &QAction::triggered, this, [this] { Guarded([this] { pumMarkCqClick(); }); });
    connect(pumGotoCq, &QAction::triggered, this, [this] { Guarded([this] { pumGotoCqClick(); }); });
    connect(pumClearCq, &QAction::triggered, this, [this] { Guarded([this] { pumClearCqClick(); }); });
    connect(pumFilter, &QAction::triggered, this, [this] { Guarded([this] { pumFilterClick(); }); });
    connect(pumClearMap, &QAction::triggered, this, [this] { Guarded([this] { pumClearMapClick(); }); });
    connect(pumHelp, &QAction::triggered, this, [this] { Guarded([this] { pumHelpClick(); }); });
    connect(btnMenu, &QPushButton::clicked, this, [this] { Guarded([this] { btnMenuClick(); }); });
}

void TfrmBandMapGfx::Unfocus()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

// Renews enabled states, texts and both submenus from the current state before the menu opens;
// with popUp false it does only that. A CQ frequency of 14025.5 adds " (14025.50 kHz)" to both CQ
// items.
void TfrmBandMapGfx::btnMenuClick(bool popUp)
{
    pumMarkCq->setEnabled(RigFreqKHz > 0);
    const bool cq = CqFreqKHz > 0;
    pumGotoCq->setEnabled(cq);
    pumClearCq->setEnabled(cq);
    const QString freq = cq ? S(" (") + QString::number(CqFreqKHz, 'f', 2) + S(" kHz)") : QString();
    pumGotoCq->setText(S("Go back to my CQ frequency") + freq);
    pumClearCq->setText(S("Forget my CQ frequency") + freq);
    const TBandMapChoice own = Instance.Choice;
    BandMapWindows.FillChoiceMenu(pumBand, [this](QAction *item) { Guarded([&] { pumBandChoiceClick(item); }); },
                                  &own);
    BandMapWindows.FillChoiceMenu(pumOpenMap,
                                  [this](QAction *item) { Guarded([&] { pumOpenMapChoiceClick(item); }); });
    Unfocus();
    if (popUp)
        popMenu->popup(btnMenu->mapToGlobal(btnMenu->rect().bottomLeft()));
}

void TfrmBandMapGfx::pumMarkCqClick()
{
    if (RigFreqKHz <= 0) {
        StatusPanels[0]->setText(S("No radio frequency to mark"));
        return;
    }
    // The mode is kept with the frequency so that pumGotoCqClick can restore both. A CqFreqKHz of
    // 0 means that nothing is marked.
    CqFreqKHz = RigFreqKHz;
    CqMode = RigMode;
    Repaint();
}

void TfrmBandMapGfx::pumGotoCqClick()
{
    if (CqFreqKHz <= 0)
        return;
    // Both hooks are tested first because calling an empty std::function throws. Twelve
    // significant digits keep 14025.55 whole, where the default six would leave one decimal.
    if (RigFreqMHz && SetModeFreq && RigFreqMHz() > 0)
        SetModeFreq(CqMode, QString::number(CqFreqKHz, 'g', 12));
    else
        StatusPanels[0]->setText(S("No radio connected"));
}

void TfrmBandMapGfx::pumClearCqClick()
{
    CqFreqKHz = 0;
    Repaint();
}

void TfrmBandMapGfx::pumBandChoiceClick(QAction *item)
{
    TBandMapChoice choice;
    if (!item || !ParseBandMapChoice(item->toolTip(), choice) || SameChoice(choice, Instance.Choice))
        return;
    // A choice that already has a window is brought to the front there, so this window does not
    // become a second one for it.
    if (TfrmBandMapGfx *other = BandMapWindows.FindWindow(choice)) {
        other->show();
        other->raise();
        other->activateWindow();
        return;
    }
    SwitchChoice(choice);
}

void TfrmBandMapGfx::SwitchChoice(const TBandMapChoice &choice)
{
    // Saving must come before Instance.Choice changes: the placement section is derived from the
    // choice, so afterwards the old window's placement would land under the new one.
    SaveInstance();
    if (dmUtils)
        dmUtils->StoreWindowPlacementToSection(this, ChoiceSection(Instance.Choice));
    Instance.Choice = choice;
    setObjectName(ChoiceWindowName(choice));
    RequestedKey.clear();
    CenterKHz = 0;
    Pinned = false;
    CaptionBand = QString(QChar(0)); // renews the caption
    LoadSettings();
    // A map that follows the rig starts at the rig's frequency, if known. This comes after the
    // reset and LoadSettings, so neither overrides it, and before EnsureCenter.
    if (choice.Auto && RigFreqKHz > 0)
        CenterKHz = RigFreqKHz;
    EnsureCenter();
    SaveInstance();
    BandMapWindows.SaveOpenWindows();
    if (BandMapWindows.OnChange)
        BandMapWindows.OnChange(&BandMapWindows);
    Repaint();
}

void TfrmBandMapGfx::pumOpenMapChoiceClick(QAction *item)
{
    TBandMapChoice choice;
    if (item && ParseBandMapChoice(item->toolTip(), choice))
        BandMapWindows.OpenBandMap(choice);
}

QString TfrmBandMapGfx::GlobalFilterText()
{
    const auto text = [](const char *key, const QString &def) {
        return ConfigIni ? ConfigIni->ReadString(S("BandMapFilter"), S(key), def) : def;
    };
    const auto flag = [](const char *key) { return ConfigIni && ConfigIni->ReadBool(S("BandMapFilter"), S(key), false); };
    // The date rule wins when both flags are set. Without ConfigIni both flags read false, and the
    // text says that worked stations are shown.
    if (flag("NoWkdDate"))
        return S("worked after ") + text("LastDate", QString()) + S(" ") + text("LastTime", QString()) + S(" hidden");
    if (flag("NoWkdHour"))
        return S("worked in last ") + text("LastHours", S("48")) + S(" h hidden");
    return S("worked stations shown");
}

// Returns the stored continent list when at least one of the seven is absent, and an empty string
// when there is no limit. The added commas let the last entry match too: "EU,NA" becomes "EU,NA,",
// which lacks "AF,", so "EU,NA" is returned.
QString TfrmBandMapGfx::RbnContinentsText()
{
    const QString all = S("AF,AN,AS,EU,NA,SA,OC");
    const QString t = ConfigIni ? ConfigIni->ReadString(S("RBNFilter"), S("SrcCont"), all) : all;
    for (const QString &continent : all.split(QLatin1Char(',')))
        if (!(t + S(",")).contains(continent + S(",")))
            return t;
    return QString();
}

void TfrmBandMapGfx::pumFilterClick()
{
    Unfocus();
    TBandMapInstance copy = Instance;
    // The dialog works on a copy, and LoadSettings runs only after the accepted values are saved.
    if (TfrmBandMapGfxFilter::Edit(this, copy, GlobalFilterText(), RbnContinentsText())) {
        Instance = copy;
        SaveInstance();
        LoadSettings();
    }
}

void TfrmBandMapGfx::pumClearMapClick()
{
    // The CQ mark is held outside Store and therefore stays.
    Store.Clear();
    Repaint();
}

void TfrmBandMapGfx::pumHelpClick()
{
    if (dmUtils && dmData)
        OpenHelpPage(S("h21.html#bh19g"));
}

void TfrmBandMapGfx::UpdateFilterIndicator()
{
    // Looks at the rule in Store, not the one in Instance, so a global rule that hides worked
    // stations also counts as an active filter.
    const bool on = OnlyActiveBand || OnlyCurrMode || Store.OnlyLoTW || Store.OnlyEQsl || Store.QsoRule != 0;
    static const char *const rules[] = {"QSO: global", "QSO: own", "QSO: all"};
    // Instance.QsoRule says where the rule comes from, while Store.QsoRule says whether hours (1)
    // or a date (2) apply. A map on the global rule with 48 hours and LoTW reads "QSO: global 48 h
    // | LoTW". The clamp keeps an out-of-range setting from indexing past the array.
    QString text = S(rules[std::clamp(Instance.QsoRule, 0, 2)]);
    if (Store.QsoRule == 1)
        text += S(" ") + QString::number(Store.LastHours) + S(" h");
    else if (Store.QsoRule == 2)
        text += S(" since ") + Store.SinceDate;
    if (Store.OnlyLoTW)
        text += S(" | LoTW");
    if (Store.OnlyEQsl)
        text += S(" | eQSL");
    if (OnlyCurrMode)
        text += S(" | mode");
    if (OnlyActiveBand)
        text += S(" | band");
    StatusPanels[1]->setText(text);
    btnMenu->setText(on ? S("M* ▼") : S("M ▼"));
    pumFilter->setText(on ? S("Filter settings... (filter is on)") : S("Filter settings..."));
}

int TfrmBandMapGfx::HitTest(const QPoint &pos) const
{
    for (int i = int(Hits.size()) - 1; i >= 0; --i) {
        // QRect::right() is left + width - 1, hence the extra 1. A label at x 10 with width 20 is
        // hit from x 8 to 31.
        const QRect &r = Hits[size_t(i)].Rect;
        // Grown by 2 pixels; right and bottom are outside.
        const int left = r.left() - 2, top = r.top() - 2, right = r.right() + 1 + 2, bottom = r.bottom() + 1 + 2;
        if (pos.x() >= left && pos.x() < right && pos.y() >= top && pos.y() < bottom)
            return i;
    }
    return -1;
}

void TfrmBandMapGfx::PlotDblClick()
{
    if (const int hit = HitTest(LastMouse); hit >= 0) {
        // Copied, so the values stay valid even if the call leads to Hits being rebuilt.
        const TSpotHit h = Hits[size_t(hit)];
        if (NewQSOFromSpot)
            NewQSOFromSpot(h.Call, QString::number(h.FreqKHz, 'g', 12), h.Mode, false);
        return;
    }
    // Reached only when no label was hit, so a label over the CQ line takes precedence. A mark at
    // y 200 responds from 196 to 204.
    if (CqFreqKHz > 0 && std::abs(LastMouse.y() - FreqToY(CqFreqKHz, ViewStartKHz, PixelsPerKHz, TopMargin)) <= 4)
        pumGotoCqClick();
}

void TfrmBandMapGfx::keyReleaseEvent(QKeyEvent *event)
{
    // Esc is consumed even when no FocusCallField is set; other keys go on to QWidget.
    if (event->key() == Qt::Key_Escape) {
        Guarded([] {
            if (FocusCallField)
                FocusCallField();
        });
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}
