#pragma once
// The place of a graphical statistic of the log: a titled chart with empty
// axes. No series is drawn and nothing is read from the log yet.
#include <QDialog>

#include <memory>

class QChartView;

namespace Ui {
class TfrmGraphStat;
}

class TfrmGraphStat : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGraphStat(QWidget *owner = nullptr);
    ~TfrmGraphStat() override;

    // The QSO window's "QSO per mode": titled, prepared, modal, freed.
    static void ShowQsoPerMode(QWidget *owner);

    QChartView *chrtStat() const;
    // Called by the opener before the window shows; nothing to prepare yet.
    void PrepareChart();
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmGraphStat> ui;
};
