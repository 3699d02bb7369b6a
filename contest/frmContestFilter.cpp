/*
 * Lets the user pick one of the contests found in the log and reloads the shared query qHAVRIK
 * with just its QSOs. The constructor fills the combo, showEvent proposes the contest window's
 * current name, and btnOKClick builds the statement, opens the query and closes the dialog as
 * accepted. Errors while filling or filtering end in a message box and leave the dialog in use.
 */
#include "contest/frmContestFilter.h"
#include "ui_frmContestFilter.h"

#include "contest/frmContest.h"
#include "ui_frmContest.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "data/HelpPage.h"

#include <QKeyEvent>
#include <QShowEvent>

#include <iostream>

TfrmContestFilter::TfrmContestFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmContestFilter>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmContestFilter"));
    ui->cmbContestName->lineEdit()->setMaxLength(40);
    ui->cmbContestName->clear();
    try {
        if (dmUtils)
            dmUtils->FillLoggedContestCombo(ui->cmbContestName);
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, this);
    }
    // Added after the fill, so the blank entry stays on top and is there even when the fill
    // failed.
    ui->cmbContestName->insertItem(0, QString());
    ui->cmbContestName->setCurrentIndex(0);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
        } catch (const std::exception &e) {
            MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, this);
        }
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnHelp, &QPushButton::clicked, this, [] {
        OpenHelpPage(QStringLiteral("h23.html#ah22"));
    });
}

TfrmContestFilter::~TfrmContestFilter() = default;

QString TfrmContestFilter::ContestName() const
{
    return ui->cmbContestName->currentText();
}

void TfrmContestFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from the taskbar; the
    // name already chosen is then kept.
    if (event->spontaneous())
        return;
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    if (frmContest && frmContest->isVisible()) {
        const QString name = frmContest->Form()->cmbContestName->currentText();
        if (!name.isEmpty())
            ui->cmbContestName->setCurrentText(name);
    }
}

void TfrmContestFilter::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ui->btnOK->click();
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TfrmContestFilter::btnOKClick()
{
    const QString sql = dmSqlQso->ContestQsosSql(ui->cmbContestName->currentText());
    FilterSql = sql;
    TSQLQuery *q = dmData->qHAVRIK;
    q->Close();
    q->SetParseSQL(false);
    q->SetSQL(sql);
    if (dmData->DebugLevel >= 1)
        std::cout << sql.toStdString() << std::endl;
    // A transaction still open from the previous list is ended first, as a new one is started for
    // this statement.
    if (dmData->trHAVRIK->Active())
        dmData->trHAVRIK->Rollback();
    dmData->trHAVRIK->StartTransaction();
    q->Open();
    q->Last();
    // Reached only when the query opened; an exception skips it and the dialog stays up.
    accept();
}
