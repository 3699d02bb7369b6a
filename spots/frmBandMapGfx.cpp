/*
 * Draws the current spots as labels beside a vertical frequency scale, with frequency rising
 * downwards, together with band edges, the CQ frequency and the rig's position. A 500 ms timer
 * refreshes the spot store and asks for a repaint when something has changed. Each paint works out
 * the view start, the pixels per kHz and the label rectangles anew, and the mouse handlers then
 * use these same values. The centre follows the rig until the user drags the view, which pins it.
 * Settings are read at the first show and the window's own state is written back when it closes.
 */
#include "spots/frmBandMapGfx.h"
#include "ui_frmBandMapGfx.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "spots/BandMapWindows.h"
#include "spots/RbnLogCache.h"
#include "spots/colorMemo.h"
#include "platform/ui/ElidedLabel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The drawing area; all painting and mouse input go to the window.
class TPlotBox : public QWidget
{
public:
    TPlotBox(TfrmBandMapGfx *owner, QWidget *parent) : QWidget(parent), Owner(owner)
    {
        setObjectName(S("Plot"));
        // Without tracking, Qt sends move events only while a button is held, which is all that
        // dragging needs.
        setMouseTracking(false);
        setMinimumSize(80, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Exceptions must not travel through Qt's event dispatch, so they end here.
        try {
            Owner->PlotPaint(painter);
        } catch (const std::exception &) {
            // A failed paint leaves the background; the next poll tries again.
        }
    }
    void mousePressEvent(QMouseEvent *event) override { Guard([&] { Owner->PlotMouseDown(event); }); }
    void mouseMoveEvent(QMouseEvent *event) override { Guard([&] { Owner->PlotMouseMove(event); }); }
    void mouseReleaseEvent(QMouseEvent *event) override { Guard([&] { Owner->PlotMouseUp(event); }); }
    void mouseDoubleClickEvent(QMouseEvent *) override { Guard([&] { Owner->PlotDblClick(); }); }
    void wheelEvent(QWheelEvent *event) override
    {
        Guard([&] { Owner->PlotWheel(event); });
        // Accepted even when the work failed, so the wheel never goes on to a parent widget.
        event->accept();
    }

private:
    template <typename F>
    static void Guard(F work)
    {
        try {
            work();
        } catch (const std::exception &) {
            // Mouse input that fails changes nothing.
        }
    }
    TfrmBandMapGfx *Owner;
};

QColor RigMarkColor(bool dark)
{
    return dark ? QColor(80, 80, 255) : QColor(0, 0, 208);
}

QColor CqMarkColor(bool dark)
{
    return dark ? QColor(96, 255, 96) : QColor(16, 127, 16);
}

// Converts to RGB first, since a palette colour may be held in another colour model.
TColor ToTColor(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return ColorFromRgb(rgb.red(), rgb.green(), rgb.blue());
}

double ParseQsoFreqMHz(QString text)
{
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

} // namespace

TfrmBandMapGfx::TfrmBandMapGfx() : QWidget(nullptr, Qt::Window), ui(std::make_unique<Ui::TfrmBandMapGfx>())
{
    ui->setupUi(this);
    // Closing destroys the window, so a pointer to it must not be used afterwards; closeEvent
    // reports the closing to BandMapWindows for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    sbStatus = ui->sbStatus;
    btnMenu = ui->btnMenu;
    cmbSpan = ui->cmbSpan;
    for (QLabel *&panel : StatusPanels) {
        panel = new TElidedLabel(sbStatus);
        sbStatus->addWidget(panel, 1);
    }
    for (int span : SpanTable)
        cmbSpan->addItem(QString::number(span) + S(" kHz"));
    cmbSpan->setCurrentIndex(SpanIndex);
    // The activated signal comes only from a choice by the user. The setCurrentIndex calls in
    // SetSpanIndex and LoadSettings therefore do not lead back in here.
    connect(cmbSpan, &QComboBox::activated, this, [this](int index) {
        try {
            SetSpanIndex(index);
        } catch (const std::exception &) {
        }
    });
    Plot = new TPlotBox(this, ui->pnlPlot);
    ui->pnlPlot->layout()->addWidget(Plot);
    tmrPoll.setInterval(500);
    connect(&tmrPoll, &QTimer::timeout, this, [this] {
        try {
            Poll();
        } catch (const std::exception &) {
            // The next poll tries again.
        }
    });
    SetupMenu();
    // The store asks this window about worked stations through the callback, which may answer "not
    // hidden" for now while a look-up is queued.
    Store.OnWorkedCheck = [this](const QString &call, const QString &band, const QString &mode, const QString &date,
                                 const QString &time) { return IsWorkedHidden(call, band, mode, date, time); };
}

TfrmBandMapGfx::~TfrmBandMapGfx() = default;

// Only the choice is set here; the rest of Instance is read for that choice at the first show. The
// window has no parent and deletes itself on closing.
TfrmBandMapGfx *TfrmBandMapGfx::CreateForChoice(const TBandMapChoice &choice)
{
    auto *window = new TfrmBandMapGfx();
    window->Instance = TBandMapInstance{};
    window->Instance.Choice = choice;
    window->setObjectName(ChoiceWindowName(choice));
    window->setWindowTitle(BandMapCaption(choice, QString()));
    return window;
}

void TfrmBandMapGfx::showEvent(QShowEvent *event)
{
    // Show events also arrive when a minimised window returns. Placement, settings and timer start
    // belong to the first one only, or the user's view would be reset.
    if (!Placed) {
        Placed = true;
        try {
            if (dmUtils)
                dmUtils->RestoreWindowPlacementFromSection(this, ChoiceSection(Instance.Choice), true);
        } catch (const std::exception &) {
            // A placement that cannot be read leaves the window where it is.
        }
        // A separate try block, so a placement that fails does not keep the settings from loading.
        // EnsureCenter comes last because it needs both the stored centre and the rig frequency.
        try {
            LoadSettings();
            Pinned = false;
            // A rig frequency handed in before the first show is kept; otherwise the QSO window is
            // asked.
            if (RigFreqKHz <= 0)
                ReadRigFromQsoWindow();
            EnsureCenter();
        } catch (const std::exception &) {
            // The window shows with its defaults.
        }
        tmrPoll.start();
        Repaint();
    }
    QWidget::showEvent(event);
}

void TfrmBandMapGfx::closeEvent(QCloseEvent *event)
{
    // The timer stops first, so no poll runs on a window being closed.
    tmrPoll.stop();
    try {
        if (dmUtils)
            dmUtils->StoreWindowPlacementToSection(this, ChoiceSection(Instance.Choice));
        SaveInstance();
    } catch (const std::exception &) {
        // The window closes even when its settings cannot be stored.
    }
    // Called while the object is still whole; Qt deletes it only after the close has been
    // accepted.
    BandMapWindows.WindowClosed(this);
    QWidget::closeEvent(event);
}

void TfrmBandMapGfx::SaveInstance()
{
    // Nothing is written while no log is open.
    if (!dmData || dmData->LogDatabase.isEmpty())
        return;
    // Span and centre change in their own fields as the user works, so they are copied into
    // Instance just before it is written.
    Instance.SpanKHz = SpanKHz;
    Instance.CenterKHz = CenterKHz;
    BandMapSettings.WriteInstance(Instance);
}

void TfrmBandMapGfx::LoadSettings()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // The three readers fall back to the given default when there is no settings store, so the
    // window also works without one.
    const auto readInt = [](const char *section, const char *key, int def) {
        return ConfigIni ? ConfigIni->ReadInteger(S(section), S(key), def) : def;
    };
    const auto readBool = [](const char *section, const char *key, bool def) {
        return ConfigIni ? ConfigIni->ReadBool(S(section), S(key), def) : def;
    };
    const auto readString = [](const char *section, const char *key, const QString &def) {
        return ConfigIni ? ConfigIni->ReadString(S(section), S(key), def) : def;
    };
    // The settings hold minutes and the store wants seconds: the default 5 becomes 300.
    Store.FirstAgingSec = readInt("BandMap", "FirstAging", 5) * 60;
    Store.SecondAgingSec = readInt("BandMap", "SecondAging", 8) * 60;
    SpotStore.MaxAgeSec = readInt("BandMap", "Disep", 12) * 60;

