// The grayline window offscreen: RBN dots from spots of its own connection
// against a fake node on 127.0.0.1, their band, place, colour and age, the
// connect, link and source menu, and the paths to the DX station.
#include "core/MyIni.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/RbnConnection.h"
#include "spots/SkimmerList.h"
#include "spots/frmGrayline.h"
#include "spots/frmRbnSources.h"
#include "logging/frmNewQSO.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

// Builds the window with its picture, QSO frequency, own locator and clock replaced, so a test
// controls them through FreqText and Now. Spots can be given to the window directly, without a
// connection.
class GraylineWindowTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!StartJudgeModules())
            return;
        // Sources already in the database would appear in the source menu, whose exact entries one
        // test compares.
        for (const TRbnSource &s : Sources())
            dmSqlRef->DeleteRbnSource(s.Id);
        // No download of the skimmer list during the tests.
        LastSkimmerFetch = SkimmerClock();
        // Just one skimmer has a known locator, so that tests can compare it with skimmers that
        // are placed by their country.
        GetSkimmerLocations().LoadFromJson(
            QStringLiteral(R"({"updated":"now","skimmers":[{"node":"QA1SKIM","grid":"JO62QM"}]})"));
        // Set before the window is constructed, because the picture is taken at that time; a test
        // that wants another picture has to build a new window.
        TfrmGrayline::MapPicture = [] {
            QImage image(360, 180, QImage::Format_RGB32);
            image.fill(QColor(30, 80, 160));
            return image;
        };
        // Reads FreqText at each call, so a test changes the band by assigning to it.
        TfrmGrayline::QsoFrequencyText = [this] { return FreqText; };
        TfrmGrayline::OwnLocator = [] { return QStringLiteral("JN89"); };
        Window = std::make_unique<TfrmGrayline>();
        Window->DotsClock = [this] { return Now; };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks, the shared connection and the modules it works
        // with still exist.
        Window.reset();
        FreeRbnConnection();
        GetSkimmerLocations().Clear();
        LastSkimmerFetch = QDateTime();
        // The hooks are static and outlive the fixture. QsoFrequencyText holds a pointer to it, so
        // leaving it set would let a later window call into a destroyed object.
        TfrmGrayline::MapPicture = nullptr;
        TfrmGrayline::QsoFrequencyText = nullptr;
        TfrmGrayline::OwnLocator = nullptr;
        TfrmGrayline::RunInputQuery = nullptr;
        StopJudgeModules();
    }
    QList<TRbnSource> Sources()
    {
        QList<TRbnSource> list;
        dmSqlRef->LoadRbnSources(list);
        return list;
    }
    // Builds a line as the RBN sends it and passes it through the real parser, so the window gets
    // the same pair of line and parsed spot as from a connection.
    void Spot(const char *spotter, const char *call, const char *freq = "14025.0", int snr = 15)
    {
        const QString line =
            QStringLiteral("DX de %1-#: %2 %3 CW %4 dB 22 WPM CQ 1234Z").arg(spotter, freq, call).arg(snr);
        TRbnSpotLine spot;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the dot.
        ASSERT_TRUE(ParseRbnSpotLine(line, spot)) << line.toStdString();
        Window->AddRbnSpot(line, spot);
    }
    QStringList Dots() const
    {
        QStringList list;
        // Slot 0 is not used for dots, and an empty band marks a free slot.
        for (size_t i = 1; i < Window->RbnDots.size(); ++i)
            if (!Window->RbnDots[i].Band.isEmpty())
                list << Window->RbnDots[i].Spotter;
        return list;
    }
    template <class T>
    T *Child(const char *name)
    {
        // Finds a child by its object name and type. The result is null if either does not match,
        // and the callers use it unchecked, so renaming a widget or action breaks the tests here.
        return Window->findChild<T *>(QString::fromLatin1(name));
    }
    QString Status() { return Child<QStatusBar>("sbGrayLine")->currentMessage(); }

    QString FreqText = QStringLiteral("14.025");
    // The window's time in seconds. It stands still unless a test advances it, so ages are exact.
    qint64 Now = 1'800'000'000;
    std::unique_ptr<TfrmGrayline> Window;
};

} // namespace

