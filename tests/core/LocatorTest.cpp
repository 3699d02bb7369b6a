// Locators, great-circle distances and bearings, coordinates and sun times
// of the utility module and the routines beneath it.
#include "core/GreatCircle.h"
#include "core/Locator.h"
#include "core/SunTimes.h"
#include "core/dmUtils.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

namespace {

// Coordinates and offset as text, the way the lookup hands them over. Utc is the number of hours
// to subtract from UTC, so "-1" stands for a place one hour ahead.
struct TDxccRow
{
    QString Lat, Lon, Utc;
};

class LocatorTest : public ::testing::Test
{
protected:
    TdmUtils utils;
    // The ZZ row is broken on purpose: it has no latitude and its offset is not a number. It
    // stands for a prefix that is found but cannot be used, unlike one that is missing.
    QMap<QString, TDxccRow> table{
        {QStringLiteral("DL"), {QStringLiteral("51.00N"), QStringLiteral("10.00E"), QStringLiteral("-1")}},
        {QStringLiteral("W"), {QStringLiteral("37.53N"), QStringLiteral("91.67W"), QStringLiteral("5")}},
        {QStringLiteral("VK"), {QStringLiteral("25.00S"), QStringLiteral("135.00E"), QStringLiteral("-10.0")}},
        {QStringLiteral("VU"), {QStringLiteral("22.00N"), QStringLiteral("80.00E"), QStringLiteral("-5.5")}},
        {QStringLiteral("ZZ"), {QString(), QStringLiteral("10.00E"), QStringLiteral("utc?")}},
    };

    void SetUp() override
    {
        // Stands in for the reference table. An unknown prefix returns false and leaves the three
        // texts as they were. The lambda holds this, which works because utils is a member of the
        // same fixture and does not outlive the table.
        utils.PrefixLookup = [this](const QString &prefix, QString &lat, QString &lon, QString &utc) {
            const auto it = table.constFind(prefix);
            if (it == table.constEnd())
                return false;
            lat = it->Lat;
            lon = it->Lon;
            utc = it->Utc;
            return true;
        };
    }
    // NowUtc is static, so a fixed clock would stay in force for the tests that follow.
    void TearDown() override { TdmUtils::NowUtc = nullptr; }