    Instance = BandMapSettings.ReadInstance(Instance.Choice, 20);
    // Applies only to a window that follows the rig. One with a fixed band filters by that band,
    // and this switch could only empty it.
    OnlyActiveBand = Instance.Choice.Auto && readBool("BandMap", "OnlyActiveBand", false);
    ShowMembership = readBool("BandMap", "ShowMembership", false);
    Store.Band = Instance.Choice.Auto ? QString() : Instance.Choice.Band;
    OnlyCurrMode = Instance.OnlyCurrMode;

    // The store's rule is 0 for none, 1 for the last hours and 2 for since a date and time. An
    // instance rule of 0 takes over the text map's filter, 1 uses the instance's own values, and
    // other numbers leave the rule off. If both text map flags are set, the date wins because it
    // is read second.
    Store.QsoRule = 0;
    if (Instance.QsoRule == 0) {
        if (readBool("BandMapFilter", "NoWkdHour", false))
            Store.QsoRule = 1;
        if (readBool("BandMapFilter", "NoWkdDate", false))
            Store.QsoRule = 2;
        Store.LastHours = readInt("BandMapFilter", "LastHours", 48);
        Store.SinceDate = readString("BandMapFilter", "LastDate", QString());
        Store.SinceTime = readString("BandMapFilter", "LastTime", QString());
    } else if (Instance.QsoRule == 1) {
        Store.QsoRule = Instance.UseLastHours ? 1 : 2;
        Store.LastHours = Instance.LastHours;
        Store.SinceDate = Instance.SinceDate;
        Store.SinceTime = Instance.SinceTime;
    }
    Store.OnlyLoTW = Instance.OnlyLoTW;
    Store.OnlyEQsl = Instance.OnlyEQSL;
    UpdateFilterIndicator();

