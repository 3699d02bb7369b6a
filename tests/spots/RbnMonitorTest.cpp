// The RBN monitor: its worker's spot filter against a crafted log on both
// engines, the window fed by a local RBN node, its grid limit and pause, the
// worker's debug log and recovery, and the RBN filter dialog.
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/RbnConnection.h"
#include "spots/RbnLogCache.h"
#include "spots/RbnMonitor.h"
#include "spots/SpotStore.h"
#include "spots/frmBandMap.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnFilter.h"
#include "spots/frmRbnMonitor.h"
#include "logging/frmNewQSO.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"
#include "tests/support/MariaDbServer.h"


#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The tests' fixed clock. With a 24-hour limit the threshold falls on 2026-06-01 10:00, which lets
// the log rows sit just before, just after and exactly on it.
const QDateTime cNow(QDate(2026, 6, 2), QTime(10, 0, 0), Qt::UTC);

// Fixture for the tests that call the filter and the RBN log connection directly, without a window
// or a node. It is parameterized by the log engine, so each test runs against a real log on that
// engine.
class RbnJudgeTest : public TOpenDataModuleTest
{
protected:
    void BeforeOpenLog() override
    {
        // A stopped timer cannot ping the database in the middle of a test that cuts a connection
        // on purpose.
        Dm->tmrDBPing->stop();
        StartDxccModule();
        Dxc = std::make_unique<TdmDXCluster>();
        dmDXCluster = Dxc.get();
    }
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A fatal assertion in the base class only returns from the base SetUp, so its failure has
        // to be asked for here before the globals below are used.
        if (HasFatalFailure())
            return;
        // The clock is a static hook and outlives the test, which is why TearDown has to put
        // nullptr back.
        TdmUtils::NowUtc = [] { return cNow; };
        dmUtils->SysUTC = true;
    }
    // Takes things down in the reverse order of their creation: the cluster module goes before the
    // DXCC module it was created after, and the log goes last. dmDXCluster is a plain pointer to
    // what Dxc owns, so it is cleared along with it.
    void TearDown() override
    {
        TdmUtils::NowUtc = nullptr;
        Dxc.reset();
        dmDXCluster = nullptr;
        StopDxccModule();
        TOpenDataModuleTest::TearDown();
    }

    std::unique_ptr<TdmDXCluster> Dxc;
};

} // namespace

// One spot with the filter it meets. The text fields are passed to AllowedSpot as they stand.
struct TJudgeCase
{
    // Changes the settings for this case. An empty function keeps the defaults with the 24-hour
    // limit.
    std::function<void(TRbnFilterSettings &)> Settings;
    const char *Spotter, *Call, *Freq, *Mode, *LoTW, *EQSL;
    // The mark shows what would be new. K has no QSO in the log, so K1ABC gives "acceptN". DL is
    // worked on 20M in CW only, so DL2BBB gives "acceptB" on 7025.0 and "acceptM" in RTTY on
    // 14080.0.
    const char *Expected; // "accept" + the DXCC mark, or the console line's reason
};

