// The Zorvan JSON API helpers: answer readers, error and status texts, the
// request bodies (also fed hostile ADIF records) and the rig report schedule.
#include "core/ZorvanApi.h"
#include "core/ZorvanRigSchedule.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

// It stays outside the unnamed namespace because gtest finds it by argument-dependent lookup,
// which searches the global namespace where QString lives. Failing comparisons then show readable
// text.
static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The literals hold UTF-8, so umlauts and emoji must be decoded as such. The byte and character
// counts in the ADIF cases below depend on it.
QString S(const char *text) { return QString::fromUtf8(text); }

bool IsJsonObject(const QString &text) { return ZorvanParseObject(text).has_value(); }

TEST(ZorvanApi, ParseObjectAcceptsOnlyJsonObjects)
{
    EXPECT_TRUE(IsJsonObject(S("{}")));
    EXPECT_FALSE(IsJsonObject(S("")));
    EXPECT_FALSE(IsJsonObject(S("not json")));
    EXPECT_FALSE(IsJsonObject(S("[1,2]")));
    EXPECT_FALSE(IsJsonObject(S("\"text\"")));
    EXPECT_FALSE(IsJsonObject(S("{\"a\":1")));
    // Reading the value back shows that characters outside ASCII survive both parsing and text
    // extraction.
    EXPECT_EQ(ZorvanJsonText(ZorvanParseObject(S("{\"n\":\"Jürgen ☺\"}")), S("n")), S("Jürgen ☺"));
}

