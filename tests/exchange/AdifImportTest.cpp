/*
 * Drives the ADIF import window from end to end and checks what a run leaves behind: rows in
 * havrik_main, notes and profiles, the error file, the labels and status line, and the recorded
 * message boxes. A typical test builds records with F, writes them with WriteAdif, runs Import and
 * compares database text from Rows or Table with literal expectations. The log, the error file and
 * the window are shared by successive imports within a test, so the order of steps and the deletes
 * between them matter. Answers for message boxes are queued in TMessageDlgRecorder before the
 * import that will ask. The suites take the database engine as their parameter; the last one
 * compares a large exported log with its re-import.
 */
#include "tests/exchange/AdifImportFixture.h"
#include "tests/exchange/GeneratedLog.h"
#include "data/LogCatalogue.h"

#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "exchange/ContestExportCommon.h"
#include "exchange/frmExportProgress.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDate>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// The samples from other programs, beside the repository as CI has them.
QString SampleFile(const char *name)
{
    // HAVRIK_SOURCE_DIR is joined to the text after it by the compiler, so it has to be defined as
    // a string literal, not as a variable.
    return QDir(QStringLiteral(HAVRIK_SOURCE_DIR "/../shared/testdata/adif")).filePath(QLatin1String(name));
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in:
// inside a helper they would end the helper and the test would go on. A missing folder fails the
// test under CI and only skips it elsewhere.
#define REQUIRE_SAMPLES()                                                                               \
    do {                                                                                                \
        if (!QFile::exists(SampleFile("min_ADIF_fields_example.adi"))) {                                \
            if (InCI())                                                                                 \
                FAIL() << "the sample folder ../shared/testdata/adif is missing";                       \
            GTEST_SKIP() << "the sample folder ../shared/testdata/adif is not beside the repository"; \
        }                                                                                               \
    } while (false)

// "<TAG:n>value" with the byte length, as a file of another program has it.
QByteArray F(const char *tag, const QByteArray &value)
{
    // The length counts bytes, not letters, and leaves out the line break after the value:
    // F("CALL", "OK1ABC") gives "<CALL:6>OK1ABC" and a newline. The reader therefore has to step
    // over that newline between two fields in nearly every test below.
    return "<" + QByteArray(tag) + ":" + QByteArray::number(value.size()) + ">" + value + "\n";
}

class TAdifSampleTest : public TAdifImportTest
{
};

TEST_P(TAdifSampleTest, MinimalRecordGetsTheBandsCwFrequencyAndReports)
{
    REQUIRE_SAMPLES();
    TMessageDlgRecorder boxes;
    Import(SampleFile("min_ADIF_fields_example.adi"));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    // The expected frequency is read from the bands table, so the test follows the stored band
    // data and not a number written here. The import has to put this same value into freq.
    const QString cw = Rows(QStringLiteral("SELECT cw FROM ") + BandsTable() + QStringLiteral(" WHERE band = '40M'")).value(0);
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, qsodate, time_on, band, mode, freq, rst_s, rst_r FROM havrik_main")),
              ("SO1TEST|2023-01-01|13:23|40M|CW|" + cw + "|599|599").toStdString());
    EXPECT_TRUE(W<QLabel>("lblComplete")->isVisibleTo(Form.get()));
    EXPECT_EQ(Text("lblCount"), QStringLiteral("1"));
    EXPECT_EQ(Status(), QStringLiteral("Done ..."));
}

TEST_P(TAdifSampleTest, IntlCommentIsReadAsCommentAndTheLaterValueKept)
{
    REQUIRE_SAMPLES();
    TMessageDlgRecorder boxes;
    Import(SampleFile("test_intl.adi"));
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, remarks FROM havrik_main ORDER BY callsign")),
              "SO1TEST|com\nSO1TESTS|\nSO1TESTT|com_intl");
}