TEST_F(GraylineWindowTest, WatchPatternChoosesTheSpots)
{
    struct TCase
    {
        const char *watch;
        QStringList accepted;
    };
    // With an asterisk the pattern matches by prefix, without one the whole call must match, so
    // Q2ABC refuses Q2ABCD. An empty pattern accepts the three calls.
    const TCase cases[] = {{"Q2*", {"QA1", "QA3"}}, {"Q2ABC", {"QA1"}}, {"", {"QA1", "QA2", "QA3"}}};
    for (const TCase &c : cases) {
        ConfigIni->WriteString("RBN", "watch", c.watch);
        // The clock does not move between the cases, so the dots have age 0. A limit of 0 would
        // keep them; -1 removes them too.
        Window->PurgeSpotDots(-1);
        Spot("QA1", "Q2ABC");
        Spot("QA2", "Q3ABC");
        Spot("QA3", "Q2ABCD");
        EXPECT_EQ(Dots(), c.accepted) << c.watch;
    }
}

TEST_F(GraylineWindowTest, OneDotPerSkimmerAndTheArrayGrows)
{
    Spot("QA1", "Q2ABC", "14025.0", 5);
    // A second spot from the same skimmer replaces its first, even with another call and
    // frequency.
    Spot("QA1", "Q2ABD", "14030.0", 25);
    ASSERT_EQ(Dots(), QStringList{"QA1"});
    EXPECT_EQ(Window->RbnDots[1].Strength, 25);
    // 300 usable slots and the unused slot 0.
    EXPECT_EQ(Window->RbnDots.size(), 301u);
    // 299 more skimmers fill the array to its last slot without enlarging it.
    for (int i = 2; i <= 300; ++i)
        Spot(qPrintable(QStringLiteral("QB%1").arg(i)), "Q2ABC");
    EXPECT_EQ(Window->RbnDots.size(), 301u);
    Spot("QC1", "Q2ABC");
    // The 301st skimmer finds no free slot: the array grows by 150 and the dot takes the first new
    // one, 301.
    EXPECT_EQ(Window->RbnDots.size(), 451u);
    EXPECT_EQ(Window->RbnDots[301].Spotter, "QC1");
    EXPECT_EQ(Dots().size(), 301);
}

TEST_F(GraylineWindowTest, ListedSkimmerIsACrossAtItsLocatorOthersASquareAtTheirCountry)
{
    Spot("QA1SKIM", "Q2ABC", "14025.0", 15);
    Spot("DL0XX", "Q2ABC", "14026.0", 35);
    Spot("K1XX", "Q2ABC", "7025.0", 35);
    // Spots only fill the dot array; this call turns the dots of the current band into map
    // markers. K1XX on 7 MHz is left out while the QSO window shows 14.025, so two markers remain
    // of three dots.
    Window->RefreshSpotDots();
    const auto &markers = Window->Map->MarkerList();
    ASSERT_EQ(markers.size(), 2u);

    // Fixed degrees count ten-thousandths, so they are divided by 10000. The map wants north
    // negative, hence the minus sign before each latitude.
    TFixedDegrees lat = 0, lon = 0;
    dmUtils->LocatorToCoordinates("JO62QM", lat, lon);
    EXPECT_EQ(markers[0].Kind, 3);
    EXPECT_DOUBLE_EQ(markers[0].Lon1, lon / 10000.0);
    EXPECT_DOUBLE_EQ(markers[0].Lat1, -lat / 10000.0);
    EXPECT_EQ(markers[0].Color, QColor(128, 0, 128)) << "11 to 20 dB";
    EXPECT_EQ(markers[0].Size, 1);

    QString latText, lonText;
    dmDXCluster->IdCountryNow("DL0XX", latText, lonText);
    dmUtils->ParseCoordinates(latText, lonText, lat, lon);
    // Makes sure the country was really found; otherwise the comparison below could pass with
    // zeros on both sides.
    ASSERT_NE(lat, 0);
    EXPECT_EQ(markers[1].Kind, 2);
    EXPECT_DOUBLE_EQ(markers[1].Lon1, lon / 10000.0);
    EXPECT_DOUBLE_EQ(markers[1].Lat1, -lat / 10000.0);
    EXPECT_EQ(markers[1].Color, QColor(255, 0, 0)) << "31 to 100 dB";

    // Only the QSO window's band; none without a frequency.
    FreqText = "7.025";
    Window->RefreshSpotDots();
    ASSERT_EQ(Window->Map->MarkerList().size(), 1u);
    EXPECT_EQ(Window->Map->MarkerList()[0].Label, "K1XX");
    FreqText.clear();
    Window->RefreshSpotDots();
    EXPECT_TRUE(Window->Map->MarkerList().empty());
}

