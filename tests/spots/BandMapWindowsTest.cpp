// The band-map choices and their names, the stored instance and the one-time
// carry-over of the old settings, and the window manager over the
// placeholder window on a SQLite log.
#include "spots/BandMapWindows.h"
#include "spots/RbnLogCache.h"
#include "spots/frmBandMapGfx.h"
#include "tests/spots/ClusterTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The window manager is a global that outlives each test, so the fixture hooks its change counter
// in on the way up and shuts the manager down again afterwards.
class BandMapWindowsTest : public ::testing::Test, public TDataModules
{
protected:
    void SetUp() override
    {
        StartModules(cBackendSqlite);
        // A fatal assertion inside StartModules returns only from that function, so SetUp has to
        // stop by itself before it uses Dm.
        if (HasFatalFailure())
            return;
        Dm->tmrDBPing->stop();
        OpenFirstLog(cBackendSqlite);
        // The lambda holds a pointer to this fixture, which is why TearDown has to clear the
        // callback before the fixture is destroyed.
        BandMapWindows.OnChange = [this](TBandMapWindows *) { ++Changes; };
    }
    void TearDown() override
    {
        // The manager goes first, while the modules are still up and the counter can still take a
        // change reported during the shutdown.
        BandMapWindows.Shutdown();
        BandMapWindows.OnChange = nullptr;
        StopModules();
    }
    void Bands(bool sixMetres)
    {
        // The setting has to be written before the rebuild, or the rebuilt list would not reflect
        // it. Only 6 m is switched; the other bands keep their configured state.
        ConfigIni->WriteBool(S("Bands"), S("6m"), sixMetres);
        dmUtils->RebuildEnabledBands();
    }
    static QString Read(const char *section, const char *key)
    {
        // The "~" stands for a missing key, so a test can tell a key that was never written from
        // one that holds a value.
        return ConfigIni->ReadString(S(section), S(key), S("~"));
    }
    // Joins the object names in the order the manager lists its windows, so a comparison checks
    // the order as well as the set.
    static QString Open()
    {
        QStringList names;
        for (TfrmBandMapGfx *w : BandMapWindows.OpenWindows())
            names << w->objectName();
        return names.join(QLatin1Char(' '));
    }
    // Counts the manager's change reports. GoogleTest builds a new fixture for each test, so it
    // starts at zero.
    int Changes = 0;
};

} // namespace

