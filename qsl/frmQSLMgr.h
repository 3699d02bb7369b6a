#pragma once
// The QSL-manager list as a grid: the operator jumps to a callsign and
// picks its QSL route. The caller opens the data module's QSL-manager query
// (TdmData::qQSLMgr) before showing the window and reads its current row
// after OK; Run does both.
#include <QDialog>

#include <memory>

namespace Ui {
class TfrmQSLMgr;
}

class TfrmQSLMgr : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQSLMgr(QWidget *owner = nullptr);
    ~TfrmQSLMgr() override;

    // The whole table in a fresh transaction of TdmData::trQSLMgr.
    static void OpenManagers();
    // The window over the table; from the QSO window (call not empty, then
    // searched at once) OK gives the selected route in via, from the log
    // window (forList) it is a plain list with "OK" on the apply button.
    static bool Run(QWidget *owner, const QString &call, QString &via, bool forList = false);

    void FormShow();
    void btnFindClick();
    void FormCloseQuery();

    class QLineEdit *edtCallsign() const;
    class QPushButton *btnApply() const;
    class QTableView *dbgrdQSLMgr() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void SelectGridRow();

    std::unique_ptr<Ui::TfrmQSLMgr> ui;
};

// The window while it is shown.
extern TfrmQSLMgr *frmQSLMgr;