TEST(ZorvanApi, JsonTextByTypeAndPath)
{
    const auto obj = ZorvanParseObject(S(R"({"s":"x y","i":42,"neg":-7,"f":14074.5,"small":0.1,"big":1e300,
        "t":true,"b":false,"n":null,"a":[1],"o":{"k":{"deep":"v"}},"whole":3.0})"));
    // The check has to stop the test here, since obj is dereferenced further down.
    ASSERT_TRUE(obj);
    const struct
    {
        // Dots step into nested objects, so "o.k.deep" walks o, then k, and reads "v". A path that
        // ends on an object or array, finds null or nothing, or tries to step into a plain value
        // such as "s.x" gives an empty text. Numbers take their short form, so 3.0 reads as "3".
        const char *path;
        const char *expected;
    } cases[] = {
        {"s", "x y"},    {"i", "42"},      {"neg", "-7"},  {"f", "14074.5"}, {"small", "0.1"},
        {"big", "1e+300"}, {"t", "true"},  {"b", "false"}, {"n", ""},        {"a", ""},
        {"o", ""},       {"missing", ""},  {"o.k.deep", "v"}, {"o.k", ""},   {"s.x", ""},
        {"o.missing.deep", ""}, {"whole", "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvanJsonText(obj, S(c.path)), S(c.expected)) << c.path;
    EXPECT_EQ(ZorvanJsonText(std::optional<QJsonObject>{}, S("s")), QString());
    // The empty path reads the value itself (array elements).
    EXPECT_EQ(ZorvanJsonText(QJsonValue(S("elem")), QString()), S("elem"));
    // The empty path returns the value itself only if it has a text form; an object has none.
    EXPECT_EQ(ZorvanJsonText(QJsonValue(*obj), QString()), QString());
}

TEST(ZorvanApi, LoginBodyAndToken)
{
    // The password carries a quote, a backslash, a line break and an umlaut. Pasting it into the
    // JSON unescaped would break the body, so reading it back unchanged checks the escaping.
    const QString body = ZorvanLoginJson(S("DL1ABC"), S("pa\"ss\\w\nörd"));
    const auto obj = ZorvanParseObject(body);
    ASSERT_TRUE(obj) << body.toStdString();
    EXPECT_EQ(ZorvanJsonText(obj, S("callsign")), S("DL1ABC"));
    EXPECT_EQ(ZorvanJsonText(obj, S("password")), S("pa\"ss\\w\nörd"));
    EXPECT_EQ(obj->size(), 2);
    // The order of the keys has to be checked in the text, because a parsed QJsonObject does not
    // keep the order of its source.
    EXPECT_LT(body.indexOf(S("\"callsign\"")), body.indexOf(S("\"password\"")));

    // The same variable goes through all calls, so a failing call has to clear the token left by
    // the earlier success and not merely return false.
    QString token = S("old");
    EXPECT_TRUE(ZorvanTokenFromJson(S(R"({"token":"abc.def"})"), token));
    EXPECT_EQ(token, S("abc.def"));
    EXPECT_FALSE(ZorvanTokenFromJson(S(R"({"token":""})"), token));
    EXPECT_FALSE(ZorvanTokenFromJson(S("<html>"), token));
    EXPECT_TRUE(token.isEmpty());
    // The token has to be a plain value; an object in its place counts as no token.
    EXPECT_FALSE(ZorvanTokenFromJson(S(R"({"token":{"v":"x"}})"), token));
}

TEST(ZorvanApi, ErrorText)
{
    // The text is chosen in steps: a non-empty "detail" wins, then "title" with the violations in
    // brackets, and last "(status):context". For the 404 with an empty detail the title "Not
    // found" is used, while a 401 whose detail is null ends at "(401):Access denied". Violations
    // without a title stand alone, and a "violations" entry that is no array is ignored.
    const struct
    {
        int status;
        const char *context;
        const char *answer;
        const char *expected;
    } cases[] = {
        {422, "QSO rejected",
         R"({"title":"Invalid data","violations":[{"propertyPath":"call","title":"too long"},
            {"propertyPath":"band","title":"unknown"}]})",
         "Invalid data (call: too long; band: unknown)"},
        {500, "Lookup failed", "", "(500):Lookup failed"},
        {502, "Login failed", "<html>Bad gateway</html>", "(502):Login failed"},
        {404, "Lookup failed", R"({"detail":"No such call","title":"Not found"})", "No such call"},
        {404, "Lookup failed", R"({"detail":"","title":"Not found"})", "Not found"},
        {422, "QSO rejected", R"({"violations":[{"propertyPath":"mode","title":"bad"}]})", "(mode: bad)"},
        {422, "QSO rejected", R"({"title":"Invalid","violations":[]})", "Invalid"},
        {400, "QSO rejected", R"({"title":"Invalid","violations":"oops"})", "Invalid"},
        {401, "Access denied", R"({"detail":null})", "(401):Access denied"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvanErrorText(c.status, S(c.context), S(c.answer)), S(c.expected)) << c.answer;
}

TEST(ZorvanApi, ParseCallbookFullAnswer)
{
    // The answer needs tidying in several fields: a padded nick of two words with odd case, a gap
    // in the street lines, a lower-case grid, a DOK with a dash and a blank, and zones given as
    // numbers.
    const QString answer = S(R"({"nick":"  jÜRGEN Karl ","qth":"Berlin",
        "address":{"name":"Jürgen Muster","street":["Hauptstr. 1","","c/o Club"],"city":"Berlin","zip":"10115"},
        "region":{"usState":"","usCounty":"","dok":"d-01 x"},"location":{"grid":"jo62qm"},
        "qsl":{"via":"Bureau"},"iota":"EU-057","cq":14,"itu":28})");
    TZorvanCallbook cb;
    ASSERT_TRUE(ZorvanParseCallbook(answer, cb));
    // Only the first word of the trimmed nick is kept and its case is set right, the umlaut
    // included: "  jÜRGEN Karl " becomes "Jürgen".
    EXPECT_EQ(cb.Name, S("Jürgen"));
    EXPECT_EQ(cb.Qth, S("Berlin"));
    // The empty street entry adds no blank line, and without a state the city is followed directly
    // by the zip.
    EXPECT_EQ(cb.Address, S("Jürgen Muster\r\nHauptstr. 1\r\nc/o Club\r\nBerlin 10115"));
    EXPECT_EQ(cb.Zip, S("10115"));
    EXPECT_EQ(cb.Grid, S("JO62QM"));
    EXPECT_EQ(cb.State, QString());
    EXPECT_EQ(cb.QslVia, S("Bureau"));
    EXPECT_EQ(cb.Iota, S("EU-057"));
    EXPECT_EQ(cb.Waz, S("14"));
    EXPECT_EQ(cb.Itu, S("28"));
    // The callbook value passes through the same clean-up as typed text: "d-01 x" loses the dash
    // and the blank and becomes upper case.
    EXPECT_EQ(cb.Dok, S("D01X"));
}