    static void FixClock(const QDateTime &utc)
    {
        // Copies the time into the lambda, since the function is called long after this parameter
        // is gone.
        TdmUtils::NowUtc = [utc] { return utc; };
    }
};

QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// South-west corner of a subsquare, worked out from the letters.
void Corner(const QString &locator, double &lat, double &lon)
{
    const QString l = locator.toUpper();
    lon = (l[0].unicode() - 'A') * 20 + l[2].digitValue() * 2 + (l[4].unicode() - 'A') / 12.0 - 180;
    lat = (l[1].unicode() - 'A') * 10 + l[3].digitValue() + (l[5].unicode() - 'A') / 24.0 - 90;
}

// Haversine distance and the usual initial-bearing formula, on 6365 km.
void Haversine(const QString &from, const QString &to, double &km, double &bearing)
{
    double la1, lo1, la2, lo2;
    Corner(from, la1, lo1);
    Corner(to, la2, lo2);
    const double r = std::numbers::pi / 180;
    la1 *= r, lo1 *= r, la2 *= r, lo2 *= r;
    const double h = std::pow(std::sin((la2 - la1) / 2), 2) +
                     std::cos(la1) * std::cos(la2) * std::pow(std::sin((lo2 - lo1) / 2), 2);
    km = 2 * 6365 * std::asin(std::sqrt(h));
    bearing = std::atan2(std::sin(lo2 - lo1) * std::cos(la2),
                         std::cos(la1) * std::sin(la2) - std::sin(la1) * std::cos(la2) * std::cos(lo2 - lo1)) /
              r;
    // atan2 gives angles from -180 to 180 degrees; westerly bearings come out negative and are
    // moved up, so -62 becomes 298.
    if (bearing < 0)
        bearing += 360;
}

// Lengths of two, four and eight are changed, while three and seven come back as they are, without
// an error. Blanks around the text are removed, but the case of the letters stays.
TEST_F(LocatorTest, CompleteLocatorPadsShortAndCutsLongOnes)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"JN", "JN44LL"}, {"JN58", "JN58LL"}, {"JN58td12", "JN58td"}, {"JN5", "JN5"},
        {"  jn58td ", "jn58td"}, {"", ""},        {"JN58tdx", "JN58tdx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utils.CompleteLocator(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The lenient check takes 2, 4, 6 or 8 characters and field letters up to R. The strict one wants
// exactly six and takes field letters up to X. Neither contains the other: SA00aa passes only the
// strict check, JN58 only the lenient one.
TEST_F(LocatorTest, LenientAndStrictChecksDifferInFieldAndLength)
{
    const struct {
        const char *loc;
        bool lenient, strict;
    } cases[] = {
        {"JN58td", true, true},   {"jn58TD", true, true},    {"RR99xx", true, true},
        {"SA00aa", false, true},  {"XX99xx", false, true},   {"YA00aa", false, false},
        {"JN58ty", false, false}, {"JN5Atd", false, false},  {"JN", true, false},
        {"JN58", true, false},    {"JN58tdXX", true, false}, {"JN5", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        const QString loc = QString::fromLatin1(c.loc);
        EXPECT_EQ(utils.IsLocatorValid(loc), c.lenient) << c.loc;
        // A copy, because IsValidLocator takes its text by reference and turns it into upper case,
        // as the end of this test shows.
        QString strict = loc;
        EXPECT_EQ(IsValidLocator(strict), c.strict) << c.loc;
    }
    QString lower = QStringLiteral("sa00aa");
    ASSERT_TRUE(IsValidLocator(lower));
    EXPECT_EQ(lower, QStringLiteral("SA00AA"));
}

// Longer input is cut to ten characters, which is why XYZ disappears. The method does not judge
// the locator: the incomplete "jn5" is just put into upper case.
TEST_F(LocatorTest, NormalizeLocatorCasesFieldAndSquareUpperRestLower)
{
    EXPECT_EQ(utils.NormalizeLocator(QStringLiteral("jn58TD")), QStringLiteral("JN58td"));
    EXPECT_EQ(utils.NormalizeLocator(QStringLiteral("jn58tdAB12XYZ")), QStringLiteral("JN58tdab12"));
    EXPECT_EQ(utils.NormalizeLocator(QStringLiteral("jn5")), QStringLiteral("JN5"));
    EXPECT_EQ(utils.NormalizeLocator(QString()), QString());
}

TEST_F(LocatorTest, LocatorToCoordinatesGivesTheSubsquareCentre)
{
    // Degrees are whole numbers in units of 1/10000. For JN58td the corner is 48.125 and 11.5833;
    // half a subsquare, 1/48 and 1/24 degree, gives 48.1458 and 11.6250. Shorter locators are
    // completed first, so JN58 is measured as JN58LL.
    const struct {
        const char *loc;
        TFixedDegrees lat, lon;
    } cases[] = {
        {"JN58td", 481458, 116250},
        {"jn58TD", 481458, 116250},
        {"JN", 444792, 89583},  // centre of JN44LL, not of the field (45, 10)
        {"JN58", 484792, 109583},
        {"AA00aa", -899792, -1799583},
        {"RR99xx", 899792, 1799583},
    };
    for (const auto &c : cases) {
        TFixedDegrees lat = 0, lon = 0;
        utils.LocatorToCoordinates(QString::fromLatin1(c.loc), lat, lon);
        EXPECT_EQ(lat, c.lat) << c.loc;
        EXPECT_EQ(lon, c.lon) << c.loc;
    }
    // An invalid locator leaves both values alone, so a caller that needs to notice has to check
    // the locator first or preset the values.
    TFixedDegrees lat = 7, lon = 8;
    utils.LocatorToCoordinates(QStringLiteral("SA00aa"), lat, lon);
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 8);
}

TEST_F(LocatorTest, GreatCircleDistancesAndBearingsMatchHaversine)
{
    // The first two pairs are one path in both directions, with the same distance but different
    // bearings. The last pair are neighbours, where a small error would weigh most: 4.63 km reads
    // as "5".
    const char *pairs[][2] = {
        {"JN58td", "FN31pr"}, {"FN31pr", "JN58td"}, {"IO91wm", "QF56od"},
        {"KP20le", "PM95vq"}, {"GG87jc", "FN20xr"}, {"JN58td", "JN58te"},
    };
    for (const auto &p : pairs) {
        QString distance, azimuth;
        utils.LocatorDistanceAzimuth(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), distance, azimuth);
        double km, bearing;
        Haversine(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), km, bearing);
        // The distance is cut to whole kilometres and then raised by one, which is not the same as
        // rounding. The bearing is rounded to the nearest degree.
        EXPECT_EQ(distance, QString::number(static_cast<int>(km) + 1)) << p[0] << " " << p[1];
        EXPECT_EQ(azimuth, QString::number(std::lround(bearing))) << p[0] << " " << p[1];
    }
    // Known figures as a sanity anchor for the reference itself.
    QString distance, azimuth;
    utils.LocatorDistanceAzimuth(QStringLiteral("JN58td"), QStringLiteral("FN31pr"), distance, azimuth);
    EXPECT_EQ(distance, QStringLiteral("6333"));
    EXPECT_EQ(azimuth, QStringLiteral("298"));
}

