/*
 * Sends text to the keyer while it is being typed, by letter or by word depending on the mode.
 * mChange compares the text's length with SentLength, the count of characters already dealt with,
 * and sends one character, calls SendBlock for the whole rest, or waits. Mode 0 sends letter by
 * letter, mode 2 word by word at each blank, and mode 1 sends the first word by letter and later
 * ones by word. The strip's buttons are rerouted through callbacks to this window, while function
 * keys on the keyboard go to the QSO window.
 */
#include "station/frmCWType.h"

#include "ui_frmCWType.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/WindowKeyPreview.h"
#include "station/CWDevice.h"
#include "station/fraCWKeys.h"
#include "ui_fraCWKeys.h"
#include "station/frmTRXControl.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString cCW = QStringLiteral("CW");

TCWDevice *Keyer()
{
    return TfraCWKeys::NewQSO.Keyer ? TfraCWKeys::NewQSO.Keyer() : nullptr;
}

// A keyer to send with: there is one and the QSO window's mode is CW.
TCWDevice *SendingKeyer()
{
    TCWDevice *keyer = Keyer();
    const bool cw = TfraCWKeys::NewQSO.Mode && TfraCWKeys::NewQSO.Mode() == QLatin1String("CW");
    return cw ? keyer : nullptr;
}

bool IsSpeedKey(const QString &keyName)
{
    return keyName == QLatin1String("PgUp") || keyName == QLatin1String("PgDn");
}

} // namespace

TfrmCWType::TfrmCWType(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmCWType>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmCWType"));
    // Makes a slot without arguments from a member function, so that the handlers connected below
    // run through RunGuarded.
    auto guarded = [this](auto handler) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnClear, &QPushButton::clicked, this, guarded(&TfrmCWType::btnClearClick));
    connect(ui->m, &QPlainTextEdit::textChanged, this, guarded(&TfrmCWType::mChange));
    connect(ui->edtSpeed, &QSpinBox::valueChanged, this, guarded(&TfrmCWType::edtSpeedChange));
    // Uses clicked, which setChecked does not emit, so SetMode leaves the focus alone.
    for (QRadioButton *item : {ui->rbMode0, ui->rbMode1, ui->rbMode2})
        connect(item, &QRadioButton::clicked, this, [this] { ui->m->setFocus(); });
    ui->edtSpeed->installEventFilter(this);
    ui->m->installEventFilter(this);

    TfraCWKeys *strip = ui->fraCWKeys1;
    // The window's own hint label takes the strip's hints.
    strip->HintLabel()->hide();
    // Set here, these callbacks replace the strip's own handlers: PgUp and PgDn change the keyer's
    // speed by 2 and the other buttons send their message directly, without the QSO window's
    // FormKeyDown.
    strip->OnClick = [this](QPushButton *button) {
        const QString name = TfraCWKeys::KeyName(button);
        if (IsSpeedKey(name))
            ChangeSpeed(name == QLatin1String("PgUp") ? 2 : -2);
        else
            btnFKeyClick(button);
    };
    strip->OnMouseEnter = [this](QPushButton *button) {
        const QString name = TfraCWKeys::KeyName(button);
        if (name == QLatin1String("PgUp"))
            ui->lblToShowMouseOverText->setText(QStringLiteral("cw keyspeed +2 wpm"));
        else if (name == QLatin1String("PgDn"))
            ui->lblToShowMouseOverText->setText(QStringLiteral("cw keyspeed -2 wpm"));
        else
            btnFKeyMouseEnter(button);
    };
    strip->OnMouseLeave = [this](QPushButton *) { btnFKeyMouseLeave(); };
    strip->OnResize = [this] { fraCWKeys1Resize(); };

    TWindowKeyPreview::ForKeys(
        this, [this](int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
        [this](int &key, Qt::KeyboardModifiers shift) { FormKeyUp(key, shift); });
}

TfrmCWType::~TfrmCWType()
{
    if (frmCWType == this)
        frmCWType = nullptr;
}

TfraCWKeys *TfrmCWType::Strip() const
{
    return ui->fraCWKeys1;
}

// Knows capitals only, so callers convert with toUpper first; "a" itself would be refused. A line
// break is refused too, which is why SendBlock turns it into a blank before asking.
bool TfrmCWType::IsCWChar(QChar c)
{
    static const QString signs = QStringLiteral("=?,./ <>:)(;@^");
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
           || signs.contains(c);
}

QString TfrmCWType::NotInCWModeText()
{
    return QStringLiteral("Radio:   Not in CW mode!\r\nor\r\nCW interface:   No keyer defined! ");
}

