// The callbook bulk update against a fake QRZ service on both engines: the
// selected QSOs paced by the pause, the merge rules, cancel and resume, the
// whole-log countdown and a failing run.
#include "tests/logging/QsoWindowFixture.h"

#include "core/CallbookClients.h"
#include "core/dmUtils.h"
#include "logging/frmDatabaseUpdate.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "tests/support/LocalHttpServer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <mutex>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
using TResponse = TLocalHttpServer::TResponse;

TResponse Xml(const QString &body) { return TResponse{200, {{"Content-Type", "text/xml"}}, body.toUtf8()}; }

// Each test runs once per database engine. SetUp stores four QSOs, Select and Run drive the update
// through the main window as an operator would, and the results are read back from the database.
// The server notes when each lookup arrives, which gives the tests both the count and the pace.
class TCallbookUpdateTest : public TQsoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Has to be set before the base SetUp, which prepares the database.
        Backend = GetParam();
        TQsoWindowTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so both
        // are asked for here.
        if (HasFatalFailure() || IsSkipped())
            return;
        frmMain->show();
        // These delays are static and shortened to keep the tests quick; TearDown puts the longer
        // values back. The pacing test counts on the 300 ms pause.
        TfrmDatabaseUpdate::PauseMs = 300;
        TfrmDatabaseUpdate::StartDelayMs = 10;
        TfrmDatabaseUpdate::ConfirmDelayMs = 300;
        ConfigIni->WriteBool(S("Callbook"), S("QRZ"), true);
        ConfigIni->WriteString(S("Callbook"), S("QRZHost"), Server.BaseUrl());
        ConfigIni->WriteString(S("CallBook"), S("CbQRZUser"), S("W1XYZ"));
        TdmUtils::StoreCallbookSecret(S("CbQRZPass"), S("secret"));
        Server.SetHandler([this](const TLocalHttpServer::TRequest &r) {
            const QUrlQuery q = r.QueryItems();
            if (q.hasQueryItem(S("username")))
                return Xml(S("<QRZDatabase><Session><Key>K</Key></Session></QRZDatabase>"));
            {
                // Times is filled on the server's side while the test may be reading it. Logins
                // have returned above and are not timed.
                std::lock_guard<std::mutex> lock(Lock);
                Times << Clock.elapsed();
            }
            const QString call = q.queryItemValue(S("callsign"));
            // Echoes whatever call was asked for, so every QSO is found. The quote and the
            // backslash in the town would break a statement built without proper quoting.
            return Xml(S("<QRZDatabase><Session><Key>K</Key></Session><Callsign><call>") + call +
                       S("</call><fname>Ann</fname><addr2>O'Hare \\ Town</addr2><state>Ohio</state>"
                         "<county>Lake</county><qslmgr>W2MGR</qslmgr><cqzone>5</cqzone><ituzone>8</ituzone>"
                         "</Callsign></QRZDatabase>"));
        });
        Clock.start();
        // K1BB is the one QSO with a name, to show that a stored value survives. The waz column is
        // left out, which Updated relies on.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, adif, band, name) VALUES "
               "('2026-01-01','10:00','K1AA',14.025,'CW',291,'20M',''),"
               "('2026-01-02','10:00','K1BB',14.025,'CW',291,'20M','Bob'),"
               "('2026-01-03','10:00','K1CC',14.025,'CW',291,'20M',''),"
               "('2026-01-04','10:00','K1DD',14.025,'CW',291,'20M','')"));
        // The rows went in by SQL behind the window's back, so the list has to be read again
        // before rows can be selected.
        QuietStdout([] { frmMain->acCancelFilterExecute(); });
    }
    void TearDown() override
    {
        // The hook is static too and would otherwise reach into the next test with a dangling
        // this.
        TfrmMain::RunModal = nullptr;
        TfrmDatabaseUpdate::PauseMs = 1000;
        TfrmDatabaseUpdate::StartDelayMs = 2000;
        TfrmDatabaseUpdate::ConfirmDelayMs = 5000;
        if (frmMain)
            frmMain->hide();
        TQsoWindowTest::TearDown();
    }
    // Rows are positions in the list, not ids. An empty list leaves nothing selected, and the
    // update then covers the whole log.
    void Select(std::initializer_list<int> rows)
    {
        auto *grid = frmMain->findChild<QTableView *>(S("dbgrdMain"));
        grid->selectionModel()->clearSelection();
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Returns when the update window has closed, so the tests can check the database right after
    // it.
    void Run() { QuietStdout([] { frmMain->findChild<QAction *>(S("acDatabaseUpdate"))->trigger(); }); }
    // Zone 5 comes from the fake answer alone, so it marks the QSOs an update has reached.
    QStringList Updated() { return Rows(S("SELECT callsign FROM havrik_main WHERE waz = 5 ORDER BY callsign")); }

    TLocalHttpServer Server;
    std::mutex Lock;
    QElapsedTimer Clock;
    QList<qint64> Times;
};

} // namespace

