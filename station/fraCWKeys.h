// The CW key strip: twelve buttons standing for the QSO window's F1..F10
// and PgUp/PgDn. It keys nothing itself; a click is handed to the QSO
// window's key handler, and the mouse over a button shows what it would send.
#pragma once

#include "core/CwMacros.h"

#include <QFrame>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TfraCWKeys;
}

class QLabel;
class QPushButton;
class TCWDevice;

class TfraCWKeys : public QFrame
{
    Q_OBJECT

public:
    explicit TfraCWKeys(QWidget *owner = nullptr);
    ~TfraCWKeys() override;

    Ui::TfraCWKeys *Form() const { return ui.get(); }

    // The QSO window as the CW windows reach it; the program's start-up
    // fills it. Keys are Qt key codes.
    struct TNewQSOLink
    {
        std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> FormKeyDown;
        std::function<void(int &key, Qt::KeyboardModifiers shift)> FormKeyUp;
        std::function<void(QChar &key)> FormKeyPress;
        std::function<void()> FocusCallField;
        std::function<TCWDevice *()> Keyer;
        std::function<QString()> Mode; // the mode box's text
        std::function<TCWMacroQso()> MacroQso;
        std::function<void(int panel, const QString &text)> SetStatusPanelText;
        // The rig in use keys through a WinKeyer whose speed is its pot.
        std::function<bool()> PotSpeed;
        // The contest window's last-CQ labels (mode, kHz "0.00").
        std::function<void(const QString &mode, const QString &freqKHz)> SetContestCqLabels;
    };
    static inline TNewQSOLink NewQSO;

    // Buttons in tab order: F1..F5, PgUp, F6..F10, PgDn.
    const std::array<QPushButton *, 12> &Buttons() const { return buttons; }
    QLabel *HintLabel() const;

    // "F1".."F10", "PgUp", "PgDn": characters 4..7 of the button's name.
    static QString KeyName(const QObject *button);
    // The Qt key a key name stands for; 0 for any other name.
    static int KeyCode(const QString &keyName);
    // F1..F10, the keys of the stored messages.
    static bool IsMessageKey(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F10; }
    // The text key F<n> would send now with the QSO window's values.
    static QString ExpandedMessage(const QString &keyName);
    // The value of [CW] EnterFunction.
    static int EnterFunction();

    void UpdateFKeyLabels();
    void btnClicked(QObject *sender);
    void btnMouseEnter(QObject *sender);
    void btnMouseLeave();
    // Two rows of six; rowShare is the strip height's share per row (1/2.7
    // here, 1/2 on the CW type window); the hint label follows only when
    // resizeLabel.
    void FrameResize(double rowShare = 1 / 2.7, bool resizeLabel = true);

    // A window carrying the strip may take its events over.
    std::function<void(QPushButton *button)> OnClick;
    std::function<void(QPushButton *button)> OnMouseEnter;
    std::function<void(QPushButton *button)> OnMouseLeave;
    std::function<void()> OnResize;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::TfraCWKeys> ui;
    std::array<QPushButton *, 12> buttons{};
};