// These functions work on plain values, so the test runs without the fixture, its modules or a
// log.
TEST(BandMapLayoutTest, ChoicesParseAndNameTheirWindowsSectionsAndBands)
{
    struct TCase
    {
        const char *Text;
        bool Valid;
        const char *Key;
    };
    // A band is a number directly followed by m, cm or mm. Outer blanks and letter case do not
    // matter, so " 6m " gives 6M, while the inner blank in "20 m" or the unit in "70km" is
    // refused.
    const TCase cases[] = {
        {" 6m ", true, "6M"},      {"1.25cm", true, "1.25CM"}, {"2.2mm", true, "2.2MM"}, {"20M", true, "20M"},
        {"AUTO", true, "auto"},    {" auto ", true, "auto"},   {"cm70", false, ""},     {"70", false, ""},
        {"70km", false, ""},       {"m20", false, ""},         {"7", false, ""},        {"", false, ""},
        {"20 m", false, ""},
    };
    for (const TCase &c : cases) {
        TBandMapChoice choice;
        EXPECT_EQ(ParseBandMapChoice(S(c.Text), choice), c.Valid) << c.Text;
        // After a refused text the choice must still be usable and name the auto window: "cm70"
        // returns false and its key is auto.
        EXPECT_EQ(ChoiceKey(choice), c.Valid ? S(c.Key) : S("auto")) << c.Text;
    }
    const TBandMapChoice cm = BandChoice(S(" 1.25cm"));
    // The object name takes an underscore for the decimal point, while the settings section keeps
    // the point: 1.25CM gives _1_25CM in the one and .1.25CM in the other.
    EXPECT_EQ(ChoiceWindowName(cm), S("frmBandMapGfx_1_25CM"));
    EXPECT_EQ(ChoiceSection(cm), S("BandMapGfx.1.25CM"));
    EXPECT_EQ(BandDisplayName(S("1.25CM")), S("1.25 cm"));
    EXPECT_EQ(ChoiceWindowName(AutoChoice()), S("frmBandMapGfx_auto"));
    // The second argument is the band the VFO is on. A fixed choice ignores it, so 20M does not
    // show up here; the auto caption puts it in brackets, or drops the brackets when there is
    // none.
    EXPECT_EQ(BandMapCaption(cm, S("20M")), S("Band map - 1.25 cm"));
    EXPECT_EQ(BandMapCaption(AutoChoice(), S("70CM")), S("Band map - Auto (70 cm)"));
    EXPECT_EQ(BandMapCaption(AutoChoice(), QString()), S("Band map - Auto"));
    EXPECT_TRUE(SameChoice(AutoChoice(), AutoChoice()));
    EXPECT_FALSE(SameChoice(AutoChoice(), BandChoice(S("20M"))));

    TBandMapChoice resolved;
    EXPECT_TRUE(ResolveChoice(BandChoice(S("6M")), {S("20M"), S("6M")}, resolved));
    EXPECT_EQ(ChoiceKey(resolved), S("6M"));
    // The variable still holds 6M from the call above, so finding Auto set afterwards proves that
    // a failed resolve overwrites it with the fallback.
    EXPECT_FALSE(ResolveChoice(BandChoice(S("6M")), {S("20M")}, resolved));
    EXPECT_TRUE(resolved.Auto);
    // The text splits into four parts at its commas; the blank part and the one after the last
    // comma are dropped and the rest are trimmed, which leaves two.
    EXPECT_EQ(SplitOpenList(S(" 20M, ,auto,")), QStringList({S("20M"), S("auto")}));
}

TEST_F(BandMapWindowsTest, AnInstanceReadsBackWhatWasWrittenAndTakesItsRuleModuloThree)
{
    TBandMapInstance inst;
    inst.Choice = BandChoice(S("20M"));
    inst.SpanKHz = 50;
    // A half has an exact binary form, so the value can go through its text in the settings and
    // still compare equal below.
    inst.CenterKHz = 14025.5;
    inst.QsoRule = 1;
    inst.UseLastHours = false;
    inst.SinceDate = S("2026-01-02");
    inst.SinceTime = S("08:00");
    inst.OnlyEQSL = true;
    BandMapSettings.WriteInstance(inst);
    EXPECT_EQ(Read("BandMapGfx.20M", "CenterKHz"), S("14025.5"));
    EXPECT_EQ(Read("BandMapGfx.20M", "UseLastHours"), S("0"));
    // The second argument is the span to use when none is stored. Here the stored 50 wins over 20;
    // further down the unreadable "wide" gives way to 20.
    const TBandMapInstance back = BandMapSettings.ReadInstance(BandChoice(S("20M")), 20);
    EXPECT_EQ(back.SpanKHz, 50);
    EXPECT_EQ(back.CenterKHz, 14025.5);
    EXPECT_FALSE(back.UseLastHours);
    EXPECT_EQ(back.SinceTime, S("08:00"));
    EXPECT_TRUE(back.OnlyEQSL);
    EXPECT_FALSE(back.OnlyLoTW);

    // The stored rule is taken modulo 3, so 5 gives 2, 4 gives 1 and 3 gives 0. Blanks around the
    // number are ignored, and a text that is no number counts as 0.
    for (const auto &[stored, rule] : {std::pair{"5", 2}, std::pair{"4", 1}, std::pair{" 3 ", 0}, std::pair{"x", 0}}) {
        ConfigIni->WriteString(S("BandMapGfx.auto"), S("QsoRule"), S(stored));
        EXPECT_EQ(BandMapSettings.ReadInstance(AutoChoice(), 20).QsoRule, rule) << stored;
    }
    // Switches written by hand are accepted too: blanks and capitals do not keep this one from
    // reading as true.
    ConfigIni->WriteString(S("BandMapGfx.auto"), S("OnlyLoTW"), S(" TRUE "));
    ConfigIni->WriteString(S("BandMapGfx.auto"), S("UseLastHours"), S(""));
    ConfigIni->WriteString(S("BandMapGfx.auto"), S("SpanKHz"), S("wide"));
    const TBandMapInstance a = BandMapSettings.ReadInstance(AutoChoice(), 20);
    EXPECT_TRUE(a.OnlyLoTW);
    EXPECT_TRUE(a.UseLastHours);
    EXPECT_EQ(a.SpanKHz, 20);
}

