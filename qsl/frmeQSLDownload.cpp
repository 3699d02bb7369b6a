/*
 * Gathers the date, QTH and account for an eQSL report and hands the download and import to the
 * QslDownload helpers. FormShow fills the controls from the settings; btnDownloadClick checks the
 * input, saves it, builds the request address and starts the job with the controls disabled.
 */
#include "qsl/frmeQSLDownload.h"
#include "ui_frmeQSLDownload.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslDownloadWindow.h"
#include "qsl/QslImportThread.h"

#include <QShowEvent>

namespace {
// Holds this window's own choices. The QTH lives under "eQSL", shared with the upload window, and
// the account under "LoTW".
const QString cSection = QStringLiteral("eQSLImp");
} // namespace

TfrmeQSLDownload::TfrmeQSLDownload(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmeQSLDownload>())
{
    ui->setupUi(this);
    QslDownload::ConnectControls(this, ui->btnDownload, ui->btnPreferences, ui->btnClose, ui->chkChangeDate, cSection,
                                 [this] { btnDownloadClick(); }, [this] { btnPreferencesClick(); });
}

TfrmeQSLDownload::~TfrmeQSLDownload() = default;

void TfrmeQSLDownload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmeQSLDownload::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    ui->edtDateFrom->setText(ConfigIni->ReadString(cSection, QStringLiteral("DateFrom"), QString()));
    ui->edtQTH->setText(ConfigIni->ReadString(QStringLiteral("eQSL"), QStringLiteral("QTH"), QString()));
    ui->chkShowNew->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("ShowNewQSOs"), true));
    ui->chkChangeDate->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("ChangeDate"), false));
}

void TfrmeQSLDownload::done(int result)
{
    // Runs however the dialog is closed, so the QTH is kept even when nothing was downloaded.
    RunGuarded(this, [this] {
        ConfigIni->WriteString(QStringLiteral("eQSL"), QStringLiteral("QTH"), ui->edtQTH->text());
        dmUtils->StoreWindowPlacement(this);
    });
    QDialog::done(result);
}

void TfrmeQSLDownload::btnPreferencesClick()
{
    QslDownload::OpenPreferences(this, RunPreferences);
}

void TfrmeQSLDownload::EnableControls(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->btnClose), static_cast<QWidget *>(ui->btnDownload),
                       static_cast<QWidget *>(ui->btnPreferences), static_cast<QWidget *>(ui->edtDateFrom)})
        w->setEnabled(on);
}

void TfrmeQSLDownload::btnDownloadClick()
{
    const QString date = ui->edtDateFrom->text();
    const QString name = ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("eQSLName"), QString());
    const QString password =
        UnprotectText(ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("eQSLPass"), QString()));
    if (!QslDownload::CheckDateAndAccount(ui->mStat, ui->edtDateFrom, name, password))
        return;
    // Saved only after the check has passed, so a rejected date does not replace the last good
    // one.
    ConfigIni->WriteString(cSection, QStringLiteral("DateFrom"), date);
    ConfigIni->WriteBool(cSection, QStringLiteral("ShowNewQSOs"), ui->chkShowNew->isChecked());

    const QString file = QslDownload::ReportFileName(QStringLiteral("eQSL/"));
    // The user's texts are URL-encoded, as an "&" in a password would otherwise start a new
    // parameter. The date goes out without dashes: 2024-03-15 becomes 20240315.
    const QString address = ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("eQSLStartAddr"),
                                                  QLatin1String(cDefaultEqslStartAddr))
                            + QStringLiteral("?UserName=") + TdmUtils::UrlEncode(name) + QStringLiteral("&Password=")
                            + TdmUtils::UrlEncode(password) + QStringLiteral("&QTHNickname=")
                            + TdmUtils::UrlEncode(ui->edtQTH->text()) + QStringLiteral("&RcvdSince=")
                            + QString(date).remove(QLatin1Char('-'));
    // The address contains the password, so only the text returned by HidePassword goes to the
    // console.
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(dmUtils->HidePassword(address));

    EnableControls(false);
    // A shared_ptr built with a deleter calls it even for a null pointer. The controls therefore
    // come back when this method ends, by return or by exception.
    const std::shared_ptr<void> enableAgain(nullptr, [this](void *) { EnableControls(true); });
    QslDownload::AddLine(ui->mStat, QStringLiteral("Downloading from eQSL and importing ..."));
    QslDownload::RunReportJob(this, ui->mStat, ui->edtDateFrom, ui->chkChangeDate->isChecked(),
                              ui->chkShowNew->isChecked(), 7, file, address, cSection);
}
