#pragma once
// A modal working window: FormShow runs when it is first shown, its
// placement is stored when it closes, and it can not be closed while its
// work runs (Busy), since that work processes window messages.
#include <QDialog>

class TWorkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TWorkDialog(QWidget *owner = nullptr);

    virtual void FormShow() = 0;

    bool Busy = false;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool FShown = false;
};
