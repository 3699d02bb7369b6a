/*
 * Shows the changelog file from the share folder as HTML in a modal window. The page is read
 * afresh at each show; a file that is missing or can't be opened gives a small error page in its
 * place.
 */
#include "logging/frmChangelog.h"

#include "ui_frmChangelog.h"

#include "data/dmData.h"
#include "logging/frmAbout.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {

QString Escaped(QString text)
{
    // The ampersand goes first; replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

} // namespace

TfrmChangelog::TfrmChangelog(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmChangelog>())
{
    ui->setupUi(this);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(10);
    ui->IpHtmlPanel1->setFont(font);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmChangelog::~TfrmChangelog() = default;

void TfrmChangelog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

QString TfrmChangelog::ErrorPage(const QString &reason, const QString &fileName)
{
    // Reason and file name are escaped because they may hold characters that HTML would take as
    // markup.
    return QStringLiteral("<html><body><p>The changelog could not be shown: ") + Escaped(reason)
           + QStringLiteral("</p><p>") + Escaped(fileName) + QStringLiteral("</p>")
           + (HasHomePage() ? QStringLiteral("<p>The changes of each version are also on ")
                                  + QString::fromLatin1(cHomePage) + QStringLiteral("</p>")
                            : QString())
           + QStringLiteral("</body></html>");
}

void TfrmChangelog::FormShow()
{
    const QString fileName = (dmData ? dmData->ShareDir : QString()) + QStringLiteral("changelog.html");
    if (!QFileInfo::exists(fileName)) {
        ui->IpHtmlPanel1->setHtml(ErrorPage(QStringLiteral("the file is missing."), fileName));
        return;
    }
    // A share folder given as a file URL is parsed as one; a plain path is converted, so
    // toLocalFile works for both.
    const QUrl url = fileName.contains(QLatin1String("file://"), Qt::CaseInsensitive) ? QUrl(fileName)
                                                                                     : QUrl::fromLocalFile(fileName);
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        ui->IpHtmlPanel1->setHtml(ErrorPage(file.errorString(), fileName));
        return;
    }
    // Set before the HTML, so that relative images and links are looked up beside the changelog.
    ui->IpHtmlPanel1->setSearchPaths({QFileInfo(file).absolutePath()});
    ui->IpHtmlPanel1->setHtml(QString::fromUtf8(file.readAll()));
}

void ShowChangelog(QWidget *owner)
{
    TfrmChangelog changelog(owner);
    // Centred on the owner's window: with that at x 100 and 1000 wide, a 400 wide dialog goes to x
    // 599 - 199 = 400. Without an owner the position is left alone.
    if (QWidget *main = owner ? owner->window() : nullptr)
        changelog.move(main->geometry().center() - changelog.rect().center());
    changelog.exec();
}