    // The span is taken back from the table by index, so SpanKHz, SpanIndex and the combo box
    // agree whatever number was stored.
    SpanIndex = SpanIndexOf(Instance.SpanKHz);
    SpanKHz = SpanTable[size_t(SpanIndex)];
    cmbSpan->setCurrentIndex(SpanIndex);

    QString fontName = readString("BandMap", "BandFont_win", S("Courier New"));
    // The font is tested against the installed families, as Qt would otherwise silently substitute
    // one that may not be fixed-width.
    if (!QFontDatabase::families().contains(fontName))
        fontName = S("Courier New");
    if (!QFontDatabase::families().contains(fontName))
        fontName = S("Monospace"); // the coloured memo's fallback
    QFont font(fontName, readInt("BandMap", "FontSize_win", 8));
    Plot->setFont(font);

    // A stored centre outside a fixed window's band would show an empty
    // view; the band's middle is taken instead, as on a first opening.
    if (CenterKHz <= 0 && Instance.CenterKHz > 0) {
        const TBandEdges edges = IsFixed() && dmUtils ? BandLimitsOf(Instance.Choice.Band, dmUtils->BandLimitsSnapshot())
                                                      : TBandEdges{};
        // Runs only while no centre is set, so loading settings again does not move a view in use.
        // The stored centre is also passed where EnsureCenter gives the rig frequency.
        CenterKHz = InitialCenter(IsFixed(), edges, Instance.CenterKHz, Instance.CenterKHz);
    }
    UpdateCaption();
    Repaint();
}

// A frequency of 0 or less means the caller has no rig, and the QSO window's fields are used
// instead.
void TfrmBandMapGfx::SetRigFreq(const QString &band, double freqKHz, const QString &mode)
{
    if (freqKHz > 0)
        SetRig(band, freqKHz, mode, false);
    else
        ReadRigFromQsoWindow();
}

