// One graphical band map: the spots of a band, or of the rig's band, on a
// vertical frequency scale with the rig and the remembered CQ frequency.
// It follows the rig unless the operator moved the view, zooms with the
// wheel and the span list, and never waits for the log: worked-before
// answers come through the log cache and the poll.
#pragma once

#include "spots/BandMapFeed.h"
#include "spots/BandMapGfxLayout.h"
#include "spots/BandMapWindowsLayout.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QPushButton;
class QStatusBar;

namespace Ui {
class TfrmBandMapGfx;
}

struct TSpotHit
{
    QRect Rect;
    QString Call, Mode;
    double FreqKHz = 0;
};

class TfrmBandMapGfx : public QWidget
{
    Q_OBJECT
public:
    // Only the window manager creates windows.
    static TfrmBandMapGfx *CreateForChoice(const TBandMapChoice &choice);
    ~TfrmBandMapGfx() override;

    // The QSO window's frequency (MHz) and mode fields; set while it exists.
    static inline std::function<QString()> QsoFreqText;
    static inline std::function<QString()> QsoModeText;
    // The QSO window's NewQSOFromSpot and FocusCallField, the rig window's
    // frequency (MHz, 0 without a rig) and SetModeFreq; set by the program.
    static inline std::function<void(const QString &call, const QString &freqKHz, const QString &mode, bool keepSpotMode)>
        NewQSOFromSpot;
    static inline std::function<void()> FocusCallField;
    static inline std::function<double()> RigFreqMHz;
    static inline std::function<void(const QString &mode, const QString &freqKHz)> SetModeFreq;

    TBandMapInstance Instance;
    // The stored band this auto window stands in for; empty otherwise.
    QString RequestedKey;
    QStatusBar *sbStatus = nullptr;
    // Panel 0 for short messages, panel 1 for the filter description.
    QLabel *StatusPanels[2] = {nullptr, nullptr};
    QPushButton *btnMenu = nullptr;
    QComboBox *cmbSpan = nullptr;
    QWidget *Plot = nullptr;
    QTimer tmrPoll;
    QMenu *popMenu = nullptr;
    QMenu *pumBand = nullptr;
    QMenu *pumOpenMap = nullptr;
    QAction *pumMarkCq = nullptr, *pumGotoCq = nullptr, *pumClearCq = nullptr, *pumFilter = nullptr,
            *pumClearMap = nullptr, *pumHelp = nullptr;

    // The menu and its items.
    void btnMenuClick(bool popUp = true);
    void pumMarkCqClick();
    void pumGotoCqClick();
    void pumClearCqClick();
    void pumBandChoiceClick(QAction *item);
    void pumOpenMapChoiceClick(QAction *item);
    void pumFilterClick();
    void pumClearMapClick();
    void pumHelpClick();
    void UpdateFilterIndicator();
    void SwitchChoice(const TBandMapChoice &choice);
    void PlotDblClick();
    // The label under the point, last drawn first; -1 for none.
    int HitTest(const QPoint &pos) const;
    static QString GlobalFilterText();
    static QString RbnContinentsText();
    QPoint LastMouse;

    void LoadSettings();
    void SetRigFreq(const QString &band, double freqKHz, const QString &mode);
    void SaveInstance();

    void SetRig(const QString &band, double freqKHz, const QString &mode, bool fromQsoWindow);
    void ReadRigFromQsoWindow();
    void EnsureCenter();
    void SetSpanIndex(int index);
    void Poll();
    // The band edges of the view; none found means no clamping and no shading.
    TBandEdges ViewBand() const;

    TBandMapStore Store;
    std::vector<TSpotHit> Hits;
    QString CaptionBand;
    int SpanIndex = cDefaultSpanIndex;
    int SpanKHz = SpanTable[cDefaultSpanIndex];
    double CenterKHz = 0;
    double RigFreqKHz = 0;
    QString RigBand, RigMode;
    bool RigFromQsoWindow = false;
    double CqFreqKHz = 0;
    QString CqMode;
    bool NeedsRepaint = true;
    bool Dragging = false, DragMoved = false;
    int DragStartY = 0;
    double DragStartCenter = 0;
    bool Pinned = false;
    bool OnlyActiveBand = false, OnlyCurrMode = false, ShowMembership = false;
    quint32 MemberVersion = 0;
    int RowHeight = 0, ScaleWidth = 0, TopMargin = 0, PlotHeight = 0;
    double ViewStartKHz = 0, PixelsPerKHz = 0;

    // Painting and mouse input of the plot.
    void PlotPaint(QPainter &painter);
    void PlotMouseDown(QMouseEvent *event);
    void PlotMouseMove(QMouseEvent *event);
    void PlotMouseUp(QMouseEvent *event);
    void PlotWheel(QWheelEvent *event);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmBandMapGfx();
    bool IsFixed() const { return !Instance.Choice.Auto; }
    bool IsWorkedHidden(const QString &call, const QString &band, const QString &mode, const QString &date,
                        const QString &time) const;
    QString MemberText(const QString &call, const QString &date) const;
    void UpdateCaption();
    void Repaint();
    void DrawBandEdges(QPainter &p, const QColor &window, const QColor &text);
    void DrawScale(QPainter &p, const QColor &window, const QColor &text, const QColor &face);
    void DrawSpots(QPainter &p, const QColor &window, const QColor &text);
    void DrawCqMark(QPainter &p);
    void DrawRigMark(QPainter &p, const QColor &window, const QColor &text);
    void SetupMenu();
    void Unfocus();

    std::unique_ptr<Ui::TfrmBandMapGfx> ui;
    bool Placed = false;
};
