// The start-up with an open log and the log switch, on SQLite logs in a
// temporary home, with the log manager's answer scripted.
#include "app/ProgramInstances.h"
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "logging/frmMain.h"
#include "station/frmCWKeys.h"
#include "station/frmCWType.h"
#include "platform/HavrikError.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "platform/ui/PlaceholderWindow.h"
#include "preferences/frmPreferences.h"
#include "spots/dmDXCluster.h"
#include "platform/net/TelnetClient.h"
#include "spots/colorMemo.h"
#include "spots/BandMapWindows.h"
#include "spots/frmBandMap.h"
#include "spots/frmBandMapGfx.h"
#include "spots/SpotStore.h"
#include "spots/frmDXCluster.h"
#include "station/frmTRXControl.h"
#include "station/frmRotControl.h"
#include "spots/RbnConnection.h"
#include "spots/frmRbnControl.h"
#include "spots/SkimmerList.h"
#include "spots/frmGrayline.h"
#include "spots/frmRbnMonitor.h"
#include "data/dmSqlRef.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmPropagation.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LocalTelnetServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TempConfigDir.h"
#include "tests/support/TempShareDir.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/spots/MemoTexts.h"
#include "tests/logging/QsoWindowRig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QLineEdit>
#include <QTimer>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture for whole program starts. Start builds the instances and installs the hooks,
// ShowMainWindow lets the start-up run, and Stop destroys the instances again. A test may call
// Stop and then Start to play a restart: Config lives as long as the fixture, so the login file
// and the logs of the first run are still there for the second.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QFile creates no folders, so the path has to exist before the login file is opened. The
        // file is closed by its destructor when SetUp returns, which puts the text on disk before
        // Start lets the program read it.
        QDir().mkpath(Config.ConfigDir());
        QFile login(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.write("[Login]\nBackend=sqlite\n");
        // The grayline window asks for the skimmer list; no download here.
        LastSkimmerFetch = SkimmerClock();
    }
    // The instances go first, while the hooks and the share folder they may use are still set; the
    // static values are put back after that, since they would outlive this test. A test that has
    // already called Stop loses nothing here, because resetting an empty unique_ptr does nothing.
    void TearDown() override
    {
        Stop();
        TfrmNewQSO::StartUpdateChecks = nullptr;
        TdmData::ShareDirOverride.clear();
        LastSkimmerFetch = QDateTime();
    }

    // Creates the instances and scripts the log manager: at start-up it
    // opens log `open`, from the menu it answers with `choose`.
    void Start(int open = 1)
    {
        ::testing::internal::CaptureStdout();
        // Standard output is captured around the creation and then dropped, so that whatever the
        // instances print stays out of the test's own output.
        Instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        // Installed after the instances exist and before the window is shown, which is when the
        // start-up asks for a log. A test that needs another answer has to overwrite the hook
        // after Start, as the cancelled start below does.
        TfrmNewQSO::RunLogManager = [this, open](QWidget *, bool fromMenu) {
            ++ManagerRuns;
            TfrmNewQSO::TLogManagerAnswer answer;
            if (!fromMenu) {
                dmData->PrepareCommonDatabase();
                // Logs are made until number `open` exists, with the number for each taken from
                // GetFreeLogNr. In an empty folder Start(2) therefore makes "Log 001" and "Log
                // 002", the number padded with zeros to three digits, and leaves log 1 as a target
                // for a later switch.
                while (!dmData->LogExists(open))
                    dmData->CreateSqliteLog(QStringLiteral("Log %1").arg(dmData->GetFreeLogNr(), 3, 10, QLatin1Char('0')), 0);
                dmData->OpenLog(open);
                // At this point ConfigIni belongs to the log just opened, so the values a test
                // writes land in that log. The menu branch does not call AfterOpen: a later switch
                // back to the log has to find what was stored the first time.
                if (AfterOpen)
                    AfterOpen();
                answer = {QDialog::Accepted, open, dmData->GetLogName(open)};
            } else {
                // Nothing is opened on this branch. The answer carries just the choice, and the
                // QSO window itself closes the old log and opens the chosen one.
                answer = {Choose, ChooseNr, dmData->GetLogName(ChooseNr)};
            }
            return answer;
        };
        // The checks are counted instead of run, so a test can tell whether the start-up got as
        // far as asking for them.
        TfrmNewQSO::StartUpdateChecks = [this] { ++UpdateChecks; };
    }
    void ShowMainWindow()
    {
        // The start-up runs right after the first showing.
        frmNewQSO->show();
        // The events run for 1000 ms. A modal window such as the changelog would hold the test in
        // its own event loop, so it is closed on the way and its name noted in Modals. The list is
        // not emptied here; a test that starts twice clears it in between.
        RunEventsClosingModals(1000, Modals);
    }
    // Destroys the instances, with their output captured and dropped as in Start. The
    // configuration folder is left alone, so another Start can follow.
    void Stop()
    {
        ::testing::internal::CaptureStdout();
        Instances.reset();
        ::testing::internal::GetCapturedStdout();
    }
    // A new TIniFile is made for each call, so the value is the one stored in the file and not one
    // held by a running instance. A missing key gives an empty string, which the cancelled start
    // uses to show that nothing was stored.
    QString LoginValue(const QString &section, const QString &key)
    {
        return TIniFile(Config.ConfigDir() + QStringLiteral("havrik_login.cfg")).ReadString(section, key, QString());
    }

    // Declared before Instances and so destroyed after them, since members go in reverse order:
    // the folder outlasts anything that may still use it.
    TTempConfigDir Config;
    std::unique_ptr<TProgramInstances> Instances;
    int ManagerRuns = 0;
    int UpdateChecks = 0;
    // Together with ChooseNr this is the answer to a log switch from the menu. It starts as
    // Rejected, so a test has to set Accepted before acOpenLogExecute can change the log.
    int Choose = QDialog::Rejected;
    int ChooseNr = 1;
    QStringList Modals;
    // Runs at start-up once the log is open, before its settings are read.
    std::function<void()> AfterOpen;
};