TEST_F(LocatorTest, LocatorDistanceAzimuthEdgeCases)
{
    // A nullptr means that the column is not checked, and "old" means that the caller's text must
    // survive. There are two kinds of refusal: a locator that fails the lenient check leaves the
    // texts untouched, while one that passes it but does not have six characters empties them.
    const struct {
        const char *a, *b, *distance, *azimuth;
    } cases[] = {
        {"JN58td", "JN58td", "1", "0"},
        {"jn58td", "JN58TD", "1", "0"},    // compared upper-cased
        {"AA00aa", "AA00ba", "1", nullptr}, // both corners on the pole: 0 km reads "1"
        {"JN58td", "JQ58id", nullptr, "360"}, // 359.6 degrees
        {"JN58td", "JQ58ad", nullptr, "359"},
        {"JN58", "FN31pr", "", ""},         // passes the lenient check only
        {"JN58td", "FN31prXX", "", ""},
        {"SA00aa", "JN58td", "old", "old"},  // fails the lenient check: untouched
        {"JN58td", "", "old", "old"},
    };
    for (const auto &c : cases) {
        QString distance = QStringLiteral("old"), azimuth = QStringLiteral("old");
        utils.LocatorDistanceAzimuth(QString::fromLatin1(c.a), QString::fromLatin1(c.b), distance, azimuth);
        // The guard is needed because a nullptr here marks a value left open, for example the
        // bearing between two points on the pole.
        if (c.distance) {
            EXPECT_EQ(distance, QString::fromLatin1(c.distance)) << c.a << " " << c.b;
        }
        if (c.azimuth) {
            EXPECT_EQ(azimuth, QString::fromLatin1(c.azimuth)) << c.a << " " << c.b;
        }
    }
}

// Cutting means that a position in a subsquare gets the letters of its south-west corner.
// Longitude 180 gives (180 + 180) / 20 = 18, which is the letter S, one past the last field.
// Positions further off and values that are not numbers give an empty text.
TEST_F(LocatorTest, CoordinatesToLocatorCutsTowardTheSouthWest)
{
    EXPECT_EQ(CoordinatesToLocator(40.7128, -74.0060), QStringLiteral("FN20XR"));
    EXPECT_EQ(CoordinatesToLocator(48.1458, 11.6250), QStringLiteral("JN58TD"));
    EXPECT_EQ(CoordinatesToLocator(-33.8688, 151.2093), QStringLiteral("QF56OD"));
    EXPECT_EQ(CoordinatesToLocator(-90, -180), QStringLiteral("AA00AA"));
    EXPECT_EQ(CoordinatesToLocator(0, 180), QStringLiteral("SJ00AA")); // off the lenient range
    EXPECT_EQ(CoordinatesToLocator(0, 200), QString());
    EXPECT_EQ(CoordinatesToLocator(std::nan(""), 0), QString());
}

