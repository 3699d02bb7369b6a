/*
 * Asks for a line of text through the installed answerer or, when there is none, through Qt's
 * input dialog.
 */
#include "platform/ui/InputQuery.h"

#include <QInputDialog>

#include <utility>

namespace {

TInputQueryAnswerer &Answerer()
{
    static TInputQueryAnswerer answerer;
    return answerer;
}

} // namespace

bool InputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent)
{
    if (Answerer()) {
        // The answerer writes to a copy, so value stays unchanged when it returns false.
        QString answer = value;
        if (!Answerer()({caption, prompt, value}, answer))
            return false;
        value = answer;
        return true;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

TInputQueryAnswerer SetInputQueryAnswerer(TInputQueryAnswerer answerer)
{
    return std::exchange(Answerer(), std::move(answerer));
}
