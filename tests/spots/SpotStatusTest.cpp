// The cluster module's judgement of a spot against the open log, on either
// engine: the country's status on band and mode, what a lost connection
// leaves, and the callsign alert look-up with and without patterns.
#include "data/SqlCursor.h"
#include "spots/dmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/MariaDbServer.h"

#include <gtest/gtest.h>

namespace {

class SpotStatusTest : public TClusterModuleTest
{
protected:
    void AddQso(const char *call, int adif, const char *band, const char *freq, const char *mode,
                const char *qslR = "", const char *lotw = "", const char *eqsl = "")
    {
        InsertQso(Dm->MainCon, call, adif, band, freq, mode, qslR, lotw, eqsl);
    }
    QString Status(int adif, const char *freq, const char *mode, const QString &before = QStringLiteral("before"))
    {
        QString text = before;
        int number = -1;
        Dxc->DXCCInfo(quint16(adif), QString::fromLatin1(freq), QString::fromUtf8(mode), text, number);
        return QString::number(number) + QLatin1Char(' ') + text;
    }
    // Cuts the cluster connection under the module, as a server restart does.
    void KillClusterConnection()
    {
        if (GetParam() == cBackendMySql) {
            const QString id = QueryValue(Dm->dbDXC, QStringLiteral("SELECT CONNECTION_ID()"));
            ASSERT_TRUE(TMariaDbServer::Shared().Exec(QStringLiteral("KILL ") + id));
        } else {
            Dm->dbDXC->Disconnect();
        }
    }
};

TEST_P(SpotStatusTest, EachStatusOfTheCountryOnBandAndMode)
{
    AddQso("DL1ABC", 230, "20M", "14.025", "CW", "Q");
    AddQso("DL2ABC", 230, "15M", "21.074", "FT8", "", "L"); // LoTW only
    AddQso("DL3ABC", 230, "17M", "18.100", "FT8", "", "", "E"); // eQSL only
    AddQso("DL4ABC", 230, "40M", "7.050", "SSB");
    const struct
    {
        int Adif;
        const char *Freq, *Mode;
        bool LoTW;
        const char *Expected;
    } cases[] = {
        {230, "14.025", "CW", false, "0 Confirmed country!!"},
        {230, "21.074", "FT8", false, "4 QSL needed !!"},
        {230, "21.074", "FT8", true, "0 Confirmed country!!"},
        {230, "18.100", "FT8", false, "4 QSL needed !!"},
        {230, "18.100", "FT8", true, "0 Confirmed country!!"},
        {230, "7.050", "SSB", true, "4 QSL needed !!"},
        {230, "14.200", "SSB", false, "3 New mode country!!"},
        {230, "3.520", "CW", false, "2 New band country!!"},
        {230, "99.9", "CW", false, "2 New band country!!"}, // in no band
        {291, "14.025", "CW", false, "1 New country!!"},
        {0, "14.025", "CW", false, "0 Unknown country"},
        // The mode reaches the statement as a literal only.
        {230, "14.025", "CW' OR '1'='1", true, "3 New mode country!!"},
    };
    for (const auto &c : cases) {
        ConfigIni->WriteBool(QStringLiteral("LoTW"), QStringLiteral("NewQSOLoTW"), c.LoTW);
        EXPECT_EQ(Status(c.Adif, c.Freq, c.Mode), QString::fromLatin1(c.Expected))
            << c.Adif << " " << c.Freq << " " << c.Mode << " " << c.LoTW;
    }
}

TEST_P(SpotStatusTest, ALostConnectionGivesANewCountryAndKeepsTheCallersText)
{
    AddQso("DL1ABC", 230, "20M", "14.025", "CW", "Q");
    KillClusterConnection();
    EXPECT_EQ(Status(230, "14.025", "CW", QStringLiteral("caller's")), QStringLiteral("1 caller's"));
    // Entity 0 asks nothing of the database.
    EXPECT_EQ(Status(0, "14.025", "CW"), QStringLiteral("0 Unknown country"));
    // The lock was released and the module answers once the connection is back.
    ASSERT_TRUE(Dxc->ReconnectDxcDb());
    EXPECT_EQ(Status(230, "14.025", "CW"), QStringLiteral("0 Confirmed country!!"));
}

TEST_P(SpotStatusTest, AlertEntriesMatchByCallBandAndModeAndAsPatterns)
{
    UserData.AddCallAlert(QStringLiteral("Q1AAA"), QString(), QString());
    UserData.AddCallAlert(QStringLiteral("^Q2"), QStringLiteral("40M"), QString());
    UserData.AddCallAlert(QStringLiteral("K1ABC"), QStringLiteral("20M"), QStringLiteral("CW"));
    UserData.AddCallAlert(QStringLiteral("K1ABC"), QStringLiteral("40M"), QString());
    const struct
    {
        const char *Call, *Band, *Mode;
        bool RegExp, Expected;
    } cases[] = {
        {"Q1AAA", "20M", "CW", false, true},
        {"Q1AAA", "160M", "SSB", false, true},
        {"Q1AAA/P", "20M", "CW", false, false},
        {"Q1AAA/P", "20M", "CW", true, true}, // a pattern matches anywhere
        {"Q2ABC", "40M", "CW", true, true},
        {"Q2ABC", "20M", "CW", true, false},
        {"Q2ABC", "40M", "CW", false, false},
        {"^Q2", "40M", "SSB", false, true},
        {"XQ2ABC", "40M", "CW", true, false},
        {"q2abc", "40M", "CW", true, false}, // patterns are case-sensitive
        {"K1ABC", "20M", "CW", false, true},
        {"K1ABC", "20M", "SSB", false, false},
        {"K1ABC", "40M", "SSB", false, true}, // through the second entry
        {"K1ABC", "15M", "CW", false, false},
        {"Q1AAA' OR '1'='1", "20M", "CW", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dxc->IsAlertCall(QString::fromUtf8(c.Call), QString::fromLatin1(c.Band), QString::fromLatin1(c.Mode), c.RegExp),
                  c.Expected)
            << c.Call << " " << c.Band << " " << c.Mode << " " << c.RegExp;
}

TEST_P(SpotStatusTest, APatternTheEngineRejectsFailsTheLookUpAndTheCheck)
{
    UserData.AddCallAlert(QStringLiteral("Q1AAA"), QString(), QString());
    UserData.AddCallAlert(QStringLiteral("(Q2"), QString(), QString());
    const auto lookUp = [&] {
        return Dxc->IsAlertCall(QStringLiteral("Q3ZZZ"), QStringLiteral("20M"), QStringLiteral("CW"), true);
    };
    if (IsSqlite())
        EXPECT_THROW(lookUp(), std::exception);
    else
        EXPECT_FALSE(lookUp()); // MariaDB only warns about a pattern read from a row
    // The query, its transaction and the lock are free again.
    EXPECT_TRUE(Dxc->IsAlertCall(QStringLiteral("Q1AAA"), QStringLiteral("20M"), QStringLiteral("CW"), false));
    EXPECT_THROW(UserData.CheckAlertPattern(QStringLiteral("(Q2")), std::exception);
    EXPECT_NO_THROW(UserData.CheckAlertPattern(QStringLiteral("^OK1[A-F]")));
    EXPECT_NO_THROW(UserData.CheckAlertPattern(QStringLiteral("it's")));
}

HAVRIK_DATA_MODULE_ENGINES(SpotStatusTest);

} // namespace