// The names of the placeholder windows on the screen, blank-separated.
std::string VisiblePlaceholders()
{
    QStringList names;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (IsPlaceholderWindow(window) && window->isVisible())
            names << window->objectName();
    // The order in which Qt returns its top-level widgets is not fixed, so the names are sorted
    // before they are compared. With no placeholder on the screen the result is an empty string.
    names.sort();
    return names.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST_F(StartupTest, CreatesTheInstancesInTheirOrder)
{
    Start();
    // Names and positions are pinned together: an instance that is added, dropped or swapped with
    // its neighbour fails the comparison. The count of 37 also fails when this list and the
    // program are changed alike.
    const QStringList expected = {
        "frmNewQSO",      "dmSqlUserData",  "dmSqlUpload",        "dmSqlQsl",      "dmSqlRef",      "dmSqlImpExp",
        "dmSqlStat",      "dmSqlQso",       "dmSqlSchema",        "dmData",        "dmLogUpload",   "frmMain",
        "dmUtils",        "dmDXCC",         "dmDXCluster",        "frmGrayline",   "frmCallbook",   "frmTRXControl",
        "frmDXCluster",   "frmQSODetails",  "frmBandMap",         "frmPropagation", "frmCWKeys",    "frmSCP",
        "frmRotControl",  "frmLogUploadStatus", "frmCWType",      "frmRbnControl", "frmRbnMonitor", "frmWorkedGrids",
        "frmPropDK0WCY",  "frmReminder",    "frmContest",         "frmxfldigi",    "dmMembership",  "dmSatellite",
        "frmProgress"};
    EXPECT_EQ(Instances->CreationOrder, expected);
    EXPECT_EQ(Instances->CreationOrder.size(), 37);
    EXPECT_FALSE(frmNewQSO->isVisible()); // no window shows itself by its creation
}

TEST_F(StartupTest, FirstStartOpensTheLogShowsTheChangelogOnceAndWarnsOfTheMissingCall)
{
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    EXPECT_EQ(ManagerRuns, 1);
    EXPECT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_EQ(frmNewQSO->windowTitle().contains(QStringLiteral("New QSO")), true);
    EXPECT_EQ(Modals.count(QStringLiteral("frmChangelog")), 1);
    // The running version is stored along with the showing of the changelog. The second start
    // further down finds this value in the login file and therefore shows none.
    EXPECT_EQ(LoginValue(QStringLiteral("Changelog"), QStringLiteral("Version")), QStringLiteral("3.4.0_Win"));
    // No station call yet: the long notice, and no update check.
    ASSERT_EQ(boxes.Calls().size(), 1u) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(boxes.Last().Text.startsWith(
        QStringLiteral("It seems that you have not set Station CALLSIGN for this log.\r\n\r\nHAVRIK has own settings")));
    EXPECT_TRUE(boxes.Last().Text.endsWith(QStringLiteral("\r\n\r\n73, gl DX!")));
    // A new log's bands are ADIF's ranges, and the notice says so.
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("uses the ADIF band ranges (all regions).")));
    EXPECT_FALSE(boxes.Last().Text.contains(QStringLiteral("Region1")));
    EXPECT_EQ(UpdateChecks, 0);
    // Just the length of the date is compared, since its text changes from day to day. The label
    // reads 0 because nothing has been saved in the new log.
    EXPECT_EQ(frmNewQSO->findChild<QLineEdit *>("edtDate")->text().size(), 10);
    EXPECT_EQ(frmNewQSO->findChild<QLabel *>("lblQSONr")->text(), QStringLiteral("0"));
    Stop();

    // The second start of the same version shows no changelog; with a
    // station call there is no notice and the checks start.
    Modals.clear();
    Start();
    ShowMainWindow();
    EXPECT_EQ(Modals.count(QStringLiteral("frmChangelog")), 0);
    // The second start ran without a call too, so UpdateChecks is still 0 here. Once the call is
    // in the log's settings, StartStartupChecks is run by hand to repeat the decision between
    // notice and update checks, which brings the count to exactly 1.
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("OK1XYZ"));
    frmNewQSO->StartStartupChecks();
    EXPECT_EQ(UpdateChecks, 1);
}

TEST_F(StartupTest, TheClusterWindowAndModuleAreTheRealOnes)
{
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmDXCluster, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmDXCluster));
    for (const char *name : {"pgDXCluster", "tabWeb", "tabTelnet", "tabFkeys", "pnlTelnet", "pnlChat", "pnlWeb",
                             "btnTelConnect", "btnSelect", "edtTelAddress", "edtCommand", "edtF10", "trChatSize"})
        EXPECT_NE(frmDXCluster->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // Goes beyond the check of the window itself: none of the labels inside may still carry the
    // text that a placeholder shows.
    for (const QLabel *label : frmDXCluster->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("This window is not available yet."));

    QString call, freq, message, mode, band;
    // The spotter XX9XX before the colon is not the call that is wanted. From the rest, yy1yy
    // comes back in capitals, 14025.0 stays as written, and the closing time 1234Z is cut off the
    // message, which leaves "cq".
    dmDXCluster->ParseSpotLine(QStringLiteral("DX de XX9XX: 14025.0 yy1yy cq 1234Z"), call, freq, message);
    EXPECT_EQ(call + "|" + freq + "|" + message, QStringLiteral("YY1YY|14025.0|cq"));
    ASSERT_TRUE(dmDXCluster->BandModFromFreq(freq, mode, band));
    EXPECT_EQ(band + "|" + mode, QStringLiteral("20M|CW"));
}

