/*
 * Implements a scrolling list of coloured text lines with selection, a popup menu and clipboard
 * copy. The inner paint box forwards its events to TcolorMemo, which keeps the lines, the scroll
 * bars and the selection. Changes to the lines update Lines, LastIndex and Widest; Layout derives
 * the scroll ranges from these, and Paint draws the rows from the scroll positions. LastIndex has
 * to stay one less than the number of lines, -1 when empty, because the index checks rely on it.
 * Font changes need new metrics first, then new line widths, then Layout.
 */
#include "spots/colorMemo.h"

#include "spots/dmDXCluster.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// Below 0x80000000 the value is a plain colour with red in the lowest byte, so 0x000000FF is pure
// red. From there up the low byte picks a role of the current palette, read anew on each call so
// that a palette change takes effect at the next paint. An index without its own case gives the
// window colour when odd and the window text colour when even.
QColor ResolveColor(TColor color)
{
    if (color < 0x80000000u)
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    const QPalette pal = QApplication::palette();
    switch (color & 0xFF) {
    case 0x05: return pal.color(QPalette::Base);
    case 0x08: return pal.color(QPalette::Text);
    case 0x0D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    case 0x0F: return pal.color(QPalette::Button);
    case 0x12: return pal.color(QPalette::ButtonText);
    case 0x11: return pal.color(QPalette::PlaceholderText);
    case 0x07: return pal.color(QPalette::WindowText);
    case 0x04: return pal.color(QPalette::Window);
    default: return (color & 0xFF) % 2 ? pal.color(QPalette::Window) : pal.color(QPalette::WindowText);
    }
}

TColor ColorFromRgb(int red, int green, int blue)
{
    // Only the low 8 bits of each part count, so 256 becomes 0. Red 255, green 128, blue 0 give
    // 0x000080FF.
    return TColor(red & 0xFF) | TColor(green & 0xFF) << 8 | TColor(blue & 0xFF) << 16;
}

// Cuts one leading part per language step: "Vybrat vse|Select all" gives "Vybrat vse" for 0 and
// "Select all" for 1. A number past the last part stays at the last one, and when the last part is
// empty the first is used.
QString CaptionPart(const QString &caption, int language)
{
    QString s = caption;
    for (int i = 0; i < language; ++i) {
        const qsizetype bar = s.indexOf(QLatin1Char('|'));
        if (bar < 0)
            break;
        s = s.mid(bar + 1);
    }
    if (s.isEmpty())
        s = caption;
    const qsizetype bar = s.indexOf(QLatin1Char('|'));
    return bar < 0 ? s : s.left(bar);
}

// The text area: every paint and mouse event goes to the panel.
class TColorMemoPaintBox : public QWidget
{
public:
    explicit TColorMemoPaintBox(TcolorMemo *memo) : QWidget(memo), Memo(memo)
    {
        // Qt does not clear the background of such a widget, so Paint has to fill the whole box
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Memo->Paint(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        Memo->MouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        Memo->MouseMove(e->buttons(), e->modifiers(), pos.x(), pos.y());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        Memo->MouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        Memo->DblClick(e->button(), e->modifiers(), pos.x(), pos.y());
    }
    void wheelEvent(QWheelEvent *e) override
    {
        const int dy = e->angleDelta().y();
        // Only the direction counts, one line per event whatever the delta; a purely horizontal
        // wheel movement is ignored.
        if (dy != 0)
            Memo->Wheel(dy < 0 ? 1 : -1);
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        // popup() returns at once and the command runs later, so the position is kept here for the
        // commands that work on the line under the menu.
        Memo->MouseX = e->pos().x();
        Memo->MouseY = e->pos().y();
        Memo->PopupMenu->popup(e->globalPos());
    }

private:
    TcolorMemo *Memo;
};

TcolorMemo::TcolorMemo(QWidget *owner) : QFrame(owner)
{
    setAutoFillBackground(true);
    // AddLine refuses more than this many lines, so the vector does not have to reallocate while
    // it fills.
    Lines.reserve(MaxLineIndex + 1);
    Box = new TColorMemoPaintBox(this);
    sbs = new QScrollBar(Qt::Vertical, this);
    sbv = new QScrollBar(Qt::Horizontal, this);
    sbs->setObjectName(QStringLiteral("sbs"));
    sbv->setObjectName(QStringLiteral("sbv"));
    for (QScrollBar *bar : {sbs, sbv}) {
        bar->setPageStep(1);
        bar->setRange(0, 0);
        connect(bar, &QScrollBar::valueChanged, this, [this] { Repaint(); });
    }
    sbv->hide();
    // Needs the box and both bars, and Layout needs the sizes it stores, so the order of these
    // steps matters.
    UpdateMetrics();
    PopupMenu = new QMenu(this);
    BuildPopup();
    Layout();
}

// Deleting Metrics needs the complete QFontMetrics type, which is included here; the child widgets
// are deleted by their Qt parent.
TcolorMemo::~TcolorMemo() = default;

QWidget *TcolorMemo::PaintBox() const
{
    return Box;
}

void TcolorMemo::UpdateMetrics()
{
    Metrics = std::make_unique<QFontMetrics>(Box->font());
    BarWidth = sbs->sizeHint().width();
    BarHeight = sbv->sizeHint().height();
}

void TcolorMemo::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        UpdateMetrics();
        Layout();
    }
}

