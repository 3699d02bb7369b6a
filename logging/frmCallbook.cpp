/*
 * Looks up one callsign in the callbook and shows the answer's fields. Showing the window starts
 * the lookup with whatever edtCall holds, so the caller sets the call first; the button and Enter
 * run the same search again. The lookup runs in the GUI thread, and its result is on display when
 * btnSearchClick returns.
 */
#include "logging/frmCallbook.h"

#include "ui_frmCallbook.h"

#include "core/CallbookClients.h"
#include "core/dmUtils.h"
#include "logging/EnterKeyFilter.h"
#include "logging/UpperCaseValidator.h"
#include "platform/ui/MessageDlg.h"

#include <QCoreApplication>
#include <QShowEvent>

TfrmCallbook::TfrmCallbook(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmCallbook>())
{
    ui->setupUi(this);
    ui->edtCall->setValidator(new TUpperCaseValidator(ui->edtCall));
    new TEnterKeyFilter(ui->edtCall, [this] { btnSearchClick(); });
    connect(ui->btnSearch, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnSearchClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Neither button may become the dialog's default, so Enter is left to the filter on edtCall.
    ui->btnSearch->setAutoDefault(false);
    ui->btnClose->setAutoDefault(false);
}

TfrmCallbook::~TfrmCallbook()
{
    // Only the window the global points to clears it; destroying another instance leaves it alone.
    if (frmCallbook == this)
        frmCallbook = nullptr;
}

QLineEdit *TfrmCallbook::edtCall() const { return ui->edtCall; }
QPlainTextEdit *TfrmCallbook::mCallbook() const { return ui->mCallbook; }
QLabel *TfrmCallbook::lblGrid() const { return ui->lblGrid; }
QLabel *TfrmCallbook::lblState() const { return ui->lblState; }
QLabel *TfrmCallbook::lblQSL() const { return ui->lblQSL; }
QLabel *TfrmCallbook::lblCounty() const { return ui->lblCounty; }

void TfrmCallbook::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as after restoring a minimised
    // window, and must not repeat the lookup.
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] {
        dmUtils->ApplyFontSettings(this);
        ClearFields();
        btnSearchClick();
    });
}

void TfrmCallbook::reject()
{
    ClearFields();
    QDialog::reject();
}

void TfrmCallbook::ClearFields()
{
    ui->mCallbook->clear();
    ui->lblGrid->clear();
    ui->lblState->clear();
    ui->lblQSL->clear();
    ui->lblCounty->clear();
}

void TfrmCallbook::btnSearchClick()
{
    ClearFields();
    ui->mCallbook->setPlainText(QStringLiteral("Working ..."));
    // The lookup below holds up the event loop, so the notice has to be painted before it starts.
    ui->mCallbook->repaint();
    QCoreApplication::processEvents();
    TCallbookResult result;
    QString error;
    const bool found = dmUtils->LookupCallbook(dmUtils->GetBaseCall(ui->edtCall->text()), result, error);
    // An error text wins even when a record was found; the other fields then stay empty from
    // ClearFields.
    if (!found || !error.isEmpty())
        ui->mCallbook->setPlainText(error);
    else {
        ui->mCallbook->setPlainText(QString(result.Address).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        ui->lblGrid->setText(result.Grid);
        ui->lblState->setText(result.State);
        ui->lblCounty->setText(result.County);
        ui->lblQSL->setText(result.QslVia);
    }
    ui->edtCall->setFocus();
    ui->edtCall->selectAll();
}
