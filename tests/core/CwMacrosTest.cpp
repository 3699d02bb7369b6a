// CW macro expansion: token replacement, key selection with the contest run
// bank, and the settings the expansion reads.
#include "core/CwMacros.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

TCWMacroQso Qso()
{
    TCWMacroQso q;
    q.Call = S("dl1Abc");
    q.Rst = S("599");
    q.Stx = S("0090");
    q.StxString = S("DL");
    q.Srx = S("109");
    q.SrxString = S("OK");
    q.Name = S("Hans");
    q.Greeting = S("GM");
    return q;
}

TEST(CwMacrosTest, ExpandContestMacrosReplacesEveryToken)
{
    const TCWMacroStation station{S("OK1XYZ"), S("JO70FD"), S("Petr"), S("Praha")};
    const struct
    {
        const char *Text;
        const char *Rst;
        const char *Stx;
        const char *StxString;
        const char *Expected;
    } cases[] = {
        {"%xrs", "599", "0090", "", "5NN TTNT"},
        {"%xrs", "599", "", "", "5NN"},
        {"%xrs", "599", "0090", "DL", "5NN TTNT DL"},
        {"%xrs", "599", "", "DL", "5NN DL"},
        {"%rs %r", "599", "", "", "5NN 599"},
        // Longer tokens first: none of these is eaten by a shorter one.
        {"%xnrs %xnr %xns %xn", "599", "0090", "", "1TN 109 TTNT 0090"},
        {"%xmr %xm", "599", "0090", "DL", "OK DL"},
        {"%n %mc %ml %mn %mq %h %c", "599", "", "", "Hans OK1XYZ JO70FD Petr Praha GM dl1Abc"},
        {"%XNRS %Rs %MC %C", "599", "", "", "1TN 5NN OK1XYZ dl1Abc"},
        {"%c de %mc %c", "599", "", "", "dl1Abc de OK1XYZ dl1Abc"},
        {"CQ TEST 50%", "599", "", "", "CQ TEST 50%"},
        {"", "599", "", "", ""},
    };
    for (const auto &c : cases) {
        TCWMacroQso q = Qso();
        q.Rst = S(c.Rst);
        q.Stx = S(c.Stx);
        q.StxString = S(c.StxString);
        EXPECT_EQ(ExpandContestMacros(S(c.Text), station, q), S(c.Expected)) << c.Text << " stx=" << c.Stx;
    }
}

TEST(CwMacrosTest, ExpandContestMacrosExpandsTokensInsideEarlierValues)
{
    // A value inserted by one step is seen by every later step.
    const TCWMacroStation station{S("OK1XYZ"), {}, {}, {}};
    TCWMacroQso q = Qso();
    q.StxString = S("%n");
    q.Name = S("%mc");
    EXPECT_EQ(ExpandContestMacros(S("%xm|%xrs"), station, q), S("OK1XYZ|5NN TTNT OK1XYZ"));
}

TEST(CwMacrosTest, ContestBankKeyMovesOnlyTheFirstBank)
{
    const struct
    {
        const char *Key;
        const char *Expected;
    } cases[] = {
        {"F1", "F11"}, {"F3", "F13"}, {"F9", "F19"}, {"F10", "F20"}, {"f4", "f14"},
        {"F11", "F11"}, {"F15", "F15"}, {"F20", "F20"}, {"F0", "F0"}, {"F03", "F03"},
        {"X3", "X3"}, {"F", "F"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContestBankKey(S(c.Key)), S(c.Expected)) << c.Key;
}

// A settings store on temporary files as ConfigIni, and a contest window
// whose visibility the test sets.
class CwMacrosSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Ini = std::make_unique<TMyIni>(Dir.filePath(S("havrik.cfg")), Dir.filePath(S("local.cfg")));
        ConfigIni = Ini.get();
        Ini->WriteString(S("Station"), S("Call"), S("Ok1Xyz"));
        Ini->WriteString(S("Station"), S("LOC"), S("JO70FD"));
        for (int i = 1; i <= 20; ++i)
            Ini->WriteString(S("CW"), QStringLiteral("F%1").arg(i), QStringLiteral("KEY%1 %C").arg(i));
        Ini->WriteString(S("CW"), S("F1"), S("TU %C"));
        Utils.ContestWindowVisible = [this] { return ContestVisible; };
    }
    void TearDown() override { ConfigIni = nullptr; }

    QTemporaryDir Dir;
    std::unique_ptr<TMyIni> Ini;
    TdmUtils Utils;
    bool ContestVisible = false;
};

