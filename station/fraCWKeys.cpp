/*
 * Hands the clicks, hovers and resizes of twelve buttons to a callback of the carrying window, or
 * to the strip's own handler when none is set. The buttons' object names tie it together: KeyName
 * cuts the key's name out of them and KeyCode turns that into the Qt key used for clicks and
 * captions. The QSO window is reached through the static NewQSO, whose links may be empty and are
 * tested before use.
 */
#include "station/fraCWKeys.h"

#include "ui_fraCWKeys.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QEvent>
#include <QPushButton>

#include <cmath>

namespace {

const QString cCW = QStringLiteral("CW");

// Nearest integer, halves to even.
int RoundEven(double value)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::lrint(value));
}

} // namespace

TfraCWKeys::TfraCWKeys(QWidget *owner) : QFrame(owner), ui(std::make_unique<Ui::TfraCWKeys>())
{
    ui->setupUi(this);
    // FrameResize relies on this order: the first six entries form the upper row, the last six the
    // lower one.
    buttons = {ui->btnF1, ui->btnF2, ui->btnF3, ui->btnF4, ui->btnF5,  ui->btnPgUp,
               ui->btnF6, ui->btnF7, ui->btnF8, ui->btnF9, ui->btnF10, ui->btnPgDn};
    for (QPushButton *button : buttons) {
        connect(button, &QPushButton::clicked, this, [this, button] {
            RunGuarded(this, [this, button] {
                // Looked up at the click, not when connecting, so a window can set its callback
                // after the strip is built.
                if (OnClick)
                    OnClick(button);
                else
                    btnClicked(button);
            });
        });
        button->installEventFilter(this);
    }
}

TfraCWKeys::~TfraCWKeys() = default;

QLabel *TfraCWKeys::HintLabel() const
{
    return ui->lblToShowMouseOverTextCwKeys;
}

QString TfraCWKeys::KeyName(const QObject *button)
{
    // Skips the "btn" prefix: "btnF10" gives "F10" and "btnPgUp" gives "PgUp".
    return button ? button->objectName().mid(3, 4) : QString();
}

int TfraCWKeys::KeyCode(const QString &keyName)
{
    if (keyName == QLatin1String("PgUp"))
        return Qt::Key_PageUp;
    if (keyName == QLatin1String("PgDn"))
        return Qt::Key_PageDown;
    if (keyName.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = keyName.mid(1).toInt(&ok);
        // Comparing with the number's own text turns away spellings such as "F01", which toInt
        // reads as 1.
        if (ok && n >= 1 && n <= 10 && keyName.mid(1) == QString::number(n))
            return Qt::Key_F1 + n - 1;
    }
    return 0;
}

QString TfraCWKeys::ExpandedMessage(const QString &keyName)
{
    if (!dmUtils)
        return {};
    // Without a MacroQso link the macro is expanded with a default-constructed set of values.
    return dmUtils->ExpandCWMacro(keyName, NewQSO.MacroQso ? NewQSO.MacroQso() : TCWMacroQso{});
}

int TfraCWKeys::EnterFunction()
{
    return ConfigIni ? ConfigIni->ReadInteger(cCW, QStringLiteral("EnterFunction"), 1) : 1;
}

void TfraCWKeys::UpdateFKeyLabels()
{
    // The run captions need both a visible contest window and a stored "S&P" of false; without an
    // ini file the first set applies.
    const bool run = dmUtils && dmUtils->ContestWindowVisible && dmUtils->ContestWindowVisible() && ConfigIni
                     && !ConfigIni->ReadBool(cCW, QStringLiteral("S&P"), true);
    // The two sets lie one after the other in the ini file: F3 reads CapF3 with base 1 and CapF13
    // with base 11.
    const int base = run ? 11 : 1;
    for (QPushButton *button : buttons) {
        // PgUp and PgDn fall outside 1 to 10 here and so keep the captions from the form.
        const int i = KeyCode(KeyName(button)) - Qt::Key_F1 + 1;
        if (i < 1 || i > 10)
            continue;
        const QString fallback = i == 1 ? QStringLiteral("CQ") : QStringLiteral("F") + QString::number(i);
        button->setText(ConfigIni ? ConfigIni->ReadString(cCW, QStringLiteral("CapF") + QString::number(base + i - 1),
                                                          fallback)
                                  : fallback);
    }
}

void TfraCWKeys::btnClicked(QObject *sender)
{
    if (!qobject_cast<QPushButton *>(sender))
        return;
    int key = KeyCode(KeyName(sender));
    // No sender: a click sends without setting the held-key latch.
    if (NewQSO.FormKeyDown)
        NewQSO.FormKeyDown(nullptr, key, Qt::NoModifier);
    if (EnterFunction() > 0)
        setFocus(Qt::OtherFocusReason);
}

void TfraCWKeys::btnMouseEnter(QObject *sender)
{
    const QString name = KeyName(sender);
    if (name == QLatin1String("PgUp"))
        HintLabel()->setText(QStringLiteral("cw keyspeed +2 wpm"));
    else if (name == QLatin1String("PgDn"))
        HintLabel()->setText(QStringLiteral("cw keyspeed -2 wpm"));
    else
        HintLabel()->setText(ExpandedMessage(name));
}

void TfraCWKeys::btnMouseLeave()
{
    HintLabel()->clear();
}

void TfraCWKeys::FrameResize(double rowShare, bool resizeLabel)
{
    // With a height of 108 and a share of 1/2.7, rowTop is 40 and the buttons are 38 high. A width
    // of 300 gives w = 48, so the buttons of a row start at 5, 53, 101 and so on.
    const int rowTop = RoundEven(height() * rowShare);
    const int h = rowTop - 2;
    const int w = RoundEven(width() / 6.0) - 2;
    int column = 0;
    for (int order = 0; order < int(buttons.size()); ++order) {
        QPushButton *button = buttons[order];
        // The upper row keeps its y from the form; just the lower row is moved vertically.
        const int top = order > 5 ? rowTop : button->y();
        button->setGeometry(column * w + 5, top, w, h);
        column = order == 5 ? 0 : column + 1;
    }
    if (resizeLabel) {
        // Below the second row.
        HintLabel()->setGeometry(5, 2 * rowTop, 5 * w, h);
    }
}

bool TfraCWKeys::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool enter = event->type() == QEvent::Enter;
        RunGuarded(this, [&] {
            if (enter) {
                if (OnMouseEnter)
                    OnMouseEnter(button);
                else
                    btnMouseEnter(button);
            } else if (OnMouseLeave)
                OnMouseLeave(button);
            else
                btnMouseLeave();
        });
    }
    // The hover events are only watched: the button still gets them.
    return QFrame::eventFilter(watched, event);
}

void TfraCWKeys::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    RunGuarded(this, [this] {
        if (OnResize)
            OnResize();
        else
            FrameResize();
    });
}
