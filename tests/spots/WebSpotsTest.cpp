// The cluster window's web source against a local HTTPS fake of the Zorvan
// spot list: the rebuilt line, the limits, the refresh ticks, the duplicate
// test, the failures and the exclusion of telnet and web.
#include "core/MyIni.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/WebThread.h"
#include "spots/frmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Checks how a web spot becomes a cluster line, then runs the real cluster window against a local
// HTTPS server. A click on the connect button or a direct call of tmrSpotsTimer starts a fetch,
// the server's handler returns Answer, and new spots are appended to WebMemo. Answer and Held are
// shared with the handler and are guarded by Lock; Hold keeps a request waiting so that a test can
// act during a fetch. Requested and FetchDone take the number of requests since the start of the
// test, not since the last step, so an added fetch shifts the later numbers.
TEST(WebSpotLine, FieldsArePaddedToTheirWidthPlusOneOrCutWithoutABlank)
{
    // The time is the same for all cases, because it is copied as it stands and only gets a Z
    // behind it.
    const auto spot = [](const char *spotter, const char *freq, const char *call, const char *comment) {
        return TZorvanSpot{QString::fromLatin1(spotter), QString::fromLatin1(freq), QString::fromLatin1(call),
                           QString::fromLatin1(comment), QStringLiteral("1234")};
    };
    // Expected lines with "_" for each blank.
    const struct
    {
        // A line whose fields all fit is 73 characters long. Each field that is too long gives up
        // its padding blank, so the line becomes one shorter and the columns after it move left:
        // the call VP2E/K1ABCDEF is cut to 12 characters and followed by one blank instead of two.
        TZorvanSpot Spot;
        const char *Line;
    } cases[] = {
        // Spotter of 6: "DX de " + 6 + ":" is 13, one blank makes 14.
        {spot("OK1ABC", "14025.0", "K1ABC", "cq"),
         "DX_de_OK1ABC:___14025.0_K1ABC_________cq____________________________1234Z"},
        {spot("OK1AB", "7025.0", "K1ABC", "cq"),
         "DX_de_OK1AB:_____7025.0_K1ABC_________cq____________________________1234Z"},
        // Spotter of 7: 14 characters, cut to 13 (the colon goes) with no blank.
        {spot("OK1ABCD", "14025.0", "K1ABC", "cq"),
         "DX_de_OK1ABCD__14025.0_K1ABC_________cq____________________________1234Z"},
        // Frequency of 8 gets one blank on the left; of 9 it is cut to 8.
        {spot("OK1ABC", "144300.0", "K1ABC", "cq"),
         "DX_de_OK1ABC:__144300.0_K1ABC_________cq____________________________1234Z"},
        {spot("OK1ABC", "1296200.0", "K1ABC", "cq"),
         "DX_de_OK1ABC:_1296200._K1ABC_________cq____________________________1234Z"},
        // Call of 12 and 13.
        {spot("OK1ABC", "14025.0", "VP2E/K1ABCDE", "cq"),
         "DX_de_OK1ABC:___14025.0_VP2E/K1ABCDE__cq____________________________1234Z"},
        {spot("OK1ABC", "14025.0", "VP2E/K1ABCDEF", "cq"),
         "DX_de_OK1ABC:___14025.0_VP2E/K1ABCDE_cq____________________________1234Z"},
        // Comment of 28 and 29.
        {spot("OK1ABC", "14025.0", "K1ABC", "cccccccccccccccccccccccccccc"),
         "DX_de_OK1ABC:___14025.0_K1ABC_________cccccccccccccccccccccccccccc__1234Z"},
        {spot("OK1ABC", "14025.0", "K1ABC", "ccccccccccccccccccccccccccccX"),
         "DX_de_OK1ABC:___14025.0_K1ABC_________cccccccccccccccccccccccccccc_1234Z"},
        {spot("", "", "", ""), "DX_de_:_____________________________________________________________1234Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebSpotLine(c.Spot), QString::fromLatin1(c.Line).replace(QLatin1Char('_'), QLatin1Char(' '))) << c.Spot.Spotter.toStdString() << " "
                                                                    << c.Spot.Freq.toStdString();
}

// SetUp writes this value to the settings, so a test can tell from the colour of a line that the
// spot was judged a new country.
constexpr TColor NewCountry = 0x0000FF;

// The handler blocks while Held is set and the test goes on pumping events, so it has to run
// outside the GUI thread. That is why the tests take Lock before they change Answer.
class WebSpotsTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!StartJudgeModules())
            return;
        THttpClient::SetTestCaFile(Certs.CaFile());
        Zorvan.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
        // Answer is read after the wait, under the same lock, so a held request gets the answer
        // that is current when it is released. The wait tests Held again after each wake-up.
        Zorvan.Route("GET", "/api/v2/spots", [this](const TLocalHttpServer::TRequest &) {
            std::unique_lock lock(Lock);
            HeldCv.wait(lock, [this] { return !Held; });
            return Answer;
        });
        // The address and the colour have to be in the settings before the window is created and
        // LoadSettings runs.
        ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), Zorvan.BaseUrl());
        ConfigIni->WriteInteger(QStringLiteral("DXCluster"), QStringLiteral("NewCountry"), int(NewCountry));
        // No lock is needed yet, since nothing sends a request before the window exists.
        Answer = Spots({{"OK1ABC", 14025.0, "K1ABC", "cq"}, {"DL1XX", 7010.5, "JA1ABC", "tnx"}});
        Window = std::make_unique<TfrmDXCluster>();
        frmDXCluster = Window.get();
        // The watchdog timer is stopped so that it cannot act on the connections while a test
        // pumps events.
        Window->Watchdog.stop();
        Window->LoadSettings();
        Window->show();
        // Page 0 is the web page. Ticks fetch only while it is shown, so without this line the
        // refresh tests would depend on the page the window opens with.
        Find<QTabWidget>("pgDXCluster")->setCurrentIndex(0);
    }
    void TearDown() override
    {
        // A failed assertion can leave a test while a request is still held. The handler is
        // released first, so that neither the window nor the server is taken down with a request
        // waiting.
        Hold(false);
        // The time-out is static and outlives the window, so the short value one test sets would
        // otherwise reach the tests after it.
        TWebThread::RequestTimeoutMs = 15000;
        Window.reset();
        frmDXCluster = nullptr;
        THttpClient::SetTestCaFile(QString());
        StopJudgeModules();
    }

    struct TSpot
    {
        const char *Spotter;
        double Freq;
        const char *Call, *Comment;
    };
    // Builds the JSON answer. The time is fixed at 12:34:56Z and shows up as "1234Z" at the end of
    // a line. The texts are inserted without escaping, so they must not contain quotes or
    // backslashes.
    static TLocalHttpServer::TResponse Spots(std::initializer_list<TSpot> spots)
    {
        QByteArray items;
        for (const TSpot &s : spots)
            items += (items.isEmpty() ? "" : ",") + QStringLiteral(R"({"spotter":"%1","freq":%2,"dxcall":"%3",)"
                                                                   R"("comment":"%4","time":"2026-06-01T12:34:56Z"})")
                                                        .arg(QString::fromLatin1(s.Spotter))
                                                        .arg(s.Freq, 0, 'f', 1)
                                                        .arg(QString::fromLatin1(s.Call), QString::fromLatin1(s.Comment))
                                                        .toUtf8();
        return {200, {{"Content-Type", "application/json"}}, "{\"spots\":[" + items + "]}"};
    }
    // Holding affects requests that reach the handler from now on. Releasing has to notify, or a
    // waiting handler would sleep on although Held is false.
    void Hold(bool on)
    {
        std::lock_guard lock(Lock);
        Held = on;
        HeldCv.notify_all();
    }
    template <class T>
    T *Find(const char *name) const
    {
        return Window->findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *WebButton() const { return Find<QPushButton>("btnWebConnect"); }
    // Pumps until the server has `count` requests (the worker waits for the
    // GUI thread before it asks).
    bool Requested(int count)
    {
        // A request counts as soon as it has reached the server, even while its answer is held.
        // The result is false when the waiting time runs out, so callers have to assert it.
        return PumpUntil([&] { return Zorvan.Requests().size() >= count; }, 10000);
    }
    // Pumps until the fetch that made request `count` has ended.
    bool FetchDone(int count) { return Requested(count) && PumpUntil([&] { return !Window->WebRunning; }, 10000); }
    // One entry per request in order of arrival, so the list shows the number of fetches as well
    // as their limits.
    QStringList Limits() const
    {
        QStringList r;
        for (const auto &q : Zorvan.Requests())
            r << q.QueryItems().queryItemValue(QStringLiteral("limit"));
        return r;
    }
    QStringList Lines() const { return MemoLines(Window->WebMemo); }

    TTestCertificates Certs;
    TLocalHttpServer Zorvan;
    std::mutex Lock;
    std::condition_variable HeldCv;
    bool Held = false;
    TLocalHttpServer::TResponse Answer; // under Lock once the window runs
    std::unique_ptr<TfrmDXCluster> Window;
};

