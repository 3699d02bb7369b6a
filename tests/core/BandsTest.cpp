// The band plan of the utility module: frequency to band and mode, band to
// default frequency, the table reload, enabled bands with their labels, and
// the constant tables behind them.
#include "core/BandPlan.h"
#include "core/DefaultBands.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
// Unwraps the parse result without a check, so pass only literals that TFixed4 can parse. A bad
// literal fails here, in the helper, and not in the check that uses it.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }

// The arguments follow the member order of TBandRow, since the return is a plain brace list. The
// three mode columns default to "0" for tests that look only at the band edges; a mode lookup
// needs real values there.
TBandRow Row(const char *band, const char *begin, const char *end, const char *cw = "0", const char *rtty = "0",
             const char *ssb = "0")
{
    return {S(band), F(begin), F(end), F(cw), F(rtty), F(ssb)};
}

// A module on the default plan (no data layer) and no settings store.
class BandsTest : public ::testing::Test
{
protected:
    // ConfigIni is a global, so it is cleared before each test to keep a store of another test
    // out. The load is needed as well: a new TdmUtils knows no band until LoadBandTable has run.
    void SetUp() override
    {
        ConfigIni = nullptr;
        Utils.LoadBandTable();
    }
    // ConfigIni may point into the object that Ini owns, which dies with the fixture right after
    // this call. Clearing the global first leaves no dangling pointer for the next test.
    void TearDown() override { ConfigIni = nullptr; }

    // The enabled band names up to the first empty slot.
    QStringList EnabledNames() const
    {
        // Stops at the first gap, so a name stored behind an empty slot would not show up here.
        // Tests that care about the slots past the end read Utils.EnabledBands directly.
        QStringList r;
        for (const TEnabledBand &b : Utils.EnabledBands) {
            if (b.Name.isEmpty())
                break;
            r << b.Name;
        }
        return r;
    }

    QString LabelOf(const char *band) const
    {
        // BandLabels runs parallel to BandNames: the position of a name is the position of its
        // label.
        for (size_t i = 0; i < BandNames.size(); ++i)
            if (BandNames[i] == QLatin1String(band))
                return Utils.BandLabels[i];
        // Several tests expect an empty label. Without this recorded failure a misspelt band name
        // would return an empty text too and let such a check pass.
        ADD_FAILURE() << band;
        return {};
    }

    // A settings store on files of a temporary folder, set as ConfigIni.
    TMyIni &Settings()
    {
        // The store is made at the first call, so the part of a test before it runs with ConfigIni
        // null. Later calls return the same store, and keys written earlier in the test stay in
        // force.
        if (!Ini) {
            Ini = std::make_unique<TMyIni>(Dir.filePath(S("havrik.cfg")), Dir.filePath(S("local.cfg")));
            ConfigIni = Ini.get();
        }
        return *Ini;
    }

    // Members are destroyed in reverse order: Ini goes first, then Dir removes the folder. Keep
    // Dir above Ini, so that the store never outlives the folder its files are in.
    TdmUtils Utils;
    QTemporaryDir Dir;
    std::unique_ptr<TMyIni> Ini;
};

