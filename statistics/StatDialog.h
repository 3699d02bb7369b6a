#pragma once
// The life cycle the award windows share: their show handler runs once,
// when the window first shows, and their close handler whenever it closes
// (close button, Escape or window frame all end in done()). Neither lets an
// exception out.
#include <QDialog>

class TStatDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    virtual void FirstShow() = 0;
    virtual void Closing() = 0;

    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    bool Shown = false;
};