TEST_P(TCallbookUpdateTest, SelectedQsosArePacedMergedAndCancelLeavesAResumePoint)
{
    // List newest first: rows 0..3 are K1DD, K1CC, K1BB, K1AA.
    Select({0, 1, 2});
    // The answers are handed out in the order the boxes appear.
    TMessageDlgRecorder boxes({mrYes, mrNo});
    Run();
    EXPECT_EQ(Updated(), (QStringList{S("K1BB"), S("K1CC"), S("K1DD")}));
    // Fatal on a mismatch, because the loop below indexes Times up to 2.
    ASSERT_EQ(Times.size(), 3);
    // Three lookups give two gaps, and each must be at least PauseMs long as seen by the server.
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(Times[i] - Times[i - 1], 300);
    // Empty fields filled, a stored name kept, the quote and backslash stored as they came.
    EXPECT_EQ(Rows(S("SELECT name, qth, state, county, qsl_via FROM havrik_main WHERE callsign = 'K1BB'")),
              QStringList{S("Bob|O'Hare \\ Town|OH|OH,Lake|W2MGR")});
    EXPECT_EQ(Rows(S("SELECT name FROM havrik_main WHERE callsign = 'K1CC'")), QStringList{S("Ann")});
    // The default of -1 comes back when no resume point is stored, as after this completed run.
    EXPECT_EQ(ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1), -1);

    // Cancel during a run: the next QSO stays and becomes the resume point.
    Exec(S("UPDATE havrik_main SET waz = NULL, qth = NULL"));
    QuietStdout([] { frmMain->acCancelFilterExecute(); });
    // Three seconds leave ample time for the close to arrive before the second QSO is asked for.
    TfrmDatabaseUpdate::PauseMs = 3000;
    TfrmMain::RunModal = [this](QDialog &dialog) {
        // Queued before exec() so that it runs inside the dialog's own event loop; called directly
        // it would come before the update had started.
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            // once the first QSO is asked for, the title bar's close acts as Cancel
            QElapsedTimer t;
            t.start();
            auto lookups = [this] {
                std::lock_guard<std::mutex> lock(Lock);
                return Times.size();
            };
            // Processing events here keeps the update moving while this waits. The 10 s limit ends
            // the loop if no lookup ever comes.
            while (lookups() < 1 && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            dialog.close();
        });
        return dialog.exec();
    };
    // The three entries of the first run would otherwise satisfy the wait at once and close the
    // window too early.
    Times.clear();
    Server.ClearRequests();
    TMessageDlgRecorder cancelBoxes({mrYes, mrNo});
    Run();
    // The QSO already asked for is still stored; the cancel takes effect before the next one.
    EXPECT_EQ(Updated(), QStringList{S("K1DD")});
    // With the newest first, K1CC follows K1DD, so its id is the expected resume point.
    const int next = Rows(S("SELECT id_havrik_main FROM havrik_main WHERE callsign = 'K1CC'")).value(0).toInt();
    EXPECT_EQ(ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1), next);

    // The next run answered Yes starts there (the whole log, after its countdown).
    TfrmMain::RunModal = nullptr;
    TfrmDatabaseUpdate::PauseMs = 10;
    Select({});
    // The question about continuing comes second, so the middle Yes is its answer.
    TMessageDlgRecorder resumeBoxes({mrYes, mrYes, mrNo});
    Run();
    EXPECT_EQ(resumeBoxes.Calls()[1].Text,
              S("It looks like last update were canceled. Do you want to continue from last position?"));
    // K1DD keeps its zone from the cancelled run, and the resumed run adds K1CC, K1BB and K1AA.
    EXPECT_EQ(Updated(), (QStringList{S("K1AA"), S("K1BB"), S("K1CC"), S("K1DD")}));
    EXPECT_EQ(ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1), -1);
}

TEST_P(TCallbookUpdateTest, CountdownCancelTouchesNothingAndAFailureIsShown)
{
    Select({});
    TfrmMain::RunModal = [](QDialog &dialog) {
        // 20 ms is well under the 300 ms set for ConfirmDelayMs, so the click comes before any QSO
        // is looked up.
        QTimer::singleShot(20, &dialog, [&dialog] { dialog.findChild<QPushButton *>(S("btnCancel"))->click(); });
        return dialog.exec();
    };
    {
        // The block ends this recorder before the next one is set up, which then counts the boxes
        // of the failing run alone.
        TMessageDlgRecorder boxes({mrYes, mrNo});
        Run();
    }
    EXPECT_TRUE(Updated().isEmpty());
    EXPECT_TRUE(Times.isEmpty());
    EXPECT_EQ(ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1), -1);

    // A failing statement ends the run with the error box after the window.
    TfrmMain::RunModal = nullptr;
    // The two engines need different syntax to refuse an UPDATE, but both raise the same message
    // text, so the checks below serve both.
    Exec(GetParam() == cBackendSqlite
             ? S("CREATE TRIGGER cb_fail BEFORE UPDATE ON havrik_main BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             : S("CREATE TRIGGER cb_fail BEFORE UPDATE ON havrik_main FOR EACH ROW BEGIN SIGNAL SQLSTATE '45000' "
                 "SET MESSAGE_TEXT = 'injected failure'; END"));
    TMessageDlgRecorder boxes({mrYes, mrNo});
    Run();
    // Dropped before the ASSERT, which could leave the test early with the trigger still in place.
    Exec(S("DROP TRIGGER cb_fail"));
    // Two answers were given, yet three boxes are expected: the last is the error box.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Last().Caption, S("Error ..."));
    EXPECT_TRUE(boxes.Last().Text.startsWith(S("Callbook update: "))) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(boxes.Last().Text.contains(S("injected failure"))) << boxes.Last().Text.toStdString();
    // Unlike a cancel, a failure leaves no resume point.
    EXPECT_EQ(ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1), -1);
}