// The text is trimmed, a comma is taken as a decimal point, and the value is rounded to four
// places before it is compared with the edges. So 14.35004 becomes 14.3500 and is still 20M, while
// 14.35005 becomes 14.3501 and is outside. Any other character, a sign, an exponent or a second
// separator gives no band.
TEST_F(BandsTest, BandOfAFrequencyTextOnTheDefaultPlan)
{
    const struct
    {
        const char *Freq;
        const char *Band;
    } cases[] = {
        {"14.000", "20M"},   {"14.350", "20M"}, {"14.3501", ""}, {"13.9999", ""},  // both edges belong to the band
        {"14.35004", "20M"}, {"14.35005", ""},                                      // rounded to four places first
        {" 14,070 ", "20M"}, {"\t7,1\r\n", "40M"},                                  // decimal comma, blanks cut
        {"14.35,0", ""},     {"14.074,5", ""},  {"14,35,0", ""},                    // two separators
        {"", ""},            {"   ", ""},       {"abc", ""},     {"14 070", ""},  {"14.07MHz", ""},
        {"\u00a014.07", ""}, {"-14.07", ""},    {"1.4e1", ""},
        {"0.135", "2190M"},  {"248000", "1MM"}, {"222", "1.25M"}, {"24100", "1.25CM"}, {"42", "8M"}, {"60", "5M"},
        {"11.0", ""},        {"0", ""},
        // every region's allocation, as ADIF's bands hold it
        {"3.9", "80M"},      {"7.25", "40M"},   {"53.1", "6M"},   {"147", "2M"},     {"421", "70CM"}, {"449.5", "70CM"},
        {"54", "6M"},        {"54.0001", "5M"}, {"5.9", "60M"},   {"3350", "9CM"},   {"5900", "6CM"}, {"148.0001", ""},
    };
    // QString treats a null and an empty text as equal, so "" in the table stands for either kind
    // of "no band" result.
    for (const auto &c : cases)
        EXPECT_EQ(Utils.BandFromFreq(S(c.Freq)), S(c.Band)) << '"' << c.Freq << '"';

    // The same lookup with the name in lower case, as in 1.25M to 1.25m.
    EXPECT_EQ(Utils.LowerBandFromFreq(S("222.0")), S("1.25m"));
    EXPECT_EQ(Utils.LowerBandFromFreq(S("3.7")), S("80m"));
    // Validity means that the value lies in a band, not just that it is a number: 14.3501 is well
    // formed but one step past the upper edge of 20M.
    EXPECT_TRUE(Utils.IsFreqValid(S("50,1")));
    EXPECT_FALSE(Utils.IsFreqValid(S("14.3501")));
}

TEST_F(BandsTest, BandsAreEmptyUntilTheFirstLoad)
{
    // Needs an object of its own, because SetUp has already loaded the table of Utils.
    TdmUtils fresh;
    EXPECT_EQ(fresh.BandFromFreq(S("14.07")), QString());
    EXPECT_EQ(fresh.BandLimitsSnapshot()[7].Band, QString());
    fresh.LoadBandTable();
    EXPECT_EQ(fresh.BandFromFreq(S("14.07")), S("20M"));
}