void TfrmBandMapGfx::SetRig(const QString &band, double freqKHz, const QString &mode, bool fromQsoWindow)
{
    // Polling brings the same values again and again; returning here avoids a repaint each time.
    // The source counts as a change too, since Poll decides by it whether to keep reading the QSO
    // window.
    if (freqKHz == RigFreqKHz && band == RigBand && mode == RigMode && fromQsoWindow == RigFromQsoWindow)
        return;
    // A fixed window ignores the rig for centring while it is on another band, but still records
    // the values below.
    if (freqKHz > 0 && (Instance.Choice.Auto || band == Instance.Choice.Band)) {
        // Must run before the Rig fields are overwritten, because the band test compares the new
        // band with the old one. The view moves to the rig when it has no centre yet, when the
        // band changes or when RigMoveJumps says so, and moving it releases a pin set by dragging.
        const bool jump = RigMoveJumps(freqKHz, CenterKHz, SpanKHz, Pinned, PixelsPerKHz, ViewStartKHz);
        if (CenterKHz <= 0 || band != RigBand || jump) {
            CenterKHz = freqKHz;
            Pinned = false;
        }
    }
    RigFreqKHz = freqKHz;
    RigBand = band;
    RigMode = mode;
    RigFromQsoWindow = fromQsoWindow;
    UpdateCaption();
    Repaint();
}

void TfrmBandMapGfx::ReadRigFromQsoWindow()
{
    // The field holds MHz: "14.074" becomes 14074 kHz. Without a usable value the rig is cleared,
    // band and mode included.
    const double mhz = QsoFreqText ? ParseQsoFreqMHz(QsoFreqText()) : 0;
    if (mhz * 1000 <= 0) {
        SetRig(QString(), 0, QString(), true);
        return;
    }
    // Fixed notation with six decimals gives the band look-up plain digits down to 1 Hz, never an
    // exponent.
    const QString text = QString::number(mhz, 'f', 6);
    SetRig(dmUtils ? dmUtils->BandFromFreq(text) : QString(), mhz * 1000, QsoModeText ? QsoModeText() : QString(),
           true);
}

TBandEdges TfrmBandMapGfx::ViewBand() const
{
    if (!dmUtils)
        return {};
    const TBandLimits limits = dmUtils->BandLimitsSnapshot();
    if (IsFixed())
        return BandLimitsOf(Instance.Choice.Band, limits);
    // A window that follows the rig uses the rig's band, or the band around the view centre when
    // there is no rig. A result without Found means no edges are drawn.
    return BandLimitsOfFreq(RigFreqKHz > 0 ? RigFreqKHz : CenterKHz, limits);
}

void TfrmBandMapGfx::EnsureCenter()
{
    // An existing centre is never replaced here, so the call at each paint costs nothing and does
    // not disturb a dragged view.
    if (CenterKHz > 0)
        return;
    const TBandEdges edges =
        IsFixed() && dmUtils ? BandLimitsOf(Instance.Choice.Band, dmUtils->BandLimitsSnapshot()) : TBandEdges{};
    CenterKHz = InitialCenter(IsFixed(), edges, Instance.CenterKHz, RigFreqKHz);
}

void TfrmBandMapGfx::SetSpanIndex(int index)
{
    // Clamping lets PlotWheel step past either end of the table; the next test then finds no
    // change and stops.
    index = std::clamp(index, 0, int(SpanTable.size()) - 1);
    if (index == SpanIndex)
        return;
    SpanIndex = index;
    SpanKHz = SpanTable[size_t(index)];
    cmbSpan->setCurrentIndex(index);
    // A new span is laid around the rig, unless the user has dragged the view or the rig is on a
    // band this window does not show.
    if (RigFreqKHz > 0 && !Pinned && (Instance.Choice.Auto || RigBand == Instance.Choice.Band))
        CenterKHz = RigFreqKHz;
    SaveInstance();
    Repaint();
    Unfocus();
}

void TfrmBandMapGfx::UpdateCaption()
{
    const QString shown = Instance.Choice.Auto ? RigBand : Instance.Choice.Band;
    // Skips the title change when the band is the same, as this is called for each rig update,
    // small tuning steps included.
    if (!windowTitle().isEmpty() && shown == CaptionBand)
        return;
    CaptionBand = shown;
    setWindowTitle(BandMapCaption(Instance.Choice, CaptionBand));
}

void TfrmBandMapGfx::Repaint()
{
    // The flag makes the next Poll ask for one more update, in addition to the one requested here.
    NeedsRepaint = true;
    if (Plot)
        Plot->update();
}

