// The text band map on a SQLite log with the program's clock in the test's
// hand: the worker's placing, worked rule, ageing and full table, the
// redraw with the rig and the pause, the click, "bandmap.csv", the filter
// dialog and the xplanet marker file with both writers.
#include "core/MyIni.h"
#include "logging/frmNewQSO.h"
#include "spots/BandMapThread.h"
#include "spots/RbnLogCache.h"
#include "spots/XplanetMarker.h"
#include "spots/frmBandMap.h"
#include "spots/frmBandMapFilter.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/spots/MemoTexts.h"

#include "platform/ui/MessageDlgRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// TColor keeps red in the low byte and blue in the high one, so Red is 0x0000FF here but comes out
// as 0xFF0000 in the marker file.
constexpr TColor Black = 0x000000, White = 0xFFFFFF, Red = 0x0000FF;

// The band map window over the data modules, with the clock at Now.
class TBandMapFixture : public TDataModules
{
protected:
    // Called from SetUp. An ASSERT that fails in a helper leaves just that helper, so
    // HasFatalFailure is asked after the calls that may fail, before later lines use modules that
    // did not start.
    void StartBandMap(int backend)
    {
        Now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        // The lambda reads Now at each call, so a test moves the program's time by assigning Now.
        // It captures the fixture and must be taken out again before the fixture dies.
        TdmUtils::NowUtc = [this] { return Now; };
        StartModules(backend);
        if (::testing::Test::HasFatalFailure())
            return;
        // Cycle pumps the event loop, so a running timer could fire in the middle of a test.
        Dm->tmrDBPing->stop();
        if (backend == cBackendMySql) {
            ConnectToSharedServer();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        OpenFirstLog(backend);
        Map = std::make_unique<TfrmBandMap>();
        // Settings are taken from ConfigIni at this call. A test that writes other values later
        // has to call LoadSettings again before they count.
        Map->LoadSettings();
    }
    void StopBandMap()
    {
        // The window goes before the modules it works on. googletest runs TearDown even when SetUp
        // stopped early, so Map may still be null here, which reset accepts.
        Map.reset();
        StopModules();
        TdmUtils::NowUtc = nullptr;
    }

    // Two full cycles of the worker, so a spot added before is placed and drawn.
    void Cycle()
    {
        // The first wait may be met by a cycle that was already under way when the spot was added.
        // The second count starts after that one, so a whole cycle follows the spot.
        for (int i = 0; i < 2; ++i) {
            // The count is read before Wake. Read afterwards, it could already include the woken
            // cycle, and the wait would then need one more.
            const int before = Map->BandMapThread->Cycles();
            Map->BandMapThread->Wake();
            ASSERT_TRUE(PumpUntil([&] { return Map->BandMapThread->Cycles() > before; }));
        }
        // A redraw asked for in the last cycle has run once the queue is empty.
        QCoreApplication::processEvents();
    }
    void Add(double kHz, const char *call, const char *mode = "CW", const char *band = "40M",
             TColor color = Black, const char *split = "")
    {
        // The last two flags are LoTW and eQSL membership. Tests of the user filters call
        // AddToBandMap directly to set them.
        Map->AddToBandMap(kHz, S(call), S(mode), S(band), S(split), 50.08, 14.42, color, White, false, false, false);
    }
    QStringList Lines() const { return MemoTexts(*Map->Memo); }
    TColor LineColor(int index) const
    {
        QString text;
        TColor c = 0, b = 0;
        qint32 tag = 0;
        Map->Memo->ReadLine(text, c, b, tag, index);
        return c;
    }
    QString Home(const char *name) const { return Dm->HomeDir + S(name); }

    QDateTime Now;
    std::unique_ptr<TfrmBandMap> Map;
};

class BandMapTest : public TBandMapFixture, public ::testing::Test
{
protected:
    void SetUp() override { StartBandMap(cBackendSqlite); }
    void TearDown() override { StopBandMap(); }
};

// The parameter is the backend number. Tests belong here when their result depends on SQL that
// both engines must answer alike.
class BandMapEngineTest : public TBandMapFixture, public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            // The server is shared between tests, so its databases are reset before the modules
            // open them. Rows left by an earlier test would change which stations count as worked.
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        StartBandMap(GetParam());
    }
    void TearDown() override { StopBandMap(); }
};

