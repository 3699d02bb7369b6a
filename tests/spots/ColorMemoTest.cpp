// The coloured memo panel on the offscreen platform: line store limits,
// colours, mouse selection, the popup menu, search and repaint nesting.
#include "spots/colorMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Exercises the memo panel through its own calls and through mouse events sent to its text area.
// Tests place the mouse by row: RowY gives a y inside a row, and Send and Drag turn it into the
// events of a click or a drag. Menu items are found by caption and triggered without opening the
// menu, so they act on the line the mouse was last moved to. The clipboard is shared by the whole
// application; SetUp fills it with "before", which tells a copy that did nothing from one that
// copied an empty text.
class ColorMemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The height has to hold the ten lines a test adds. With auto-scroll on, a longer list
        // would scroll and RowY would no longer match the line numbers.
        Memo.resize(400, 300);
        Memo.AutoScroll = true;
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Line i gets the text "line i" and the tag i, so a copied text shows directly which lines
    // were selected.
    void Add(int count)
    {
        for (int i = 0; i < count; ++i)
            Memo.AddLine(QStringLiteral("line %1").arg(i), clWindowText, clWindow, i);
    }
    // Mouse events as the toolkit delivers them to the text area.
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, int y)
    {
        const QPointF pos(20, y);
        QMouseEvent e(type, pos, Memo.PaintBox()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        // sendEvent returns after the event is handled, so a test can check the panel on its next
        // line without pumping events.
        QApplication::sendEvent(Memo.PaintBox(), &e);
    }
    // The first button value is the one that changed and the second the set still held: a move
    // changes none while the left one is down, and at the release none is held any more.
    void Drag(int fromY, int toY)
    {
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, fromY);
        Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, toY);
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, toY);
    }
    // The y inside row n of the text area with the panel scrolled to the top.
    int RowY(int n) const { return 2 + n * Memo.GetLineHeight() + Memo.GetLineHeight() / 2; }
    // Compares the whole caption as shown, so the result depends on the panel's language; null
    // means no such item.
    QAction *Item(const QString &caption)
    {
        for (QAction *a : Memo.Popup()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    QString Clip() const { return QApplication::clipboard()->text(); }

    TcolorMemo Memo;
};

TEST_F(ColorMemoTest, TheLastSlotIsFilledAndTheNextLineIsRefused)
{
    // Held back while the panel is filled, so that 100001 additions do not each ask for a repaint.
    Memo.DisableAutoRepaint(true);
    // MaxLineIndex is the last valid index, not a count, hence the <=. Indexes 0 to 100000 all
    // have to be accepted.
    for (int i = 0; i <= TcolorMemo::MaxLineIndex; ++i)
        ASSERT_TRUE(Memo.AddLine(QStringLiteral("spot"), clWindowText, clWindow, i)) << i;
    EXPECT_EQ(Memo.LastLineIndex(), 100000);
    EXPECT_FALSE(Memo.AddLine(QStringLiteral("one too many"), clWindowText, clWindow, 0));
    EXPECT_EQ(Memo.LastLineIndex(), 100000);
    QString text;
    TColor tc, bc;
    qint32 tag;
    // Reading the last slot back proves that the refused line did not overwrite it.
    ASSERT_TRUE(Memo.ReadLine(text, tc, bc, tag, 100000));
    EXPECT_EQ(tag, 100000);
    Memo.DisableAutoRepaint(false);
    EXPECT_EQ(Memo.VerticalBar()->value(), Memo.VerticalBar()->maximum()) << "auto-scroll shows the end";
    Memo.Clear();
    EXPECT_EQ(Memo.LastLineIndex(), -1);
    EXPECT_TRUE(Memo.AddLine(QStringLiteral("after clearing"), clWindowText, clWindow, 0));
}

TEST_F(ColorMemoTest, AnEmptyPanelSelectsNothingAndCopiesNothing)
{
    EXPECT_EQ(Memo.LastLineIndex(), -1);
    int reported = -2;
    Memo.OnLineDblClick = [&](int line, Qt::MouseButton, Qt::KeyboardModifiers) { reported = line; };
    Memo.DblClick(Qt::LeftButton, Qt::NoModifier, 20, RowY(3));
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(Clip(), QStringLiteral("before"));

    Item(QStringLiteral("Select all"))->trigger();
    EXPECT_TRUE(Memo.SelectionActive());
    // The selection counts as active but its end lies before its start, as there is no line to
    // cover. Copy then replaces the clipboard with an empty text.
    EXPECT_LT(Memo.SelectionEnd(), Memo.SelectionStart());
    Item(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(Clip(), QString());
}

TEST_F(ColorMemoTest, ContrastColorKeepsDistinctColoursAndFixesAlikeOnes)
{
    // Red is in the lowest byte, so 0x0000FF is red and 0x00FFFF yellow.
    const TColor white = 0xFFFFFF, black = 0, red = 0x0000FF, yellow = 0x00FFFF;
    struct TCase
    {
        const char *name;
        TColor color, background, expected;
    };
    // The expected values keep a third of the distance to the end of the scale: darkening turns
    // 255 into 85 and leaves 0, lightening turns 0 into 170 and leaves 255. Yellow on white thus
    // becomes 85, 85, 0 and red on black 255, 170, 170.
    const TCase cases[] = {
        {"white on white is darkened", white, white, ColorFromRgb(85, 85, 85)},
        {"black on black is lightened", black, black, ColorFromRgb(170, 170, 170)},
        {"yellow on white is darkened", yellow, white, ColorFromRgb(85, 85, 0)},
        {"red on black is lightened (luminance 76 < 90)", red, black, ColorFromRgb(255, 170, 170)},
        {"black on white stays", black, white, black},
        {"white on black stays", white, black, white},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TcolorMemo::ContrastColor(c.color, c.background), c.expected);
    }
    // System colours are resolved first: text on its own colour as background.
    const TColor fixed = TcolorMemo::ContrastColor(clWindowText, clWindowText);
    // The top bit marks a system colour, so a smaller value shows that a plain RGB colour came
    // back.
    EXPECT_LT(fixed, 0x80000000u);
}

TEST_F(ColorMemoTest, DraggingSelectsFromSixPixelsAndUpwardsCopiesInOrder)
{
    Add(10);
    const int y = RowY(2);
    Drag(y, y + 5);
    EXPECT_FALSE(Memo.SelectionActive()) << "5 px is a click";
    // One pixel further than the drag above, which is where a click turns into a selection.
    Drag(y, y + 6);
    EXPECT_TRUE(Memo.SelectionActive());

    Drag(RowY(2), RowY(4));
    Item(QStringLiteral("Copy"))->trigger();
    const QString down = Clip();
    // Both end lines are included, and the last one ends with CR LF as well.
    EXPECT_EQ(down, QStringLiteral("line 2\r\nline 3\r\nline 4\r\n"));
    Drag(RowY(4), RowY(2));
    // Start and end stay as the mouse went, from 4 to 2. Putting the lines in order is left to the
    // copy, so code that walks a selection must allow for an end above the start.
    EXPECT_EQ(Memo.SelectionStart(), 4);
    EXPECT_EQ(Memo.SelectionEnd(), 2);
    Item(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(Clip(), down);

    // A press clears the selection; a release close to the press is a click.
    int clicked = -1;
    Memo.OnLineClick = [&](int line, Qt::MouseButton, Qt::KeyboardModifiers) { clicked = line; };
    Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, RowY(7));
    EXPECT_FALSE(Memo.SelectionActive());
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, RowY(7) + 1);
    EXPECT_EQ(clicked, 7);
}

