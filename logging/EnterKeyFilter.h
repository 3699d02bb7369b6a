// Enter or Return in a line edit runs an action and goes no further (no
// default button of the dialog sees it).
#pragma once

#include "platform/ui/MessageDlg.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

class TEnterKeyFilter : public QObject
{
public:
    TEnterKeyFilter(QLineEdit *edit, std::function<void()> action) : QObject(edit), Action(std::move(action))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        RunGuarded(static_cast<QWidget *>(watched)->window(), Action);
        return true;
    }

private:
    std::function<void()> Action;
};
