// The new-version check against a local HTTPS site that stands in for the
// releases API, and the window that announces a newer release.
#include "tests/logging/HttpsSiteFixture.h"

#include "core/dmUtils.h"
#include "logging/VersionCheck.h"
#include "logging/frmNewVersion.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <optional>

namespace {

// Follows a version check from the request through the reading of the release tag to the window or
// message the user sees. The fixture serves one changeable answer from a local HTTPS site and
// counts and closes each release window while it waits for the checking thread. The same check can
// start automatically, when failures and "up to date" stay silent, or from the menu, when both are
// told. Opened links are recorded rather than passed to a browser. The skipped version and the
// window size live in the ini file, so they carry over from one check to the next within a test.
QString S(const char *text) { return QString::fromUtf8(text); }

const QByteArray cLatestPath = "/repos/havrik/havrik/releases/latest";

TEST(VersionTagTest, TagsAgainstTheRunningVersion)
{
    struct TCase
    {
        const char *Tag;
        bool Parsed;
        int Major, Minor, Patch;
        bool Newer;
    };
    // The running version is 3.4.0, so an equal version is not newer. Numbers that are missing
    // count as 0, which makes "4" into 4.0.0. One leading v of either case is allowed, so "vv3"
    // fails. The doubled dot in "3..5" is passed over and gives 3.5.0.
    const TCase cases[] = {
        {"v3.4.1", true, 3, 4, 1, true},
        {"V3.4.0", true, 3, 4, 0, false},
        {" 3.4 ", true, 3, 4, 0, false},
        {"3.4.0.9", true, 3, 4, 0, false}, // only three numbers count
        {"4", true, 4, 0, 0, true},
        {"3.5-rc1", true, 3, 5, 0, true}, // the walk stops at the dash
        {"3.10.0", true, 3, 10, 0, true}, // numbers, not texts
        {"3.3.99", true, 3, 3, 99, false},
        {"2.99.99", true, 2, 99, 99, false},
        {"3..5", true, 3, 5, 0, true},
        {"release", false, 0, 0, 0, false},
        {"vv3", false, 0, 0, 0, false},
        {"", false, 0, 0, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Tag);
        // Starting at -1 shows that the parser writes all three numbers. On failure it sets them
        // to 0, and 0.0.0 is never newer than the running version.
        int major = -1, minor = -1, patch = -1;
        EXPECT_EQ(ParseVersionTag(S(c.Tag), major, minor, patch), c.Parsed);
        EXPECT_EQ(major, c.Major);
        EXPECT_EQ(minor, c.Minor);
        EXPECT_EQ(patch, c.Patch);
        EXPECT_EQ(IsNewerThanRunning(major, minor, patch), c.Newer);
    }
}

class TVersionCheckTest : public THttpsSiteTest
{
protected:
    void SetUp() override
    {
        THttpsSiteTest::SetUp();
        if (HasFatalFailure())
            return;
        // The route returns whatever Answer holds when the request arrives, so a test may replace
        // it between two checks.
        Site.Route("GET", cLatestPath, [this](const TLocalHttpServer::TRequest &) { return Answer; });
        Host = SiteHost();
        PageUrl = S("https://") + Host + S("/havrik/havrik/releases/tag/v3.4.1");
        ConfigIni->WriteString(S("Program"), S("ReleaseApiHost"), Host);
        ConfigIni->WriteString(S("Program"), S("ReleasePageHost"), Host);
        // The default release is 3.4.1, one step above the running 3.4.0, so a check announces it
        // unless a test sets something else.
        Release(R"({"tag_name": "v3.4.1", "name": "HAVRIK 3.4.1", "html_url": ")" + PageUrl.toUtf8()
                + R"(", "published_at": "2027-01-15T10:00:00Z", "body": "Fixes:\r\n- one\n- two"})");
        // Both ways of opening a link, the URL opener and a started program, write to the same
        // list, so the tests need not know which of them is used.
        dmUtils->UrlOpener = [this](const QUrl &url) { Opened << url.toString(); };
        dmUtils->ProgramLauncher = [this](QProcess &process, bool) { Opened << process.arguments().join(S(" ")); };
    }
    void TearDown() override
    {
        // The checks must end before these functions are taken away and the site goes down. Both
        // functions capture this fixture, so they cannot stay behind in dmUtils.
        EXPECT_TRUE(Finished());
        dmUtils->UrlOpener = nullptr;
        dmUtils->ProgramLauncher = nullptr;
        THttpsSiteTest::TearDown();
    }
    void Release(const QByteArray &json, int status = 200)
    {
        Answer = TLocalHttpServer::TResponse{status, {{"Content-Type", "application/json"}}, json};
    }
    // Runs the event loop until every check has ended; a release window
    // that shows is handed to OnWindow and then closed.
    bool Finished()
    {
        QTimer watch;
        watch.setInterval(20);
        // The timer also fires inside the release window's modal loop, which is how the window
        // gets closed while the outer wait is held up by it.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto *window = qobject_cast<TfrmNewVersion *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            ++Windows;
            if (OnWindow)
                OnWindow(*window);
            // Closes a window that OnWindow left open. Otherwise the next tick would count the
            // same window again.
            if (window->isVisible())
                window->reject();
        });
        watch.start();
        return RunEventsWhile([] { return TVersionCheckThread::Running > 0; }, 15000);
    }
    // One check as the menu or the start-up starts it.
    void RunCheck(bool manual)
    {
        // The manual check goes through the menu's action, so the wiring of the menu is tested
        // too.
        if (manual)
            frmNewQSO->Action(S("mnuCheckNewVersion"))->trigger();
        else
            TfrmNewQSO::StartVersionCheck(false);
        ASSERT_TRUE(Finished());
    }
    QString Skipped() const { return ConfigIni->ReadString(S("Program"), S("VersionCheckSkipped"), S("<none>")); }

    TLocalHttpServer::TResponse Answer;
    QString Host, PageUrl;
    QStringList Opened;
    int Windows = 0;
    std::function<void(TfrmNewVersion &)> OnWindow;
};

