/*
 * Finds a free place for a tool window next to the QSO window and moves it there. BesideFrame is
 * pure rectangle arithmetic, while MoveBeside feeds it the real frames and the screen's usable
 * area.
 */
#include "logging/ToolWindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Window frames are drawn only once the windows are on screen.
constexpr int cGap = 10;

int Within(int value, int low, int high)
{
    // low wins when high is below it, so a tool larger than the area keeps its top or left edge
    // inside.
    return std::max(low, std::min(value, high));
}

} // namespace

QRect BesideFrame(const QRect &main, const QRect &tool, const QRect &area)
{
    if (!tool.intersects(main))
        return tool;
    const int w = tool.width();
    const int h = tool.height();
    const int top = Within(main.top(), area.top(), area.bottom() + 1 - h);
    const int left = Within(main.left(), area.left(), area.right() + 1 - w);
    QPoint place;
    // With main.right() 799 and w 300, 799 + 10 + 300 = 1109 must fit; the tool then covers 810 to
    // 1109.
    if (main.right() + cGap + w <= area.right())
        place = QPoint(main.right() + 1 + cGap, top);
    else if (main.left() - cGap - w >= area.left())
        place = QPoint(main.left() - cGap - w, top);
    else if (main.bottom() + cGap + h <= area.bottom())
        place = QPoint(left, main.bottom() + 1 + cGap);
    else if (main.top() - cGap - h >= area.top())
        place = QPoint(left, main.top() - cGap - h);
    else
        place = QPoint(std::max(area.left(), area.right() + 1 - w), std::max(area.top(), area.bottom() + 1 - h));
    return QRect(place, tool.size());
}

bool MoveBeside(QWidget *tool, const QWidget *main)
{
    if (!tool || !main)
        return false;
    const QScreen *screen = main->screen();
    const QRect mainFrame = main->frameGeometry();
    const QRect area = screen ? screen->availableGeometry() : mainFrame;
    const QRect frame = BesideFrame(mainFrame, tool->frameGeometry(), area);
    if (frame != tool->frameGeometry())
        tool->move(frame.topLeft());
    // Asks for the frame again instead of relying on the computed place.
    return !tool->frameGeometry().intersects(mainFrame);
}
