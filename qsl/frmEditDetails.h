#pragma once
// The QSL dates of the log window's current QSO: paper, LoTW and eQSL,
// sent and received, saved together with the LoTW and eQSL marks.
#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmEditDetails;
}

class TfrmEditDetails : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmEditDetails(QWidget *owner = nullptr);
    ~TfrmEditDetails() override;

    // Modal for the current QSO of the log window's list; true after OK.
    static bool Run(QWidget *owner);

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(class QShowEvent *event) override;

private:
    struct TDateEdit
    {
        QLineEdit *Edit;
        const char *DateColumn;
        const char *StatusColumn; // nullptr: none
        const char *StatusValue;
    };
    QList<TDateEdit> DateEdits() const;

    std::unique_ptr<Ui::TfrmEditDetails> ui;
    qint32 FId = -1;
};