TEST_P(TAdifSampleTest, AllFieldsRecordGoesToTheErrorFileAndComesBackWhole)
{
    REQUIRE_SAMPLES();
    // The queued No is for the duplicate question of the second import. The first import must not
    // use it up, which the count of exactly one box at the end confirms.
    TMessageDlgRecorder boxes({mrNo});
    Import(SampleFile("all_ADIF_fields_example.adi"));
    EXPECT_EQ(QsoCount(), 0);
    EXPECT_EQ(Text("lblErrors"), QStringLiteral("1"));
    EXPECT_TRUE(W<QLabel>("lblErrorLog")->isVisibleTo(Form.get()));
    EXPECT_EQ(Text("lblErrorLog"), ErrorFile());
    // The text is edited below, and replace changes each match, so both copies of the record get
    // the new frequency. The tag's length grows from 5 to 6 with the value, since "14.200" has one
    // byte more than "14200".
    QByteArray errors = ErrorFileText();
    EXPECT_TRUE(errors.contains("<eor>\r\nERROR: Wrong frequency:14200\r\n")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("ERROR: Imported with shrink(s):\nSTATE shrink to 4 chrs:Connecticut -> Conn\n"));

    // The user mends the frequency in the error file and imports it.
    errors.replace("<FREQ:5>14200", "<FREQ:6>14.200");
    QFile f(ErrorFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(errors);
    f.close();
    // The path has to be kept before the menu action runs, because that action makes ErrorFile()
    // name a new file. Without the copy the import below would be pointed at the new error file
    // and not at the edited one.
    const QString fixedFile = ErrorFile();
    Form->mnuImport->trigger();
    EXPECT_EQ(Text("lblFileName"), fixedFile);
    EXPECT_NE(ErrorFile(), fixedFile);
    EXPECT_TRUE(Form->ImportingErrorFile);
    Import(fixedFile);
    // The file holds the record twice (its error, its shrink): the second
    // is the duplicate the user declines.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("It looks like this QSO is in the log.")));
    EXPECT_EQ(QsoCount(), 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    (void)today;
    // STATE shows the order of the rules: "Connecticut" is first cut to "Conn", which is what the
    // error file reports, and is then stored as CONN. The frequency 14.200 comes back as 14.2,
    // without its trailing zeros.
    EXPECT_EQ(Table(QStringLiteral(
                  "SELECT qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, name, qth, qsl_s, qsl_r, "
                  "qsl_via, iota, pwr, itu, waz, loc, my_loc, remarks, county, adif, idcall, band, state, cont, "
                  "lotw_qslsdate, lotw_qsls, lotw_qslrdate, lotw_qslr, qsls_date, qslr_date, eqsl_qslsdate, "
                  "eqsl_qsl_sent, eqsl_qslrdate, eqsl_qsl_rcvd, prop_mode, satellite, rxfreq, stx, srx, stx_string, "
                  "srx_string, contestname, dok, operator FROM havrik_main")),
              "2022-01-01|11:00|12:00|N1MM|14.2|SSB|59|59|Jane Smith|New Haven|B|Q|BURO|EU-001|100|8|5|FN31pr|"
              "FN31pr|Nice signal!|New Haven|291|N1MM|20M|CONN|SA|2022-01-01|Y|2022-01-01|L|2022-01-01|2022-01-01|"
              "2022-01-01|Y|2022-01-01|E|SA|SO-50|7050|599|7050|5.99|7.050|NAQP-SSB|HX|K1ABC");
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, longremarks FROM notes")), "N1MM|Had a great QSO!");
}

// The bodies of TEST_P run only for a suite that has been instantiated, so a new suite in this
// file needs such a line of its own.
HAVRIK_DATA_MODULE_ENGINES(TAdifSampleTest);

class TAdifRecordTest : public TAdifImportTest
{
};

// Two records cover the column rules in one pass. In the first, the impossible TIME_OFF 2500 falls
// back to the time on, "14,074123" becomes 14.0741, and the DXCC number 999 is not stored. In the
// second, the missing frequency comes from the band's ssb column and the unknown continent XX ends
// as EU.
TEST_P(TAdifRecordTest, RecordsBecomeRowsAsTheColumnRulesSay)
{
    Exec(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('OK1ABC', 'old note'), ('DL1ABC', 'kept')"));
    const QByteArray name45 = "Alexander Maximilian von Humboldt-Dreschler X";
    // Guards the cut expected below: the limit is 40, so from 45 characters the last five, "ler
    // X", must go. With another length the expected text would no longer match for a reason that
    // has nothing to do with the import.
    ASSERT_EQ(name45.size(), 45);
    // The values are chosen to need changing. "qsl via q2xyz" must shrink to the call Q2XYZ, the
    // letter and space in the DOK must turn into 025, and jo70AB must become JO70ab. QSLRDATE has
    // seven digits in the second record, so it gives no date, while the complete QSLSDATE beside
    // it does.
    const QByteArray file = "Header text\n<ADIF_VER:5>3.1.0<PROGRAMID:5>OTHER<EOH>\n"
                            + F("CALL", "ok1abc") + F("QSO_DATE", "20240105") + F("TIME_ON", "12:34:56")
                            + F("TIME_OFF", "2500") + F("FREQ", "14,074123") + F("MODE", "ssb") + F("QSL_SENT", "Y")
                            + F("QSL_RCVD", "y") + F("LOTW_QSL_RCVD", "Y") + F("DARC_DOK", "\xC3\x98 25")
                            + F("QSL_VIA", "qsl via q2xyz") + F("CONT", "Europe") + F("NAME", name45)
                            + F("GRIDSQUARE", "jo70AB") + F("NOTES", "new note") + F("DXCC", "999")
                            + F("APP_HAVRIK_PROFILE", "3|LL11|Hometown|TRX-1|home") + "<EOR>\n"
                            + F("CALL", "DL1ABC") + F("QSO_DATE", "20240106") + F("TIME_ON", "0800") + F("BAND", "20m")
                            + F("MODE", "SSB") + F("CONT", "XX") + F("NOTES", "") + F("COMMENT", "hello")
                            + F("APP_HAVRIK_PROFILE", "3|LL11|Hometown|TRX-1|home") + F("TX_PWR", "100 W")
                            + F("QSLSDATE", "20240110") + F("QSLRDATE", "2024011") + "<EOR>\n";
    // The window is opened first here because its remarks field has to be filled before the run.
    // That text goes in front of each record's comment with one space between, so the first
    // record, which has no comment, ends as "Imported " with the space kept.
    OpenWindow();
    W<QLineEdit>("edtRemarks")->setText(QStringLiteral("Imported"));
    TMessageDlgRecorder boxes;
    Import(WriteAdif(QStringLiteral("records.adi"), file));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    // Taken from the form and not from a second look at the clock, so the expected LoTW date is
    // compared with the window's own idea of today. The file gives no date for the LoTW
    // confirmation, and the import fills in this one.
    const QString today = Form->TodayIso;
    const QString ssb = Rows(QStringLiteral("SELECT ssb FROM ") + BandsTable() + QStringLiteral(" WHERE band = '20M'")).value(0);
    EXPECT_EQ(Table(QStringLiteral(
                  "SELECT qsodate, time_on, time_off, callsign, freq, mode, qsl_s, qsl_r, name, pwr, loc, remarks, "
                  "adif, idcall, band, cont, profile, lotw_qslrdate, lotw_qslr, lotw_qslsdate, lotw_qsls, qsl_via, "
                  "dok, qsls_date, qslr_date, itu, waz, operator FROM havrik_main ORDER BY qsodate")),
              ("2024-01-05|12:34|12:34|OK1ABC|14.0741|SSB|B||Alexander Maximilian von Humboldt-Dresch|5 W|JO70ab|"
               "Imported |503|OK1ABC|20M|EU|3|" + today + "|L|~||Q2XYZ|025|~|~|28|15|~\n"
               "2024-01-06|08:00|08:00|DL1ABC|" + ssb + "|SSB||||100 W||Imported hello|230|DL1ABC|20M|EU|3|~||~||||"
               "2024-01-10|~|28|14|~")
                  .toStdString());
    // The note of the file replaces the stored one; a blank one changes nothing.
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, longremarks FROM notes ORDER BY callsign")),
              "DL1ABC|kept\nOK1ABC|new note");
    // The profile text made one profile, which the second record reused.
    EXPECT_EQ(Table(QStringLiteral("SELECT nr, locator, qth, rig, remarks, visible FROM profiles WHERE nr = 3")),
              "3|LL11|Hometown|TRX-1|home|1");
    // Both shortened values are reported, the record is imported.
    const QByteArray errors = ErrorFileText();
    // The two lines stand in the order of the fields in the record, CONT before NAME. CONT is
    // reported as "Eu", the value straight after the cut, although the row holds EU.
    EXPECT_TRUE(errors.contains("ERROR: Imported with shrink(s):\nCONT shrink to 2 chrs:Europe -> Eu\nNAME shrink to 40 chrs:"
                                + name45 + " -> Alexander Maximilian von Humboldt-Dresch\n"))
        << errors.toStdString();
    // A shortened value is written to the error file but is not an error in the count, because the
    // QSO itself was stored.
    EXPECT_EQ(Text("lblErrors"), QStringLiteral("0"));
}

// QSOs of other regions' band plans, inside ADIF's bands but outside the
// Region 1 edges: a new log stores each one on its band.
TEST_P(TAdifRecordTest, QsosOnEveryRegionsPartOfABandAreStoredOnTheirBand)
{
    // The records carry no BAND field, so the band can only be worked out from the frequency: 3.9
    // has to give 80M and 446.0 has to give 70CM.
    const struct
    {
        const char *Call;
        const char *Freq;
        const char *Mode;
        const char *Band;
    } cases[] = {
        {"W1AW", "3.9", "SSB", "80M"},   {"K2AA", "7.25", "SSB", "40M"}, {"XE1AA", "53.1", "FM", "6M"},
        {"JA1AA", "147.0", "FM", "2M"}, {"VK2AA", "446.0", "FM", "70CM"},
    };
    QByteArray file = "<EOH>\n";
    for (const auto &c : cases)
        file += F("CALL", c.Call) + F("QSO_DATE", "20240301") + F("TIME_ON", "1200") + F("FREQ", c.Freq)
                + F("MODE", c.Mode) + "<EOR>\n";
    TMessageDlgRecorder boxes;
    Import(WriteAdif(QStringLiteral("regions.adi"), file));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_EQ(Text("lblErrors"), QStringLiteral("0")) << ErrorFileText().toStdString();
    QStringList expected;
    for (const auto &c : cases)
        expected << QStringLiteral("%1|%2").arg(QLatin1String(c.Call), QLatin1String(c.Band));
    // The cases are not listed in order of callsign, while the query returns its rows sorted. Both
    // sides must be sorted for the lists to match.
    expected.sort();
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, band FROM havrik_main ORDER BY callsign")), expected);
}

TEST_P(TAdifRecordTest, ErrorFileCollectsRejectsAcrossRunsUntilANewOneIsTaken)
{
    // Month 13 makes the date impossible while everything else in the record is good, so the date
    // is the only reason left for the refusal. The error line shows it already split up, as
    // 2024-13-05.
    const QByteArray bad = F("CALL", "OK1ABC") + F("QSO_DATE", "20241305") + F("TIME_ON", "1200") + F("FREQ", "7.01")
                           + F("MODE", "CW") + "<EOR>\n";
    const QString path = WriteAdif(QStringLiteral("bad.adi"), "<EOH>\n" + bad);
    TMessageDlgRecorder boxes;
    Import(path);
    const QString first = ErrorFile();
    QByteArray text = ErrorFileText();
    // Splitting at the line feed leaves the carriage return at the end of each piece, so the
    // comparisons below also pin down the CRLF line ends of the header. The size is asserted
    // first, since reading lines[11] of a shorter list would be out of range.
    QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines[0], "\r");
    EXPECT_EQ(lines[1], "ADIF export from HAVRIK version " + Dm->ProgramVersion.toUtf8() + "\r");
    EXPECT_EQ(lines[5], "ERROR QSOs FROM ADIF IMPORT\r");
    EXPECT_EQ(lines[6], "<ADIF_VER:5>3.1.0\r");
    EXPECT_TRUE(lines[7].startsWith("<CREATED_TIMESTAMP:15>"));
    EXPECT_EQ(lines[8], "<PROGRAMID:6>HAVRIK\r");
    EXPECT_EQ(lines[9], "<PROGRAMVERSION:9>3.4.0_Win\r");
    EXPECT_EQ(lines[11], "<EOH>\r");
    EXPECT_TRUE(text.contains(TrimAdifBytes(bad) + "\r\nERROR: Wrong QSO date: 2024-13-05\r\n\r\n")) << text.toStdString();
    // The same window appends; after "Adif import file" a new file begins.
    Import(path);
    EXPECT_EQ(ErrorFileText().count("ERROR: Wrong QSO date"), 2);
    EXPECT_EQ(ErrorFileText().count("ERROR QSOs FROM ADIF IMPORT"), 1);
    // Besides taking a new error file, this keeps the next import from reading and appending to
    // one and the same file, because the old error file is now its input.
    Form->mnuImport->trigger();
    EXPECT_NE(ErrorFile(), first);
    // The input holds two rejected records with an error line after each. Both must be refused
    // again, and the old error text between them must not get in between a record and its new
    // error line.
    Import(first);
    // Each record is followed by its own error line.
    EXPECT_EQ(ErrorFileText().count("<EOR>\r\nERROR: Wrong QSO date"), 2);
    EXPECT_EQ(QsoCount(), 0);
}

// The numbers add up from the table: five of its ten entries are refused and five imported. The
// eleven good records from 3 to 13 bring the imports to 16, and the unfinished last record brings
// the errors to 6.
TEST_P(TAdifRecordTest, EveryRecordNotSavedIsCountedAndReportedAndTheNextOneIsRead)
{
    // The call is left out altogether when the argument is empty, not written with length 0. The
    // entries with a broken CALL length rely on this, as a second, valid call in the record would
    // hide the case under test.
    auto fields = [](const QByteArray &call) {
        return F("QSO_DATE", "20240105") + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW")
               + (call.isEmpty() ? QByteArray() : F("CALL", call));
    };
    auto good = [&](int i) { return fields("OK" + QByteArray::number(i) + "A") + "<EOR>\n"; };
    const QByteArray script = "<script>alert(1)</script>',1);--";
    // The two oversized lengths fail in different ways: 999999999 can be read as a number but
    // reaches past the record, while the one with twenty digits is out of range as a number. For
    // OK1SW the length is 8 plus the fields, as "hi", "<EOR>" and the line break take 2, 5 and 1
    // bytes. For OK1JS the script has 32 bytes, so 35 takes in the line break and the "<" of the
    // NAME tag.
    struct
    {
        QByteArray record;
        const char *error; // nullptr: imported
    } records[] = {
        {"<CALL:999999999>K1HUG " + fields({}) + "<EOR>\n", "Wrong length of CALL: runs past the end of the record"},
        {good(1), nullptr},
        {"<CALL:99999999999999999999>K1HUG " + fields({}) + "<EOR>\n", "Wrong length of CALL: out of range"},
        {good(2), nullptr},
        {fields({}) + "<EOR>\n", "Wrong QSO call: "},
        {F("CALL", "OK1NOD") + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW") + "<EOR>\n",
         "Wrong QSO date: "},
        {F("CALL", "OK1BAD") + F("QSO_DATE", "20241305") + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW")
             + "<EOR>\n",
         "Wrong QSO date: 2024-13-05"},
        // A right length that takes in the next record: its text is one
        // remark, as another program wrote it.
        {fields("OK1SW") + "<COMMENT:" + QByteArray::number(8 + fields("OK2SW").size()) + ">hi<EOR>\n" + fields("OK2SW")
             + "<EOR>\n",
         nullptr},
        // Tag-like text in values: a right length, and one that runs into the next field.
        {"<COMMENT:12>a<br>b<73>cd\n" + fields("OK1BR") + "<EOR>\n", nullptr},
        {"<COMMENT:35>" + script + "\r\n<NAME:3>Bob" + fields("OK1JS") + "<EOR>\n", nullptr},
    };
    QByteArray file = "<EOH>\n";
    for (const auto &r : records)
        file += r.record;
    for (int i = 3; i <= 13; ++i)
        file += good(i);
    // Cut off in its last record, which has no call.
    const QByteArray last = fields({});
    // The file ends here without an end-of-record tag. The importer has to treat the remainder as
    // a record, refuse it for its missing call and write it to the error file with an <EOR> added,
    // so that the file can be imported again.
    file += last;
    TMessageDlgRecorder boxes;
    Import(WriteAdif(QStringLiteral("bad.adi"), file));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_EQ(QsoCount(), 16);
    EXPECT_EQ(Text("lblCount"), QStringLiteral("16"));
    EXPECT_EQ(Text("lblErrors"), QStringLiteral("6"));
    const QByteArray errors = ErrorFileText();
    // The colon matters in this count: the title "ERROR QSOs FROM ADIF IMPORT" in the header has
    // none and so is not counted.
    EXPECT_EQ(errors.count("\r\nERROR: "), 6) << errors.toStdString();
    for (const auto &r : records) {
        if (r.error) {
            EXPECT_TRUE(errors.contains(TrimAdifBytes(r.record) + "\r\nERROR: " + r.error + "\r\n")) << r.error;
        }
    }
    // The error file stays ADIF that reads record by record.
    EXPECT_TRUE(errors.contains(TrimAdifBytes(last) + "\r\n<EOR>\r\nERROR: Wrong QSO call: \r\n"));
    EXPECT_EQ(errors.count("<EOR>"), 6);
    // OK2SW is asked for although no row is expected: its record lies inside the remark of OK1SW
    // and must not become a QSO of its own. In that remark the line breaks have turned into
    // spaces. For OK1JS the too-long length gives way to the tag after it, so the NAME field
    // survives.
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, name, remarks FROM havrik_main WHERE callsign IN ('OK1BR', 'OK1JS', "
                                   "'OK1A', 'OK2A', 'OK1SW', 'OK2SW') ORDER BY callsign")),
              "OK1A||\nOK1BR||a<br>b<73>cd\nOK1JS|Bob|" + script.toStdString() + "\nOK1SW||hi<EOR> "
                  + fields("OK2SW").trimmed().replace('\n', ' ').toStdString() + "\nOK2A||");
}

