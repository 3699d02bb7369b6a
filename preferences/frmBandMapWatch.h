// The band-map watch and ignore list dialog: edits and continent boxes
// only; the preferences dialog fills and reads them.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmBandMapWatch;
}

class TfrmBandMapWatch : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBandMapWatch(QWidget *owner = nullptr);
    ~TfrmBandMapWatch() override;

    Ui::TfrmBandMapWatch *Form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TfrmBandMapWatch> ui;
};
