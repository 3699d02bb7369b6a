/*
 * Shows message boxes and reports the button pressed as a modal result. The MessageDlg overloads
 * and the helpers built on them end in Dispatch, which fills in the caption, buttons and default
 * button and hands the finished call either to the installed answerer or to ShowBox. An answerer
 * thus sees the same resolved values as the window would. RunGuarded turns exceptions of a handler
 * into such a box.
 */
#include "platform/ui/MessageDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <optional>

namespace {

TMessageDlgAnswerer &Answerer()
{
    static TMessageDlgAnswerer answerer;
    return answerer;
}

// The order in which a default button is picked when the caller names none.
constexpr TMsgDlgBtn cDefaultOrder[] = {mbOK, mbYes, mbNo, mbCancel};

// Used when the caller gives no caption; mtCustom falls through to the program's display name.
QString CaptionOf(TMsgDlgType dlgType)
{
    switch (dlgType) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirmation");
    case mtCustom: break;
    }
    return QGuiApplication::applicationDisplayName();
}

QMessageBox::Icon IconOf(TMsgDlgType dlgType)
{
    switch (dlgType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

// The program's texts break lines with CR LF or a lone CR; Qt breaks at LF.
QString DisplayText(QString text)
{
    // The pair goes first: with the lone CR first, "a\r\nb" would become two line breaks instead
    // of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Blocks in exec until the box is closed, then maps the clicked button back to the program's own
// result values.
TModalResult ShowBox(const TMessageDlgCall &call, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(call.Caption);
    // Texts carry callsigns, ADIF tags and server messages: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(call.Text));
    box.setIcon(IconOf(call.DlgType));
    for (TMsgDlgBtn button : cDefaultOrder)
        if (call.Buttons.testFlag(button))
            box.addButton(StandardButtonOf(button));
    box.setDefaultButton(StandardButtonOf(call.DefaultButton));
    box.exec();
    // button() gives null for a button that was not added, so the null test keeps a missing click
    // from matching it.
    for (TMsgDlgBtn button : cDefaultOrder)
        if (box.clickedButton() && box.clickedButton() == box.button(StandardButtonOf(button)))
            return ModalResultOf(button);
    // Reached when the box ended without a click on one of its buttons.
    return mrCancel;
}

TModalResult Dispatch(const QString &caption, const QString &text, TMsgDlgType dlgType,
                      TMsgDlgButtons buttons, std::optional<TMsgDlgBtn> defaultButton,
                      QWidget *parent)
{
    // A box from a worker thread would crash the real program while a test's
    // answerer would hide it, so it is caught here in debug builds.
    Q_ASSERT_X(!qApp || QThread::currentThread() == qApp->thread(), "MessageDlg",
               "message boxes are shown on the GUI thread only");

    TMessageDlgCall call;
    call.Caption = caption.isEmpty() ? CaptionOf(dlgType) : caption;
    call.Text = text;
    call.DlgType = dlgType;
    // An empty set would leave a box without buttons and the search below without a default, so it
    // becomes OK.
    call.Buttons = buttons ? buttons : TMsgDlgButtons(mbOK);
    // A default that is not among the buttons is ignored: Yes and No with default Cancel ends up
    // with Yes, the first of cDefaultOrder that is present.
    if (defaultButton && call.Buttons.testFlag(*defaultButton)) {
        call.DefaultButton = *defaultButton;
    } else {
        for (TMsgDlgBtn button : cDefaultOrder) {
            if (call.Buttons.testFlag(button)) {
                call.DefaultButton = button;
                break;
            }
        }
    }

    // A copy, so an answerer that replaces itself while answering stays alive.
    const TMessageDlgAnswerer answerer = Answerer();
    if (answerer)
        return answerer(call);
    return ShowBox(call, parent);
}

} // namespace

// Also used by ShowBox, so a button and its result are paired in one place.
TModalResult ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOK;
    case mbCancel: return mrCancel;
    }
    return mrNone;
}

TModalResult MessageDlg(const QString &caption, const QString &text, TMsgDlgType dlgType,
                        TMsgDlgButtons buttons, QWidget *parent)
{
    return Dispatch(caption, text, dlgType, buttons, std::nullopt, parent);
}

TModalResult MessageDlg(const QString &caption, const QString &text, TMsgDlgType dlgType,
                        TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, QWidget *parent)
{
    return Dispatch(caption, text, dlgType, buttons, defaultButton, parent);
}

// The empty caption makes Dispatch choose one by dlgType.
TModalResult MessageDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                        QWidget *parent)
{
    return MessageDlg(QString(), text, dlgType, buttons, parent);
}

void ShowMessage(const QString &text, QWidget *parent)
{
    // mtCustom gives a box without an icon, titled with the program's display name.
    MessageDlg(QString(), text, mtCustom, mbOK, parent);
}

// Takes a menu or button caption as it is: the '&' that marks the shortcut key is removed, so
// "&Open" reads "Open is not available yet."
void ShowNotAvailable(const QString &caption, QWidget *parent)
{
    QString shown = caption;
    shown.remove(QLatin1Char('&'));
    MessageDlg(QStringLiteral("Info ..."), shown + QStringLiteral(" is not available yet."), mtInformation, mbOK,
               parent);
}

void ShowExceptionMessage(const std::exception &error, QWidget *parent)
{
    MessageDlg(QString::fromLatin1(cExceptionCaption), QString::fromUtf8(error.what()), mtError,
               mbOK, parent);
}

// For handlers called from Qt's event loop, through which exceptions must not travel. The handler
// is not resumed: what it did before the throw stays done.
void RunGuarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        // Runs outside the try block, so an exception thrown while showing the message is not
        // caught here.
        ShowExceptionMessage(error, parent);
    } catch (...) {
        MessageDlg(QString::fromLatin1(cExceptionCaption), QStringLiteral("Unknown error"), mtError,
                   mbOK, parent);
    }
}

// Returns the former answerer so that the caller can put it back later; an empty one brings back
// the real window.
TMessageDlgAnswerer SetMessageDlgAnswerer(TMessageDlgAnswerer answerer)
{
    TMessageDlgAnswerer previous = std::move(Answerer());
    // Must follow the move at once, as a moved-from std::function is left in an unspecified state.
    Answerer() = std::move(answerer);
    return previous;
}