TEST_F(StartupTest, ClusterSpotsAreJudgedAgainstTheOpenLogAndTheFilterFollowsItsSettings)
{
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    // The log is empty, so the country of OK1ABC has not been worked and its line must take the
    // NewCountry colour. The same value 0x0000FF is expected back from the panel below.
    ConfigIni->WriteInteger(QStringLiteral("DXCluster"), QStringLiteral("NewCountry"), 0x0000FF);
    ConfigIni->WriteBool(QStringLiteral("DXCluster"), QStringLiteral("ShowDxcCountry"), true);
    // What the preferences dialog runs after OK.
    ASSERT_TRUE(TfrmPreferences::ClusterLoadSettings);
    TfrmPreferences::ClusterLoadSettings();
    TLocalTelnetServer node;
    // The watchdog is stopped first, so that it cannot act on the connection while the test makes
    // and uses it by hand.
    frmDXCluster->Watchdog.stop();
    frmDXCluster->SetNode(QStringLiteral("Local"), QStringLiteral("127.0.0.1"), QString::number(node.Port()),
                          QStringLiteral("OK1XX"), QString());
    frmDXCluster->btnTelConnectClick(false);
    // The client needs a running event loop, so a plain sleep would keep it from getting on.
    // Events run in slices of up to 10 ms until the condition holds or 5000 ms have passed. The
    // condition is then asked once more, which makes the return value true even if it was met in
    // the last slice.
    const auto pumpUntil = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    // Both ends have to agree before anything is sent: the node must have its client, and the
    // client must know that it is connected.
    ASSERT_TRUE(pumpUntil([&] { return node.ClientConnected() && frmDXCluster->TelnetClient->Connected(); }));
    TcolorMemo *panel = frmDXCluster->TelnetMemo;
    const auto lineOf = [panel](const char *call) { return panel->FindLine(QString::fromLatin1(call), 0, true, false); };

    ASSERT_TRUE(node.Send("DX de XX9XX: 14025.0 OK1ABC cq 1234Z\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return lineOf("OK1ABC") >= 0; })) << panel->LastLineIndex();
    QString text;
    TColor textColor = 0, backColor = 0;
    qint32 tag = 0;
    ASSERT_TRUE(panel->ReadLine(text, textColor, backColor, tag, lineOf("OK1ABC")));
    // With ShowDxcCountry on, the name of the country is added behind the time the node sent. The
    // colour checked next shows that the spot was also judged against the log.
    EXPECT_EQ(text, QStringLiteral("DX de XX9XX: 14025.0 OK1ABC cq 1234Z Czech Republic"));
    EXPECT_EQ(textColor, TColor(0x0000FF));

    ConfigIni->WriteBool(QStringLiteral("DXCluster"), QStringLiteral("CW"), false);
    ConfigIni->WriteBool(QStringLiteral("DXCluster"), QStringLiteral("Show40M"), false);
    // The changed keys are followed by the same reload as above, so that the next spots meet the
    // new filter.
    TfrmPreferences::ClusterLoadSettings();
    // Spot one is CW on 20 m and falls to the mode filter, spot two at 7150.0 falls to the 40 m
    // filter, and spot three at 14200.0 passes both. The passing one is sent last on purpose: once
    // it is in the panel the other two have been dealt with, so a result of -1 means filtered out
    // and not just late.
    ASSERT_TRUE(node.Send("DX de XX9XX: 14026.0 OK2ABC cq 1234Z\r\nDX de XX9XX: 7150.0 OK3ABC cq 1234Z\r\n"
                          "DX de XX9XX: 14200.0 OK4ABC cq 1234Z\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return lineOf("OK4ABC") >= 0; }));
    EXPECT_EQ(lineOf("OK2ABC"), -1);
    EXPECT_EQ(lineOf("OK3ABC"), -1);
}

TEST_F(StartupTest, ALogSwitchDisconnectsTheClusterNodeAndEmptiesThePanels)
{
    // Log 2 is opened so that log 1 exists as well and can be the target of the switch.
    Start(2);
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    TLocalTelnetServer node;
    frmDXCluster->Watchdog.stop();
    frmDXCluster->SetNode(QStringLiteral("Local"), QStringLiteral("127.0.0.1"), QString::number(node.Port()),
                          QStringLiteral("OK1XX"), QString());
    frmDXCluster->btnTelConnectClick(false);
    QElapsedTimer t;
    t.start();
    while (!(node.ClientConnected() && frmDXCluster->TelnetClient->Connected()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(frmDXCluster->TelnetConnected);
    // The local node has sent nothing, so a line is put into the three panels by hand. Without it
    // the check for empty panels, where LastLineIndex gives -1, would prove nothing.
    for (TcolorMemo *memo : {frmDXCluster->WebMemo, frmDXCluster->TelnetMemo, frmDXCluster->ChatMemo})
        memo->AddLine(QStringLiteral("a line"), clWindowText, clWindow, 0);

    Choose = QDialog::Accepted;
    ChooseNr = 1;
    // The menu action is called directly. The switch is complete when it returns, which is why the
    // log number can be checked at once; the node needs a wait, because it learns of the
    // disconnect through its socket.
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_TRUE(node.WaitForDisconnect(5000));
    EXPECT_FALSE(frmDXCluster->TelnetConnected);
    // This disconnect is intended, so no wish to reconnect may remain that would bring the old
    // log's node back under the new log.
    EXPECT_FALSE(frmDXCluster->ReconnectWanted);
    for (TcolorMemo *memo : {frmDXCluster->WebMemo, frmDXCluster->TelnetMemo, frmDXCluster->ChatMemo})
        EXPECT_EQ(memo->LastLineIndex(), -1);
}

// With [RBN] ConnectOnStart the start-up logs in at the main source; a log
// switch disconnects, and coming back logs in again.
TEST_F(StartupTest, TheRbnConnectionFollowsTheStartupAndTheLogSwitch)
{
    TLocalTelnetServer node;
    node.SetGreeting("Please enter your call: ");
    // The settings have to be there before the start-up acts on them, so they are written here and
    // not after ShowMainWindow. They go into log 2 alone; log 1 stays without ConnectOnStart, and
    // the switch to it must leave the connection closed.
    AfterOpen = [&node] {
        if (dmData->GetCurrentLogNr() != 2)
            return;
        UseOnlyLocalRbnSource(node.Port(), QStringLiteral("QA1XYZ"));
        ConfigIni->WriteBool(QStringLiteral("RBN"), QStringLiteral("ConnectOnStart"), true);
    };
    Start(2);
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 2);
    auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    // The one line the node has received is the call sent in answer to the prompt of its greeting,
    // so it stands for a finished login.
    ASSERT_TRUE(waitFor([&] { return node.Lines().size() == 1; }));
    EXPECT_EQ(node.Lines().at(0).Text, "QA1XYZ");
    EXPECT_EQ(GetRbnConnection()->State(), TRbnConnection::ConnectedState);

    Choose = QDialog::Accepted;
    ChooseNr = 1;
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_TRUE(waitFor([&] { return !node.ClientConnected(); }));
    EXPECT_EQ(GetRbnConnection()->State(), TRbnConnection::Disconnected);

    ChooseNr = 2;
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 2);
    ASSERT_TRUE(waitFor([&] { return node.Lines().size() == 2; }));
    // The node numbers its connections. A 2 on the second line shows that the call came over a new
    // connection after the return to log 2, not over the first one.
    EXPECT_EQ(node.Lines().at(1).Connection, 2);

    ASSERT_NE(frmRbnControl, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmRbnControl));
    frmRbnControl->show();
    for (const char *name : {"cmbSource", "chkToBandMap", "btnSources", "btnConnect", "btnFilter", "btnStatusBar",
                             "sbStatus", "shpState"})
        EXPECT_NE(frmRbnControl->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    for (const QLabel *label : frmRbnControl->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("This window is not available yet."));
    EXPECT_EQ(frmRbnControl->windowTitle(), QStringLiteral("RBN control - connected"));

    // The monitor from the menu: the real window, filled by the node.
    frmNewQSO->findChild<QAction *>(QStringLiteral("acRBNMonitor"))->trigger();
    ASSERT_NE(frmRbnMonitor, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmRbnMonitor));
    EXPECT_TRUE(frmRbnMonitor->isVisible());
    // The prompt had no line end; the node's next words begin a new line.
    ASSERT_TRUE(node.Send("\r\nDX de DL0SKM-#: 14025.0 K1ABC CW 24 dB 22 WPM CQ 1234Z\r\n"));
    auto *grid = frmRbnMonitor->findChild<QTableWidget *>(QStringLiteral("sgRbn"));
    ASSERT_NE(grid, nullptr);
    // The line travels from the node through the connection to the monitor, so events run until
    // the grid has its row. Column 2, counted from 0, then holds the spotted call K1ABC and not
    // the skimmer DL0SKM-# that reported it.
    ASSERT_TRUE(waitFor([&] { return grid->rowCount() == 1; }));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("K1ABC"));
}

TEST_F(StartupTest, AnOlderVersionInTheLoginFileCountsAsNew)
{
    {
        // The inner block ends the life of this TIniFile before the program opens the same file,
        // and UpdateFile has written the value by then.
        TIniFile login(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        login.WriteString(QStringLiteral("Changelog"), QStringLiteral("Version"), QStringLiteral("3.5.0_Win"));
        login.UpdateFile();
    }
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    // The stored 3.5.0_Win is not the running 3.4.0_Win, and that is enough for the changelog to
    // appear again.
    EXPECT_EQ(Modals.count(QStringLiteral("frmChangelog")), 1);
}

TEST_F(StartupTest, CancelledLogManagerEndsTheProgramAndStoresNothing)
{
    Start();
    // Replaced after Start, which would overwrite it, and before the window is shown. The answer
    // is Rejected and no log is opened, so the later steps of the start-up must not run: no notice
    // about the call, and no version stored for the changelog.
    TfrmNewQSO::RunLogManager = [](QWidget *, bool) { return TfrmNewQSO::TLogManagerAnswer{QDialog::Rejected, 0, QString()}; };
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(LoginValue(QStringLiteral("Changelog"), QStringLiteral("Version")), QString());
    // The end of the program stays asked for until an application loop takes
    // it; one short loop does, so later tests' modal windows run again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(StartupTest, LogSwitchStoresTheOldLogsWindowKeysAndOpensTheNewLogs)
{
    Start(2); // logs 1 and 2 exist, 2 is open
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 2);
    ASSERT_FALSE(frmMain->isVisible()); // the log window defaults to closed
    // Shown by hand, with no key written by the test. The switch away from log 2 has to store
    // QSOList itself, and that stored key is what opens the window again on the return.
    frmMain->show();
    ConfigIni->WriteInteger(QStringLiteral("NewQSO"), QStringLiteral("DetailsTabIndex"), 0);

    // The open log chosen again: nothing is closed or stored.
    Choose = QDialog::Accepted;
    ChooseNr = 2;
    frmNewQSO->acOpenLogExecute();
    EXPECT_EQ(dmData->GetCurrentLogNr(), 2);
    // An active tmrStart and a log window still on the screen show that choosing the open log left
    // the session as it was.
    EXPECT_TRUE(frmNewQSO->tmrStart->isActive());
    EXPECT_TRUE(frmMain->isVisible());

    // Another log: the old one keeps its window keys, the new one opens its own.
    ChooseNr = 1;
    frmNewQSO->acOpenLogExecute();
    EXPECT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_EQ(dmData->LogName, dmData->GetLogName(1));
    EXPECT_FALSE(frmMain->isVisible()); // log 1 never opened it
    const QString logName = dmData->GetLogName(1);
    ChooseNr = 2;
    frmNewQSO->acOpenLogExecute();
    EXPECT_EQ(dmData->GetCurrentLogNr(), 2);
    EXPECT_TRUE(frmMain->isVisible()); // log 2 stored it open
    EXPECT_TRUE(ConfigIni->ReadBool(QStringLiteral("Window"), QStringLiteral("QSOList"), false));
    EXPECT_EQ(dmData->LogName, dmData->GetLogName(2));
    // Backs up the LogName checks: if both logs had the same name, they would pass without LogName
    // having changed.
    EXPECT_NE(logName, dmData->LogName);
}

// Windows whose code is not written yet are not reopened by the stored
// window keys; shown, a placeholder opens centred on the QSO window.
TEST_F(StartupTest, PlaceholderWindowsAreNotReopenedAndOpenCentred)
{
    const QStringList keys = {"Grayline", "ROT_win",  "Details",    "BandMap",         "SCP",
                              "WorkedGrids", "CWKeys",         "LogUploadStatus",
                              "CWType",   "RBNMonitor", "Dxcluster"};
    AfterOpen = [&keys] {
        // Keys are written for log 2 alone, so the switch to log 1 covers the other case, a log
        // with no stored window keys.
        if (dmData->GetCurrentLogNr() == 2)
            for (const QString &key : keys)
                ConfigIni->WriteBool(QStringLiteral("Window"), key, true);
    };
    Start(2);
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 2);
    // The helper lists placeholders and nothing else, so real windows that these keys open do not
    // disturb the result.
    EXPECT_EQ(VisiblePlaceholders(), "");

    // Log 1 has no window keys at all.
    Choose = QDialog::Accepted;
    ChooseNr = 1;
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_EQ(VisiblePlaceholders(), "");

    // At 200,150 with 800 by 600 the centre of the QSO window lies near 600,450. That is well away
    // from the top left corner, so a placeholder left at 0,0 cannot pass for a centred one.
    frmNewQSO->move(200, 150);
    frmNewQSO->resize(800, 600);
    TPlaceholderWindow placeholder(QStringLiteral("frmLater"), QStringLiteral("Later"));
    placeholder.show();
    EXPECT_EQ(VisiblePlaceholders(), "frmLater");
    // The distance is the sum of both axes. Up to 2 is allowed because halving an odd width or
    // height can shift the centre by a pixel on each axis.
    const QPoint offset = placeholder.frameGeometry().center() - frmNewQSO->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    EXPECT_NE(placeholder.pos(), QPoint(0, 0));
}

TEST_F(StartupTest, ThePropagationWindowsOpenFilledFromTheirServices)
{
    TTestCertificates certs;
    // The solar server below speaks TLS with a certificate from the test's own authority. The
    // client has to know that authority before the first request, or it would refuse the
    // connection.
    THttpClient::SetTestCaFile(certs.CaFile());
    TLocalHttpServer solar([](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{
            200, {{"Content-Type", "text/xml"}},
            "<solar><solardata><solarflux>142</solarflux><kindex>2</kindex><calculatedconditions>"
            "<band name=\"80m-40m\" time=\"day\">Good</band></calculatedconditions></solardata></solar>"};
    });
    solar.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    TLocalHttpServer indices([](const TLocalHttpServer::TRequest &) {
        // The value has to stand at a fixed distance from the marker. ">Kiel current k" is 15
        // characters long, so 44 - 15 = 29 dots follow, and the digit 3 lands at index 44 counted
        // from the ">".
        QByteArray page = ">Kiel current k";
        page += QByteArray(44 - page.size(), '.') + "3</b>";
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "text/html"}}, page};
    });
    // Written at start-up, so the two windows already open with the local addresses and send no
    // request to the real services. AsImage is off because the test reads the figures from labels,
    // which a picture would not fill.
    AfterOpen = [&] {
        ConfigIni->WriteBool(QStringLiteral("Window"), QStringLiteral("Prop"), true);
        ConfigIni->WriteBool(QStringLiteral("Window"), QStringLiteral("pDK0WCY"), true);
        ConfigIni->WriteBool(QStringLiteral("prop"), QStringLiteral("AsImage"), false);
        ConfigIni->WriteString(QStringLiteral("prop"), QStringLiteral("UrlTxt"), solar.BaseUrl() + "/solarxml.php");
        ConfigIni->WriteString(QStringLiteral("prop"), QStringLiteral("DK0WCYHost"),
                               QStringLiteral("127.0.0.1:%1").arg(indices.Port()));
    };
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmPropagation, nullptr);
    ASSERT_NE(frmPropDK0WCY, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmPropagation));
    EXPECT_FALSE(IsPlaceholderWindow(frmPropDK0WCY));
    auto *sfi = frmPropagation->findChild<QLabel *>(QStringLiteral("lblSFI"));
    auto *k = frmPropDK0WCY->findChild<QLabel *>(QStringLiteral("DCurKidx"));
    ASSERT_NE(sfi, nullptr);
    ASSERT_NE(k, nullptr);
    QElapsedTimer t;
    t.start();
    // The two windows load independently of each other, so the loop goes on until both labels are
    // filled. The checks after it then show which of them was late, if one was.
    while ((sfi->text() != QLatin1String("142") || k->text() != QLatin1String("3")) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(frmPropagation->isVisible());
    EXPECT_TRUE(frmPropDK0WCY->isVisible());
    EXPECT_EQ(sfi->text(), QStringLiteral("142"));
    EXPECT_EQ(k->text(), QStringLiteral("3"));
    for (QWidget *w : {static_cast<QWidget *>(frmPropagation), static_cast<QWidget *>(frmPropDK0WCY)})
        for (const QLabel *label : w->findChildren<QLabel *>())
            EXPECT_NE(label->text(), QStringLiteral("This window is not available yet."));
    // The download threads have to be gone before Stop and before the two local servers leave
    // their scope. The clock was not restarted, so the limit of 20 seconds counts from the first
    // wait.
    while ((TfrmPropagation::TPropThread::Count() || TfrmPropDK0WCY::TPropThread::Count()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Stop();
    // The CA file is a static setting that would outlive this test, so it is taken back once the
    // windows are gone.
    THttpClient::SetTestCaFile(QString());
}

TEST_F(StartupTest, TheStartScriptRunsOnceAfterTheFirstLogOpens)
{
    // The script appends a line to this file each time it runs, so the content tells how often
    // that was: one run leaves "run", two would leave it twice. A script that overwrote the file
    // could not show a second run.
    const QString marker = Config.Root() + QStringLiteral("/started");
    QFile script(Config.ConfigDir() + QStringLiteral("start.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("echo run >> '%1'\n").arg(marker).toUtf8());
    // Closed here so that the text is on disk when the start-up runs the script.
    script.close();
    Start(2);
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    EXPECT_TRUE(frmNewQSO->StartScriptRun);
    Choose = QDialog::Accepted;
    ChooseNr = 1;
    frmNewQSO->acOpenLogExecute(); // a log switch does not run it again
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(marker) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The marker shows the first run. Another round of events gives a second run the chance to add
    // its line before the file is read.
    QApplication::processEvents(QEventLoop::AllEvents, 300);
    QFile runs(marker);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll(), "run\n");
}

// The real log manager at start-up: with its automatic opening on, an empty
// SQLite folder gets "Log 001" and the QSO window opens on it unattended.
TEST_F(StartupTest, TheRealLogManagerOpensTheFirstLogByItself)
{
    {
        TIniFile login(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        login.WriteBool(QStringLiteral("Login"), QStringLiteral("SqliteAutoOpen"), true);
        // Nobody closes modal windows in this test. With the running version already stored the
        // changelog stays away, and SqliteAutoOpen lets the log manager finish without a user, so
        // nothing holds up the start-up.
        login.WriteString(QStringLiteral("Changelog"), QStringLiteral("Version"), QStringLiteral("3.4.0_Win"));
        login.UpdateFile();
    }
    ::testing::internal::CaptureStdout();
    // Made here without Start, which would script the answer of the log manager.
    Instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
    ::testing::internal::GetCapturedStdout();
    TMessageDlgRecorder boxes;
    frmNewQSO->show();
    QElapsedTimer clock;
    clock.start();
    while (dmData->GetCurrentLogNr() != 1 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The log number can change before the rest of the start-up is through, so events run a little
    // longer for the window title and the notice.
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_EQ(dmData->LogName, QStringLiteral("Log 001"));
    EXPECT_TRUE(frmNewQSO->windowTitle().contains(QStringLiteral("Log 001"))) << frmNewQSO->windowTitle().toStdString();
    // No modal window may be left: the log manager has to be gone by itself and not wait for a
    // click.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_FALSE(boxes.Calls().empty()); // no station call in a new log
    EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("It seems that you have not set Station CALLSIGN")));
}

namespace {

// Resolves a call for a fixed day, so the result does not depend on when the test runs. It returns
// the ADIF country number: 230, Germany, for DL1ABC with sound tables, or 0 when the country is
// unknown. Prefix and country name are dropped.
int ResolvedAdif(const char *call)
{
    QString prefix, country;
    return dmDXCC->IdCountryShort(QLatin1String(call), QDate(2026, 12, 21), prefix, country);
}

// The kinds of damage that both country table tests go through. Cut is the one for which a line
// number is checked as well.
const TTempShareDir::TDamage Damages[] = {TTempShareDir::Missing, TTempShareDir::Empty, TTempShareDir::Cut,
                                          TTempShareDir::Random};

} // namespace

// A first start on a shipped set with a bad country table: no abort, one
// box that names the file (and the line of a cut one), calls resolve as
// unknown; once the shipped file is sound the next start takes it.
TEST_F(StartupTest, ABadShippedCountryTableIsNamedAndTheProgramRunsOn)
{
    TTempShareDir share;
    // Has to be set before Start, because the country files are read while the instances are
    // created, before any window is shown. TearDown clears it.
    TdmData::ShareDirOverride = share.Path();
    for (TTempShareDir::TDamage damage : Damages) {
        SCOPED_TRACE(TTempShareDir::DamageName(damage));
        // Takes the place of the fixture's folder for one round. A new home holds no country set
        // from an earlier round that the program could fall back on.
        TTempConfigDir home; // a first start each time
        QDir().mkpath(home.ConfigDir());
        QFile login(home.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.write("[Login]\nBackend=sqlite\n");
        // This file object lives to the end of the round, so it is closed by hand; otherwise the
        // text might not be on disk when Start reads it.
        login.close();
        int line = 0;
        share.Damage("Country.tab", damage, &line);
        {
            // The box appears during Start, so the recorder has to exist before it. The inner
            // block ends with Stop and removes this recorder before the one for the second start
            // is made.
            TMessageDlgRecorder boxes;
            ASSERT_NO_THROW(Start());
            ASSERT_EQ(boxes.Calls().size(), 1u);
            const QString text = boxes.Last().Text;
            EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Country files"));
            const QString named = QStringLiteral("File \"") + share.CtyFile("Country.tab") + u'"';
            EXPECT_TRUE(text.contains(named)) << text.toStdString();
            // For a cut file the box also names the line that Damage reported, right behind the
            // file name. The other kinds are checked for the name alone.
            if (damage == TTempShareDir::Cut) {
                EXPECT_TRUE(text.contains(named + QStringLiteral(", line %1: ").arg(line))) << text.toStdString();
            }
            EXPECT_TRUE(text.endsWith(QStringLiteral("Callsigns resolve as unknown countries until the files are back.")));
            EXPECT_EQ(ResolvedAdif("DL1ABC"), 0);
            // The bad table must not get into the home folder, where a later start would find it.
            EXPECT_FALSE(QFile::exists(home.ConfigDir() + QStringLiteral("ctyfiles/Country.tab")));
            Stop();
        }
        share.Restore("Country.tab");
        TMessageDlgRecorder boxes;
        // Same home, but the shipped file is whole again: no box this time, and DL1ABC goes from 0
        // to 230.
        Start();
        EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
        EXPECT_EQ(ResolvedAdif("DL1ABC"), 230);
        Stop();
    }
}

// With a sound set in the home, a bad shipped table offered again (the
// home copy's marker gone) is named and the home set stays in force.
TEST_F(StartupTest, ABadShippedCountryTableLeavesTheLastGoodSetInForce)
{
    TTempShareDir share;
    TdmData::ShareDirOverride = share.Path();
    // One start and stop on the sound files puts a good set into the home folder, which the rounds
    // below fall back on.
    Start();
    Stop();
    for (TTempShareDir::TDamage damage : Damages) {
        SCOPED_TRACE(TTempShareDir::DamageName(damage));
        // With this file gone from the home folder the next start takes up the shipped set again.
        // Otherwise the damaged table would not be looked at and no box would appear.
        QFile::remove(Config.ConfigDir() + QStringLiteral("ctyfiles/AreaQX4LM.tbl"));
        share.Damage("Country.tab", damage);
        TMessageDlgRecorder boxes;
        ASSERT_NO_THROW(Start());
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("File \"") + share.CtyFile("Country.tab") + u'"'))
            << boxes.Last().Text.toStdString();
        // The sentence about unknown countries must be missing here, because the home set still
        // answers: DL1ABC stays 230 instead of falling to 0.
        EXPECT_FALSE(boxes.Last().Text.contains(QStringLiteral("unknown countries")));
        EXPECT_EQ(ResolvedAdif("DL1ABC"), 230);
        EXPECT_TRUE(DxccService->HasCountryData());
        Stop();
        // Put back at the end of each round, so that the next kind of damage begins with a sound
        // file.
        share.Restore("Country.tab");
    }
}

// The last guard of the entry: what escapes the start-up is shown, never
// an abort.
TEST(ProgramEntry, AnExceptionOutOfTheStartupIsShownNotFatal)
{
    TMessageDlgRecorder boxes;
    // Without an exception the function's own result is passed on and no box is shown. An
    // exception turns into one box and the result 1.
    EXPECT_EQ(RunStartupGuarded([] { return 0; }), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    // The return type is spelled out because the body does nothing but throw; the compiler would
    // otherwise take the lambda as returning void.
    EXPECT_EQ(RunStartupGuarded([]() -> int { throw EHavrikError(QStringLiteral("Unable to open file \"x\"")); }), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error ..."));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Unable to open file \"x\""));
    // An int carries no message, so the box falls back to a general text instead of letting the
    // exception through.
    EXPECT_EQ(RunStartupGuarded([]() -> int { throw 42; }), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Unknown error"));
}

TEST_F(StartupTest, TheTextBandMapShowsTheSavedSpotsFollowsTheRigAndTalksToTheQsoWindow)
{
    // The saved file must be in place before the band map loads it, so it is written as soon as
    // the log is open. The QFile closes when this function returns, ahead of the reading.
    AfterOpen = [] {
        ConfigIni->WriteBool(QStringLiteral("BandMap"), QStringLiteral("Save"), true);
        QFile saved(dmData->HomeDir + QStringLiteral("bandmap.csv"));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        // The spots carry the current time, so that they do not count as outdated when they are
        // loaded.
        const QString now = ScientificText(LocalToDays(QDateTime::currentDateTime()));
        // An entry is split at the bar into frequency and call, and the band follows from the
        // first digit: 7025.0 gives 40M, 14025.0 gives 20M. The display text is built by the
        // program's own formatter.
        for (const char *spot : {"7025.0|DL1ABC", "7030.0|OK2ABC", "14025.0|OK3ABC"}) {
            const QStringList p = QString::fromLatin1(spot).split(QLatin1Char('|'));
            saved.write(QStringLiteral("FALSE|%1|%2|CW|%3||0|0|0|16777215|%4|%5|0|FALSE|FALSE|\r\n")
                            .arg(ScientificText(p[0].toDouble()), p[1],
                                 p[0].startsWith(QLatin1Char('7')) ? QStringLiteral("40M") : QStringLiteral("20M"),
                                 now, FormatBandMapText(p[0].toDouble(), p[1], false, QString(), 12, 12))
                            .toUtf8());
        }
    };
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmBandMap, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmBandMap));
    const auto lines = [] { return MemoTexts(*frmBandMap->Memo); };
    const auto pumpUntil = [](const std::function<bool()> &done) { return PumpUntil(done); };
    ASSERT_TRUE(pumpUntil([&] { return lines().size() == 3; })) << lines().join(QLatin1Char('\n')).toStdString();

    // The rig window's display tick.
    TfrmTRXControl::RigStateToBandMaps(QStringLiteral("40M"), 7025.1, QStringLiteral("CW"));
    // The band map keeps the frequency as an integer in kHz times 10000, so 7025.1 becomes
    // 70251000.
    EXPECT_EQ(frmBandMap->RigFreq, 70251000);
    // The leading bar marks the spot at the rig's frequency: DL1ABC at 7025.0 is 0.1 kHz away. The
    // next one at 7030.0 is 4.9 kHz off and keeps its blank.
    ASSERT_TRUE(pumpUntil([&] { return lines().value(0).startsWith(QLatin1Char('|')); }));
    EXPECT_TRUE(lines()[0].contains(QStringLiteral("DL1ABC")));
    EXPECT_TRUE(lines()[1].startsWith(QLatin1Char(' ')));

    // A click starts the QSO; saving it marks the station worked.
    ::testing::internal::CaptureStdout();
    frmBandMap->MemoLineClick(0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(frmNewQSO->findChild<QLineEdit *>("edtCall")->text(), QStringLiteral("DL1ABC"));
    ::testing::internal::CaptureStdout();
    frmNewQSO->btnSaveClick();
    ::testing::internal::GetCapturedStdout();
    // A worked station is left out of the list, so three lines become two. The text is read anew
    // for each try, because the map follows the saving with a delay.
    ASSERT_TRUE(pumpUntil([&] { return lines().size() == 2; })) << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lines().join(QLatin1Char('\n')).contains(QStringLiteral("DL1ABC")));
}

TEST_F(StartupTest, TheGraylineWindowFollowsTheQsoWindow)
{
    AfterOpen = [] {
        ConfigIni->WriteBool(QStringLiteral("Window"), QStringLiteral("Grayline"), true);
        ConfigIni->WriteBool(QStringLiteral("Grayline"), QStringLiteral("ShortPath"), true);
        ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("LOC"), QStringLiteral("JN89LL"));
    };
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmGrayline, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmGrayline));
    ASSERT_TRUE(frmGrayline->isVisible());
    ASSERT_FALSE(frmGrayline->Map->Disabled);

    // A new own locator moves the own-position line.
    frmNewQSO->MyLocator = QStringLiteral("JO62");
    frmNewQSO->UpdateGraylineHomePosition();
    TFixedDegrees lat = 0, lon = 0;
    // The expected position comes from the program's own conversion, after CompleteLocator has
    // extended the four characters of JO62.
    dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(QStringLiteral("JO62")), lat, lon);
    EXPECT_TRUE(frmGrayline->Map->DxLineOn);
    // The conversion gives degrees as integers times 10000, and the map takes the latitude with
    // its sign turned: 525000, which is 52.5 degrees, would stand there as -52.5. The longitude
    // keeps its sign.
    EXPECT_DOUBLE_EQ(frmGrayline->Map->DxLonWest, lon / 10000.0);
    EXPECT_DOUBLE_EQ(frmGrayline->Map->DxLatWest, -lat / 10000.0);

    // A call lookup draws the short path from there to the station.
    ::testing::internal::CaptureStdout();
    frmNewQSO->findChild<QLineEdit *>(QStringLiteral("edtCall"))->setText(QStringLiteral("VK2XYZ"));
    // Setting the text does not leave the field, so the exit handler that looks up the call is run
    // by hand.
    frmNewQSO->edtCallExit();
    ::testing::internal::GetCapturedStdout();
    // The path is a curve made of many short pieces. It has to begin at the own longitude and end
    // east of 100 degrees, where the Australian station lies.
    const auto &path = frmGrayline->Map->Segments(0);
    ASSERT_GT(path.size(), 10u);
    EXPECT_NEAR(path.front().Lon1, lon / 10000.0, 1e-9);
    EXPECT_GT(path.back().Lon2, 100.0);

    // Minimising the QSO window stores the grayline window's position.
    frmGrayline->move(123, 77);
    frmNewQSO->setWindowState(Qt::WindowMinimized);
    // Called directly, so that the test does not depend on the window system reporting the change.
    // The stored values are compared with the window's actual place, as a window manager may have
    // shifted it from 123,77.
    frmNewQSO->FormWindowStateChange();
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("Grayline"), QStringLiteral("Left"), 0), frmGrayline->x());
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("Grayline"), QStringLiteral("Width"), 0), frmGrayline->width());
    frmNewQSO->setWindowState(Qt::WindowNoState);
}