TEST_F(GraylineWindowTest, OldDotsGoAtThePurgeEverySixtyTicks)
{
    ConfigIni->WriteInteger("RBN", "deleteAfter", 60);
    // The window was built before the setting was written, so it has to read it again.
    Window->LoadSettings();
    Spot("QA1", "Q2ABC");
    // At the purge QA1 is 61 seconds old, QA2 60 and QA3 0. A dot goes when its age is greater
    // than the limit, not when it is equal.
    Now += 1;
    Spot("QA2", "Q2ABC");
    Now += 60;
    Spot("QA3", "Q2ABC");
    // Ticks 1 to 59 only count down; the purge comes with the sixtieth.
    for (int tick = 1; tick < 60; ++tick)
        Window->tmrSpotDotsTimer();
    EXPECT_EQ(Dots().size(), 3);
    Window->tmrSpotDotsTimer();
    EXPECT_EQ(Dots(), QStringList({"QA2", "QA3"})) << "61 s old goes, 60 s stays";
    EXPECT_TRUE(Window->tmrSpotDots.isActive());

    // The menu's clearing keeps the dots of the current second. One second on, QA2 and QA3 are
    // older than that and go, while the new QA4 stays. It also starts the countdown again at 60.
    Now += 1;
    Spot("QA4", "Q2ABC");
    Child<QAction>("pumClearAllSpots")->trigger();
    EXPECT_EQ(Dots(), QStringList{"QA4"});
    EXPECT_EQ(Window->SpotDotsCountdown, 60);
}

TEST_F(GraylineWindowTest, WatchForDialogUpperCasesAndPurges)
{
    Spot("QA1", "Q2ABC");
    QString prompt;
    // Stands in for the modal input dialog: it records what the user would see, including the old
    // pattern as the preset value, and answers as if q2* had been entered and confirmed.
    TfrmGrayline::RunInputQuery = [&](QWidget *, const QString &caption, const QString &text, QString &value) {
        prompt = caption + "|" + text + "|" + value;
        value = "q2*";
        return true;
    };
    ConfigIni->WriteString("RBN", "watch", "OLD");
    // The purge after the dialog spares dots of the current second, so QA1 must be at least one
    // second old to go.
    Now += 1;
    Child<QAction>("pumWatchFor")->trigger();
    EXPECT_EQ(prompt, "Watch for:|Enter up- or lowcase callsign or prefix and asterisk like OK2* |OLD");
    EXPECT_EQ(ConfigIni->ReadString("RBN", "watch", ""), "Q2*");
    EXPECT_EQ(Child<QAction>("pumWatchFor")->text(), "Watch for: Q2*");
    EXPECT_TRUE(Dots().isEmpty());
}

