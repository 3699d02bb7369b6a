// The QSO window's key map: function keys send CW or voice messages, a
// double Esc clears the form, Ctrl and Alt keys open windows and steer the
// rig. The window sees every key before the focused control.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/ComboText.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/WindowKeyPreview.h"
#include "station/CWDevice.h"
#include "station/frmTRXControl.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

const QString cNoKeyer = QStringLiteral("CW interface:  No keyer defined for current radio!");

bool IsFunctionKey(int key)
{
    // Relies on Qt numbering the function keys in sequence. F11 is left out on purpose, as it
    // starts the callbook lookup and sends no message.
    return key >= Qt::Key_F1 && key <= Qt::Key_F10;
}

// The character a key press types, as the key-press handler takes it:
// Ctrl+L is code 12 and both Enter keys are code 13 whatever the platform
// puts in the event's text.
QChar TypedChar(const QKeyEvent *event, Qt::KeyboardModifiers shift)
{
    if (event->key() == Qt::Key_L && shift == Qt::ControlModifier)
        return QChar(12);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QChar(13);
    // Keys that type nothing, such as a lone Shift, give a null character, which the preview
    // filter takes as "no key press to handle".
    const QString text = event->text();
    return text.size() == 1 ? text.at(0) : QChar();
}

} // namespace

// Sets up the Esc timer and the key preview. A press goes to FormKeyDown first; if that leaves the
// key alone, the typed character goes to FormKeyPress. Either handler consumes the key by zeroing
// its reference argument, and the filter then returns true so the focused control never gets it.
void TfrmNewQSO::ConnectKeys()
{
    tmrESC = new QTimer(this);
    tmrESC->setObjectName(QStringLiteral("tmrESC"));
    // The second Esc must follow within this one second to count as a double press.
    tmrESC->setInterval(1000);
    connect(tmrESC, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrESCTimer(); }); });
    // Sees every key pressed in the window before the focused control.
    KeyPreviewFilter.reset(new TWindowKeyPreview(this, [this](QWidget *widget, QKeyEvent *keyEvent) {
        int key = keyEvent->key();
        // The handlers compare the modifiers for equality, so the keypad flag has to go: otherwise
        // Ctrl with a keypad 3 would not match plain Ctrl.
        const Qt::KeyboardModifiers shift = keyEvent->modifiers() & ~Qt::KeypadModifier;
        if (keyEvent->type() == QEvent::KeyRelease) {
            // An auto-repeat sends releases too; only the real one counts.
            if (!keyEvent->isAutoRepeat())
                RunGuarded(this, [&] { FormKeyUp(key, shift); });
            // Releases are only watched, never consumed.
            return false;
        }
        RunGuarded(this, [&] { FormKeyDown(this, key, shift); });
        if (key == 0)
            return true;
        QChar typed = TypedChar(keyEvent, shift);
        if (typed.isNull())
            return false;
        // The call field's own key-down rule takes Enter (a frequency
        // typed there tunes the rig instead of saving).
        if (typed == QChar(13) && widget->objectName() == QLatin1String("edtCall"))
            return false;
        RunGuarded(this, [&] { FormKeyPress(typed); });
        return typed.isNull();
    }));
}

// Forgets the first Esc when no second one came in time. Stopping the timer makes it fire once per
// start.
void TfrmNewQSO::tmrESCTimer()
{
    EscPressedOnce = false;
    tmrESC->stop();
}