TEST_F(StartupTest, GraphicalBandMapsAndTheirSpotsSurviveARestart)
{
    const QString now = QString::number(DateTimeToDays(QDateTime::currentDateTime()), 'g', 15);
    // The text has to be in exactly the form the program writes, since the file is compared byte
    // for byte after the close. The current time, with 15 digits, keeps the spots from being
    // outdated.
    const QByteArray snapshot = QStringLiteral("havrik spots 2\n"
                                               "1;0;;Q1ABC;20M;CW;14025;up 2;0;16777215;10;%1;2\n"
                                               "0;3;DL1SKM;Q2XYZ;40M;CW;7012.3;;-2147483640;0;00;%1;1\n")
                                    .arg(now)
                                    .toUtf8();
    // Declared outside because the path depends on the opened log's database name, which is known
    // once AfterOpen runs; the test needs it again after the close.
    QString file;
    AfterOpen = [&] {
        file = dmData->HomeDir + QStringLiteral("spots-") + dmData->LogDatabase + QStringLiteral(".snapshot");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(snapshot);
        ConfigIni->WriteString(QStringLiteral("BandMapGfx"), QStringLiteral("Open"), QStringLiteral("20M"));
    };
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    EXPECT_EQ(SpotStore.Count(), 2);
    TfrmBandMapGfx *twenty = BandMapWindows.FindWindow(BandChoice(QStringLiteral("20M")));
    ASSERT_NE(twenty, nullptr);
    EXPECT_TRUE(twenty->isVisible());

    // The QSO window's menu lists the enabled bands and opens from them.
    auto *menu = frmNewQSO->findChild<QMenu *>(QStringLiteral("mnuShowBandMapGfx"));
    ASSERT_NE(menu, nullptr);
    // Searches the menu anew on each call, by the key in the tool tip, and gives null when there
    // is no such entry. The result should not be kept across a trigger, as the menu may be filled
    // again after it; the wait below therefore asks twice and checks for null.
    const auto entry = [&](const QString &key) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->toolTip() == key)
                return a;
        return nullptr;
    };
    ASSERT_NE(entry(QStringLiteral("40M")), nullptr);
    EXPECT_EQ(entry(QStringLiteral("40M"))->text(), QStringLiteral("40 m"));
    ASSERT_NE(entry(QStringLiteral("20M")), nullptr);
    EXPECT_TRUE(entry(QStringLiteral("20M"))->isChecked());
    ASSERT_NE(entry(QStringLiteral("auto")), nullptr);
    EXPECT_FALSE(entry(QStringLiteral("auto"))->isChecked());
    entry(QStringLiteral("auto"))->trigger();
    ASSERT_NE(BandMapWindows.FindWindow(AutoChoice()), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return entry(QStringLiteral("auto")) && entry(QStringLiteral("auto"))->isChecked(); }));

    // The rig window's display tick reaches the graphical band maps.
    TfrmTRXControl::RigStateToBandMaps(QStringLiteral("40M"), 7025.1, QStringLiteral("CW"));
    EXPECT_EQ(BandMapWindows.RigBand, QStringLiteral("40M"));
    EXPECT_EQ(BandMapWindows.RigFreqKHz, 7025.1);
    EXPECT_EQ(BandMapWindows.RigMode, QStringLiteral("CW"));

    // At exit the spots are written back as they were loaded.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(frmNewQSO->close());
    ::testing::internal::GetCapturedStdout();
    {
        QFile back(file);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        // Loading and saving must lose nothing, so even the order of the spots and the digits of
        // their numbers have to come back the same.
        EXPECT_EQ(back.readAll(), snapshot);
    }
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));
    Stop();
    // The store is global and outlives the instances. It is emptied so that the two spots found
    // after the next start can come from the file alone.
    SpotStore.Clear();

    // The next start reopens both windows and the spots; a logged station
    // leaves the store.
    AfterOpen = nullptr;
    // AfterOpen is empty by now, so this start lives on what the close stored. The test itself had
    // named 20M alone; the auto window opened from the menu has to have been added by the program.
    Start();
    ShowMainWindow();
    QStringList open;
    for (TfrmBandMapGfx *w : BandMapWindows.OpenWindows())
        open << w->objectName();
    EXPECT_EQ(open, QStringList({QStringLiteral("frmBandMapGfx_20M"), QStringLiteral("frmBandMapGfx_auto")}));
    ASSERT_EQ(SpotStore.Count(), 2);
    frmNewQSO->findChild<QLineEdit *>("edtCall")->setText(QStringLiteral("Q1ABC"));
    // The field takes MHz, while the spot is held in kHz: 14.025 matches the spot at 14025. Call,
    // band and mode agree with Q1ABC, so saving removes that spot and leaves Q2XYZ.
    frmNewQSO->findChild<QComboBox *>("cmbFreq")->setEditText(QStringLiteral("14.025"));
    frmNewQSO->findChild<QComboBox *>("cmbMode")->setEditText(QStringLiteral("CW"));
    ::testing::internal::CaptureStdout();
    frmNewQSO->btnSaveClick();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(SpotStore.Count(), 1);
    EXPECT_EQ(SpotStore.Entries()[0].Call, QStringLiteral("Q2XYZ"));
    Stop();
    // Later tests in the same process share this store, so it is left empty.
    SpotStore.Clear();
    EXPECT_TRUE(BandMapWindows.OpenWindows().empty());
}

