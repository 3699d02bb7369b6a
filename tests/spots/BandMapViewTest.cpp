// The text band map fed by the cluster spot filter, as a user sees it: ten
// spots on a fresh configuration all reach the list, the list fills the
// window between the buttons and the status line at any size and keeps the
// place the user scrolled to, and the status line counts the spots that
// came while it was closed or that the cluster's band-map rules keep off.
#include "spots/BandMapThread.h"
#include "spots/frmBandMap.h"
#include "spots/frmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/spots/MemoTexts.h"

#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The first four, received before the band map was opened, were the ones
// missing; they are also the four lowest, which the list, taking half the
// window and following its last line, scrolled out of view.
const char *const cTenSpots[] = {
    "DX de DL1AAA: 14195.0 PY2ABC SSB 1200Z", "DX de DL1AAA: 10105.0 VK2ABC 1201Z",
    "DX de DL1AAA: 18075.0 VE3ABC 1202Z",     "DX de DL1AAA: 14074.0 LU1ABC FT8 1203Z",
    "DX de DL1AAA: 21025.0 UA9ABC 1204Z",     "DX de DL1AAA: 21074.0 JA1ABC FT8 1205Z",
    "DX de DL1AAA: 24915.0 ZS6ABC 1206Z",     "DX de DL1AAA: 28074.0 K1ABC FT8 1207Z",
    "DX de DL1AAA: 28495.0 G4ABC SSB 1208Z",  "DX de DL1AAA: 50313.0 OK1ABC FT8 1209Z",
};

class BandMapViewTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!StartJudgeModules())
            return;
        Cluster = std::make_unique<TfrmDXCluster>();
        OpenMap();
    }
    void TearDown() override
    {
        frmBandMap = nullptr;
        Map.reset();
        Other.reset();
        Cluster.reset();
        StopJudgeModules();
    }
    // A shown band map that is not the active window, so it redraws.
    void OpenMap()
    {
        frmBandMap = nullptr;
        Map = std::make_unique<TfrmBandMap>();
        Map->LoadSettings();
        Map->show();
        Other = std::make_unique<QWidget>();
        Other->show();
        Other->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return !Map->Paused(); }));
        frmBandMap = Map.get();
    }
    void Feed(const QString &line)
    {
        TColor text = 0, back = 0;
        QString country;
        EXPECT_TRUE(Cluster->ShowSpot(line, text, country, back)) << line.toStdString();
    }
    // Worker cycles until the status line reads as expected.
    bool StatusBecomes(const QString &status)
    {
        return PumpUntil([&] {
            Map->BandMapThread->Wake();
            return Map->StatusText() == status;
        });
    }
    QWidget *Child(const char *name) const { return Map->findChild<QWidget *>(S(name)); }
    QStringList Lines() const { return MemoTexts(*Map->Memo); }

    std::unique_ptr<TfrmDXCluster> Cluster;
    std::unique_ptr<TfrmBandMap> Map;
    std::unique_ptr<QWidget> Other;
};