TEST_F(ColorMemoTest, MenuItemsSetTheSelectionAndUserItemsReachTheirHandler)
{
    Add(6);
    const QStringList captions = [&] {
        QStringList c;
        for (QAction *a : Memo.Popup()->actions())
            c << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return c;
    }();
    EXPECT_EQ(captions, (QStringList{"Select all", "Select none", "Start of selection", "End of selection", "-", "Copy"}));

    Memo.MouseMove(Qt::NoButton, Qt::NoModifier, 20, RowY(1));
    Item(QStringLiteral("End of selection"))->trigger(); // without a selection: a start
    EXPECT_TRUE(Memo.SelectionActive());
    EXPECT_EQ(Memo.SelectionStart(), 1);
    Memo.MouseMove(Qt::NoButton, Qt::NoModifier, 20, RowY(3));
    Item(QStringLiteral("End of selection"))->trigger();
    EXPECT_EQ(Memo.SelectionEnd(), 3);
    Item(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(Clip(), QStringLiteral("line 1\r\nline 2\r\nline 3\r\n"));
    Item(QStringLiteral("Select none"))->trigger();
    Item(QStringLiteral("Copy"))->trigger();
    // Copying without a selection empties the clipboard and does not keep the lines copied before.
    EXPECT_EQ(Clip(), QString());

    int got = -1;
    Memo.OnPopupCommand = [&](int line, bool, int, int, int tag) { got = line * 100 + tag; };
    Memo.AddPopupItem(QStringLiteral("Hledat|Find"), 12)->trigger();
    EXPECT_EQ(got, 312);

    // Captions carry two languages split by a bar, and 0 picks the first part. An index past the
    // end gives the last part, and an empty part falls back to the text before the bar.
    Memo.SetLanguage(0);
    EXPECT_NE(Item(QStringLiteral("Kopirovat")), nullptr);
    EXPECT_EQ(CaptionPart(QStringLiteral("a|b"), 5), QStringLiteral("b"));
    EXPECT_EQ(CaptionPart(QStringLiteral("a|"), 1), QStringLiteral("a"));
}

TEST_F(ColorMemoTest, FindLineSearchesBothWaysFromTheStart)
{
    for (const char *t : {"DX de A: 14025.0 OK1AA", "text", "DX de B: 7010.0 OK2BB", "Text"})
        Memo.AddLine(QString::fromLatin1(t), clWindowText, clWindow, 0);
    struct TCase
    {
        const char *text;
        int start;
        bool forward, exact;
        int expected;
    };
    const TCase cases[] = {
        {"DX de", 0, true, false, 0}, {"DX de", 1, true, false, 2}, {"DX de", 3, false, false, 2},
        {"text", 0, true, true, 1},   {"Text", 0, true, true, 3},   {"tex", 0, true, true, -1},
        {"text", -1, true, false, -1}, {"text", 4, false, false, -1}, {"OK9", 0, true, false, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text + std::string(" from ") + std::to_string(c.start));
        EXPECT_EQ(Memo.FindLine(QString::fromLatin1(c.text), c.start, c.forward, c.exact), c.expected);
    }
}

TEST_F(ColorMemoTest, RepaintingResumesWhenEveryDisableIsMatched)
{
    Memo.DisableAutoRepaint(true);
    Memo.DisableAutoRepaint(true);
    const int before = Memo.RepaintRequests();
    Add(3);
    // The lock goes from 2 to 1, so the three added lines still cause no request.
    Memo.DisableAutoRepaint(false);
    EXPECT_EQ(Memo.RepaintRequests(), before);
    EXPECT_EQ(Memo.GetRepaintLock(), 1);
    Memo.DisableAutoRepaint(false);
    // The last matching call brings the lock to 0 and asks for one repaint on behalf of all three
    // lines.
    EXPECT_EQ(Memo.RepaintRequests(), before + 1);
    // One call more than was disabled: the lock stays at 0 instead of going negative, which would
    // swallow the next disable, and a repaint is still requested.
    Memo.DisableAutoRepaint(false);
    EXPECT_EQ(Memo.GetRepaintLock(), 0);
    EXPECT_EQ(Memo.RepaintRequests(), before + 2);
}

TEST_F(ColorMemoTest, DoubleClickCopiesTheSpotCommentAndReportsTheLine)
{
    // A line that is no spot comes first, so the reported 1 cannot be a default of 0.
    Memo.AddLine(QStringLiteral("WWV de VE7CC: SFI=150"), clWindowText, clWindow, 0);
    Memo.AddLine(QStringLiteral("DX de XX9XX: 14025.0 YY1YY cq test 1234Z"), clWindowText, clWindow, 0);
    int reported = -1;
    Memo.OnLineDblClick = [&](int line, Qt::MouseButton, Qt::KeyboardModifiers) { reported = line; };
    Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, RowY(1));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(Clip(), QStringLiteral("cq test"));
    // The double-click also selects exactly the line it hit.
    EXPECT_EQ(Memo.SelectionStart(), 1);
    EXPECT_EQ(Memo.SelectionEnd(), 1);
    // Below the last line: the last line.
    Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, RowY(9));
    EXPECT_EQ(reported, 1);
}

