/*
 * Builds the message shown when the private database server fails to start. The constructor sets
 * the fixed advice and wires the buttons, and each showing runs FormShow, which turns ServerPath,
 * StartError and ErrorLogFresh into the server line. Those fields must therefore be filled before
 * the window appears. Both action buttons go through dmUtils and do nothing while it is null.
 */
#include "data/frmDbError.h"

#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmDbError.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

TfrmDbError::TfrmDbError(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDbError>())
{
    ui->setupUi(this);
    // Without a home page both the FAQ sentence and its button disappear, so the text never points
    // to an empty address.
    const QString faq = HasHomePage() ? QStringLiteral("Please look at ") + QLatin1String(cHomePage)
                                            + QLatin1String(cDatabaseFaqPath) + QStringLiteral("\n\n")
                                      : QString();
    ui->Label1->setText(QStringLiteral("MySQL could not be started, please check if the MySQL server is\n"
                                       "installed properly.\n"
                                       "\n")
                        + faq
                        + QStringLiteral("If you don't find the answer, report it at GitHub Issues and attach\n"
                                         "last 20 lines from the mysql.err file."));
    ui->btnVisitFAQ->setVisible(HasHomePage());
    connect(ui->btnOpenErrFile, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnOpenErrFileClick(); }); });
    connect(ui->btnVisitFAQ, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnVisitFAQClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDbError::~TfrmDbError() = default;

QString TfrmDbError::ErrorLogFile()
{
    // The name is appended directly, so DataDir has to end with a separator. Without dmData the
    // result is the bare relative name.
    return (dmData ? dmData->DataDir : QString()) + QStringLiteral("mysql.err");
}

void TfrmDbError::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmDbError::FormShow()
{
    // A slash marks a full path, as in "/usr/sbin/mysqld". A bare name such as "mysqld" means that
    // the search found nothing and PATH was tried.
    QString text;
    if (ServerPath.contains(QLatin1Char('/')))
        text = QStringLiteral("Database server: ") + ServerPath;
    else
        text = QStringLiteral("No MariaDB/MySQL server was found in the usual places, HAVRIK tried ") + QLatin1Char('"')
               + ServerPath + QLatin1Char('"') + QStringLiteral(" from PATH.");
    // A start error takes precedence over the remark about the silent log. With no start error and
    // a fresh log, only the server line is shown.
    if (!StartError.isEmpty())
        text += QLatin1Char('\n') + QStringLiteral("It could not be run: ") + StartError;
    else if (!ErrorLogFresh)
        text += QLatin1Char('\n') + QStringLiteral("It wrote nothing to mysql.err, so it probably ended right ")
                + QStringLiteral("after the start, e.g. because of missing permissions (AppArmor, SELinux).");
    ui->lblServer->setText(text);
    ui->btnOpenErrFile->setEnabled(QFile::exists(ErrorLogFile()));
    // Grow to the wrapped text, then centre on the screen.
    resize(width(), qMax(height(), sizeHint().height()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmDbError::btnOpenErrFileClick()
{
    if (dmUtils)
        dmUtils->OpenInTextEditor(ErrorLogFile());
}

void TfrmDbError::btnVisitFAQClick()
{
    if (dmUtils && HasHomePage())
        dmUtils->OpenInBrowser(QLatin1String(cHomePage) + QLatin1String(cDatabaseFaqPath));
}