int TfrmCWType::Mode() const
{
    if (ui->rbMode0->isChecked())
        return 0;
    // With no button checked the answer is 1, the same mode FormShow takes as its default.
    return ui->rbMode2->isChecked() ? 2 : 1;
}

// Any number other than 0 and 2 selects mode 1, so an odd value in the ini file still leaves a
// button checked.
void TfrmCWType::SetMode(int mode)
{
    (mode == 0 ? ui->rbMode0 : mode == 2 ? ui->rbMode2 : ui->rbMode1)->setChecked(true);
}

void TfrmCWType::ShowKeyerSpeed(int speed)
{
    if (!isVisible())
        return;
    // Without the blocker setValue would run edtSpeedChange, which would send the speed back to
    // the keyer it came from.
    const QSignalBlocker quiet(ui->edtSpeed);
    ui->edtSpeed->setValue(speed);
}

void TfrmCWType::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmCWType::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

bool TfrmCWType::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtSpeed && event->type() == QEvent::Leave)
        ui->m->setFocus();
    // The filter sees Enter before the editor does, so mKeyPress sends the text as it stands
    // without the line break. The key is not swallowed: the break is inserted afterwards and
    // reaches mChange as a change of its own.
    if (watched == ui->m && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            RunGuarded(this, [this] { mKeyPress(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmCWType::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    SetMode(ConfigIni ? ConfigIni->ReadInteger(cCW, QStringLiteral("Mode"), 1) : 1);
    ui->fraCWKeys1->UpdateFKeyLabels();
    ui->m->setFocus();
    ui->m->clear();
    FirstWordSent = false;
    SentLength = qint32(ui->m->toPlainText().size());
    const TfraCWKeys::TNewQSOLink &qso = TfraCWKeys::NewQSO;
    const bool pot = qso.PotSpeed && qso.PotSpeed();
    if (pot && qso.SetStatusPanelText)
        qso.SetStatusPanelText(4, QStringLiteral("Pot WPM"));
    // When the speed comes from the pot, the operator cannot set it in the box.
    ui->edtSpeed->setEnabled(!pot);
    DebugMode = TCWDevice::DebugRule();
}

void TfrmCWType::FormClose()
{
    if (ConfigIni)
        ConfigIni->WriteInteger(cCW, QStringLiteral("Mode"), Mode());
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmCWType::btnClearClick()
{
    // Clearing emits textChanged, so mChange has run before the next line. Resetting FirstWordSent
    // as well makes mode 1 start again letter by letter.
    ui->m->clear();
    SentLength = qint32(ui->m->toPlainText().size());
    FirstWordSent = false;
    ui->m->setFocus();
}

void TfrmCWType::FormKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Escape) {
        if (TCWDevice *keyer = Keyer())
            keyer->StopSending();
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || TfraCWKeys::IsMessageKey(key)) {
        // Passes this window as the sender, unlike a click in the strip's own handler, which
        // passes none.
        if (TfraCWKeys::NewQSO.FormKeyDown)
            TfraCWKeys::NewQSO.FormKeyDown(this, key, shift);
    }
}

void TfrmCWType::FormKeyUp(int &key, Qt::KeyboardModifiers shift)
{
    if (TfraCWKeys::IsMessageKey(key) && shift == Qt::NoModifier && TfraCWKeys::NewQSO.FormKeyUp)
        TfraCWKeys::NewQSO.FormKeyUp(key, shift);
}

void TfrmCWType::mKeyPress()
{
    // Sends what still waits for a blank, such as the last word of a line in mode 2. The next line
    // then counts as a new start, so mode 1 sends its first word by letter again.
    SendBlock();
    FirstWordSent = false;
}

// SentLength moves on before each send: a keyer that waits for its daemon
// runs the event loop, and text typed meanwhile must not be sent twice.
void TfrmCWType::mChange()
{
    const QString text = ui->m->toPlainText();
    const qint32 length = qint32(text.size());
    const qint32 grown = length - SentLength;
    const int mode = Mode();
    // Deleting lowers the mark with the text: with 5 characters sent and 2 deleted it becomes 3,
    // and whatever is typed next counts as new.
    if (grown < 1) {
        SentLength = length;
        return;
    }
    // Several new characters at once come from pasting, or from a character passed over earlier.
    // After Enter the line break stays uncounted, so typing "A" next gives a growth of 2 and the
    // block " A" goes out.
    if (grown > 1 && !FirstWordSent && mode != 2) {
        SendBlock();
        return;
    }
    const QChar c = text.back().toUpper();
    if (!IsCWChar(c))
        return; // passed over by the next block
    const bool blank = c == QLatin1Char(' ');
    // In mode 1 the blank that ends the first word already takes the block path below. Typing "TU
    // 5NN " sends "T", "U", " " and then "5NN " as one block.
    if (mode == 1 && !FirstWordSent && blank)
        FirstWordSent = true;
    if (mode == 0 || (mode == 1 && !FirstWordSent)) {
        SentLength = length;
        Send(QString(c));
    } else if (blank)
        SendBlock();
}

void TfrmCWType::SendBlock()
{
    const QString text = ui->m->toPlainText();
    QString out;
    // Everything after the mark is gathered, with characters the keyer is not given left out:
    // "ab", a line break and "c#" become "AB C".
    for (qsizetype i = std::max<qsizetype>(SentLength, 0); i < text.size(); ++i) {
        QChar c = text.at(i).toUpper();
        if (c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        if (IsCWChar(c))
            out += c;
    }
    // Moves on even when nothing is left to send, so characters left out once are not looked at
    // again.
    SentLength = qint32(text.size());
    if (out.isEmpty())
        return;
    if (DebugMode)
        ConsoleWriteLine(QStringLiteral("Blocksend out:") + out);
    Send(out);
}

void TfrmCWType::Send(const QString &text)
{
    // The callers have moved SentLength already, so text refused here is not sent later when a
    // keyer becomes available.
    if (TCWDevice *keyer = SendingKeyer())
        keyer->SendText(text);
    else
        ShowMessage(NotInCWModeText(), this);
}

void TfrmCWType::btnFKeyClick(QPushButton *button)
{
    ui->m->setFocus();
    TCWDevice *keyer = SendingKeyer();
    if (!keyer) {
        ShowMessage(NotInCWModeText(), this);
        return;
    }
    keyer->SendText(TfraCWKeys::ExpandedMessage(TfraCWKeys::KeyName(button)));
    const TfraCWKeys::TNewQSOLink &qso = TfraCWKeys::NewQSO;
    // Only F1 updates the contest window's last-CQ labels, and only while that window is visible
    // and the rig control exists. A frequency of 14025 kHz is passed as "14025.00".
    if (button == ui->fraCWKeys1->Form()->btnF1 && dmUtils && dmUtils->ContestWindowVisible
        && dmUtils->ContestWindowVisible() && qso.SetContestCqLabels && frmTRXControl)
        qso.SetContestCqLabels(frmTRXControl->GetRawMode(), QString::number(frmTRXControl->GetFreqKHz(), 'f', 2));
}

void TfrmCWType::btnFKeyMouseEnter(QPushButton *button)
{
    ui->lblToShowMouseOverText->setText(TfraCWKeys::ExpandedMessage(TfraCWKeys::KeyName(button)));
}

void TfrmCWType::btnFKeyMouseLeave()
{
    ui->lblToShowMouseOverText->clear();
}

void TfrmCWType::ShowSpeedPanel(int speed)
{
    const TfraCWKeys::TNewQSOLink &qso = TfraCWKeys::NewQSO;
    if (!qso.SetStatusPanelText)
        return;
    const bool pot = qso.PotSpeed && qso.PotSpeed();
    qso.SetStatusPanelText(4, pot ? QStringLiteral("Pot WPM") : QString::number(speed) + QStringLiteral("WPM"));
}

void TfrmCWType::edtSpeedChange()
{
    TCWDevice *keyer = Keyer();
    if (!keyer)
        return;
    const int speed = ui->edtSpeed->value();
    keyer->SetSpeed(static_cast<uint16_t>(speed));
    ShowSpeedPanel(speed);
}

void TfrmCWType::ChangeSpeed(int delta)
{
    TCWDevice *keyer = Keyer();
    if (!keyer)
        return;
    // The floor of 0 keeps the cast below from wrapping: a speed of 1 lowered by 2 would otherwise
    // become 65535.
    const int speed = std::max(int(keyer->GetSpeed()) + delta, 0);
    keyer->SetSpeed(static_cast<uint16_t>(speed));
    ShowSpeedPanel(speed);
    // The keyer has its speed already: the box only shows it.
    const QSignalBlocker quiet(ui->edtSpeed);
    ui->edtSpeed->setValue(speed);
}

void TfrmCWType::fraCWKeys1Resize()
{
    // The rows share the full height because the strip's hint label is hidden here: a height of 80
    // puts the lower row at 40 with buttons 38 high.
    ui->fraCWKeys1->FrameResize(0.5, false);
}