TEST(BandMapItemTest, FileNumberFormsAndFading)
{
    // The form has a sign column that is blank for zero and positive numbers, 16 decimals and an
    // exponent of three digits. The tail of -71.06 shows the nearest double, not a rounding slip.
    EXPECT_EQ(ScientificText(14025.5), S(" 1.4025500000000000E+004"));
    EXPECT_EQ(ScientificText(0), S(" 0.0000000000000000E+000"));
    EXPECT_EQ(ScientificText(-71.06), S("-7.1060000000000002E+001"));
    EXPECT_EQ(ScientificText(0.00125), S(" 1.2500000000000000E-003"));
    EXPECT_EQ(FadeColor(White, 60), White);
    // 60 is 0x3C and is added to each colour byte: 0x10, 0x20 and 0x30 become 0x4C, 0x5C and 0x6C.
    // White stays white because a byte stops at 0xFF.
    EXPECT_EQ(FadeColor(0x102030, 60), TColor(0x4C5C6C));
    // The frequency is filled up to 10 characters, then comes the star column, then the call
    // filled up to 8, then the split text.
    EXPECT_EQ(FormatBandMapText(7025.5, S("DL1ABC"), true, S("UP 2"), 10, 8), S("7025.500  *DL1ABC  UP 2"));
}

TEST_F(BandMapTest, OneLinePerStationBandAndModeWithTheLaterSpot)
{
    Add(7025.0, "DL1ABC", "CW", "40M", Black, "first");
    Cycle();
    // Call, band and mode are the same as before, so this spot takes over the line at 7025.0 with
    // its own frequency, colour and split text. The RTTY spot below differs in mode and gets a
    // line of its own.
    Add(7026.5, "DL1ABC", "CW", "40M", Red, "later");
    Add(7040.0, "DL1ABC", "RTTY", "40M");
    Cycle();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(S("\n")).toStdString();
    EXPECT_TRUE(lines[0].startsWith(S(" 7026.500    DL1ABC       later"))) << lines[0].toStdString();
    EXPECT_EQ(LineColor(0), Red);
    EXPECT_TRUE(lines[1].contains(S("7040.000")));

    // Working the station in RTTY takes away the RTTY line and leaves the CW line of the same call
    // and band.
    Map->AddWorked(S("DL1ABC"), S("RTTY"), S("40M"));
    Cycle();
    EXPECT_EQ(Lines().size(), 1);
    EXPECT_TRUE(Lines()[0].contains(S("7026.500")));
}

TEST_F(BandMapTest, AFullTableDropsANewStationButTakesANewSpotOfAShownOne)
{
    for (int i = 0; i < cBandMapSlots; ++i)
        Map->AddToBandMap(7000.0 + i, S("K%1").arg(i), S("CW"), S("40M"), QString(), 0, 0, Black, White, false,
                          false, false);
    Cycle();
    ASSERT_EQ(Lines().size(), cBandMapSlots);
    Add(7300.0, "NEW1");
    // K5 already has a line at 7005.0, so its new spot needs no free slot. It moves to the end
    // because lines run by frequency and 7301.0 is above the highest filler, 7199.0.
    Add(7301.0, "K5");
    Cycle();
    EXPECT_FALSE(Lines().join(S("\n")).contains(S("NEW1")));
    EXPECT_TRUE(Lines().last().contains(S("7301.000")));
    EXPECT_EQ(Lines().size(), cBandMapSlots);
    EXPECT_EQ(Map->StatusText(), S("200 spots shown, 1 hidden: 1 by \"band map full\""));

    // Once the removal period is over the dropped spot is no longer counted.
    Now = Now.addSecs(721);
    // 721 seconds is 12 minutes and one second. The shown lines have run out by then as well, so
    // the status falls back to the plain form with no hidden part.
    Cycle();
    EXPECT_EQ(Map->StatusText(), S("0 spots"));
}

TEST_F(BandMapTest, TheUserFiltersKeepLotwOrEqslUsersAndCountTheOthers)
{
    const struct
    {
        bool lotw, eqsl;
        const char *calls;
        const char *status;
    } cases[] = {
        {true, false, "K1AAA K3CCC", "2 spots shown, 2 hidden: 2 by \"Show only LoTW users\""},
        {false, true, "K2BBB K3CCC", "2 spots shown, 2 hidden: 2 by \"Show only eQSL users\""},
        {true, true, "K1AAA K2BBB K3CCC", "3 spots shown, 1 hidden: 1 by \"Show only LoTW or eQSL users\""},
        {false, false, "K1AAA K2BBB K3CCC K4DDD", "4 spots"},
    };
    // The table is not emptied between the cases. K1AAA is shown in the first case and must be
    // gone in the second, and the hidden count must not add up from one case to the next.
    for (const auto &c : cases) {
        ConfigIni->WriteBool(S("BandMapFilter"), S("OnlyLoTW"), c.lotw);
        ConfigIni->WriteBool(S("BandMapFilter"), S("OnlyeQSL"), c.eqsl);
        Map->LoadSettings();
        const std::tuple<double, const char *, bool, bool> spots[] = {
            {7010, "K1AAA", true, false}, {7020, "K2BBB", false, true}, {7030, "K3CCC", true, true},
            {7040, "K4DDD", false, false}};
        for (const auto &[kHz, call, lotw, eqsl] : spots)
            Map->AddToBandMap(kHz, S(call), S("CW"), S("40M"), QString(), 0, 0, Black, White, false, lotw, eqsl);
        Cycle();
        QStringList calls;
        // Split at blanks, a line gives the frequency first and the call second. value(1) yields
        // an empty string rather than failing if a line has no second word.
        for (const QString &line : Lines())
            calls << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1);
        EXPECT_EQ(calls.join(QLatin1Char(' ')), S(c.calls)) << c.lotw << c.eqsl;
        EXPECT_EQ(Map->StatusText(), S(c.status)) << c.lotw << c.eqsl;
    }
}