TEST_F(BandMapWindowsTest, TheOldSingleBandMapIsCarriedOverOnce)
{
    // The old settings are spread over several sections. This one says that the single old window
    // was open, which is what puts auto into the new open list.
    ConfigIni->WriteBool(S("Window"), S("BandMapGfx"), true);
    ConfigIni->WriteInteger(S("BandMapGfx"), S("SpanKHz"), 50);
    ConfigIni->WriteBool(S("BandMapFilter"), S("OnlyLoTW"), true);
    ConfigIni->WriteInteger(S("BandMapFilter"), S("LastHours"), 12);
    // This switch becomes rule 1 with UseLastHours set, so the 12 hours written above apply.
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), true);
    ConfigIni->WriteBool(S("BandMap"), S("OnlyActiveMode"), true);
    // Only two of the placement keys are written, to show that a missing one stays missing: Left
    // must read "~" afterwards and not some default number.
    ConfigIni->WriteInteger(S("frmBandMapGfx"), S("Width"), 321);
    ConfigIni->WriteInteger(S("frmBandMapGfx"), S("Top"), 77);

    // The restore carries the old settings over before it opens anything, so the auto window
    // already finds its section and its list entry.
    BandMapWindows.RestoreOpenWindows();
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("auto"));
    EXPECT_EQ(Open(), S("frmBandMapGfx_auto"));
    const TBandMapInstance inst = BandMapSettings.ReadInstance(AutoChoice(), 20);
    EXPECT_EQ(inst.SpanKHz, 50);
    EXPECT_TRUE(inst.OnlyLoTW);
    EXPECT_EQ(inst.LastHours, 12);
    EXPECT_EQ(inst.QsoRule, 1);
    EXPECT_TRUE(inst.UseLastHours);
    EXPECT_TRUE(inst.OnlyCurrMode);
    EXPECT_EQ(Read("BandMapGfx.auto", "Width"), S("321"));
    EXPECT_EQ(Read("BandMapGfx.auto", "Top"), S("77"));
    EXPECT_EQ(Read("BandMapGfx.auto", "Left"), S("~"));

    // Later restores leave the carried-over settings alone.
    BandMapWindows.CloseAll();
    ConfigIni->WriteInteger(S("BandMapGfx"), S("SpanKHz"), 100);
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdDate"), true);
    // The open list exists by now, and that stops a second run: the old span of 100 written above
    // must not replace the 50 already carried over.
    EXPECT_FALSE(BandMapSettings.MigrateOldSettings(false));
    BandMapWindows.RestoreOpenWindows();
    EXPECT_EQ(BandMapSettings.ReadInstance(AutoChoice(), 20).SpanKHz, 50);
    EXPECT_TRUE(BandMapSettings.ReadInstance(AutoChoice(), 20).UseLastHours);
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("auto"));

    // Without the old window open the list starts empty; no old rule
    // means the old map hid nothing.
    ConfigIni->DeleteKey(S("BandMapGfx"), S("Open"));
    ConfigIni->WriteBool(S("Window"), S("BandMapGfx"), false);
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdDate"), false);
    ConfigIni->WriteBool(S("BandMapFilter"), S("NoWkdHour"), false);
    // With the Open key deleted the carry-over runs again and returns true, this time over the
    // auto section left by the first run.
    EXPECT_TRUE(BandMapSettings.MigrateOldSettings(false));
    EXPECT_EQ(Read("BandMapGfx", "Open"), S(""));
    EXPECT_EQ(BandMapSettings.ReadInstance(AutoChoice(), 20).QsoRule, 2);
}

