#pragma once
// The text band map's filter dialog: the worked-station rule, the active
// band, the order, the LoTW and eQSL users and the column widths, read
// from and written to the settings store. Nothing is written on a refusal.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmBandMapFilter;
}

class TfrmBandMapFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBandMapFilter(QWidget *owner = nullptr);
    ~TfrmBandMapFilter() override;

    void FormShow();
    void btnOKClick();
    Ui::TfrmBandMapFilter *Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmBandMapFilter> ui;
};
