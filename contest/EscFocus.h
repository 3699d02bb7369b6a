// Esc in a tool window hands the focus back to the call field in use.
#pragma once

#include <QKeyEvent>

#include <functional>

// True when the key was Esc (it is consumed then).
inline bool HandFocusBackOnEsc(QKeyEvent *event, const std::function<void()> &focusCallField)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    if (focusCallField)
        focusCallField();
    event->accept();
    return true;
}
