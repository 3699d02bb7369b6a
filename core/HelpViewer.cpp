/*
 * Shows help pages in the system's browser and falls back to a window of the program's own.
 * ShowHelpFile tries the browser first, through dmUtils when that exists, and otherwise creates or
 * reuses the window held in Viewer. Inside the window, ShowPage loads the page asked for, and
 * LinkClicked decides whether a link stays there or goes to the system. Closing the window deletes
 * it, so the next request may build a new one.
 */
#include "core/HelpViewer.h"

#include "core/dmUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The window deletes itself on closing and also goes when its owner dialog is destroyed; QPointer
// then becomes null, which ShowHelpFile takes as the sign to make another.
QPointer<THelpViewer> Viewer;

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The desktop's handler of HTML pages, when its desktop file is installed.
bool HasDesktopHtmlHandler()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.setProgram(xdgMime);
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    query.setStandardInputFile(QProcess::nullDevice());
    query.start();
    // Also false when the program could not be started. The wait blocks the caller, for three
    // seconds at most before the query is ended.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    const QString desktopFile = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    // The default may name a desktop file whose program has been removed, so the file itself must
    // be found as well.
    return !desktopFile.isEmpty()
           && !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile).isEmpty();
}
#endif

} // namespace

QUrl HelpFileUrl(const QString &file)
{
    // The anchor is cut off first because fromLocalFile would take "#" as part of the file name.
    // "/path/h21.html#bh19" becomes the path "/path/h21.html" with the fragment "bh19".
    const int hash = file.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(hash < 0 ? file : file.left(hash));
    if (hash >= 0)
        url.setFragment(file.mid(hash + 1));
    return url;
}

bool SystemHasWebBrowser()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener ("xdg-open", "sensible-browser") is there on
    // computers without any browser; what counts is a browser behind it.
    for (const QString &entry : qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // An entry may carry arguments: of "firefox %s" the first word is looked up.
        const QString program = entry.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty())
            return true;
    }
    // Graphical browsers only: a text browser started without a terminal
    // shows nothing.
    static const char *const browsers[] = {
        "x-www-browser", "firefox",  "firefox-esr", "chromium", "chromium-browser", "google-chrome",
        "google-chrome-stable", "konqueror", "epiphany", "epiphany-browser", "falkon", "midori",
        "qutebrowser", "vivaldi", "opera", "brave-browser", "microsoft-edge"};
    for (const char *name : browsers)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    // Asked last, as it starts a process while the checks above merely look for files.
    return HasDesktopHtmlHandler();
#else
    return true; // the system always has one
#endif
}

bool WebBrowserAvailable()
{
    return WebBrowserCheck ? WebBrowserCheck() : SystemHasWebBrowser();
}

void ShowHelpFile(const QString &file)
{
    const bool opened = dmUtils ? dmUtils->TryOpenInBrowser(QStringLiteral("file://") + file)
                                : WebBrowserAvailable() && QDesktopServices::openUrl(HelpFileUrl(file));
    if (opened)
        return;
    // A window without an owner takes no input while a modal dialog runs:
    // opened from one (first start, preferences, the export dialogs), the
    // window is that dialog's, so it can be read, clicked and closed above it.
    QWidget *owner = QApplication::activeModalWidget();
    if (!Viewer)
        Viewer = new THelpViewer(owner);
    else if (Viewer->parentWidget() != owner)
        Viewer->setParent(owner, Qt::Window);
    Viewer->ShowPage(file);
}

THelpViewer *THelpViewer::Instance()
{
    return Viewer;
}

THelpViewer::THelpViewer(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelpViewer"));
    setWindowTitle(QStringLiteral("HAVRIK help"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("txtHelp"));
    FBrowser->setReadOnly(true);
    // Links are followed here: other help pages inside the window, other
    // addresses by the system.
    FBrowser->setOpenLinks(false);
    layout->addWidget(FBrowser);
    auto *buttons = new QHBoxLayout();
    auto *back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("btnBack"));
    // Off until the browser reports a page to go back to.
    back->setEnabled(false);
    auto *index = new QPushButton(QStringLiteral("Help index"), this);
    index->setObjectName(QStringLiteral("btnIndex"));
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(back);
    buttons->addWidget(index);
    buttons->addWidget(FStatus, 1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { LinkClicked(url); });
    connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
    // FFolder is read at the click, so the index comes from the folder of the page last passed to
    // ShowPage.
    connect(index, &QPushButton::clicked, this, [this] { ShowPage(FFolder + QStringLiteral("index.html")); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The page's own title tells the windows apart in the task bar.
    connect(FBrowser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = FBrowser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("HAVRIK help") : title);
    });
    resize(760, 560);
}

void THelpViewer::ShowPage(const QString &file)
{
    FStatus->clear();
    const QUrl url = HelpFileUrl(file);
    // Set before the file is checked, so "Help index" works even when the page asked for is
    // missing.
    FFolder = QFileInfo(url.toLocalFile()).absolutePath() + QLatin1Char('/');
    if (!QFileInfo(url.toLocalFile()).isFile()) {
        // The browser keeps the page it had, and the window still comes up to show the message.
        FStatus->setText(QStringLiteral("This help page is not shipped: ") + url.toLocalFile());
    } else {
        FBrowser->setSource(url);
    }
    show();
    // An open window may lie behind others, where show alone would change nothing.
    raise();
    activateWindow();
}

void THelpViewer::LinkClicked(const QUrl &url)
{
    FStatus->clear();
    // Relative links start from the page on display. Before the first page is loaded the folder
    // serves as the base; its closing "/" matters, since resolving replaces whatever follows the
    // last slash. "h2.html" against "/help/" gives "/help/h2.html".
    const QUrl target = FBrowser->source().isValid() ? FBrowser->source().resolved(url)
                                                     : QUrl::fromLocalFile(FFolder).resolved(url);
    if (!target.isLocalFile()) {
        const bool opened = dmUtils ? dmUtils->TryOpenInBrowser(target.toString())
                                    : WebBrowserAvailable() && QDesktopServices::openUrl(target);
        if (!opened)
            FStatus->setText(QStringLiteral("No web browser to open ") + target.toString());
        return;
    }
    // toLocalFile leaves the fragment out, so a link with an anchor is checked by its file alone.
    if (!QFileInfo(target.toLocalFile()).isFile()) {
        FStatus->setText(QStringLiteral("This help page is not shipped: ") + target.toLocalFile());
        return;
    }
    // Lower-cased so that "PAGE.HTM" opens in the window too.
    const QString suffix = QFileInfo(target.toLocalFile()).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        FBrowser->setSource(target);
    else
        QDesktopServices::openUrl(target); // a picture or document beside the pages
}