// The lines the window shows for the two spots set in SetUp. They have to be changed together with
// that answer.
const QString K1abc = QStringLiteral("DX_de_OK1ABC:___14025.0_K1ABC_________cq____________________________1234Z").replace('_', ' ');
const QString Ja1abc = QStringLiteral("DX_de_DL1XX:_____7010.5_JA1ABC________tnx___________________________1234Z").replace('_', ' ');

TEST_F(WebSpotsTest, ConnectShowsColouredSpotsOnceAndTicksRefreshOnlyOnTheWebTab)
{
    WebButton()->click();
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(Window->WebConnected);
    EXPECT_TRUE(Window->tmrSpots.isActive());
    EXPECT_EQ(Window->tmrSpots.interval(), 20000);
    ASSERT_TRUE(FetchDone(1));
    // The lines are waited for separately, since the end of the fetch alone does not prove that
    // they are already in the memo.
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() == 2; }));
    EXPECT_EQ(Lines(), QStringList({K1abc, Ja1abc}));
    QString text;
    TColor tc = 0, bc = 0;
    qint32 tag;
    ASSERT_TRUE(Window->WebMemo->ReadLine(text, tc, bc, tag, 0));
    EXPECT_EQ(tc, NewCountry); // judged by ShowSpot: never worked
    EXPECT_EQ(Find<QLabel>("lblInfo")->text(), QString());

    // The same spots again plus a new one: only the new one is added.
    {
        std::lock_guard lock(Lock);
        // JA1ABC is missing from this answer, yet its line stays: the window adds to the list and
        // does not mirror the service. Two old lines and VK2ABC make 3.
        Answer = Spots({{"OK1ABC", 14025.0, "K1ABC", "cq"}, {"OK2XX", 14030.0, "VK2ABC", ""}});
    }
    // The slot is called directly, which saves waiting out the 20000 ms interval.
    Window->tmrSpotsTimer();
    ASSERT_TRUE(FetchDone(2));
    // Lets queued lines arrive before counting, otherwise a duplicate could turn up after the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines().size(), 3);
    EXPECT_EQ(Lines().count(K1abc), 1);

    // A tick while a fetch runs starts no second one.
    Hold(true);
    Window->tmrSpotsTimer();
    // Only when the request has reached the held handler is it certain that the next two ticks
    // meet a running fetch.
    ASSERT_TRUE(Requested(3));
    Window->tmrSpotsTimer();
    Window->tmrSpotsTimer();
    Hold(false);
    ASSERT_TRUE(FetchDone(3));
    // The Telnet tab shown: ticks fetch nothing.
    Find<QTabWidget>("pgDXCluster")->setCurrentIndex(1);
    Window->tmrSpotsTimer();
    EXPECT_FALSE(Window->WebRunning);
    Find<QTabWidget>("pgDXCluster")->setCurrentIndex(0);

    // After Clear every spot of the next fetch comes again.
    Find<QPushButton>("btnClear")->click();
    // The joined text is compared, so it does not matter whether an empty memo reads as no line or
    // as one blank line.
    EXPECT_TRUE(Lines().join(QString()).isEmpty());
    Window->tmrSpotsTimer();
    ASSERT_TRUE(FetchDone(4));
    ASSERT_TRUE(PumpUntil([&] { return Lines().contains(K1abc); }));

    // Disconnect stops the ticks; connecting again asks for 20.
    WebButton()->click();
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(Window->WebConnected);
    EXPECT_FALSE(Window->tmrSpots.isActive());
    WebButton()->click();
    ASSERT_TRUE(FetchDone(5));
    // Only the first fetch of the window asks for 60, and a new connection does not start again at
    // 60. Five entries also prove that the ticks during the held fetch and on the Telnet tab sent
    // nothing.
    EXPECT_EQ(Limits(), QStringList({"60", "20", "20", "20", "20"}));
    EXPECT_EQ(Zorvan.Requests().size(), 5);
}