TEST_F(TVersionCheckTest, UpToDateIsToldOnlyOnRequestAndTheRequestIsTheApis)
{
    // The tag equals the running version, and the date is null, which must not count as a bad
    // answer.
    Release(R"({"tag_name": "v3.4.0", "published_at": null})");
    RunCheck(false);
    EXPECT_TRUE(Boxes.Calls().empty());
    RunCheck(true);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, S("Check for new version"));
    EXPECT_EQ(Boxes.Last().Text, S("You are running the latest version of HAVRIK (3.4.0)."));
    EXPECT_EQ(Boxes.Last().DlgType, mtInformation);
    EXPECT_EQ(Windows, 0);

    const QList<TLocalHttpServer::TRequest> requests = Site.Requests();
    // The automatic and the manual check each make one request, and the two must look the same to
    // the server.
    ASSERT_EQ(requests.size(), 2);
    for (const auto &r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, cLatestPath);
        EXPECT_EQ(r.Header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(r.Header("User-Agent"), "HAVRIK/3.4.0_Win");
    }
}

TEST_F(TVersionCheckTest, FailuresAreShownOnlyOnRequest)
{
    struct TCase
    {
        const char *Name;
        TLocalHttpServer::TResponse Response;
        // The whole text is not compared, because what follows, such as the parser's or the
        // network's own message, can differ.
        QString Error; // the start of the reason
    };
    const QString host = Host;
    const std::vector<TCase> cases = {
        {"forbidden", {403, {}, R"({"message": "API rate limit exceeded"})"}, S("GitHub returned HTTP 403 Forbidden")},
        {"not json", {200, {}, "<html>busy</html>"}, S("Cannot parse the GitHub response: ")},
        {"no tag", {200, {}, R"({"name": "x", "tag_name": null})"}, S("The GitHub response has no tag_name")},
        {"letters", {200, {}, R"({"tag_name": "nightly"})"}, S("Cannot understand the release tag \"nightly\"")},
        {"dropped", {200, {}, {}, true}, S("Could not connect to ") + host + S(" (")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Answer = c.Response;
        // The boxes add up over the cases, so each case compares with the count at its start: the
        // automatic check adds none, the manual one exactly one.
        const std::size_t before = Boxes.Calls().size();
        RunCheck(false);
        EXPECT_EQ(Boxes.Calls().size(), before);
        RunCheck(true);
        ASSERT_EQ(Boxes.Calls().size(), before + 1);
        EXPECT_EQ(Boxes.Last().Caption, S("Check for new version"));
        EXPECT_EQ(Boxes.Last().DlgType, mtError);
        const QString prefix = S("Could not check for a new version.\r\n\r\n");
        EXPECT_TRUE(Boxes.Last().Text.startsWith(prefix + c.Error)) << Boxes.Last().Text.toStdString();
        EXPECT_EQ(Windows, 0);
    }
}

TEST_F(TVersionCheckTest, NewerReleaseWindowAndItsSkipChoice)
{
    // The expected texts show what the window makes of the answer: the time is cut from
    // 2027-01-15T10:00:00Z and the line ends become plain ones.
    OnWindow = [this](TfrmNewVersion &w) {
        EXPECT_EQ(w.windowTitle(), S("New version available"));
        EXPECT_EQ(w.lblTitle()->text(), S("A new version of HAVRIK is available"));
        EXPECT_TRUE(w.lblTitle()->font().bold());
        EXPECT_EQ(w.lblLatest()->text(), S("Latest version: v3.4.1   (released 2027-01-15)"));
        EXPECT_EQ(w.lblInstalled()->text(), S("Installed version: 3.4.0_Win   (2026-11-21)"));
        EXPECT_EQ(w.mBody()->toPlainText(), S("Fixes:\n- one\n- two"));
        EXPECT_TRUE(w.mBody()->isReadOnly());
        EXPECT_FALSE(w.chkSkipVersion()->isChecked());
        w.btnOpenRelease()->click();
        // Ticking the box, resizing and closing come last, because closing is what the stored
        // values checked below depend on.
        w.chkSkipVersion()->setChecked(true);
        w.resize(700, 500);
        w.btnClose()->click();
    };
    RunCheck(false);
    EXPECT_EQ(Windows, 1);
    EXPECT_EQ(Opened, QStringList{PageUrl});
    EXPECT_EQ(Skipped(), S("v3.4.1"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("NewVersion"), S("Width"), 0), 700);
    EXPECT_EQ(ConfigIni->ReadInteger(S("NewVersion"), S("Height"), 0), 500);

    // Skipped: nothing automatically, the window with its box on request.
    RunCheck(false);
    EXPECT_EQ(Windows, 1);
    // Left empty, it shows that no window appeared; a plain bool could not tell that from an
    // unticked box.
    std::optional<bool> checked;
    OnWindow = [&checked](TfrmNewVersion &w) {
        checked = w.chkSkipVersion()->isChecked();
        EXPECT_EQ(w.size(), QSize(700, 500));
        // The window is not closed here, so the fixture rejects it. The unticked box must take
        // effect on that path too and remove the stored version.
        w.chkSkipVersion()->setChecked(false);
    };
    RunCheck(true);
    EXPECT_EQ(Windows, 2);
    EXPECT_EQ(checked, true);
    EXPECT_EQ(Skipped(), S("<none>"));
    EXPECT_TRUE(Boxes.Calls().empty());

    // No longer skipped: shown automatically again.
    OnWindow = nullptr;
    RunCheck(false);
    EXPECT_EQ(Windows, 3);
}

TEST_F(TVersionCheckTest, ReleasePageOpensOnlyHttpsOnTheReleaseSite)
{
    const QString port = QString::number(Site.Port());
    // A link opens when it is https and has the host and port of the release site; the path and
    // query are free. The fifth case differs by host alone, and the sixth names no port and so
    // means 443, which is not the test server's.
    const struct
    {
        QString Url;
        bool Opens;
    } cases[] = {
        {PageUrl, true},
        {S("https://127.0.0.1:") + port + S("/other/page?x=1"), true},
        {QString(), false},
        {S("http://127.0.0.1:") + port + S("/havrik/havrik/releases/tag/v3.4.1"), false},
        {S("https://127.0.0.2:") + port + S("/havrik/"), false},
        {S("https://127.0.0.1/havrik/"), false}, // another port
        {S("https://evil.example/havrik/releases"), false},
        {S("file:///etc/passwd"), false},
        {S("javascript:alert(1)"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        Opened.clear();
        TfrmNewVersion window;
        TReleaseInfo info;
        info.TagName = S("v3.4.1");
        info.HtmlUrl = c.Url;
        window.ShowRelease(info);
        // The window is never shown, as click works without that. On a disabled button click does
        // nothing, so the check holds whether the window disables the button or ignores the link.
        window.btnOpenRelease()->click();
        EXPECT_EQ(Opened, c.Opens ? QStringList{c.Url} : QStringList());
    }
    // Without a release site nothing is opened.
    ConfigIni->DeleteKey(S("Program"), S("ReleasePageHost"));
    Opened.clear();
    // A new window is made after the setting is gone. The same PageUrl opened in the first case
    // above, so the missing setting is the one difference.
    TfrmNewVersion window;
    TReleaseInfo info;
    info.HtmlUrl = PageUrl;
    window.ShowRelease(info);
    window.btnOpenRelease()->click();
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(TVersionCheckTest, StartUpChecksAskOnlyWithStationCallAndReleaseHost)
{
    // The reference-data checks start from the same call and are switched off, so each request
    // counted below belongs to the version check.
    for (const char *key : {"CheckDXCCTabs", "CheckQSLTabs", "CheckDOKTabs"})
        ConfigIni->WriteBool(S("Program"), S(key), false);
    ConfigIni->WriteString(S("Station"), S("Call"), QString());
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(Site.Requests().isEmpty());

    ConfigIni->WriteString(S("Station"), S("Call"), S("OK1XYZ"));
    frmNewQSO->StartStartupChecks();
    ASSERT_TRUE(Finished());
    ASSERT_EQ(Site.Requests().size(), 1);
    EXPECT_EQ(Site.Requests().at(0).path, cLatestPath);
    // The default answer is a newer release, so the start-up check must also have shown its
    // window.
    EXPECT_EQ(Windows, 1);

    // Switched off, or no release host: nobody is asked, and a request
    // says why.
    ConfigIni->WriteBool(S("Program"), S("VersionCheck"), false);
    frmNewQSO->StartStartupChecks();
    ConfigIni->WriteBool(S("Program"), S("VersionCheck"), true);
    ConfigIni->DeleteKey(S("Program"), S("ReleaseApiHost"));
    frmNewQSO->StartStartupChecks();
    // No event loop has run since the two calls, so zero here means that no thread was started,
    // not that one has already ended.
    EXPECT_EQ(TVersionCheckThread::Running, 0);
    // The host is still missing. A check asked for by the user must say so, and the request count
    // stays at the 1 from before.
    RunCheck(true);
    EXPECT_EQ(Site.Requests().size(), 1);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text,
              S("Could not check for a new version.\r\n\r\nThe server that publishes new versions is not set: fill in "
                "the setting [Program] ReleaseApiHost."));
}

} // namespace