TEST(ZorvanApi, ParseCallbookSparseAndBadAnswers)
{
    TZorvanCallbook cb;
    // A US station, the street not an array, nothing else.
    ASSERT_TRUE(ZorvanParseCallbook(S(R"({"address":{"street":"Main St","city":"Austin","zip":"78701"},
        "region":{"usState":"TX","usCounty":"Travis"},"nick":""})"), cb));
    // The missing name and the unusable street each still leave their line, hence two line breaks
    // before the city. With a state present the last line takes the form "city, state zip".
    EXPECT_EQ(cb.Address, S("\r\n\r\nAustin, TX 78701"));
    EXPECT_EQ(cb.State, S("TX"));
    EXPECT_EQ(cb.County, S("Travis"));
    EXPECT_EQ(cb.Name, QString());

    // The stale values stand for the station looked up before. A failed parse has to empty the
    // fields, or the old name and DOK would appear under the new call.
    cb.Name = S("stale");
    cb.Dok = S("stale");
    EXPECT_FALSE(ZorvanParseCallbook(S("Service unavailable"), cb));
    EXPECT_EQ(cb.Name, QString());
    EXPECT_EQ(cb.Dok, QString());
    EXPECT_EQ(cb.Address, QString());
}

TEST(ZorvanApi, CleanDok)
{
    // Only ASCII letters and digits stay, in upper case, and the cut to 12 comes after the
    // cleaning. The dotted row proves that order: its first 12 raw characters hold just six
    // letters, yet 12 are expected.
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""}, {"b36", "B36"}, {"Z-12 ", "Z12"}, {"ä1é", "1"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
        {"a.b.c.d.e.f.g.h.i.j.k.l.m", "ABCDEFGHIJKL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvanCleanDok(S(c.in)), S(c.out)) << c.in;
}

TEST(ZorvanApi, ParseSpots)
{
    TZorvanSpots spots;
    // The array has four entries, but the plain string among them is skipped without failing the
    // whole answer, so three spots remain and the later ones move up.
    ASSERT_TRUE(ZorvanParseSpots(S(R"({"spots":[
        {"spotter":"DL1ABC","dxcall":"VK9XX","comment":"CW 599","freq":14023,"time":"2024-05-06T07:08:09Z"},
        "not an object",
        {"spotter":"OK1XYZ","dxcall":"JA1AA","freq":"7010.0","time":"07:08"},
        {"freq":3573.24,"time":""}]})"), spots));
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[0].Spotter, S("DL1ABC"));
    EXPECT_EQ(spots[0].DxCall, S("VK9XX"));
    EXPECT_EQ(spots[0].Comment, S("CW 599"));
    // Frequencies are written with exactly one decimal: 14023 becomes "14023.0" and 3573.24
    // becomes "3573.2".
    EXPECT_EQ(spots[0].Freq, S("14023.0"));
    // Hours and minutes are taken out of the full timestamp, without the colon:
    // "2024-05-06T07:08:09Z" gives "0708".
    EXPECT_EQ(spots[0].Time, S("0708"));
    EXPECT_EQ(spots[1].Freq, QString()); // a string is no number
    EXPECT_EQ(spots[1].Time, QString()); // too short for hours and minutes
    EXPECT_EQ(spots[2].Freq, S("3573.2"));
    EXPECT_EQ(spots[2].DxCall, QString());

    for (const char *bad : {"{}", R"({"spots":{"a":1}})", "[]", "nonsense"}) {
        EXPECT_FALSE(ZorvanParseSpots(S(bad), spots)) << bad;
        EXPECT_TRUE(spots.empty()) << bad;
        // The dummy entry makes the next call start with a filled list, so it has to clear the
        // list itself. The one from the last round does the same for the valid but empty answer
        // below.
        spots.push_back({});
    }
    EXPECT_TRUE(ZorvanParseSpots(S(R"({"spots":[]})"), spots));
    EXPECT_TRUE(spots.empty());
}

TEST(ZorvanApi, QsoJsonFromAdif)
{
    // Field names become lower case, fields of length 0 are left out, and the first end-of-record
    // tag ends the reading. Header fields before <EOH> stay in the body.
    const struct
    {
        // Lengths count UTF-8 bytes for plain fields: "Jürgen" needs 7, and 3 bytes of "Köln" end
        // after the ö. For "_intl" fields they count whole characters, not QString's 16-bit units,
        // so the emoji and the x together make 2. A length always wins over a tag inside its
        // range, which is why CALL:4 swallows "<B".
        const char *record;
        const char *json;
    } cases[] = {
        {"<CALL:6>DL1ABC<BAND:3>20m<EOR>", R"({"qso":{"call":"DL1ABC","band":"20m"}})"},
        {"<call:6>DL1ABC <Comment:0><MODE:2>CW<eor><CALL:4>XXXX", R"({"qso":{"call":"DL1ABC","mode":"CW"}})"},
        {"<ADIF_VER:5>3.1.0<EOH><QSO_DATE:8:D>20240506<EOR>", R"({"qso":{"adif_ver":"3.1.0","qso_date":"20240506"}})"},
        // Bytes for plain fields, characters for "_intl" ones.
        {"<NAME:7>Jürgen<QTH:3>Köln<EOR>", R"({"qso":{"name":"Jürgen","qth":"Kö"}})"},
        {"<NAME_INTL:6>Jürgen<QTH_INTL:4>Köln<EOR>", R"({"qso":{"name_intl":"Jürgen","qth_intl":"Köln"}})"},
        {"<NAME_INTL:2>日本語<EOR>", R"({"qso":{"name_intl":"日本"}})"},
        {"<NAME_INTL:2>😀x<EOR>", R"({"qso":{"name_intl":"😀x"}})"},
        // A byte count ending inside a character takes no part of it.
        {"<NAME:2>Jü<EOR>", R"({"qso":{"name":"J"}})"},
        // A length beyond the value stops at the end of the record.
        {"<CALL:4>AB<BAND:3>20m<EOR>", R"({"qso":{"call":"AB<B"}})"},
        {"<CALL:2>AB<BAND:99>20m<EOR>trailing", R"({"qso":{"call":"AB","band":"20m"}})"},
        {"<NAME_INTL:50>Jürgen", R"({"qso":{"name_intl":"Jürgen"}})"},
        {"<CALL:x>DL1ABC<BAND:-3>20m<:3>abc<MODE>CW<EOR>", R"({"qso":{}})"},
        {"<CALL:6>DL1ABC<BAND:3", R"({"qso":{"call":"DL1ABC"}})"},
        {"", R"({"qso":{}})"},
        // Values are escaped; a repeated field keeps its place, last value.
        {"<COMMENT:9>a\"b\\c\nd\te<CALL:2>AA<comment:1>z<EOR>", R"({"qso":{"comment":"z","call":"AA"}})"},
        {"<COMMENT:9>a\"b\\c\nd\te<EOR>", R"({"qso":{"comment":"a\"b\\c\nd\te"}})"},
    };
    for (const auto &c : cases) {
        const QString body = ZorvanQsoJsonFromAdif(S(c.record));
        // Comparing the text, not the parsed object, also fixes the order of the fields; the parse
        // below then proves that the escaping is valid.
        EXPECT_EQ(body, S(c.json)) << c.record;
        EXPECT_TRUE(IsJsonObject(body)) << c.record;
    }
}

