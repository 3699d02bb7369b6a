// The "Memory keys" window: the CW key strip on a window of its own, whose
// keys act as in the QSO window.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmCWKeys;
}

class TfraCWKeys;

class TfrmCWKeys : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmCWKeys(QWidget *owner = nullptr);
    ~TfrmCWKeys() override;

    Ui::TfrmCWKeys *Form() const { return ui.get(); }
    TfraCWKeys *Strip() const;

    void FormShow();
    void FormClose();
    // Qt key codes; a key set to 0 is taken.
    void FormKeyDown(int &key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int &key, Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmCWKeys> ui;
};

inline TfrmCWKeys *frmCWKeys = nullptr;
