// The nine split offsets (Hz) of the hotkeys Ctrl+1 .. Ctrl+9, section
// [Split]: positive up, negative down.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSplitSettings;
}

class TfrmSplitSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSplitSettings(QWidget *owner = nullptr);
    ~TfrmSplitSettings() override;
    Ui::TfrmSplitSettings *Form() const { return ui.get(); }

    static void Run(QWidget *owner = nullptr);

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmSplitSettings> ui;
};

inline TfrmSplitSettings *frmSplitSettings = nullptr;
