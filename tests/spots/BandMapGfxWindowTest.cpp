// The graphical band map window on a SQLite log: following the rig, the
// stored span and centre, dragging and zooming, and what a paint draws.
#include "spots/BandMapWindows.h"
#include "spots/colorMemo.h"
#include "spots/frmBandMapGfx.h"
#include "tests/spots/BandMapGfxFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QMouseEvent>
#include <QApplication>
#include <QTest>
#include "core/MyIni.h"
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Decodes UTF-8, which the "▼" in the expected button texts needs.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

class BandMapGfxWindowTest : public TBandMapGfxWindowFixture
{
protected:
    // Opens the map at a fixed size and paints it once, because PixelsPerKHz, ViewStartKHz and
    // ScaleWidth are used by the tests right away. May return null, which callers assert on first.
    TfrmBandMapGfx *Open(const TBandMapChoice &choice)
    {
        TfrmBandMapGfx *w = BandMapWindows.OpenBandMap(choice);
        if (w) {
            w->resize(260, 420);
            w->Plot->grab(); // one paint lays the scale out
        }
        return w;
    }
    // Delivers a mouse event to the plot at once, without the event queue. A release carries no
    // pressed buttons, as Qt reports the state after the event.
    static void Mouse(QWidget *plot, QEvent::Type type, int y, int x = 60)
    {
        const QPointF pos(x, y);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, plot->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &event);
    }
    // The calls a paint draws; without refresh, from the spots the last poll took.
    static QStringList Drawn(TfrmBandMapGfx *w, bool refresh = true)
    {
        if (refresh)
            w->Store.Refresh(DateTimeToDays(QDateTime::currentDateTime()), QDateTime::currentDateTimeUtc());
        // The grab forces a paint, and the paint refills Hits; reading Hits without it would give
        // the labels of the previous picture.
        w->Plot->grab();
        QStringList calls;
        for (const TSpotHit &hit : w->Hits)
            calls << hit.Call;
        return calls;
    }
};

} // namespace

