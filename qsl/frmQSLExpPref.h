#pragma once
// Chooses the fields of a QSO block of the QSL label file, their date
// format and the split of the RST fields ([QSLExport]); OK stores every key.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmQSLExpPref;
}

class TfrmQSLExpPref : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQSLExpPref(QWidget *owner = nullptr);
    ~TfrmQSLExpPref() override;

    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tgSplit_Click(class QPushButton *toggle);

    std::unique_ptr<Ui::TfrmQSLExpPref> ui;
};