TEST(ZorvanApi, QsoQueryAndPaths)
{
    // A space becomes %20 and a real plus %2B, so neither can be taken for the other. Empty values
    // keep their key, as "qso_date=" shows.
    EXPECT_EQ(ZorvanQsoQuery(S("DL1ABC/P"), S("2024-05-06"), S("07:08"), S("20m"), S("SSB")),
              S("call=DL1ABC%2FP&qso_date=2024-05-06&time_on=07%3A08&band=20m&mode=SSB"));
    EXPECT_EQ(ZorvanQsoQuery(S("A&B=C"), S(""), S("1 2"), S("Ü"), S("x+y~")),
              S("call=A%26B%3DC&qso_date=&time_on=1%202&band=%C3%9C&mode=x%2By~"));

    EXPECT_EQ(ZorvanCallbookPath(S("DL1ABC")), S("/api/v2/callbook/DL1ABC?app=HAVRIK"));
    // The call has to remain a single path segment, so the slash, the question mark and the hash
    // inside it are encoded and cannot start a new segment, a query or a fragment.
    EXPECT_EQ(ZorvanCallbookPath(S("../login?x=1#")), S("/api/v2/callbook/..%2Flogin%3Fx%3D1%23?app=HAVRIK"));
    // Percent-encoding leaves dots alone, so "." and ".." would act as steps in the path. They and
    // blank calls give an empty path, which callers have to take as no request.
    for (const char *refused : {"", "   ", ".", ".."})
        EXPECT_EQ(ZorvanCallbookPath(S(refused)), QString()) << refused;
    EXPECT_EQ(ZorvanSpotsPath(50), S("/api/v2/spots?limit=50"));
}