// Calls() keeps growing over the whole test, so each step compares a running total: 3 questions
// after the first repeat, then 4, 5 and 6. The rows go from 3 to 4 with the single Yes, stay at 4
// through No and Cancel, and reach 7 when the check is off.
TEST_P(TAdifRecordTest, DuplicatesAskWithYesNoCancelAndRememberTheAnswerForOneRun)
{
    QByteArray file = "<EOH>";
    for (int i = 0; i < 3; ++i)
        file += F("CALL", "OK1AB" + QByteArray::number(i)) + F("QSO_DATE", "20240105") + F("TIME_ON", "1200")
                + F("BAND", "40M") + F("FREQ", "7.01") + F("MODE", "CW") + "<EOR>";
    const QString path = WriteAdif(QStringLiteral("dupes.adi"), file);
    TMessageDlgRecorder boxes;
    Import(path);
    ASSERT_EQ(QsoCount(), 3);
    ASSERT_TRUE(boxes.Calls().empty());

    // One answer for each of the three duplicates. Only the first is Yes, so exactly one row is
    // added.
    boxes.Answer({mrYes, mrNo, mrNo});
    Import(path);
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[0].Caption, QStringLiteral("Question"));
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("2024-01-05 12:00 OK1AB0 40M CW\rIt looks like this QSO is in the "
                                                    "log.\rDo you really want to import it again?"));
    EXPECT_EQ(boxes.Calls()[0].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
    EXPECT_EQ(QsoCount(), 4);

    // Remember: one question for the run, the next run asks again.
    Tick("chkRemember");
    // Two answers for two runs of three duplicates each: the remembered No has to cover the second
    // and third record of a run. If it were forgotten within a run, or kept for the next one, the
    // totals of 4 and 5 would not come out.
    boxes.Answer({mrNo, mrNo});
    Import(path);
    EXPECT_EQ(boxes.Calls().size(), 4u);
    Import(path);
    EXPECT_EQ(boxes.Calls().size(), 5u);
    EXPECT_EQ(QsoCount(), 4);
    // Cancel stops the run; what was stored before stays.
    Tick("chkRemember", false);
    boxes.Answer({mrCancel});
    Import(path);
    EXPECT_EQ(boxes.Calls().size(), 6u);
    EXPECT_EQ(QsoCount(), 4);
    // Without the check nothing is asked.
    Tick("chkNoCheckOnDuplicates");
    Import(path);
    EXPECT_EQ(boxes.Calls().size(), 6u);
    EXPECT_EQ(QsoCount(), 7);
}

