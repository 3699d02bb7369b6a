#pragma once
// A read-only panel of coloured text lines: up to 100,001 lines, each with
// a text colour, a background colour and a tag of the caller's; a vertical
// and a horizontal scroll bar, whole-line mouse selection, a popup menu for
// selecting and copying, and click and double-click events. GUI thread only.
//
// Colours are 32-bit values with red in the lowest byte; values from
// 0x80000000 upward name system colours and are resolved from the palette.
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <QFontMetrics>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QScrollBar;
class TColorMemoPaintBox;

using TColor = quint32;

inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;

// The colour a value stands for; system colours through the application palette.
QColor ResolveColor(TColor color);
TColor ColorFromRgb(int red, int green, int blue);

struct Tveta
{
    QString Text;
    TColor TextColor = clWindowText;
    TColor BackColor = clWindow;
    qint32 Tag = 0;
};

class TcolorMemo : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MaxLineIndex = 100000;

    explicit TcolorMemo(QWidget *owner = nullptr);
    ~TcolorMemo() override;

    bool AddLine(const QString &text, TColor textColor, TColor backColor, qint32 tag);
    // which: 0 text, 1 text colour, 2 background colour, 3 tag.
    bool SetLine(const QString &text, TColor textColor, TColor backColor, qint32 tag, int index, int which);
    bool ReadLine(QString &text, TColor &textColor, TColor &backColor, qint32 &tag, int index) const;
    int LastLineIndex() const { return LastIndex; }
    void Clear();
    // Nested: repainting resumes when every true has been matched by a false.
    void DisableAutoRepaint(bool disable);
    // A font that is not installed is renamed "Monospace" in the caller's object.
    void SetFont(QFont &font);
    void SetLanguage(int index);
    int FindLine(const QString &text, int startIndex, bool forward, bool exact) const;
    // The text colour made readable on the background when the two are too alike.
    static TColor ContrastColor(TColor color, TColor background);

    // Adds an item to the popup menu; a tag of 10 or more reaches OnPopupCommand.
    QAction *AddPopupItem(const QString &caption, int tag);

    bool AutoScroll = false;
    int Language = 1;
    std::function<void(int line, Qt::MouseButton button, Qt::KeyboardModifiers shift)> OnLineClick;
    std::function<void(int line, Qt::MouseButton button, Qt::KeyboardModifiers shift)> OnLineDblClick;
    std::function<void(int line, bool selActive, int selStart, int selEnd, int tag)> OnPopupCommand;

    // Read access for the owner and its tests.
    int GetLineHeight() const { return LineHeight; }
    bool SelectionActive() const { return SelActive; }
    int SelectionStart() const { return SelStart; }
    int SelectionEnd() const { return SelEnd; }
    int GetRepaintLock() const { return RepaintLock; }
    // Repaints asked for so far (each one may be merged by the toolkit).
    int RepaintRequests() const { return Repaints; }
    int WidestLine() const { return Widest; }
    QWidget *PaintBox() const;
    QScrollBar *VerticalBar() const { return sbs; }
    QScrollBar *HorizontalBar() const { return sbv; }
    QMenu *Popup() const { return PopupMenu; }
    // The row under a y position of the text area.
    int LineAt(int y) const;

    // Mouse handling of the text area, in its coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DblClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Wheel(int steps); // positive: down
    void PopupCommand(int tag);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TColorMemoPaintBox;
    void Layout();
    void Paint(QPainter &painter);
    void Repaint();
    int Measure(const QString &text) const;
    void RemeasureAll();
    void UpdateMetrics();
    void BuildPopup();
    bool IsSelected(int index) const;

    TColorMemoPaintBox *Box;
    QScrollBar *sbs;
    QScrollBar *sbv;
    QMenu *PopupMenu;
    std::vector<Tveta> Lines; // reserved once for every slot
    int LastIndex = -1;
    int LineHeight = 20;
    int Widest = 0;
    // Kept between layouts: measuring and asking the style cost more than
    // the rest of an AddLine.
    std::unique_ptr<QFontMetrics> Metrics;
    int BarWidth = 0, BarHeight = 0;
    bool SelActive = false;
    int SelStart = 0;
    int SelEnd = 0;
    int RepaintLock = 0;
    int Repaints = 0;
    int MouseX = 0, MouseY = 0, PressX = 0, PressY = 0;
    Qt::MouseButton LastButton = Qt::NoButton;
    Qt::KeyboardModifiers LastShift;
};

// The part of a "|"-separated caption for a language index.
QString CaptionPart(const QString &caption, int language);