TEST(ZorvanApi, QsoResultText)
{
    // The same detail is fed to several statuses to show where it counts: 422 passes it on as the
    // message, while 201 and 409 keep their fixed texts.
    const char *detail = R"({"detail":"Band does not match frequency"})";
    const struct
    {
        int status;
        const char *answer;
        const char *message;
        // A record counts as done even for 404 and 409, since repeating the request would change
        // nothing. A 422 rejects this one record, and the remaining statuses, 0 included, stop the
        // run.
        int kind;
    } cases[] = {
        {200, "", "OK", zqrDone},
        {201, detail, "OK", zqrDone},
        {204, "", "OK", zqrDone},
        {404, "", "(404):QSO not found in the log", zqrDone},
        {409, detail, "Already exists", zqrDone},
        {422, detail, "Band does not match frequency", zqrRejected},
        {422, "", "(422):QSO rejected", zqrRejected},
        {401, "", "(401):Unexpected response from Zorvan", zqrStop},
        {500, "", "(500):Unexpected response from Zorvan", zqrStop},
        {0, "", "(0):Unexpected response from Zorvan", zqrStop},
    };
    for (const auto &c : cases) {
        QString message;
        int kind = -1;
        ZorvanQsoResultText(c.status, S(c.answer), message, kind);
        EXPECT_EQ(message, S(c.message)) << c.status;
        EXPECT_EQ(kind, c.kind) << c.status;
    }
}