TEST_F(ColorMemoTest, AFontThatIsNotInstalledBecomesMonospaceAndTheWidthIsMeasuredAgain)
{
    QFont font(QStringLiteral("No Such Font Havrik"), 10);
    Memo.SetFont(font);
    // SetFont takes the font by reference and writes the replacement family back into the caller's
    // object.
    EXPECT_EQ(font.family(), QStringLiteral("Monospace"));
    EXPECT_GT(Memo.GetLineHeight(), 4);

    // 300 wide letters do not fit into the 400 px panel, so the horizontal bar is needed.
    const QString longest(300, QLatin1Char('W'));
    Memo.AddLine(QStringLiteral("short"), clWindowText, clWindow, 0);
    Memo.AddLine(longest, clWindowText, clWindow, 0);
    Memo.AddLine(QStringLiteral("mid length"), clWindowText, clWindow, 0);
    // The width is the text measured in the font actually in use, plus 10 px.
    const int widest = QFontMetrics(Memo.PaintBox()->font()).horizontalAdvance(longest) + 10;
    EXPECT_EQ(Memo.WidestLine(), widest);
    // The panel itself is not shown, so isVisible would be false in any case; isVisibleTo asks
    // whether the bar would appear along with it.
    EXPECT_TRUE(Memo.HorizontalBar()->isVisibleTo(&Memo));

    // Shortening the widest line narrows the range at the next layout.
    ASSERT_TRUE(Memo.SetLine(QStringLiteral("now short"), 0, 0, 0, 1, 0));
    const int midWidth = QFontMetrics(Memo.PaintBox()->font()).horizontalAdvance(QStringLiteral("mid length")) + 10;
    // Once the widest line is gone, the maximum has to be searched again among the remaining
    // lines; keeping the old one would leave an empty range to scroll through.
    EXPECT_EQ(Memo.WidestLine(), midWidth);
    ASSERT_TRUE(Memo.SetLine(longest, 0, 0, 0, 0, 0));
    EXPECT_EQ(Memo.WidestLine(), widest);

    QFont bigger(QStringLiteral("Monospace"), 20);
    Memo.SetFont(bigger);
    // The widths measured with the old font no longer hold, so a new font has to measure the
    // stored lines again.
    EXPECT_EQ(Memo.WidestLine(), QFontMetrics(bigger).horizontalAdvance(longest) + 10);
    Memo.Clear();
    EXPECT_EQ(Memo.WidestLine(), 0);
    EXPECT_FALSE(Memo.HorizontalBar()->isVisibleTo(&Memo));
}

} // namespace
