// The shared drop-down lists: their items and order from the settings, the
// built-in tables and the contest-name file.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "tests/support/TempConfigDir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Decodes the literal as UTF-8, so a name such as ÄGYPTEN is compared by characters and not by
// bytes.
QString S(const char *text) { return QString::fromUtf8(text); }

// Takes the texts in display order and keeps empty ones, so comparing the result with a list
// checks number, order and blanks together.
QStringList Items(const QComboBox &combo)
{
    QStringList r;
    for (int i = 0; i < combo.count(); ++i)
        r << combo.itemText(i);
    return r;
}

class PickListTest : public ::testing::Test
{
protected:
    // Gives the test a settings store in its own folder and puts one old item in the combo, so
    // that a fill that forgets to clear it shows up as an extra "stale".
    void SetUp() override
    {
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        ConfigIni = Ini.get();
        Combo.addItem(S("stale"));
    }
    // The global pointer is borrowed from Ini, which dies with the fixture after this call, so it
    // must be cleared first.
    void TearDown() override { ConfigIni = nullptr; }

    // Declared first and so destroyed last: the folder object outlives the store and the module
    // that use it.
    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    TdmUtils Utils;
    QComboBox Combo;
};

TEST_F(PickListTest, ModesFromSettingsOrBuiltInThenDigi)
{
    Utils.FillModeCombo(&Combo);
    QStringList items = Items(Combo);
    // Asserted, not just expected, because first() below needs a list that is not empty.
    ASSERT_EQ(items.size(), 51);
    EXPECT_EQ(items.first(), S("CW"));
    EXPECT_EQ(items.mid(0, 4), (QStringList{S("CW"), S("SSB"), S("AM"), S("FM")}));

    // The two settings treat blanks differently: the empty parts between the bars of Modes are
    // dropped, those between the commas of Digi are kept. That gives three modes plus OLIVIA8 and
    // two empty items.
    ConfigIni->WriteString(S("NewQSO"), S("Modes"), S("CW|SSB||FT8|"));
    ConfigIni->WriteString(S("Modes"), S("Digi"), S("OLIVIA8,,"));
    Utils.FillModeCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{S("CW"), S("SSB"), S("FT8"), S("OLIVIA8"), QString(), QString()}));

    // An empty setting counts as none, so the 51 built-in modes return, followed by the three Digi
    // parts from index 51 on.
    ConfigIni->WriteString(S("NewQSO"), S("Modes"), QString());
    Utils.FillModeCombo(&Combo);
    items = Items(Combo);
    ASSERT_EQ(items.size(), 54); // built-in list again, Digi added
    EXPECT_EQ(items.mid(51), (QStringList{S("OLIVIA8"), QString(), QString()}));
}

TEST_F(PickListTest, BandsAndEnabledBands)
{
    Utils.FillBandCombo(&Combo);
    const QStringList bands = Items(Combo);
    ASSERT_EQ(bands.size(), 30);
    EXPECT_EQ(bands.first(), S("2190M"));
    EXPECT_EQ(bands.last(), S("2MM"));
    EXPECT_FALSE(bands.contains(S("1MM")));

    // Resets the slots first, so that entries 0, 1 and 3 are the whole table and slot 2 is a true
    // gap.
    Utils.EnabledBands.fill(TEnabledBand());
    Utils.EnabledBands[0] = {S("40M"), S("7")};
    Utils.EnabledBands[1] = {S("20M"), S("14")};
    Utils.EnabledBands[3] = {S("10M"), S("28")}; // after the first gap: not offered
    Utils.FillEnabledBandCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{S("40M"), S("20M")}));

    Utils.EnabledBands.fill(TEnabledBand()); // every band off
    Utils.FillEnabledBandCombo(&Combo);
    EXPECT_EQ(Combo.count(), 0);
}

TEST_F(PickListTest, FrequenciesDefaultAndSetting)
{
    Utils.FillFreqCombo(&Combo);
    const QStringList freqs = Items(Combo);
    ASSERT_EQ(freqs.size(), 35);
    EXPECT_EQ(freqs.first(), S("0.136"));
    EXPECT_EQ(freqs.at(18), S("60.0000"));
    EXPECT_EQ(freqs.last(), S("248000.0"));

    // Splitting at the bars gives five parts, three of them empty; the two that remain replace the
    // built-in list entirely.
    ConfigIni->WriteString(S("NewQSO"), S("FreqList"), S("|7.030||14.060|"));
    Utils.FillFreqCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{S("7.030"), S("14.060")}));
}

TEST_F(PickListTest, QslListsStartWithAnEmptyItem)
{
    Utils.FillQSLSentCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{QString(), S("B"), S("D"), S("E"), S("M"), S("N"), S("MD"), S("MB"), S("PE"),
                                         S("SB"), S("SD"), S("SE"), S("SM"), S("SMD"), S("SMB"), S("SPE"), S("OR"),
                                         S("OQRS")}));
    Utils.FillQSLRcvdCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{QString(), S("Q"), S("!")}));
}

TEST_F(PickListTest, ContestNamesFromTheFileSortedWithoutCase)
{
    // Checked before anything is written, since the test creates the file at this very path.
    ASSERT_EQ(TdmUtils::ContestNameFile(), Config.ConfigDir() + S("ContestName.tab"));
    Utils.FillContestCombo(&Combo); // no file: left as it was
    EXPECT_EQ(Items(Combo), QStringList{S("stale")});

    QFile file(TdmUtils::ContestNameFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixed case shows the order: barTG sorts between ARRL-DX and CQ-WPX, and Ä comes after the
    // ASCII letters. The empty item is added in front.
    file.write("cq-ww-cw\nARRL-DX\nCQ-WPX\nÄGYPTEN\nbarTG\n");
    file.close();
    Utils.FillContestCombo(&Combo);
    EXPECT_EQ(Items(Combo),
              (QStringList{QString(), S("ARRL-DX"), S("barTG"), S("CQ-WPX"), S("cq-ww-cw"), S("ÄGYPTEN")}));
}

TEST_F(PickListTest, LoggedContestsComeFromTheDataLayer)
{
    Utils.FillLoggedContestCombo(&Combo); // no data layer: empty
    EXPECT_EQ(Combo.count(), 0);
    Utils.LoggedContestNames = [] { return QStringList{S("CQ-WW-CW"), S("IARU-HF")}; };
    Utils.FillLoggedContestCombo(&Combo);
    EXPECT_EQ(Items(Combo), (QStringList{S("CQ-WW-CW"), S("IARU-HF")}));
    // The error reaches the caller, and the two names of the previous fill are gone by then.
    Utils.LoggedContestNames = []() -> QStringList { throw std::runtime_error("lost connection"); };
    EXPECT_THROW(Utils.FillLoggedContestCombo(&Combo), std::runtime_error);
    EXPECT_EQ(Combo.count(), 0); // emptied before the query
}

} // namespace