// Degrees are rounded down, and minutes and seconds count upwards from there. So -33.8688 becomes
// -34 degrees plus 7 minutes and 52 seconds, and the parser must add them even when the degrees
// are negative. Missing parts count as 0.
TEST_F(LocatorTest, DegMinSecRoundTripsToWholeSeconds)
{
    EXPECT_EQ(FormatDegMinSec(48.1458), QStringLiteral("48'8'45"));
    EXPECT_EQ(FormatDegMinSec(-33.8688), QStringLiteral("-34'7'52"));
    EXPECT_DOUBLE_EQ(ParseDegMinSec(QStringLiteral("48'8'45")), 48 + 8 / 60.0 + 45 / 3600.0);
    EXPECT_DOUBLE_EQ(ParseDegMinSec(QStringLiteral("-34'7'52")), -34 + 7 / 60.0 + 52 / 3600.0);
    EXPECT_DOUBLE_EQ(ParseDegMinSec(QStringLiteral("12'30")), 12.5);
    EXPECT_DOUBLE_EQ(ParseDegMinSec(QString()), 0);
}

// The position is first turned into its locator, here FN20xr, and then measured like any other
// pair. The result is therefore as coarse as a subsquare.
TEST_F(LocatorTest, CoordinateDistanceAzimuthMeasuresToThePositionsSubsquare)
{
    QString distance, azimuth, expDistance, expAzimuth;
    utils.CoordinateDistanceAzimuth(QStringLiteral("JN58td"), 40.7128, -74.0060, distance, azimuth);
    utils.LocatorDistanceAzimuth(QStringLiteral("JN58td"), QStringLiteral("FN20xr"), expDistance, expAzimuth);
    EXPECT_EQ(distance, expDistance);
    EXPECT_EQ(azimuth, expAzimuth);
    // A fixed figure as well, since the comparison above would also hold if both methods went
    // wrong in the same way.
    EXPECT_EQ(distance, QStringLiteral("6489"));

    // Invalid own locator, or a position whose locator is off the map: untouched.
    for (const auto &[own, lat, lon] : {std::tuple{"XX00aa", 40.7, -74.0}, std::tuple{"JN58td", 0.0, 180.0},
                                         std::tuple{"JN58td", 91.0, 0.0}}) {
        QString d = QStringLiteral("old"), a = QStringLiteral("old");
        utils.CoordinateDistanceAzimuth(QString::fromLatin1(own), lat, lon, d, a);
        EXPECT_EQ(d, QStringLiteral("old")) << own << " " << lat << " " << lon;
        EXPECT_EQ(a, QStringLiteral("old"));
    }
    // A four-character own locator passes the lenient check, not the strict one.
    QString d = QStringLiteral("old"), a = QStringLiteral("old");
    // Here the texts are emptied and not left alone, the same split between the two checks as in
    // LocatorDistanceAzimuthEdgeCases.
    utils.CoordinateDistanceAzimuth(QStringLiteral("JN58"), 40.7, -74.0, d, a);
    EXPECT_EQ(d, QString());
    EXPECT_EQ(a, QString());
}

