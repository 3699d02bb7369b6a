/*
 * Checks the number, name and copy source typed for a log and accepts only when they pass; the
 * values stay in the line edits for the caller to read. The first show fills in a free number, and
 * OK then runs the tests in order, each failure showing a message and leaving the dialog open. An
 * enabled number field means a new log, a disabled one a rename, so the caller sets that before
 * showing the dialog.
 */
#include "data/frmNewLog.h"

#include "data/DatabaseBackend.h"
#include "data/LogCatalogue.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmNewLog.h"

#include <QFile>
#include <QRegularExpressionValidator>

TfrmNewLog::TfrmNewLog(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmNewLog>())
{
    ui->setupUi(this);
    edtLogNR = ui->edtLogNR;
    edtLogName = ui->edtLogName;
    edtLogCpyNR = ui->edtLogCpyNR;
    // Allows 0 to 999. Empty text passes too: btnOKClick refuses it as a log number, but takes it
    // as "copy nothing" in the copy field.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
    edtLogNR->setValidator(new QRegularExpressionValidator(digits, edtLogNR));
    edtLogCpyNR->setValidator(new QRegularExpressionValidator(digits, edtLogCpyNR));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewLog::~TfrmNewLog() = default;

void TfrmNewLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; without the flag the typed
    // number would be replaced.
    if (FShown)
        return;
    FShown = true;
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmNewLog::FormShow()
{
    if (edtLogNR->isEnabled()) {
        edtLogNR->setText(QString::number(dmData->GetFreeLogNr()));
        // SQLite numbers its files itself.
        edtLogNR->setReadOnly(DatabaseBackend == cBackendSqlite);
    }
    edtLogName->setFocus();
}

void TfrmNewLog::btnOKClick()
{
    auto info = [this](const QString &text) { MessageDlg(QStringLiteral("Info ..."), text, mtInformation, mbOK, this); };
    const QString name = edtLogName->text();
    // With SQLite the name becomes part of a file path, so it is checked for a rename as well.
    if (DatabaseBackend == cBackendSqlite) {
        const QString why = CheckLogName(name);
        if (!why.isEmpty()) {
            info(why);
            return;
        }
        if (QFile::exists(SqliteLogFilePath(dmData->GetSqliteLogDir(), name))) {
            info(QStringLiteral("A log named ") + name + QStringLiteral(" already exists!"));
            return;
        }
    }
    if (!edtLogNR->isEnabled()) {
        accept();
        return;
    }
    bool ok = false;
    const int number = edtLogNR->text().toInt(&ok);
    if (!ok) {
        info(QStringLiteral("Please enter correct log number!"));
        return;
    }
    int copyFrom = 0;
    const bool copy = !edtLogCpyNR->text().isEmpty();
    if (copy) {
        copyFrom = edtLogCpyNR->text().toInt(&ok);
        if (!ok) {
            info(QStringLiteral("Please enter correct log number to copy from!"));
            return;
        }
    }
    // The lookup uses the parsed number: "007" collides with log 7, while the message shows the
    // text as typed.
    if (dmData->LogExists(number)) {
        info(QStringLiteral("Log number ") + edtLogNR->text() + QStringLiteral(" already exists!"));
        return;
    }
    if (copy && !dmData->LogExists(copyFrom)) {
        info(QStringLiteral("Log ") + edtLogCpyNR->text() + QStringLiteral(" does not exist for copy config from!"));
        return;
    }
    accept();
}
