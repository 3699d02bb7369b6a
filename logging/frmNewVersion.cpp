/*
 * Shows a dialog about a program release and remembers whether the user wants that version
 * skipped. ShowRelease stores the release and fills the labels, notes and check box, so it has to
 * run before the dialog is used. The button handler and the closing code then read that stored
 * copy. Closing passes through done, which saves the skip choice and the window size that the next
 * constructor restores.
 */
#include "logging/frmNewVersion.h"

#include "ui_frmNewVersion.h"

#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace {
const QString cNewVersion = QStringLiteral("NewVersion");
}

TfrmNewVersion::TfrmNewVersion(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmNewVersion>())
{
    ui->setupUi(this);
    connect(ui->btnOpenRelease, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnOpenReleaseClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    dmUtils->ApplyFontSettings(this);
    QFont bold = ui->lblTitle->font();
    bold.setBold(true);
    ui->lblTitle->setFont(bold);
    // The size set up by the form serves as the default, so a first run without stored values
    // keeps it.
    if (ConfigIni)
        resize(ConfigIni->ReadInteger(cNewVersion, QStringLiteral("Width"), width()),
               ConfigIni->ReadInteger(cNewVersion, QStringLiteral("Height"), height()));
}

TfrmNewVersion::~TfrmNewVersion() = default;

QLabel *TfrmNewVersion::lblTitle() const { return ui->lblTitle; }
QLabel *TfrmNewVersion::lblLatest() const { return ui->lblLatest; }
QLabel *TfrmNewVersion::lblInstalled() const { return ui->lblInstalled; }
QPlainTextEdit *TfrmNewVersion::mBody() const { return ui->mBody; }
QCheckBox *TfrmNewVersion::chkSkipVersion() const { return ui->chkSkipVersion; }
QPushButton *TfrmNewVersion::btnOpenRelease() const { return ui->btnOpenRelease; }
QPushButton *TfrmNewVersion::btnClose() const { return ui->btnClose; }

void TfrmNewVersion::ShowRelease(const TReleaseInfo &info)
{
    Release = info;
    ui->lblLatest->setText(QStringLiteral("Latest version: ") + info.TagName + QStringLiteral("   (released ")
                           + info.PublishedAt + QLatin1Char(')'));
    ui->lblInstalled->setText(QStringLiteral("Installed version: ") + QLatin1String(cProgramVersion)
                              + QStringLiteral("   (") + QLatin1String(cBuildDate) + QLatin1Char(')'));
    // The memo's own line ends.
    QString body = info.Body;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->mBody->setPlainText(body);
    // The box starts ticked only if this very tag is the skipped one; a newer release shows it
    // clear.
    ui->chkSkipVersion->setChecked(GetSkippedVersion() == info.TagName);
}

void TfrmNewVersion::btnOpenReleaseClick()
{
    // The address comes from the network: only a page of the release site.
    if (IsReleasePageUrl(Release.HtmlUrl))
        dmUtils->OpenInBrowser(Release.HtmlUrl);
}

void TfrmNewVersion::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window.
    // Ignoring them keeps the dialog where the user moved it.
    if (event->spontaneous())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The frame is centred because move() positions the frame's corner. With 1920x1040
        // available and a 600x400 frame, the corner lands near (660, 320).
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmNewVersion::FormClose()
{
    // Writes only on a change. With "2.1" skipped and "2.2" shown, an unticked box leaves "2.1"
    // stored; ticking it stores "2.2". Unticking while "2.1" is shown clears the entry.
    const QString skipped = GetSkippedVersion();
    if (ui->chkSkipVersion->isChecked() && skipped != Release.TagName)
        SetSkippedVersion(Release.TagName);
    else if (!ui->chkSkipVersion->isChecked() && skipped == Release.TagName)
        SetSkippedVersion(QString());
    if (ConfigIni) {
        ConfigIni->WriteInteger(cNewVersion, QStringLiteral("Width"), width());
        ConfigIni->WriteInteger(cNewVersion, QStringLiteral("Height"), height());
    }
}

// Accepting, rejecting and closing the window all end here, so settings are saved on each route,
// before the base class hides the dialog.
void TfrmNewVersion::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}