TEST_F(StartupTest, TheRotatorAndCWWindowsAreTheRealOnesAndOpeningALogConnectsTheRotator)
{
    // Stands in for the rotator's daemon without speaking its protocol: a connection waiting at
    // the listening socket is all the test looks for. The system picks a free port, which goes
    // into the settings of log 2 below.
    QTcpServer daemon;
    ASSERT_TRUE(daemon.listen(QHostAddress::LocalHost));
    AfterOpen = [&daemon] {
        for (const char *key : {"ROT_win", "CWKeys", "CWType"})
            ConfigIni->WriteBool(QStringLiteral("Window"), QString::fromLatin1(key), true);
        ConfigIni->WriteString(QStringLiteral("ROT1"), QStringLiteral("model_win"), QStringLiteral("1"));
        ConfigIni->WriteString(QStringLiteral("ROT1"), QStringLiteral("host_win"), QStringLiteral("127.0.0.1"));
        ConfigIni->WriteInteger(QStringLiteral("ROT1"), QStringLiteral("RotCtldPort_win"), daemon.serverPort());
    };
    Start(2);
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmRotControl, nullptr);
    // The list type is written out because the three pointers have different classes, from which
    // the compiler could not deduce a common one.
    for (QWidget *window : std::initializer_list<QWidget *>{frmRotControl, frmCWKeys, frmCWType}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsPlaceholderWindow(window)) << window->objectName().toStdString();
        EXPECT_TRUE(window->isVisible()) << window->objectName().toStdString();
    }
    EXPECT_EQ(frmCWType->windowTitle(), QStringLiteral("CW type"));
    EXPECT_EQ(frmCWKeys->windowTitle(), QStringLiteral("Memory keys"));
    // A log opening connects the rotator the settings name.
    Choose = QDialog::Accepted;
    ChooseNr = 1;
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_EQ(frmRotControl->Rotor(), nullptr) << "log 1 names no rotator";
    ChooseNr = 2;
    frmNewQSO->acOpenLogExecute();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 2);
    ASSERT_NE(frmRotControl->Rotor(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&daemon] { return daemon.hasPendingConnections(); }, 10000));
}