// Values are rounded, not cut, to four decimals: 0.00006 becomes 1 unit. S and W make the value
// negative. One empty text sets both results to 0, while a text that is no number sets just its
// own.
TEST_F(LocatorTest, ParseCoordinatesReadsHemisphereLetters)
{
    const struct {
        const char *lat, *lon;
        TFixedDegrees expLat, expLon;
    } cases[] = {
        {"51.00N", "10.00E", 510000, 100000},
        {"33.87S", "151.21E", -338700, 1512100},
        {"37.53N", "91.67W", 375300, -916700},
        {"12.34567N", "0.00006E", 123457, 1},   // four decimals
        {"52.5", "13.45", 525000, 134500},      // no letter, as written for north and east: read whole
        {"51,5N", "10,25E", 515000, 102500},    // decimal comma
        {"abcN", "10E", 0, 100000},             // not a number: 0
        {"", "10E", 0, 0},                      // either empty: both 0
        {"51N", "", 0, 0},
        {"S", "nanE", 0, 0},
    };
    for (const auto &c : cases) {
        // 99 is not among the expected values, so a result that was not written would be noticed.
        TFixedDegrees lat = 99, lon = 99;
        utils.ParseCoordinates(QString::fromLatin1(c.lat), QString::fromLatin1(c.lon), lat, lon);
        EXPECT_EQ(lat, c.expLat) << c.lat;
        EXPECT_EQ(lon, c.expLon) << c.lon;
    }
}

TEST_F(LocatorTest, WrittenCoordinatesReadBackTheSame)
{
    // The values are whole hundredths of a degree, because the text has two decimals. A finer
    // value such as 338688 would come back as 338700.
    for (const auto &[lat, lon] : {std::pair<TFixedDegrees, TFixedDegrees>{500800, 144200}, {-338700, 1512100},
                                   {375300, -916700}, {0, 0}}) {
        QString latText, lonText;
        utils.CoordinatesToText(lat, lon, latText, lonText);
        TFixedDegrees readLat = 99, readLon = 99;
        utils.ParseCoordinates(latText, lonText, readLat, readLon);
        EXPECT_EQ(readLat, lat) << latText.toStdString();
        EXPECT_EQ(readLon, lon) << lonText.toStdString();
    }
}

// South and west get a letter, north and east get none, which is why ParseCoordinates must also
// read numbers without a letter. Zeros at the end are dropped. The letter follows the sign of the
// value before rounding: -5, or -0.0005 degrees, reads "0W".
TEST_F(LocatorTest, CoordinatesToTextWritesTwoDecimalsAndLetters)
{
    const struct {
        TFixedDegrees lat, lon;
        const char *latText, *lonText;
    } cases[] = {
        {515000, -916700, "51.5", "91.67W"},
        {-338688, 1512093, "33.87S", "151.21"},
        {100000, 0, "10", "0"},
        {123450, -5, "12.35", "0W"},
        {-899792, 1799583, "89.98S", "179.96"},
    };
    for (const auto &c : cases) {
        QString lat, lon;
        utils.CoordinatesToText(c.lat, c.lon, lat, lon);
        EXPECT_EQ(lat, QString::fromLatin1(c.latText)) << c.lat;
        EXPECT_EQ(lon, QString::fromLatin1(c.lonText)) << c.lon;
    }
}

TEST_F(LocatorTest, PrefixCoordinatesComeFromTheReferenceTable)
{
    TFixedDegrees lat = 5, lon = 5;
    EXPECT_TRUE(utils.PrefixCoordinates(QStringLiteral("VK"), lat, lon));
    EXPECT_EQ(lat, -250000);
    EXPECT_EQ(lon, 1350000);
    // XX and the empty prefix are not in the table, while ZZ is found but has no latitude. All
    // three must look the same to the caller: false, with both values set to 0.
    for (const char *unknown : {"XX", "ZZ", ""}) {
        lat = 5, lon = 5;
        EXPECT_FALSE(utils.PrefixCoordinates(QString::fromLatin1(unknown), lat, lon)) << unknown;
        EXPECT_EQ(lat, 0);
        EXPECT_EQ(lon, 0);
    }
    // An object whose PrefixLookup was not set has to behave like one with an empty table and not
    // fail.
    TdmUtils noTable;
    lat = 5, lon = 5;
    EXPECT_FALSE(noTable.PrefixCoordinates(QStringLiteral("DL"), lat, lon));
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
}