// Last is an inclusive row index: with 20M in row 7, a last row of 7 finds it and 6 does not.
// Values outside the table are allowed: 99 searches all rows and -1 none. With KHz set, the value
// is scaled to MHz before the rounding, so 14350.05 kHz is 14.35005 MHz and ends as 14.3501.
TEST_F(BandsTest, BandOfFreqInKiloHertzAndOverPartOfATable)
{
    const TBandLimits limits = Utils.BandLimitsSnapshot();
    const struct
    {
        const char *Freq;
        int Last;
        bool KHz;
        const char *Band;
    } cases[] = {
        {"14074", 30, true, "20M"},
        {"14350.04", 30, true, "20M"}, // 14.35004 MHz rounds to 14.3500
        {"14350.05", 30, true, ""},    // ... and this one to 14.3501
        {"1838,5", 30, true, "160M"},
        {"14074", 30, false, ""}, // the same text read as MHz
        {"14.07", 7, false, "20M"},
        {"14.07", 6, false, ""}, // 20M is row 7
        {"14.07", 99, false, "20M"},
        {"14.07", -1, false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BandOfFreq(S(c.Freq), limits, c.Last, c.KHz), S(c.Band)) << c.Freq << " last " << c.Last;

    // A value on one row's upper and another's lower edge: the lower index wins.
    TBandLimits shared{};
    // The two rows touch at 2.0, and since both edges are inclusive the value belongs to both.
    shared[0] = {S("HIGH"), F("2.0"), F("3.0")};
    shared[1] = {S("LOW"), F("1.0"), F("2.0")};
    EXPECT_EQ(BandOfFreq(S("2,0"), shared, 30, false), S("HIGH"));
    // The same rows in the other order give the other answer, so the result depends on the row
    // index and not on whether 2.0 is a lower or an upper edge.
    std::swap(shared[0], shared[1]);
    EXPECT_EQ(BandOfFreq(S("2.0"), shared, 30, false), S("LOW"));
}

TEST_F(BandsTest, LoadBandTableTakesTheStoredRowsInOrder)
{
    std::vector<TBandRow> stored;
    // Rows B0 to B32 all cover 100 to 101; three of them are replaced below. The table holds 31
    // rows, index 0 to 30.
    for (int i = 0; i < 33; ++i) // more rows than the table holds
        stored.push_back(Row(QString(S("B%1")).arg(i).toLatin1().constData(), "100", "101"));
    // The upper edge differs from the default plan on purpose: 14.39 is 20M only while this row is
    // in use, so it tells which table is loaded.
    stored[0] = Row("20M", "14.0", "14.4");
    // Overlaps the row before it. 14.39 fits both and goes to 20M as the lower index, while 14.8
    // fits only X.
    stored[1] = Row("X", "14.0", "15.0");
    // Index 31 is the first row that no longer fits, and no other row covers 500 to 600, so a hit
    // at 550 could come only from here.
    stored[31] = Row("LATE", "500", "600");
    bool tableReadable = true;
    // The reader captures stored and tableReadable by reference. Changing them below changes what
    // the next LoadBandTable gets, without setting the reader again.
    Utils.ReadBandTable = [&](std::vector<TBandRow> &rows) {
        rows = stored;
        return tableReadable;
    };

    Utils.LoadBandTable();
    const TBandLimits limits = Utils.BandLimitsSnapshot();
    EXPECT_EQ(limits[30].Band, S("B30"));
    EXPECT_EQ(Utils.BandFromFreq(S("14.39")), S("20M")) << "the stored edge, not the default 14.35";
    EXPECT_EQ(Utils.BandFromFreq(S("14.8")), S("X"));
    EXPECT_EQ(Utils.BandFromFreq(S("550")), QString()) << "rows past the 31st are ignored";
    EXPECT_EQ(Utils.BandFromFreq(S("7.1")), QString()) << "no default row is mixed in";

    // A shorter table leaves nothing of the longer one behind.
    stored.resize(2);
    // Only 20M and X are left. 100.5 matched rows B2 to B30 before, so a hit now would mean that
    // old rows survived the reload.
    Utils.LoadBandTable();
    EXPECT_EQ(Utils.BandFromFreq(S("100.5")), QString());
    EXPECT_EQ(Utils.BandLimitsSnapshot()[2].Band, QString());
    EXPECT_EQ(Utils.BandLimitsSnapshot()[2].Upper, TFixed4());

    // No table to read (no log open): the default plan.
    tableReadable = false;
    // The reader still fills in the two rows but returns false. The return value alone decides, so
    // the rows are dropped and the default plan is loaded, where 20M ends at 14.35 again.
    Utils.LoadBandTable();
    EXPECT_EQ(Utils.BandFromFreq(S("14.39")), QString());
    EXPECT_EQ(Utils.BandFromFreq(S("7.1")), S("40M"));

    // A failing read keeps the table as it was.
    Utils.ReadBandTable = [](std::vector<TBandRow> &rows) -> bool {
        // A row is handed over before the throw. If the load worked directly on the live table,
        // 7.1 would now give HALF instead of 40M.
        rows.push_back(Row("HALF", "7.0", "7.3"));
        throw std::runtime_error("read failed");
    };
    // The exception passes through LoadBandTable to the caller, which therefore has to be ready
    // for it.
    EXPECT_THROW(Utils.LoadBandTable(), std::runtime_error);
    EXPECT_EQ(Utils.BandFromFreq(S("7.1")), S("40M"));
}

// A band row splits its band in three: CW up to and including cw, RTTY above rtty up to and
// including ssb, and voice above ssb. On 20M cw and rtty are both 14.07 and ssb is 14.112, so
// 14.070 is CW, 14.0701 RTTY and 14.1121 USB. Where rtty lies above cw, as on 30M, the stretch
// between them has no mode. A frequency without a band has none either.
TEST_F(BandsTest, ModeFromTheSegmentsOfTheBandRow)
{
    const struct
    {
        const char *Freq;
        const char *Mode;
    } cases[] = {
        {"14.000", "CW"},  {"14.070", "CW"},    {"14.0701", "RTTY"}, {"14.112", "RTTY"},
        {"14.1121", "USB"}, {"14.350", "USB"},  {"14.3501", ""},     {"5.36", "USB"}, // 60 m is upper sideband
        {"5.2", "CW"},     {"5.25", "RTTY"},    {"7.1", "LSB"},      {"3.7", "LSB"},  {"1.9", "LSB"},
        {"10.141", ""},    {"10.145", "RTTY"}, // between cw 10.140 and rtty 10.142 there is no mode
        {"10.150", "RTTY"}, {"0.138", ""},     {"28.5", "USB"},      {"144.3", "USB"},
        {"14,2", "USB"},   {"abc", ""},        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.ModeFromFreq(S(c.Freq)), S(c.Mode)) << c.Freq;

    // The segment edges come from the band's row at each call.
    QStringList asked;
    // Returning true with row left empty means that the read worked but the band has no row. The
    // default plan does not step in then, which is why 7.1 loses its LSB below.
    Utils.ReadBandRow = [&](const QString &band, std::optional<TBandRow> &row) {
        asked << band;
        if (band == QLatin1String("20M"))
            row = Row("20M", "14.0", "14.35", "14.1", "14.2", "14.3");
        return true;
    };
    EXPECT_EQ(Utils.ModeFromFreq(S("14.09")), S("CW"));
    // With cw 14.1, rtty 14.2 and ssb 14.3 in this row, 14.25 is RTTY; the default row would make
    // it USB.
    EXPECT_EQ(Utils.ModeFromFreq(S("14.25")), S("RTTY"));
    EXPECT_EQ(Utils.ModeFromFreq(S("7.1")), QString()) << "40M has no row";
    EXPECT_EQ(Utils.ModeFromFreq(S("11.0")), QString());
    // Four calls but three questions: 11.0 lies in no band, so the reader is not called for it.
    // 20M is asked for twice, as the row is not kept between calls.
    EXPECT_EQ(asked, (QStringList{S("20M"), S("20M"), S("40M")})) << "no row is asked for without a band";
}

// The mode selects a column of the band row: CW takes cw, the voice modes take ssb, an empty mode
// takes b_begin, and anything else, such as FT8, takes rtty. Letter case does not matter for band
// or mode. The number is written without trailing zeros, so 14.0000 comes back as "14", and an
// unknown band gives an empty text.
TEST_F(BandsTest, DefaultFrequencyOfABandForAMode)
{
    const struct
    {
        const char *Band;
        const char *Mode;
        const char *Column;
        const char *Freq;
    } cases[] = {
        {"20m", "CW", "cw", "14.07"},      {"20M", "", "b_begin", "14"},    {"20M", "usb", "ssb", "14.112"},
        {"20M", "FT8", "rtty", "14.07"},   {"40M", "Am", "ssb", "7.043"},   {"160M", "LSB", "ssb", "1.843"},
        {"30M", "rtty", "rtty", "10.142"}, {"1.25cm", "fm", "ssb", "24250"}, {"2190m", "cw", "cw", "0.135"},
        {"99M", "CW", "cw", ""},           {"", "CW", "cw", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utils.BandColumnForMode(S(c.Mode)), S(c.Column)) << c.Mode;
        EXPECT_EQ(Utils.FreqFromBand(S(c.Band), S(c.Mode)), S(c.Freq)) << c.Band << " " << c.Mode;
    }
    // The mode is not trimmed: a single blank counts as an unknown mode and falls through to rtty.
    EXPECT_EQ(Utils.BandColumnForMode(S(" ")), S("rtty")) << "only the empty mode asks for b_begin";

    // The text goes back through the band lookup.
    EXPECT_EQ(Utils.BandFromFreq(Utils.FreqFromBand(S("6cm"), S("ssb"))), S("6CM"));

    // The band is asked for in upper case; a band without a row gives nothing.
    QString asked;
    // The row parameter stays unnamed and unset, so this reader reports a band without a row and
    // only records the name it was asked for.
    Utils.ReadBandRow = [&](const QString &band, std::optional<TBandRow> &) {
        asked = band;
        return true;
    };
    EXPECT_EQ(Utils.FreqFromBand(S("20m"), S("CW")), QString());
    EXPECT_EQ(asked, S("20M"));
}

// The comparison is on the text, not on the number. Blanks around it are cut, but 14000 and
// 14000.00 fail although they are equal in value to 14000.0. 18068.0 has the right form and fails
// because it is not one of the accepted starts.
TEST_F(BandsTest, BandStartTexts)
{
    EXPECT_TRUE(Utils.IsBandStartFreq(S(" 14000.0 ")));
    EXPECT_TRUE(Utils.IsBandStartFreq(S("1800.0")));
    EXPECT_TRUE(Utils.IsBandStartFreq(S("28000.0")));
    EXPECT_FALSE(Utils.IsBandStartFreq(S("14000")));
    EXPECT_FALSE(Utils.IsBandStartFreq(S("14000.00")));
    EXPECT_FALSE(Utils.IsBandStartFreq(S("18068.0")));
}

TEST_F(BandsTest, EnabledBandsFollowTheBandsKeys)
{
    // No settings store: the key defaults and MHz labels.
    Utils.RebuildEnabledBands();
    EXPECT_EQ(EnabledNames(), (QStringList{S("160M"), S("80M"), S("40M"), S("30M"), S("20M"), S("17M"), S("15M"),
                                           S("12M"), S("10M"), S("6M"), S("2M"), S("70CM")}));
    EXPECT_EQ(Utils.EnabledBands[0].Label, S("1.8"));
    EXPECT_EQ(Utils.EnabledBands[11].Label, S("430"));
    // The index is the slot in EnabledBands, not the row in BandNames, where 20M has index 7.
    EXPECT_EQ(Utils.EnabledBandIndex(S("20M")), 4);
    EXPECT_EQ(Utils.EnabledBandIndex(S("20m")), -1) << "exact comparison";
    // Unused slots have an empty name, so a plain search for an empty name would return the first
    // free slot instead of -1.
    EXPECT_EQ(Utils.EnabledBandIndex(QString()), -1);
    EXPECT_EQ(Utils.BandFromFreq(S("14.07")), S("20M")) << "the rebuild loads the band table";

    // Every key on, 8M and 5M asked for too: 29 slots at most.
    TMyIni &ini = Settings();
    for (const TBandSetting &s : BandSettings)
        ini.WriteBool(S("Bands"), s.Key, true);
    // These two bands have no entry in BandSettings, so a key written for them is never looked at
    // and they stay out of the list.
    ini.WriteBool(S("Bands"), S("8m"), true);
    ini.WriteBool(S("Bands"), S("5m"), true);
    Utils.RebuildEnabledBands();
    const QStringList all = EnabledNames();
    // A hard stop, because the checks below rely on the positions in this list.
    ASSERT_EQ(all.size(), 29);
    EXPECT_EQ(Utils.EnabledBands[29].Name, QString());
    EXPECT_EQ(Utils.EnabledBands[30].Name, QString());
    EXPECT_FALSE(all.contains(S("8M")) || all.contains(S("5M")));
    EXPECT_EQ(all.mid(12, 4), (QStringList{S("6M"), S("4M"), S("1.25M"), S("2M")})) << "4M and 1.25M before 2M";
    // Slots are filled without gaps, so the index of a band depends on which others are on: 6M is
    // in slot 9 with the default keys and in slot 12 here. An index taken before a rebuild must
    // not be used after it.
    EXPECT_EQ(Utils.EnabledBandIndex(S("1MM")), 28);
    EXPECT_EQ(Utils.EnabledBands[28].Label, S("241G"));

    // Metre labels; a later rebuild with fewer bands leaves no slot behind.
    ini.WriteBool(S("Program"), S("BandStatMHz"), false);
    // Writes every key, also the false ones: a key left out would fall back to its default and
    // could bring its band back.
    for (const TBandSetting &s : BandSettings)
        ini.WriteBool(S("Bands"), s.Key, s.Band == QLatin1String("70CM") || s.Band == QLatin1String("1.25M"));
    Utils.RebuildEnabledBands();
    EXPECT_EQ(EnabledNames(), (QStringList{S("1.25M"), S("70CM")}));
    EXPECT_EQ(Utils.EnabledBands[0].Label, S("1.25m"));
    EXPECT_EQ(Utils.EnabledBands[1].Label, S("70c"));
    EXPECT_EQ(Utils.EnabledBands[2].Label, QString());

    // Every key off.
    ini.WriteBool(S("Bands"), S("70cm"), false);
    ini.WriteBool(S("Bands"), S("1.25m"), false);
    Utils.RebuildEnabledBands();
    EXPECT_TRUE(EnabledNames().isEmpty());
    // 20M is on by default, so this also shows that a stored false wins over the default.
    EXPECT_EQ(Utils.EnabledBandIndex(S("20M")), -1);
}

TEST_F(BandsTest, LabelsInMegaHertzOrMetres)
{
    // Labels do not depend on which bands are enabled: all switchable bands have one, and 8M and
    // 5M stay empty in both styles.
    Utils.SetBandLabels();
    EXPECT_EQ(LabelOf("2190M"), S("136k"));
    EXPECT_EQ(LabelOf("70CM"), S("430"));
    EXPECT_EQ(LabelOf("3CM"), S("10G"));
    EXPECT_EQ(LabelOf("8M"), QString());
    EXPECT_EQ(LabelOf("5M"), QString());

    Settings().WriteBool(S("Program"), S("BandStatMHz"), false);
    // The setting is read when SetBandLabels runs, so the labels change only with a new call and
    // not with the write above.
    Utils.SetBandLabels();
    EXPECT_EQ(LabelOf("70CM"), S("70c"));
    EXPECT_EQ(LabelOf("1.25M"), S("1.25m"));
    EXPECT_EQ(LabelOf("9CM"), S("8cm"));
    EXPECT_EQ(LabelOf("8M"), QString());
}

// The tables other code indexes by name: a typo would silently drop a band or mode.
TEST(BandTables, NamesModesAndStatesAreConsistent)
{
    QSet<QString> names;
    for (QLatin1String b : BandNames)
        names.insert(b);
    // A set drops duplicates, so a name entered twice makes the count fall short of cBandCount.
    EXPECT_EQ(names.size(), cBandCount);
    // The positions are checked too, since BandLabels is indexed in step with this table; moving a
    // name would shift the labels.
    EXPECT_EQ(BandNames[12], QLatin1String("5M"));
    EXPECT_EQ(BandNames[14], QLatin1String("8M"));
    EXPECT_EQ(BandNames[30], QLatin1String("1MM")) << "the pick list leaves out the last one";
    for (const TDefaultBandRow &r : DefaultBandRows)
        EXPECT_TRUE(names.contains(QLatin1String(r.Band))) << r.Band;
    // A default frequency outside its own band would not find its way back.
    for (const TBandRow &r : DefaultBandTable())
        for (TFixed4 f : {r.cw, r.rtty, r.ssb})
            EXPECT_TRUE(r.b_begin <= f && f <= r.b_end) << r.band.toStdString() << " " << f.ToString().toStdString();

    QSet<QString> switchable, keys;
    for (const TBandSetting &s : BandSettings) {
        EXPECT_TRUE(names.contains(s.Band)) << s.Band.data();
        EXPECT_LE(s.MHzLabel.size(), 6);
        EXPECT_LE(s.MetreLabel.size(), 6);
        switchable.insert(s.Band);
        // Lower case first, so that two keys differing only in case count as one and the size
        // below drops under 29.
        keys.insert(s.Key.toString().toLower());
    }
    EXPECT_EQ(keys.size(), 29);
    // The set difference works as a complete check: a band that lost its switch would appear here
    // next to the two expected ones.
    EXPECT_EQ(names - switchable, (QSet<QString>{S("8M"), S("5M")}));

    QSet<QString> modes;
    for (QLatin1String m : BuiltInModes) {
        // The modes must be stored in upper case and without outer blanks, the form that an exact
        // comparison needs.
        EXPECT_EQ(QString(m), QString(m).toUpper().trimmed());
        modes.insert(m);
    }
    EXPECT_EQ(modes.size(), 51);
    EXPECT_EQ(BuiltInModes[0], QLatin1String("CW"));
    EXPECT_EQ(BuiltInModes[39], QLatin1String("FT8"));
    EXPECT_EQ(BuiltInModes[50], QLatin1String("JTTY"));

    // Copies the list, so it stays valid after the temporary TdmUtils is gone.
    const QStringList states = TdmUtils().UsStates;
    ASSERT_EQ(states.size(), 50);
    QString previous;
    for (const QString &s : states) {
        EXPECT_EQ(s.mid(2, 2), S(", ")) << s.toStdString();
        // Strictly greater, so a repeated code fails as well as a wrong order. The first entry is
        // compared with the still empty text and passes.
        EXPECT_GT(s.left(2), previous) << "ordered by code: " << s.toStdString();
        previous = s.left(2);
    }
    EXPECT_EQ(states.first(), S("AK, Alaska"));
    EXPECT_TRUE(states.contains(S("NC, North Carolina")));
    EXPECT_EQ(states.last(), S("WY, Wyoming"));
}

} // namespace
