/*
 * Checks that the program's own entry points reach the job window and the services behind them. An
 * event filter on the application notes each job window as it is shown, while the tests look at
 * the requests, tables and message boxes that result. Local servers take the place of the download
 * host and of Zorvan, chosen through settings that must be written before the action starts.
 * Several hooks are static, so the tests that set them also put them back.
 */
#include "tests/logging/QsoWindowFixture.h"

#include "qsl/frmImportProgress.h"
#include "tests/logging/QsoWindowRig.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TempShareDir.h"
#include "core/MyIni.h"
#include "data/SqlCursor.h"

#include <QLabel>

namespace {

// What each job window showed: its job, caption and comment.
class TJobWindowSpy : public QObject
{
public:
    // Installed on the application, the filter sees the events of all its objects, so it needs no
    // pointer to windows that the tested code creates and closes itself.
    TJobWindowSpy() { qApp->installEventFilter(this); }
    ~TJobWindowSpy() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The texts are read at the moment of showing because the window may be gone when the call
        // returns. The last arg() fills caption and comment in one pass, so a percent sign in the
        // caption is not taken for a placeholder.
        if (event->type() == QEvent::Show)
            if (auto *w = qobject_cast<TfrmImportProgress *>(watched))
                Shown << QStringLiteral("%1|%2|%3").arg(w->ImportType).arg(w->windowTitle(),
                                                                        w->findChild<QLabel *>("lblComment")->text());
        // False lets the event go on to its window; the spy only listens.
        return false;
    }
    QStringList Shown;
};

class TProgramHooksTest : public TQsoWindowTest
{
};

TEST_F(TProgramHooksTest, YesToTheCountryFileOfferRunsJobTwoInTheJobWindow)
{
    // A server without the archive: the job reports it and closes.
    TLocalHttpServer http;
    ConfigIni->WriteString(QStringLiteral("Program"), QStringLiteral("RefDataHost"), http.BaseUrl());
    TJobWindowSpy spy;
    // Answers the offer. The box looked at in the end is a later one, the job's own report of the
    // 404.
    Boxes.Answer({mrYes});
    frmNewQSO->OfferDxccUpdate();
    EXPECT_EQ(spy.Shown, QStringList{QStringLiteral("2|Downloading DXCC data ...|Downloading DXCC data ...")});
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests().at(0).path, "/havrik-cnty-files/havrik-cty.tar.gz");
    EXPECT_TRUE(Boxes.Last().Text.contains(QStringLiteral("404"))) << Boxes.Last().Text.toStdString();
}

TEST_F(TProgramHooksTest, ImportJobThreeOfTheDataModuleImportsAReportFile)
{
    // The only row in the log, and it agrees with the report below in call, band, mode, date and
    // time, so the confirmation has one QSO to go to.
    Exec(QStringLiteral("INSERT INTO havrik_main (callsign,qsodate,time_on,band,mode,freq) "
                        "VALUES ('OK1AA','2024-01-02','10:00','20M','CW',14.01)"));
    const QString file = dmData->HomeDir + QStringLiteral("lotwreport.adi");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The number in each ADIF tag is the length of its value, as in CALL:5 for OK1AA, and must
    // change along with the value.
    f.write("<eoh>\n<CALL:5>OK1AA<BAND:3>20M<MODE:2>CW<QSO_DATE:8>20240102<TIME_ON:4>1000<QSLRDATE:8>20240105"
            "<APP_LOTW_2XQSL:1>Y<eor>\n");
    // Closing writes out the buffered text before the job opens the same file.
    f.close();
    TJobWindowSpy spy;
    const size_t boxes = Boxes.Calls().size();
    // The one text passed is expected both as the caption and as the comment of the window.
    TdmData::RunImportJob(3, QStringLiteral("Importing LoTW report ..."), QString(), file);
    EXPECT_EQ(spy.Shown, QStringList{QStringLiteral("3|Importing LoTW report ...|Importing LoTW report ...")});
    EXPECT_EQ(Boxes.Calls().size(), boxes);
    EXPECT_EQ(Rows(QStringLiteral("SELECT lotw_qslr, lotw_qslrdate FROM havrik_main")).value(0),
              QStringLiteral("L|2024-01-05"));
}