TEST_F(LocatorTest, PrefixDistanceAzimuthGoesToThePrefixPosition)
{
    QString distance, azimuth, expDistance, expAzimuth;
    utils.PrefixDistanceAzimuth(QStringLiteral("JN58td"), QStringLiteral("W"), distance, azimuth);
    utils.CoordinateDistanceAzimuth(QStringLiteral("JN58td"), 37.53, -91.67, expDistance, expAzimuth);
    // Without this check two empty texts would count as equal and the comparison below would prove
    // nothing.
    EXPECT_FALSE(distance.isEmpty());
    EXPECT_EQ(distance, expDistance);
    EXPECT_EQ(azimuth, expAzimuth);

    // No position known: nothing is measured (not the way to latitude 0, longitude 0).
    for (const char *prefix : {"", "XX", "ZZ"}) {
        QString d = QStringLiteral("old"), a = QStringLiteral("old");
        utils.PrefixDistanceAzimuth(QStringLiteral("JN58td"), QString::fromLatin1(prefix), d, a);
        EXPECT_EQ(d, QStringLiteral("old")) << prefix;
        EXPECT_EQ(a, QStringLiteral("old")) << prefix;
    }
}

// The offset is subtracted, so VK with -10.0 is ten hours ahead: 22:30 becomes 08:30 on the next
// day. Halves count too, as VU with -5.5 shows. The text has two blanks after the date and five at
// the end, and these are part of the comparison.
TEST_F(LocatorTest, LocalTimeAtPrefixSubtractsTheTableOffset)
{
    FixClock(Utc(2024, 3, 10, 22, 30, 15));
    const struct {
        const char *prefix, *text;
    } cases[] = {
        {"DL", "2024-03-10  23:30:15     "},
        {"VK", "2024-03-11  08:30:15     "},
        {"W", "2024-03-10  17:30:15     "},
        {"VU", "2024-03-11  04:00:15     "},
        {"ZZ", "2024-03-10  22:30:15     "}, // offset no number: 0
        {"XX", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utils.LocalTimeAtPrefix(QString::fromLatin1(c.prefix)), QString::fromLatin1(c.text)) << c.prefix;
    // Without a lookup there is no offset to apply, so the text is empty and does not show UTC as
    // if it were local time.
    EXPECT_EQ(TdmUtils().LocalTimeAtPrefix(QStringLiteral("DL")), QString());
    // The method takes hours as a fraction: 1.5 goes back an hour and a half from the fixed
    // 22:30:15.
    EXPECT_EQ(utils.GetUtcDateTime(1.5), Utc(2024, 3, 10, 21, 0, 15));
}

// What stands before the dash is kept and filled up to two digits, so "3-4" gives "03". A longer
// number is cut, as "123" shows. With nothing before the dash the result stays empty and is not
// filled to "00".
TEST_F(LocatorTest, NormalizeZonesKeepsTwoCharactersBeforeARange)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"3-4", "03"}, {"5", "05"}, {"14", "14"}, {"", ""}, {"123", "12"}, {"10-11", "10"}, {"-4", ""},
    };
    for (const auto &c : cases) {
        QString waz = QString::fromLatin1(c.in), itu = QString::fromLatin1(c.in);
        utils.NormalizeZones(waz, itu);
        EXPECT_EQ(waz, QString::fromLatin1(c.out)) << c.in;
        EXPECT_EQ(itu, QString::fromLatin1(c.out)) << c.in;
    }
}

// A Julian day starts at noon, so noon gives a whole number, midnight ends in .5 and 18:00 in .25.
// The year 1582 case is the first day of the Gregorian calendar, where a wrong calendar rule would
// shift the result by days.
TEST(SunTimesTest, JulianDatesRoundTrip)
{
    EXPECT_DOUBLE_EQ(JulianDate(QDate(2000, 1, 1), QTime(12, 0)), 2451545.0);
    EXPECT_DOUBLE_EQ(JulianDate(QDate(1582, 10, 15), QTime(0, 0)), 2299160.5);
    EXPECT_DOUBLE_EQ(JulianDate(QDate(2024, 2, 29), QTime(18, 0)), 2460370.25);
    EXPECT_EQ(JulianDateToDateTime(2451545.0), Utc(2000, 1, 1, 12, 0));
    EXPECT_EQ(JulianDateToDateTime(2460370.25), Utc(2024, 2, 29, 18, 0));
    EXPECT_EQ(JulianDateToDateTime(2299160.5), Utc(1582, 10, 15, 0, 0));
    EXPECT_FALSE(JulianDateToDateTime(std::nan("")).isValid());
}

