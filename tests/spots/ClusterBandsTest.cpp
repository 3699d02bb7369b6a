// Band and mode class of spot frequencies from the cluster module's copy of
// the band table, read through the cluster connection on either engine.
#include "data/SqlCursor.h"
#include "spots/dmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks that a frequency text is turned into a band and a mode class by the limits stored in the
// bands table. The fixture writes known limits for 20M before each test, and this has to precede
// the first BandModFromFreq call, because that call reads the table into a copy which later calls
// keep using. GetBandFromFreq is tried apart from that, after dmUtils has loaded its own band
// table.
class ClusterBandsTest : public TClusterModuleTest
{
protected:
    void SetUp() override
    {
        TClusterModuleTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is tested here before
        // the tables are touched.
        if (HasFatalFailure())
            return;
        const QString bands = CommonTableName(QStringLiteral("bands"));
        Exec(QStringLiteral("UPDATE ") + bands + QStringLiteral(" SET b_begin=14.0, cw=14.07, ssb=14.1, b_end=14.35 WHERE band='20M'"));
        // Adjacent to 20M, to show which band a shared edge belongs to.
        Exec(QStringLiteral("UPDATE ") + bands + QStringLiteral(" SET b_begin=14.35 WHERE band='17M'"));
    }
};

TEST_P(ClusterBandsTest, FrequenciesGiveBandAndModeClass)
{
    struct TCase
    {
        const char *freq, *band, *mode;
    };
    // Texts are in kHz and limits in MHz: 14025 is 14.025, not above cw=14.07, so CW. 14085 lies
    // between cw and ssb=14.1 and gives RTTY. Both edges are covered: 14070 is still CW, 14100
    // already SSB, and 14350 stays in 20M although 17M begins there.
    const TCase cases[] = {
        {"14025", "20M", "CW"},   {"14070", "20M", "CW"},     {"14085", "20M", "RTTY"}, {"14100", "20M", "SSB"},
        {"14200", "20M", "SSB"},  {"14000", "20M", "CW"},     {"14350", "20M", "SSB"},  {"14025.5", "20M", "CW"},
        {"7010", "40M", "CW"},    {"18150", "17M", "SSB"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.freq);
        QString mode, band;
        ASSERT_TRUE(Dxc->BandModFromFreq(QString::fromLatin1(c.freq), mode, band));
        EXPECT_EQ(band, QString::fromLatin1(c.band));
        EXPECT_EQ(mode, QString::fromLatin1(c.mode));
    }
}

TEST_P(ClusterBandsTest, TheDataSegmentTakesTheDataModeOfTheRigInUse)
{
    // RigInUse_win=2 selects the section Band2; Band1 holds another mode to show that the number
    // matters.
    ConfigIni->WriteString(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), QStringLiteral("2"));
    ConfigIni->WriteString(QStringLiteral("Band1"), QStringLiteral("Datamode"), QStringLiteral("PSK31"));
    ConfigIni->WriteString(QStringLiteral("Band2"), QStringLiteral("Datamode"), QStringLiteral("FT8"));
    QString mode, band;
    ASSERT_TRUE(Dxc->BandModFromFreq(QStringLiteral("14085"), mode, band));
    EXPECT_EQ(mode, QStringLiteral("FT8"));
}

TEST_P(ClusterBandsTest, BadAndOutOfBandTextsLeaveTheOutputsAlone)
{
    for (const char *freq : {"", "abc", "14,025", "14025x", "1", "999999999"}) {
        SCOPED_TRACE(freq);
        QString mode = QStringLiteral("m"), band = QStringLiteral("b");
        EXPECT_FALSE(Dxc->BandModFromFreq(QString::fromLatin1(freq), mode, band));
        EXPECT_EQ(mode, QStringLiteral("m"));
        EXPECT_EQ(band, QStringLiteral("b"));
    }
}

TEST_P(ClusterBandsTest, TheCopyIsKeptOnceReadAndAFailedReadIsTriedAgain)
{
    QString mode, band;
    const QString bands = CommonTableName(QStringLiteral("bands"));
    ASSERT_TRUE(Dxc->BandModFromFreq(QStringLiteral("14025"), mode, band));
    // With cw=14.01 a fresh read would put 14.025 above the CW limit, so CW proves the old copy
    // answered.
    Exec(QStringLiteral("UPDATE ") + bands + QStringLiteral(" SET cw=14.01 WHERE band='20M'"));
    ASSERT_TRUE(Dxc->BandModFromFreq(QStringLiteral("14025"), mode, band));
    EXPECT_EQ(mode, QStringLiteral("CW")) << "later changes do not reach the copy";

    // A fresh module on a closed connection: the error reaches the caller,
    // the next call after the reconnection reads the table.
    Dxc = std::make_unique<TdmDXCluster>();
    // The assignment above destroys the earlier module, so the global pointer must move to the new
    // one.
    dmDXCluster = Dxc.get();
    Dm->dbDXC->Disconnect();
    EXPECT_ANY_THROW(Dxc->BandModFromFreq(QStringLiteral("14025"), mode, band));
    ASSERT_TRUE(Dxc->ReconnectDxcDb());
    ASSERT_TRUE(Dxc->BandModFromFreq(QStringLiteral("14005"), mode, band));
    EXPECT_EQ(band, QStringLiteral("20M"));
}

TEST_P(ClusterBandsTest, GetBandFromFreqUsesTheProgramsBandLimits)
{
    Quiet([&] { dmUtils->LoadBandTable(); });
    EXPECT_EQ(Dxc->GetBandFromFreq(QStringLiteral("14025"), true), QStringLiteral("20M"));
    // Blanks and a comma are accepted here, while BandModFromFreq refuses "14,025".
    EXPECT_EQ(Dxc->GetBandFromFreq(QStringLiteral(" 7,010 "), false), QStringLiteral("40M"));
    EXPECT_EQ(Dxc->GetBandFromFreq(QStringLiteral("abc"), true), QString());
    EXPECT_EQ(Dxc->GetBandFromFreq(QStringLiteral("3"), false), QString());
}

HAVRIK_DATA_MODULE_ENGINES(ClusterBandsTest);

} // namespace