TEST_P(TAdifRecordTest, CodePagesAndByteOrderMark)
{
    // "Dvořák" in Windows-1250, with a byte-order mark in front.
    const QByteArray cp1250 = "\xEF\xBB\xBF<EOH>" + F("CALL", "OK1ABC") + F("QSO_DATE", "20240105")
                              + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW") + F("NAME", "Dvo\xF8\xE1k")
                              + "<EOR>";
    const QString path = WriteAdif(QStringLiteral("cp1250.adi"), cp1250);
    TMessageDlgRecorder boxes;
    Import(path);
    EXPECT_EQ(Status(), QStringLiteral("Done (not UTF-8, read as Windows-1250)"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT name FROM havrik_main")).value(0), QStringLiteral("Dvo\u0159\u00E1k"));
    // The same QSO is imported again below. Left in the log it would raise the duplicate question,
    // and the query for the name could return the earlier row.
    Exec(QStringLiteral("DELETE FROM havrik_main"));
    // UTF-8 chosen: the bytes stay as they are, no message.
    W<QComboBox>("cmbEncoding")->setCurrentIndex(1);
    Import(path);
    EXPECT_EQ(Status(), QStringLiteral("Done ..."));
    EXPECT_NE(Rows(QStringLiteral("SELECT name FROM havrik_main")).value(0), QStringLiteral("Dvo\u0159\u00E1k"));
    // The choice in the box must also reach the settings, not just the current run.
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("AdifImport"), QStringLiteral("Encoding"), 0), 1);
    // The other code pages, each on a letter it has.
    struct
    {
        int index;
        QByteArray bytes;
        QString expected;
    } pages[] = {{2, "\x9A", QStringLiteral("\u0161")},
                 {3, "\x80", QStringLiteral("\u20AC")},
                 {4, "\xB1", QStringLiteral("\u0105")},
                 {5, "\xE9", QStringLiteral("\u00E9")}};
    // The length written by F counts the bytes of the code page, so "x" with one more letter is 2
    // in each file, even where that letter takes three bytes in UTF-8, as the euro sign does. The
    // lengths thus have to be applied to the bytes as they stand in the file.
    for (const auto &p : pages) {
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        W<QComboBox>("cmbEncoding")->setCurrentIndex(p.index);
        Import(WriteAdif(QStringLiteral("cp.adi"), "<EOH>" + F("CALL", "OK1ABC") + F("QSO_DATE", "20240105")
                                                        + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW")
                                                        + F("QTH", "x" + p.bytes) + "<EOR>"));
        EXPECT_EQ(Rows(QStringLiteral("SELECT qth FROM havrik_main")).value(0), QStringLiteral("x") + p.expected)
            << p.index;
    }
}

TEST_P(TAdifRecordTest, AFailedRowLeavesTheLogAsItWas)
{
    Exec(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('OK1ABC', 'before')"));
    // Both triggers make the database itself refuse the one callsign FAIL, with the same message
    // text, so the later check for "injected failure" serves either engine.
    if (IsSqlite())
        Exec(QStringLiteral("CREATE TRIGGER fail_qso BEFORE INSERT ON havrik_main WHEN NEW.callsign = 'FAIL' "
                            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    else
        Exec(QStringLiteral("CREATE TRIGGER fail_qso BEFORE INSERT ON havrik_main FOR EACH ROW BEGIN "
                            "IF NEW.callsign = 'FAIL' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected failure'; "
                            "END IF; END"));
    // The profiles are noted before the import because the first good record brings a new one
    // along. After the failure the list must be the same again.
    const QStringList profilesBefore = Rows(QStringLiteral("SELECT nr FROM profiles ORDER BY nr"));
    QByteArray file = "<EOH>";
    auto record = [](const QByteArray &call, const QByteArray &date) {
        return F("CALL", call) + F("QSO_DATE", date) + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW")
               + "<EOR>\n";
    };
    for (int i = 0; i < 3; ++i)
        file += record("OK1BAD", "20241399");
    // This record changes a note and adds a profile well before the refused row. It shows that the
    // rollback covers those two tables as well as the QSOs.
    file += F("NOTES", "changed") + F("APP_HAVRIK_PROFILE", "7|JO70|Praha|TRX|x") + record("OK1ABC", "20240101");
    // FAIL stands in the place of number 507. With the three refused records in front it is record
    // 510 of the file, the number the message box must show: 3 + 507 = 510.
    for (int i = 2; i <= 600; ++i)
        file += record(i == 507 ? "FAIL" : "OK" + QByteArray::number(i) + "A", "20240101");
    const QString path = WriteAdif(QStringLiteral("fail.adi"), file);

    // Each case runs the same failing import under another condition. The flags are independent,
    // and each case after the plain one sets a single flag, so a failure points to one cause.
    struct TCase
    {
        const char *name;
        bool lotOfQso;
        bool timer;
        bool leftActive;
    } cases[] = {{"plain", false, false, false},
                 {"indexes dropped", true, false, false},
                 {"a timer writes meanwhile", false, true, false},
                 {"a transaction left active", false, false, true}};
    // Indexes the engine makes by itself are left out: names beginning with sqlite_ on SQLite and
    // the primary key on MySQL. DISTINCT is needed there because the statistics view has a row for
    // each column of an index.
    const QString indexQuery =
        IsSqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'havrik_main' "
                                    "AND name NOT LIKE 'sqlite_%' ORDER BY name")
                   : QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = "
                                    "DATABASE() AND table_name = 'havrik_main' AND index_name <> 'PRIMARY' ORDER BY 1");
    const QStringList indexesBefore = Rows(indexQuery);
    // Without a floor on the number, a query that found nothing would make the comparison after
    // each run succeed with two empty lists.
    ASSERT_GE(indexesBefore.size(), 10);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that labels, counts and the error file of the case before
        // cannot satisfy the checks. The log needs no cleaning, since a failed import must leave
        // it as it was.
        Form.reset();
        OpenWindow();
        Tick("chkLotOfQSO", c.lotOfQso);
        TSQLTransaction other;
        TSQLQuery otherQ;
        other.SetDatabase(Dm->MainCon);
        otherQ.SetDatabase(Dm->MainCon);
        otherQ.SetTransaction(&other);
        // Opens a read in a second transaction on the connection the import uses and leaves it
        // open during the run. The import must still be able to undo all its work.
        if (c.leftActive) {
            other.StartTransaction();
            otherQ.SetSQL(QStringLiteral("SELECT count(*) FROM havrik_main"));
            otherQ.Open();
        }
        QTimer timer;
        int timerErrors = 0, timerRuns = 0;
        if (c.timer) {
            // The callback writes through the same connection while the import handles events. If
            // its commit got through, rows of the unfinished import could become permanent. The
            // exception is caught here because it must not leave a function called from Qt's event
            // handling.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                ++timerRuns;
                try {
                    TSQLTransaction t;
                    TSQLQuery q;
                    t.SetDatabase(Dm->MainCon);
                    q.SetDatabase(Dm->MainCon);
                    q.SetTransaction(&t);
                    t.StartTransaction();
                    q.SetSQL(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('TIMER', 'x')"));
                    q.ExecSQL();
                    t.Commit();
                } catch (const std::exception &) {
                    ++timerErrors;
                }
            });
            timer.start(0);
        }
        TMessageDlgRecorder boxes;
        Import(path);
        // Stopped straight after the import, so that no later turn of the event loop can add the
        // note TIMER on its own and spoil the check of the notes table.
        timer.stop();
        if (c.leftActive)
            otherQ.Close();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error"));
        EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("Import failed at QSO nr. 510, nothing was imported.\r\n\r\n")))
            << boxes.Last().Text.toStdString();
        EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("injected failure")));
        EXPECT_EQ(Status(), QStringLiteral("Import failed, nothing imported"));
        EXPECT_EQ(Text("lblCount"), QStringLiteral("0"));
        EXPECT_FALSE(W<QLabel>("lblComplete")->isVisibleTo(Form.get()));
        EXPECT_EQ(QsoCount(), 0);
        EXPECT_EQ(Table(QStringLiteral("SELECT callsign, longremarks FROM notes")), "OK1ABC|before");
        EXPECT_EQ(Rows(QStringLiteral("SELECT nr FROM profiles ORDER BY nr")), profilesBefore);
        if (c.timer) {
            // The first check proves that the timer fired during the run, since otherwise two
            // zeros would satisfy the second. The second demands that each attempt to write was
            // turned away.
            EXPECT_GT(timerRuns, 0);
            EXPECT_EQ(timerErrors, timerRuns);
        }
        EXPECT_EQ(Rows(indexQuery), indexesBefore);
    }
}

