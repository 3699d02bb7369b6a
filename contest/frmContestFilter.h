// The log window's contest filter: the QSO list reduced to one contest
// that occurs in the log.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmContestFilter;
}

class TfrmContestFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmContestFilter(QWidget *owner = nullptr);
    ~TfrmContestFilter() override;
    Ui::TfrmContestFilter *Form() const { return ui.get(); }
    void btnOKClick();
    // The statement built on OK; empty until then.
    QString FilterSql;
    QString ContestName() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmContestFilter> ui;
};