TEST_F(BandMapWindowsTest, ADisabledBandFallsBackToTheAutoWindowAndIsRemembered)
{
    Bands(false);
    const QString disabled = S("6 m is disabled in Preferences > Bands, following the VFO instead");
    // One entry of each kind: an enabled band, auto, a disabled band and a text that is no band.
    // The 6M entry falls back to auto, which is open already, so two windows result and the saved
    // list shrinks to those two.
    ConfigIni->WriteString(S("BandMapGfx"), S("Open"), S("20M,auto,6M,bogus"));
    BandMapWindows.RestoreOpenWindows();
    EXPECT_EQ(Open(), S("frmBandMapGfx_20M frmBandMapGfx_auto"));
    TfrmBandMapGfx *autoWindow = BandMapWindows.FindWindow(AutoChoice());
    ASSERT_NE(autoWindow, nullptr);
    EXPECT_TRUE(autoWindow->isVisible());
    EXPECT_EQ(autoWindow->StatusPanels[1]->text(), disabled);
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("20M,auto"));

    // Closing keeps the list of the windows that were open.
    BandMapWindows.CloseAll();
    EXPECT_EQ(Open(), S(""));
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("20M,auto"));
    // CloseAll must not leave the manager in its closing state, since the same manager opens
    // windows again below.
    EXPECT_FALSE(BandMapWindows.Closing);

    // Without an auto entry of its own, the auto window opens in place of 6M and keeps that key in
    // RequestedKey. The saved list therefore still says 6M, and the band's own window returns once
    // the band is enabled.
    ConfigIni->WriteString(S("BandMapGfx"), S("Open"), S("6M"));
    BandMapWindows.RestoreOpenWindows();
    EXPECT_EQ(Open(), S("frmBandMapGfx_auto"));
    EXPECT_EQ(BandMapWindows.FindWindow(AutoChoice())->RequestedKey, S("6M"));
    EXPECT_EQ(BandMapWindows.FindWindow(AutoChoice())->StatusPanels[1]->text(), disabled);
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("6M"));
    BandMapWindows.CloseAll();
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("6M"));

    Bands(true);
    BandMapWindows.RestoreOpenWindows();
    EXPECT_EQ(Open(), S("frmBandMapGfx_6M"));
    EXPECT_EQ(BandMapWindows.FindWindow(BandChoice(S("6M")))->windowTitle(), S("Band map - 6 m"));
}