TEST_F(GraylineWindowTest, ConnectLinkAndSourceMenu)
{
    // Records the message boxes, which would otherwise wait for a click.
    TMessageDlgRecorder boxes;
    Window->show();
    EXPECT_EQ(Status(), "Disconnected");
    // With neither a login nor a chosen source, connecting must stop at the message and leave the
    // connection closed.
    ConfigIni->WriteString("RBN", "login", "");
    Child<QAction>("acConnect")->trigger();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, "Information ...");
    EXPECT_EQ(boxes.Last().Text,
              "Login to RBN server is not set. Choose an RBN source in this menu or set Preferences -> RBN support");
    EXPECT_EQ(boxes.Last().DlgType, mtInformation);
    EXPECT_EQ(Window->OwnRbnConnection->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(Window->RbnConnection.data(), nullptr);

    TLocalTelnetServer node;
    node.SetGreeting("Please enter your call:\r\n");
    TRbnSource local;
    local.Name = "Local node";
    local.Server = "127.0.0.1";
    local.Port = node.Port();
    local.Call = "QA9GL";
    const int id = dmSqlRef->AddRbnSource(local);
    TRbnSource other;
    other.Name = "Other";
    other.Server = "127.0.0.1";
    other.Port = 7000;
    dmSqlRef->AddRbnSource(other);

    // The source menu lists every source, the chosen one checked.
    ConfigIni->WriteInteger("RBN", "GraylineSourceId", id);
    // Called directly, since the source menu is filled when the popup opens.
    Window->popGrayLinePopup();
    QStringList items;
    // Writes each entry as text: a star for the checked one, a dash for a separator. The positions
    // used below follow from this order: 0 and 1 are the sources, 2 the preferences, 4 the editor.
    for (QAction *a : Window->pumRbnSource->actions())
        items << (a->isSeparator() ? QString("-") : (a->isChecked() ? "* " : "  ") + a->text());
    // The record was added without its id; it is filled in before the caption is compared.
    local.Id = id;
    EXPECT_EQ(items, QStringList({"* " + RbnSourceCaption(local), "  Other (127.0.0.1:7000)",
                                  "  Preferences > RBN support (server and login there)", "-",
                                  "  Edit RBN sources..."}));
    // The preferences entry is stored as source id 0.
    Window->pumRbnSource->actions().at(2)->trigger();
    EXPECT_EQ(ConfigIni->ReadInteger("RBN", "GraylineSourceId", -1), 0);
    Window->pumRbnSource->actions().at(0)->trigger();
    EXPECT_EQ(ConfigIni->ReadInteger("RBN", "GraylineSourceId", -1), id);
    int selected = -1;
    // Replaces the modal sources dialog and notes which source it would open with. It refers to a
    // local variable, so it is taken out again right after use.
    TfrmGrayline::RunSourcesDialog = [&](TfrmRbnSources &dialog) { selected = dialog.SelectedId; };
    Window->pumRbnSource->actions().at(4)->trigger();
    TfrmGrayline::RunSourcesDialog = nullptr;
    EXPECT_EQ(selected, id);

    // The own connection, its spots drawn.
    Child<QAction>("acConnect")->trigger();
    // The connection needs the event loop, so the test lets events run until the condition holds
    // instead of just waiting.
    ASSERT_TRUE(PumpUntil([&] { return node.Lines().size() >= 1; })) << Status().toStdString();
    EXPECT_EQ(node.Lines().at(0).Text, "QA9GL");
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Local node: Connected to RBN"; })) << Status().toStdString();
    // The spot now takes the whole way through the socket. The suffix -# is not part of the
    // skimmer's name, which is why the dot is called QA1SKIM.
    ASSERT_TRUE(node.Send("DX de QA1SKIM-#: 14025.0 Q2ABC CW 24 dB 22 WPM CQ 1234Z\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return Dots() == QStringList{"QA1SKIM"}; }));
    // The tick brings the action's text, the enabled states and the markers up to date.
    Window->tmrSpotDotsTimer();
    EXPECT_EQ(Child<QAction>("acConnect")->text(), "Disconnect");
    EXPECT_FALSE(Child<QAction>("acLinkToRbnMonitor")->isEnabled());
    EXPECT_EQ(Window->Map->MarkerList().size(), 1u);

    // Linking drops the own connection and listens to the shared one.
    Child<QAction>("acLinkToRbnMonitor")->setEnabled(true);
    Child<QAction>("acLinkToRbnMonitor")->trigger();
    EXPECT_EQ(Window->RbnConnection.data(), GetRbnConnection());
    EXPECT_EQ(Window->OwnRbnConnection->State(), TRbnConnection::Disconnected);
    EXPECT_EQ(Status(), "Linked to main RBN connection: Disconnected");
    EXPECT_TRUE(ConfigIni->ReadBool("RBN", "AutoLink", false));
    EXPECT_FALSE(Child<QAction>("acConnect")->isEnabled());
    Window->tmrSpotDotsTimer();
    EXPECT_EQ(Child<QAction>("acConnect")->text(), "Connect to RBN");
    Child<QAction>("acLinkToRbnMonitor")->trigger();
    EXPECT_EQ(Window->RbnConnection.data(), nullptr);
    // The default is the opposite of the expected value, so a setting that was not written fails
    // the check as well.
    EXPECT_FALSE(ConfigIni->ReadBool("RBN", "AutoLink", true));
    EXPECT_EQ(Status(), "Disconnected");

    // Closing purges every dot older than this second.
    Now += 1;
    Window->close();
    EXPECT_TRUE(Dots().isEmpty());
    EXPECT_FALSE(Window->tmrSpotDots.isActive());
}

TEST_F(GraylineWindowTest, AutomaticStartFollowsTheSettings)
{
    ConfigIni->WriteBool("RBN", "AutoLink", true);
    // Called directly, so the test need not wait for the timer. With AutoLink set, it joins the
    // shared connection and checks the menu entry.
    Window->tmrAutoConnectTimer();
    EXPECT_EQ(Window->RbnConnection.data(), GetRbnConnection());
    EXPECT_TRUE(Child<QAction>("acLinkToRbnMonitor")->isChecked());
}

TEST_F(GraylineWindowTest, PathsToTheDxStation)
{
    TFixedDegrees lat = 0, lon = 0;
    // The window knows only JN89; the expected start is the position of JN89LL, so a short locator
    // is completed with LL.
    dmUtils->LocatorToCoordinates("JN89LL", lat, lon);
    const double ownLat = lat / 10000.0, ownLon = lon / 10000.0;

    // Neither path checked: only the straight line; the lists stay.
    Window->Map->AddPoint(1, 2, 3, 4);
    Window->Map->AddLongPathPoint(1, 2, 3, 4);
    Window->DxLatText = "33.87S";
    Window->DxLonText = "151.21E";
    Window->DrawPathsToDX();
    EXPECT_TRUE(Window->Map->DxLineOn);
    EXPECT_DOUBLE_EQ(Window->Map->DxLonWest, ownLon);
    EXPECT_DOUBLE_EQ(Window->Map->DxLatWest, -ownLat);
    EXPECT_DOUBLE_EQ(Window->Map->DxLonEast, 151.21);
    // 33.87S is read as -33.87, and the change of sign for the map makes it 33.87.
    EXPECT_DOUBLE_EQ(Window->Map->DxLatEast, 33.87);
    EXPECT_EQ(Window->Map->Segments(0).size(), 1u);
    EXPECT_EQ(Window->Map->Segments(1).size(), 1u);
    // The texts serve for one drawing only. Once they are used up, the next one falls back to the
    // prefix.
    EXPECT_TRUE(Window->DxLatText.isEmpty());
    EXPECT_TRUE(Window->DxLonText.isEmpty());

    // Both checked: the two paths, from the own position; with the texts
    // empty, to the prefix's position.
    Child<QAction>("pumShowShortPath")->trigger();
    Child<QAction>("pumShowLongPath")->trigger();
    EXPECT_TRUE(ConfigIni->ReadBool("Grayline", "ShortPath", false));
    EXPECT_TRUE(ConfigIni->ReadBool("Grayline", "LongPath", false));
    Window->DxPrefix = "VK";
    Window->DrawPathsToDX();
    const auto &s = Window->Map->Segments(0);
    ASSERT_GT(s.size(), 10u);
    EXPECT_NEAR(s.front().Lon1, ownLon, 1e-9);
    EXPECT_NEAR(s.front().Lat1, -ownLat, 1e-9);
    TFixedDegrees vkLat = 0, vkLon = 0;
    ASSERT_TRUE(dmUtils->PrefixCoordinates("VK", vkLat, vkLon));
    // The path ends at the first step past the target, so its last point is only near it.
    EXPECT_NEAR(s.back().Lon2, vkLon / 10000.0, 2.0);
    EXPECT_GT(Window->Map->Segments(1).size(), 10u);

    // The beam list goes when the beam path is switched off.
    double endLon = 0, endLat = 0;
    TfrmGrayline::BeamEndPoint(ownLon, ownLat, 1500, 45, endLon, endLat);
    Window->DrawGreatCircle(ownLon, ownLat, endLon, endLat, 2);
    EXPECT_FALSE(Window->Map->Segments(2).empty());
    // The first trigger switches the beam path on, the second off again; the switching off is what
    // empties the list.
    Child<QAction>("pumShowBeamPath")->trigger();
    Child<QAction>("pumShowBeamPath")->trigger();
    EXPECT_TRUE(Window->Map->Segments(2).empty());
    EXPECT_FALSE(ConfigIni->ReadBool("Grayline", "BeamPath", true));

    // The own position: every list cleared, a short line at the locator.
    Window->UpdateHomePosition("JO62");
    dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator("JO62"), lat, lon);
    EXPECT_TRUE(Window->Map->Segments(0).empty());
    EXPECT_TRUE(Window->Map->Segments(1).empty());
    EXPECT_DOUBLE_EQ(Window->Map->DxLonWest, lon / 10000.0);
    // The home position is shown as a line just 0.03 degrees long, starting at the locator.
    EXPECT_NEAR(Window->Map->DxLonEast - Window->Map->DxLonWest, 0.03, 1e-9);
}

TEST_F(GraylineWindowTest, PaintsTheMapAndKeepsWorkingWithoutAPicture)
{
    Window->resize(720, 400);
    Window->show();
    Spot("QA1SKIM", "Q2ABC", "14025.0", 35);
    Window->tmrSpotDotsTimer();
    const QImage shot = Window->grab().toImage();
    shot.save(QDir::current().filePath("grayline-window.png"));
    // The map fills the width at its proportions; the night side is darker
    // than the day picture somewhere.
    bool dark = false;
    // The picture's blue is 160 and daylight leaves it unchanged, so a value below 150 means a
    // darkened pixel. The search stops at the first one.
    for (int x = 0; x < 720 && !dark; x += 4)
        dark = shot.pixelColor(x, 180).blue() < 150;
    EXPECT_TRUE(dark);

    // The old window must go before the new picture can take effect, since the window asks for it
    // on construction.
    Window.reset();
    TfrmGrayline::MapPicture = [] { return QImage(); };
    Window = std::make_unique<TfrmGrayline>();
    // The clock belongs to the window object, so the new window needs it again.
    Window->DotsClock = [this] { return Now; };
    EXPECT_TRUE(Window->Map->Disabled);
    Window->show();
    Window->grab();
    Spot("QA1SKIM", "Q2ABC");
    Window->tmrSpotDotsTimer();
    // The dots are still collected without a map; only the markers are missing.
    EXPECT_EQ(Dots(), QStringList{"QA1SKIM"});
    EXPECT_TRUE(Window->Map->MarkerList().empty());
    // Nothing to compare here: the call just has to return with the map disabled.
    Window->DrawPathsToDX();
}

TEST_F(GraylineWindowTest, EscapeGoesToTheCallField)
{
    int focused = 0;
    TfrmNewQSO::FocusCallFieldLink = [&] { ++focused; };
    // An ordinary key press is accepted by the window, and the focus does not move for it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(Window.get(), &press);
    EXPECT_TRUE(press.isAccepted());
    // Escape acts on the release of the key, so no press is sent before it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &release);
    TfrmNewQSO::FocusCallFieldLink = nullptr;
    EXPECT_EQ(focused, 1);
}