int TcolorMemo::Measure(const QString &text) const
{
    // The text starts 5 pixels in from the left edge; the 10 leave the same room on the right.
    return Metrics->horizontalAdvance(text) + 10;
}

void TcolorMemo::RemeasureAll()
{
    Widest = 0;
    for (const Tveta &l : Lines)
        Widest = std::max(Widest, Measure(l.Text));
}

// Places the bars first, then the box in the space they leave, then sets the vertical range from
// the rows that fit. It has to run after each change of size, LastIndex, LineHeight or Widest that
// should show in the bars.
void TcolorMemo::Layout()
{
    const int w = width(), h = height();
    const int vw = BarWidth, hh = BarHeight;
    const int available = w - vw - 8;
    int strip = 0;
    const bool horizontal = available < Widest;
    if (horizontal) {
        strip = hh + 2;
    } else {
        // Paint shifts the text by this value, so a leftover one would keep lines cut off at the
        // left with no bar to bring them back.
        sbv->setValue(0);
    }
    sbs->setGeometry(w - vw - 2, 2, vw, std::max(0, h - strip - 4));
    if (horizontal) {
        sbv->setGeometry(2, h - hh - 2, std::max(0, w - hh - 4), hh);
        // One step is 8 pixels. With 276 available and a widest line of 356, the range ends at 80
        // / 8 + 1 = 11, and 88 pixels of scrolling uncover the last 80.
        sbv->setRange(0, (Widest - available) / 8 + 1);
    }
    sbv->setVisible(horizontal);
    Box->setGeometry(2, 2, std::max(0, sbs->x() - 4), std::max(0, sbs->height() - 4));
    const int rows = Box->height() / LineHeight;
    sbs->setRange(0, std::max(0, LastIndex - rows + 1));
    sbs->setPageStep(std::max(1, rows));
}

void TcolorMemo::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Layout();
}

void TcolorMemo::Repaint()
{
    // A request made while locked is dropped, not queued; DisableAutoRepaint makes up for it when
    // the lock count returns to 0.
    if (RepaintLock > 0)
        return;
    ++Repaints;
    Box->update();
}

bool TcolorMemo::IsSelected(int index) const
{
    // A selection dragged upwards has SelEnd below SelStart, hence the minimum and maximum.
    return SelActive && index >= std::min(SelStart, SelEnd) && index <= std::max(SelStart, SelEnd)
           && index >= 0 && index <= LastIndex;
}

void TcolorMemo::Paint(QPainter &p)
{
    if (RepaintLock > 0)
        return;
    p.setFont(Box->font());
    p.fillRect(Box->rect(), palette().color(backgroundRole()));
    const int top = sbs->value();
    const int rows = Box->height() / LineHeight;
    const QColor highlight = ResolveColor(clHighlight), highlightText = ResolveColor(clHighlightText);
    const int x = 5 - 8 * sbv->value();
    const int ascent = QFontMetrics(Box->font()).ascent();
    // One row more than fits completely, so a partly visible line at the bottom is drawn too.
    for (int i = 0; i <= rows; ++i) {
        const int index = top + i;
        if (index > LastIndex)
            break;
        const Tveta &l = Lines[size_t(index)];
        QColor back, text;
        if (IsSelected(index)) {
            back = highlight;
            text = highlightText;
        } else {
            // The contrast is worked out at each paint and the stored colours stay as given, so
            // ReadLine returns what was set.
            const TColor tc = ContrastColor(l.TextColor, l.BackColor);
            back = ResolveColor(l.BackColor);
            text = ResolveColor(tc);
        }
        p.fillRect(0, i * LineHeight + 1, Box->width(), LineHeight, back);
        p.setPen(text);
        // drawText takes the baseline, not the top of the text, hence the added ascent.
        p.drawText(x, i * LineHeight + 5 + ascent, l.Text);
    }
}

