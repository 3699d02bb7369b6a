// The utility module's band plan read from a real band table through the
// reference statements, on both engines.
#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/UtilsHooks.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "tests/data/TestLog.h"

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
// The text must be a number TFixed4 can parse, because the value is taken without a check.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }

// Puts the fixture's own Utils and Ref behind the global pointers dmUtils and dmSqlRef, so the
// calls under test reach the band table of the test database. TearDown puts the saved pointers
// back before these members are destroyed.
class UtilsHooksTest : public TLogTest
{
protected:
    void SetUp() override
    {
        TLogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Ref.SetConnection(Con.get());
        SavedRef = dmSqlRef;
        dmSqlRef = &Ref;
        SavedUtils = dmUtils;
        dmUtils = &Utils;
        InstallDataHooks(&Utils);
    }

    void TearDown() override
    {
        dmSqlRef = SavedRef;
        dmUtils = SavedUtils;
        // The hook was installed for Utils, which ends with this fixture, so it must not stay
        // behind in the static LogOpenHooks.
        TdmData::LogOpenHooks.RebuildEnabledBands = nullptr;
    }
    TdmUtils *SavedUtils = nullptr;

    void InsertBand(const char *band, const char *begin, const char *end, const char *cw, const char *rtty,
                    const char *ssb)
    {
        Run(Ref.InsertBandSql(S(band), F(begin), F(end), F(cw), F(rtty), F(ssb)));
    }

    TdmSqlRef Ref;
    TdmSqlRef *SavedRef = nullptr;
    TdmUtils Utils;
};

TEST_P(UtilsHooksTest, BandPlanComesFromTheBandTable)
{
    // Storage order sorted neither by name nor by frequency; 20M edited.
    InsertBand("40M", "7.0", "7.2", "7.035", "7.035", "7.043");
    // These limits decide the modes expected below: 14.05 is under cw 14.09 and gives CW, 14.15
    // lies between rtty 14.1 and ssb 14.2 and gives RTTY, and 14.39 is above ssb and gives USB.
    InsertBand("20M", "14.0", "14.4", "14.09", "14.1", "14.2");
    InsertBand("160M", "1.8", "2.0", "1.838", "1.839", "1.843");

    Utils.LoadBandTable();
    const TBandLimits limits = Utils.BandLimitsSnapshot();
    EXPECT_EQ(limits[0].Band + S(" ") + limits[1].Band + S(" ") + limits[2].Band, S("40M 20M 160M"));
    EXPECT_EQ(limits[1].Upper, F("14.4"));
    EXPECT_EQ(limits[3].Band, QString());
    EXPECT_EQ(Utils.BandFromFreq(S("14.39")), S("20M"));
    EXPECT_EQ(Utils.BandFromFreq(S("3.6")), QString()) << "80M is not in this table";
    EXPECT_FALSE(Ref.ListCursor()->Transaction()->Active()) << "the list is closed after the read";

    // Modes and default frequencies read the band's row at each call.
    EXPECT_EQ(Utils.ModeFromFreq(S("14.05")), S("CW"));
    EXPECT_EQ(Utils.ModeFromFreq(S("14.15")), S("RTTY"));
    EXPECT_EQ(Utils.ModeFromFreq(S("14.39")), S("USB"));
    EXPECT_EQ(Utils.FreqFromBand(S("20m"), S("CW")), S("14.09"));
    Run(S("UPDATE ") + CommonTableName(S("bands")) + S(" SET cw = 14.2 WHERE band = '20M'"));
    // LoadBandTable has not run again. 14.15 was above the old cw limit of 14.09 and is below the
    // new 14.2, so a remembered row would still answer RTTY.
    EXPECT_EQ(Utils.ModeFromFreq(S("14.15")), S("CW"));
    EXPECT_EQ(Utils.FreqFromBand(S("20M"), S("cw")), S("14.2"));
    // An empty mode gives the lower edge of the band.
    EXPECT_EQ(Utils.FreqFromBand(S("160M"), S("")), S("1.8"));
    EXPECT_EQ(Utils.FreqFromBand(S("80M"), S("CW")), QString()) << "no row in the table, none from the defaults";
    EXPECT_FALSE(Ref.ListCursor()->Transaction()->Active());

    // Opening a log rebuilds the enabled bands through the installed hook.
    ASSERT_TRUE(TdmData::LogOpenHooks.RebuildEnabledBands);
    TdmData::LogOpenHooks.RebuildEnabledBands();
    EXPECT_EQ(Utils.EnabledBandIndex(S("20M")), 4);
}

TEST_P(UtilsHooksTest, WithoutAReachableTableTheDefaultPlanStandsIn)
{
    InsertBand("20M", "14.0", "14.4", "14.09", "14.1", "14.2");
    dmSqlRef = nullptr;
    Utils.LoadBandTable();
    // 14.39 is inside the inserted 20M row, which ends at 14.4, so an empty answer proves that the
    // row was not used.
    EXPECT_EQ(Utils.BandFromFreq(S("14.39")), QString());
    EXPECT_EQ(Utils.BandFromFreq(S("3.6")), S("80M"));
    EXPECT_EQ(Utils.FreqFromBand(S("20M"), S("CW")), S("14.07"));

    // A connection that is closed counts as no table either.
    dmSqlRef = &Ref;
    Con->Close();
    Utils.LoadBandTable();
    EXPECT_EQ(Utils.BandFromFreq(S("3.6")), S("80M"));
    EXPECT_EQ(Utils.ModeFromFreq(S("3.7")), S("LSB"));
}

// A TEST_P body runs only once it is instantiated, which this line does for both engines.
HAVRIK_BOTH_ENGINES(UtilsHooksTest);

} // namespace