TEST(ZorvanApi, RigStatusJson)
{
    // The frequency always has one rounded decimal: 14074.06 becomes 14074.1 and 7010.04 becomes
    // 7010.0. An empty mode or call leaves its key out, and the blanks in the text are part of the
    // expected result.
    const struct
    {
        double freq;
        const char *mode;
        const char *call;
        const char *json;
    } cases[] = {
        {14074, "", "", R"({ "freq" : 14074.0 })"},
        {14074.06, "FT8", "DL1ABC", R"({ "freq" : 14074.1, "mode" : "FT8", "callsign" : "DL1ABC" })"},
        {7010.04, "", "DL1ABC", R"({ "freq" : 7010.0, "callsign" : "DL1ABC" })"},
        {3573.5, "CW", "", R"({ "freq" : 3573.5, "mode" : "CW" })"},
        {144300, "S\"B", "Ö", R"({ "freq" : 144300.0, "mode" : "S\"B", "callsign" : "Ö" })"},
    };
    for (const auto &c : cases) {
        const QString body = ZorvanRigStatusJson(c.freq, S(c.mode), S(c.call));
        EXPECT_EQ(body, S(c.json)) << c.json;
        EXPECT_TRUE(IsJsonObject(body)) << c.json;
    }
    // JSON has no way to write NaN, so printing it as it is would spoil the body. The result must
    // still parse.
    EXPECT_TRUE(IsJsonObject(ZorvanRigStatusJson(std::nan(""), QString(), QString())));
}

TEST(ZorvanApi, RigReportResult)
{
    const char *detail = R"({"detail":"Unknown mode"})";
    // Delays are in milliseconds: ten minutes where a quick retry is pointless, one minute for 500
    // and 0, and none for success or 429. Only 422 sets force, which lets a changed frequency or
    // mode through during the hold, because the refusal concerned the values just sent.
    const struct
    {
        int status;
        const char *answer;
        const char *message;
        quint64 delay;
        bool force;
    } cases[] = {
        {200, R"({"stored":false,"callsign":"DL1ABC"})",
         "rig status is switched off in the Zorvan profile of DL1ABC", 600000, false},
        {200, R"({"stored":true,"callsign":"DL1ABC"})", "", 0, false},
        {200, "", "", 0, false},
        {401, "", "(401):Access denied", 600000, false},
        {403, detail, "Unknown mode", 600000, false},
        {422, detail, "Unknown mode", 600000, true},
        {429, "", "(429):Too many reports", 0, false},
        {500, "", "(500):Unexpected response from Zorvan", 60000, false},
        {0, "", "(0):Unexpected response from Zorvan", 60000, false},
    };
    for (const auto &c : cases) {
        // All three outputs start with wrong values, force as the opposite of the expected one, so
        // an output that the call leaves untouched makes the row fail.
        QString message = S("stale");
        quint64 delay = 12345;
        bool force = !c.force;
        ZorvanRigReportResult(c.status, S(c.answer), message, delay, force);
        EXPECT_EQ(message, S(c.message)) << c.status << c.answer;
        EXPECT_EQ(delay, c.delay) << c.status << c.answer;
        EXPECT_EQ(force, c.force) << c.status << c.answer;
    }
}