// Runs AllowedSpot on the test's own thread, once per case, and reads the reason for a refusal
// from the console output. The outcome is folded into one string, so a wrong verdict, a wrong mark
// and a wrong reason all show up in the same comparison.
TEST_P(RbnJudgeTest, AllowedSpotAppliesTheFilterTestsInOrder)
{
    // Now is 2026-06-02 10:00 UTC: 23 h, 25 h and exactly 24 h ago.
    InsertQsoAt(Dm->MainCon, "2026-06-01", "11:00", "DL1AAA", 230, "20M", "14.025", "CW");
    InsertQsoAt(Dm->MainCon, "2026-06-01", "09:00", "DL2BBB", 230, "20M", "14.025", "CW");
    // A QSO exactly on the threshold does not refuse the spot, only a later one does. The fixed
    // date cases repeat this with 10:30 as the limit: DL1AAA at 11:00 is refused, DL3CCC at 10:00
    // is accepted.
    InsertQsoAt(Dm->MainCon, "2026-06-01", "10:00", "DL3CCC", 230, "20M", "14.025", "CW");
    using S = TRbnFilterSettings;
    // Most rows change a single rule, so the expected reason names the test that has to refuse.
    // The whole-item rows use values that end in the spot's own value: "OK" for K, "12M" for 2M,
    // "PSK31" for K31 and "DK1ABC" for K1ABC. A plain substring search would match each of them.
    // Source callsigns work differently: "DL0" matches DL0SKM by its beginning.
    const TJudgeCase cases[] = {
        {{}, "DL0SKM", "DL1AAA", "14025.0", "CW", "", "", "Station already exist in the log - DL1AAA"},
        {{}, "DL0SKM", "DL2BBB", "14025.0", "CW", "", "", "accept"}, // worked, QSL needed: no mark
        {{}, "DL0SKM", "DL3CCC", "14025.0", "CW", "", "", "accept"}, // the threshold's own minute
        {[](S &s) { s.IgnHour = false; s.IgnDateValue = "2026-06-01"; s.IgnTimeValue = "10:30"; },
         "DL0SKM", "DL1AAA", "14025.0", "CW", "", "", "Station already exist in the log - DL1AAA"},
        {[](S &s) { s.IgnHour = false; s.IgnDateValue = "2026-06-01"; s.IgnTimeValue = "10:30"; },
         "DL0SKM", "DL3CCC", "14025.0", "CW", "", "", "accept"},
        {[](S &s) { s.AllowBands = "160M"; }, "DL0SKM", "K1ABC", "5357.0", "CW", "", "",
         "This band is NOT allowed - 60M"},
        {[](S &s) { s.AllowBands = "160M, 60M"; }, "DL0SKM", "K1ABC", "5357.0", "CW", "", "", "acceptN"},
        {{}, "DL0SKM", "K1ABC", "3000.0", "CW", "", "", "Wrong band - "},
        {[](S &s) { s.SrcCall = {"K1", "W"}; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "Wrong source callsign - DL0SKM"},
        {[](S &s) { s.SrcCall = {"W", "DL0"}; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "acceptN"},
        {[](S &s) { s.SrcCont = "NA,SA"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "Wrong source continent - EU"},
        {[](S &s) { s.AllowOnlyCall = true; s.AllowOnlyCallValue = "K1ABC,K2ABC"; }, "DL0SKM", "K1AB", "14025.0",
         "CW", "", "", "Station is not between allowed callsigns - K1AB"},
        {[](S &s) { s.AllowOnlyCall = true; s.AllowOnlyCallValue = "K1ABC,K2ABC"; }, "DL0SKM", "K1ABC", "14025.0",
         "CW", "", "", "acceptN"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K[0-9]A"; }, "DL0SKM", "DL2BBB",
         "14025.0", "CW", "", "", "Station is not between allowed callsigns - DL2BBB"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K[0-9]A"; }, "DL0SKM", "K1ABC",
         "14025.0", "CW", "", "", "acceptN"}, // no anchors: a match anywhere
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K1["; }, "DL0SKM", "K1ABC", "14025.0",
         "CW", "", "", "Station is not between allowed callsigns - K1ABC"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "  "; }, "DL0SKM", "K1ABC", "14025.0", "CW",
         "", "", "Station or allowed callsigns - empty "},
        {[](S &s) { s.AllowBands = "80M,40M"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This band is NOT allowed - 20M"},
        {[](S &s) { s.AllowModes = "RTTY"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "This mode is NOT allowed - CW"},
        {[](S &s) { s.AllowCont = "EU"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "Wrong continent - NA"},
        {[](S &s) { s.NotCnty = "OK,K"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "This country is not allowed - K"},
        {[](S &s) { s.AllowCnty = "DL,OE"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This country is not allowed - K"},
        // Whole items only: a list item is never matched by its tail.
        {[](S &s) { s.NotCnty = "OK"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "acceptN"},
        {[](S &s) { s.NotCnty = "DL, K "; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This country is not allowed - K"},
        {[](S &s) { s.AllowCnty = "DL,OK"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This country is not allowed - K"},
        {[](S &s) { s.AllowCnty = "DL, K"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "acceptN"},
        {[](S &s) { s.AllowBands = "12M"; }, "DL0SKM", "K1ABC", "144050.0", "CW", "", "",
         "This band is NOT allowed - 2M"},
        {[](S &s) { s.AllowModes = "PSK31"; }, "DL0SKM", "K1ABC", "14070.0", "K31", "", "",
         "This mode is NOT allowed - K31"},
        {[](S &s) { s.SrcCont = "NA, EU"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "acceptN"},
        {[](S &s) { s.AllowOnlyCall = true; s.AllowOnlyCallValue = "DK1ABC"; }, "DL0SKM", "K1ABC", "14025.0",
         "CW", "", "", "Station is not between allowed callsigns - K1ABC"},
        {[](S &s) { s.LoTWOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "E",
         "This station is not LoTW user - K1ABC"},
        {[](S &s) { s.LoTWOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "L", "", "acceptN"},
        {[](S &s) { s.eQSLOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "L", "",
         "This station is not eQSL user - K1ABC"},
        {[](S &s) { s.NewDXCOnly = true; }, "DL0SKM", "DL2BBB", "14025.0", "CW", "", "",
         "Not new one, band or mode - DL2BBB"},
        {[](S &s) { s.NewDXCOnly = true; }, "DL0SKM", "DL2BBB", "7025.0", "CW", "", "", "acceptB"},
        {{}, "DL0SKM", "DL2BBB", "14080.0", "RTTY", "", "", "acceptM"},
    };
    // The refusal lines that this test reads are written to the console at this debug level. It is
    // global, so it goes back to 0 at the end.
    Dm->DebugLevel = 2;
    TRbnSpotQueue queue(10);
    // The thread is never started. The object only carries the settings and AllowedSpot, so each
    // verdict is ready when the call returns.
    TRbnThread thread(&queue, nullptr, nullptr);
    for (const TJudgeCase &c : cases) {
        TRbnFilterSettings settings;
        // Set before the case's own function runs, so a case can still replace it.
        settings.IgnHourValue = 24;
        if (c.Settings)
            c.Settings(settings);
        thread.SetSettings(settings);
        // Several cases ask about the same call, band and mode. Without a fresh cache, an answer
        // could come from an earlier case, and the count check below would see old entries.
        Dm->RbnLogCache->Clear();
        // The question mark shows whether the mark was written: an accepted spot that left it
        // alone would read "accept?" and not "accept".
        QString mark = QStringLiteral("?"), band, lat, lon;
        ::testing::internal::CaptureStdout();
        const bool accepted =
            thread.AllowedSpot(c.Spotter, c.Call, c.Freq, c.Mode, c.LoTW, c.EQSL, mark, band, lat, lon);
        const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
        QStringList reasons;
        // The console may carry other output too, so only lines with the monitor's prefix count.
        // The prefix is 12 characters long, and mid(12) leaves the bare reason.
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("RBNMonitor: ")))
                reasons << line.mid(12);
        // value(0) gives an empty string when there is no line, so a refusal without a reason
        // fails the comparison and does not index an empty list.
        const QString got = accepted ? QStringLiteral("accept") + mark : reasons.value(0);
        EXPECT_EQ(got, QString::fromLatin1(c.Expected)) << c.Call << " " << c.Freq << " got " << got.toStdString();
        // Judging stops at the first rule that refuses: one reason for a refused spot, none for an
        // accepted one.
        EXPECT_EQ(reasons.size(), accepted ? 0 : 1) << c.Call << " " << out.toStdString();
        // Refused before the log is asked.
        if (band.isEmpty()) {
            // An entry in the cache would mean the log had been queried for a spot that was
            // already turned down.
            EXPECT_EQ(Dm->RbnLogCache->Count(), 0);
        }
    }
    Dm->DebugLevel = 0;
}

// Breaks the monitor's own log connection and checks that ReconnectRbnMonCon makes the same query
// answer again. How the connection is lost depends on the engine, while the checks after the
// branch are shared.
TEST_P(RbnJudgeTest, ReconnectRbnMonConBringsTheLostConnectionBack)
{
    InsertQsoAt(Dm->MainCon, "2026-06-01", "11:00", "DL1AAA", 230, "20M", "14.025", "CW");
    // Ends the session from the server's side, so the client learns of it only at its next query.
    // The id has to be read over RbnMonCon itself, because CONNECTION_ID() names the session that
    // asks. The inner block releases the lock before the KILL is sent through the test server's
    // helper.
    auto killSession = [&] {
        QString id;
        {
            std::lock_guard lock(*Dm->RbnMonLock);
            id = QueryValue(Dm->RbnMonCon, QStringLiteral("SELECT CONNECTION_ID()"));
        }
        return TMariaDbServer::Shared().Exec(QStringLiteral("KILL ") + id);
    };
    if (GetParam() == cBackendMySql) {
        ASSERT_TRUE(killSession());
        // The next answer finds the session gone and brings it back itself.
        EXPECT_EQ(Dm->RbnWorkedInfo("DL1AAA", "20M", "CW"), "2026-06-01 11:00");
        // The query above has already repaired the connection, so it is killed again to give the
        // explicit reconnect below a dead session to work on.
        ASSERT_TRUE(killSession());
    } else {
        // SQLite has no server session to kill, so the connection is closed instead. Here the
        // query does not recover by itself and throws; only the explicit call brings the
        // connection back.
        Dm->RbnMonCon->Disconnect();
        EXPECT_THROW(Dm->RbnWorkedInfo("DL1AAA", "20M", "CW"), EDatabaseError);
    }
    EXPECT_TRUE(Dm->ReconnectRbnMonCon());
    EXPECT_EQ(Dm->RbnWorkedInfo("DL1AAA", "20M", "CW"), "2026-06-01 11:00");
}

HAVRIK_DATA_MODULE_ENGINES(RbnJudgeTest);

namespace {

// A band map that notes the callsigns it is given and does not draw them. Both methods take the
// lock, so a spot may arrive on one thread while the test reads on another.
class TRecordingBandMap : public TfrmBandMap
{
public:
    void AddToBandMap(double, const QString &call, const QString &, const QString &, const QString &, double, double,
                      quint32, quint32, bool, bool, bool) override
    {
        std::lock_guard lock(Lock);
        Calls << call;
    }
    QStringList Taken()
    {
        std::lock_guard lock(Lock);
        return Calls;
    }
    std::mutex Lock;
    QStringList Calls;
};

// The monitor with the country tables, a SQLite log and LoTW and eQSL user
// lists; a local RBN node as the only source.
class RbnMonitorTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    // The user lists are written to disk before they are loaded, and the local node is made the
    // only source before the control window is created. The monitor is not created here, because
    // some tests must write settings or connect before it exists.
    void SetUp() override
    {
        DebugLogStart();
        if (!StartJudgeModules())
            return;
        WriteHomeFile(QStringLiteral("lotw1.txt"), "K1ABC\nK2LOT\n");
        WriteHomeFile(QStringLiteral("eqsl.txt"), "DL1ABC\nK1ABC\n");
        Dm->LoadLoTWUsers();
        Dm->LoadeQSLUsers();
        SourceId = UseOnlyLocalRbnSource(Node.Port(), QStringLiteral("QA9STN"));
        Node.SetGreeting("Please enter your call:\r\n");
        Control = std::make_unique<TfrmRbnControl>();
        frmRbnControl = Control.get();
        // Records each QSO request as "call|freq|mode|keep" where the program would open the QSO
        // window.
        TfrmNewQSO::NewQSOFromSpotLink = [this](const QString &call, const QString &freq, const QString &mode,
                                                bool keep) {
            NewQsos << call + '|' + freq + '|' + mode + '|' + (keep ? "true" : "false");
        };
        SpotStore.Clear();
    }
    // The windows go before the connection and the modules they work with, and each global form
    // pointer is cleared together with its object. The static hooks must be reset as well:
    // NewQSOFromSpotLink captures this fixture, and the dialog hooks capture locals of a test that
    // has ended.
    void TearDown() override
    {
        Monitor.reset();
        frmRbnMonitor = nullptr;
        frmBandMap = nullptr;
        BandMap.reset();
        Control.reset();
        frmRbnControl = nullptr;
        FreeRbnConnection();
        SpotStore.Clear();
        TfrmNewQSO::NewQSOFromSpotLink = nullptr;
        TfrmRbnFilter::RunModal = nullptr;
        TfrmRbnFilter::PickCountry = nullptr;
        StopJudgeModules();
        DebugLogEnd();
    }
    void MakeMonitor()
    {
        Monitor = std::make_unique<TfrmRbnMonitor>();
        frmRbnMonitor = Monitor.get();
    }
    QTableWidget *Grid() { return Monitor->findChild<QTableWidget *>(QStringLiteral("sgRbn")); }
    // Returns "~" for a cell without an item, so a missing cell cannot pass for an empty text.
    QString Cell(int row, int column)
    {
        const QTableWidgetItem *item = Grid()->item(row, column);
        return item ? item->text() : QStringLiteral("~");
    }
    static QStringList Stored()
    {
        QStringList lines;
        for (const TSpotCandidate &s : SpotStore.Entries())
            lines << QStringLiteral("%1|kind %2|source %3").arg(s.Call).arg(s.Kind).arg(s.SourceId);
        return lines;
    }
    // The number becomes part of the callsign, so after rows have been dropped the call in row 0
    // tells how many are gone.
    static TRbnMonitorRow Row(int n)
    {
        return {QStringLiteral("DL0SKM"), QStringLiteral("C%1").arg(n), QStringLiteral("14025.0"),
                QStringLiteral("CW"), QString(), QString(), QStringLiteral("12")};
    }
    static TRbnSpotLine Spot(const QString &line)
    {
        TRbnSpotLine spot;
        EXPECT_TRUE(ParseRbnSpotLine(line, spot)) << line.toStdString();
        return spot;
    }
    // Counts the matching lines in the RBN debug log. The log is read again on every call, so this
    // can serve as a PumpUntil condition.
    int Entries(const QString &part)
    {
        int n = 0;
        for (const QString &l : DebugLogLines(QStringLiteral("RBN")))
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    TLocalTelnetServer Node;
    int SourceId = 0;
    std::unique_ptr<TfrmRbnControl> Control;
    std::unique_ptr<TfrmRbnMonitor> Monitor;
    std::unique_ptr<TRecordingBandMap> BandMap;
    QStringList NewQsos;
};

} // namespace

// Follows the spots from the node through the connection, queue and worker to the grid, and on to
// the band maps once the link is on. The worker exists only while the visible monitor has a
// connection, so the test checks for it before, during and after.
TEST_F(RbnMonitorTest, ListsTheNodesSpotsWithTheirMarksAndFeedsTheBandMapsOnlyWhileLinked)
{
    ConfigIni->WriteBool("RBNMonitor", "ToBandMap", false);
    BandMap = std::make_unique<TRecordingBandMap>();
    frmBandMap = BandMap.get();
    BandMap->show();
    MakeMonitor();
    Monitor->show();
    EXPECT_EQ(Monitor->Thread(), nullptr);

    // Before the worker runs a spot has nowhere to go.
    const QString early = QStringLiteral("DX de DL0SKM-#: 14020.0 K1EARLY CW 10 dB 20 WPM CQ 1000Z");
    Monitor->OnRbnSpot(early, Spot(early));
    EXPECT_EQ(Monitor->Queue().Count(), 0);

    ASSERT_TRUE(Control->ConnectToRbn());
    EXPECT_EQ(GetRbnConnection()->State(), TRbnConnection::Connecting);
    ASSERT_NE(Monitor->Thread(), nullptr);
    // ConnectToRbn returns while the connection is still being made. The login runs during the
    // pumping, and the callsign is the one line the node should have received so far.
    ASSERT_TRUE(PumpUntil([&] { return Node.Lines().size() == 1; }));
    ASSERT_EQ(Node.Lines().at(0).Text, "QA9STN");
    EXPECT_EQ(Monitor->findChild<QStatusBar *>(QStringLiteral("sbRbn"))->currentMessage(), "Connected to RBN");
    // The four calls cover every combination of the two user lists: K1ABC is in both ("LE"),
    // DL1ABC only in eQSL ("E"), K2LOT only in LoTW ("L") and K3NONE in neither. The log is empty,
    // hence the "N" in the DXCC column.
    ASSERT_TRUE(Node.Send("DX de DL0SKM-#: 14025.0 K1ABC CW 24 dB 22 WPM CQ 1234Z\r\n"
                          "DX de DL0SKM-#: 14030.0 DL1ABC CW 20 dB 22 WPM CQ 1234Z\r\n"
                          "DX de DL0SKM-#: 14035.0 K2LOT CW 18 dB 22 WPM CQ 1234Z\r\n"
                          "DX de DL0SKM-#: 14040.0 K3NONE CW 9 dB 22 WPM CQ 1234Z\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return Grid()->rowCount() == 4; })) << Grid()->rowCount();
    const QStringList titles = {"Source", "Freq", "DX", "Mode", "dB", "Qsl", "DXCC"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Grid()->horizontalHeaderItem(c)->text(), titles.at(c));
    EXPECT_EQ(QStringList({Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(0, 3), Cell(0, 4), Cell(0, 5), Cell(0, 6)}),
              QStringList({"DL0SKM", "14025.0", "K1ABC", "CW", "24", "LE", "N"}));
    EXPECT_EQ(QStringList({Cell(1, 5), Cell(2, 5), Cell(3, 5)}), QStringList({"E", "L", ""}));
    EXPECT_EQ(Grid()->currentRow(), 3);
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_TRUE(BandMap->Taken().isEmpty());

    // The link on: the next spot reaches both band maps as an RBN spot of the main source.
    Monitor->SetLinkToBandMap(true);
    EXPECT_TRUE(ConfigIni->ReadBool("RBNMonitor", "ToBandMap", false));
    EXPECT_TRUE(Control->findChild<QCheckBox *>(QStringLiteral("chkToBandMap"))->isChecked());
    ASSERT_TRUE(Node.Send("DX de DL0SKM-#: 7025.0 K4LINK CW 9 dB 22 WPM CQ 1234Z\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return Grid()->rowCount() == 5; }));
    // Only K4LINK is there: the four spots shown before the link was switched on are not passed on
    // afterwards.
    EXPECT_EQ(Stored(), QStringList({QStringLiteral("K4LINK|kind 0|source %1").arg(SourceId)}));
    EXPECT_EQ(BandMap->Taken(), QStringList({"K4LINK"}));

    // A double-click starts a QSO with the skimmer's exact mode.
    Grid()->setCurrentCell(1, 4);
    // The current cell is in the dB column, yet the call, frequency and mode come from their own
    // columns of that row.
    Monitor->sgRbnDblClick();
    EXPECT_EQ(NewQsos, QStringList({"DL1ABC|14030.0|CW|true"}));

    // Back to state 0: the worker goes and spots are dropped again.
    Control->DisconnectFromRbn();
    EXPECT_EQ(Monitor->Thread(), nullptr);
    Monitor->OnRbnSpot(early, Spot(early));
    EXPECT_EQ(Monitor->Queue().Count(), 0);
}

// The login prompt has no line end: a spot in the same packet is a line of
// its own, shown like any other, and the prompt is still answered.
TEST_F(RbnMonitorTest, ASpotInThePacketOfTheLoginPromptIsShown)
{
    // Prompt and spot arrive with no line break between them, so waiting for a line end before
    // answering would glue them into one line.
    Node.SetGreeting("Please enter your call: DX de DL0SKM-#: 14025.0 K1ABC CW 24 dB 22 WPM CQ 1234Z\r\n");
    MakeMonitor();
    Monitor->show();
    ASSERT_TRUE(Control->ConnectToRbn());
    ASSERT_TRUE(PumpUntil([&] { return Node.Lines().size() == 1; }));
    EXPECT_EQ(Node.Lines().at(0).Text, "QA9STN");
    ASSERT_TRUE(PumpUntil([&] { return Grid()->rowCount() == 1; })) << Grid()->rowCount();
    EXPECT_EQ(QStringList({Cell(0, 0), Cell(0, 1), Cell(0, 2)}), QStringList({"DL0SKM", "14025.0", "K1ABC"}));
}

// The reverse order of the usual start: the connection is up before the window exists. Creating
// the monitor is not enough, only showing it starts the worker. The single connection at the end
// proves that the window used the existing one.
TEST_F(RbnMonitorTest, ShowingTheWindowWhileConnectedStartsTheWorker)
{
    // With automatic connecting off, the connection comes from the test's own call.
    ConfigIni->WriteBool("RBN", "AutoConnectM", false);
    ASSERT_TRUE(Control->ConnectToRbn());
    ASSERT_TRUE(PumpUntil([&] { return Node.Lines().size() == 1; }));
    ASSERT_EQ(Node.Lines().at(0).Text, "QA9STN");
    MakeMonitor();
    EXPECT_EQ(Monitor->Thread(), nullptr);
    Monitor->show();
    ASSERT_NE(Monitor->Thread(), nullptr);
    ASSERT_TRUE(Node.Send("DX de DL0SKM-#: 14025.0 K1ABC CW 24 dB 22 WPM CQ 1234Z\r\n"));
    EXPECT_TRUE(PumpUntil([&] { return Grid()->rowCount() == 1; }));
    EXPECT_EQ(Node.Connections(), 1);
}

// Focus in the grid means paused. The test therefore controls the focus step by step and adds rows
// directly, with no worker involved.
TEST_F(RbnMonitorTest, TheGridKeepsItsLimitAndOnlyAppendsWhilePaused)
{
    MakeMonitor();
    Monitor->show();
    Monitor->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == Monitor.get(); }));
    // The activation's timer takes the focus off the grid.
    ASSERT_TRUE(PumpUntil([&] { return !Monitor->tmrUnfocus.isActive(); }));

    // No row yet: a double-click does nothing.
    Monitor->sgRbnDblClick();
    // The grid holds 999 spots, 1000 rows with the header. After 1001 additions the two oldest, C1
    // and C2, are gone and C3 is on top.
    for (int n = 1; n <= 1001; ++n)
        Monitor->AddSpotToGrid(Row(n));
    EXPECT_EQ(Grid()->rowCount() + 1, 1000);
    EXPECT_EQ(Cell(0, 2), "C3");
    EXPECT_EQ(Grid()->horizontalHeaderItem(2)->text(), "DX");
    EXPECT_EQ(Monitor->windowTitle(), "RBN Monitor");

    Grid()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return Grid()->hasFocus(); }));
    EXPECT_EQ(Monitor->windowTitle(), "RBN Monitor  PAUSED!");
    Grid()->setCurrentCell(10, 0);
    // These 40 rows go past the limit: while paused nothing is dropped, as removing rows at the
    // top would shift what the user is reading.
    for (int n = 1002; n <= 1041; ++n)
        Monitor->AddSpotToGrid(Row(n));
    EXPECT_EQ(Grid()->rowCount(), 999 + 40);
    EXPECT_EQ(Cell(0, 2), "C3");
    EXPECT_EQ(Grid()->currentRow(), 10); // the view stays
    EXPECT_EQ(Monitor->PausedRowCount(), 40);

    Grid()->clearFocus();
    EXPECT_EQ(Monitor->windowTitle(), "RBN Monitor");
    // The first row after the pause trims the whole backlog at once. C3 to C1042 are 1040 rows, 41
    // more than the 999 allowed, so C44 is on top and the new row, index 998, is current again.
    Monitor->AddSpotToGrid(Row(1042));
    EXPECT_EQ(Grid()->rowCount() + 1, 1000);
    EXPECT_EQ(Cell(0, 2), "C44");
    EXPECT_EQ(Grid()->currentRow(), 998);
    EXPECT_EQ(Monitor->PausedRowCount(), 0);

    // A row without a frequency is no spot to work.
    TRbnMonitorRow bad = Row(1043);
    bad.Freq.clear();
    Monitor->AddSpotToGrid(bad);
    Monitor->sgRbnDblClick();
    EXPECT_TRUE(NewQsos.isEmpty());

    Monitor->findChild<QAction *>(QStringLiteral("acClear"))->trigger();
    EXPECT_EQ(Grid()->rowCount(), 0);
    EXPECT_EQ(Grid()->horizontalHeaderItem(0)->text(), "Source");
}

// Follows one worker through an overfull queue, a lost database connection, an unusable filter
// expression and its stop. The debug log and the SpotsProcessed counter are the evidence, since
// refused spots leave no trace in the grid.
TEST_F(RbnMonitorTest, TheWorkerLogsItsLifeAndSurvivesADatabaseError)
{
    MakeMonitor();
    // Has to be short before the worker starts, so the alive line appears within the wait.
    Monitor->AliveIntervalMs = 50;
    // 600 spots before the worker takes any: the queue keeps the newest 500.
    const QString noBand = QStringLiteral("DX de DL0SKM-#: 3000.0 K1ABC CW 24 dB 22 WPM CQ 1234Z");
    // 600 pushes into room for 500 give dropped=100. They go straight into the queue, not through
    // OnRbnSpot, and the alive line shows received10min=0. 3000.0 is in no band, so none of them
    // reaches the grid.
    for (int i = 0; i < 600; ++i)
        Monitor->Queue().Push(noBand, Spot(noBand));
    Monitor->RunRbnThread();
    ASSERT_TRUE(PumpUntil([&] { return Monitor->Thread()->SpotsProcessed.load() == 500; }));
    ASSERT_TRUE(PumpUntil([&] { return Entries("alive, spots processed=500 queue=0 dropped=100 received10min=0") > 0; }));
    EXPECT_EQ(Entries("thread started"), 1);

    // A lost database connection costs one spot; the next one is handled.
    {
        // The worker queries this connection from its own thread, so it may be closed only under
        // the lock.
        std::lock_guard lock(*Dm->RbnMonLock);
        Dm->RbnMonCon->Disconnect();
    }
    const QString lost = QStringLiteral("DX de DL0SKM-#: 14025.0 K1LOST CW 24 dB 22 WPM CQ 1234Z");
    const QString next = QStringLiteral("DX de DL0SKM-#: 14025.0 K1NEXT CW 24 dB 22 WPM CQ 1234Z");
    Monitor->OnRbnSpot(lost, Spot(lost));
    // Waiting for the exception before sending the next spot makes sure that K1LOST is the one
    // that meets the closed connection.
    ASSERT_TRUE(PumpUntil([&] { return Entries("EXCEPTION") == 1; }));
    Monitor->OnRbnSpot(next, Spot(next));
    ASSERT_TRUE(PumpUntil([&] { return Grid()->rowCount() == 1; }));
    EXPECT_EQ(Cell(0, 2), "K1NEXT");
    EXPECT_EQ(Entries(QStringLiteral(" | while: spot=") + lost
                      + QStringLiteral(" dxstn=K1LOST spotter=DL0SKM freq=14025.0 mode=CW")),
              1);
    EXPECT_TRUE(DebugLogLines(QStringLiteral("DB")).contains(QStringLiteral("RbnMonCon: reconnected")));

    // A stored expression that does not compile: one line per hand-over, no exception per spot.
    ConfigIni->WriteBool("RBNFilter", "AllowOnlyCallReg", true);
    ConfigIni->WriteString("RBNFilter", "AllowOnlyCallRegValue", "K1[");
    // Hands the changed settings to the running worker. The five spots that follow are refused but
    // still counted as processed, so the counter tells when they are done; the grid stays at one
    // row and the exception count at one.
    Monitor->LoadRbnFilter();
    const qint64 before = Monitor->Thread()->SpotsProcessed.load();
    for (int i = 0; i < 5; ++i)
        Monitor->OnRbnSpot(next, Spot(next));
    ASSERT_TRUE(PumpUntil([&] { return Monitor->Thread()->SpotsProcessed.load() == before + 5; }));
    EXPECT_EQ(Entries("invalid call expression"), 1);
    EXPECT_EQ(Entries("EXCEPTION"), 1);
    EXPECT_EQ(Grid()->rowCount(), 1);

    // The leaving line is checked right after this call with no pumping, so stopping has to wait
    // until the worker has finished.
    Monitor->StopRbnThread();
    EXPECT_EQ(Monitor->Thread(), nullptr);
    EXPECT_EQ(Entries("thread leaving Execute, Terminated=True"), 1);
}

namespace {

// Finds a control by type and object name and reports a missing one by its name.
template <class T>
T *Child(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// What is entered in the dialog, and what must be in the settings after OK.
struct TFilterCase
{
    const char *Radio, *Hours, *Date, *Time, *CallRadio, *Expression;
    const char *Message; // empty: accepted
    const char *Focus;
    // 7 is the value written before each case, so it means nothing was stored. 48 is stored when
    // the hours are no number but the date rule is chosen and they go unchecked.
    int StoredHours;
    const char *StoredDate, *StoredTime;
};

} // namespace

TEST_F(RbnMonitorTest, TheFilterDialogChecksOnlyWhatTheChosenRulesUse)
{
    // Bad input counts only under the rule that uses it. The month 13 is an error with the date
    // rule; with the hour rule the dialog accepts it and stores an empty date. "K1[" is refused
    // for the expression rule and stored as typed when all stations are allowed.
    const TFilterCase cases[] = {
        {"rbIgnWkdHour", "abc", "", "", "rbAllDx", "", "Please enter correct number of hours, please", "edtLastHours",
         7, "", ""},
        {"rbIgnWkdDate", "abc", "2024-02-29", "23:59", "rbAllDx", "", "", "", 48, "2024-02-29", "23:59"},
        {"rbIgnWkdDate", "12", "2026-13-01", "10:00", "rbAllDx", "", "Enter date in correct format, please", "edtDate",
         7, "", ""},
        {"rbIgnWkdDate", "12", "2026-01-01", "25:00", "rbAllDx", "", "Enter time in correct format, please", "edtTime",
         7, "", ""},
        {"rbIgnWkdHour", "24", "2026-13-01", "x", "rbAllDx", "", "", "", 24, "", ""},
        {"rbIgnWkdHour", "24", "", "", "rbOnlyCallReg", "K1[", "Enter a valid regular expression, please",
         "edtDXOnlyExpres", 7, "", ""},
        {"rbIgnWkdHour", "24", "", "", "rbAllDx", "K1[", "", "", 24, "", ""},
    };
    for (const TFilterCase &c : cases) {
        // Known values before each case, because an accepted one changes them and would distort
        // the next.
        ConfigIni->WriteInteger("RBNFilter", "IgnHourValue", 7);
        ConfigIni->WriteString("RBNFilter", "IgnDateValue", "");
        ConfigIni->WriteString("RBNFilter", "IgnTimeValue", "");
        TMessageDlgRecorder boxes;
        TfrmRbnFilter dialog;
        dialog.show();
        Child<QRadioButton>(&dialog, c.Radio)->setChecked(true);
        Child<QRadioButton>(&dialog, c.CallRadio)->setChecked(true);
        Child<QLineEdit>(&dialog, "edtLastHours")->setText(c.Hours);
        Child<QLineEdit>(&dialog, "edtDate")->setText(c.Date);
        Child<QLineEdit>(&dialog, "edtTime")->setText(c.Time);
        Child<QLineEdit>(&dialog, "edtDXOnlyExpres")->setText(c.Expression);
        Child<QPushButton>(&dialog, "btnOK")->click();
        const std::string label = std::string(c.Radio) + " " + c.Hours + " " + c.Date + " " + c.Time + " " + c.Expression;
        if (*c.Message) {
            ASSERT_EQ(boxes.Calls().size(), 1u) << label;
            EXPECT_EQ(boxes.Last().Caption, "Error...");
            EXPECT_EQ(boxes.Last().Text, c.Message);
            EXPECT_EQ(boxes.Last().DlgType, mtError);
            // A refused dialog stays open with the focus on the field at fault, so the user can
            // correct it at once.
            EXPECT_TRUE(dialog.isVisible()) << label;
            ASSERT_NE(dialog.focusWidget(), nullptr) << label;
            EXPECT_EQ(dialog.focusWidget()->objectName(), c.Focus) << label;
        } else {
            EXPECT_TRUE(boxes.Calls().empty()) << label;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << label;
            EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "AllowOnlyCallRegValue", "?"), c.Expression);
        }
        EXPECT_EQ(ConfigIni->ReadInteger("RBNFilter", "IgnHourValue", 0), c.StoredHours) << label;
        EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "IgnDateValue", "?"), c.StoredDate) << label;
        EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "IgnTimeValue", "?"), c.StoredTime) << label;
    }
}

// Drives the dialog through its hooks: RunModal stands in for the modal loop and plays the user,
// PickCountry stands in for the country list. Both ways into the dialog are used, the monitor's
// action and the control window's button.
TEST_F(RbnMonitorTest, TheFilterDialogStoresCleanListsAndOnlyOnOk)
{
    MakeMonitor();
    Monitor->RunRbnThread();
    const QString defaultCont = Monitor->Thread()->CurrentSettings().AllowCont;

    // Cancel writes nothing and the worker keeps its filter.
    int runs = 0;
    TfrmRbnFilter::RunModal = [&](TfrmRbnFilter &d) {
        ++runs;
        d.show();
        Child<QLineEdit>(&d, "edtDXCont")->setText("AF");
        Child<QPushButton>(&d, "btnCancel")->click();
        return d.result();
    };
    Monitor->acFilterExecute();
    EXPECT_EQ(runs, 1);
    // The fallback text comes back only if the key does not exist, so this proves that Cancel did
    // not even write the defaults.
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "AllowCont", "absent"), "absent");
    EXPECT_EQ(Monitor->Thread()->CurrentSettings().AllowCont, defaultCont);

    // Without the picker the country buttons say so.
    {
        TMessageDlgRecorder boxes;
        TfrmRbnFilter d;
        d.show();
        Child<QPushButton>(&d, "btnDXCCnty")->click();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, "Country list is not available yet.");
    }

    // Taken in the order of the clicks below: two for the wanted countries, one for the unwanted.
    // The repeated DL shows that duplicates are kept.
    QStringList picks = {"DL", "DL", "OK"};
    TfrmRbnFilter::PickCountry = [&](QWidget *, QString &prefix) {
        prefix = picks.takeFirst();
        return true;
    };
    TfrmRbnFilter::RunModal = [&](TfrmRbnFilter &d) {
        ++runs;
        d.show();
        auto *cont = Child<QLineEdit>(&d, "edtDXCont");
        cont->clear();
        // Real key events, because the field turns letters into capitals as they are typed.
        QTest::keyClicks(cont, "eu, na");
        EXPECT_EQ(cont->text(), "EU, NA");
        auto *src = Child<QLineEdit>(&d, "edtSrcCall");
        src->clear();
        QTest::keyClicks(src, "dl0, k1");
        // A band list left empty is stored as the full list of bands, not as an empty one.
        Child<QLineEdit>(&d, "edtDXBand")->clear();
        Child<QPushButton>(&d, "btnDXCCnty")->click();
        Child<QPushButton>(&d, "btnDXCCnty")->click();
        Child<QPushButton>(&d, "btnDXCNotCnty")->click();
        EXPECT_EQ(Child<QLineEdit>(&d, "edtDXCnty")->text(), "DL, DL");
        Child<QPushButton>(&d, "btnOK")->click();
        return d.result();
    };
    // The control window's filter button runs the same dialog and reloads the worker.
    Child<QToolButton>(Control.get(), "btnFilter")->click();
    EXPECT_EQ(runs, 2);
    // The space typed after the comma is gone in the stored value, and the worker receives the
    // same cleaned text.
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "AllowCont", ""), "EU,NA");
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "SrcCall", ""), "DL0,K1");
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "AllowBands", ""), QLatin1String(cRbnAllBands));
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "AllowCnty", ""), "DL,DL");
    EXPECT_EQ(ConfigIni->ReadString("RBNFilter", "NotCnty", ""), "OK");
    const TRbnFilterSettings now = Monitor->Thread()->CurrentSettings();
    EXPECT_EQ(now.AllowCont, "EU,NA");
    EXPECT_EQ(now.SrcCall, QStringList({"DL0", "K1"}));
}

