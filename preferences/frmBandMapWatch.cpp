/*
 * Builds the form and leaves its contents to the code that reaches it through Form().
 */
#include "preferences/frmBandMapWatch.h"

#include "ui_frmBandMapWatch.h"

TfrmBandMapWatch::TfrmBandMapWatch(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmBandMapWatch>())
{
    ui->setupUi(this);
}

TfrmBandMapWatch::~TfrmBandMapWatch() = default;
