/*
 * Turns keys pressed in a separate window into actions of the QSO window, reached through the
 * links in TfraCWKeys::NewQSO. The constructor registers FormKeyDown and FormKeyUp with the key
 * preview; they get the key by reference and may set it to 0. The window's placement is restored
 * on show and stored on close.
 */
#include "station/frmCWKeys.h"

#include "ui_frmCWKeys.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/WindowKeyPreview.h"
#include "station/CWDevice.h"
#include "station/fraCWKeys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TfrmCWKeys::TfrmCWKeys(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmCWKeys>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmCWKeys"));
    TWindowKeyPreview::ForKeys(
        this, [this](int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
        [this](int &key, Qt::KeyboardModifiers shift) { FormKeyUp(key, shift); });
}

TfrmCWKeys::~TfrmCWKeys()
{
    // A second instance going away must not clear a global that points at another one.
    if (frmCWKeys == this)
        frmCWKeys = nullptr;
}

TfraCWKeys *TfrmCWKeys::Strip() const
{
    return ui->fraCWKeys;
}

void TfrmCWKeys::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window returns;
    // they must not move the window back to its stored place.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmCWKeys::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TfrmCWKeys::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
}

void TfrmCWKeys::FormClose()
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmCWKeys::FormKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const TfraCWKeys::TNewQSOLink &qso = TfraCWKeys::NewQSO;
    if (IsEnter(key)) {
        // Enter is passed on only when EnterFunction is 2, as character 13. If the handler nulls
        // that character, it has taken the key, and key 0 reports this to the caller.
        if (TfraCWKeys::EnterFunction() == 2 && qso.FormKeyPress) {
            QChar enter(13);
            qso.FormKeyPress(enter);
            if (enter.isNull())
                key = 0;
        }
    } else if (key == Qt::Key_Escape) {
        // Escape works in two steps: the press stops the keyer, the release in FormKeyUp moves the
        // focus to the call field.
        if (TCWDevice *keyer = qso.Keyer ? qso.Keyer() : nullptr)
            keyer->StopSending();
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || TfraCWKeys::IsMessageKey(key)) {
        if (qso.FormKeyDown)
            qso.FormKeyDown(this, key, shift);
    }
}

void TfrmCWKeys::FormKeyUp(int &key, Qt::KeyboardModifiers shift)
{
    const TfraCWKeys::TNewQSOLink &qso = TfraCWKeys::NewQSO;
    // A release is passed on only without modifiers, whereas FormKeyDown passes the press with any
    // of them.
    if (TfraCWKeys::IsMessageKey(key) && shift == Qt::NoModifier) {
        if (qso.FormKeyUp)
            qso.FormKeyUp(key, shift);
    } else if (key == Qt::Key_Escape) {
        if (qso.FocusCallField)
            qso.FocusCallField();
        key = 0;
    }
}
