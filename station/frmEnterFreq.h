// A frequency in kHz and optionally a mode typed in, tuned through the rig
// window. Without a mode chosen the band segment's mode is used.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmEnterFreq;
}

class TfrmEnterFreq : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEnterFreq(QWidget *owner = nullptr);
    ~TfrmEnterFreq() override;
    Ui::TfrmEnterFreq *Form() const { return ui.get(); }

    // Creates the dialog, shows it modally and frees it.
    static void Run(QWidget *owner = nullptr);

    void FormShow();
    void cmbModeChange();
    void btnOKClick();

    bool ModeChanged = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmEnterFreq> ui;
};

inline TfrmEnterFreq *frmEnterFreq = nullptr;
