// One row of the band table: its edges, segment edges and offsets in MHz.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmChangeFreq;
}

class QLineEdit;

class TfrmChangeFreq : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangeFreq(QWidget *owner = nullptr);
    ~TfrmChangeFreq() override;
    Ui::TfrmChangeFreq *Form() const { return ui.get(); }

    // Whether a key's text may go into the edit (digits, ".", "+", "-",
    // Backspace, Delete; no second ".").
    static bool ChkKeyPress(const QLineEdit *edit, const QString &typed);
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmChangeFreq> ui;
};