// SQLite stores the rows while the next records are read: a refused row
// still ends the run before any later record is counted, filtered, written to
// the error file or asked about, whether the refusal shows at once, at the
// next block of rows or only at the end of the file.
TEST_P(TAdifRecordTest, NothingAfterARefusedRowIsCountedReportedOrAsked)
{
    if (!IsSqlite())
        GTEST_SKIP() << "MySQL/MariaDB stores its rows in batches of its own";
    Exec(QStringLiteral("CREATE TRIGGER fail_qso BEFORE INSERT ON havrik_main WHEN NEW.callsign = 'FAIL' "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    auto record = [](const QByteArray &call, const QByteArray &date) {
        return F("CALL", call) + F("QSO_DATE", date) + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW")
               + "<EOR>\n";
    };
    // Leaves out the date, so the record is refused by the importer itself and never gets as far
    // as the database trigger.
    auto noDate = [](const QByteArray &call) { return F("CALL", call) + F("FREQ", "7.01") + "<EOR>\n"; };
    struct TCase
    {
        const char *name;
        int goodBefore; // good records before the refused one
        int goodAfter;  // after the records that would count
    } cases[] = {{"refused early, many rows after", 3, 2000},
                 {"refused in a later block", 700, 2000},
                 {"refused near the end", 40, 0}};
    // The file begins with one refused and one filtered record, so both counters stand at 1 when
    // the refused row is reached. Anything above 1 afterwards means that a record behind the
    // failure was still handled.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        Form.reset();
        OpenWindow();
        Tick("chkFilterDateRange");
        W<QLineEdit>("edtDateFrom")->setText(QStringLiteral("2024-01-01"));
        W<QLineEdit>("edtDateTo")->setText(QStringLiteral("2024-12-31"));
        QByteArray file = "<EOH>" + noDate("OK1BAD") + record("DL1OLD", "20230101");
        for (int i = 0; i < c.goodBefore; ++i)
            file += record("OK" + QByteArray::number(i) + "A", "20240101");
        file += record("FAIL", "20240101");
        // Each would count or ask if it were read: a rejected record, one the
        // filter drops, a duplicate of the first good one, one shrunk.
        file += noDate("OK2BAD") + record("DL2OLD", "20230101") + record("OK0A", "20240101")
                + F("NAME", QByteArray(60, 'x')) + record("OK9LONG", "20240101");
        for (int i = 0; i < c.goodAfter; ++i)
            file += record("OL" + QByteArray::number(i) + "B", "20240101");
        TMessageDlgRecorder boxes;
        Import(WriteAdif(QStringLiteral("refused.adi"), file));
        ASSERT_EQ(boxes.Calls().size(), 1u) << boxes.Last().Text.toStdString();
        // The filtered record does not count towards the QSO number. With three good records the
        // refused row is the sixth in the file, yet it is number 5: one rejected, three good and
        // the row itself.
        EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("Import failed at QSO nr. %1, nothing was imported.")
                                                     .arg(c.goodBefore + 2)))
            << boxes.Last().Text.toStdString();
        EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("injected failure")));
        EXPECT_EQ(Text("lblErrors"), QStringLiteral("1"));
        EXPECT_EQ(Text("lblFilteredOutCount"), QStringLiteral("1"));
        EXPECT_EQ(QsoCount(), 0);
        // The error file is not undone with the log: the record rejected before the failure stays
        // in it. The row the database refused does not appear there, because it is reported in the
        // message box only.
        QFile errors(ErrorFile());
        ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
        const QByteArray written = errors.readAll();
        EXPECT_TRUE(written.contains("OK1BAD"));
        for (const char *later : {"OK2BAD", "OK9LONG", "FAIL"})
            EXPECT_FALSE(written.contains(later)) << later;
    }
}