// Almanac times (UTC) of sunrise and sunset.
TEST(SunTimesTest, SunriseAndSunsetMatchTheAlmanacWithinTwoMinutes)
{
    const struct {
        const char *place;
        double lat, lon;
        QDate day;
        // Full dates and not just times, because in New York the June sunset falls at 00:31 UTC on
        // the following day.
        QDateTime rise, set;
    } cases[] = {
        {"Greenwich June", 51.4769, -0.0005, QDate(2024, 6, 21), Utc(2024, 6, 21, 3, 43), Utc(2024, 6, 21, 20, 21)},
        {"Greenwich December", 51.4769, -0.0005, QDate(2024, 12, 21), Utc(2024, 12, 21, 8, 4),
         Utc(2024, 12, 21, 15, 53)},
        {"New York June", 40.7128, -74.0060, QDate(2024, 6, 21), Utc(2024, 6, 21, 9, 25), Utc(2024, 6, 22, 0, 31)},
    };
    for (const auto &c : cases) {
        const TSunTimes sun = SunriseSunset(c.lat, c.lon, JulianDate(c.day, QTime(12, 0)));
        // secsTo is negative when the almanac time is the earlier one, so the size of the
        // difference is what counts.
        EXPECT_LE(std::abs(sun.Rise.secsTo(c.rise)), 120) << c.place << " " << sun.Rise.toString().toStdString();
        EXPECT_LE(std::abs(sun.Set.secsTo(c.set)), 120) << c.place << " " << sun.Set.toString().toStdString();
        EXPECT_EQ(sun.Rise.timeSpec(), Qt::UTC);
    }
}

TEST(SunTimesTest, PolarNightAndMidnightSunCollapseOnTheTransit)
{
    // Tromsø: no sunrise at the winter solstice, no sunset at the summer one.
    const TSunTimes night = SunriseSunset(69.65, 18.96, JulianDate(QDate(2024, 12, 21), QTime(12, 0)));
    EXPECT_EQ(night.Rise, night.Transit);
    EXPECT_EQ(night.Set, night.Transit);
    EXPECT_EQ(night.Transit.date(), QDate(2024, 12, 21));

    const TSunTimes day = SunriseSunset(69.65, 18.96, JulianDate(QDate(2024, 6, 21), QTime(12, 0)));
    // With no sunset, rise and set lie 43200 seconds, or twelve hours, on either side of the
    // transit and so span a full day. One second of tolerance allows for rounding.
    EXPECT_NEAR(day.Rise.secsTo(day.Transit), 43200, 1);
    EXPECT_NEAR(day.Transit.secsTo(day.Set), 43200, 1);

    // At a pole the hour-angle fraction may be undefined: still dates, no crash.
    const TSunTimes pole = SunriseSunset(90, 0, JulianDate(QDate(2024, 3, 20), QTime(12, 0)));
    EXPECT_TRUE(pole.Rise.isValid());
    EXPECT_TRUE(pole.Set.isValid());
}

// Both times come back through the parameters, and the sunset is also the return value.
TEST_F(LocatorTest, ComputeSunriseSunsetUsesTodayAndReturnsTheSunset)
{
    // Near the solstice a day more or less (the machine's time zone) moves the times by seconds.
    FixClock(Utc(2024, 6, 21, 12, 0));
    QDateTime rise, set;
    const QDateTime result = utils.ComputeSunriseSunset(51.4769, -0.0005, rise, set);
    EXPECT_EQ(result, set);
    // Compares the time of day without the date, so a shift to a neighbouring day does not matter
    // here.
    EXPECT_LE(std::abs(rise.time().secsTo(QTime(3, 43))), 120) << rise.toString().toStdString();
    EXPECT_LE(std::abs(set.time().secsTo(QTime(20, 21))), 120) << set.toString().toStdString();
}

} // namespace