bool TfrmBandMapGfx::IsWorkedHidden(const QString &call, const QString &band, const QString &mode,
                                    const QString &date, const QString &time) const
{
    if (!dmData || !dmData->RbnLogCache)
        return false;
    bool worked = false;
    // Peek answers from the cache alone, so painting and refreshing never wait for the log. On a
    // miss the check is queued and the spot counts as not worked, so it stays visible until a
    // later refresh finds the answer.
    if (dmData->RbnLogCache->PeekWorkedWith(call, band, mode, date, time, worked))
        return worked;
    BandMapWindows.QueueWorkedCheck(call, band, mode);
    return false;
}

QString TfrmBandMapGfx::MemberText(const QString &call, const QString &date) const
{
    if (!dmData || !dmData->RbnLogCache)
        return QString();
    QString text;
    // Same scheme as the worked check: a miss shows no text for now. When the answer raises the
    // cache's version, Poll notices and repaints.
    if (dmData->RbnLogCache->PeekMember(call, date, text))
        return text;
    BandMapWindows.QueueMemberCheck(call, date);
    return QString();
}

void TfrmBandMapGfx::Poll()
{
    // The QSO window is read only while it is the source or no frequency is known. A frequency
    // given through SetRigFreq is not overwritten.
    if (RigFreqKHz <= 0 || RigFromQsoWindow)
        ReadRigFromQsoWindow();
    const QDateTime nowUtc = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
    // The store gets two clocks: local time as a day number and the UTC date and time. A true
    // result means the drawing is out of date.
    if (Store.Refresh(DateTimeToDays(QDateTime::currentDateTime()), nowUtc))
        NeedsRepaint = true;
    // MemberVersion is the cache version at the last paint, so a difference means new member texts
    // may have arrived.
    if (ShowMembership && dmData && dmData->RbnLogCache && dmData->RbnLogCache->Version() != MemberVersion)
        NeedsRepaint = true;
    if (NeedsRepaint) {
        NeedsRepaint = false;
        Plot->update();
    }
}

// ---- Painting ----

void TfrmBandMapGfx::PlotPaint(QPainter &p)
{
    const QPalette pal = palette();
    const QColor window = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::Text);
    const QColor face = pal.color(QPalette::Button);
    p.setFont(Plot->font());
    const QFontMetrics fm(Plot->font());
    // Row height, margin and scale width all derive from the font, so a larger font changes the
    // whole layout at the next paint.
    RowHeight = fm.height() + 2;
    TopMargin = RowHeight / 2 + 2;
    PlotHeight = Plot->height() - 2 * TopMargin;
    ScaleWidth = fm.horizontalAdvance(S("88888.8")) + 14;
    p.fillRect(Plot->rect(), window);
    // Cleared before the early return below, so a plot too small to draw leaves no old labels to
    // be hit.
    Hits.clear();
    if (PlotHeight <= 19 || SpanKHz <= 0)
        return;
    EnsureCenter();
    if (CenterKHz > 0)
        ViewStartKHz = CenterKHz - SpanKHz / 2.0;
    // The clamp shifts only the start of the view, not CenterKHz. It comes before all drawing,
    // since each drawing method converts frequencies with this start.
    ViewStartKHz = ClampViewToBand(ViewStartKHz, SpanKHz, ViewBand());
    // With 400 usable pixels and a span of 20 kHz, one kHz takes 20 pixels.
    PixelsPerKHz = double(PlotHeight) / SpanKHz;
    // Measured again with the highest frequency in view, because "144300.0" needs more room than
    // the sample text above. The spots and marks start to the right of this width.
    ScaleWidth = fm.horizontalAdvance(QString::number(ViewStartKHz + SpanKHz, 'f', 1)) + 14;
    DrawBandEdges(p, window, text);
    DrawScale(p, window, text, face);
    DrawSpots(p, window, text);
    DrawCqMark(p);
    DrawRigMark(p, window, text);
}

void TfrmBandMapGfx::DrawBandEdges(QPainter &p, const QColor &window, const QColor &text)
{
    const TBandEdges edges = ViewBand();
    if (!edges.Found)
        return;
    const QColor shade = BlendColor(window, text, 12);
    const int x = ScaleWidth + 1, w = Plot->width() - x;
    // The lower edge lies nearer the top because frequency grows downwards. Everything above it
    // and everything below the upper edge is shaded as out of band.
    const int lo = FreqToY(edges.LoKHz, ViewStartKHz, PixelsPerKHz, TopMargin);
    const int hi = FreqToY(edges.HiKHz, ViewStartKHz, PixelsPerKHz, TopMargin);
    if (lo > 0)
        p.fillRect(x, 0, w, lo, shade);
    if (hi < Plot->height())
        p.fillRect(x, hi, w, Plot->height() - hi, shade);
}