TEST_F(StartupTest, AGraphicalBandMapFromTheQsoWindowsMenuFollowsTheRigAndEscReturnsToTheCallField)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    Start();
    TMessageDlgRecorder boxes;
    ShowMainWindow();
    ASSERT_NE(frmTRXControl, nullptr);
    ASSERT_FALSE(IsPlaceholderWindow(frmTRXControl));
    // The rig is let go before the daemon ends, whatever the outcome.
    struct TRigRelease
    {
        // Also runs when a failed ASSERT leaves the test early. Being declared after the daemon,
        // the object is destroyed before it, and still ahead of TearDown, so the rig window
        // normally exists; the check covers the case that it does not. The PrepareRadio hook is
        // static and is cleared for the next test.
        ~TRigRelease()
        {
            if (frmTRXControl)
                frmTRXControl->CloseRigs();
            TfrmTRXControl::PrepareRadio = nullptr;
        }
    } release;
    // An ASSERT inside a helper returns from the helper alone. This wrapper stops the test as
    // well, so the steps below do not run without a rig.
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    // The rig window answers in MHz, so 14.0255 is turned into 14025.5 kHz. The 0.01 kHz margin
    // covers rounding, and events run for up to 10 seconds until the rig reports the new value.
    const auto rigAt = [](double kHz) {
        return QTest::qWaitFor([&] { return std::abs(frmTRXControl->GetFreqMHz() * 1000.0 - kHz) < 0.01; }, 10000);
    };
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("14025.5"));
    ASSERT_TRUE(rigAt(14025.5));

    auto *menu = frmNewQSO->findChild<QMenu *>(QStringLiteral("mnuShowBandMapGfx"));
    ASSERT_NE(menu, nullptr);
    QAction *twentyItem = nullptr;
    for (QAction *a : menu->actions())
        if (a->toolTip() == QLatin1String("20M"))
            twentyItem = a;
    ASSERT_NE(twentyItem, nullptr);
    // No such window may be open yet, or the trigger would not show that the menu entry creates
    // it.
    ASSERT_EQ(BandMapWindows.FindWindow(BandChoice(QStringLiteral("20M"))), nullptr);
    twentyItem->trigger();
    TfrmBandMapGfx *w = BandMapWindows.FindWindow(BandChoice(QStringLiteral("20M")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(IsPlaceholderWindow(w));

    // The rig window's display tick moves the map with the rig.
    ASSERT_TRUE(PumpUntil([&] { return std::abs(w->RigFreqKHz - 14025.5) < 0.01; }, 10000)) << w->RigFreqKHz;
    EXPECT_EQ(w->RigBand, QStringLiteral("20M"));
    EXPECT_EQ(w->RigMode, QStringLiteral("CW"));
    // The frequency must come from the rig and not from the one in the QSO window. The centre
    // follows it exactly, now and after the step to 14031.
    EXPECT_FALSE(w->RigFromQsoWindow);
    EXPECT_DOUBLE_EQ(w->CenterKHz, w->RigFreqKHz);
    frmTRXControl->SetModeFreq(QStringLiteral("CW"), QStringLiteral("14031"));
    ASSERT_TRUE(PumpUntil([&] { return std::abs(w->RigFreqKHz - 14031) < 0.01; }, 10000)) << w->RigFreqKHz;
    EXPECT_DOUBLE_EQ(w->CenterKHz, w->RigFreqKHz);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Band map - 20 m"));

    // Esc in the map goes back to the QSO window's call field.
    auto *call = frmNewQSO->findChild<QLineEdit *>(QStringLiteral("edtCall"));
    ASSERT_NE(call, nullptr);
    w->activateWindow();
    // Keyboard focus belongs to the active window, so the map has to be active before the key is
    // sent. The check after it makes sure that the call field does not have the focus already.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_FALSE(call->hasFocus());
    QTest::keyClick(w->Plot, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == frmNewQSO && call->hasFocus(); }));

    // Its section holds the view written at close.
    w->SetSpanIndex(4);
    w->close();
    ASSERT_EQ(BandMapWindows.FindWindow(BandChoice(QStringLiteral("20M"))), nullptr);
    const QString section = QStringLiteral("BandMapGfx.20M");
    EXPECT_EQ(ConfigIni->ReadString(section, QStringLiteral("CenterKHz"), QString()), QStringLiteral("14031"));
    EXPECT_EQ(ConfigIni->ReadString(section, QStringLiteral("SpanKHz"), QString()), QStringLiteral("40"));
    EXPECT_EQ(ConfigIni->ReadString(section, QStringLiteral("QsoRule"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(ConfigIni->ReadString(section, QStringLiteral("Width"), QString()).isEmpty());
}
