/*
 * Shows the program's logo, version and home page link in a modal window, from which the changelog
 * can be opened. The link has no signal of its own here: an event filter turns the pointer's entry
 * and the button's release into calls of the two link handlers.
 */
#include "logging/frmAbout.h"

#include "ui_frmAbout.h"

#include "core/Version.h"
#include "core/dmUtils.h"
#include "logging/frmChangelog.h"
#include "logging/frmSplash.h"
#include "platform/ui/MessageDlg.h"

#include <QEvent>

TfrmAbout::TfrmAbout(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmAbout>())
{
    ui->setupUi(this);
    ui->Image1->setPixmap(ProgramLogo(128, 128));
    ui->lblLink->setText(QString::fromLatin1(cHomePage));
    // Without a home page both the caption and the link are hidden, so the filter gets no clicks.
    ui->Label5->setVisible(HasHomePage());
    ui->lblLink->setVisible(HasHomePage());
    ui->lblLink->installEventFilter(this);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnChangelog, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnChangelogClick(); }); });
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAbout::FormShow()
{
    ui->lblVerze->setText(QString::fromLatin1(cProgramVersion) + QStringLiteral("  ") + QString::fromLatin1(cBuildDate));
}

void TfrmAbout::lblLinkMouseEnter()
{
    ui->lblLink->setCursor(Qt::PointingHandCursor);
}

void TfrmAbout::lblLinkClick()
{
    // A browser that fails to start is not reported.
    if (dmUtils)
        dmUtils->OpenInBrowser(ui->lblLink->text());
}

void TfrmAbout::btnChangelogClick()
{
    ShowChangelog(nullptr);
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblLink) {
        if (event->type() == QEvent::Enter)
            lblLinkMouseEnter();
        else if (event->type() == QEvent::MouseButtonRelease)
            RunGuarded(this, [this] { lblLinkClick(); });
    }
    // The base class's answer is returned, so the label still handles the events seen here.
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget *)
{
    // Lives on the stack: exec returns once the window is closed, and the window is then
    // destroyed.
    TfrmAbout about;
    about.exec();
}
