/*
 * Edits six QSL dates of the current row of dmData's log list in a modal dialog. DateEdits is the
 * shared table that ties the edits to their columns: FormShow fills the edits from it and keeps
 * the QSO's id, and btnOKClick checks the texts and builds one update from it. The id taken at
 * show time decides which QSO is written.
 */
#include "qsl/frmEditDetails.h"

#include "ui_frmEditDetails.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QShowEvent>

TfrmEditDetails::TfrmEditDetails(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmEditDetails>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmEditDetails::~TfrmEditDetails() = default;

bool TfrmEditDetails::Run(QWidget *owner)
{
    TfrmEditDetails window(owner);
    return window.exec() == QDialog::Accepted;
}

QList<TfrmEditDetails::TDateEdit> TfrmEditDetails::DateEdits() const
{
    // The order here is the order in which dates are checked and written. The paper dates have no
    // status column, so their marks stay untouched; the other four carry the letter that is stored
    // while a date is present.
    return {{ui->edtQSLSDate, "qsls_date", nullptr, nullptr},
            {ui->edtQSLRDate, "qslr_date", nullptr, nullptr},
            {ui->edtLoTWQSLSDate, "lotw_qslsdate", "lotw_qsls", "Y"},
            {ui->edtLoTWQSLRDate, "lotw_qslrdate", "lotw_qslr", "L"},
            {ui->edteQSLSDate, "eqsl_qslsdate", "eqsl_qsl_sent", "Y"},
            {ui->edteQSLRDate, "eqsl_qslrdate", "eqsl_qsl_rcvd", "E"}};
}

void TfrmEditDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmEditDetails::FormShow()
{
    dmUtils->ApplyFontSettings(this);
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        move(main->geometry().center() - rect().center());
    TSQLQuery *list = dmData->qHAVRIK;
    // Stays -1 when the list is closed or empty, which btnOKClick takes as nothing to save.
    FId = -1;
    if (list && list->Active() && !list->IsEmpty()) {
        FId = list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
        for (const TDateEdit &d : DateEdits()) {
            const TField *field = list->FindField(QString::fromLatin1(d.DateColumn));
            QString text = field ? field->AsString() : QString();
            d.Edit->setText(text.left(10)); // a date value may come with a time part
        }
    }
    ui->edtQSLSDate->setFocus();
}

void TfrmEditDetails::btnOKClick()
{
    const QList<TDateEdit> edits = DateEdits();
    // The six texts are checked before anything is written, so one bad date leaves the QSO as it
    // was and the dialog open on that edit.
    for (const TDateEdit &d : edits) {
        const QString text = d.Edit->text().trimmed();
        if (!text.isEmpty() && !dmUtils->IsDateValid(text)) {
            MessageDlg(QStringLiteral("Error ..."), QStringLiteral("Please enter correct date!"), mtError, mbOK, this);
            d.Edit->setFocus();
            return;
        }
    }
    // No QSO was current at show time, so OK ends like Cancel and Run returns false.
    if (FId < 0) {
        reject();
        return;
    }
    QStringList assignments;
    for (const TDateEdit &d : edits) {
        const QString text = d.Edit->text().trimmed();
        const QString column = QString::fromLatin1(d.DateColumn);
        // The text passed IsDateValid: digits and dashes only.
        assignments << column + (text.isEmpty() ? QStringLiteral(" = NULL") : QStringLiteral(" = '") + text + QLatin1Char('\''));
        // The mark follows its date: 2024-05-01 as LoTW received gives lotw_qslr = 'L', and an
        // emptied edit gives lotw_qslrdate = NULL with lotw_qslr = ''.
        if (d.StatusColumn)
            assignments << QString::fromLatin1(d.StatusColumn) + QStringLiteral(" = '")
                               + (text.isEmpty() ? QString() : QString::fromLatin1(d.StatusValue)) + QLatin1Char('\'');
    }
    dmSqlQso->UpdateQsoField(assignments.join(QStringLiteral(", ")), FId);
    accept();
}
