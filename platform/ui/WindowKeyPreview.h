// A window's key preview: every key pressed or released in one window is
// offered to a handler before the focused control sees it.
#pragma once

#include <QObject>
#include <Qt>

#include <functional>

class QKeyEvent;
class QWidget;

class TWindowKeyPreview : public QObject
{
public:
    // target: the control the key was sent to (the window when none has
    // the focus). The handler returns true to swallow the key; it runs
    // guarded, so no exception leaves it.
    using THandler = std::function<bool(QWidget *target, QKeyEvent *event)>;
    // Installed at once; owned by the window.
    TWindowKeyPreview(QWidget *window, THandler handler);

    // Key-down and key-up handlers over Qt key codes and the shift keys
    // (keypad flag dropped); a handler sets the key to 0 to take it. The
    // releases of auto-repeat are not passed on.
    using TKeyHandler = std::function<void(int &key, Qt::KeyboardModifiers shift)>;
    static TWindowKeyPreview *ForKeys(QWidget *window, TKeyHandler down, TKeyHandler up);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
    THandler Handler;
};
