// The one way the program shows a message box or asks a question. Every box
// goes through MessageDlg, so a test can put an answerer in place of the
// window (TMessageDlgRecorder) and no box ever blocks a test.
// Call it on the GUI thread only; workers hand their messages over first.
#pragma once

#include <QFlags>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The icon of a box; mtCustom shows none.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons the program's boxes offer.
enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

// Which button closed the box. Closing it without a button gives mrCancel.
enum TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };

TModalResult ModalResultOf(TMsgDlgBtn button);

// One box as it is shown: the caption after defaults are applied, the text as
// the caller gave it, the button set (never empty) and the default button
// (always one of the set).
struct TMessageDlgCall
{
    QString Caption;
    QString Text;
    TMsgDlgType DlgType = mtCustom;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn DefaultButton = mbOK;
};

// Shows a modal box with the caption as window title and waits for the answer.
// An empty caption takes the type's word ("Warning", "Error", "Information",
// "Confirmation"; the application's name for mtCustom); an empty button set
// shows OK. Without a default button the first of OK, Yes, No, Cancel in the
// set is the default.
TModalResult MessageDlg(const QString &caption, const QString &text, TMsgDlgType dlgType,
                        TMsgDlgButtons buttons, QWidget *parent = nullptr);
TModalResult MessageDlg(const QString &caption, const QString &text, TMsgDlgType dlgType,
                        TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, QWidget *parent = nullptr);
// The caption is the type's word.
TModalResult MessageDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                        QWidget *parent = nullptr);

// A plain message: the application's name as caption, no icon, OK.
void ShowMessage(const QString &text, QWidget *parent = nullptr);

// For a control whose work is not built yet: "<caption> is not available
// yet." ("Info ...", information icon, OK), so that no click goes
// unanswered. Accelerator marks ("&") are dropped from the caption.
void ShowNotAvailable(const QString &caption, QWidget *parent = nullptr);

// The caption of boxes that report an exception at a handler's boundary.
inline constexpr char cExceptionCaption[] = "Error ...";

// "Error ..." with the exception's text, error icon, OK.
void ShowExceptionMessage(const std::exception &error, QWidget *parent = nullptr);

// Runs a slot, event or timer handler so that no exception reaches Qt's event
// loop (which would end the program): an exception is shown by
// ShowExceptionMessage, anything else thrown as "Unknown error".
void RunGuarded(QWidget *parent, const std::function<void()> &handler);

// What answers the boxes in place of the window. Empty: the real window.
using TMessageDlgAnswerer = std::function<TModalResult(const TMessageDlgCall &)>;

// Puts an answerer in place and returns the one it replaces.
TMessageDlgAnswerer SetMessageDlgAnswerer(TMessageDlgAnswerer answerer);
