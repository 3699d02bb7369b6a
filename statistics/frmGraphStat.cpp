/*
 * Builds a chart window with a title and two empty dotted axes, and shows it modally.
 * ShowQsoPerMode is the ready-made path: it constructs the window, replaces the constructor's
 * title, calls PrepareChart and then blocks in exec. FormShow runs from showEvent, so it comes
 * after PrepareChart.
 */
#include "statistics/frmGraphStat.h"
#include "ui_frmGraphStat.h"

#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

TfrmGraphStat::TfrmGraphStat(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmGraphStat>())
{
    ui->setupUi(this);
    auto *chart = new QChart();
    chart->setTitle(QStringLiteral("TAChart"));
    chart->setTitleBrush(QBrush(Qt::blue));
    chart->setBackgroundBrush(palette().button());
    chart->legend()->hide();
    // Dotted grids on both axes; the left axis title reads upwards.
    for (Qt::Alignment side : {Qt::AlignLeft, Qt::AlignBottom}) {
        auto *axis = new QValueAxis(chart);
        // The existing grid pen is copied and only its style changed, so the colour and width of
        // the chart theme stay.
        QPen grid = axis->gridLinePen();
        grid.setStyle(Qt::DotLine);
        axis->setGridLinePen(grid);
        chart->addAxis(axis, side);
    }
    // The view takes ownership of the chart, and the chart of its axes, so none of them is deleted
    // here.
    ui->chrtStat->setChart(chart);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmGraphStat::~TfrmGraphStat() = default;

void TfrmGraphStat::ShowQsoPerMode(QWidget *owner)
{
    TfrmGraphStat window(owner);
    window.chrtStat()->chart()->setTitle(QStringLiteral("QSO per mode"));
    window.PrepareChart();
    window.exec();
}

QChartView *TfrmGraphStat::chrtStat() const
{
    return ui->chrtStat;
}

void TfrmGraphStat::PrepareChart() {}

void TfrmGraphStat::FormShow() {}

// No chart is drawn yet, so there is nothing to save.
void TfrmGraphStat::Button1Click()
{
    ShowNotAvailable(ui->Button1->text(), this);
}

void TfrmGraphStat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}
