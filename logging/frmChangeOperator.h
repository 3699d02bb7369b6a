// The operator's callsign for the logging that follows: the QSO window
// fills in the current one and takes the box's text after OK.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmChangeOperator;
}

class TfrmChangeOperator : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangeOperator(QWidget *owner = nullptr);
    ~TfrmChangeOperator() override;
    Ui::TfrmChangeOperator *Form() const { return ui.get(); }

    void edtOperatorChange();
    void btnOKClick(); // any text, also an empty one

private:
    std::unique_ptr<Ui::TfrmChangeOperator> ui;
};
