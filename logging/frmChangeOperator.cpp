/*
 * Asks for an operator's callsign and accepts any text, since the button and Enter both close with
 * OK unchecked.
 */
#include "logging/frmChangeOperator.h"

#include "ui_frmChangeOperator.h"

#include "logging/EnterKeyFilter.h"

TfrmChangeOperator::TfrmChangeOperator(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmChangeOperator>())
{
    ui->setupUi(this);
    connect(ui->edtOperator, &QLineEdit::textChanged, this, [this] { edtOperatorChange(); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(ui->btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    new TEnterKeyFilter(ui->edtOperator, [this] { btnOKClick(); });
    ui->edtOperator->setFocus();
}

TfrmChangeOperator::~TfrmChangeOperator() = default;

void TfrmChangeOperator::edtOperatorChange()
{
    // Runs on every change, so the cursor jumps to the end even after an edit in the middle.
    ui->edtOperator->setCursorPosition(int(ui->edtOperator->text().size()));
}

void TfrmChangeOperator::btnOKClick()
{
    accept();
}