TEST_F(CwMacrosSettingsTest, KeyTextIsPickedByContestWindowAndSearchAndPounce)
{
    const struct
    {
        const char *Key;
        bool Visible;
        const char *SP; // nullptr: [CW] "S&P" absent (default on)
        const char *Direct;
        const char *Expected;
    } cases[] = {
        // Key text in lower case, the callsign inserted as it is.
        {"F1", false, nullptr, "", "tu DL1ABC"},
        {"F3", true, "0", "", "key13 DL1ABC"},
        {"F3", true, "1", "", "key3 DL1ABC"},
        {"F3", true, nullptr, "", "key3 DL1ABC"},
        {"F3", false, "0", "", "key3 DL1ABC"},
        {"F10", true, "0", "", "key20 DL1ABC"},
        {"F1", true, "0", "", "key11 DL1ABC"},
        // A second-bank key stays itself in run mode.
        {"F12", true, "0", "", "key12 DL1ABC"},
        {"F12", false, "1", "", "key12 DL1ABC"},
        // A key wins over the direct text; a key without text sends nothing.
        {"F2", false, "1", "ignored", "key2 DL1ABC"},
        {"F21", false, "1", "", ""},
        // The direct text keeps its case and the own call is inserted as stored.
        {"", false, "1", "CQ %MC %ml", "CQ Ok1Xyz JO70FD"},
        {"", true, "0", "CQ TEST", "CQ TEST"},
    };
    for (const auto &c : cases) {
        if (c.SP)
            Ini->WriteString(S("CW"), S("S&P"), S(c.SP));
        else
            Ini->DeleteKey(S("CW"), S("S&P"));
        ContestVisible = c.Visible;
        TCWMacroQso q;
        q.Call = S("DL1ABC");
        EXPECT_EQ(Utils.ExpandCWMacro(S(c.Key), q, S(c.Direct)), S(c.Expected))
            << c.Key << " visible=" << c.Visible << " S&P=" << (c.SP ? c.SP : "absent");
    }
}

TEST_F(CwMacrosSettingsTest, WithoutContestWindowHookTheFirstBankIsUsed)
{
    Ini->WriteBool(S("CW"), S("S&P"), false);
    Utils.ContestWindowVisible = nullptr;
    EXPECT_EQ(Utils.ExpandCWMacro(S("F3"), TCWMacroQso{}), S("key3 "));
}

TEST_F(CwMacrosSettingsTest, ArgumentFormFillsTheQsoRecordInOrder)
{
    const QString got = Utils.ExpandCWMacro(QString(), S("DL1ABC"), S("579"), S("12"), S("DL"), S("34"), S("OK"),
                                            S("Hans"), S("GE"), S("%c|%r|%xn|%xm|%xnr|%xmr|%n|%h"));
    EXPECT_EQ(got, S("DL1ABC|579|12|DL|34|OK|Hans|GE"));
}

TEST(CwMacrosTest, WithoutSettingsStoreOnlyDirectTextIsSent)
{
    ConfigIni = nullptr;
    TdmUtils utils;
    TCWMacroQso q;
    q.Call = S("DL1ABC");
    EXPECT_EQ(utils.ExpandCWMacro(S("F1"), q), QString());
    EXPECT_EQ(utils.ExpandCWMacro(QString(), q, S("TU %c %mc")), S("TU DL1ABC "));
}

} // namespace