TEST_F(BandMapTest, LinesFadeInTwoStepsAndGo)
{
    // The three periods are minutes: 2, 3 and 4 here, that is 120, 180 and 240 seconds. They are
    // read by LoadSettings, so they must be written first.
    ConfigIni->WriteInteger(S("BandMap"), S("FirstAging"), 2);
    ConfigIni->WriteInteger(S("BandMap"), S("SecondAging"), 3);
    ConfigIni->WriteInteger(S("BandMap"), S("Disep"), 4);
    Map->LoadSettings();
    Add(7010.0, "DL1AAA", "CW", "40M", 0x102030);
    Add(7020.0, "DL2BBB", "CW", "40M", White);
    Cycle();
    ASSERT_EQ(Lines().size(), 2);
    const struct
    {
        int seconds;
        int lines;
        // A step starts after its period, not at it: at 120 seconds the colour is untouched, at
        // 121 it is faded. The second step adds 100 (0x64) to the original bytes, not to the faded
        // ones: 0x10, 0x20 and 0x30 become 0x74, 0x84 and 0x94. At 241 seconds the lines are gone.
        TColor first;
    } steps[] = {{120, 2, 0x102030}, {121, 2, 0x4C5C6C}, {180, 2, 0x4C5C6C}, {181, 2, 0x748494}, {241, 0, 0}};
    const QDateTime start = Now;
    for (const auto &step : steps) {
        // The age is set from the fixed start, so the steps do not add up and each number in the
        // table is the age of the spots.
        Now = start.addSecs(step.seconds);
        Cycle();
        ASSERT_EQ(Lines().size(), step.lines) << step.seconds;
        if (step.lines) {
            EXPECT_EQ(LineColor(0), step.first) << step.seconds;
            EXPECT_EQ(LineColor(1), White) << step.seconds;
        }
    }
}

TEST_P(BandMapEngineTest, AStationWorkedWithinTheLastHoursIsNotShown)
{
    // 10 hours before the clock's 12:00 UTC.
    ExecStatements(Dm->MainCon, {S("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif) "
                                   "VALUES ('2026-06-01','02:00','DL1ABC',7.025,'CW','40M',230)")});
    ConfigIni->WriteBool(S("BandMapFilter"), S("ShowAll"), false);
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), true);
    Map->LoadSettings();
    // This spot matches the logged contact in call, band and mode. The next two differ in mode or
    // in band, which is enough for them to be shown.
    Add(7025.0, "DL1ABC");
    Add(7026.0, "DL1ABC", "SSB");
    Add(14025.0, "DL1ABC", "CW", "20M");
    Cycle();
    const QString shown = Lines().join(S("\n"));
    EXPECT_FALSE(shown.contains(S("7025.000"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(S("7026.000")));
    EXPECT_TRUE(shown.contains(S("14025.000")));
    EXPECT_EQ(Map->StatusText(), S("2 spots shown, 1 hidden: 1 by \"worked in the last 48 hours\""));

    // A later spot of the station that is placed ends the count.
    ConfigIni->WriteBool(S("BandMapFilter"), S("ShowAll"), true);
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), false);
    Map->LoadSettings();
    // The spot has to be added again: the one refused under the old settings is not brought back
    // by loading new ones.
    Add(7025.0, "DL1ABC");
    Cycle();
    EXPECT_TRUE(Lines().join(S("\n")).contains(S("7025.000")));
    EXPECT_EQ(Map->StatusText(), S("3 spots"));
}

// TEST_P cases run only when the suite is instantiated, so without this line the worked rule would
// go untested.
HAVRIK_DATA_MODULE_ENGINES(BandMapEngineTest);

TEST_F(BandMapTest, AnErrorInACycleLeavesTheWorkerTakingSpots)
{
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), true);
    Map->LoadSettings();
    // With its table renamed, the log query for the worked rule fails inside the worker's cycle.
    // NoWkdHour is switched on above so that placing a spot needs that query.
    Exec(S("ALTER TABLE havrik_main RENAME TO havrik_main_gone"));
    Add(7010.0, "DL1AAA");
    Cycle();
    EXPECT_EQ(Lines().size(), 0);
    Exec(S("ALTER TABLE havrik_main_gone RENAME TO havrik_main"));
    Add(7020.0, "DL2BBB");
    Cycle();
    // Two spots were added and one line is expected, so the spot from the failed cycle is not
    // tried again.
    EXPECT_EQ(Lines().size(), 1);
}

