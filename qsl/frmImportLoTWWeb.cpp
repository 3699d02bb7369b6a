/*
 * Builds the LoTW report address from the dialog's fields and the saved account, then hands it to
 * the shared report job, which downloads and imports. The choices live in one configuration
 * section: showing the dialog fills the controls from it, and a download writes call, date and the
 * show-new choice back once date and account have passed the check. The main controls are locked
 * while the job runs and come back when the click handler ends.
 */
#include "qsl/frmImportLoTWWeb.h"
#include "ui_frmImportLoTWWeb.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslDownloadWindow.h"
#include "qsl/QslImportThread.h"

#include <QShowEvent>

namespace {
const QString cSection = QStringLiteral("LoTWImp");
} // namespace

TfrmImportLoTWWeb::TfrmImportLoTWWeb(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmImportLoTWWeb>())
{
    ui->setupUi(this);
    QslDownload::ConnectControls(this, ui->btnDownload, ui->btnPreferences, ui->btnClose, ui->chkChangeDate, cSection,
                                 [this] { btnDownloadClick(); }, [this] { btnPreferencesClick(); });
    // Saved at the moment of the toggle, not at download time. FormShow's setChecked also lands
    // here when it changes the box, and then writes back the value just read.
    connect(ui->cbImports, &QCheckBox::toggled, this, [](bool on) {
        ConfigIni->WriteBool(cSection, QStringLiteral("Import"), on);
    });
}

TfrmImportLoTWWeb::~TfrmImportLoTWWeb() = default;

void TfrmImportLoTWWeb::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance after a restore from
    // minimized; reloading then would overwrite what the operator has typed.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmImportLoTWWeb::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    ui->edtDateFrom->setText(ConfigIni->ReadString(cSection, QStringLiteral("DateFrom"), QStringLiteral("1990-01-01")));
    // The station's own call is the default as long as this section has no call saved.
    ui->edtCall->setText(ConfigIni->ReadString(
        cSection, QStringLiteral("Call"), ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())));
    ui->chkShowNew->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("ShowNewQSOs"), true));
    ui->chkChangeDate->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("ChangeDate"), false));
    ui->cbImports->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("Import"), true));
}

void TfrmImportLoTWWeb::done(int result)
{
    // Placement is stored here because accepting, rejecting and closing a QDialog end in done().
    RunGuarded(this, [this] { dmUtils->StoreWindowPlacement(this); });
    QDialog::done(result);
}

void TfrmImportLoTWWeb::btnPreferencesClick()
{
    QslDownload::OpenPreferences(this, RunPreferences);
}

void TfrmImportLoTWWeb::EnableControls(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->btnClose), static_cast<QWidget *>(ui->btnDownload),
                       static_cast<QWidget *>(ui->btnPreferences), static_cast<QWidget *>(ui->edtDateFrom),
                       static_cast<QWidget *>(ui->edtCall)})
        w->setEnabled(on);
}

void TfrmImportLoTWWeb::btnDownloadClick()
{
    const QString date = ui->edtDateFrom->text();
    const QString login =
        TdmUtils::UrlEncode(ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("LoTWName"), QString()));
    const QString password = TdmUtils::UrlEncode(
        UnprotectText(ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("LoTWPass"), QString())));
    // Runs before the settings are written, so a refused date or account leaves the saved values
    // as they were.
    if (!QslDownload::CheckDateAndAccount(ui->mStat, ui->edtDateFrom, login, password))
        return;
    const QString call = ui->edtCall->text();
    ConfigIni->WriteString(cSection, QStringLiteral("Call"), call);
    ConfigIni->WriteString(cSection, QStringLiteral("DateFrom"), date);
    ConfigIni->WriteBool(cSection, QStringLiteral("ShowNewQSOs"), ui->chkShowNew->isChecked());

    const QString file = QslDownload::ReportFileName(QStringLiteral("lotw/"));
    QString address = ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("LoTWReportAddr"),
                                            QLatin1String(cDefaultLotwReportAddr))
                      + QStringLiteral("?login=") + login + QStringLiteral("&password=") + password
                      + QStringLiteral("&qso_query=1&qso_qsldetail=\"yes\"&qso_qslsince=") + date;
    // Without a call the parameter is left out rather than sent empty.
    if (!call.isEmpty())
        address += QStringLiteral("&qso_owncall=") + TdmUtils::UrlEncode(call);
    if (dmData->DebugLevel > 0) {
        ConsoleWriteLine(QStringLiteral("TLS library: ") + THttpClient::TlsLibraryText());
        ConsoleWriteLine(dmUtils->HidePassword(address));
    }

    EnableControls(false);
    // A shared_ptr built from a null pointer with a deleter still runs that deleter, so the
    // controls are enabled again on return and also when the job throws.
    const std::shared_ptr<void> enableAgain(nullptr, [this](void *) { EnableControls(true); });
    QslDownload::AddLine(ui->mStat, QStringLiteral("Downloading from LoTW and importing ..."));
    QslDownload::RunReportJob(this, ui->mStat, ui->edtDateFrom, ui->chkChangeDate->isChecked(),
                              ui->chkShowNew->isChecked(), 3, file, address, cSection);
}