// One schedule driven through a sequence of steps: ask IsDue, and send
// (MarkSent) when it is due; or set or clear a hold.
TEST(ZorvanRigSchedule, IsDueSequence)
{
    enum Op { Ask, Hold, HoldForce, Clear };
    // The steps share one schedule, so their order matters and each gap counts from the last row
    // that was due. After the report at 106000 an unchanged rig is due at 136000, not at 135999.
    // The hold set at 150000 ends exactly at 750000. The forced hold would run to 1360000, so the
    // report at 801000 also shows that it was cleared.
    const struct
    {
        Op op;
        quint64 now;
        double freq;
        const char *mode;
        bool due;
    } steps[] = {
        {Ask, 100000, 14074.0, "FT8", true},     // first report
        {Ask, 104000, 14075.0, "FT8", false},    // changed, but only 4 s later
        {Ask, 106000, 14075.0, "FT8", true},     // changed, 6 s later
        {Ask, 120000, 14075.0, "FT8", false},    // unchanged, 14 s
        {Ask, 120000, 14075.04, "FT8", false},   // below 0.05 kHz: no change
        {Ask, 135999, 14075.0, "FT8", false},    // unchanged, just under 30 s
        {Ask, 136000, 14075.0, "FT8", true},     // unchanged, 30 s
        {Ask, 142000, 14075.0, "ft8", true},     // mode text differs
        {Hold, 150000, 0, "", false},            // 600 s, no force
        {Ask, 156000, 7010.0, "CW", false},      // changed, held
        {Ask, 300000, 14075.0, "ft8", false},    // unchanged, held
        {Ask, 750000, 14075.0, "ft8", true},     // hold over
        {HoldForce, 760000, 0, "", false},       // 600 s, force
        {Ask, 770000, 14075.0, "ft8", false},    // unchanged: held
        {Ask, 771000, 7010.0, "CW", true},       // changed: may report
        {Ask, 774000, 7012.0, "CW", false},      // still at most every 5 s
        {Clear, 780000, 0, "", false},
        {Ask, 780000, 7010.0, "CW", false},      // unchanged, 9 s
        {Ask, 801000, 7010.0, "CW", true},       // unchanged, 30 s
    };
    TZorvanRigSchedule schedule;
    EXPECT_FALSE(schedule.SentOnce);
    EXPECT_EQ(schedule.HoldUntil, 0u);
    int i = 0;
    for (const auto &s : steps) {
        ++i;
        switch (s.op) {
        case Ask: {
            const bool due = schedule.IsDue(s.freq, S(s.mode), s.now);
            EXPECT_EQ(due, s.due) << "step " << i;
            // IsDue only answers; the schedule moves on only when MarkSent records the report.
            if (due)
                schedule.MarkSent(s.freq, S(s.mode), s.now);
            break;
        }
        case Hold: schedule.Hold(s.now, 600000, false); break;
        case HoldForce: schedule.Hold(s.now, 600000, true); break;
        case Clear: schedule.ClearHold(); break;
        }
    }
    // The last report was sent at 7010.0 kHz, and the key counts tenths of a kHz.
    EXPECT_EQ(schedule.LastFreqKey, 70100);
    EXPECT_EQ(schedule.LastMode, S("CW"));
    EXPECT_EQ(schedule.LastSentTick, 801000u);
}

TEST(ZorvanRigSchedule, HoldBeforeFirstReportAndFreqKey)
{
    TZorvanRigSchedule schedule;
    // A hold also binds a schedule that has sent nothing yet. It ends at 1000 + 60000 = 61000, and
    // that tick itself is due again.
    schedule.Hold(1000, 60000, false);
    EXPECT_FALSE(schedule.IsDue(14074.0, S("FT8"), 2000));
    EXPECT_TRUE(schedule.IsDue(14074.0, S("FT8"), 61000));
    schedule.ClearHold();
    // Clearing the hold makes the same early tick due. No MarkSent came before, so this is still a
    // first report.
    EXPECT_TRUE(schedule.IsDue(14074.0, S("FT8"), 2000));

    // The key rounds to tenths of a kHz: 14074.25 gives 140742.5 and rounds up, 14074.249 gives
    // 140742.49 and rounds down. Comparing keys keeps tiny frequency jitter from counting as a
    // change.
    EXPECT_EQ(TZorvanRigSchedule::FreqKey(14074.25), 140743);
    EXPECT_EQ(TZorvanRigSchedule::FreqKey(14074.249), 140742);
    EXPECT_EQ(TZorvanRigSchedule::FreqKey(0.0), 0);
    // NaN and huge values do not fit an integer, and converting them directly would be undefined,
    // so both map to 0.
    EXPECT_EQ(TZorvanRigSchedule::FreqKey(std::nan("")), 0);
    EXPECT_EQ(TZorvanRigSchedule::FreqKey(1e300), 0);
}

} // namespace