// The line at the end of a run says what became of the file: "Complete!" in
// the colour of success only when QSOs went in and none was refused.
TEST_P(TAdifRecordTest, TheEndLineSaysWhenNothingOrNotEverythingWasImported)
{
    auto record = [](const char *call, const char *date) {
        return F("CALL", call) + F("QSO_DATE", date) + F("TIME_ON", "1200") + F("BAND", "40M") + F("FREQ", "7.01")
               + F("MODE", "CW") + "<EOR>\n";
    };
    QByteArray junk;
    // A fixed sequence, so a failure can be repeated. Because 37 is odd, each stretch of 256 steps
    // goes through all byte values once, and 4096 bytes hold each value sixteen times, control
    // characters and zero bytes among them.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 37 + 11) % 256);
    // The order of the cases matters, because they share one log. The clean run stores OK1ABC, and
    // the third case imports that same QSO to get its duplicate question. Moved to the front, or
    // run on an emptied log, the third case would import the record without asking.
    const struct
    {
        const char *Name;
        QByteArray File;
        TModalResult DupeAnswer; // mrNone: no duplicate question
        const char *Count;
        const char *Line; // %1: the error file
        bool Warning;
    } cases[] = {
        {"clean run", "<EOH>" + record("OK1ABC", "20240101"), mrNone, "1", "Complete!", false},
        {"refusals beside QSOs",
         "<EOH>" + record("OK1BAD", "20241399") + record("OK2ABC", "20240101") + record("OK2BAD", "20241399"), mrNone,
         "1", "Complete! 2 errors went to %1", true},
        {"only duplicates declined", "<EOH>" + record("OK1ABC", "20240101"), mrNo, "0",
         "No QSO imported: its records are in the log already or outside the date range", true},
        {"the only record refused", "<EOH>" + record("OK3BAD", "20241399"), mrNone, "0",
         "No QSO imported: 1 error, see %1", true},
        {"binary junk", junk, mrNone, "0", "No ADIF record found in this file", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Form.reset();
        OpenWindow();
        TMessageDlgRecorder boxes;
        if (c.DupeAnswer != mrNone)
            boxes.Answer({c.DupeAnswer});
        Import(WriteAdif(QStringLiteral("end.adi"), c.File));
        EXPECT_EQ(boxes.Calls().size(), c.DupeAnswer == mrNone ? 0u : 1u);
        EXPECT_EQ(Text("lblCount"), QLatin1String(c.Count));
        QLabel *line = W<QLabel>("lblComplete");
        EXPECT_TRUE(line->isVisibleTo(Form.get()));
        // Only some of the lines have a place for the error file's path. Calling arg on a text
        // without a marker would make Qt print a warning, hence the test for the percent sign.
        const QString expected = QString::fromLatin1(c.Line);
        EXPECT_EQ(line->text(), expected.contains(u'%') ? expected.arg(ErrorFile()) : expected);
        EXPECT_EQ(IsWarningLine(line), c.Warning);
    }
}

// A failure while the file is read into records (on the reader's thread)
// ends the run as a refused row does: none of the file's QSOs stays.
TEST_P(TAdifRecordTest, AReaderFailureLeavesNothingOfTheFile)
{
    QByteArray file = "<EOH>";
    for (int i = 1; i <= 300; ++i)
        file += F("CALL", "OK" + QByteArray::number(i) + "A") + F("QSO_DATE", "20240101") + F("TIME_ON", "1200")
                + F("FREQ", "7.01") + F("MODE", "CW") + "<EOR>\n";
    // Sets the static hook for as long as the object lives. The destructor takes it away even when
    // an ASSERT leaves the test early; otherwise the hook would go on throwing in later imports of
    // the same process.
    struct TFailAfter
    {
        explicit TFailAfter(int records)
        {
            TfrmAdifImport::AfterRecordRead = [records](int read) {
                if (read == records)
                    throw std::runtime_error("injected reader failure");
            };
        }
        ~TFailAfter() { TfrmAdifImport::AfterRecordRead = nullptr; }
    };
    // One failure comes right at the start and one after 250 of the 300 records, when a good part
    // of the file has already been read. Both must leave the log empty.
    for (const int after : {1, 250}) {
        SCOPED_TRACE(after);
        Form.reset();
        // The object needs a name: a temporary would be destroyed at the end of this statement,
        // and the hook would be gone before the import starts.
        const TFailAfter failing(after);
        TMessageDlgRecorder boxes;
        Import(WriteAdif(QStringLiteral("reader.adi"), file));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error"));
        // The number after "nr." is left out of the check. The reader works on a thread of its
        // own, so the place the import has reached when the error arrives is not fixed.
        EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("Import failed at QSO nr. ")))
            << boxes.Last().Text.toStdString();
        EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral(", nothing was imported.\r\n\r\ninjected reader failure")))
            << boxes.Last().Text.toStdString();
        EXPECT_EQ(Status(), QStringLiteral("Import failed, nothing imported"));
        EXPECT_EQ(Text("lblCount"), QStringLiteral("0"));
        EXPECT_FALSE(W<QLabel>("lblComplete")->isVisibleTo(Form.get()));
        EXPECT_EQ(QsoCount(), 0);
    }
}

TEST_P(TAdifRecordTest, FileEndsWithoutEorAndHeaderFieldsStayOut)
{
    // A call and a date stand before <EOH> as well. If header fields leaked into the first record,
    // or became one themselves, the single expected row would show HEADER or the year 2020.
    const QByteArray file = F("CALL", "HEADER") + F("QSO_DATE", "20200101") + "<EOH>" + F("CALL", "OK1ABC")
                            + F("QSO_DATE", "20240105") + F("TIME_ON", "1200") + F("FREQ", "7.01") + F("MODE", "CW");
    TMessageDlgRecorder boxes;
    Import(WriteAdif(QStringLiteral("noeor.adi"), file));
    EXPECT_EQ(Table(QStringLiteral("SELECT callsign, qsodate FROM havrik_main")), "OK1ABC|2024-01-05");
    // The date filter: both limits belong to the range, a bad range stops.
    Exec(QStringLiteral("DELETE FROM havrik_main"));
    Tick("chkFilterDateRange");
    W<QLineEdit>("edtDateFrom")->setText(QStringLiteral("2024-01-06"));
    W<QLineEdit>("edtDateTo")->setText(QStringLiteral("2024-01-05"));
    Import(WriteAdif(QStringLiteral("noeor.adi"), file));
    // The reversed range must stop the run with one message. The two imports after it use valid
    // ranges: 6 to 9 January filters out the QSO of the 5th, and the range from the 5th to the 5th
    // takes it in.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Invalid date range is entered"));
    W<QLineEdit>("edtDateFrom")->setText(QStringLiteral("2024-01-06"));
    W<QLineEdit>("edtDateTo")->setText(QStringLiteral("2024-01-09"));
    Import(WriteAdif(QStringLiteral("noeor.adi"), file));
    EXPECT_EQ(QsoCount(), 0);
    EXPECT_EQ(Text("lblFilteredOutCount"), QStringLiteral("1"));
    W<QLineEdit>("edtDateFrom")->setText(QStringLiteral("2024-01-05"));
    W<QLineEdit>("edtDateTo")->setText(QStringLiteral("2024-01-05"));
    Import(WriteAdif(QStringLiteral("noeor.adi"), file));
    EXPECT_EQ(QsoCount(), 1);
}

TEST_P(TAdifRecordTest, CloseDuringARunStopsItKeepsWhatWasStoredAndClosesAfterIt)
{
    QByteArray file = "<EOH>";
    for (int i = 0; i < 1000; ++i)
        file += F("CALL", "OK" + QByteArray::number(i) + "A") + F("QSO_DATE", "20240105") + F("TIME_ON", "1200")
                + F("FREQ", "7.01") + F("MODE", "CW") + "<EOR>";
    const QString path = WriteAdif(QStringLiteral("long.adi"), file);
    OpenWindow();
    // Close is pressed once the run has stored its first hundred QSOs.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Tested with at least and not with equality, since the count may rise by more than one
        // between two timer events. The timer is stopped before the click so that Close is pressed
        // just once.
        if (Form->ImportedCount >= 100) {
            poll.stop();
            W<QPushButton>("btnClose")->click();
        }
    });
    poll.start(0);
    TMessageDlgRecorder boxes;
    Import(path);
    EXPECT_TRUE(boxes.Calls().empty());
    // The window is hidden but still exists, so its fields and labels can be read after the run
    // has closed it.
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form->Busy);
    // The number of rows depends on timing, so only its bounds are checked: at least the 100 seen
    // by the timer and fewer than the 1000 in the file. The label must match the table exactly,
    // which shows that no QSO was counted without being stored.
    const int stored = QsoCount();
    EXPECT_GE(stored, 100);
    EXPECT_LT(stored, 1000);
    EXPECT_EQ(Text("lblCount"), QString::number(stored));
}

TEST_P(TAdifRecordTest, DupeKeysAreCutTo255BytesWithoutHalfACharacter)
{
    OpenWindow();
    EXPECT_EQ(Form->MakeDupeKey(QStringLiteral("2024-01-05"), QStringLiteral("12:34"), QStringLiteral("q1abc"),
                                QStringLiteral("20m"), QStringLiteral("ssb")),
              QStringLiteral("2024-01-05|12:34|Q1ABC|20M|SSB"));
    // Date and time with their separators take 17 bytes, and each letter of the call takes two.
    // With no padding, 17 + 2 × 119 is exactly 255. With one X the 255th byte would split a
    // letter, so the key must stop at 18 + 2 × 118 = 254. With two it reaches 255 again.
    for (int pad = 0; pad < 3; ++pad) {
        // Two-byte letters that put the 255th byte inside a character or not.
        const QString call = QString(pad, u'X') + QString(200, QChar(0x00C4));
        const QString full = QStringLiteral("2024-01-05|12:34|") + call + QStringLiteral("|20M|SSB");
        const QString key = Form->MakeDupeKey(QStringLiteral("2024-01-05"), QStringLiteral("12:34"), call,
                                              QStringLiteral("20M"), QStringLiteral("SSB"));
        SCOPED_TRACE(pad);
        EXPECT_LE(key.toUtf8().size(), 255);
        EXPECT_GE(key.toUtf8().size(), 254);
        EXPECT_TRUE(full.startsWith(key));
        // U+FFFD is what Qt puts in place of a broken UTF-8 sequence, so finding it would mean
        // that the cut went through the middle of a letter.
        EXPECT_FALSE(key.contains(QChar(0xFFFD)));
    }
}

