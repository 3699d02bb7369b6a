// The one way the program asks for a line of text. Like MessageDlg, a test
// puts an answerer in place of the window, so no prompt blocks a test.
// GUI thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// One prompt as it is shown: caption, prompt text and the default value.
struct TInputQueryCall
{
    QString Caption;
    QString Prompt;
    QString Value;
};

// Shows a modal input box with the value as default. True after OK, with
// value holding the text; false after Cancel, value unchanged.
bool InputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr);

// What answers in place of the window: true for OK, with the text in value.
using TInputQueryAnswerer = std::function<bool(const TInputQueryCall &call, QString &value)>;

// Puts an answerer in place and returns the one it replaces; empty: the
// real window.
TInputQueryAnswerer SetInputQueryAnswerer(TInputQueryAnswerer answerer);
