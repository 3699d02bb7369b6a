#pragma once
// One callsign looked up in the callbook chosen in the preferences: the
// address and the grid, state, county and QSL route of the answer. The
// caller sets edtCall and shows the window modally; the lookup runs at once.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmCallbook;
}
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmCallbook : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCallbook(QWidget *owner = nullptr);
    ~TfrmCallbook() override;

    void ClearFields();
    void btnSearchClick();

    QLineEdit *edtCall() const;
    QPlainTextEdit *mCallbook() const;
    QLabel *lblGrid() const;
    QLabel *lblState() const;
    QLabel *lblQSL() const;
    QLabel *lblCounty() const;

    // Esc and Close: the fields are emptied for the next call.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmCallbook> ui;
};

inline TfrmCallbook *frmCallbook = nullptr;
