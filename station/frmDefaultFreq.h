// The band buttons' captions and the default frequency (kHz) of every band
// and mode, section [DefFreq]. Texts are stored as typed.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmDefaultFreq;
}

class TfrmDefaultFreq : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDefaultFreq(QWidget *owner = nullptr);
    ~TfrmDefaultFreq() override;
    Ui::TfrmDefaultFreq *Form() const { return ui.get(); }

    static void Run(QWidget *owner = nullptr);
    // The dialog's default of a [DefFreq] key ("20cw": "14025"); empty for
    // no such key.
    static QString DefaultOf(const QString &key);

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmDefaultFreq> ui;
};