// A value is kept as the tag's rules say, whether it is plain ASCII or not.
TEST_P(TAdifRecordTest, EachValueIsKeptAsItsTagsRulesSay)
{
    OpenWindow();
    const QString call20 = QStringLiteral("Q1ABCDEFGHIJKLMNOPQR");
    // Report is the text before the change of case, so "Tübi" is reported while "TÜBI" is kept.
    // Trailing spaces go before the length is measured, and cutting a time or a locator gives no
    // report. The name with a zero byte needs its size of 3, as the text would end at the zero
    // otherwise. The literal in STATE is split because the b after the escape would be read as
    // another hex digit.
    const struct
    {
        const char *Tag;
        QByteArray Value;
        TAdifField Field;
        QString Kept;
        const char *Report;
    } cases[] = {
        {"call", "q1abc", afCALL, QStringLiteral("Q1ABC"), ""},
        {"CALL", call20.toLower().toUtf8(), afCALL, call20, ""}, // exactly the limit
        {"CALL", call20.toUtf8() + "s ", afCALL, call20,
         "CALL shrink to 20 chrs:Q1ABCDEFGHIJKLMNOPQRs -> Q1ABCDEFGHIJKLMNOPQR\n"},
        {"CALL", "q1\xC3\xA4x", afCALL, QStringLiteral("Q1\u00C4X"), ""}, // a letter beyond ASCII
        {"STATE", "T\xC3\xBC" "bingen", afSTATE, QStringLiteral("T\u00DCBI"),
         "STATE shrink to 4 chrs:T\u00FCbingen -> T\u00FCbi\n"},
        {"NAME", QByteArray("a\0b", 3), afNAME, QStringLiteral("a") + QChar(0) + QStringLiteral("b"), ""},
        {"NAME", "Jo\r\nAnn", afNAME, QStringLiteral("Jo Ann"), ""},
        {"TIME_ON", "12:34:56", afTIME_ON, QStringLiteral("1234"), ""},
        {"TIME_ON", "1:2", afTIME_ON, QStringLiteral("12"), ""},
        {"TIME_OFF", "2359 and more", afTIME_OFF, QStringLiteral("2359"), ""},
        {"GRIDSQUARE", "jo70ab12", afGRIDSQUARE, QStringLiteral("JO70ab"), ""},
        {"MODE", "", afMODE, QString(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Tag + (": " + c.Value.toStdString()));
        TnewQSOEntry entry;
        // Buffers of an earlier record are written over.
        entry[c.Field] = QStringLiteral("earlier value of some length");
        Form->ClearEntry(entry);
        // The report gathers lines from one field after another, so it has to be emptied here, or
        // the shrink of an earlier case would show up in the next.
        Form->ShrinkReport.clear();
        QByteArray value = c.Value;
        EXPECT_TRUE(Form->StoreAdifField(TfrmAdifImport::AdifTagNumber(c.Tag), value, entry, c.Tag));
        EXPECT_EQ(entry[c.Field], c.Kept);
        // The field counts as a tag even when its value is empty, as the MODE case shows.
        EXPECT_EQ(entry.TagCount, 1);
        EXPECT_EQ(Form->ShrinkReport, QString::fromUtf8(c.Report));
    }
}

TEST_P(TAdifRecordTest, ABigFileShowsTheShareReadAndLeavesEveryIndexWhetherItGoesInOrFails)
{
    const std::string indexesBefore = QsoIndexes();
    // A guard against comparing two empty lists later: the text has a line for each index, and at
    // least ten are expected before the import starts.
    ASSERT_GE(std::count(indexesBefore.begin(), indexesBefore.end(), '\n'), 10);
    // More QSOs than the log holds, with the box off: on SQLite the indexes
    // are built after the rows.
    const QByteArray generated = GeneratedAdif(*dmUtils, 10000);
    const QString path = WriteAdif(QStringLiteral("big.adi"), generated);
    OpenWindow();
    auto *bar = W<QProgressBar>("pbImport");
    std::vector<int> seen;
    QTimer watch;
    // The share read, while the bar shows it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A maximum of 0 is Qt's way to show a bar that moves without a value. Those moments are
        // skipped, because their value says nothing about the share read.
        if (bar->maximum() > 0)
            seen.push_back(bar->value());
    });
    watch.start(0);
    // After the file is read, each step says what it does over a moving bar.
    QStringList steps;
    QObject::connect(W<QStatusBar>("sb"), &QStatusBar::messageChanged, [&](const QString &text) {
        steps << text + (bar->maximum() == 0 ? QStringLiteral(" (moving bar)") : QString());
    });
    TMessageDlgRecorder boxes;
    Import(path);
    watch.stop();
    // On SQLite the indexes are built inside the transaction, before it is
    // saved; MySQL keeps them without the box.
    QStringList expected = {QStringLiteral("Saving ... (moving bar)"), QStringLiteral("Done ...")};
    if (IsSqlite())
        expected.prepend(QStringLiteral("Recreating indexes ... (moving bar)"));
    EXPECT_EQ(steps.mid(steps.size() - expected.size()), expected) << steps.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(QsoCount(), 10000);
    EXPECT_EQ(Status(), QStringLiteral("Done ..."));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(bar->text(), QStringLiteral("100% of the file read"));
    // The share may stand still but must not go backwards. The next check wants at least one value
    // strictly between 0 and 100, as a bar that jumped from start to end would also be sorted.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 100; }));
    EXPECT_EQ(QsoIndexes(), indexesBefore);

    // A row the engine refuses at the end of such a file: nothing of the
    // file stays, the indexes do.
    Exec(QStringLiteral("DELETE FROM havrik_main"));
    RefuseCallRefused();
    Import(WriteAdif(QStringLiteral("big-refused.adi"),
                     generated + F("CALL", "REFUSED") + F("QSO_DATE", "20240101") + F("TIME_ON", "1200")
                         + F("FREQ", "7.01") + F("MODE", "CW") + "<EOR>\n"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("Import failed at QSO nr. 10001, nothing was imported.")))
        << boxes.Last().Text.toStdString();
    EXPECT_EQ(QsoCount(), 0);
    EXPECT_EQ(QsoIndexes(), indexesBefore);
}