TEST_F(BandMapWindowsTest, OpensOneWindowPerChoiceAndSavesTheListOnEveryChange)
{
    TfrmBandMapGfx *first = BandMapWindows.OpenBandMap(BandChoice(S("20m")));
    EXPECT_EQ(Changes, 1);
    // The choices compare by their normalised key, so 20m and 20M are the same window. The second
    // call returns the open one and reports no change.
    EXPECT_EQ(BandMapWindows.OpenBandMap(BandChoice(S("20M"))), first);
    EXPECT_EQ(Changes, 1);
    BandMapWindows.OpenBandMap(AutoChoice());
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("20M,auto"));
    EXPECT_EQ(Changes, 2);

    // A window closed by the user leaves the list; its placement is kept.
    first->setGeometry(40, 50, 600, 400);
    first->close();
    // Two windows opened and one closed make three changes; the repeated open did not count.
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(Open(), S("frmBandMapGfx_auto"));
    EXPECT_EQ(Read("BandMapGfx", "Open"), S("auto"));
    EXPECT_EQ(Read("BandMapGfx.20M", "Width"), S("600"));

    // The rig state reaches the manager; the placeholder does nothing with it.
    BandMapWindows.SetRigFreq(S("40M"), 7025.1, S("CW"));
    // 7025.1 has no exact binary form, so this equality holds only while the manager keeps the
    // very double it was given.
    EXPECT_EQ(BandMapWindows.RigFreqKHz, 7025.1);
    BandMapWindows.ReloadSettings();
    BandMapWindows.BringAllToFront();

    // The log-check thread starts with the first check and answers it.
    EXPECT_EQ(BandMapWindows.CheckThread(), nullptr);
    BandMapWindows.QueueWorkedCheck(S("Q1ABC"), S("20M"), S("CW"));
    ASSERT_NE(BandMapWindows.CheckThread(), nullptr);
    // The answer comes from another thread, so the test has to pump events until it is counted
    // before it looks into the cache.
    EXPECT_TRUE(PumpUntil([] { return BandMapWindows.CheckThread()->Answered() == 1; }));
    // Starts as true so that the false below can only come from the lookup; its return value tells
    // that the cache holds an answer at all.
    bool worked = true;
    EXPECT_TRUE(Dm->RbnLogCache->PeekWorkedWith(S("Q1ABC"), S("20M"), S("CW"), S("2026-01-01"), S("00:00"), worked));
    EXPECT_FALSE(worked);
}

TEST_F(BandMapWindowsTest, TheChoiceMenuListsAutoAndTheEnabledBandsWithTheOpenOnesMarked)
{
    Bands(false);
    BandMapWindows.OpenBandMap(BandChoice(S("20M")));
    BandMapWindows.OpenBandMap(AutoChoice());
    QMenu menu;
    // A leftover entry, to show that filling the menu clears it first: the list below must start
    // with the auto choice.
    menu.addAction(S("old"));
    QStringList clicked;
    // Renders each entry as its text, a mark when checked, and the tooltip, which carries the key
    // of the choice.
    const auto texts = [&] {
        QStringList out;
        for (QAction *a : menu.actions())
            out << (a->isSeparator() ? S("-") : a->text() + (a->isChecked() ? S(" [x]") : QString()) + S(" ")
                                                    + a->toolTip());
        return out;
    };
    BandMapWindows.FillChoiceMenu(&menu, [&](QAction *item) { clicked << item->toolTip(); });
    QStringList items = texts();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.mid(0, 2), QStringList({S("Auto (follow VFO) [x] auto"), S("-")}));
    EXPECT_TRUE(items.contains(S("20 m [x] 20M")));
    EXPECT_TRUE(items.contains(S("40 m 40M")));
    EXPECT_TRUE(items.contains(S("70 cm 70CM")));
    EXPECT_FALSE(items.contains(S("6 m 6M")));
    EXPECT_EQ(items.size(), 2 + BandMapWindows.EnabledBandNames().size());

    const TBandMapChoice current = BandChoice(S("20M"));
    // With a current choice given, only that one is checked, and another open window gets "(open)"
    // in its text instead.
    BandMapWindows.FillChoiceMenu(&menu, [&](QAction *item) { clicked << item->toolTip(); }, &current);
    items = texts();
    EXPECT_EQ(items.value(0), S("Auto (follow VFO) (open) auto"));
    EXPECT_TRUE(items.contains(S("20 m [x] 20M")));
    // Entry 2 is the first band, after auto and the separator. A single key in the clicked list
    // also shows that the callback of the first fill is no longer attached.
    menu.actions().value(2)->trigger();
    EXPECT_EQ(clicked, QStringList{BandMapWindows.EnabledBandNames().value(0)});
}