TEST_F(BandMapViewTest, TenClusterSpotsAllReachTheListThatFillsTheWindow)
{
    Cluster->LoadSettings();
    for (const char *line : cTenSpots)
        Feed(S(line));
    ASSERT_TRUE(StatusBecomes(S("10 spots"))) << Map->StatusText().toStdString();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines.first().startsWith(S(" 10105.000"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith(S(" 50313.000"))) << lines.last().toStdString();
    EXPECT_EQ(Child("lblStatus")->property("text").toString(), S("10 spots"));

    QWidget *tools = Child("toolBandMap");
    QWidget *list = Child("pnlBandMap");
    QWidget *status = Child("lblStatus");
    for (const QSize size : {Map->size(), QSize(700, 760)}) {
        Map->resize(size);
        QCoreApplication::processEvents();
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // Buttons at the top at their own height, the list from them down
        // to the status line, the status line at the bottom.
        EXPECT_EQ(tools->y(), 0) << at;
        EXPECT_LE(tools->height(), tools->sizeHint().height()) << at;
        EXPECT_EQ(list->geometry().top(), tools->geometry().bottom() + 1) << at;
        EXPECT_EQ(status->geometry().top(), list->geometry().bottom() + 1) << at;
        EXPECT_EQ(status->geometry().bottom(), Map->height() - 1) << at;
        EXPECT_EQ(Map->Memo->geometry(), list->rect()) << at;
        // All ten lines in view.
        EXPECT_EQ(Map->Memo->VerticalBar()->maximum(), 0) << at;
    }
}

TEST_F(BandMapViewTest, SpotsReceivedWhileTheBandMapWasClosedAreCountedWhenItOpens)
{
    Cluster->LoadSettings();
    Map->hide();
    for (int i = 0; i < 10; ++i) {
        if (i == 4) {
            Map->show();
            Other->activateWindow();
            ASSERT_TRUE(PumpUntil([&] { return !Map->Paused(); }));
        }
        Feed(S(cTenSpots[i]));
    }
    EXPECT_TRUE(StatusBecomes(S("6 spots shown, 4 hidden: 4 by \"received while the band map was closed\"")))
        << Map->StatusText().toStdString();
    EXPECT_EQ(Lines().size(), 6);
    EXPECT_TRUE(Lines().first().startsWith(S(" 21025.000")));

    // The next spot of such a station is shown, and no longer counted.
    Feed(S(cTenSpots[1]));
    EXPECT_TRUE(StatusBecomes(S("7 spots shown, 3 hidden: 3 by \"received while the band map was closed\"")))
        << Map->StatusText().toStdString();
}

TEST_F(BandMapViewTest, ARedrawKeepsThePlaceTheUserScrolledTo)
{
    Cluster->LoadSettings();
    for (const char *line : cTenSpots)
        Feed(S(line));
    ASSERT_TRUE(StatusBecomes(S("10 spots")));
    Map->resize(360, 160);
    QCoreApplication::processEvents();
    QScrollBar *bar = Map->Memo->VerticalBar();
    ASSERT_GT(bar->maximum(), 0) << "the small window holds all lines";
    // The lowest frequencies first.
    EXPECT_EQ(bar->value(), 0);
    Map->SyncShowItems();
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(2);
    Map->SyncShowItems();
    EXPECT_EQ(bar->value(), 2);
    bar->setValue(bar->maximum());
    Map->SyncShowItems();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(BandMapViewTest, SpotsTheClusterRulesKeepOffAreCounted)
{
    const QString england = S("DX de DL1AAA: 28495.0 G4ABC SSB 1208Z");
    const QString usa = S("DX de DL1AAA: 28074.0 K1ABC FT8 1207Z");
    const struct
    {
        const char *key;
        const char *value;
        QString line;
        const char *status;
    } cases[] = {
        {"wEU", "0", england, "1 spot shown, 1 hidden: 1 by \"continent not in the watch list\""},
        {"iDXCC", "G", england, "1 spot shown, 1 hidden: 1 by \"DXCC in the ignore list\""},
        {"IgnoreBandFreq", "1", S("DX de DL1AAA: 14000.0 G4ABC test 1208Z"),
         "1 spot shown, 1 hidden: 1 by \"spot on a band's start frequency\""},
        {"wEU", "1", england, "2 spots"},
    };
    for (const auto &c : cases) {
        OpenMap();
        ASSERT_FALSE(HasFatalFailure());
        ConfigIni->WriteString(S("BandMap"), S(c.key), S(c.value));
        Cluster->LoadSettings();
        Feed(usa);
        Feed(c.line);
        EXPECT_TRUE(StatusBecomes(S(c.status))) << c.key << " gave " << Map->StatusText().toStdString();
        ConfigIni->DeleteKey(S("BandMap"), S(c.key));
    }
}

} // namespace
