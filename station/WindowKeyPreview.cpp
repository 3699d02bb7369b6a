/*
 * Filters the events of the whole application, because a filter on the window alone would not see
 * keys sent to its child controls. The events are narrowed to keys for one receiver in the one
 * window, and the handler's answer decides whether the key goes on.
 */
#include "station/WindowKeyPreview.h"

#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// The window becomes the parent, so the filter goes when the window goes.
TWindowKeyPreview::TWindowKeyPreview(QWidget *window, THandler handler)
    : QObject(window), Window(window), Handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

bool TWindowKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != Window)
        return false;
    // A key not taken travels up to the parents: offered once, where it
    // was sent first.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == Window ? widget != focus : widget != Window)
        return false;
    bool swallow = false;
    RunGuarded(Window, [&] { swallow = Handler(static_cast<QKeyEvent *>(event)); });
    return swallow;
}