TEST_F(BandMapTest, EscapeGoesBackToTheCallField)
{
    int focused = 0;
    // The link is static and outlives the test. It is put back before the checks, because the
    // lambda refers to a local variable.
    const auto saved = TfrmNewQSO::FocusCallFieldLink;
    TfrmNewQSO::FocusCallFieldLink = [&focused] { ++focused; };
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Map.get(), &escape);
    TfrmNewQSO::FocusCallFieldLink = saved;
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(BandMapTest, TheToolsButtonSaysItIsNotAvailableYet)
{
    // The recorder must exist before the click, since it takes the message box's place and keeps
    // its text.
    TMessageDlgRecorder boxes;
    Map->findChild<QToolButton *>(S("tbtnTools"))->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("Tools is not available yet."));
}

TEST_F(BandMapTest, TheRigMarksItsLineAndFiltersTheModes)
{
    Add(7024.8, "DL1AAA");
    Add(7025.2, "DL2BBB", "SSB");
    Add(7025.5, "DL3CCC");
    Cycle();
    // The rig frequency is in tenths of a hertz, so 70250000 is 7025.0 kHz. The spots 0.2 kHz to
    // either side get the bar in the first column, the one 0.5 kHz away does not.
    Map->RigFreq = 70250000;
    Map->SyncShowItems();
    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(S("|7024.800")));
    EXPECT_TRUE(lines[1].startsWith(S("|7025.200")));
    EXPECT_TRUE(lines[2].startsWith(S(" 7025.500")));

    EXPECT_EQ(Map->StatusText(), S("3 spots"));

    ConfigIni->WriteBool(S("BandMap"), S("OnlyActiveMode"), true);
    Map->LoadSettings();
    // A rig in USB matches spots marked SSB. The two CW spots are hidden and counted under the
    // mode filter.
    Map->RigMode = S("USB");
    Map->SyncShowItems();
    lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(S("DL2BBB")));
    EXPECT_EQ(Map->StatusText(), S("1 spot shown, 2 hidden: 2 by \"Show only active mode\""));

    ConfigIni->WriteBool(S("BandMap"), S("OnlyActiveBand"), true);
    Map->LoadSettings();
    Map->RigBand = S("20M");
    Map->SyncShowItems();
    // The mode filter is still on, and the CW spots would fail it too, yet all three are counted
    // under the band. A spot is counted once, and the band is the reason given.
    EXPECT_EQ(Map->StatusText(), S("0 spots shown, 3 hidden: 3 by \"Show only active band\""));
    Map->RigFreq = 0;
    Map->RigMode.clear();
    Map->RigBand.clear();
    // Both filters are still switched on. With no mode and band from the rig they have nothing to
    // compare with, so they hide nothing.
    Map->SyncShowItems();
    EXPECT_EQ(Lines().size(), 3);
    EXPECT_EQ(Map->StatusText(), S("3 spots"));
}

TEST_F(BandMapTest, AnActiveWindowIsPausedAndKeepsItsLines)
{
    Add(7010.0, "DL1AAA");
    Cycle();
    Map->FormActivate();
    EXPECT_EQ(Map->windowTitle(), S("BM PAUSED!"));
    // A spot that arrives during the pause is not lost. It waits and shows up after
    // FormDeactivate, which is why the last count is 2.
    Add(7020.0, "DL2BBB");
    Cycle();
    EXPECT_EQ(Lines().size(), 1);
    Map->FormDeactivate();
    EXPECT_EQ(Map->windowTitle(), S("Band map"));
    Cycle();
    EXPECT_EQ(Lines().size(), 2);
}

TEST_F(BandMapTest, AClickOnALineWithAMembershipNoteReachesTheQsoWindow)
{
    ConfigIni->WriteBool(S("BandMap"), S("ShowMembership"), true);
    Map->LoadSettings();
    // The key carries the day of the fixture's clock, so it has to change together with Now. The
    // entry must be stored before the cycle that places the spot.
    Dm->RbnLogCache->Store(S("M|DL2BBB|2026-06-01"), QString(), 0, S("AGCW"));
    Add(7010.0, "DL1AAA");
    Add(7020.5, "DL2BBB", "SSB");
    Cycle();
    ASSERT_EQ(Lines().size(), 2);
    EXPECT_TRUE(Lines()[1].endsWith(S(" (AGCW)"))) << Lines()[1].toStdString();
    QStringList clicks;
    Map->OnSpotClick = [&](QObject *, const QString &call, const QString &mode, qint64 freq) {
        clicks << call + S(" ") + mode + S(" ") + QString::number(freq);
    };
    Map->MemoLineClick(1);
    // There are two lines, so index 7 is past the end and must not call OnSpotClick. The list
    // below therefore holds a single click.
    Map->MemoLineClick(7);
    EXPECT_EQ(clicks, QStringList{S("DL2BBB SSB 70205000")});
}

