// Rules for entering, typing, changing and leaving the input fields of the
// QSO window: keyboard navigation, text completion and the refreshes that
// follow a changed date, mode, frequency, state or zone.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "logging/FieldEventFilter.h"
#include "logging/dmSatellite.h"
#include "platform/ui/MessageDlg.h"
#include "spots/frmGrayline.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBlock>

#include <cstdio>

namespace {

// These codes name keys inside the rules. 0 stays free because a rule sets the code to 0 to say
// that it has used the key up.
constexpr int vkTab = 9;
constexpr int vkBackspace = 8;
constexpr int vkSpace = 32;
constexpr int vkUp = 38;
constexpr int vkDown = 40;
constexpr int vkDelete = 46;
// The values KeyChar gives for Ctrl+A and Ctrl+C: A - A + 1 = 1 and C - A + 1 = 3.
constexpr char16_t cCtrlA = 1;
constexpr char16_t cCtrlC = 3;

const QString cNewQSO = QStringLiteral("NewQSO");
// Worn by the locator label while its text is not valid; an empty style sheet takes it off again.
const QString cRedLabel = QStringLiteral("font-weight: bold; color: #ff0000;");

// Gives 0 for a key without a navigation or deletion rule, and the filter then skips FieldKeyDown.
// Shift+Tab is among these, since Qt reports it as Key_Backtab.
int VirtualKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
        return vkTab;
    case Qt::Key_Backspace:
        return vkBackspace;
    case Qt::Key_Space:
        return vkSpace;
    case Qt::Key_Up:
        return vkUp;
    case Qt::Key_Down:
        return vkDown;
    case Qt::Key_Delete:
        return vkDelete;
    default:
        return 0;
    }
}

