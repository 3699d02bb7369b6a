// The help pages on a computer without a web browser: the program's own help
// window shows them, follows links between them and to their sections, and
// hands outside addresses to the system. With a browser, none of it shows.
#include "core/HelpViewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

#define S QStringLiteral

class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit TUrlCatcher(const QString &scheme) : Scheme(scheme) { QDesktopServices::setUrlHandler(scheme, this, "Open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(Scheme); }
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl &url) { Urls << url; }

private:
    QString Scheme;
};

class HelpViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Page(S("index.html"), S("<h1>Index</h1><a href=\"b.html#far\">b</a> <a href=\"https://example.org/x\">web</a>"
                                " <a href=\"gone.html\">gone</a>"));
        Page(S("b.html"), S("<h1 id=\"top\">B</h1><p>%1</p><h2 id=\"far\">Far section</h2><a href=\"#top\">up</a>")
                              .arg(QString(S("text ")).repeated(4000)));
    }
    void TearDown() override
    {
        WebBrowserCheck = nullptr;
        if (THelpViewer::Instance())
            delete THelpViewer::Instance();
    }
    void Page(const QString &name, const QString &body)
    {
        QFile f(Dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((S("<html><body>") + body + S("</body></html>")).toUtf8());
    }
    QString File(const QString &name) const { return Dir.path() + S("/") + name; }
    static QTextBrowser *Browser() { return THelpViewer::Instance()->Browser(); }
    static QString Status() { return THelpViewer::Instance()->findChild<QLabel *>(S("lblStatus"))->text(); }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(HelpViewerTest, WithoutABrowserThePageShowsInTheHelpWindowWithItsLinks)
{
    WebBrowserCheck = [] { return false; };
    TUrlCatcher files(S("file"));
    ShowHelpFile(File(S("b.html#far")));
    ASSERT_NE(THelpViewer::Instance(), nullptr);
    EXPECT_TRUE(THelpViewer::Instance()->isVisible());
    EXPECT_TRUE(files.Urls.isEmpty());
    EXPECT_EQ(Browser()->source().toLocalFile(), File(S("b.html")));
    EXPECT_EQ(Browser()->source().fragment(), S("far"));
    EXPECT_TRUE(Browser()->isReadOnly());

    // The same window takes the next page; a link to another page and its
    // section, and one inside the page.
    THelpViewer *window = THelpViewer::Instance();
    ShowHelpFile(File(S("index.html")));
    EXPECT_EQ(THelpViewer::Instance(), window);
    EXPECT_TRUE(Browser()->toPlainText().startsWith(S("Index")));
    emit Browser()->anchorClicked(QUrl(S("b.html#far")));
    EXPECT_EQ(Browser()->source().toLocalFile(), File(S("b.html")));
    EXPECT_EQ(Browser()->source().fragment(), S("far"));
    const int far = Browser()->verticalScrollBar()->value();
    emit Browser()->anchorClicked(QUrl(S("#top")));
    EXPECT_LT(Browser()->verticalScrollBar()->value(), far);

    // A page that is not there says so and leaves the page shown.
    emit Browser()->anchorClicked(QUrl(S("gone.html")));
    EXPECT_TRUE(Status().startsWith(S("This help page is not shipped: "))) << Status().toStdString();
    EXPECT_EQ(Browser()->source().toLocalFile(), File(S("b.html")));

    // An outside address goes to the system; with none to show it, the
    // window says so.
    window->findChild<QPushButton *>(S("btnIndex"))->click();
    EXPECT_EQ(Browser()->source().toLocalFile(), File(S("index.html")));
    emit Browser()->anchorClicked(QUrl(S("https://example.org/x")));
    EXPECT_EQ(Status(), S("No web browser to open https://example.org/x"));
    WebBrowserCheck = [] { return true; };
    TUrlCatcher web(S("https"));
    emit Browser()->anchorClicked(QUrl(S("https://example.org/x")));
    EXPECT_EQ(web.Urls, QList<QUrl>{QUrl(S("https://example.org/x"))});
    EXPECT_EQ(Browser()->source().toLocalFile(), File(S("index.html")));
}

// Opened from a dialog's own event loop (the first start, the preferences,
// the export dialogs), the window takes the mouse: a link is followed and
// Close closes it, while the dialog still runs.
TEST_F(HelpViewerTest, OpenedFromARunningDialogTheWindowTakesTheMouse)
{
    WebBrowserCheck = [] { return false; };
    Page(S("modal.html"), S("<p><a href=\"b.html#far\">the far section of the second page</a></p>"));
    QDialog dialog;
    dialog.resize(600, 400);
    bool shown = false, followed = false, closed = false;
    // Clicks as the window system delivers them: a window blocked by the
    // dialog would not get them.
    const auto click = [](QWidget *widget, const QPoint &at) {
        QWindow *window = widget->window()->windowHandle();
        const QPoint local = window->mapFromGlobal(widget->mapToGlobal(at));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, local);
        QApplication::processEvents();
    };
    QTimer::singleShot(0, &dialog, [&] {
        ShowHelpFile(File(S("modal.html")));
        QPointer<THelpViewer> viewer = THelpViewer::Instance();
        if (!viewer || !QTest::qWaitForWindowExposed(viewer)) {
            dialog.reject();
            return;
        }
        shown = true;
        QTextCursor link(Browser()->document());
        link.setPosition(4);
        click(Browser()->viewport(), Browser()->cursorRect(link).center());
        followed = Browser()->source().toLocalFile() == File(S("b.html"));
        click(viewer->findChild<QPushButton *>(S("btnClose")), QPoint(5, 5));
        closed = !viewer || !viewer->isVisible();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(followed);
    EXPECT_TRUE(closed);
}

TEST_F(HelpViewerTest, WithABrowserThePageGoesThereAndNoWindowShows)
{
    WebBrowserCheck = [] { return true; };
    TUrlCatcher files(S("file"));
    ShowHelpFile(File(S("b.html#far")));
    ASSERT_EQ(files.Urls.size(), 1);
    EXPECT_EQ(files.Urls[0].toLocalFile(), File(S("b.html")));
    EXPECT_EQ(files.Urls[0].fragment(), S("far"));
    EXPECT_EQ(THelpViewer::Instance(), nullptr);
}

#include "HelpViewerTest.moc"
