// The own locator for the logging that follows: the QSO window fills in
// the current one and takes the box's text after OK.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmChangeLocator;
}

class TfrmChangeLocator : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangeLocator(QWidget *owner = nullptr);
    ~TfrmChangeLocator() override;
    Ui::TfrmChangeLocator *Form() const { return ui.get(); }

    void edtLocatorChange();
    // An empty box takes [Station] LOC; a valid locator closes with OK,
    // anything else shows the error text and keeps the dialog open.
    void btnOKClick();

private:
    bool ShowingError = false;
    std::unique_ptr<Ui::TfrmChangeLocator> ui;
};