// Handles a key press before the control does; setting key to 0 consumes it. The modifiers must
// match exactly, so Ctrl+Shift combinations match neither the Ctrl nor the Alt table.
void TfrmNewQSO::FormKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    const bool none = shift == Qt::NoModifier;
    const bool ctrl = shift == Qt::ControlModifier;
    const bool alt = shift == Qt::AltModifier;

    if (key == Qt::Key_Escape) {
        // While a QSO is edited or viewed, a single Esc leaves that mode, whatever modifiers are
        // held.
        if (EditMode || ViewMode) {
            LeaveEditViewMode();
            key = 0;
            return;
        }
        if (none) {
            // The first Esc only stops what is being sent, by keyer or voice memory according to
            // the mode. The second one empties the call, which resets the form through
            // edtCallChange, or moves the focus to the call field if it is empty already.
            if (!EscPressedOnce) {
                const QString mode = ui->cmbMode->currentText();
                if (mode == QLatin1String("CW")) {
                    if (CWKeyer)
                        CWKeyer->StopSending();
                } else if (mode == QLatin1String("SSB") || mode == QLatin1String("FM") || mode == QLatin1String("AM")) {
                    if (frmTRXControl)
                        frmTRXControl->StopVoiceMemory();
                }
                EscPressedOnce = true;
                tmrESC->start();
            } else {
                if (!ui->edtCall->text().isEmpty())
                    ui->edtCall->clear();
                else if (ui->edtCall->isEnabled() && ui->edtCall->isVisible())
                    ui->edtCall->setFocus();
                EscPressedOnce = false;
                tmrESC->stop();
                // Forgets the last spot along with the call.
                LastSpotCall.clear();
                LastSpotFreq.clear();
                LastSpotMode.clear();
            }
            key = 0;
            return;
        }
    }
    // Any other key between two Esc presses breaks the pair, so the next Esc counts as a first
    // one.
    EscPressedOnce = false;

    if (IsFunctionKey(key) && none) {
        if (FKeyDown != 0) { // held: auto-repeat sends nothing more
            key = 0;
            return;
        }
        // FKeyDown blocks further messages until FormKeyUp clears it. With a null sender the
        // message is sent without setting this block.
        if (sender)
            FKeyDown = key;
        // Refreshes the contest labels with the rig's present mode and frequency before the F1
        // message is built below.
        if (key == Qt::Key_F1 && frmContest && frmContest->isVisible() && SetContestCqLabels && frmTRXControl)
            SetContestCqLabels(frmTRXControl->GetRawMode(), QString::number(frmTRXControl->GetFreqKHz(), 'f', 2));
        // Numbers the keys from 112, so F1 gives 112 and F10 gives 121.
        const int virtualKey = 112 + (key - Qt::Key_F1);
        const QString mode = ui->cmbMode->currentText();
        // Phone modes play a recorded message and CW sends an expanded macro. In other modes
        // nothing is sent, yet the key is consumed all the same.
        if (mode == QLatin1String("SSB") || mode == QLatin1String("FM") || mode == QLatin1String("AM")) {
            PlayVoiceMessage(dmUtils->FKeyName(virtualKey));
        } else if (mode == QLatin1String("CW")) {
            if (CWKeyer)
                CWKeyer->SendText(dmUtils->ExpandCWMacro(
                    dmUtils->FKeyName(virtualKey), ui->edtCall->text(), ui->edtHisRST->text(),
                    ui->edtContestSerialSent->text(), ui->edtContestExchangeMessageSent->text(),
                    ui->edtContestSerialReceived->text(), ui->edtContestExchangeMessageReceived->text(),
                    ui->edtName->text(), ui->lblGreeting->text(), QString()));
            else
                MessageDlg(QStringLiteral("Info ..."), cNoKeyer, mtInformation, mbOK, this);
        }
        key = 0;
        return;
    }

    if (key == Qt::Key_F11 && !CallbookLookupRunning) {
        ui->mCallBook->clear();
        StartCallbookLookupOf(ui->edtCall->text());
        return; // the control sees F11 too
    }

    // Page keys still scroll the list of earlier QSOs when it has the focus. The keyer test is
    // needed because ChangeCWSpeed uses CWKeyer unchecked.
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && !ui->dbgrdQSOBefore->hasFocus() && CWKeyer) {
        ChangeCWSpeed(key == Qt::Key_PageUp ? 2 : -2);
        key = 0;
        return;
    }

    // Triggers a window action by its object name. The key is consumed even if no such action is
    // found.
    auto trigger = [this, &key](const char *action) {
        if (QAction *a = Action(QString::fromLatin1(action)))
            a->trigger();
        key = 0;
    };
    if (ctrl) {
        switch (key) {
        case Qt::Key_F2:
            acNewQSOExecute();
            key = 0;
            return;
        case Qt::Key_F8:
            // An edited or viewed QSO keeps its call; there the key only moves the focus.
            if (!EditMode && !ViewMode)
                ui->edtCall->clear();
            ui->edtCall->setFocus();
            key = 0;
            return;
        case Qt::Key_A:
            acAddToBandMapExecute();
            key = 0;
            return;
        case Qt::Key_D:
            return trigger("acDXCCCfm");
        case Qt::Key_I:
            return trigger("acDetails");
        case Qt::Key_H:
            MenuItem17Click();
            key = 0;
            return;
        case Qt::Key_M:
            return trigger("acRemoteMode");
        case Qt::Key_N:
            acLongNoteExecute();
            key = 0;
            return;
        case Qt::Key_O:
            mnuQSOListClick();
            key = 0;
            return;
        case Qt::Key_P:
            acPreferencesExecute();
            key = 0;
            return;
        case Qt::Key_Q:
            return trigger("acClose"); // nothing after it runs
        case Qt::Key_R:
            // With no call entered the key is not consumed and goes on to the focused control.
            if (!ui->edtCall->text().isEmpty()) {
                ChangeIdCall();
                key = 0;
            }
            return;
        case Qt::Key_W:
            SendSpot();
            key = 0;
            return;
        case Qt::Key_0:
            if (frmTRXControl)
                frmTRXControl->DisableXit();
            key = 0;
            return;
        default:
            // The digit itself is passed as text: Ctrl+3 gives SetSplit("3"). Ctrl+0 is handled
            // above and switches XIT off.
            if (key >= Qt::Key_1 && key <= Qt::Key_9) {
                SetSplit(QString::number(key - Qt::Key_0));
                key = 0;
                return;
            }
            break;
        }
    }
    if (alt) {
        switch (key) {
        case Qt::Key_B:
        case Qt::Key_V:
            // The memory buttons belong to the rig window and are found by object name, so
            // renaming them there would silently disable Alt+B and Alt+V.
            if (frmTRXControl) {
                if (auto *button = frmTRXControl->findChild<QPushButton *>(
                        key == Qt::Key_B ? QStringLiteral("btnMemUp") : QStringLiteral("btnMemDwn")))
                    button->click();
            }
            key = 0;
            return;
        case Qt::Key_F:
            key = 0;
            if (dmUtils->EnterFreqDialog)
                dmUtils->ShowEnterFreqDialog();
            else
                ShowNotAvailable(QStringLiteral("Enter frequency"), this);
            return;
        case Qt::Key_W:
            SelectComboText(ui->cmbQSL_S, QStringLiteral("SB"));
            key = 0;
            return;
        case Qt::Key_N:
            SelectComboText(ui->cmbQSL_S, QStringLiteral("N"));
            key = 0;
            return;
        case Qt::Key_O:
            ChangeOperator();
            key = 0;
            return;
        case Qt::Key_H:
            MenuItem17Click();
            key = 0;
            return;
        case Qt::Key_F2:
            acNewQSOExecute();
            key = 0;
            return;
        default:
            break;
        }
    }
}

