// A window's key preview: every key pressed or released in one window is
// offered to a handler before the focused control sees it.
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

class TWindowKeyPreview : public QObject
{
public:
    // The handler returns true to swallow the key.
    using THandler = std::function<bool(QKeyEvent *event)>;
    TWindowKeyPreview(QWidget *window, THandler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
    THandler Handler;
};