// A full list refuses the new line and keeps the old ones; the caller has to call Clear to make
// room.
bool TcolorMemo::AddLine(const QString &text, TColor textColor, TColor backColor, qint32 tag)
{
    if (LastIndex >= MaxLineIndex)
        return false;
    Lines.push_back(Tveta{text, textColor, backColor, tag});
    ++LastIndex;
    Widest = std::max(Widest, Measure(text));
    Layout();
    // Only after Layout does the maximum include the new line.
    if (AutoScroll)
        sbs->setValue(sbs->maximum());
    Repaint();
    return true;
}

// Changes just the one property chosen by which: 0 text, 1 text colour, 2 background, 3 tag. The
// other arguments are ignored, and any other number changes nothing but still scrolls and returns
// true.
bool TcolorMemo::SetLine(const QString &text, TColor textColor, TColor backColor, qint32 tag, int index, int which)
{
    if (index < 0 || index > LastIndex)
        return false;
    Tveta &l = Lines[size_t(index)];
    switch (which) {
    case 0: {
        const int before = Measure(l.Text);
        l.Text = text;
        // Only a change of the widest line needs every line measured again.
        if (before >= Widest)
            RemeasureAll();
        else
            Widest = std::max(Widest, Measure(text));
        break;
    }
    case 1: l.TextColor = textColor; break;
    case 2: l.BackColor = backColor; break;
    case 3: l.Tag = tag; break;
    default: break;
    }
    if (AutoScroll)
        sbs->setValue(std::min(index, sbs->maximum()));
    Repaint();
    return true;
}

bool TcolorMemo::ReadLine(QString &text, TColor &textColor, TColor &backColor, qint32 &tag, int index) const
{
    // On false the output arguments keep their former values.
    if (index < 0 || index > LastIndex)
        return false;
    const Tveta &l = Lines[size_t(index)];
    text = l.Text;
    textColor = l.TextColor;
    backColor = l.BackColor;
    tag = l.Tag;
    return true;
}

void TcolorMemo::Clear()
{
    SelActive = false;
    SelStart = SelEnd = 0;
    Lines.clear();
    // LastIndex and Widest are reset before Layout, which then sets the vertical range to 0.
    LastIndex = -1;
    Widest = 0;
    Layout();
    Repaint();
}

// Calls nest: after two disabling calls the first enabling one leaves the count at 1, and only the
// second repaints. Surplus enabling calls do not push the count below 0.
void TcolorMemo::DisableAutoRepaint(bool disable)
{
    if (disable)
        ++RepaintLock;
    else if (RepaintLock > 0)
        --RepaintLock;
    if (RepaintLock == 0)
        Repaint();
}

void TcolorMemo::SetFont(QFont &font)
{
    if (!QFontDatabase::families().contains(font.family()))
        font.setFamily(QStringLiteral("Monospace"));
    // The font goes to the box, not to this frame, so changeEvent does not see it and the steps
    // below do the update.
    Box->setFont(font);
    UpdateMetrics();
    LineHeight = QFontMetrics(font).boundingRect(QStringLiteral("WTIjpyg")).height() + 4;
    // An empty bounding rectangle gives just the 4 pixels of spacing; the font's nominal height
    // replaces it then.
    if (LineHeight <= 4)
        LineHeight = QFontMetrics(font).height() + 4;
    RemeasureAll();
    Layout();
    Repaint();
}

void TcolorMemo::SetLanguage(int index)
{
    Language = index;
    BuildPopup();
}

// The start line itself is tested, so a search goes on from the last hit plus or minus 1. There is
// no wrap-around, and a start outside the list gives -1.
int TcolorMemo::FindLine(const QString &text, int startIndex, bool forward, bool exact) const
{
    for (int i = startIndex; i >= 0 && i <= LastIndex; i += forward ? 1 : -1) {
        const QString &t = Lines[size_t(i)].Text;
        if (exact ? t == text : t.contains(text))
            return i;
    }
    return -1;
}

// Compares the weighted brightness of both colours and keeps the text colour when they differ by
// 90 or more. Otherwise text is darkened on a light background and lightened on a dark one: grey
// 200 on white becomes 66, grey 60 on black becomes 60 + 390 / 3 = 190.
TColor TcolorMemo::ContrastColor(TColor color, TColor background)
{
    const QColor c = ResolveColor(color), b = ResolveColor(background);
    const int lt = (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
    const int lb = (299 * b.red() + 587 * b.green() + 114 * b.blue()) / 1000;
    if (std::abs(lt - lb) >= 90)
        return color;
    auto adjust = [lb](int v) { return lb > 127 ? v / 3 : v + (2 * (255 - v)) / 3; };
    return ColorFromRgb(adjust(c.red()), adjust(c.green()), adjust(c.blue()));
}

int TcolorMemo::LineAt(int y) const
{
    int line = (y - 2) / LineHeight + sbs->value();
    line = std::min(line, LastIndex);
    return std::max(line, 0);
}

void TcolorMemo::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    MouseX = PressX = x;
    MouseY = PressY = y;
    LastButton = button;
    LastShift = shift;
    // Other buttons keep the selection, so a right click can open the menu and copy it.
    if (SelActive && button == Qt::LeftButton) {
        SelActive = false;
        Repaint();
    }
}