TEST_F(WebSpotsTest, WithTheCountryShownTheCountryIsPartOfTheComparedLine)
{
    WebButton()->click();
    ASSERT_TRUE(FetchDone(1));
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() == 2; }));
    // Set while connected and without LoadSettings, so the window has to look the setting up when
    // it shows spots.
    ConfigIni->WriteBool(QStringLiteral("DXCluster"), QStringLiteral("ShowDxcCountry"), true);
    // Tick 2 adds both spots again, because with the country their lines differ from the stored
    // ones. Tick 3 finds the longer lines already there and adds nothing, hence 2 + 2 = 4 lines.
    for (int tick = 2; tick <= 3; ++tick) {
        Window->tmrSpotsTimer();
        ASSERT_TRUE(FetchDone(tick));
        QCoreApplication::processEvents();
    }
    // The lines with their country came once, beside the earlier lines.
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.mid(0, 2), QStringList({K1abc, Ja1abc}));
    // The country has to follow the unchanged line after a blank, and the size check demands at
    // least one character behind that blank. The country's name itself is left open.
    EXPECT_TRUE(lines[2].startsWith(K1abc + QLatin1Char(' ')) && lines[2].size() > K1abc.size() + 1) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(Ja1abc + QLatin1Char(' ')) && lines[3].size() > Ja1abc.size() + 1) << lines[3].toStdString();
}

