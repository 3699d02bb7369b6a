/*
 * Draws the label's text itself, as one line cut to the present width. ShownLine flattens the
 * text, ShownText shortens it, and the size hints, tooltip and painting all build on these two, so
 * they agree on what is visible.
 */
#include "platform/ui/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {
// Enough for the start of a message and the "...".
constexpr int cLeastChars = 8;
} // namespace

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    // The text is measured and drawn as it stands, so markup must not be interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString TElidedLabel::ShownLine() const
{
    // One line: a line break would make the label as tall as the text.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(ShownLine(), Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int least = std::min(fontMetrics().horizontalAdvance(ShownLine()), fontMetrics().averageCharWidth() * cLeastChars);
    return QSize(std::max(minimumWidth(), least + m.left() + m.right()), QLabel::minimumSizeHint().height());
}

QSize TElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(std::max(minimumWidth(), fontMetrics().horizontalAdvance(ShownLine()) + m.left() + m.right()),
                 QLabel::sizeHint().height());
}

bool TElidedLabel::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(e);
        // Compared with the flattened line, since a line break alone does not mean the text was
        // cut.
        if (ShownText() != ShownLine())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(e);
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // QLabel's own painting is not called, so the frame has to be drawn here.
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