// Handles characters that FormKeyDown left over; a null character consumes the press. Enter typed
// in the call field does not get here, since the preview filter leaves it to edtCallKeyDown.
void TfrmNewQSO::FormKeyPress(QChar &key)
{
    if (key == QChar(12)) {
        ChangeMyLocator();
        key = QChar();
    } else if (key == QChar(13)) {
        // In remote mode Enter saves nothing but is still consumed.
        if (!RemoteModeActive)
            ui->btnSave->click();
        key = QChar();
    } else if (key == QLatin1Char('+')) {
        // Without this setting the plus sign is typed into the focused field as usual.
        if (ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("PlusToBandMap"), false)) {
            acAddToBandMapExecute();
            key = QChar();
        }
    } else if (key == QLatin1Char('`')) {
        SendSpot();
        key = QChar();
    }
}

// Ends the block set by FormKeyDown, so that the next function key sends again.
void TfrmNewQSO::FormKeyUp(int &key, Qt::KeyboardModifiers shift)
{
    if (IsFunctionKey(key) && shift == Qt::NoModifier)
        FKeyDown = 0;
}

// Changes the keyer speed by step and shows the result. The caller must have checked that CWKeyer
// exists.
void TfrmNewQSO::ChangeCWSpeed(int step)
{
    const int speed = int(CWKeyer->GetSpeed()) + step;
    // The sum is signed: 1 with a step of -2 gives -1, which is raised to 0 here because the cast
    // alone would turn it into 65535.
    CWKeyer->SetSpeed(static_cast<uint16_t>(std::max(speed, 0)));
    const QString section = QStringLiteral("CW") + QString::number(CurrentRigNr());
    const bool pot = ConfigIni->ReadInteger(section, TdmUtils::PlatformKey(QStringLiteral("Type")), 0) == 1
                     && ConfigIni->ReadBool(section, TdmUtils::PlatformKey(QStringLiteral("PotSpeed")), false);
    // With a keyer of Type 1 and PotSpeed on, the panel names the pot instead of a number. Both
    // settings are read from the section of the current rig, such as CW1.
    SetStatusPanelText(4, pot ? QStringLiteral("Pot WPM") : QString::number(speed) + QStringLiteral("WPM"));
    if (SetCWTypeSpeed)
        SetCWTypeSpeed(speed);
}

void TfrmNewQSO::ChangeIdCall()
{
    if (!RunRefCallDialog) {
        ShowNotAvailable(QStringLiteral("Reference call"), this);
        return;
    }
    const QString before = IdCall;
    // The dialog works on a copy, so a cancelled dialog leaves IdCall untouched. The clubs are
    // looked up again only if the call really changed.
    QString idCall = IdCall;
    if (RunRefCallDialog(this, idCall))
        IdCall = idCall;
    if (IdCall != before)
        RefreshClubsByIdCall();
}