TEST_P(TAdifRecordTest, ACancelFarIntoAFileKeepsTheErrorFileAndCountsOfTheRecordsBeforeIt)
{
    auto record = [](const QByteArray &call, const QByteArray &extra = {}) {
        return F("CALL", call) + F("QSO_DATE", "20240105") + F("TIME_ON", "1200") + F("FREQ", "7.01")
               + F("MODE", "CW") + extra + "<EOR>\n";
    };
    auto noCall = [](int i) { return F("QSO_DATE", "20240105") + F("QTH", "NC" + QByteArray::number(i) + "E") + "<EOR>\n"; };
    const QByteArray longName = QByteArray(60, 'x');
    // The name is the number between L and E and then sixty x. For record 7 that makes 63
    // characters, and the cut at 40 leaves "L7E" with 37 of them. The number shows which record an
    // error line belongs to.
    auto shrunk = [&](int i) { return F("NAME", "L" + QByteArray::number(i) + "E" + longName); };
    auto shrinkError = [&](int i) {
        const QByteArray value = "L" + QByteArray::number(i) + "E" + longName;
        return "Imported with shrink(s):\nNAME shrink to 40 chrs:" + value + " -> " + value.left(40) + "\n";
    };
    TMessageDlgRecorder boxes;
    Import(WriteAdif(QStringLiteral("first.adi"), "<EOH>" + record("DL1DUP")));
    // Besides the row to collide with, this makes sure that a clean import creates no error file,
    // so the body compared at the end comes from the second import alone.
    ASSERT_EQ(QsoCount(), 1);
    ASSERT_FALSE(QFile::exists(ErrorFile()));

    // Rejected and shrunk records before and after a duplicate the user
    // cancels at, many blocks of records into the file; a header value too
    // long for its field is no record's shrink.
    QByteArray file = F("NAME", QByteArray(60, 'h')) + "<EOH>\n";
    QByteArray expected;
    // The count starts at 1 for the QSO of the first import, which is still in the table. The
    // label counts the current run only, and is therefore compared with one less.
    int imported = 1, rejected = 0;
    // Record 700 is the duplicate. Records 701 and 702 are forced to be a rejected and a shrunk
    // one, so an importer that had already read ahead would give itself away in the error file or
    // the counts. Before 700, eight records are rejected and eight are shrunk, and only those go
    // into the expected text.
    for (int i = 0; i < 1500; ++i) {
        const bool before = i < 700;
        QByteArray r;
        if (i == 700) {
            r = record("DL1DUP");
        } else if (i % 97 == 5 || i == 701) {
            r = noCall(i);
            if (before) {
                expected += TrimAdifBytes(r) + "\r\nERROR: Wrong QSO call: \r\n\r\n";
                ++rejected;
            }
        } else if (i % 89 == 7 || i == 702) {
            r = record("OK" + QByteArray::number(i) + "S", shrunk(i));
            if (before) {
                expected += TrimAdifBytes(r) + "\r\nERROR: " + shrinkError(i) + "\r\n\r\n";
                ++imported;
            }
        } else {
            r = record("OK" + QByteArray::number(i) + "A");
            imported += before ? 1 : 0;
        }
        file += r;
    }
    // Cut off in a last record that would be rejected.
    file += F("QSO_DATE", "20240105");
    boxes.Answer({mrCancel});
    Import(WriteAdif(QStringLiteral("long.adi"), file));
    ASSERT_EQ(boxes.Calls().size(), 1u) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("It looks like this QSO is in the log.")));
    EXPECT_EQ(QsoCount(), imported);
    EXPECT_EQ(Text("lblCount"), QString::number(imported - 1));
    EXPECT_EQ(Text("lblErrors"), QString::number(rejected));
    EXPECT_EQ(Status(), QStringLiteral("Done ..."));
    const QByteArray errors = ErrorFileText();
    // Everything behind the header is compared as one piece, which checks order and completeness
    // together. The 7 skips "<EOH>" and its line end. The header itself holds a time stamp and so
    // cannot be compared literally.
    const qsizetype body = errors.indexOf("<EOH>\r\n");
    ASSERT_GE(body, 0) << errors.toStdString();
    EXPECT_EQ(errors.mid(body + 7).toStdString(), expected.toStdString());
}

HAVRIK_DATA_MODULE_ENGINES(TAdifRecordTest);

// Needs no database and no window, since both functions are static. Tag names are matched in any
// mix of upper and lower case, and 0 is the answer for a name the import does not take, the empty
// one included.
TEST(AdifImportTags, NumbersOfTheAcceptedTags)
{
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("eor"), afEOR);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("EOH"), afEOH);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("Call"), afCALL);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("TX_PWR"), afTX_PWR);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("APP_HAVRIK_COUNTY"), afAPP_HAVRIK_COUNTY);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber("MY_RIG"), 0);
    EXPECT_EQ(TfrmAdifImport::AdifTagNumber(""), 0);
    // The window's reader works without a window.
    QByteArray buffer = "<CALL:4>Q1AB junk <EOR>";
    QByteArray name, value;
    // Each call takes one field off the front of the buffer, along with any loose text up to the
    // next tag. Here " junk " is dropped and the buffer begins with <EOR>, ready for the next
    // call.
    EXPECT_TRUE(TfrmAdifImport::GetNextAdifTag(buffer, name, value));
    EXPECT_EQ(buffer, "<EOR>");
    // The report import and the UDP link read through it: a length too long
    // keeps the tag-like text of its value.
    buffer = "<QSLMSG:15>tnx <br> fb<CALL:4>Q1AB<EOR>";
    EXPECT_TRUE(TfrmAdifImport::GetNextAdifTag(buffer, name, value));
    EXPECT_EQ(value, "tnx <br> fb");
    EXPECT_EQ(buffer, "<CALL:4>Q1AB<EOR>");
}

} // namespace

namespace {

// A suite of its own, so that it can be instantiated for SQLite alone at the end.
class TAdifRoundTripTest : public TAdifImportTest
{
};

TEST_P(TAdifRoundTripTest, AHundredThousandQsosComeBackWholeWithFreshStatistics)
{
    // The rows are created in the database, exported, imported into a second, empty log and
    // compared. An error that export and import make in opposite ways would cancel out here; the
    // tests above, with literal files, cover the import by itself.
    constexpr int count = 100000;
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(Dm->MainCon, &t, count);
        t.Commit();
    }
    const QString columns =
        QStringLiteral("qsodate, time_on, time_off, callsign, band, mode, freq, name, qth, remarks, qsl_s, qsl_r");
    // The two logs are compared by position, so both must come out in the same order. Date and
    // time are used for sorting because they travel in the file.
    const QString select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM havrik_main ORDER BY qsodate, time_on");
    const QStringList source = Rows(select);
    ASSERT_EQ(source.size(), count);
    // The file, written by the program's ADIF export with the compared columns.
    const QString path = Home.filePath(QStringLiteral("roundtrip.adi"));
    ConfigIni->WriteBool(QStringLiteral("Export"), QStringLiteral("time_off"), true);
    ConfigIni->WriteBool(QStringLiteral("Export"), QStringLiteral("Remarks"), true);
    {
        TMessageDlgRecorder exportBoxes;
        TfrmExportProgress exporter;
        exporter.FileName = path;
        exporter.show();
        // The timer's handler is called directly, so the export has finished when the call returns
        // and its closing message can be checked at once. The block around it ends the exporter
        // and its recorder before the import sets up a recorder of its own.
        Quiet([&] { exporter.tmrExportTimer(); });
        ASSERT_EQ(exportBoxes.Calls().size(), 1u);
        ASSERT_EQ(exportBoxes.Last().Text, QStringLiteral("Export complete.\nFile: ") + path);
    }
    Quiet([&] {
        const QString file = Dm->CreateSqliteLog(QStringLiteral("Log 002"), 0);
        Dm->OpenLog(ReadSqliteLogNumber(file));
    });
    // Confirms that the new log is the one now open. Otherwise the import would run against the
    // source rows, and the comparison would prove nothing.
    ASSERT_EQ(QsoCount(), 0);
    TMessageDlgRecorder boxes;
    Import(path);
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_EQ(Text("lblErrors"), QStringLiteral("0"));
    // Statistics for every index of the QSO table, before the log is opened again.
    const QStringList stats = Rows(QStringLiteral("SELECT idx, stat FROM sqlite_stat1 WHERE tbl = 'havrik_main'"));
    EXPECT_FALSE(stats.isEmpty());
    for (const QString &s : stats)
        EXPECT_TRUE(s.section(QLatin1Char('|'), 1).startsWith(QStringLiteral("100000 "))) << s.toStdString();
    const QStringList imported = Rows(select);
    ASSERT_EQ(imported.size(), count);
    // Stops after five differences, so that a fault touching all rows does not print a hundred
    // thousand lines.
    int differ = 0;
    for (int i = 0; i < count && differ < 5; ++i) {
        if (imported[i] != source[i]) {
            ++differ;
            ADD_FAILURE() << "row " << i << ": " << imported[i].toStdString() << " != " << source[i].toStdString();
        }
    }
}

// Only SQLite, because the test creates a SQLite log and reads sqlite_stat1, a table other engines
// do not have.
INSTANTIATE_TEST_SUITE_P(Sqlite, TAdifRoundTripTest, ::testing::Values(cBackendSqlite));

} // namespace