// A worker without a window judges and delivers nowhere: only the locks of
// the cache, the data module and the settings hand-over meet here, so the
// thread sanitizer sees every one of them.
TEST_F(RbnMonitorTest, TheWorkerJudgesWhileTheClubsReloadAndTheCacheIsDropped)
{
    AddQso("DL1ABC", 230, "20M", "14.025", "CW");
    TRbnSpotQueue queue(500);
    TRbnThread worker(&queue, nullptr, nullptr);
    worker.SetSettings(ReadRbnFilterSettings());
    worker.start();
    // Each round of the loop below reloads the clubs, drops the cache and hands over new settings
    // while the worker is judging. The 20-second limit ends the test if the worker gets stuck.
    constexpr int cSpots = 300;
    int pushed = 0;
    QElapsedTimer t;
    t.start();
    while (worker.SpotsProcessed.load() < cSpots && t.elapsed() < 20000) {
        // Keeping fewer than 50 spots waiting in a queue of 500 means none is dropped; a dropped
        // spot would keep the counter from ever reaching 300.
        if (pushed < cSpots && queue.Count() < 50) {
            // The running number makes every call different, K0ABC to K299ABC, so a spot cannot be
            // answered from an earlier one's cache entry.
            const QString line = QStringLiteral("DX de DL0SKM-#: 14025.0 K%1ABC CW 24 dB 22 WPM CQ 1234Z").arg(pushed++);
            queue.Push(line, Spot(line));
        }
        Dm->LoadClubSettings();
        Dm->RbnLogCache->InvalidateMembers();
        Dm->RbnLogCache->Clear();
        TRbnFilterSettings settings = ReadRbnFilterSettings();
        // Runs through 1 to 48 hours as spots are pushed, so the worker is handed a changing
        // limit: 47 pushed gives 48, 48 pushed gives 1 again.
        settings.IgnHourValue = 1 + pushed % 48;
        worker.SetSettings(settings);
    }
    EXPECT_EQ(worker.SpotsProcessed.load(), cSpots);
    worker.Stop();
    // A QThread must not be destroyed while it is running, and the worker is a local, so it has to
    // end before the test returns.
    EXPECT_TRUE(worker.wait(10000));
    EXPECT_EQ(Entries("EXCEPTION"), 0);
}
