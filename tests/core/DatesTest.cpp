// Dates, times and QSO field checks of the utility module: date texts in
// their three forms, the clock behind "now" with its per-log settings, the
// field checks and their messages, and formatting that leaves the
// process-wide locale alone on any thread.
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Takes milliseconds too, because the rounding cases need instants between two whole seconds.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The computer's time zone for one test, restored afterwards.
class TTimeZoneGuard
{
public:
    explicit TTimeZoneGuard(const char *tz)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive the change.
        if (const char *old = std::getenv("TZ"))
            FOld = old;
        setenv("TZ", tz, 1);
        // Makes the C library read the new TZ. The zone belongs to the whole process, so a guard
        // must not live while other threads work with local time.
        tzset();
    }
    // Puts back the old value or, if there was none, removes TZ again. Setting an empty text
    // instead would not do, since that is a different state from an unset variable.
    ~TTimeZoneGuard()
    {
        if (FOld)
            setenv("TZ", FOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // No value means TZ was not set before, as opposed to set to an empty text.
    std::optional<std::string> FOld;
};

// A module on the default band plan, a fixed clock and, on demand, a
// settings store on files of a temporary folder.
class DatesTest : public ::testing::Test
{
protected:
    // ConfigIni is cleared first so that the band table is loaded with no store in place. A test
    // that wants settings calls Settings() later.
    void SetUp() override
    {
        ConfigIni = nullptr;
        Utils.LoadBandTable();
    }
    // Both are shared by the whole process. ConfigIni would dangle once Ini is destroyed with the
    // fixture, and a fixed clock would carry over into later tests.
    void TearDown() override
    {
        ConfigIni = nullptr;
        TdmUtils::NowUtc = nullptr;
    }

    // The lambda holds its own copy of the time, so callers may pass a temporary. NowUtc is
    // static, so the clock holds for all TdmUtils objects until the next call or TearDown.
    static void FixClock(const QDateTime &utc)
    {
        TdmUtils::NowUtc = [utc] { return utc; };
    }

    // Creates the store on the first call and makes it the global one; later calls return the same
    // store with its values. Until that first call a test runs without settings, which several
    // tests check before they use it.
    TMyIni &Settings()
    {
        if (!Ini) {
            Ini = std::make_unique<TMyIni>(Dir.filePath(S("havrik.cfg")), Dir.filePath(S("local.cfg")));
            ConfigIni = Ini.get();
        }
        return *Ini;
    }

    TdmUtils Utils;
    // Declared before Ini so that it is destroyed after it: the store goes while its folder still
    // exists.
    QTemporaryDir Dir;
    std::unique_ptr<TMyIni> Ini;
};

TEST_F(DatesTest, DateTextsOfADateAllReadYearMonthDay)
{
    const struct
    {
        QDate Date;
        const char *Text;
    } cases[] = {
        {QDate(2024, 3, 5), "2024-03-05"},
        {QDate(2000, 2, 29), "2000-02-29"},
        {QDate(999, 12, 31), "0999-12-31"}, // a three-letter year pattern still gives four digits
        {QDate(1, 1, 1), "0001-01-01"},
        {QDate(), ""},
    };
    for (const auto &c : cases) {
        const QString text = S(c.Text);
        EXPECT_EQ(Utils.FormatIsoDate(c.Date), text) << c.Text;
        EXPECT_EQ(Utils.IsoDateText(c.Date), text) << c.Text;
        EXPECT_EQ(Utils.DashedDateText(c.Date), text) << c.Text;
        QString mask, withMask;
        Utils.FormatDateWithMask(c.Date, mask, withMask);
        // The mask is the same for an invalid date; just the text comes back empty.
        EXPECT_EQ(mask, S("9999-99-99"));
        EXPECT_EQ(withMask, text) << c.Text;
    }
}

// The text is cut after the fourth and sixth characters and joined with dashes, whatever the
// characters are. Fewer than eight characters come back as they are, so a caller can't take the
// result for a checked date.
TEST_F(DatesTest, AdifDateToIsoCutsTheFirstEightCharacters)
{
    const struct
    {
        const char *In, *Out;
    } cases[] = {
        {"20240305", "2024-03-05"},
        {"2024030512", "2024-03-05"}, // further characters dropped
        {"abcdefgh", "abcd-ef-gh"},   // no check of the digits
        {"2024030", "2024030"},       // shorter texts unchanged
        {"2024", "2024"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.AdifDateToIso(S(c.In)), S(c.Out)) << c.In;
}

// One table serves both parsers: a row with an invalid Date must give no value in ParseIsoDate and
// 1980-01-01 in ParseIsoDateShort. A caller of the short form therefore cannot tell a bad text
// from a real 1980-01-01.
TEST_F(DatesTest, ParseIsoDateFailsWhereTheShortFormGives1980)
{
    const struct
    {
        const char *Text;
        QDate Date; // invalid: no such date
    } cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {"2024-3-5", QDate(2024, 3, 5)}, // one-digit month and day parse
        {"2024-02-29", QDate(2024, 2, 29)},
        {"0999-12-31", QDate(999, 12, 31)},
        {"", {}},
        {"2024-02-30", {}},
        {"2023-02-29", {}},
        {"2024-13-01", {}},
        {"2024-00-10", {}},
        {"0000-01-01", {}},
        {"20240305", {}},
        {"24-03-05", {}},
        {"2024/03/05", {}},
        {"2024-03-05 12:00", {}},
        {" 2024-03-05", {}},
        {"2024-03-05-", {}},
        {"2024-+3-05", {}},
        {"2024-003-05", {}},
        {"2024-\u0663-05", {}}, // a digit of another script
    };
    for (const auto &c : cases) {
        const std::optional<QDate> parsed = Utils.ParseIsoDate(S(c.Text));
        if (c.Date.isValid()) {
            // ASSERT leaves the test here, since reading *parsed without a value would be
            // undefined.
            ASSERT_TRUE(parsed.has_value()) << c.Text;
            EXPECT_EQ(*parsed, c.Date) << c.Text;
            EXPECT_EQ(Utils.ParseIsoDateShort(S(c.Text)), c.Date) << c.Text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.Text;
            EXPECT_EQ(Utils.ParseIsoDateShort(S(c.Text)), QDate(1980, 1, 1)) << c.Text;
        }
    }
}

// Stricter than ParseIsoDate about the form: that one accepts a one-digit month, but in 2024-2-3
// the eighth character is the 3 and not a dash, so the text fails here.
TEST_F(DatesTest, IsDateValidNeedsDashesInPlaceAndARealDay)
{
    const struct
    {
        const char *Text;
        bool Valid;
    } cases[] = {
        {"2024-03-05", true}, {"2024-02-29", true}, {"2024-02-30", false}, {"2024-2-3", false},
        {"2024-02-3", true}, // dashes 5th and 8th, and a one-digit day parses
        {"", false},          {"2024-03", false},   {"2024/03/05", false}, {"2024-03-05x", false},
        {"20240305", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.IsDateValid(S(c.Text)), c.Valid) << c.Text;
}

// The hour may go up to 24 and the minute up to 59, so 24:59 passes while 25:00 and 12:60 fail.
// The length alone does not decide: -1:30 has five characters but its hour is not two digits.
TEST_F(DatesTest, IsTimeValidTakesFiveCharactersUpTo24Hours)
{
    const struct
    {
        const char *Text;
        bool Valid;
    } cases[] = {
        {"24:59", true},  {"00:00", true},     {"12:30", true},  {"12.30", true}, {"12x30", true}, // 3rd unchecked
        {"1:30", false},  {"12:60", false},    {"25:00", false}, {"12:3", false}, {"12:30:00", false},
        {"", false},      {"1a:30", false},    {"12:3b", false},
        {"-1:30", false}, {"+1:30", false}, // a sign is no hour
        {" 1:30", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.IsTimeValid(S(c.Text)), c.Valid) << c.Text;
}

TEST_F(DatesTest, IsModeValidIsExactOnBuiltInsAndOnWholeItemsOfDigi)
{
    // Without a settings store the Digi list is empty; "" passes as it always has.
    EXPECT_TRUE(Utils.IsModeValid(S("CW")));
    EXPECT_TRUE(Utils.IsModeValid(S("")));
    EXPECT_FALSE(Utils.IsModeValid(S("VARA")));

    // Items are split at commas and compared whole, so DV does not match the end of FREEDV, and
    // the blank inside OLIVIA 8/250 stays. No load call follows the write: the same object that
    // refused VARA above must accept it now.
    Settings().WriteString(S("Modes"), S("Digi"), S("VARA,OLIVIA 8/250, PSK31 ,FREEDV"));
    const struct
    {
        const char *Mode;
        bool Valid;
    } cases[] = {
        {"CW", true},     {"JTTY", true},       {"FT8", true},  {"cw", false},    {"Ft8", false},
        {"VARA", true},   {"OLIVIA 8/250", true}, {"FREEDV", true}, // the last entry too
        {"PSK31", true},  {"", true},           // blanks around an item do not count
        {"DV", false},    {"ARA", false},       {"K31", false}, {"250", false}, // no tail of an item
        {"VAR", false},   {"vara", false},      {"VARA,OLIVIA 8/250", false}, {"PACKET2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils.IsModeValid(S(c.Mode)), c.Valid) << c.Mode;
}

// The clock is rounded to a whole second first, then the hours, rounded to four decimals, are
// subtracted. The result is not rounded again: 0.00005 becomes 0.0001 hours or 0.36 s, and
// 12:00:00 turns into 11:59:59.640. A positive argument goes back in time, across midnight if need
// be.
TEST_F(DatesTest, GetUtcDateTimeOnTheSystemUtcClock)
{
    const struct
    {
        QDateTime Clock;
        double Hours;
        QDateTime Result;
    } cases[] = {
        {Utc(2024, 3, 10, 12, 0, 0, 499), 0, Utc(2024, 3, 10, 12, 0, 0)}, // nearest whole second
        {Utc(2024, 3, 10, 12, 0, 0, 500), 0, Utc(2024, 3, 10, 12, 0, 1)},
        {Utc(2024, 12, 31, 23, 59, 59, 700), 0, Utc(2025, 1, 1, 0, 0, 0)},
        {Utc(2024, 3, 10, 1, 0, 15), 1.5, Utc(2024, 3, 9, 23, 30, 15)},
        {Utc(2024, 3, 10, 1, 0, 15), -5.5, Utc(2024, 3, 10, 6, 30, 15)},
        {Utc(2024, 3, 10, 12, 0, 0), 0.0001, Utc(2024, 3, 10, 11, 59, 59, 640)}, // exact: 0.36 s
        {Utc(2024, 3, 10, 12, 0, 0), 0.00004, Utc(2024, 3, 10, 12, 0, 0)},       // four decimals
        {Utc(2024, 3, 10, 12, 0, 0), 0.00005, Utc(2024, 3, 10, 11, 59, 59, 640)},
    };
    // A unit is a ten-thousandth, so this is 7 hours, enough to show in each row if it were
    // applied.
    Utils.TimeOffset = TFixed4::FromUnits(70000); // ignored on the UTC clock
    for (const auto &c : cases) {
        FixClock(c.Clock);
        const QDateTime r = Utils.GetUtcDateTime(c.Hours);
        EXPECT_EQ(r, c.Result) << c.Clock.toString(Qt::ISODateWithMs).toStdString() << " " << c.Hours;
        // QDateTime equality compares instants, so a result in local time could pass the line
        // above; the time spec needs its own check.
        EXPECT_EQ(r.timeSpec(), Qt::UTC);
    }
    FixClock(Utc(2024, 3, 10, 12, 0, 0));
    EXPECT_EQ(Utils.GetUtcDateTime(), Utc(2024, 3, 10, 12, 0, 0));
}

TEST_F(DatesTest, GetUtcDateTimeOffTheSystemUtcClockUsesLocalTimeAndTheOffset)
{
    // Two hours east of UTC (POSIX signs are reversed), no daylight saving.
    const TTimeZoneGuard zone("XYZ-2");
    Settings().WriteBool(S("Program"), S("SysUTC"), false);
    Settings().WriteFloat(S("Program"), S("offset"), 2);
    // The offset and the clock choice are copied into Utils here; writing them to the store alone
    // does not change the members.
    Utils.LoadLogSettings();
    ASSERT_FALSE(Utils.SysUTC.load());

    // Local 14:00:00.499: minus offset 2 and argument 1 gives 11:00, not rounded.
    FixClock(Utc(2024, 3, 10, 12, 0, 0, 499));
    EXPECT_EQ(Utils.GetUtcDateTime(1), Utc(2024, 3, 10, 11, 0, 0, 499));
    EXPECT_EQ(Utils.GetUtcDateTime(), Utc(2024, 3, 10, 12, 0, 0, 499));
    // A negative argument moves forward: local 14:00 minus 2 plus 0.5 gives 12:30.
    EXPECT_EQ(Utils.GetUtcDateTime(-0.5), Utc(2024, 3, 10, 12, 30, 0, 499));

    // Offset 0 on a local clock: the local wall-clock time itself.
    Utils.TimeOffset = TFixed4();
    // As equality compares instants, the result must be 14:00 read as UTC, two hours later than
    // the fixed clock.
    EXPECT_EQ(Utils.GetUtcDateTime(), Utc(2024, 3, 10, 14, 0, 0, 499));
}

TEST_F(DatesTest, LoadLogSettingsReadsOffsetsAndClearsTheGraylineOffsetOnce)
{
    // Without a store: the defaults, also after other values were loaded.
    Utils.TimeOffset = TFixed4::FromUnits(1);
    // Values other than the defaults are set first, so the checks below prove that the load writes
    // all three members.
    Utils.GraylineOffset = TFixed4::FromUnits(1);
    Utils.SysUTC = false;
    Utils.LoadLogSettings();
    EXPECT_EQ(Utils.TimeOffset.load(), TFixed4());
    EXPECT_EQ(Utils.GraylineOffset.load(), TFixed4());
    EXPECT_TRUE(Utils.SysUTC.load());

    TMyIni &ini = Settings();
    ini.WriteString(S("Program"), S("offset"), S("1.23456"));
    ini.WriteString(S("Program"), S("GraylineOffset"), S("3.5"));
    Utils.LoadLogSettings();
    EXPECT_EQ(Utils.TimeOffset.load(), TFixed4::FromUnits(12346)); // kept to four decimals
    EXPECT_EQ(Utils.GraylineOffset.load(), TFixed4());             // the one-time reset
    // The reset must reach the store as well as the member. The default of -1 tells a stored 0
    // from a missing key.
    EXPECT_EQ(ini.ReadFloat(S("Program"), S("GraylineOffset"), -1), 0.0);
    // This stored flag is what makes the reset happen once: the next load finds it and keeps the
    // -2.25 written below.
    EXPECT_TRUE(ini.ReadBool(S("Program"), S("GraylineOffsetCleared"), false));
    EXPECT_TRUE(Utils.SysUTC.load());

    // Once cleared, the stored value stands.
    ini.WriteString(S("Program"), S("GraylineOffset"), S("-2.25"));
    ini.WriteString(S("Program"), S("offset"), S("x"));
    ini.WriteBool(S("Program"), S("SysUTC"), false);
    Utils.LoadLogSettings();
    EXPECT_EQ(Utils.GraylineOffset.load(), TFixed4::FromUnits(-22500));
    EXPECT_EQ(Utils.TimeOffset.load(), TFixed4()); // no number: the default
    EXPECT_FALSE(Utils.SysUTC.load());
}

// Each row replaces one field of a record that is otherwise valid, so an error can come from that
// field alone. The first row names no field and proves that the record itself passes.
TEST_F(DatesTest, CheckQSOFieldsReportsTheFirstFailingFieldWithItsValue)
{
    struct TQso
    {
        QString Date = S("2024-03-05"), TimeOn = S("12:30"), TimeOff = S("12:35"), Call = S("OK1ABC"),
                Freq = S("14.070"), Mode = S("CW"), RstS = S("599"), RstR = S("579"), Iota = S("EU-005"),
                Itu = S("28"), Waz = S("15"), Loc = S("JN79"), MyLoc = S("JO60aa"), Band = S("20M");
    };
    // An empty zone, locator or IOTA is allowed, an empty date, frequency or call is not. Locators
    // are completed before the test: two characters get 44LL and four get LL, so ZZ is reported as
    // ZZ44LL and XX99 as XX99LL. The zone test has no lower limit, as -5 passes.
    const struct
    {
        const char *Field, *Value, *Error; // Error "" means valid
    } cases[] = {
        {"", "", ""},
        {"Date", "2024-02-30", "Wrong QSO date: 2024-02-30"},
        {"Date", "2024-2-3", "Wrong QSO date: 2024-2-3"},
        {"Date", "", "Wrong QSO date: "},
        {"TimeOn", "12:60", "Wrong QSO time: 12:60"},
        {"TimeOn", "1230", "Wrong QSO time: 1230"},
        {"Freq", "11.0", "Wrong frequency:11.0"}, // no blank before the value
        {"Freq", "", "Wrong frequency:"},
        {"Call", "", "Wrong QSO call: "},
        {"Mode", "XYZ", "Wrong QSO mode: XYZ"},
        {"Mode", "PSK/31", ""}, // a "/" skips the mode check
        {"Mode", "cw", "Wrong QSO mode: cw"},
        {"Waz", "5a", "Wrong QSO waz zone: 5a"},
        {"Waz", "", ""},
        {"Waz", "-5", ""},
        {"Itu", "x", "Wrong QSO itu: x"},
        {"Itu", "", ""},
        {"Loc", "JN", ""},                        // tested as JN44LL
        {"Loc", "ZZ", "Wrong QSO loc: ZZ44LL"},   // the completed text is reported
        {"Loc", "JN5", "Wrong QSO loc: JN5"},     // odd lengths stay
        {"Loc", "  ", "Wrong QSO loc: "},         // blanks complete to nothing
        {"Loc", "", ""},
        {"MyLoc", "XX99", "Wrong QSO my loc: XX99LL"},
        {"MyLoc", "", ""},
        {"Iota", "EU 005", ""}, // the third character is free
        {"Iota", "eu-005", "Wrong QSO IOTA: eu-005"},
        {"Iota", "EU-05", "Wrong QSO IOTA: EU-05"},
        {"Iota", "XX-005", "Wrong QSO IOTA: XX-005"},
        {"Iota", "", ""},
        // Taken but never tested.
        {"TimeOff", "garbage", ""},
        {"RstS", "?", ""},
        {"RstR", "", ""},
        {"Band", "nonsense", ""},
    };
    for (const auto &c : cases) {
        TQso q;
        const QString v = S(c.Value);
        const QString field = S(c.Field);
        // A new row must spell its field as in this chain, because an unknown name leaves the
        // record untouched, like the first row.
        QString *target = field == S("Date")      ? &q.Date
                          : field == S("TimeOn")  ? &q.TimeOn
                          : field == S("TimeOff") ? &q.TimeOff
                          : field == S("Call")    ? &q.Call
                          : field == S("Freq")    ? &q.Freq
                          : field == S("Mode")    ? &q.Mode
                          : field == S("RstS")    ? &q.RstS
                          : field == S("RstR")    ? &q.RstR
                          : field == S("Iota")    ? &q.Iota
                          : field == S("Itu")     ? &q.Itu
                          : field == S("Waz")     ? &q.Waz
                          : field == S("Loc")     ? &q.Loc
                          : field == S("MyLoc")   ? &q.MyLoc
                          : field == S("Band")    ? &q.Band
                                                  : nullptr;
        if (target)
            *target = v;
        // Filled beforehand, so a row without an error also proves that a successful check empties
        // the text.
        QString error = S("left over");
        const bool ok = Utils.CheckQSOFields(q.Date, q.TimeOn, q.TimeOff, q.Call, q.Freq, q.Mode, q.RstS, q.RstR,
                                             q.Iota, q.Itu, q.Waz, q.Loc, q.MyLoc, q.Band, error);
        EXPECT_EQ(ok, *c.Error == '\0') << c.Field << "=" << c.Value;
        EXPECT_EQ(error, S(c.Error)) << c.Field << "=" << c.Value;
    }
}

// Several fields are wrong in each failing call, and later calls mend the ones already seen, so
// the message shows which check comes next. The order of the arguments is not the order of the
// checks.
TEST_F(DatesTest, CheckQSOFieldsStopsAtTheFirstFailureInItsOrder)
{
    QString error;
    // Every field wrong: the date is reported.
    EXPECT_FALSE(Utils.CheckQSOFields(S("x"), S("x"), S(""), S(""), S("x"), S("x"), S(""), S(""), S("x"), S("x"),
                                      S("x"), S("ZZ"), S("ZZ"), S(""), error));
    EXPECT_EQ(error, S("Wrong QSO date: x"));
    // Then the order frequency, call, mode, waz, itu, loc, my loc, IOTA.
    EXPECT_FALSE(Utils.CheckQSOFields(S("2024-03-05"), S("12:30"), S(""), S(""), S("x"), S("x"), S(""), S(""), S("x"),
                                      S("x"), S("x"), S("ZZ"), S("ZZ"), S(""), error));
    EXPECT_EQ(error, S("Wrong frequency:x"));
    // Frequency, call and mode are valid now, so the waz zone is reported although itu, both
    // locators and the IOTA are wrong too.
    EXPECT_FALSE(Utils.CheckQSOFields(S("2024-03-05"), S("12:30"), S(""), S("W1AW"), S("7.0"), S("CW"), S(""), S(""),
                                      S("x"), S("x"), S("x"), S("ZZ"), S("ZZ"), S(""), error));
    EXPECT_EQ(error, S("Wrong QSO waz zone: x"));
    // Empty zones pass, which leaves both locators and the IOTA wrong; the IOTA is passed earlier
    // but loc is reported.
    EXPECT_FALSE(Utils.CheckQSOFields(S("2024-03-05"), S("12:30"), S(""), S("W1AW"), S("7.0"), S("CW"), S(""), S(""),
                                      S("x"), S(""), S(""), S("ZZ"), S("ZZ"), S(""), error));
    EXPECT_EQ(error, S("Wrong QSO loc: ZZ44LL"));
    // A Digi mode from the settings passes the mode step.
    Settings().WriteString(S("Modes"), S("Digi"), S("VARA"));
    EXPECT_TRUE(Utils.CheckQSOFields(S("2024-03-05"), S("12:30"), S(""), S("W1AW"), S("7.0"), S("VARA"), S(""),
                                     S(""), S(""), S(""), S(""), S(""), S(""), S(""), error));
    // The message of the failed call before must be gone after a success.
    EXPECT_EQ(error, QString());
}

TEST_F(DatesTest, DateTextsIgnoreTheDefaultLocaleAndRunOnWorkerThreads)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // its own digits and separators
    // Set before the threads start, because they all read the shared NowUtc without a lock.
    FixClock(Utc(2024, 3, 10, 12, 0, 0));
    std::vector<std::thread> workers;
    // Sized in advance, with one element for each thread, so the workers can count without a lock.
    // The checks on the counts are left to the main thread.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this, t, &failures] {
            for (int i = 0; i < 500; ++i) {
                // 500 days from 2024-01-01 reach 2025-05-14, so the leap day and a change of year
                // are included.
                const QDate d = QDate(2024, 1, 1).addDays(i);
                const QString text = Utils.FormatIsoDate(d);
                // The text must survive the way back through both parsers; without its dashes it
                // is the eight-character form that AdifDateToIso takes. Noon minus half an hour
                // gives 11:30.
                if (Utils.ParseIsoDate(text) != d || Utils.AdifDateToIso(QString(text).remove(QLatin1Char('-'))) != text ||
                    !Utils.IsDateValid(text) || !Utils.IsTimeValid(S("23:59")) ||
                    Utils.GetUtcDateTime(0.5) != Utc(2024, 3, 10, 11, 30, 0))
                    ++failures[t];
            }
        });
    // All workers must end before the counts are read and the default locale is put back, and
    // before the fixture they use is destroyed.
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(Utils.FormatIsoDate(QDate(2024, 3, 5)), S("2024-03-05"));
    EXPECT_EQ(QLocale().language(), QLocale::Arabic); // nothing changed the default
    QLocale::setDefault(saved);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

} // namespace
