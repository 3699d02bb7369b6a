/*
 * Takes a typed frequency, settles which mode goes with it and passes both to the rig window.
 * Showing the dialog clears the frequency and preselects the mode the rig window reports.
 * ModeChanged records whether the user then picked a mode, and OK uses it to choose between that
 * pick and the mode derived from the frequency.
 */
#include "station/frmEnterFreq.h"

#include "ui_frmEnterFreq.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"
#include "station/frmTRXControl.h"

#include <QApplication>
#include <QShowEvent>

TfrmEnterFreq::TfrmEnterFreq(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmEnterFreq>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The activated signal comes only from a user's choice, so the preselection in FormShow does
    // not set ModeChanged.
    connect(ui->cmbMode, &QComboBox::activated, this, [this] { RunGuarded(this, [this] { cmbModeChange(); }); });
    connect(ui->edtFreq, &QLineEdit::returnPressed, this, [this] { ui->btnOK->click(); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmEnterFreq::~TfrmEnterFreq() = default;

void TfrmEnterFreq::Run(QWidget *owner)
{
    TfrmEnterFreq dialog(owner);
    ExecPublishedDialog(dialog, frmEnterFreq);
}

void TfrmEnterFreq::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmEnterFreq::FormShow()
{
    ModeChanged = false;
    if (dmUtils)
        dmUtils->FillModeCombo(ui->cmbMode);
    QString mode, freq;
    if (!frmTRXControl || !frmTRXControl->GetModeFreqNewQSO(mode, freq))
        mode.clear();
    // Index -1 leaves the combo box without a selection; findText also returns it for a mode not
    // in the list.
    ui->cmbMode->setCurrentIndex(mode.isEmpty() ? -1 : ui->cmbMode->findText(mode));
    ui->edtFreq->clear();
    ui->edtFreq->setFocus();
    if (QWidget *main = QApplication::activeWindow(); main && main != this)
        move(main->geometry().center() - rect().center());
}

void TfrmEnterFreq::cmbModeChange()
{
    ModeChanged = true;
}

void TfrmEnterFreq::btnOKClick()
{
    const std::optional<double> kHz = ReadDecimal(ui->edtFreq->text());
    // Without a readable number the dialog still closes as accepted, but the rig is not tuned.
    if (!kHz) {
        accept();
        return;
    }
    QString mode = ui->cmbMode->currentText();
    // ModeFromFreq is given MHz, so 14025 typed becomes "14.025". Without dmUtils the combo box's
    // text is used.
    if (!ModeChanged && dmUtils)
        mode = dmUtils->ModeFromFreq(QString::number(*kHz / 1000, 'g', 15));
    if (frmTRXControl)
        frmTRXControl->SetModeFreq(mode, QString::number(*kHz, 'g', 15));
    accept();
}