TEST_F(BandMapTest, ClosingWithSaveWritesTheWholeTableAndLoadingShowsTheSpotsAgain)
{
    ConfigIni->WriteBool(S("BandMap"), S("Save"), true);
    Add(7010.0, "DL1AAA");
    // The call and the split text contain the file's own field separator. Both come back with a
    // comma in its place, so the fields after them stay where they belong.
    Map->AddToBandMap(7020.0, S("RB|N1"), S("CW"), S("40M"), S("up|2"), 0, 0, Black, White, false, true, false);
    Add(14025.5, "DL3CCC", "CW", "20M", Red);
    Cycle();
    Map->show();
    Map->close();
    QFile file(Home("bandmap.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file has one line for each slot, empty slots included. The last line ends with a line
    // break too, so the split gives one more, empty piece.
    ASSERT_EQ(lines.size(), cBandMapSlots + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    int used = 0;
    for (int i = 0; i < cBandMapSlots; ++i) {
        ASSERT_TRUE(lines[i].endsWith("|\r")) << i;
        EXPECT_EQ(lines[i].count('|'), 15) << lines[i].constData();
        // An empty slot is known by its zero frequency.
        used += lines[i].startsWith("FALSE| 0.") ? 0 : 1;
    }
    EXPECT_EQ(used, 3);
    // Empty slots sort to the front and spots follow by rising frequency, so the highest one,
    // 14025.5, is on the last line.
    const QByteArray last = lines[cBandMapSlots - 1];
    EXPECT_TRUE(last.startsWith("FALSE| 1.4025500")) << last.constData();
    EXPECT_TRUE(last.contains("|DL3CCC|CW|20M||"));
    // 255 is Red and 16777215 is White, both in decimal. The time is a count of days: 46174 days
    // from 1899-12-30 is 2026-06-01.
    EXPECT_TRUE(last.contains(QByteArray("|255|16777215| 4.6174")));
    EXPECT_TRUE(last.endsWith("|198|FALSE|FALSE|\r")) << "the slot it entered";

    // A new window starts with an empty table, so what is shown below came from the file. The
    // clock has not moved, so the loaded spots are not yet too old to show.
    Map = std::make_unique<TfrmBandMap>();
    Map->LoadSettings();
    Map->LoadBandMapItemsFromFile(Home("bandmap.csv"));
    Cycle();
    const QStringList shown = Lines();
    ASSERT_EQ(shown.size(), 3) << shown.join(S("\n")).toStdString();
    EXPECT_TRUE(shown[1].contains(S("RB,N1")) && shown[1].contains(S("up,2")));
    // Items is shared with the worker thread, so it is read under the lock. The lock ends with the
    // test body, before TearDown destroys the window that owns it.
    std::lock_guard lock(Map->ItemsLock);
    for (const TBandMapItem &item : Map->Items)
        if (item.Call == S("RB,N1")) {
            EXPECT_TRUE(item.LoTW);
            EXPECT_FALSE(item.eQSL);
            EXPECT_EQ(item.Band, S("40M"));
        }
}

TEST_F(BandMapTest, LoadingSkipsShortAndBrokenLinesAndStopsAfter200)
{
    // A saved line cut to the given number of pieces (15 fields and the empty last piece: 16).
    auto line = [](int n, int pieces) {
        const QList<QByteArray> fields =
            QString::fromLatin1("FALSE| 7.0100000000000000E+003|K%1|CW|40M||0|0|0|16777215|"
                                " 4.6174500000000000E+004|7010.000    K%1|0|TRUE|TRUE|")
                .arg(n)
                .toLatin1()
                .split('|');
        return fields.mid(0, pieces).join('|');
    };
    QByteArray text = line(1, 16) + "\r\n" + line(2, 14) + "\r\n" + line(3, 12) + "\r\n" + line(4, 11) + "\r\n"
                      + "FALSE|abc|K5|CW|40M||0|0|0|0|0|x|0|FALSE|FALSE|\r\n";
    // These are 250 good lines, more than the table holds. K1, K2 and K3 are in already, so 197
    // more fit, K6 to K202.
    for (int n = 6; n < 256; ++n)
        text += line(n, 16) + "\r\n";
    WriteHomeFile(S("bandmap.csv"), text);
    // The worker would take the loaded items into its table at its next cycle.
    Map->BandMapThread->Stop();
    ASSERT_TRUE(Map->BandMapThread->wait(5000));
    Map->LoadBandMapItemsFromFile(Home("bandmap.csv"));
    std::vector<TBandMapItem> pending;
    {
        std::lock_guard lock(Map->ItemsLock);
        pending = Map->PendingItems;
        Map->PendingItems.clear();
    }
    ASSERT_EQ(pending.size(), size_t(cBandMapSlots));
    EXPECT_EQ(pending[0].Call, S("K1"));
    EXPECT_TRUE(pending[0].LoTW && pending[0].eQSL);
    EXPECT_EQ(pending[1].Call, S("K2")); // 14 pieces
    // The 14-piece line still holds one TRUE, but without the second flag neither is taken over.
    EXPECT_FALSE(pending[1].LoTW || pending[1].eQSL);
    EXPECT_EQ(pending[2].Call, S("K3")); // 12 pieces; K4 with 11 and K5 do not load
    EXPECT_EQ(pending[3].Call, S("K6"));
    // The position counts the items loaded so far. K6 is on the sixth line and its own position
    // field says 0, but three items came before it.
    EXPECT_EQ(pending[3].Position, 3);
    EXPECT_EQ(pending.back().Call, S("K202"));

    // A file that is not there is no error, as on a first start. A path that exists but cannot be
    // opened as a file, such as a folder, throws.
    EXPECT_NO_THROW(Map->LoadBandMapItemsFromFile(Home("missing.csv")));
    QDir().mkpath(Home("folder.csv"));
    EXPECT_THROW(Map->LoadBandMapItemsFromFile(Home("folder.csv")), EBandMapFileError);
}

TEST_F(BandMapTest, TheFilterDialogRefusesBadEntriesAndSavesTheTwelveKeys)
{
    const struct
    {
        const char *radio, *hours, *date, *time, *message;
    } refusals[] = {
        {"rbShowAll", "abc", "", "", "Please enter correct number of hours"},
        {"rbNoWkdDate", "48", "2024/01/01", "10:00", "Please enter correct date (yyyy-mm-dd)"},
        {"rbNoWkdDate", "48", "2024-01-01", "1000", "Please enter correct time (HH:MM)"},
    };
    for (const auto &r : refusals) {
        TfrmBandMapFilter dialog;
        dialog.FormShow();
        dialog.findChild<QRadioButton *>(S(r.radio))->setChecked(true);
        dialog.findChild<QLineEdit *>(S("edtLastHours"))->setText(S(r.hours));
        dialog.findChild<QLineEdit *>(S("edtDate"))->setText(S(r.date));
        dialog.findChild<QLineEdit *>(S("edtTime"))->setText(S(r.time));
        TMessageDlgRecorder boxes;
        dialog.findChild<QPushButton *>(S("btnOK"))->click();
        ASSERT_EQ(boxes.Calls().size(), 1u) << r.message;
        EXPECT_EQ(boxes.Last().Text, S(r.message));
        EXPECT_EQ(boxes.Last().Caption, S("Info..."));
        // A refused OK must not save a part of the entries, so the key is still missing and the
        // default comes back.
        EXPECT_EQ(ConfigIni->ReadString(S("BandMapFilter"), S("LastHours"), S("unset")), S("unset"));
    }
    {
        // A bad date does not matter for the other rules; Cancel keeps everything.
        TfrmBandMapFilter dialog;
        dialog.FormShow();
        dialog.findChild<QLineEdit *>(S("edtDate"))->setText(S("2024/01/01"));
        dialog.findChild<QCheckBox *>(S("chkRevOrder"))->setChecked(true);
        dialog.findChild<QPushButton *>(S("btnCancel"))->click();
        // The default "unset" tells a key that was never written from one written as 0.
        EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("ReverseOrder"), S("unset")), S("unset"));
    }
    TfrmBandMapFilter dialog;
    dialog.FormShow();
    dialog.findChild<QRadioButton *>(S("rbNoWkdDate"))->setChecked(true);
    dialog.findChild<QLineEdit *>(S("edtLastHours"))->setText(S("24"));
    dialog.findChild<QLineEdit *>(S("edtDate"))->setText(S("2024-01-01"));
    dialog.findChild<QLineEdit *>(S("edtTime"))->setText(S("10:30"));
    dialog.findChild<QCheckBox *>(S("chkOnlyLoTW"))->setChecked(true);
    dialog.findChild<QCheckBox *>(S("chkRevOrder"))->setChecked(true);
    dialog.findChild<QSpinBox *>(S("seCallWidth"))->setValue(9);
    TMessageDlgRecorder boxes;
    dialog.findChild<QPushButton *>(S("btnOK"))->click();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString f = S("BandMapFilter"), b = S("BandMap");
    // The band and order switches go to the BandMap section, while the two widths go to
    // BandMapFilter with the rules. FreqWidth was not touched and is saved with the value the
    // dialog showed.
    const std::pair<QString, QString> keys[] = {
        {f + S("/ShowAll"), S("0")},       {f + S("/NoWkdHour"), S("0")},     {f + S("/NoWkdDate"), S("1")},
        {f + S("/LastHours"), S("24")},    {f + S("/LastDate"), S("2024-01-01")}, {f + S("/LastTime"), S("10:30")},
        {f + S("/OnlyeQSL"), S("0")},      {f + S("/OnlyLoTW"), S("1")},      {b + S("/OnlyActiveBand"), S("0")},
        {b + S("/ReverseOrder"), S("1")},  {f + S("/FreqWidth"), S("12")},    {f + S("/CallWidth"), S("9")}};
    for (const auto &[key, value] : keys)
        EXPECT_EQ(ConfigIni->ReadString(key.section('/', 0, 0), key.section('/', 1), S("unset")), value)
            << key.toStdString();
    Map->LoadSettings();
    // 2 is the worked rule by date, the result of NoWkdDate on with ShowAll and NoWkdHour off.
    EXPECT_EQ(Map->WorkedFilter, 2);
}

class MarkerFileTest : public TClusterModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!StartClusterModules())
            return;
        // The writers do not create this folder. Without it they write nothing and raise no error,
        // as the ends of the tests check.
        QDir().mkpath(Dm->HomeDir + S("xplanet"));
    }
    void TearDown() override { StopClusterModules(); }
    QString Marker() const { return Dm->HomeDir + S("xplanet/marker"); }
    QByteArray MarkerText() const
    {
        QFile f(Marker());
        // A missing file gives a text of its own, so it cannot be mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
};