TEST_F(BandMapGfxWindowTest, FollowsTheRigUntilDraggedAndDragsPinTheView)
{
    TfrmBandMapGfx *w = Open(BandChoice(S("40M")));
    ASSERT_NE(w, nullptr);
    // Index 2 is the 10 kHz span. An unpinned view follows the rig only beyond a quarter of the
    // span, here 2.5 kHz: from 7010 the move to 7012.4 leaves the centre alone and 7012.6 shifts
    // it.
    w->SetSpanIndex(2);
    ASSERT_EQ(w->SpanKHz, 10);
    w->SetRigFreq(S("40M"), 7010, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7010);
    EXPECT_FALSE(w->Pinned);
    w->SetRigFreq(S("40M"), 7012.4, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7010);
    w->SetRigFreq(S("40M"), 7012.6, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.6);

    // Paints again after the centre moved, so the scale used for the drag sums below is the
    // current one.
    w->Plot->grab();
    const double ppk = w->PixelsPerKHz;
    ASSERT_GT(ppk, 0);
    Mouse(w->Plot, QEvent::MouseButtonPress, 100);
    Mouse(w->Plot, QEvent::MouseMove, 103);
    Mouse(w->Plot, QEvent::MouseButtonRelease, 103);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.6); // three pixels move nothing
    EXPECT_FALSE(w->Pinned);

    Mouse(w->Plot, QEvent::MouseButtonPress, 100);
    Mouse(w->Plot, QEvent::MouseMove, 110);
    Mouse(w->Plot, QEvent::MouseButtonRelease, 110);
    // Frequencies grow downwards, so pulling the plot down by 10 pixels lowers the centre by 10 /
    // ppk kHz. The distance counts from the press point, not from where the drag threshold was
    // passed.
    EXPECT_NEAR(w->CenterKHz, 7012.6 - 10 / ppk, 1e-9);
    EXPECT_TRUE(w->Pinned);
    const double dragged = w->CenterKHz;
    w->SetRigFreq(S("40M"), w->ViewStartKHz + 1, S("CW")); // still visible
    EXPECT_DOUBLE_EQ(w->CenterKHz, dragged);
    EXPECT_TRUE(w->Pinned);
    // Half a kHz past the end of the view: a pinned view gives up its pin only when the rig leaves
    // the visible range.
    w->SetRigFreq(S("40M"), w->ViewStartKHz + w->SpanKHz + 0.5, S("CW"));
    EXPECT_FALSE(w->Pinned);

    // The wheel steps the span; the span list follows.
    QWheelEvent wheel(QPointF(60, 100), w->Plot->mapToGlobal(QPointF(60, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 is one wheel notch towards the user and moves one entry on in the span
    // table, from 10 to 20 kHz.
    QCoreApplication::sendEvent(w->Plot, &wheel);
    EXPECT_EQ(w->SpanKHz, 20);
    EXPECT_EQ(w->cmbSpan->currentText(), S("20 kHz"));
}

TEST_F(BandMapGfxWindowTest, StoredSpanAndCentreAreCheckedOnOpeningAndWrittenAtClose)
{
    TBandMapInstance stored;
    stored.Choice = BandChoice(S("20M"));
    // Not an entry of the span table, so opening falls back to 20 kHz, index 3.
    stored.SpanKHz = 25;
    // Lies outside 20 m, so the map opens at the middle of the band instead: (14000 + 14350) / 2 =
    // 14175.
    stored.CenterKHz = 7010;
    BandMapSettings.WriteInstance(stored);
    TfrmBandMapGfx *w = Open(stored.Choice);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->SpanKHz, 20);
    EXPECT_EQ(w->cmbSpan->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 14175); // the middle of the band
    EXPECT_EQ(w->windowTitle(), S("Band map - 20 m"));

    w->SetSpanIndex(4);
    // Closing writes the settings; the checks after it read them back from storage and leave the
    // window pointer alone.
    w->close();
    const TBandMapInstance written = BandMapSettings.ReadInstance(stored.Choice, 20);
    EXPECT_EQ(written.SpanKHz, 40);
    EXPECT_DOUBLE_EQ(written.CenterKHz, 14175);
}

TEST_F(BandMapGfxWindowTest, AutoWindowWithoutRigCentresOnItsDefault)
{
    // Text that is no number counts as no frequency: RigFreqKHz stays 0 and the centre takes the
    // default 14020.
    QsoFreq = S("fourteen");
    TfrmBandMapGfx *w = Open(AutoChoice());
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 14020);
    EXPECT_DOUBLE_EQ(w->RigFreqKHz, 0);
    EXPECT_EQ(w->windowTitle(), S("Band map - Auto"));

    // A readable QSO frequency is picked up by the poll, with a decimal comma.
    QsoFreq = S(" 7,0123 ");
    // The QSO field is in MHz: " 7,0123 " is trimmed, its comma read as the decimal point, and
    // 7.0123 becomes 7012.3 kHz. The band found from it also enters the title.
    w->Poll();
    EXPECT_DOUBLE_EQ(w->RigFreqKHz, 7012.3);
    EXPECT_EQ(w->RigBand, S("40M"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.3);
    EXPECT_EQ(w->windowTitle(), S("Band map - Auto (40 m)"));
}

TEST_F(BandMapGfxWindowTest, PaintDrawsTheVisibleSpotsOfTheRigMode)
{
    // Added out of frequency order on purpose of the check below: the drawn list must come back
    // sorted by frequency, 14021, 14022, 14025.
    AddBandMapSpot(14025, S("Q1SSB"), S("SSB"), S("20M"), QString(), qint32(clWindowText), qint32(clWindow),
                   0, false, false, S("sk1"), 0);
    AddBandMapSpot(14021, S("Q1CW"), S("CW"), S("20M"), QString(), qint32(clWindowText), qint32(clWindow),
                   2, false, false, QString(), 0);
    AddBandMapSpot(14022, S("Q1CWR"), S("CWR"), S("20M"), QString(), qint32(clWindowText), qint32(clWindow),
                   0, false, false, S("sk1"), 0);
    // In the right band but 80 kHz from the centre, so it is outside the view; the next spot fails
    // on its band instead.
    AddBandMapSpot(14100, S("Q1FAR"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(7021, S("Q1FORTY"), S("CW"), S("40M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);

    TBandMapInstance stored;
    stored.Choice = BandChoice(S("20M"));
    stored.CenterKHz = 14020;
    stored.OnlyCurrMode = true;
    BandMapSettings.WriteInstance(stored);
    TfrmBandMapGfx *w = Open(stored.Choice);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Drawn(w), QStringList({S("Q1CW"), S("Q1CWR"), S("Q1SSB")})); // no rig mode yet: all
    // USB on the rig lets SSB spots through, and CWR below lets both CW and CWR through; the modes
    // are compared as groups, not as plain text.
    w->SetRigFreq(S("20M"), 14020, S("USB"));
    EXPECT_EQ(Drawn(w), QStringList({S("Q1SSB")}));
    w->SetRigFreq(S("20M"), 14020, S("CWR"));
    EXPECT_EQ(Drawn(w), QStringList({S("Q1CW"), S("Q1CWR")}));

    // Labels lie right of the scale and do not overlap.
    ASSERT_EQ(w->Hits.size(), 2u);
    EXPECT_GT(w->Hits[0].Rect.left(), w->ScaleWidth);
    EXPECT_LE(w->Hits[0].Rect.bottom(), w->Hits[1].Rect.top());

    // One picture of a 20 m and an auto window for review.
    TfrmBandMapGfx *autoMap = Open(AutoChoice());
    ASSERT_NE(autoMap, nullptr);
    // The pictures go to the folder above the test program. The result of saving is not checked,
    // so they do not decide the test.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(S(".."));
    w->grab().save(folder + S("/bandmap-20m.png"));
    autoMap->grab().save(folder + S("/bandmap-auto.png"));
}

TEST_F(BandMapGfxWindowTest, MenuListsTheBandsAndSwitchesOrFrontsTheirMaps)
{
    TfrmBandMapGfx *forty = Open(BandChoice(S("40M")));
    TfrmBandMapGfx *w = Open(BandChoice(S("20M")));
    ASSERT_TRUE(w && forty);
    // Opening the menu is what brings its items up to date, so it has to come before they are
    // read.
    w->btnMenuClick(false);
    const QList<QAction *> items = w->pumBand->actions();
    ASSERT_GT(items.size(), 3);
    EXPECT_EQ(items[0]->text(), S("Auto (follow VFO)"));
    EXPECT_TRUE(items[1]->isSeparator());
    QAction *twenty = nullptr, *fortyItem = nullptr;
    for (QAction *a : items) {
        // The tooltip holds the band's stored name, such as "40M", and the click handler picks the
        // band by it. The text is for display and changes, for example to "40 m (open)".
        if (a->toolTip() == S("20M"))
            twenty = a;
        if (a->toolTip() == S("40M"))
            fortyItem = a;
    }
    ASSERT_TRUE(twenty && fortyItem);
    EXPECT_TRUE(twenty->isChecked());
    EXPECT_EQ(fortyItem->text(), S("40 m (open)"));
    EXPECT_FALSE(w->pumMarkCq->isEnabled()); // no rig frequency

    // A band with its own open map only fronts that map.
    w->pumBandChoiceClick(fortyItem);
    EXPECT_EQ(w->objectName(), S("frmBandMapGfx_20M"));

    // A free band switches this window and rewrites the open list.
    TBandMapInstance seventeen;
    seventeen.Choice = BandChoice(S("17M"));
    // Switching the band loads the settings stored for the new one, which the span of 40 kHz
    // proves.
    seventeen.SpanKHz = 40;
    BandMapSettings.WriteInstance(seventeen);
    // A hand-made item is enough, as the handler needs only the band name in the tooltip.
    QAction item(S("17 m"));
    item.setToolTip(S("17M"));
    w->pumBandChoiceClick(&item);
    EXPECT_EQ(w->objectName(), S("frmBandMapGfx_17M"));
    EXPECT_EQ(w->windowTitle(), S("Band map - 17 m"));
    EXPECT_EQ(w->SpanKHz, 40);
    // 17M takes the place of 20M in the list, behind the 40 m map that was opened first.
    EXPECT_EQ(BandMapSettings.ReadOpenList(), QStringList({S("40M"), S("17M")}));

    // Remove all spots empties every map.
    AddBandMapSpot(18110, S("Q1SEV"), S("CW"), S("17M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(7021, S("Q1FOR"), S("CW"), S("40M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    // Brings the 40 m view close to the spot at 7021, so that it is drawn.
    forty->SetRigFreq(S("40M"), 7020, S("CW"));
    EXPECT_EQ(Drawn(w), QStringList({S("Q1SEV")}));
    EXPECT_EQ(Drawn(forty), QStringList({S("Q1FOR")}));
    // Called on the 17 m window, yet it empties the store both maps read from.
    w->pumClearMapClick();
    EXPECT_EQ(SpotStore.Count(), 0);
    EXPECT_TRUE(Drawn(w).isEmpty());
    EXPECT_TRUE(Drawn(forty).isEmpty());
}

TEST_F(BandMapGfxWindowTest, FilterIndicatorFollowsTheRuleAndTheFilters)
{
    // The star on the button and the "(filter is on)" of the menu item must agree. An own rule
    // sets them, and so do the LoTW and mode filters even with the rule "all"; a global rule that
    // hides nothing does not.
    struct Case
    {
        int rule;
        bool useHours, lotw, mode;
        const char *panel, *button;
    } cases[] = {
        {0, true, false, false, "QSO: global", "M ▼"},
        {1, true, false, false, "QSO: own 48 h", "M* ▼"},
        {1, false, false, false, "QSO: own since 2026-01-02", "M* ▼"},
        {2, true, true, true, "QSO: all | LoTW | mode", "M* ▼"},
    };
    TfrmBandMapGfx *w = Open(BandChoice(S("20M")));
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        // Starts from the window's own settings, so the choice of band and the 48 hours stay as
        // they are and only the columns of the table vary.
        TBandMapInstance inst = w->Instance;
        inst.QsoRule = c.rule;
        inst.UseLastHours = c.useHours;
        inst.SinceDate = S("2026-01-02");
        inst.OnlyLoTW = c.lotw;
        inst.OnlyCurrMode = c.mode;
        BandMapSettings.WriteInstance(inst);
        // Storing alone does not touch the running window; it has to load its section again before
        // the texts change.
        w->LoadSettings();
        EXPECT_EQ(w->StatusPanels[1]->text(), S(c.panel));
        EXPECT_EQ(w->btnMenu->text(), S(c.button)) << c.panel;
        EXPECT_EQ(w->pumFilter->text(), S(c.button) == S("M* ▼") ? S("Filter settings... (filter is on)")
                                                                    : S("Filter settings..."));
    }
    // The global rule counts as a filter once it hides something.
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), true);
    TBandMapInstance global = w->Instance;
    global.QsoRule = 0;
    // The last row of the table left both filters on, and they would light the star by themselves.
    global.OnlyLoTW = global.OnlyCurrMode = false;
    BandMapSettings.WriteInstance(global);
    w->LoadSettings();
    EXPECT_EQ(w->StatusPanels[1]->text(), S("QSO: global 48 h"));
    EXPECT_EQ(w->btnMenu->text(), S("M* ▼"));
    EXPECT_EQ(TfrmBandMapGfx::GlobalFilterText(), S("worked in last 48 h hidden"));

    ConfigIni->WriteString(S("RBNFilter"), S("SrcCont"), S("EU,NA"));
    EXPECT_EQ(TfrmBandMapGfx::RbnContinentsText(), S("EU,NA"));
    // All seven continents, in whatever order, limit nothing, so there is no text to show.
    ConfigIni->WriteString(S("RBNFilter"), S("SrcCont"), S("OC,AF,AN,AS,EU,NA,SA"));
    EXPECT_EQ(TfrmBandMapGfx::RbnContinentsText(), QString());
}

TEST_F(BandMapGfxWindowTest, DoubleClickStartsAQsoOrReturnsToTheCqFrequency)
{
    QStringList calls;
    // The hook is static and this lambda refers to a local list, so it is reset at the end of the
    // test, before the list goes away.
    TfrmBandMapGfx::NewQSOFromSpot = [&](const QString &call, const QString &freq, const QString &mode, bool keep) {
        calls << call + S(" ") + freq + S(" ") + mode + (keep ? S(" keep") : S(""));
    };
    // The two spots are 0.1 kHz apart, too close for separate rows, so the second label is stacked
    // directly below the first.
    AddBandMapSpot(14021, S("Q1AAA"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(14021.1, S("Q1BBB"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    TfrmBandMapGfx *w = Open(StoreCentre(S("20M"), 14020));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Drawn(w).size(), 2);
    // The stacked labels touch; grown by 2 pixels they overlap, and the later one wins.
    const QRect first = w->Hits[0].Rect, second = w->Hits[1].Rect;
    // One pixel below the first label: inside its rectangle once grown by 2 pixels, and inside the
    // second one as well.
    Mouse(w->Plot, QEvent::MouseButtonPress, first.bottom() + 1, first.left() + 3);
    Mouse(w->Plot, QEvent::MouseButtonRelease, first.bottom() + 1, first.left() + 3);
    ASSERT_GE(first.bottom() + 1, second.top() - 2);
    // Takes no position and works from the last mouse press, which is why a press and release are
    // sent first.
    w->PlotDblClick();
    EXPECT_EQ(calls, QStringList({S("Q1BBB 14021.1 CW")}));

    // The CQ line without a rig.
    w->pumMarkCqClick();
    EXPECT_EQ(w->StatusPanels[0]->text(), S("No radio frequency to mark"));
    w->SetRigFreq(S("20M"), 14030, S("CW"));
    // The menu's enabled states and texts are set when it opens, so it is opened again after each
    // change before they are checked.
    w->btnMenuClick(false);
    EXPECT_TRUE(w->pumMarkCq->isEnabled());
    w->pumMarkCqClick();
    w->btnMenuClick(false);
    EXPECT_EQ(w->pumGotoCq->text(), S("Go back to my CQ frequency (14030.00 kHz)"));
    // The row of the CQ line is worked out from the scale of the last paint, so the view must be
    // painted after the rig frequency moved it.
    w->Plot->grab();
    const int cqRow = FreqToY(14030, w->ViewStartKHz, w->PixelsPerKHz, w->TopMargin);
    // Four pixels off the line still count as a click on it.
    Mouse(w->Plot, QEvent::MouseButtonPress, cqRow + 4);
    Mouse(w->Plot, QEvent::MouseButtonRelease, cqRow + 4);
    w->PlotDblClick();
    EXPECT_EQ(w->StatusPanels[0]->text(), S("No radio connected"));
    TfrmBandMapGfx::NewQSOFromSpot = nullptr;
}

TEST_F(BandMapGfxWindowTest, WorkedSpotIsDrawnUntilTheCheckThreadAnswersThenHidden)
{
    // A fixed date in the log together with a fixed "since" date below keeps the result
    // independent of the day the test runs; a rule in hours would not.
    InsertQsoAt(Dm->MainCon, "2026-06-01", "10:00", "Q1WKD", 291, "20M", "14.025", "CW");
    AddBandMapSpot(14025, S("Q1WKD"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(14026, S("Q1NEW"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    TBandMapInstance stored;
    stored.Choice = BandChoice(S("20M"));
    stored.CenterKHz = 14020;
    stored.QsoRule = 1;
    // Chooses the date and time below instead of a number of hours.
    stored.UseLastHours = false;
    stored.SinceDate = S("2026-01-01");
    stored.SinceTime = S("00:00");
    BandMapSettings.WriteInstance(stored);
    TfrmBandMapGfx *w = Open(stored.Choice);
    ASSERT_NE(w, nullptr);
    // The cache cannot answer yet: both are drawn and the checks are queued.
    EXPECT_EQ(Drawn(w), QStringList({S("Q1WKD"), S("Q1NEW")}));
    ASSERT_NE(BandMapWindows.CheckThread(), nullptr);
    QElapsedTimer clock;
    clock.start();
    // Waits for both answers, but at most 5 seconds; a timeout shows up as a failure in the
    // assertion that follows.
    while (BandMapWindows.CheckThread()->Answered() < 2 && clock.elapsed() < 5000)
        QThread::msleep(5);
    ASSERT_GE(BandMapWindows.CheckThread()->Answered(), 2);
    w->Poll();
    w->Poll();
    // Drawn is told not to refresh, so the list must come from the polls above, as in the running
    // program, and not from the helper.
    EXPECT_EQ(Drawn(w, false), QStringList({S("Q1NEW")}));
}

TEST_F(BandMapGfxWindowTest, BandSubmenuOpensFromTheMenuButtonAndItsItemsAct)
{
    TfrmBandMapGfx *forty = Open(BandChoice(S("40M")));
    TfrmBandMapGfx *w = Open(BandChoice(S("20M")));
    ASSERT_TRUE(w && forty);
    w->show();
    // Opens the menu from its button and the Band submenu from it, then
    // clicks the item with that key; false when a step does not show.
    const auto choose = [&](const char *key) {
        // Real clicks and keys are used here, since calling the handlers directly would miss a
        // menu that does not open or an item that does not act.
        QTest::mouseClick(w->btnMenu, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return w->popMenu->isVisible(); }, 5000))
            return false;
        w->popMenu->setActiveAction(w->pumBand->menuAction());
        // With the Band entry active, the right arrow key opens its submenu, as it does for a
        // user.
        QTest::keyClick(w->popMenu, Qt::Key_Right);
        if (!QTest::qWaitFor([&] { return w->pumBand->isVisible(); }, 5000))
            return false;
        QAction *item = nullptr;
        for (QAction *a : w->pumBand->actions())
            if (a->toolTip() == S(key))
                item = a;
        if (!item)
            return false;
        const QPoint at = w->pumBand->actionGeometry(item).center();
        // The pointer is moved onto the item first so that the menu has it active when the click
        // arrives.
        QTest::mouseMove(w->pumBand, at);
        QTest::mouseClick(w->pumBand, Qt::LeftButton, Qt::NoModifier, at);
        // The whole menu closes once an item is chosen, so its disappearance is the sign that the
        // click was taken.
        return QTest::qWaitFor([&] { return !w->popMenu->isVisible(); }, 5000);
    };

    forty->show();
    // The 20 m window must be the active one before the choice; otherwise the 40 m map could
    // already be in front and the check would prove nothing.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_TRUE(choose("40M"));
    // Activation comes from the window system with a delay, so it is waited for rather than read
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == forty; }, 5000));
    EXPECT_EQ(w->objectName(), S("frmBandMapGfx_20M")); // the open 40 m map is only fronted
    EXPECT_EQ(BandMapWindows.OpenWindows().size(), 2u);

    ASSERT_TRUE(choose("17M"));
    EXPECT_EQ(w->objectName(), S("frmBandMapGfx_17M"));
    EXPECT_EQ(w->windowTitle(), S("Band map - 17 m"));
    EXPECT_EQ(BandMapSettings.ReadOpenList(), QStringList({S("40M"), S("17M")}));
    // The same list as stored: one value with the bands joined by commas.
    EXPECT_EQ(ConfigIni->ReadString(S("BandMapGfx"), S("Open"), QString()), S("40M,17M"));
    // The next opening of the menu checks the new band.
    w->btnMenuClick(false);
    for (QAction *a : w->pumBand->actions()) {
        if (!a->isSeparator()) {
            // Compared for each item, Auto included, so the old band's check mark must be gone as
            // well.
            EXPECT_EQ(a->isChecked(), a->toolTip() == S("17M")) << a->toolTip().toStdString();
        }
    }
}
