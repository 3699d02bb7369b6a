#pragma once
// Asks for the number and name of a new log and the log whose settings it
// copies, or for the new name of an existing log (number field disabled).
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmNewLog;
}
class QLineEdit;

class TfrmNewLog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewLog(QWidget *owner = nullptr);
    ~TfrmNewLog() override;

    void FormShow();
    void btnOKClick();

    QLineEdit *edtLogNR;
    QLineEdit *edtLogName;
    QLineEdit *edtLogCpyNR;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmNewLog> ui;
    bool FShown = false;
};