TEST(XplanetMarkerTest, CoordinateAndColourForms)
{
    // The colour bytes are turned round for xplanet: 0x0080FF becomes 0xFF8000. Degrees keep at
    // most four decimals and lose trailing zeros, so 14.40004 becomes 14.4.
    EXPECT_EQ(XplanetMarkerLine(50.0833, -14.4167, S("XX9XX"), 0x0080FF), S("50.0833 -14.4167 \"XX9XX\" color=0xFF8000"));
    EXPECT_EQ(XplanetMarkerLine(14.40004, -74, S("A"), Red), S("14.4 -74 \"A\" color=0xFF0000"));
    // The top byte is dropped and the low byte 08 becomes the red part.
    EXPECT_EQ(XplanetColor(0x80000008), S("0x080000"));
    // A value that rounds to zero must not keep its minus sign.
    EXPECT_EQ(XplanetDegrees(-0.00001), S("0"));
}

TEST_F(MarkerFileTest, TheClusterAppendKeepsTheNewestStations)
{
    ConfigIni->WriteBool(S("xplanet"), S("UseDefColor"), false);
    // This overload takes the coordinates as text with a compass letter. West turns into a minus
    // sign, so 14.42W is written as -14.42.
    Module->AddToMarkerFile(S("XX9XY"), Red, S("50.08N"), S("14.42W"));
    EXPECT_EQ(MarkerText(), QByteArray("50.08 -14.42 \"XX9XY\" color=0xFF0000\r\n"));
    // K10 to K190 are 19 stations, which with XX9XY makes the full 20 lines.
    for (int i = 1; i <= 19; ++i)
        Module->AddToMarkerFile(S("K%1").arg(i * 10), Black, 10.0, -71.0625);
    QStringList lines = ReadMarkerLines(Marker());
    ASSERT_EQ(lines.size(), 20);
    // K10 is in the file already. Its old line goes and the new one is put at the end, so the
    // count stays at 20 and K20 moves up to second place.
    Module->AddToMarkerFile(S("K10"), Black, 1.0, 2.0);
    lines = ReadMarkerLines(Marker());
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.last(), S("1 2 \"K10\" color=0x000000"));
    EXPECT_TRUE(lines.first().contains(S("XX9XY")));
    EXPECT_EQ(lines[1], S("10 -71.0625 \"K20\" color=0x000000"));
    Module->AddToMarkerFile(S("XX9X"), Black, 0.0, 0.0); // removes XX9XY's line
    lines = ReadMarkerLines(Marker());
    EXPECT_EQ(lines.size(), 20);
    EXPECT_FALSE(lines.join(S("\n")).contains(S("XX9XY")));
    // The file is full and holds no line for NEW1, so the first line, K20 by now, makes room and
    // K30 leads.
    Module->AddToMarkerFile(S("NEW1"), Black, 0.0, 0.0);
    lines = ReadMarkerLines(Marker());
    EXPECT_EQ(lines.size(), 20);
    EXPECT_TRUE(lines.first().contains(S("\"K30\""))) << "the oldest line went";

    ConfigIni->WriteBool(S("xplanet"), S("UseDefColor"), true);
    Module->AddToMarkerFile(S("NEW2"), Red, 0.0, 0.0);
    // With the default colour on, the Red passed in is ignored and white is written.
    EXPECT_TRUE(ReadMarkerLines(Marker()).last().endsWith(S("color=0xFFFFFF")));

    QDir(Dm->HomeDir + S("xplanet")).removeRecursively();
    EXPECT_NO_THROW(Module->AddToMarkerFile(S("NEW3"), Red, 0.0, 0.0));
    EXPECT_FALSE(QFile::exists(Marker()));
}

