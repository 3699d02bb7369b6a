/*
 * Drives the LoTW and eQSL download windows by their buttons against a local web server, and
 * compares the memo, the requests received, the stored settings and the confirmation marks in the
 * log. The fixture stores both logins and one QSO that the served reports match. Each download
 * test writes the service address into the configuration before it creates the window, fills the
 * edits and then calls Download, which returns the memo line by line. The failure tests also check
 * that nothing was marked or moved.
 */
#include "tests/qsl/QslImportFixture.h"

#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "qsl/frmImportLoTWWeb.h"
#include "qsl/frmeQSLDownload.h"
#include "tests/support/ProgramProxy.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using TResponse = TLocalHttpServer::TResponse;

class TDownloadWindowTest : public TQslImportTest
{
protected:
    void SetUp() override
    {
        TQslImportTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before the configuration and the log are used.
        if (HasFatalFailure() || IsSkipped())
            return;
        ConfigIni->WriteString(S("LoTW"), S("LoTWName"), S("ok1rr"));
        // Stored in protected form, as the windows expect it. The "&" here and the blank in the
        // eQSL password have to be percent-encoded in the query, which the request checks below
        // rely on.
        ConfigIni->WriteString(S("LoTW"), S("LoTWPass"), ProtectText(S("se&cret")));
        ConfigIni->WriteString(S("LoTW"), S("eQSLName"), S("ok1rr"));
        ConfigIni->WriteString(S("LoTW"), S("eQSLPass"), ProtectText(S("pa ss")));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    }
    void TearDown() override
    {
        // The CA file is a static setting of the client and would otherwise carry over into the
        // tests that follow.
        THttpClient::SetTestCaFile(QString());
        TQslImportTest::TearDown();
    }
    // Runs the download of a shown window (its job window included).
    template <typename TWindow> QStringList Download(TWindow &window)
    {
        // The memo is read right after the click, so the click must not return before the job has
        // ended.
        Quiet([&] { window.template findChild<QPushButton *>(S("btnDownload"))->click(); });
        return window.template findChild<QPlainTextEdit *>(S("mStat"))->toPlainText().split(u'\n');
    }
    template <typename TWindow> QLineEdit *Edit(TWindow &window, const char *name)
    {
        return window.template findChild<QLineEdit *>(QLatin1String(name));
    }
    QString Setting(const char *section, const char *key)
    {
        // The fallback tells a key that was never written from one stored empty.
        return ConfigIni->ReadString(QLatin1String(section), QLatin1String(key), S("(none)"));
    }
    static QByteArray Report() { return LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW"); }
};

// One date lacks its leading zeros, the other is empty. The memo must hold the complaint alone,
// without the line that announces a download. The server would answer with a good report, so a
// request that slipped through would be seen.
TEST_P(TDownloadWindowTest, LotwDateIsCheckedBeforeAnythingIsStoredOrSent)
{
    TLocalHttpServer http([](const auto &) { return TResponse{200, {}, Report()}; });
    ConfigIni->WriteString(S("LoTW"), S("LoTWReportAddr"), http.BaseUrl() + S("/lotwuser/lotwreport.adi"));
    for (const char *date : {"2023-7-4", ""}) {
        TfrmImportLoTWWeb window;
        window.show();
        Edit(window, "edtDateFrom")->setText(QLatin1String(date));
        EXPECT_EQ(Download(window), QStringList{S("Please insert correct date (YYYY-MM-DD)!")}) << date;
    }
    EXPECT_EQ(Setting("LoTWImp", "DateFrom"), S("(none)"));
    EXPECT_EQ(Setting("LoTWImp", "Call"), S("(none)"));
    EXPECT_TRUE(http.Requests().isEmpty());
}

TEST_P(TDownloadWindowTest, LotwReportOverHttpsWithoutCallMovesTheDateToYesterday)
{
    TTestCertificates certs;
    THttpClient::SetTestCaFile(certs.CaFile());
    TLocalHttpServer https([](const auto &) { return TResponse{200, {{"Content-Type", "text/plain"}}, Report()}; });
    // TLS is switched on before the address is taken, so that the configuration gets the encrypted
    // one. The client accepts the server's certificate through the test CA set above.
    https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    ConfigIni->WriteString(S("LoTW"), S("LoTWReportAddr"), https.BaseUrl() + S("/lotwuser/lotwreport.adi"));
    TfrmImportLoTWWeb window;
    window.show();
    Edit(window, "edtDateFrom")->setText(S("2024-01-01"));
    // With an empty call the query ends after the date; the failure test below fills it in and
    // gets qso_owncall appended.
    Edit(window, "edtCall")->setText(QString());
    window.findChild<QCheckBox *>(S("chkChangeDate"))->setChecked(true);
    TMessageDlgRecorder boxes;
    EXPECT_EQ(Download(window), QStringList({S("Downloading from LoTW and importing ..."), S("Import complete ..."),
                                             QString(), S("New QSOs confirmed by LoTW:"), S("2024-01-02 OK1AA 20M CW"),
                                             S("-----------------------------"), S("Total: 1 new QSOs")}));
    EXPECT_TRUE(boxes.Calls().empty());
    ASSERT_EQ(https.Requests().size(), 1);
    const auto &r = https.Requests().at(0);
    EXPECT_EQ(r.path, "/lotwuser/lotwreport.adi");
    // The "&" of the password travels as %26, otherwise it would end the parameter and cut the
    // password to "se".
    EXPECT_EQ(r.query, "login=ok1rr&password=se%26cret&qso_query=1&qso_qsldetail=\"yes\"&qso_qslsince=2024-01-01");
    const QString yesterday = QDate::currentDate().addDays(-1).toString(S("yyyy-MM-dd"));
    // After a successful import with chkChangeDate ticked, the edit and the stored setting both
    // move from 2024-01-01 to yesterday, ready for the next download.
    EXPECT_EQ(Edit(window, "edtDateFrom")->text(), yesterday);
    EXPECT_EQ(Setting("LoTWImp", "DateFrom"), yesterday);
    // The downloaded report is kept as one file in the lotw folder.
    EXPECT_EQ(QDir(Dm->HomeDir + S("lotw")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(Rows(S("SELECT lotw_qslr FROM havrik_main")).value(0), S("L"));
}

TEST_P(TDownloadWindowTest, LotwFailuresLeaveTheDateAndSayWhy)
{
    struct
    {
        const char *name;
        TResponse answer;
        QStringList tail; // the memo after its first line
        // The number of message boxes the case must raise; each is answered with No.
        size_t questions;
    } cases[] = {
        {"no answer", TResponse{200, {}, {}, true}, {S("Download/import was not successful."), S("Download failed (0): ")}, 0},
        // An error status still counts as downloaded: the import finds no header.
        {"error status", TResponse{503, {}, "down"}, {S("Download/import was not successful.")}, 1},
    };
    for (auto &c : cases) {
        TLocalHttpServer http([&c](const auto &) { return c.answer; });
        ConfigIni->WriteString(S("LoTW"), S("LoTWReportAddr"), http.BaseUrl() + S("/lotwuser/lotwreport.adi"));
        TfrmImportLoTWWeb window;
        window.show();
        Edit(window, "edtDateFrom")->setText(S("2024-01-01"));
        Edit(window, "edtCall")->setText(S("OK1RR/P"));
        window.findChild<QCheckBox *>(S("chkChangeDate"))->setChecked(true);
        TMessageDlgRecorder boxes({mrNo});
        QStringList memo = Download(window);
        memo.removeFirst();
        // The wording after the fixed prefix depends on the client, so it is cut off, but only if
        // the prefix is right. Any other line stays whole and fails the comparison.
        if (c.questions == 0 && memo.size() == 2 && memo[1].startsWith(c.tail[1]))
            memo[1] = c.tail[1]; // the client's own failure text follows
        EXPECT_EQ(memo, c.tail) << c.name;
        EXPECT_EQ(boxes.Calls().size(), c.questions) << c.name;
        // value(0) gives an empty request if none arrived, so the check fails instead of crashing.
        // The slash of the call is sent as %2F.
        EXPECT_TRUE(http.Requests().value(0).query.endsWith("&qso_owncall=OK1RR%2FP")) << c.name;
        EXPECT_EQ(Edit(window, "edtDateFrom")->text(), S("2024-01-01")) << c.name;
        // The entered date is stored even though the download failed. Only the move to yesterday
        // depends on success, despite the ticked box.
        EXPECT_EQ(Setting("LoTWImp", "DateFrom"), S("2024-01-01")) << c.name;
    }
    EXPECT_EQ(Rows(S("SELECT lotw_qslr FROM havrik_main")).value(0), QString());
}

// A report address stored with plain http: the login and password stay
// home, and the memo names the setting to change.
TEST_P(TDownloadWindowTest, APlainHttpReportAddressNeverGetsThePassword)
{
    // The program's traffic is routed to this proxy, so its count of zero connections shows that
    // neither window sent anything.
    TFakeProxy proxy;
    UseProgramProxy(proxy);
    ConfigIni->WriteString(S("LoTW"), S("LoTWReportAddr"), S("http://lotw.example.org/lotwuser/lotwreport.adi"));
    ConfigIni->WriteString(S("LoTW"), S("eQSLStartAddr"), S("http://eqsl.example.org/qslcard/DownloadInBox.cfm"));
    // The placeholder takes the setting to change: the LoTW window names the key alone, the eQSL
    // window also the preferences page.
    const QString refused = S("Download failed (0): Not sent: a password or key goes only over an encrypted "
                              "connection. Change %1 to an https:// address.");
    // Answered, so that a request that did leave ends the test quickly.
    TMessageDlgRecorder boxes({mrNo, mrNo, mrNo, mrNo});
    {
        TfrmImportLoTWWeb window;
        window.show();
        Edit(window, "edtDateFrom")->setText(S("2024-01-01"));
        EXPECT_EQ(Download(window), QStringList({S("Downloading from LoTW and importing ..."),
                                                 S("Download/import was not successful."),
                                                 refused.arg(S("[LoTW] LoTWReportAddr"))}));
    }
    {
        TfrmeQSLDownload window;
        window.show();
        Edit(window, "edtDateFrom")->setText(S("2024-01-01"));
        EXPECT_EQ(Download(window),
                  QStringList({S("Downloading from eQSL and importing ..."), S("Download/import was not successful."),
                               refused.arg(S("Preferences → LoTW/eQSL support ([LoTW] eQSLStartAddr)"))}));
    }
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(Rows(S("SELECT lotw_qslr FROM havrik_main")).value(0), QString());
}

TEST_P(TDownloadWindowTest, EqslInboxPageLeadsToTheReportOfItsLaterLink)
{
    // Of the two links the later one must be followed. The older file has no route on the server,
    // so choosing it would not bring the report.
    const QByteArray page = "<html><body>\r\n"
                            "<LI><A HREF=\"downloadedfiles/older.adi\">.ADI file</A>\r\n"
                            "<LI><A HREF=\"../downloadedfiles/ok1rr123.adi\">.ADI file</A> ready\r\n"
                            "</body></html>\r\n";
    // The record says 10:30 while the logged QSO is at 10:00, so the import has to match it
    // despite the half hour between them.
    const QByteArray report = "eQSL inbox <EOH>\r\n" + F("CALL", "OK1AA") + F("QSO_DATE", "20240102")
                              + F("TIME_ON", "1030") + F("BAND", "20M") + F("MODE", "CW") + "<EOR>\r\n";
    TLocalHttpServer http;
    http.Route("GET", "/qslcard/DownloadInBox.cfm", [&](const auto &) { return TResponse{200, {}, page}; });
    http.Route("GET", "/downloadedfiles/ok1rr123.adi", [&](const auto &) { return TResponse{200, {}, report}; });
    ConfigIni->WriteString(S("LoTW"), S("eQSLStartAddr"), http.BaseUrl() + S("/qslcard/DownloadInBox.cfm"));
    ConfigIni->WriteString(S("LoTW"), S("eQSLDnlAddr"), http.BaseUrl() + S("/downloadedfiles/"));
    TfrmeQSLDownload window;
    window.show();
    Edit(window, "edtDateFrom")->setText(S("2024-01-05"));
    Edit(window, "edtQTH")->setText(S("Home QTH"));
    TMessageDlgRecorder boxes;
    const QStringList memo = Download(window);
    EXPECT_EQ(memo.value(1), S("Import complete ...")) << memo.join(u'\n').toStdString();
    EXPECT_EQ(memo.value(3), S("New QSOs confirmed by eQSL:"));
    ASSERT_EQ(http.Requests().size(), 2);
    // The date loses its dashes for this service, 2024-01-05 becoming 20240105, and blanks are
    // sent as %20.
    EXPECT_EQ(http.Requests().at(0).query, "UserName=ok1rr&Password=pa%20ss&QTHNickname=Home%20QTH&RcvdSince=20240105");
    EXPECT_EQ(http.Requests().at(1).path, "/downloadedfiles/ok1rr123.adi");
    EXPECT_EQ(Setting("eQSLImp", "DateFrom"), S("2024-01-05"));
    EXPECT_EQ(Rows(S("SELECT eqsl_qsl_rcvd FROM havrik_main")).value(0), S("E"));
    EXPECT_EQ(QDir(Dm->HomeDir + S("eQSL")).entryList(QDir::Files).size(), 1);
    window.close();
    // The QTH nickname is checked after closing the window, and it lies in section eQSL, not in
    // eQSLImp with the date.
    EXPECT_EQ(Setting("eQSL", "QTH"), S("Home QTH"));
}

// The answer has status 200 but no report link, so the job must stop after one request. The page
// text, stripped of its tags, becomes the last memo line.
TEST_P(TDownloadWindowTest, EqslRefusedLoginEndsTheMemoWithThePageText)
{
    TLocalHttpServer http([](const auto &) {
        return TResponse{200, {}, "<html>Error: No such Username/Password found</html>"};
    });
    ConfigIni->WriteString(S("LoTW"), S("eQSLStartAddr"), http.BaseUrl() + S("/qslcard/DownloadInBox.cfm"));
    TfrmeQSLDownload window;
    window.show();
    Edit(window, "edtDateFrom")->setText(S("2024-01-05"));
    EXPECT_EQ(Download(window), QStringList({S("Downloading from eQSL and importing ..."),
                                             S("Download/import was not successful."),
                                             S("Error: No such Username/Password found")}));
    EXPECT_EQ(http.Requests().size(), 1);
}

TEST_P(TDownloadWindowTest, PreferencesButtonOpensTheLotwPage)
{
    int opened = 0;
    TfrmImportLoTWWeb::RunPreferences = [&](QWidget *) {
        ++opened;
        // Checked inside the hook, because the page index has to be stored before the preferences
        // open and read it.
        EXPECT_EQ(ConfigIni->ReadInteger(S("Pref"), S("ActPageIdx"), -1), 18);
    };
    TfrmImportLoTWWeb window;
    window.show();
    window.findChild<QPushButton *>(S("btnPreferences"))->click();
    // The hook is static and holds a reference to the local counter, so it must not outlive this
    // test.
    TfrmImportLoTWWeb::RunPreferences = nullptr;
    EXPECT_EQ(opened, 1);
}

// The name generator returns the same text for every parameter. A second engine would need a name
// of its own, as GoogleTest requires them to be unique.
INSTANTIATE_TEST_SUITE_P(Engines, TDownloadWindowTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

} // namespace