void TcolorMemo::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y)
{
    MouseX = x;
    MouseY = y;
    LastShift = shift;
    // A drag counts only from 6 pixels of vertical distance to the press, so a slightly unsteady
    // click selects nothing.
    if (!(buttons & Qt::LeftButton) || std::abs(y - PressY) < 6)
        return;
    if (SelActive) {
        const int end = LineAt(y);
        if (end != SelEnd) {
            SelEnd = end;
            Repaint();
        }
    } else {
        SelActive = true;
        // Starts at the line of the press, not at the one reached when the threshold was passed.
        SelStart = LineAt(PressY);
        SelEnd = LineAt(y);
        Repaint();
    }
}

void TcolorMemo::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    MouseX = x;
    MouseY = y;
    LastButton = button;
    LastShift = shift;
    // A vertical move of 2 to 5 pixels is neither a click nor a selection.
    if (std::abs(x - PressX) < 2 && std::abs(y - PressY) < 2 && OnLineClick)
        OnLineClick(LineAt(y), button, shift);
}

void TcolorMemo::DblClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    MouseX = x;
    MouseY = y;
    const int line = LineAt(y);
    SelStart = SelEnd = line;
    if (LastIndex >= 0) {
        QString call, freq, message;
        TdmDXCluster::ParseSpotLine(Lines[size_t(line)].Text + QStringLiteral("\r\n"), call, freq, message);
        QClipboard *clip = QApplication::clipboard();
        clip->clear();
        clip->setText(message);
    }
    if (OnLineDblClick)
        OnLineDblClick(line, button, shift);
}

void TcolorMemo::Wheel(int steps)
{
    sbs->setValue(sbs->value() + steps);
    ++Repaints;
    Box->update();
}

void TcolorMemo::BuildPopup()
{
    // Removes every entry, so items added through AddPopupItem beyond the built-in ones have to be
    // added again after SetLanguage.
    PopupMenu->clear();
    struct TItem
    {
        const char *Caption;
        int Tag;
    };
    static constexpr TItem items[] = {{"Vybrat vse|Select all", 1},       {"Zrusit vyber|Select none", 2},
                                      {"Zacatek bloku|Start of selection", 3}, {"Konec bloku|End of selection", 4},
                                      {"-", 0},                            {"Kopirovat|Copy", 5}};
    for (const TItem &item : items) {
        if (item.Tag == 0)
            PopupMenu->addSeparator();
        else
            AddPopupItem(QString::fromLatin1(item.Caption), item.Tag);
    }
}

QAction *TcolorMemo::AddPopupItem(const QString &caption, int tag)
{
    QAction *a = PopupMenu->addAction(CaptionPart(caption, Language));
    a->setData(tag);
    connect(a, &QAction::triggered, this, [this, tag] { PopupCommand(tag); });
    return a;
}

// Tags 1 to 5 are the built-in commands. Tags from 10 up go to OnPopupCommand with the line under
// the menu and the selection, and 6 to 9 do nothing.
void TcolorMemo::PopupCommand(int tag)
{
    switch (tag) {
    case 1:
        SelActive = true;
        SelStart = 0;
        SelEnd = LastIndex;
        Repaint();
        break;
    case 2:
        SelActive = false;
        Repaint();
        break;
    case 4:
        // Without a selection there is no start to extend from, so this falls through and begins
        // one at the line under the menu.
        if (SelActive) {
            SelEnd = LineAt(MouseY);
            Repaint();
            break;
        }
        [[fallthrough]];
    case 3:
        SelActive = true;
        SelStart = SelEnd = LineAt(MouseY);
        Repaint();
        break;
    case 5: {
        QClipboard *clip = QApplication::clipboard();
        clip->clear();
        if (SelActive) {
            QString text;
            const int from = std::max(0, std::min(SelStart, SelEnd));
            // The limits keep the loop inside the list: after "Select all" on an empty one it
            // would run from 0 to -1, so not at all.
            const int to = std::min(LastIndex, std::max(SelStart, SelEnd));
            for (int i = from; i <= to; ++i)
                text += Lines[size_t(i)].Text + QStringLiteral("\r\n");
            clip->setText(text);
        }
        break;
    }
    default:
        if (tag >= 10 && OnPopupCommand)
            OnPopupCommand(LineAt(MouseY), SelActive, SelStart, SelEnd, tag);
        break;
    }
}
