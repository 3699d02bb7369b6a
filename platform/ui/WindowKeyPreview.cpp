/*
 * Filters the key events of the whole application down to those of one window and offers each to a
 * handler, which decides whether the focused control still gets it. ForKeys wraps a pair of
 * key-down and key-up handlers into such a handler.
 */
#include "platform/ui/WindowKeyPreview.h"

#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TWindowKeyPreview::TWindowKeyPreview(QWidget *window, THandler handler)
    : QObject(window), Window(window), Handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

TWindowKeyPreview *TWindowKeyPreview::ForKeys(QWidget *window, TKeyHandler down, TKeyHandler up)
{
    return new TWindowKeyPreview(window, [down = std::move(down), up = std::move(up)](QWidget *, QKeyEvent *event) {
        int key = event->key();
        const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
        if (event->type() == QEvent::KeyRelease) {
            // Not swallowed either: the control still gets these releases.
            if (event->isAutoRepeat())
                return false;
            up(key, shift);
        } else
            down(key, shift);
        return key == 0;
    });
}

bool TWindowKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != Window)
        return false;
    // A key travels up from the focused control to its parents; it is
    // offered once, at the control it was sent to.
    QWidget *focus = QApplication::focusWidget();
    // If the focus lies in another window or nowhere, only an event sent to the window itself
    // counts.
    const bool first = focus && focus->window() == Window ? widget == focus : widget == Window;
    if (!first)
        return false;
    bool swallow = false;
    // An exception leaves swallow false, so the key then goes on to the control.
    RunGuarded(Window, [&] { swallow = Handler(widget, static_cast<QKeyEvent *>(event)); });
    return swallow;
}