TEST_F(WebSpotsTest, AnUnreachableServiceDisconnectsQuietlyAnErrorPageKeepsTheSource)
{
    TMessageDlgRecorder boxes;
    // The error text is looked for on the console, so debug output is switched on here and back
    // off at the end, as Dm is used beyond this window.
    Dm->DebugLevel = 1;
    {
        std::lock_guard lock(Lock);
        Answer = {500, {{"Content-Type", "text/plain"}}, "server trouble"};
    }
    ::testing::internal::CaptureStdout();
    WebButton()->click();
    // The result is stored and asserted later, because leaving the test at this point would keep
    // the standard output captured.
    const bool done = FetchDone(1);
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    QCoreApplication::processEvents();
    EXPECT_NE(console.find("Unexpected response from Zorvan (500):server trouble"), std::string::npos) << console;
    // An error page is still an answer from the service, so the source stays connected and the
    // tick below fetches again. The label keeps its download text, as no spots came to replace it.
    EXPECT_TRUE(Window->WebConnected);
    EXPECT_TRUE(Lines().join(QString()).isEmpty());
    EXPECT_EQ(Find<QLabel>("lblInfo")->text(), QStringLiteral("Downloading spots ..."));
    Window->tmrSpotsTimer();
    ASSERT_TRUE(FetchDone(2));

    // The connection dropped without an answer: no HTTP exchange.
    {
        std::lock_guard lock(Lock);
        Answer.dropConnection = true;
    }
    Window->tmrSpotsTimer();
    ASSERT_TRUE(FetchDone(3));
    // The window leaves the connected state in a step that may come after the end of the fetch, so
    // it is waited for.
    ASSERT_TRUE(PumpUntil([&] { return !Window->WebConnected; }));
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(Window->tmrSpots.isActive());

    // A silent service is unreachable too once the time-out has passed.
    {
        std::lock_guard lock(Lock);
        Answer.dropConnection = false;
    }
    // Shortened so that the held request runs into the time-out quickly. It has to be set before
    // the click that starts the fetch.
    TWebThread::RequestTimeoutMs = 300;
    Hold(true);
    WebButton()->click();
    ASSERT_TRUE(Requested(4));
    // The handler is still held here, so only the time-out can have ended the fetch. Releasing it
    // earlier would deliver the 500 answer, which keeps the source connected.
    EXPECT_TRUE(PumpUntil([&] { return !Window->WebConnected && !Window->WebRunning; }, 10000));
    Hold(false);
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(boxes.Calls().empty());
    Dm->DebugLevel = 0;
}