TEST_F(MarkerFileTest, TheBandMapExportWritesTheOwnStationFirstAndXplanetRendersIt)
{
    TdmUtils::NowUtc = [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC); };
    // The window is local, so it is destroyed before TearDown stops the modules it uses.
    TfrmBandMap map;
    map.LoadSettings();
    ConfigIni->WriteInteger(S("xplanet"), S("LastSpots"), 2);
    ConfigIni->WriteBool(S("xplanet"), S("ShowOwnPos"), true);
    ConfigIni->WriteBool(S("xplanet"), S("UseDefColor"), false);
    ConfigIni->WriteString(S("Station"), S("Call"), S("OK1XYZ"));
    ConfigIni->WriteString(S("Station"), S("LOC"), S("JO70"));
    {
        std::lock_guard lock(map.ItemsLock);
        for (int i = 1; i <= 3; ++i) {
            // Slots are counted from 1, so the last one is Items[cBandMapSlots]. The three spots
            // go into slots 198, 199 and 200.
            TBandMapItem &item = map.Items[cBandMapSlots - 3 + i];
            item.Freq = 7000 + i;
            item.Call = S("K%1").arg(i);
            item.Lat = 40.5;
            item.Long = -74.12345;
            item.Color = Red;
            item.Time = LocalToDays(TfrmBandMap::LocalNow());
        }
    }
    map.ExportXplanet();
    // JO70 is a four-character locator and is placed at the middle of its subsquare LL: 14 + 55/60
    // + 2.5/60 gives 14.9583 east and 50 + 27.5/60 + 1.25/60 gives 50.4792 north. LastSpots is 2,
    // so K3 is left out; the own station does not count towards it.
    EXPECT_EQ(MarkerText(), QByteArray("50.4792 14.9583 \"OK1XYZ\" color=0xFFFFFF\r\n"
                                       "40.5 -74.1235 \"K1\" color=0xFF0000\r\n"
                                       "40.5 -74.1235 \"K2\" color=0xFF0000\r\n"));
    // Locator fields run from A to R, so ZZ99 is no place and the own station's line is left out.
    ConfigIni->WriteString(S("Station"), S("LOC"), S("ZZ99"));
    map.ExportXplanet();
    EXPECT_FALSE(MarkerText().contains("OK1XYZ"));
    QDir(Dm->HomeDir + S("xplanet")).removeRecursively();
    EXPECT_NO_THROW(map.ExportXplanet());
    TdmUtils::NowUtc = nullptr;
    QDir().mkpath(Dm->HomeDir + S("xplanet"));
    {
        std::lock_guard lock(map.ItemsLock);
        // A zero frequency makes the slot empty, which takes K3 out of the table for the next
        // export.
        map.Items[cBandMapSlots].Freq = 0;
    }
    ConfigIni->WriteString(S("Station"), S("LOC"), S("JO70"));
    map.ExportXplanet();

    const QString xplanet = QStandardPaths::findExecutable(S("xplanet"));
    // The checks of the marker text are done by now, so a machine without the program skips just
    // the rendering.
    if (xplanet.isEmpty())
        GTEST_SKIP() << "xplanet is not installed (scripts/setup installs it)";
    QFile shipped(Dm->ShareDir + S("xplanet/geoconfig"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
    QByteArray config = shipped.readAll();
    // The shipped configuration is used with the test's own marker path put in after the key, so a
    // fault in either file shows up in the run.
    config.replace("marker_file=", "marker_file=" + Marker().toUtf8());
    const QString configFile = Dm->HomeDir + S("xplanet/test.conf");
    QFile out(configFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(config);
    // Closing writes the buffered text to disk, which must happen before the other program reads
    // it.
    out.close();
    const QString png = Dm->HomeDir + S("xplanet/map.png");
    QProcess run;
    // One picture is asked for, so the program ends by itself instead of going on to draw. The
    // small size keeps the run short.
    run.start(xplanet, {S("-config"), configFile, S("-num_times"), S("1"), S("-output"), png, S("-geometry"),
                        S("200x100"), S("-projection"), S("rectangular")});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
    EXPECT_GT(QFileInfo(png).size(), 0);
}

} // namespace
