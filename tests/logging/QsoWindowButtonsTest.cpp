// The QSO window's info buttons, the "..." beside the DXCC field and the
// upload-to-all command and the QSL-manager button: each either does its
// work or says that it is not available yet.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "spots/frmDXCluster.h"
#include "station/frmTRXControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QProcess>
#include <QUrl>

#include <functional>

namespace {

// Replaces the ways out of the program with recorders: pages land in Urls and programs in
// Launches, so no browser or viewer starts. The home folder is moved below the test's own root.
class TQsoWindowButtonsTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Kept fully encoded, so that an escaped slash in a call shows as %2F in the comparison.
        dmUtils->UrlOpener = [this](const QUrl &url) { Urls << url.toString(QUrl::FullyEncoded); };
        dmUtils->ProgramLauncher = [this](QProcess &process, bool) {
            // The program comes first, followed by its arguments.
            Launches << (QStringList{process.program()} + process.arguments());
        };
        dmUtils->HomeFolder = [this] { return Config.Root() + QStringLiteral("/home/"); };
    }
    void TearDown() override
    {
        // dmUtils may be missing when SetUp failed early, and TearDown runs even then.
        if (dmUtils) {
            dmUtils->UrlOpener = nullptr;
            dmUtils->ProgramLauncher = nullptr;
            dmUtils->HomeFolder = nullptr;
        }
        TQsoWindowTest::TearDown();
    }

    // A real click through the button, so a disabled one does nothing and the test notices.
    void Click(const char *name) { Widget<QAbstractButton>(name)->click(); }

    QStringList Urls;
    QList<QStringList> Launches;
};

} // namespace

TEST_F(TQsoWindowButtonsTest, EveryButtonDoesItsWorkOrSaysItIsNotAvailable)
{
    ConfigIni->WriteString(QStringLiteral("NewQSO"), QStringLiteral("UsrBtn"),
                           QStringLiteral("https://example.net/log?c=$CALL&m=$MODE&l=$LOC&my=$MYLOC"));
    // The suffix shows how each page treats the call: the QRZ page drops the /P, while the user's
    // button keeps it and escapes the slash.
    Widget<QLineEdit>("edtCall")->setText(QStringLiteral("OK1ABC/P"));
    Widget<QComboBox>("cmbMode")->setCurrentText(QStringLiteral("CW"));
    Widget<QLineEdit>("edtGrid")->setText(QStringLiteral("JO80"));

    // Each case sets exactly one of url and text; the loop decides by url which outcome to expect.
    struct TCase
    {
        const char *control;
        std::function<void()> run;
        const char *url;  // the page opened, or none
        const char *text; // the box shown, or none
    };
    // The name is copied into the returned function, which runs only later in the loop.
    auto click = [this](const char *name) { return [this, name] { Click(name); }; };
    // The order matters: the first Zorvan case needs the address unset, and the second writes it
    // before clicking. For the map the four-character JO80 is completed to JO80LL.
    const TCase cases[] = {
        {"sbtnQRZ", click("sbtnQRZ"), "https://www.qrz.com/db/OK1ABC", nullptr},
        // Nobody runs a Zorvan site for this program: its page waits for the address.
        {"sbtnZorvan", click("sbtnZorvan"), nullptr,
         "The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."},
        {"sbtnZorvan",
         [&] {
             ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"),
                                    QStringLiteral("https://zorvan.example.org/"));
             Click("sbtnZorvan");
         },
         "https://zorvan.example.org/OK1ABC", nullptr},
        {"sbtnUsrbtn", click("sbtnUsrbtn"), "https://example.net/log?c=OK1ABC%2FP&m=CW&l=JO80&my=JO70FD", nullptr},
        {"sbtnLocatorMap", click("sbtnLocatorMap"), "https://k7fry.com/grid/?qth=JO80LL&from=JO70FD", nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.control);
        Urls.clear();
        const size_t boxes = Boxes.Calls().size();
        c.run();
        if (c.url) {
            EXPECT_EQ(Urls, QStringList{QString::fromLatin1(c.url)});
            // A button that opens its page must not show a box as well.
            EXPECT_EQ(Boxes.Calls().size(), boxes);
        } else {
            EXPECT_TRUE(Urls.isEmpty());
            ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
            EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Info ..."));
            EXPECT_EQ(Boxes.Last().DlgType, mtInformation);
            EXPECT_EQ(Boxes.Last().Text, QString::fromLatin1(c.text));
        }
    }
    EXPECT_TRUE(Launches.isEmpty());
    // The QSL-manager window opens on the call; Apply takes the route.
    const QString managers = CommonTableNameFor(cBackendSqlite, QStringLiteral("qslmgr"));
    // The second manager belongs to another call, so the route found below must come from a search
    // for the typed one.
    Exec(QStringLiteral("INSERT INTO ") + managers
         + QStringLiteral(" (callsign,qsl_via,fromdate) VALUES ('OK1ABC/P','OK1MGR','2000-01-01'),"
                          "('OK9ZZZ','OK9VIA','2000-01-01')"));
    // Stays empty if no dialog opens, which the comparison after the click then reports.
    QString searched;
    // The click on the QSL-manager button does not return until its modal window closes. This step
    // is therefore queued beforehand and runs in the dialog's own event loop, where it notes the
    // call and presses Apply.
    QTimer::singleShot(0, [&searched] {
        if (auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            searched = window->objectName() + QLatin1Char('|') + window->findChild<QLineEdit *>("edtCallsign")->text();
            window->findChild<QAbstractButton *>("btnApply")->click();
        }
    });
    Click("btnQSLMgr");
    EXPECT_EQ(searched, QStringLiteral("frmQSLMgr|OK1ABC/P"));
    EXPECT_EQ(Widget<QLineEdit>("edtQSL_VIA")->text(), QStringLiteral("OK1MGR"));
    // Upload to all starts a round of the upload timer, and says nothing.
    const size_t boxes = Boxes.Calls().size();
    Widget<QAction>("acUploadToAll")->trigger();
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_EQ(Boxes.Calls().size(), boxes);
    // Stopped at once, so that no upload step runs after the checks.
    frmNewQSO->tmrUploadAll->stop();
}