// With the report switched on, the rig window's display tick over the real
// rigctld dummy reaches the Zorvan fake.
TEST_F(TProgramHooksTest, TheRigWindowReportsTheRigStatusToZorvan)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    TTestCertificates certs;
    TLocalHttpServer zorvan;
    zorvan.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    // The server's certificate comes from a test authority, so the client must be told of it
    // before the first request. The setting is static and is cleared at the end of the test.
    THttpClient::SetTestCaFile(certs.CaFile());
    zorvan.Route("POST", "/api/v2/login",
                 [](const auto &) { return TLocalHttpServer::TResponse{200, {}, "{\"token\":\"T1\"}"}; });
    zorvan.Route("POST", "/api/v2/rig", [](const auto &) { return TLocalHttpServer::TResponse{200, {}, "{}"}; });
    const QString s = QStringLiteral("OnlineLog");
    ConfigIni->WriteBool(s, QStringLiteral("ZoRigReport"), true);
    ConfigIni->WriteString(s, QStringLiteral("ZoUserName"), QStringLiteral("QX1OWN"));
    // The password goes into the settings in protected form, not as plain text.
    ConfigIni->WriteString(s, QStringLiteral("ZoPasswd"), ProtectText(QStringLiteral("secret")));
    ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), zorvan.BaseUrl());
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    // Filters the requests afresh on each call, since the login and further ticks arrive in the
    // same list.
    auto rigReports = [&zorvan] {
        QList<TLocalHttpServer::TRequest> found;
        for (const auto &r : zorvan.Requests())
            if (r.path == "/api/v2/rig")
                found << r;
        return found;
    };
    // The report comes from a timer tick, so the event loop must run while waiting, here for up to
    // 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rigReports().isEmpty(); }, 10000));
    // A missing report has already failed the test above. The guard avoids at(0) on an empty list
    // and lets the clean-up below still run.
    if (!rigReports().isEmpty()) {
        EXPECT_TRUE(rigReports().at(0).body.contains("\"freq\""));
        EXPECT_TRUE(rigReports().at(0).body.contains("OK1XYZ"));
    }
    frmTRXControl->CloseRigs();
    TfrmTRXControl::PrepareRadio = nullptr;
    ConfigIni->WriteBool(s, QStringLiteral("ZoRigReport"), false);
    THttpClient::SetTestCaFile(QString());
}

// The spy watches from before the start-up, which creates the test's log
// from a shipped set whose QSL-manager file has a line.
class TLogCreationTest : public TQsoWindowTest
{
protected:
    // This is done in the constructor because GoogleTest calls SetUp only afterwards, and the log
    // is created there. The file closes when the constructor ends, so its line is on disk by then.
    TLogCreationTest()
    {
        QFile f(Share.CtyFile("qslmgr.csv"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("QX5AB;QX9XX;2018-07\n");
        TdmData::ShareDirOverride = Share.Path();
    }
    // The override is static. It is cleared before the member Share, whose path it holds, is
    // destroyed.
    ~TLogCreationTest() override { TdmData::ShareDirOverride.clear(); }
    TTempShareDir Share;
    TJobWindowSpy Spy;
};

TEST_F(TLogCreationTest, ANewLogGetsItsCountryTablesAndQslManagersThroughTheJobWindow)
{
    ASSERT_FALSE(Spy.Shown.isEmpty());
    EXPECT_EQ(Spy.Shown.at(0), QStringLiteral("1|Importing DXCC data ...|Importing DXCC data ..."));
    const QString table = CommonTableNameFor(cBackendSqlite, QStringLiteral("dxcc_ref"));
    // Only a lower bound, as the exact number depends on the shipped country files.
    EXPECT_GT(Rows(QStringLiteral("SELECT count(*) FROM ") + table).value(0).toInt(), 300);
    EXPECT_EQ(Rows(QStringLiteral("SELECT name FROM ") + table + QStringLiteral(" WHERE pref = 'OK'")).value(0),
              QStringLiteral("Czech Republic"));
    // Exactly two windows, in order: the country tables first, then the QSL managers.
    ASSERT_EQ(Spy.Shown.size(), 2);
    EXPECT_EQ(Spy.Shown.at(1), QStringLiteral("4|Importing QSL data ...|Importing QSL data ..."));
    // The file gives only the month, 2018-07, which is stored as its first day, 2018-07-01.
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, qsl_via, fromdate FROM ")
                   + CommonTableNameFor(cBackendSqlite, QStringLiteral("qslmgr"))),
              QStringList{QStringLiteral("QX5AB|QX9XX|2018-07-01")});
    // The QSO window has the keyboard again once the job window is gone.
    EXPECT_EQ(QApplication::activeWindow(), frmNewQSO);
}

} // namespace