// Nobody runs a Zorvan service for this program: without the address the
// source asks nothing, names the setting and disconnects.
TEST_F(WebSpotsTest, WithoutTheZorvanAddressNothingIsAskedAndTheSettingIsNamed)
{
    // SetUp has already loaded the window with a valid address, so this works only because the
    // address is read when a fetch starts.
    ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), QString());
    WebButton()->click();
    // The click sets WebConnected at once, so this wait cannot succeed before the attempt has
    // really ended.
    ASSERT_TRUE(PumpUntil([&] { return !Window->WebRunning && !Window->WebConnected; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Find<QLabel>("lblInfo")->text(),
              QStringLiteral("The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."));
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Zorvan.Requests().isEmpty());
}

TEST_F(WebSpotsTest, AFetchThatFailsAfterTheUserDisconnectedLeavesTheSourceDisconnected)
{
    {
        std::lock_guard lock(Lock);
        Answer.dropConnection = true;
    }
    // Held before the click, so that the failure cannot arrive until the user has disconnected.
    Hold(true);
    WebButton()->click();
    ASSERT_TRUE(Requested(1));
    // The second click disconnects while the request is still under way. When the failure arrives,
    // the source is already off, and handling it must not switch the connection on again.
    WebButton()->click();
    Hold(false);
    ASSERT_TRUE(PumpUntil([&] { return !Window->WebRunning; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Window->WebConnected);
    EXPECT_FALSE(Window->tmrSpots.isActive());
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(Zorvan.Requests().size(), 1);
}

TEST_F(WebSpotsTest, OpeningAnotherLogDisconnectsTheWebAndClearsThePanels)
{
    WebButton()->click();
    ASSERT_TRUE(FetchDone(1));
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() == 2; }));
    // Called directly, without opening a log. Unlike a click on Disconnect it also has to empty
    // the panels, as the spots were judged against the log being left.
    Window->StopAllConnections();
    EXPECT_FALSE(Window->WebConnected);
    EXPECT_FALSE(Window->tmrSpots.isActive());
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Lines().join(QString()).isEmpty());
}

TEST_F(WebSpotsTest, TelnetAndWebAreNeverConnectedTogether)
{
    TMessageDlgRecorder boxes;
    // Setting the flag is enough to stand for a telnet session, so no telnet server is needed.
    Window->TelnetConnected = true;
    WebButton()->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Info ..."));
    EXPECT_EQ(boxes.Last().Text,
              QStringLiteral("You are connected with telnet, you must disconnect it before connect to web cluster."));
    EXPECT_EQ(boxes.Last().DlgType, mtInformation);
    EXPECT_FALSE(Window->WebConnected);
    EXPECT_FALSE(Window->WebRunning);
    EXPECT_FALSE(Window->tmrSpots.isActive());
    EXPECT_EQ(WebButton()->text(), QStringLiteral("Connect"));
    // A refused attempt must not use up the first fetch, or the next real connection would ask for
    // 20 spots instead of 60.
    EXPECT_TRUE(Window->FirstWebFetch);
    Window->TelnetConnected = false;

    WebButton()->click();
    ASSERT_TRUE(FetchDone(1));
    // The other direction: with the web connected the telnet button is refused, and the web
    // connection must survive the attempt. The recorder counts both boxes, hence 2.
    Window->btnTelConnectClick(true);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Info ..."));
    EXPECT_EQ(boxes.Last().Text,
              QStringLiteral("You are connected to web, you must disconnect it before connect to telnet."));
    EXPECT_FALSE(Window->TelnetConnected);
    EXPECT_TRUE(Window->WebConnected);
    EXPECT_EQ(Find<QPushButton>("btnTelConnect")->text(), QStringLiteral("Connect"));
}

} // namespace