// The returned text becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Engines, TCallbookUpdateTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const auto &info) { return info.param == cBackendSqlite ? "Sqlite" : "MariaDb"; });

TEST(CallbookMergeTest, OnlyEmptyFieldsZonesAlwaysAndTheColumnWidths)
{
    TdmUtils utils;
    TdmUtils *saved = dmUtils;
    // The global is pointed at a local object for this test, which has no fixture to provide one.
    dmUtils = &utils;
    TCallbookResult a;
    a.Name = S("Ann");
    a.Qth = S("Town");
    a.State = S("Ohio");
    a.County = S("Lake");
    a.Iota = S("NA-001");
    a.QslVia = S("via W2MGR");
    a.Waz = S("5");
    a.Itu = S("8");
    struct TCase
    {
        const char *What;
        TCallbookUpdateRecord In;
        TCallbookResult Answer;
        bool MvToRem;
        TCallbookUpdateRecord Out;
    };
    // Leaves itu and iota unset, so the loop can expect the same 8 and NA-001 from the answer in
    // every case.
    auto rec = [](QString name, QString qth, QString state, QString county, QString via, QString remarks,
                  QString waz = QString()) {
        TCallbookUpdateRecord r;
        r.name = name, r.qth = qth, r.state = state, r.county = county, r.qsl_via = via, r.remarks = remarks,
        r.waz = waz;
        return r;
    };
    TCallbookResult buro = a;
    buro.QslVia = S("BURO");
    TCallbookResult route = a;
    route.QslVia = S("via bureau or direct");
    const QString r190(190, u'r');
    // Taken from the extractor itself, so the expected remarks follow whatever it makes of a text
    // that names no call.
    const QString manager = utils.ExtractQSLManager(route.QslVia).trimmed();
    // With a stored state CA and no county, the county still becomes "OH,Lake": its prefix is the
    // answer's state, not the stored one. Of 200 characters in the remarks, 190 and the two of ",
    // " leave 8 for the manager's text.
    const TCase cases[] = {
        {"empty fields filled", rec("", "", "", "", "", ""), a, true, rec("Ann", "Town", "OH", "OH,Lake", "W2MGR", "", "5")},
        {"stored values kept, zones overwritten", rec("Bob", "Home", "CA", "CA,X", "K1M", "r", "3"), a, true,
         rec("Bob", "Home", "CA", "CA,X", "K1M", "r", "5")},
        {"state set, county from the answer", rec("", "", "CA", "", "", ""), a, true,
         rec("Ann", "Town", "CA", "OH,Lake", "W2MGR", "", "5")},
        {"BURO gives no manager", rec("", "", "", "", "", ""), buro, true, rec("Ann", "Town", "OH", "OH,Lake", "", "", "5")},
        {"a route into the remarks", rec("", "", "", "", "", "x"), route, true,
         rec("Ann", "Town", "OH", "OH,Lake", "", S("x, ") + manager, "5")},
        {"no route without MvToRem", rec("", "", "", "", "", "x"), route, false,
         rec("Ann", "Town", "OH", "OH,Lake", "", "x", "5")},
        {"190 characters of remarks and a manager cut to 200", rec("", "", "", "", "", r190), route, true,
         rec("Ann", "Town", "OH", "OH,Lake", "", (r190 + S(", ") + manager).left(200), "5")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // A copy, because the merge changes the record in place and the cases are const.
        TCallbookUpdateRecord r = c.In;
        TfrmDatabaseUpdate::MergeAnswer(r, c.Answer, false, c.MvToRem);
        EXPECT_EQ(r.name, c.Out.name);
        EXPECT_EQ(r.qth, c.Out.qth);
        EXPECT_EQ(r.state, c.Out.state);
        EXPECT_EQ(r.county, c.Out.county);
        EXPECT_EQ(r.qsl_via, c.Out.qsl_via);
        EXPECT_EQ(r.remarks, c.Out.remarks);
        EXPECT_EQ(r.waz, c.Out.waz);
        EXPECT_EQ(r.itu, S("8"));
        EXPECT_EQ(r.iota, S("NA-001"));
    }
    // Must run before utils goes out of scope, or the global would dangle. The checks above are
    // EXPECTs, so a failed one does not skip this line.
    dmUtils = saved;
}
