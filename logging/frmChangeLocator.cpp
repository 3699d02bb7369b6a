/*
 * Asks for a locator and closes with OK only when it is valid. Each change of the text is
 * normalised at once, except while the error text is being set.
 */
#include "logging/frmChangeLocator.h"

#include "ui_frmChangeLocator.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/EnterKeyFilter.h"

#include <QScopedValueRollback>

TfrmChangeLocator::TfrmChangeLocator(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmChangeLocator>())
{
    ui->setupUi(this);
    connect(ui->edtLocator, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { edtLocatorChange(); }); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    new TEnterKeyFilter(ui->edtLocator, [this] { btnOKClick(); });
    ui->edtLocator->setFocus();
}

TfrmChangeLocator::~TfrmChangeLocator() = default;

void TfrmChangeLocator::edtLocatorChange()
{
    if (ShowingError)
        return;
    const QString text = ui->edtLocator->text();
    const QString normal = dmUtils->NormalizeLocator(text);
    // setText raises textChanged and enters this method again; the comparison ends that once the
    // text equals its normal form.
    if (normal != text)
        ui->edtLocator->setText(normal);
    ui->edtLocator->setCursorPosition(int(ui->edtLocator->text().size()));
}

void TfrmChangeLocator::btnOKClick()
{
    // The fallback is filled in before the check, so a configured locator must be valid as well.
    if (ui->edtLocator->text().isEmpty())
        ui->edtLocator->setText(ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString()));
    if (dmUtils->IsLocatorValid(ui->edtLocator->text())) {
        accept();
        return;
    }
    // Shown as it stands, not in the mixed case of a locator.
    const QScopedValueRollback<bool> error(ShowingError, true);
    // The change handler runs inside this call and sees the flag; it is reset on return, so later
    // typing is normalised again.
    ui->edtLocator->setText(QStringLiteral("ERROR!"));
    ui->edtLocator->setCursorPosition(int(ui->edtLocator->text().size()));
}
