/*
 * Fills a dialog with a card's pixmap, held by a label inside a scroll area, then sizes the window
 * to show the card whole where the screen has room. The dialog is only filled and resized, not
 * shown, and it must come without a layout.
 */
#include "logging/EQslCardViewer.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// What a window manager adds around the window: its title bar and borders.
constexpr QSize cFrameAllowance(16, 40);

} // namespace

QSize EQslCardViewerSize(const QSize &content, const QSize &area)
{
    // Width and height are capped separately: content of 1000 x 2000 on an area of 1920 x 1040
    // gives 1000 x 1000.
    return content.boundedTo(area - cFrameAllowance);
}

void FillEQslCardViewer(QDialog &viewer, const QString &call, const QPixmap &card)
{
    viewer.setObjectName(QStringLiteral("frmeQSLCard"));
    viewer.setWindowTitle(QStringLiteral("eQSL card of ") + call);
    auto *layout = new QVBoxLayout(&viewer);
    auto *scroll = new QScrollArea(&viewer);
    scroll->setObjectName(QStringLiteral("sbCard"));
    scroll->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("imgCard"));
    label->setPixmap(card);
    // A scroll area leaves its widget's size alone by default, so the label must take the pixmap's
    // size itself.
    label->adjustSize();
    scroll->setWidget(label);
    layout->addWidget(scroll);
    const QMargins margins = layout->contentsMargins();
    const int border = 2 * scroll->frameWidth();
    const QSize content = card.size() + QSize(margins.left() + margins.right() + border,
                                              margins.top() + margins.bottom() + border);
    const QScreen *screen = viewer.parentWidget() ? viewer.parentWidget()->screen() : QGuiApplication::primaryScreen();
    viewer.resize(screen ? EQslCardViewerSize(content, screen->availableGeometry().size()) : content);
}
