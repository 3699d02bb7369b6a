// The CW type window: what is typed into its memo is keyed as it comes, by
// letter, by word, or the first word by letter and then by word; Enter and
// pasted text send everything not yet sent.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TfrmCWType;
}

class QPushButton;
class TfraCWKeys;

class TfrmCWType : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmCWType(QWidget *owner = nullptr);
    ~TfrmCWType() override;

    Ui::TfrmCWType *Form() const { return ui.get(); }
    TfraCWKeys *Strip() const;

    // One of "A".."Z", "0".."9" and the signs CW knows; callers upper-case.
    static bool IsCWChar(QChar c);
    // The exact text shown when nothing can be sent.
    static QString NotInCWModeText();

    // The speed box follows the keyer; no speed is sent for it.
    void ShowKeyerSpeed(int speed);

    void FormShow();
    void FormClose();
    void btnClearClick();
    // Qt key codes; a key set to 0 is taken.
    void FormKeyDown(int &key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int &key, Qt::KeyboardModifiers shift);
    void mKeyPress();
    void mChange();
    void btnFKeyClick(QPushButton *button);
    void btnFKeyMouseEnter(QPushButton *button);
    void btnFKeyMouseLeave();
    void edtSpeedChange();
    void ChangeSpeed(int delta);
    void SendBlock();
    void fraCWKeys1Resize();

    int Mode() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Keys the text when there is a keyer and the mode is CW, else says why not.
    void Send(const QString &text);
    void ShowSpeedPanel(int speed);
    void SetMode(int mode);

    std::unique_ptr<Ui::TfrmCWType> ui;
    bool DebugMode = false;
    bool FirstWordSent = false; // mode 1: the first word is finished
    qint32 SentLength = 0;      // length of the memo text already dealt with
};

inline TfrmCWType *frmCWType = nullptr;