// Qt also flags keys of the numeric keypad as a modifier. Masking that flag out lets such a key
// still compare equal to NoModifier in FieldKeyDown.
Qt::KeyboardModifiers ShiftState(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The character a key types, as the rules see it: Backspace is 8, Ctrl
// with a letter its control code (Ctrl+V 22); null for keys that type
// nothing.
QChar KeyChar(const QKeyEvent *event)
{
    // Tested before the modifiers, so Backspace gives 8 even with Ctrl held.
    if (event->key() == Qt::Key_Backspace)
        return QChar(vkBackspace);
    const Qt::KeyboardModifiers shift = ShiftState(event);
    if (shift == Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return QChar(event->key() - Qt::Key_A + 1);
    // Shift is not in this mask, so capitals go on to the text below. Ctrl+Shift with a letter
    // ends here, because the test above wants Ctrl alone.
    if (shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QChar();
    const QString text = event->text();
    // The limit of 32 drops control characters that Qt delivers as text, such as 9 for Tab and 13
    // for Return. A character that needs two UTF-16 units gives null too and meets no character
    // rule.
    if (text.size() == 1 && text.at(0).unicode() >= 32)
        return text.at(0);
    return QChar();
}

// The line edit behind a field, or null for a memo, a label or a combo box that is not editable.
// Callers have to test the result.
QLineEdit *EditOf(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->lineEdit();
    return nullptr;
}

void SelectAll(QWidget *field)
{
    if (QLineEdit *edit = EditOf(field))
        edit->selectAll();
}

// The S digit of "599".
void SelectSecond(QLineEdit *edit)
{
    // Start 1, length 1: in 599 this marks the first 9 and leaves the 5 and the last 9 alone.
    edit->setSelection(1, 1);
}

// Changes the first character and nothing after it: "new york" becomes "New york". An empty text
// stays empty.
void UpperFirstLetter(QLineEdit *edit)
{
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    const QString upper = text.left(1).toUpper() + text.mid(1);
    // setText moves the caret to the end, drops the selection and emits textChanged, so it is
    // called for a real difference only.
    if (upper != text)
        edit->setText(upper);
}

// Plain A to Z in both cases. QChar::isLetter would also let accented and non-Latin letters into
// the locator.
bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "hhmm" to "hh:mm"; other texts stay.
QString CompleteTime(const QString &text)
{
    // "1435" becomes "14:35". That result has five characters and passes unchanged, so leaving the
    // field a second time adds no second colon.
    return text.size() == 4 ? text.left(2) + QLatin1Char(':') + text.mid(2) : text;
}

// Typing at the end of the text, with nothing selected: only there do the
// offline typing aids add or take a separator.
bool TypingAtEnd(const QLineEdit *edit)
{
    // An empty field counts as its own end: caret 0, size 0.
    return !edit->hasSelectedText() && edit->cursorPosition() == edit->text().size();
}

// Offline the separator comes by itself after the digits; typed once more
// it would stand twice.
bool SeparatorAlreadyThere(const QLineEdit *edit, QChar key)
{
    // After 1 and 4 the field already shows "14:", so a colon typed now is the one to drop.
    return TypingAtEnd(edit) && edit->text().endsWith(key);
}

// The cast below is unchecked: pass FocusIn and FocusOut events only.
bool IsFocusReasonOfWindow(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    // Switching windows and opening popups do not leave or enter a field.
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

// Call this once, after ui is filled. A second call would replace the filter but add all signal
// connections again, and each rule would then run twice per signal.
void TfrmNewQSO::ConnectFieldRules()
{
    auto *filter = new TFieldEventFilter(
        [this](QObject *watched, QEvent *event) {
            auto *field = qobject_cast<QWidget *>(watched);
            if (!field)
                return false;
            // The answer to the filter: true means that the event has been dealt with here and the
            // field must not handle it again.
            bool consumed = false;
            switch (event->type()) {
            case QEvent::KeyPress: {
                auto *keyEvent = static_cast<QKeyEvent *>(event);
                RunGuarded(this, [&] {
                    // The key code rule goes first. If it moves the focus it sets key to 0 and the
                    // character rule is skipped, so a Space that leads to the next field is not
                    // typed as well.
                    int key = VirtualKey(keyEvent);
                    if (key) {
                        FieldKeyDown(field, key, ShiftState(keyEvent));
                        if (key == 0) {
                            consumed = true;
                            return;
                        }
                    }
                    const QChar typed = KeyChar(keyEvent);
                    // Select all and copy leave the text as it is: no
                    // character rule stands in their way.
                    if (typed.isNull() || typed == QChar(cCtrlA) || typed == QChar(cCtrlC))
                        return;
                    QChar ch = typed;
                    // The rule answers through ch. Null refuses the key, a different character
                    // replaces it, and an unchanged one is left to the field. In the fifth place
                    // of the locator a typed F comes back as f and is inserted here.
                    FieldKeyPress(field, ch);
                    if (ch.isNull())
                        consumed = true;
                    else if (ch != typed) {
                        // The rule changed the character: type the new one.
                        if (QLineEdit *edit = EditOf(field))
                            edit->insert(QString(ch));
                        // The field must not see the event any more, or it would type the original
                        // character after the replacement.
                        consumed = true;
                    }
                });
                break;
            }
            case QEvent::KeyRelease: {
                // The memo's Up rule waits for the release, when the memo has already handled the
                // press itself. FieldKeyDown has only a Tab rule for the memo.
                if (field != ui->mComment)
                    break;
                auto *keyEvent = static_cast<QKeyEvent *>(event);
                int key = VirtualKey(keyEvent);
                if (key == vkUp && ShiftState(keyEvent) == Qt::NoModifier) {
                    RunGuarded(this, [&] { mCommentKeyUp(key); });
                    consumed = key == 0;
                }
                break;
            }
            case QEvent::FocusIn:
            case QEvent::FocusOut: {
                // The memo has no branch in FieldEnter or FieldExit and keeps its own focus
                // handling.
                if (IsFocusReasonOfWindow(event) || field == ui->mComment)
                    break;
                // The control's own handling first (a Tab focus selects
                // everything), then the rule, which has the last word.
                static_cast<QObject *>(field)->event(event);
                const bool in = event->type() == QEvent::FocusIn;
                // The direct call of event() above goes past the event filters, so it does not
                // lead back into this function.
                RunGuarded(this, [&] { in ? FieldEnter(field) : FieldExit(field); });
                // The field has already handled this event in the call above; letting it through
                // would make it do so twice.
                consumed = true;
                break;
            }
            case QEvent::MouseButtonDblClick:
                // A date or a time is one value: a double-click selects all
                // of it, not the part between two separators.
                if (field == ui->edtDate || field == ui->edtStartTime || field == ui->edtEndTime) {
                    // The field's own double-click handling marks one part of the value, so it has
                    // to run before selectAll, not after it.
                    static_cast<QObject *>(field)->event(event);
                    static_cast<QLineEdit *>(field)->selectAll();
                    consumed = true;
                }
                break;
            case QEvent::MouseButtonRelease:
                // Clicks on the two labels switch between the state and the DOK field. The event
                // is not consumed, so the label still gets it.
                if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                    if (field == ui->lblState)
                        RunGuarded(this, [this] { lblStateClick(); });
                    else if (field == ui->lblDOK)
                        RunGuarded(this, [this] { lblDOKClick(); });
                }
                break;
            case QEvent::Resize:
                // Not consumed either: the label goes on to handle its new size itself.
                if (field == ui->lblAzi || field == ui->lblQRA)
                    RunGuarded(this, [this] { RepaintInfoLabels(); });
                break;
            default:
                break;
            }
            return consumed;
        },
        nullptr);
    // installEventFilter takes no ownership, so this member has to keep the filter alive for as
    // long as the fields use it.
    FieldRulesFilter.reset(filter);

    // A rule for keys, focus or clicks works only for a widget in this list; a new field has to be
    // added here as well as in the rules. edtCall is a target of the navigation but is not watched
    // here.
    const std::initializer_list<QWidget *> fields = {
        ui->cmbFreq,  ui->cmbMode,    ui->edtHisRST, ui->edtMyRST,    ui->edtName,   ui->edtQTH,
        ui->edtGrid,  ui->edtPWR,     ui->cmbQSL_S,  ui->cmbQSL_R,    ui->edtITU,    ui->edtWAZ,
        ui->cmbIOTA,  ui->edtState,   ui->edtDOK,    ui->edtCounty,   ui->edtAward,  ui->edtDXCCRef,
        ui->edtRemQSO, ui->edtQSL_VIA, ui->edtDate,  ui->edtStartTime, ui->edtEndTime, ui->mComment,
        ui->edtRXFreq, ui->edtTXLO,   ui->edtRXLO,   ui->lblState,    ui->lblDOK,    ui->lblAzi,
        ui->lblQRA};
    // For an editable combo box the filter sits on the box, not on its line edit: the line edit
    // has the box as its focus proxy, so keys and focus events arrive there.
    for (QWidget *field : fields)
        field->installEventFilter(filter);

    // Turns a method without parameters into a slot. The lambda takes no arguments, so Qt drops
    // those of the signal and the same wrapper fits textChanged, activated and toggled.
    auto guarded = [this](void (TfrmNewQSO::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    // Edits follow every change of their text; the combo boxes only what
    // the operator chooses or types, so that a reset that empties and
    // refills them does not run their rules on the way.
    connect(ui->edtDate, &QLineEdit::textChanged, this, guarded(&TfrmNewQSO::edtDateChange));
    // Both time fields share one rule, so the lambda carries along which of them has changed.
    for (QLineEdit *edit : {ui->edtStartTime, ui->edtEndTime})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { RunGuarded(this, [this, edit] { edtTimeChange(edit); }); });
    connect(ui->edtGrid, &QLineEdit::textChanged, this, guarded(&TfrmNewQSO::edtGridChange));
    connect(ui->edtRXFreq, &QLineEdit::textChanged, this, guarded(&TfrmNewQSO::edtRXFreqChange));
    // activated and textEdited stay silent when code sets the index or the text. A rule that
    // changes one of these boxes itself therefore has to call the follow-up rule, as
    // cmbSatelliteChange does.
    auto byOperator = [this, guarded](QComboBox *combo, void (TfrmNewQSO::*handler)()) {
        connect(combo, &QComboBox::activated, this, guarded(handler));
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, guarded(handler));
    };
    byOperator(ui->cmbFreq, &TfrmNewQSO::cmbFreqChange);
    byOperator(ui->cmbMode, &TfrmNewQSO::cmbModeChange);
    byOperator(ui->cmbSatellite, &TfrmNewQSO::cmbSatelliteChange);
    byOperator(ui->cmbPropagation, &TfrmNewQSO::cmbPropagationChange);
    byOperator(ui->cmbProfiles, &TfrmNewQSO::cmbProfilesChange);
    // Unlike the boxes above, this one also reports changes made by code. cmbIOTAChange does
    // nothing for a text that is no valid IOTA reference.
    connect(ui->cmbIOTA, &QComboBox::currentTextChanged, this, guarded(&TfrmNewQSO::cmbIOTAChange));
    // toggled also fires when code changes the state with setChecked, so the rules from here on,
    // which write settings or clear fields, run then too.
    connect(ui->cbTxLo, &QCheckBox::toggled, this, guarded(&TfrmNewQSO::cbTxLoChange));
    connect(ui->cbRxLo, &QCheckBox::toggled, this, guarded(&TfrmNewQSO::cbRxLoChange));
    connect(ui->cbSpotRX, &QCheckBox::toggled, this, guarded(&TfrmNewQSO::cbSpotRXChange));
    connect(ui->chkAutoMode, &QCheckBox::toggled, this, guarded(&TfrmNewQSO::chkAutoModeChange));
    connect(ui->cbOffline, &QCheckBox::toggled, this, guarded(&TfrmNewQSO::cbOfflineChange));
}

// ---- Keys ----

void TfrmNewQSO::FieldKeyDown(QWidget *field, int &key, Qt::KeyboardModifiers shift)
{
    // With a modifier held the key stays untouched and keeps its usual meaning in the field, for
    // example Shift with Space.
    if (shift != Qt::NoModifier)
        return;
    const bool forward = key == vkDown;
    const bool space = key == vkSpace && UseSpaceBar;
    // setFocus runs FieldExit for the old field and FieldEnter for the new one before it returns,
    // as OtherFocusReason is not one of the skipped reasons. A selection made after go() therefore
    // overrides the one from the enter rule.
    auto go = [&key](QWidget *target) {
        target->setFocus(Qt::OtherFocusReason);
        key = 0;
    };
    // Down (and Space when allowed) to next, Up to back.
    auto navigate = [&](QWidget *next, QWidget *back, bool spaceToo) {
        // Fields passed with spaceToo false, such as edtQTH and edtCounty, keep Space as a
        // character to type even when UseSpaceBar is on.
        if (forward || (spaceToo && space))
            go(next);
        else if (key == vkUp)
            go(back);
    };
    // Navigation has one stop for the state and the DOK field and goes to DOK when the state field
    // is hidden. isHidden asks about the field itself; isVisible would also be false while the
    // whole window is not shown.
    QWidget *stateField = ui->edtState->isHidden() ? static_cast<QWidget *>(ui->edtDOK) : ui->edtState;
    const bool offlineTyping = ui->cbOffline->isChecked() && !RemoteModeActive;

    // Offline, Backspace or Delete right after a completed separator takes
    // the separator and the digit before it.
    if (offlineTyping && (key == vkBackspace || key == vkDelete)) {
        // Without this step the separator could not be deleted: Backspace turns "2024-" into
        // "2024", and edtDateChange would add the dash again at once.
        QLineEdit *edit = nullptr;
        if (field == ui->edtDate) {
            // Lengths 5 and 8 are "2024-" and "2024-05-", the two places where edtDateChange has
            // just added a dash.
            if (ui->edtDate->text().size() == 5 || ui->edtDate->text().size() == 8)
                edit = ui->edtDate;
        } else if (field == ui->edtStartTime || field == ui->edtEndTime) {
            if (static_cast<QLineEdit *>(field)->text().size() == 3)
                edit = static_cast<QLineEdit *>(field);
        }
        // With a selection, or in the middle of the text, the keys do their
        // usual work.
        if (edit && !TypingAtEnd(edit))
            edit = nullptr;
        if (edit) {
            QString text = edit->text();
            // "2024-" becomes "202", "2024-05-" becomes "2024-0" and "14:" becomes "1". None of
            // these lengths makes the change rules add a separator again.
            text.chop(2);
            edit->setText(text);
            edit->end(false);
            // Used up, or the field would delete one more character.
            key = 0;
        }
        // Neither key navigates. When edit is null the code is still set and the field deletes in
        // its usual way.
        return;
    }

    if (field == ui->cmbFreq) {
        if (key == vkTab) {
            // The flag outlives the stop at cmbMode, whose enter rule does not touch it.
            // edtHisRSTEnter or edtMyRSTEnter reads it and clears it.
            TabPressed = true;
            go(ui->cmbMode);
        } else
            navigate(ui->cmbMode, ui->edtCall, true);
    } else if (field == ui->cmbMode) {
        if (key == vkTab) {
            // Has to be set before go(), because edtHisRSTEnter runs inside that call and reads
            // it.
            TabPressed = true;
            go(ui->edtHisRST);
        } else if (forward || space) {
            go(ui->edtHisRST);
            // Needed after Tab from the frequency followed by Down here: TabPressed is then still
            // set, and edtHisRSTEnter has just selected the whole report.
            SelectSecond(ui->edtHisRST);
        } else if (key == vkUp)
            go(ui->cmbFreq);
    } else if (field == ui->edtHisRST) {
        // Only the flag is set. The key is not used up, so Qt's own tab order moves the focus.
        if (key == vkTab)
            TabPressed = true;
        else if (forward || space) {
            go(ui->edtMyRST);
            if (space)
                SelectSecond(ui->edtMyRST);
        } else if (key == vkUp)
            go(ui->cmbMode);
    } else if (field == ui->edtMyRST)
        navigate(ui->edtName, ui->edtHisRST, true);
    else if (field == ui->edtName) {
        if (forward || space)
            go(ui->edtQTH);
        else if (key == vkUp) {
            go(ui->edtMyRST);
            SelectSecond(ui->edtMyRST);
        }
    } else if (field == ui->edtQTH)
        navigate(ui->edtGrid, ui->edtName, false);
    else if (field == ui->edtGrid)
        navigate(ui->edtPWR, ui->edtQTH, true);
    else if (field == ui->edtPWR)
        navigate(ui->cmbQSL_S, ui->edtGrid, true);
    else if (field == ui->cmbQSL_S)
        navigate(ui->cmbQSL_R, ui->edtPWR, true);
    else if (field == ui->cmbQSL_R)
        navigate(ui->edtITU, ui->cmbQSL_S, true);
    else if (field == ui->edtITU)
        navigate(ui->edtWAZ, ui->cmbQSL_R, true);
    else if (field == ui->edtWAZ)
        navigate(ui->cmbIOTA, ui->edtITU, true);
    else if (field == ui->cmbIOTA)
        navigate(stateField, ui->edtWAZ, true);
    else if (field == ui->edtState || field == ui->edtDOK)
        navigate(ui->edtCounty, ui->cmbIOTA, true);
    else if (field == ui->edtCounty)
        navigate(ui->edtAward, stateField, false);
    else if (field == ui->edtAward)
        navigate(ui->edtDXCCRef, ui->edtCounty, false);
    else if (field == ui->edtDXCCRef)
        navigate(ui->edtRemQSO, ui->edtAward, true);
    else if (field == ui->edtRemQSO)
        navigate(ui->edtQSL_VIA, ui->edtDXCCRef, false);
    else if (field == ui->edtQSL_VIA)
        navigate(ui->edtDate, ui->edtRemQSO, true);
    else if (field == ui->edtDate)
        navigate(ui->edtStartTime, ui->edtQSL_VIA, true);
    else if (field == ui->edtStartTime)
        navigate(ui->edtEndTime, ui->edtDate, true);
    else if (field == ui->edtEndTime) {
        if (key == vkTab) {
            // Offline with no call entered, Tab goes back to the call. Otherwise Qt's tab order
            // decides, as the key stays set.
            if (ui->cbOffline->isChecked() && ui->edtCall->text().isEmpty() && !RemoteModeActive)
                go(ui->edtCall);
        } else
            navigate(ui->mComment, ui->edtStartTime, true);
    } else if (field == ui->mComment) {
        // Without this the memo may take Tab as text. In remote mode the key is left to the memo.
        if (key == vkTab && !RemoteModeActive)
            go(ui->edtCall);
    }
}

// Sets key to null to refuse the character or to another character to replace it; the filter acts
// on the result.
void TfrmNewQSO::FieldKeyPress(QWidget *field, QChar &key)
{
    const bool time = field == ui->edtStartTime || field == ui->edtEndTime;
    if (field == ui->edtDate || time) {
        // The check of allowed characters comes first. A refused key is null by then and cannot
        // equal the separator tested next.
        time ? edtStartTimeKeyPress(key) : edtDateKeyPress(key);
        const QChar separator = QLatin1Char(time ? ':' : '-');
        if (key == separator && ui->cbOffline->isChecked() && !RemoteModeActive
            && SeparatorAlreadyThere(static_cast<QLineEdit *>(field), key))
            key = QChar();
        return;
    }
    if (field == ui->edtGrid)
        edtGridKeyPress(key);
    else if (field == ui->edtHisRST || field == ui->edtMyRST) {
        if (TypeOverSelection(static_cast<QLineEdit *>(field), QString(key)))
            key = QChar();
    }
}

// Checks single characters only; whether they form a date is tested in edtDateExit. Control codes
// other than Backspace are refused, Ctrl+V (22) among them. Ctrl+A and Ctrl+C do not get this far.
void TfrmNewQSO::edtDateKeyPress(QChar &key)
{
    if (!(key == QChar(vkBackspace) || key == QLatin1Char(' ') || key == QLatin1Char('-') || IsAsciiDigit(key)))
        key = QChar();
}

// Serves the start and the end time alike, with a colon in place of the dash.
void TfrmNewQSO::edtStartTimeKeyPress(QChar &key)
{
    if (!(key == QChar(vkBackspace) || key == QLatin1Char(' ') || key == QLatin1Char(':') || IsAsciiDigit(key)))
        key = QChar();
}

// Holds the locator to the pattern AB12cd34ef: two capitals, two digits, two small letters, two
// digits, two small letters. Letters in the wrong case are converted, other characters refused.
void TfrmNewQSO::edtGridKeyPress(QChar &key)
{
    // 22 is Ctrl+V. Pasted text does not pass through here as characters; edtGridChange normalizes
    // it once it is in the field.
    if (key == QChar(vkBackspace) || key == QChar(22))
        return;
    // The length the text has once the key is typed over a selection.
    const int length = int(ui->edtGrid->text().size() - ui->edtGrid->selectedText().size());
    switch (length) {
    case 0:
    case 1:
        key = IsAsciiLetter(key) ? key.toUpper() : QChar();
        break;
    case 4:
    case 5:
    case 8:
    case 9:
        key = IsAsciiLetter(key) ? key.toLower() : QChar();
        break;
    case 2:
    case 3:
    case 6:
    case 7:
        if (!IsAsciiDigit(key))
            key = QChar();
        break;
    default:
        // Ten characters are the longest locator accepted by typing.
        key = QChar();
    }
}

void TfrmNewQSO::mCommentKeyUp(int &key)
{
    if (key != vkUp)
        return;
    QPlainTextEdit *memo = ui->mComment;
    QTextCursor cursor = memo->textCursor();
    // Qt counts a closing paragraph separator even in an empty document, so 1 is taken off: "abc"
    // counts 4 and gives 3.
    const int length = memo->document()->characterCount() - 1;
    // qMin keeps both positions inside a text shorter than 11 characters; in an empty memo they
    // are both 0.
    cursor.setPosition(qMin(1, length));
    cursor.setPosition(qMin(11, length), QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    const QTextBlock first = memo->document()->firstBlock();
    // A block's length includes its separator, hence the -1. With a first line of 20 characters
    // the limit is 20.
    const bool inFirstLine = cursor.position() <= first.position() + first.length() - 1;
    if (length <= 0 || inFirstLine) {
        // Removes the marking made above before the focus goes, so none is left behind in the
        // memo.
        cursor.clearSelection();
        memo->setTextCursor(cursor);
        key = 0;
        ui->edtEndTime->setFocus(Qt::OtherFocusReason);
    }
}

// ---- Entering ----

void TfrmNewQSO::FieldEnter(QWidget *field)
{
    if (field == ui->cmbMode)
        cmbModeEnter();
    else if (field == ui->edtName)
        edtNameEnter();
    else if (field == ui->edtCounty)
        edtCountyEnter();
    else if (field == ui->edtHisRST)
        edtHisRSTEnter();
    else if (field == ui->edtMyRST)
        edtMyRSTEnter();
    else if (field == ui->edtDate || field == ui->edtStartTime || field == ui->edtEndTime || field == ui->edtGrid
             || field == ui->edtPWR || field == ui->edtQSL_VIA || field == ui->edtQTH || field == ui->edtRemQSO
             || field == ui->edtAward || field == ui->edtITU || field == ui->edtWAZ || field == ui->edtState
             || field == ui->edtDOK || field == ui->edtDXCCRef || field == ui->cmbFreq || field == ui->cmbIOTA
             || field == ui->cmbQSL_S || field == ui->cmbQSL_R)
        SelectAll(field);
}

// Remembers the mode at entry so that cmbModeChange can tell when the operator goes from CW to
// something else.
void TfrmNewQSO::cmbModeEnter()
{
    PreviousMode = ui->cmbMode->currentText();
    SelectAll(ui->cmbMode);
}

void TfrmNewQSO::edtNameEnter()
{
    // Before selectAll, since a changed first letter goes through setText, which drops a
    // selection.
    UpperFirstLetter(ui->edtName);
    ui->edtName->selectAll();
}

void TfrmNewQSO::edtCountyEnter()
{
    const QString iota = ui->cmbIOTA->currentText();
    // The hook may be unset, so it is tested before the call, here as with the other hooks in
    // these rules.
    if (dmUtils->IsIOTAValid(iota) && QSODetailsIOTA)
        QSODetailsIOTA(iota);
    ui->edtCounty->selectAll();
}

void TfrmNewQSO::edtHisRSTEnter()
{
    // Runs before anything is marked: a report text that is set on the way would lose its
    // selection.
    cmbModeChange();
    if (TabPressed) {
        ui->edtHisRST->selectAll();
        // Valid for one entry. The next one that does not come by Tab marks the S digit again.
        TabPressed = false;
    } else
        SelectSecond(ui->edtHisRST);
}

// The timers are touched only for a new QSO logged live with a call entered. A visible lblQSOTakes
// also blocks the step, so coming back to the field does not set the start time again.
void TfrmNewQSO::edtMyRSTEnter()
{
    if (!EditMode && !ViewMode && !ui->cbOffline->isChecked() && !ui->edtCall->text().isEmpty()
        && ui->lblQSOTakes->isHidden()) {
        // The start time is frozen here; from now on the end timer runs.
        // Switching a timer on runs its first tick.
        SetTimeToNow(false);
        tmrStart->start();
        // Stopping tmrEnd first makes the start below a fresh switching-on, even if the timer was
        // already running.
        tmrEnd->stop();
        tmrStart->stop();
        tmrEnd->start();
    }
    if (TabPressed) {
        ui->edtMyRST->selectAll();
        TabPressed = false;
    } else
        SelectSecond(ui->edtMyRST);
}

// ---- Leaving ----

void TfrmNewQSO::FieldExit(QWidget *field)
{
    if (field == ui->edtDate)
        edtDateExit();
    else if (field == ui->edtStartTime)
        edtStartTimeExit();
    else if (field == ui->edtEndTime)
        edtEndTimeExit();
    else if (field == ui->edtHisRST || field == ui->edtMyRST) {
        auto *edit = static_cast<QLineEdit *>(field);
        // A marking would otherwise stay visible in a report that has lost the focus.
        edit->deselect();
        edit->setCursorPosition(0);
    } else if (field == ui->edtName)
        edtNameExit();
    else if (field == ui->edtQTH)
        edtQTHExit();
    else if (field == ui->edtGrid)
        edtGridExit();
    else if (field == ui->cmbFreq)
        cmbFreqExit();
    else if (field == ui->cmbMode)
        cmbModeExit();
    else if (field == ui->cmbQSL_S || field == ui->cmbQSL_R) {
        // Blanks typed around the value are cut before the entry is selected. A text without them
        // is left as it stands.
        auto *combo = static_cast<QComboBox *>(field);
        const QString trimmed = combo->currentText().trimmed();
        if (trimmed != combo->currentText())
            SelectComboText(combo, trimmed);
    } else if (field == ui->cmbIOTA)
        cmbIOTAExit();
    else if (field == ui->edtITU || field == ui->edtWAZ)
        edtZoneExit();
    else if (field == ui->edtAward)
        edtAwardExit();
    else if (field == ui->edtCounty)
        edtCountyExit();
    else if (field == ui->edtDXCCRef)
        edtDXCCRefExit();
    else if (field == ui->edtState || field == ui->edtDOK)
        edtStateExit();
    else if (field == ui->edtRXFreq)
        edtRXFreqExit();
    else if (field == ui->edtTXLO)
        edtTXLOExit();
    else if (field == ui->edtRXLO)
        edtRXLOExit();
}

void TfrmNewQSO::edtDateExit()
{
    // A record that is only being viewed is neither rewritten nor looked up again.
    if (ViewMode)
        return;
    const QString text = ui->edtDate->text();
    // "20240517" becomes "2024-05-17". This comes before the validity check, which reads the field
    // again and so sees the completed form.
    if (text.size() == 8)
        ui->edtDate->setText(text.left(4) + QLatin1Char('-') + text.mid(4, 2) + QLatin1Char('-') + text.mid(6, 2));
    // An invalid date stays in the field, but nothing is refreshed with it.
    if (!dmUtils->IsDateValid(ui->edtDate->text()))
        return;
    // With ManualDXCC set the country is not looked up again because of a new date; the refreshes
    // below run either way.
    if (!ManualDXCC)
        ShowDxccInfo(0);
    ShowNewStatus();
    UpdateDetailsZones();
    RefreshClubsByIdCall();
    RefreshClubsByQTH();
    RefreshClubsByAward();
    RefreshClubsByCounty();
}

void TfrmNewQSO::edtStartTimeExit()
{
    // Completed first, so that offline the end time receives "14:35" and not "1435".
    ui->edtStartTime->setText(CompleteTime(ui->edtStartTime->text()));
    // Offline, leaving the start time overwrites the end time each time. An end time that differs
    // has to be entered after it.
    if (ui->cbOffline->isChecked())
        ui->edtEndTime->setText(ui->edtStartTime->text());
}

void TfrmNewQSO::edtEndTimeExit()
{
    ui->edtEndTime->setText(CompleteTime(ui->edtEndTime->text()));
}

void TfrmNewQSO::edtNameExit()
{
    UpperFirstLetter(ui->edtName);
}

void TfrmNewQSO::edtQTHExit()
{
    // On unless the setting says otherwise. It comes before the club refresh, which then works
    // with the final text.
    if (ConfigIni->ReadBool(cNewQSO, QStringLiteral("CapFirstQTHLetter"), true))
        UpperFirstLetter(ui->edtQTH);
    RefreshClubsByQTH();
}

// An invalid locator is not rejected: the text stays and the label turns red until a later exit
// finds it valid.
void TfrmNewQSO::edtGridExit()
{
    if (dmUtils->IsLocatorValid(ui->edtGrid->text())) {
        ShowDistanceAndSunTimes();
        ui->sbtnLocatorMap->show();
        ui->lblGrid->setStyleSheet(QString());
    } else
        ui->lblGrid->setStyleSheet(cRedLabel);
}

void TfrmNewQSO::cmbFreqExit()
{
    // For new QSOs only: an edited or viewed record keeps the QSL status it has.
    if (!EditMode && !ViewMode)
        SelectComboText(ui->cmbQSL_S, dmData->GetDefaultQSLSent(ui->edtCall->text(), ui->cmbMode->currentText(), DXCCAdif));
    RefreshClubsByIdCall();
    RefreshClubsByQTH();
    RefreshClubsByAward();
    RefreshClubsByCounty();
    RefreshClubsByState();
    const QString band = dmUtils->BandFromFreq(ui->cmbFreq->currentText());
    // Another frequency in the same band leaves the satellite page alone; a change of band clears
    // it.
    if (band != LastBand) {
        if (ClearSatellitePage)
            ClearSatellitePage();
        // Kept up to date even when the hook is unset, so the next exit compares with the band
        // last left.
        LastBand = band;
    }
}

void TfrmNewQSO::cmbModeExit()
{
    if (!EditMode && !ViewMode)
        SelectComboText(ui->cmbQSL_S, dmData->GetDefaultQSLSent(ui->edtCall->text(), ui->cmbMode->currentText(), DXCCAdif));
    // OrigMode is not changed here. While the mode differs from it, the refreshes run again at
    // every exit.
    if (ui->cmbMode->currentText() != OrigMode) {
        ShowNewStatus();
        if (AdjustReports)
            AdjustReports();
        RefreshClubsByIdCall();
    }
}

void TfrmNewQSO::cmbIOTAExit()
{
    cmbIOTAChange();
}

void TfrmNewQSO::edtZoneExit()
{
    // Both zones are passed, whichever field was left. WAZ goes before ITU; both are strings, so
    // the compiler would not notice a swap.
    if (QSODetailsZones)
        QSODetailsZones(ui->cmbFreq->currentText(), ui->edtWAZ->text(), ui->edtITU->text());
}

void TfrmNewQSO::edtAwardExit()
{
    RefreshClubsByAward();
}

void TfrmNewQSO::edtCountyExit()
{
    RefreshClubsByCounty();
}

void TfrmNewQSO::edtDXCCRefExit()
{
    // Leaving the field without a change costs no refresh.
    if (ui->edtDXCCRef->text() != ui->lblDXCC->text())
        ShowNewStatus();
}

// Looks the call up together with the state on the QSO date and tells whether that gives the DXCC
// entity already set. The texts returned by the lookup are thrown away. An empty state or an
// unusable date counts as no match.
bool TfrmNewQSO::StateMatchesDxcc()
{
    const QString state = ui->edtState->text();
    if (state.isEmpty())
        return false;
    const std::optional<QDate> date = dmUtils->ParseIsoDate(ui->edtDate->text());
    // date is dereferenced below, so an empty result must not get past this line.
    if (!date || !dmUtils->IsDateValid(ui->edtDate->text()))
        return false;
    QString prefix, cont, country, waz, offset, itu, lat, longit;
    return dmDXCC->IdCountry(ui->edtCall->text(), state, *date, prefix, cont, country, waz, offset, itu, lat, longit)
           == DXCCAdif;
}

void TfrmNewQSO::edtStateExit()
{
    // A country set by hand is looked up again only if the call and the state lead to that same
    // country; otherwise the manual choice stands.
    if (!ManualDXCC || StateMatchesDxcc())
        ShowDxccInfo(0);
    ShowNewStatus();
    UpdateDetailsZones();
    // The grid function updates its state argument, so it gets a quint16 copy that is stored back
    // afterwards. The casts keep the bits: -1 goes in as 65535 and comes back as -1 if unchanged.
    quint16 shownAdif = quint16(StatusGridState);
    FillDXCCStatusGrid(DXCCAdif, shownAdif, ui->sgrdStatistic, QString(), *dmUtils);
    StatusGridState = qint16(shownAdif);
    ShowDistanceAndSunTimes();
    // The pointer is tested first, as the grayline window need not exist. Without a call there is
    // no station to show on it.
    if (frmGrayline && frmGrayline->isVisible() && !ui->edtCall->text().isEmpty())
        UpdateGraylineDx();
    RefreshClubsByState();
}

void TfrmNewQSO::edtRXFreqExit()
{
    const QString text = ui->edtRXFreq->text();
    // setText emits textChanged and so runs edtRXFreqChange; without a comma there is no need for
    // that.
    if (text.contains(QLatin1Char(',')))
        ui->edtRXFreq->setText(NormalizeDecimalComma(text));
}

void TfrmNewQSO::edtTXLOExit()
{
    // The replacement comes before the write, so the settings receive "0.0" and not the text that
    // failed.
    if (!dmUtils->DotStrToFloat(ui->edtTXLO->text()))
        ui->edtTXLO->setText(QStringLiteral("0.0"));
    ConfigIni->WriteString(cNewQSO, QStringLiteral("TXLO"), ui->edtTXLO->text());
}

void TfrmNewQSO::edtRXLOExit()
{
    if (!dmUtils->DotStrToFloat(ui->edtRXLO->text()))
        ui->edtRXLO->setText(QStringLiteral("0.0"));
    ConfigIni->WriteString(cNewQSO, QStringLiteral("RXLO"), ui->edtRXLO->text());
}

// ---- Changes ----

void TfrmNewQSO::edtDateChange()
{
    // An edit inside the text keeps its caret where it is.
    if (!ui->cbOffline->isChecked() || RemoteModeActive || !TypingAtEnd(ui->edtDate))
        return;
    const QString text = ui->edtDate->text();
    // "2024" becomes "2024-" and "2024-05" becomes "2024-05-". setText calls this rule again, but
    // lengths 5 and 8 add nothing, so it ends there.
    if (text.size() == 4 || text.size() == 7)
        ui->edtDate->setText(text + QLatin1Char('-'));
    ui->edtDate->end(false);
}

void TfrmNewQSO::edtTimeChange(QLineEdit *edit)
{
    if (!ui->cbOffline->isChecked() || RemoteModeActive || !TypingAtEnd(edit))
        return;
    const QString text = edit->text();
    // "14" becomes "14:". The nested call from setText sees three characters and adds nothing.
    if (text.size() == 2)
        edit->setText(text + QLatin1Char(':'));
    edit->end(false);
}

void TfrmNewQSO::edtGridChange()
{
    const QString text = ui->edtGrid->text();
    const QString normal = dmUtils->NormalizeLocator(text);
    // setText comes back through this rule. It ends because the normalized text is left as it is
    // by a second pass; NormalizeLocator has to keep that property.
    if (normal != text)
        ui->edtGrid->setText(normal);
    ui->edtGrid->end(false);
}

void TfrmNewQSO::cmbFreqChange()
{
    QLineEdit *edit = ui->cmbFreq->lineEdit();
    if (edit && edit->text().contains(QLatin1Char(','))) {
        // setText puts the caret at the end. Restoring it lets the operator go on typing in the
        // middle of the frequency.
        const int caret = edit->cursorPosition();
        edit->setText(NormalizeDecimalComma(edit->text()));
        edit->setCursorPosition(caret);
    }
    ShowNewStatus();
    if (AdjustReports)
        AdjustReports();
}

void TfrmNewQSO::cmbModeChange()
{
    ShowNewStatus();
    if (AdjustReports)
        AdjustReports();
    const QString mode = ui->cmbMode->currentText();
    // True once when the mode goes from CW to another one. The assignment below then stores the
    // new mode, so a further call does not stop the keyer again.
    if (PreviousMode == QLatin1String("CW") && mode != QLatin1String("CW") && CWKeyer && StopCWKeyerSending)
        StopCWKeyerSending(CWKeyer);
    PreviousMode = mode;
}

void TfrmNewQSO::cmbIOTAChange()
{
    const QString iota = ui->cmbIOTA->currentText();
    if (dmUtils->IsIOTAValid(iota) && QSODetailsIOTA)
        QSODetailsIOTA(iota);
}

void TfrmNewQSO::cmbSatelliteChange()
{
    const QString satellite = ui->cmbSatellite->currentText();
    // Fills an empty propagation only; a mode chosen by the operator is not replaced.
    if (!satellite.isEmpty() && ui->cmbPropagation->currentText().isEmpty()) {
        const QString satMode = QStringLiteral("SAT|Satellite");
        // A list without that line keeps its empty choice.
        const int index = ui->cmbPropagation->findText(satMode);
        if (index >= 0)
            ui->cmbPropagation->setCurrentIndex(index);
    }
    SatelliteName = TdmSatellite::GetSatShortName(satellite);
    // Called directly, because setCurrentIndex does not emit activated and the rule would not run
    // by itself.
    cmbPropagationChange();
}

void TfrmNewQSO::cmbPropagationChange()
{
    // One of the three is enough to colour the tab, which is why the satellite and the RX
    // frequency rules end in this one.
    const bool used = !ui->cmbPropagation->currentText().isEmpty() || !ui->cmbSatellite->currentText().isEmpty()
                      || !ui->edtRXFreq->text().isEmpty();
    const int tab = ui->pgDetails->indexOf(ui->tabSatellite);
    // indexOf gives -1 when the tab is not in the widget. An invalid QColor returns the tab to its
    // normal text colour.
    if (tab >= 0)
        ui->pgDetails->tabBar()->setTabTextColor(tab, used ? QColor(255, 0, 0) : QColor());
    PropMode = TdmSatellite::GetPropShortName(ui->cmbPropagation->currentText());
}

void TfrmNewQSO::edtRXFreqChange()
{
    const QString text = ui->edtRXFreq->text();
    // Without a decimal separator no more than six digits are kept: "1234567" becomes "123456".
    if (text.size() > 6 && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('.'))) {
        ui->edtRXFreq->setText(text.left(6));
        ui->edtRXFreq->end(false);
        return; // the shortened text comes back through this rule
    }
    if (text.contains(QLatin1String("999999.9999")) || text.contains(QLatin1String("999999,9999"))) {
        // clear emits textChanged, and the nested call with the empty text goes on to
        // cmbPropagationChange; hence the return here.
        ui->edtRXFreq->clear();
        return;
    }
    cmbPropagationChange();
}

void TfrmNewQSO::cbTxLoChange()
{
    ConfigIni->WriteBool(cNewQSO, QStringLiteral("UseTXLO"), ui->cbTxLo->isChecked());
}

void TfrmNewQSO::cbRxLoChange()
{
    ConfigIni->WriteBool(cNewQSO, QStringLiteral("UseRXLO"), ui->cbRxLo->isChecked());
    if (!ui->cbRxLo->isChecked())
        ui->edtRXFreq->clear();
}

void TfrmNewQSO::cbSpotRXChange()
{
    ConfigIni->WriteBool(QStringLiteral("DXCluster"), QStringLiteral("SpotRX"), ui->cbSpotRX->isChecked());
}

void TfrmNewQSO::chkAutoModeChange()
{
    if (SetRigAutoMode)
        SetRigAutoMode(ui->chkAutoMode->isChecked());
}

void TfrmNewQSO::cmbProfilesChange()
{
    const QString profile = ui->cmbProfiles->currentText();
    // Without a profile the locator comes from the station settings, with one from the profile
    // itself.
    MyLocator = profile.isEmpty() ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString())
                                  : dmData->GetProfileLocator(profile);
    if (!MyLocator.isEmpty()) {
        // Has to come before StatusPanels[0] is used. With an empty locator the panel keeps its
        // old text.
        EnsureStatusPanels();
        StatusPanels[0]->setText(QStringLiteral("My Loc (CTRL+L): ") + MyLocator);
    }
    DefaultProfileText = profile;
    if (dmData->DebugLevel >= 1) {
        std::fputs((QStringLiteral("Set profile: ") + profile + QLatin1Char('\n')).toUtf8().constData(), stdout);
        // Output to a pipe or a file is buffered; flushing shows the line at once.
        std::fflush(stdout);
    }
}

void TfrmNewQSO::cbOfflineChange()
{
    // Remembered for new QSOs only, so opening an old record does not change the stored choice.
    if (!EditMode && !ViewMode)
        ConfigIni->WriteBool(QStringLiteral("TMPQSO"), QStringLiteral("OFF"), ui->cbOffline->isChecked());
    if (ui->cbOffline->isChecked()) {
        // The selector names the panel, so the widgets on it do not turn red as well.
        ui->pnlOffline->setStyleSheet(QStringLiteral("QFrame#pnlOffline { background-color: #ff0000; }"));
        // With this label hidden, edtMyRSTEnter can set the start time again once the window is
        // back online.
        ui->lblQSOTakes->hide();
    } else {
        SetTimeToNow(true);
        ui->pnlOffline->setStyleSheet(QString());
    }
}

void TfrmNewQSO::lblStateClick()
{
    // When this hides the state field, the navigation in FieldKeyDown stops at DOK instead, as it
    // checks the field at each key.
    ShowDOKField(true);
}

void TfrmNewQSO::lblDOKClick()
{
    ShowDOKField(false);
}