TEST_F(TQsoWindowButtonsTest, QslButtonHandsTheImageToTheOutsideViewerWhenSoSet)
{
    // The folder and file names carry the call in lower case with "_" for the slash, so OK1ABC/P
    // becomes ok1abc_p.
    const QString folder = Config.Root() + QStringLiteral("/home/call_data/ok1abc_p");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString front = folder + QStringLiteral("/qsl_ok1abc_p_front.png");
    QFile image(front);
    // Opening it for writing is enough to create it; the launcher is a recorder, so the image may
    // stay empty.
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();
    // The viewer is looked up before it starts; the launcher only records it.
    const QString viewer = Config.MakeProgram(QStringLiteral("viewer"));
    ASSERT_FALSE(viewer.isEmpty());
    // False selects the outside viewer, whose path is the setting below.
    ConfigIni->WriteBool(QStringLiteral("ExtView"), QStringLiteral("QSL"), false);
    ConfigIni->WriteString(QStringLiteral("ExtView"), QStringLiteral("img_win"), viewer);
    Widget<QLineEdit>("edtCall")->setText(QStringLiteral("OK1ABC/P"));
    const size_t boxes = Boxes.Calls().size();
    Click("sbtnQSL");
    // Exactly one launch, with the image as the only argument.
    EXPECT_EQ(Launches, QList<QStringList>{(QStringList{viewer, front})});
    EXPECT_EQ(Boxes.Calls().size(), boxes);
}

// Neither button explains itself here: no page opens and no box appears, for a locator of three
// characters or for the DXCC button in view mode.
TEST_F(TQsoWindowButtonsTest, MapButtonWithoutAValidLocatorAndDxccButtonInViewModeOpenNothing)
{
    const size_t boxes = Boxes.Calls().size();
    Widget<QLineEdit>("edtGrid")->setText(QStringLiteral("JO8"));
    Click("sbtnLocatorMap");
    frmNewQSO->ViewMode = true;
    Click("btnDXCCRef");
    frmNewQSO->ViewMode = false;
    EXPECT_TRUE(Urls.isEmpty());
    EXPECT_EQ(Boxes.Calls().size(), boxes);
}

TEST_F(TQsoWindowButtonsTest, WindowMenuShowsTheClusterAndRigWindowsAndFileOpensThePreferences)
{
    // Both are hidden first, so that their being visible afterwards is the work of the two
    // actions.
    frmDXCluster->hide();
    frmTRXControl->hide();
    Widget<QAction>("acDXCluster")->trigger();
    EXPECT_TRUE(frmDXCluster->isVisible());
    Widget<QAction>("acTRXControl")->trigger();
    EXPECT_TRUE(frmTRXControl->isVisible());
    int opened = 0;
    // The hook is static and shared with other tests, so the value found here is put back after
    // the trigger.
    const auto previous = TfrmNewQSO::RunPreferences;
    // Counts the call and answers as if the dialog had been cancelled; a real modal dialog would
    // hold up the test.
    TfrmNewQSO::RunPreferences = [&](QWidget *) {
        ++opened;
        return int(QDialog::Rejected);
    };
    Widget<QAction>("acPreferences")->trigger();
    TfrmNewQSO::RunPreferences = previous;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Widget<QAction>("acPreferences")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    frmDXCluster->hide();
    frmTRXControl->hide();
}