void TfrmBandMapGfx::DrawScale(QPainter &p, const QColor &window, const QColor &text, const QColor &face)
{
    p.fillRect(0, 0, ScaleWidth, Plot->height(), face);
    const QFontMetrics fm(p.font());
    // The step is chosen from the room a label needs: the text height plus 6 pixels.
    const double step = MajorTickStep(PixelsPerKHz, fm.height() + 6);
    const double top = ViewStartKHz + SpanKHz;
    const double minor = step / 5;
    // Minor ticks divide each step by five and are left out when they would be closer than 4
    // pixels.
    if (minor * PixelsPerKHz >= 4) {
        p.setPen(BlendColor(text, window, 70));
        for (double f = std::ceil(ViewStartKHz / minor) * minor; f <= top + 1e-9; f += minor) {
            const int y = FreqToY(f, ViewStartKHz, PixelsPerKHz, TopMargin);
            p.drawLine(ScaleWidth - 5, y, ScaleWidth, y);
        }
    }
    const QColor major = BlendColor(text, window, 45);
    // Starts at the first multiple of the step inside the view: from 14063 with step 5,
    // ceil(2812.6) * 5 gives 14065. The small tolerance keeps a tick lying exactly on the upper
    // end from being lost to rounding.
    for (double f = std::ceil(ViewStartKHz / step) * step; f <= top + 1e-9; f += step) {
        const int y = FreqToY(f, ViewStartKHz, PixelsPerKHz, TopMargin);
        p.setPen(major);
        p.drawLine(ScaleWidth - 9, y, ScaleWidth, y);
        // One decimal appears only when the step is below 1 kHz, where whole numbers would repeat.
        const QString label = QString::number(f, 'f', step < 1 ? 1 : 0);
        p.setPen(text);
        const int w = fm.horizontalAdvance(label);
        p.drawText(QRect(ScaleWidth - 11 - w, y - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
    }
    p.setPen(major);
    p.drawLine(ScaleWidth, 0, ScaleWidth, Plot->height());
}

void TfrmBandMapGfx::DrawSpots(QPainter &p, const QColor &window, const QColor &text)
{
    const int x1 = ScaleWidth + 2, x2 = ScaleWidth + 12, x3 = ScaleWidth + 17;
    const QColor marker = BlendColor(text, window, 60);
    const QFontMetrics fm(p.font());
    const int half = RowHeight / 2;
    TLabelStack stack(RowHeight, TopMargin, PlotHeight);
    QString today;
    if (ShowMembership) {
        // The version is noted before the member texts are read, so an answer that arrives during
        // this paint still leads to another one.
        if (dmData && dmData->RbnLogCache)
            MemberVersion = dmData->RbnLogCache->Version();
        today = (dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc()).toString(S("yyyy-MM-dd"));
    }
    TDrawFilter filter;
    filter.FixedBand = IsFixed();
    filter.ChosenBand = Instance.Choice.Band;
    filter.OnlyActiveBand = OnlyActiveBand;
    filter.OnlyCurrMode = OnlyCurrMode;
    filter.RigBand = RigBand;
    filter.RigMode = RigMode;
    for (int i = 0; i < Store.Count(); ++i) {
        const TGfxSpot spot = Store.Item(i);
        // One kHz beyond each end is let through, so a spot just outside the view can still show
        // its label.
        if (spot.FreqKHz < ViewStartKHz - 1 || spot.FreqKHz > ViewStartKHz + SpanKHz + 1)
            continue;
        if (!PassesBandAndMode(filter, spot.Band, spot.Mode))
            continue;
        const int y = FreqToY(spot.FreqKHz, ViewStartKHz, PixelsPerKHz, TopMargin);
        int ly = y;
        // Place may move the label away from the spot's own y so that labels do not overlap. A
        // spot that finds no room is skipped completely, without marker or hit rectangle.
        if (!stack.Place(y, ly))
            continue;
        QString label = spot.Call;
        if (spot.Kind == 2)
            label += S("*");
        if (!spot.Info.isEmpty())
            label += S(" ") + spot.Info;
        if (ShowMembership) {
            const QString member = MemberText(spot.Call, today);
            if (!member.isEmpty())
                label += S(" (") + member + S(")");
        }
        // Right and bottom edges outside, so stacked labels touch without overlapping.
        const QRect rect(x3 - 2, ly - half, fm.horizontalAdvance(label) + 4, 2 * half);
        QColor background = window;
        const QColor spotBg = ResolveColor(TColor(spot.BgColor));
        // Filled only when the spot's colour differs from the window, so plain labels leave the
        // band shading visible beneath them.
        if (spotBg.rgb() != window.rgb()) {
            p.fillRect(rect, spotBg);
            background = spotBg;
        }
        p.fillRect(x1, y - 1, 5, 3, marker);
        p.setPen(QPen(marker, 1));
        // A label at its own height gets a straight line; a shifted one gets a slanted line back
        // to the true frequency.
        if (ly == y) {
            p.drawLine(x1 + 5, y, x3 - 3, y);
        } else {
            p.drawLine(x1 + 5, y, x2, y);
            p.drawLine(x2, y, x3 - 3, ly);
        }
        // The contrast is judged against the background really behind the label. The result is
        // then blended towards it by age, and classes above 2 use the last fade step.
        const QColor readable =
            ResolveColor(TcolorMemo::ContrastColor(TColor(spot.Color), ToTColor(background)));
        p.setPen(BlendColor(readable, background, AgeFade[std::min<size_t>(spot.AgeClass, 2)]));
        p.drawText(x3, ly - half + 1 + fm.ascent(), label);
        // Only labels that were drawn are recorded, with the frequency of the spot and not that of
        // the shifted label.
        Hits.push_back({rect, spot.Call, spot.Mode, spot.FreqKHz});
    }
    // The number of spots without room is shown as "+n" in the lower right corner, over a filled
    // patch so that it stays readable on top of labels.
    if (stack.Hidden > 0) {
        const QString more = S("+") + QString::number(stack.Hidden);
        const int w = fm.horizontalAdvance(more);
        const QRect r(Plot->width() - w - 4, Plot->height() - RowHeight - 2, w, fm.height());
        p.fillRect(r, window);
        p.setPen(BlendColor(text, window, 50));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, more);
    }
}

void TfrmBandMapGfx::DrawCqMark(QPainter &p)
{
    if (CqFreqKHz <= 0)
        return;
    const bool dark = dmUtils && dmUtils->IsDarkTheme();
    const QColor colour = CqMarkColor(dark);
    const QFontMetrics fm(p.font());
    const int y = FreqToY(CqFreqKHz, ViewStartKHz, PixelsPerKHz, TopMargin);
    const QString freq = QString::number(CqFreqKHz, 'f', 2);
    p.setPen(colour);
    // Outside the view the mark becomes a text at the nearer edge with the frequency: "^" for one
    // below the lowest shown, "v" for one above the highest.
    if (y < TopMargin) {
        p.drawText(ScaleWidth + 4, TopMargin + fm.ascent(), S("^ CQ ") + freq);
    } else if (y > TopMargin + PlotHeight) {
        p.drawText(ScaleWidth + 4, TopMargin + PlotHeight - RowHeight + fm.ascent(), S("v CQ ") + freq);
    } else {
        p.setPen(QPen(colour, 1, Qt::DashLine));
        p.drawLine(ScaleWidth + 1, y, Plot->width(), y);
        p.setPen(colour);
        p.drawText(ScaleWidth + 4, y - RowHeight + fm.ascent(), S("CQ"));
    }
}

void TfrmBandMapGfx::DrawRigMark(QPainter &p, const QColor &window, const QColor &text)
{
    const QFontMetrics fm(p.font());
    // A fixed window shows nothing while the rig is off or on another band; the "No rig frequency"
    // text is for windows that follow the rig.
    if (IsFixed() && (RigFreqKHz <= 0 || RigBand != Instance.Choice.Band))
        return;
    if (RigFreqKHz > 0) {
        const int y = FreqToY(RigFreqKHz, ViewStartKHz, PixelsPerKHz, TopMargin);
        if (y < TopMargin - 2 || y > TopMargin + PlotHeight + 2)
            return;
        const QColor colour = RigMarkColor(dmUtils && dmUtils->IsDarkTheme());
        p.setPen(QPen(colour, 1));
        p.drawLine(ScaleWidth, y, Plot->width(), y);
        const int h = fm.height();
        // The filled box covers the tick labels beneath it, which works because this mark is drawn
        // after the scale.
        p.fillRect(QRect(QPoint(0, y - h / 2 - 1), QPoint(ScaleWidth, y + h / 2 + 1)), colour);
        const QPoint triangle[3] = {{ScaleWidth + 1, y - 5}, {ScaleWidth + 8, y}, {ScaleWidth + 1, y + 5}};
        p.setBrush(colour);
        p.drawPolygon(triangle, 3);
        // The brush is reset so that shapes drawn later with this painter are not filled.
        p.setBrush(Qt::NoBrush);
        const QString label = QString::number(RigFreqKHz, 'f', 2);
        p.setPen(ResolveColor(TcolorMemo::ContrastColor(ToTColor(window), ToTColor(colour))));
        p.drawText(ScaleWidth - fm.horizontalAdvance(label) - 2, y - h / 2 + fm.ascent(), label);
        return;
    }
    const QString none = S("No rig frequency");
    p.setPen(BlendColor(text, window, 50));
    p.drawText((Plot->width() + ScaleWidth - fm.horizontalAdvance(none)) / 2, PlotHeight / 2 + TopMargin + fm.ascent(),
               none);
}

// ---- Mouse ----

void TfrmBandMapGfx::PlotMouseDown(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    LastMouse = pos;
    if (event->button() == Qt::LeftButton) {
        // A press only prepares a drag, even on a label. PlotMouseMove decides whether it becomes
        // one.
        Dragging = true;
        DragMoved = false;
        DragStartY = pos.y();
        DragStartCenter = CenterKHz;
    }
    if (const int hit = HitTest(pos); hit >= 0) {
        const TSpotHit &h = Hits[size_t(hit)];
        StatusPanels[0]->setText(h.Call + S("   ") + QString::number(h.FreqKHz, 'f', 2) + S(" kHz   ") + h.Mode);
        return;
    }
    StatusPanels[0]->setText(QString::number(YToFreq(pos.y(), ViewStartKHz, PixelsPerKHz, TopMargin), 'f', 2) +
                             S(" kHz"));
}

void TfrmBandMapGfx::PlotMouseMove(QMouseEvent *event)
{
    if (!Dragging || PixelsPerKHz <= 0)
        return;
    const int y = event->position().toPoint().y();
    if (!DragMoved) {
        // Movement under 4 pixels still counts as a click, so a slightly unsteady hand does not
        // shift or pin the view.
        if (std::abs(y - DragStartY) < 4)
            return;
        DragMoved = true;
        Pinned = true;
        Plot->setCursor(Qt::SizeVerCursor);
    }
    // Always reckoned from the position at the press, so rounding does not add up. At 20 pixels
    // per kHz, pulling down by 40 lowers the centre by 2 kHz and the scale follows the pointer.
    CenterKHz = DragStartCenter - (y - DragStartY) / PixelsPerKHz;
    // Paints at once instead of queuing an update, so the view keeps up with the pointer.
    Plot->repaint();
}

void TfrmBandMapGfx::PlotMouseUp(QMouseEvent *)
{
    if (DragMoved)
        Plot->unsetCursor();
    // Pinned stays set after the release: the view holds its place until SetRig centres on the rig
    // again.
    Dragging = false;
    DragMoved = false;
}

void TfrmBandMapGfx::PlotWheel(QWheelEvent *event)
{
    // Only the direction counts: each event moves one entry in the span table, however large its
    // delta. A purely horizontal wheel movement gives 0 and changes nothing.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        SetSpanIndex(SpanIndex - 1);
    else if (delta < 0)
        SetSpanIndex(SpanIndex + 1);
}
