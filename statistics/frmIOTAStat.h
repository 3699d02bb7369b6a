#pragma once
// The IOTA references of the log by continent as a text report, each with
// one callsign, then the number per continent and the total; optionally
// only references with a confirmed QSO. Saved as a text file.
#include "statistics/StatDialog.h"

#include <QStringList>

#include <memory>

class QFileDialog;

namespace Ui {
class TfrmIOTAStat;
}

class TfrmIOTAStat : public TStatDialog
{
    Q_OBJECT
public:
    explicit TfrmIOTAStat(QWidget *owner = nullptr);
    ~TfrmIOTAStat() override;

    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void cmbCfmTypeChange();
    void chkOnlyCFMChange();
    void btnSaveClick();

    void ShowStatistic();
    QString GetCfmCondition(int type) const;
    // The report as the memo holds it.
    QStringList ReportLines() const;

    QStringList Continents;
    QFileDialog *dlgSave = nullptr;

protected:
    void FirstShow() override { FormShow(); }
    void Closing() override { FormCloseQuery(); }

private:
    std::unique_ptr<Ui::TfrmIOTAStat> ui;
};
