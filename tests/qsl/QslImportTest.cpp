/*
 * Runs whole LoTW and eQSL report imports against an open log and then checks the rule that pairs
 * a report record with a logged QSO on its own. A database test first sets up its QSOs, options,
 * batch hook and box answers, because RunJob is modal and comes back when the window has closed.
 * It then compares the window's result fields, the log rows, the recorded boxes and the error file
 * in the home directory. Job 3 takes a LoTW report and job 7 an eQSL one. The last test needs no
 * log: it builds records and candidates by hand and asks CandidateMatches directly.
 */
#include "tests/qsl/QslImportFixture.h"

#include "exchange/frmAdifImport.h"
#include "platform/HavrikError.h"

#include <QMetaObject>

namespace {

// Adds nothing to the fixture; it gives the parameterised tests a suite name that the
// instantiation further down can refer to.
class TQslReportTest : public TQslImportTest
{
};

// Four QSOs stand for four starting states: without details, with details of its own, already
// confirmed, and met by a record with an unusable grid.
TEST_P(TQslReportTest, LotwReportMarksMatchesFillsMissingDetailsAndListsOnlyNewOnes)
{
    // Logged two minutes after the report's 10:00, so the match has to come from the time window
    // and not from equal times.
    Qso(S("OK1AA"), S("2024-01-02"), S("10:02"), S("20M"), S("CW"));
    // The locator, state and county are already filled. The report's JO70, ZZ and Q must not
    // replace them, while the empty zone still takes 14.
    Qso(S("OK1BB"), S("2024-01-02"), S("11:00"), S("40M"), S("SSB"), S("loc,state,county"), S("'JN89AB','AB','C1'"));
    // Already confirmed, with an older date. The record for it may change neither the date nor the
    // zone, and must not list the QSO as new.
    Qso(S("OK1CC"), S("2024-01-03"), S("12:00"), S("20M"), S("FT8"), S("lotw_qslr,lotw_qslrdate"),
        S("'L','2020-01-01'"));
    // The report gives XX99zz for this QSO. Locator fields run from A to R, so the confirmation is
    // stored but loc stays empty.
    Qso(S("OK1DD"), S("2024-01-04"), S("13:00"), S("15M"), S("CW"));
    // The state holds a backslash and a quote: stored as they stand.
    const QByteArray report =
        LotwHeader()
        + LotwRecord("ok1aa", "20240102", "1000", "20m", "CW",
                     F("CQZ", "15") + F("ITUZ", "28") + F("IOTA", "EU-001") + F("GRIDSQUARE", "jo70aa")
                         + F("STATE", "X\\'Y") + F("CNTY", "Praha"))
        + LotwRecord("OK1AA", "20240102", "1001", "20M", "CW") // the same QSO once more
        + LotwRecord("OK1BB", "20240102", "1100", "40M", "SSB",
                     F("CQZ", "14") + F("GRIDSQUARE", "JO70") + F("STATE", "ZZ") + F("CNTY", "Q"))
        + LotwRecord("OK1CC", "20240103", "1200", "20M", "FT8", F("CQZ", "1"))
        + LotwRecord("OK1DD", "20240104", "1300", "15M", "CW", F("GRIDSQUARE", "XX99zz"));
    // No answers are scripted because no box is expected: each record finds its QSO and a refused
    // grid alone is not worth a message.
    TMessageDlgRecorder boxes;
    RunJob(3, WriteReport(report));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_EQ(Window->LotwError, QString());
    // Five records give three entries. The second OK1AA record repeats a QSO confirmed a moment
    // before, and OK1CC was confirmed before the run.
    EXPECT_EQ(Window->LotwNewQsos,
              QStringList({S("2024-01-02 OK1AA 20M CW"), S("2024-01-02 OK1BB 40M SSB"), S("2024-01-04 OK1DD 15M CW")}));
    // OK1AA shows the normalising: the call and band arrive in lower case and still match, and
    // jo70aa is stored as JO70aa. The state comes back with its backslash and quote intact, which
    // would fail if the value were pasted into the statement unescaped.
    EXPECT_EQ(Table(S("SELECT callsign,lotw_qslr,lotw_qslrdate,waz,itu,iota,loc,state,county FROM havrik_main "
                      "ORDER BY callsign")),
              "OK1AA|L|2024-01-05|15|28|EU-001|JO70aa|X\\'Y|Praha\n"
              "OK1BB|L|2024-01-05|14|0||JN89AB|AB|C1\n"
              "OK1CC|L|2020-01-01|0|0||||\n"
              "OK1DD|L|2024-01-05|0|0||||");
    // The counter follows the records read, not the QSOs changed, so the repeated and the already
    // confirmed record count too.
    EXPECT_EQ(Label("lblCount"), S("5"));
}

TEST_P(TQslReportTest, WithImportOffOnlyTheMarkAndDateChange)
{
    // Must be set before the job runs. It turns off the copying of details from the report, not
    // the confirmation itself.
    ConfigIni->WriteBool(S("LoTWImp"), S("Import"), false);
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW",
                                                    F("CQZ", "15") + F("GRIDSQUARE", "JO70AA") + F("STATE", "AB"))));
    // The QSO had no zone, locator or state, so the report's values would have been filled in with
    // the option on. Here waz keeps its 0 and the two texts stay empty.
    EXPECT_EQ(Table(S("SELECT lotw_qslr,lotw_qslrdate,waz,loc,state FROM havrik_main")), "L|2024-01-05|0||");
}

TEST_P(TQslReportTest, ThousandRecordsAreMatchedInTwoBatches)
{
    QStringList values;
    QByteArray report = LotwHeader();
    for (int i = 0; i < 1000; ++i) {
        // The running number makes each call unique (OK0AB to OK999AB), so each record has exactly
        // one QSO to meet and the final count cannot be reached by double matches.
        const QString call = S("OK%1AB").arg(i);
        values << S("('%1','2024-02-01','12:00','20M','CW',14.01)").arg(call);
        report += LotwRecord(call.toLatin1(), "20240201", "1200", "20M", "CW");
    }
    // One statement for all rows keeps the setup short on both engines.
    Exec(S("INSERT INTO havrik_main (callsign,qsodate,time_on,band,mode,freq) VALUES ") + values.join(u','));
    QStringList counts;
    // The hook is called from the import thread, but a label may be read only in the window's
    // thread. The blocking call hands the read over and waits, so the text is taken before the
    // batch starts. It works because the window's modal loop is running meanwhile; called from the
    // window's own thread it would deadlock.
    TQslImportThread::BeforeMatchBatch = [&](int) {
        QMetaObject::invokeMethod(Window.get(), [&] { counts << Label("lblCount"); }, Qt::BlockingQueuedConnection);
    };
    RunJob(3, WriteReport(report), false);
    // One entry per batch: nothing shown before the first, 500 before the second. With batches of
    // 500, a thousand records end exactly on a boundary, and a needless empty third batch would
    // add an entry here.
    EXPECT_EQ(counts, QStringList({QString(), S("500")}));
    EXPECT_EQ(Label("lblCount"), S("1000"));
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_TRUE(Window->LotwNewQsos.isEmpty()); // not asked for
    // The log itself is counted as well, since the label tells only how many records were handled.
    EXPECT_EQ(Rows(S("SELECT count(*) FROM havrik_main WHERE lotw_qslr = 'L'")).value(0), S("1000"));
}

TEST_P(TQslReportTest, UnmatchedLotwRecordGoesToAnImportableErrorFileAfterTheQuestion)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    // Answers the question about showing the file with No, so no viewer is started.
    TMessageDlgRecorder boxes({mrNo});
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")
                          + LotwRecord("OK9ZZ", "20240102", "1000", "20M", "CW", F("CQZ", "15"))));
    // A record without a QSO is a normal outcome: the job still counts as done.
    EXPECT_TRUE(Window->LotwDone);
    const QString errorFile = Dm->HomeDir + S("errors_LoTW.adi");
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, S("Question ...."));
    EXPECT_EQ(boxes.Last().Text, S("1 QSO(s) were not found in your log.\nQSO(s) are stored to ") + errorFile
                                     + S("\n\nDo you want to show the file?"));

    // An ADIF reader takes the explanation as one value, then the record.
    QByteArray text = HomeFile(S("errors_LoTW.adi"));
    // Text before the header end is free text to an ADIF reader. The search result must be above
    // zero, as the file opens with such text, and the five characters of the mark are then
    // skipped.
    const qsizetype eoh = text.indexOf("<EOH>");
    ASSERT_GT(eoh, 0) << text.toStdString();
    text = text.mid(eoh + 5);
    QByteArray name, value;
    QList<QByteArray> tags;
    // Each call takes one tag off the front of the text, so the loop moves forward by itself. It
    // stops at the first end of record, which leaves tags holding one record and its end mark.
    while (TfrmAdifImport::GetNextAdifTag(text, name, value)) {
        tags << name + "=" + value;
        if (name.toUpper() == "EOR")
            break;
    }
    const QByteArray dashes(48, '-');
    // The whole explanation is the value of one tag, so its line ends and dashes cannot be
    // mistaken for fields. Fields the record did not carry keep their line with nothing after the
    // colon.
    const QByteArray block = "\r\n" + dashes + "\r\nQSO NOT FOUND in log\r\n"
                             "Call:     OK9ZZ\r\nBand:     20M\r\nMode:     CW\r\nSubmode:  \r\n"
                             "QSO_date: 2024-01-02\r\nTime_on:  1000\r\nQSLR:     Y\r\nQSLRDate: 2024-01-05\r\n"
                             "CQZ:      15\r\nITUZ:     \r\nIOTA:     \r\nGrid:     \r\nState:    \r\nCounty:   \r\n"
                             + dashes + "\r\n";
    const QByteArray today = TodayAdif().toLatin1();
    // Asserted, not just expected, because the first nine entries are read by position below.
    ASSERT_GE(tags.size(), 9);
    // The reader drops the line ends around a value.
    EXPECT_EQ(tags[0], "APP_HAVRIK_ERROR=" + block.trimmed());
    // The order matters here: the sent marks and their notes for both services, then the contest
    // text, and after them the record's own fields, beginning with its first one,
    // APP_LoTW_OWNCALL.
    EXPECT_EQ(tags.mid(1, 8), (QList<QByteArray>{"LOTW_QSL_SENT=Y", "LOTW_QSLSDATE=" + today,
                                                 "APP_HAVRIK_NOTE=This line prevents reupload to LoTW",
                                                 "EQSL_QSL_SENT=Y", "EQSL_QSLSDATE=" + today,
                                                 "APP_HAVRIK_NOTE=This line prevents reupload to eQSL",
                                                 "CONTEST_ID=Qso_was_not_found_in_log!", "APP_LoTW_OWNCALL=OK1RR"}));
    EXPECT_TRUE(tags.contains("CALL=OK9ZZ"));
    // The record's end is written with the lower-case name it had in the report.
    EXPECT_EQ(tags.last(), "eor=");
}

TEST_P(TQslReportTest, EqslMarksByTheImportDayAndKeepsSwlAndQsoRecordsWithSwappedReports)
{
    // Fifty minutes after the reported 10:00. The eQSL window of one hour takes it; the five
    // minutes of LoTW would not.
    Qso(S("OK1AA"), S("2024-01-02"), S("10:50"), S("20M"), S("FT4"));
    // The report says MFSK with submode FT4 while the log holds plain FT4, so the match has to go
    // through the submode. There is no confirmation date in these records.
    auto record = [](const QByteArray &call, const QByteArray &extra) {
        return F("CALL", call) + F("QSO_DATE", "20240102") + F("TIME_ON", "1000") + F("BAND", "20M")
               + F("MODE", "MFSK") + F("SUBMODE", "FT4") + extra + "<EOR>\r\n";
    };
    // Three kinds of record: one with a QSO in the log, one from a listener and one from a station
    // that is not in the log. The last two must come out of the error file in different forms.
    const QByteArray report = "eQSL inbox\r\n<ADIF_VER:5>3.1.0<EOH>\r\n"
                              + record("OK1AA", F("RST_SENT", "-05") + F("RST_RCVD", "-10"))
                              + record("OK2SWL", F("APP_EQSL_SWL", "Y") + F("RST_SENT", "57") + F("RST_RCVD", "")
                                                    + F("QSLMSG", "tnx"))
                              + record("OK3QSO", F("RST_SENT", "-01") + F("RST_RCVD", "-02"));
    TMessageDlgRecorder boxes({mrNo});
    RunJob(7, WriteReport(report));
    EXPECT_TRUE(Window->EqslDone);
    EXPECT_EQ(Window->EqslNewQsos, QStringList{S("2024-01-02 OK1AA 20M FT4")});
    // The date is the day of the import, as the record brings none of its own.
    EXPECT_EQ(Table(S("SELECT eqsl_qsl_rcvd,eqsl_qslrdate FROM havrik_main")),
              ("E|" + QDate::currentDate().toString(S("yyyy-MM-dd"))).toStdString());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.startsWith(S("2 QSO(s) were not found in your log.")));

    const QByteArray errors = HomeFile(S("errors_eQSL.adi"));
    // A listener's 57 describes the log owner's signal, so it becomes RST_RCVD. The empty report
    // from the other side is replaced by SWL, and the QSLMSG text is kept as COMMENT.
    EXPECT_TRUE(errors.contains("\r\n<CONTEST_ID:25>SWL_was_not_found_in_log!\r\n"
                                "<CALL:6>OK2SWL<QSO_DATE:8>20240102<TIME_ON:4>1000<BAND:3>20M<MODE:4>MFSK"
                                "<SUBMODE:3>FT4<APP_EQSL_SWL:1>Y<RST_RCVD:2>57<RST_SENT:3>SWL<COMMENT:3>tnx<EOR>"))
        << errors.toStdString();
    // The other station sent -01 and received -02. Seen from this log that is received -01 and
    // sent -02, and the two notes tell the user so before the record is imported.
    EXPECT_TRUE(errors.contains("\r\n<CONTEST_ID:25>Qso_was_not_found_in_log!\r\n"
                                "<APP_HAVRIK_NOTE:61>RST sent/rcvd are swapped to be ready for import to your log!\r\n"
                                "<APP_HAVRIK_NOTE:43>You have to fix your RST_SENT after import!\r\n"
                                "<CALL:6>OK3QSO<QSO_DATE:8>20240102<TIME_ON:4>1000<BAND:3>20M<MODE:4>MFSK"
                                "<SUBMODE:3>FT4<RST_RCVD:3>-01<RST_SENT:3>-02<EOR>"))
        << errors.toStdString();
    // The eQSL entries have no LoTW lines in their explanation.
    EXPECT_FALSE(errors.contains("QSLR:"));
}

TEST_P(TQslReportTest, WithoutUnmatchedRecordsNothingIsAskedAndAnOlderErrorFileStays)
{
    // Left by an earlier run. It must survive, because the error file is written only when there
    // is something to put in it.
    WriteHomeFile(S("errors_LoTW.adi"), "older");
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    TMessageDlgRecorder boxes;
    // A closing mark after the last record is no record left out.
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW") + "<APP_LoTW_EOF>\n"));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(HomeFile(S("errors_LoTW.adi")), "older");
}

TEST_P(TQslReportTest, LinesAreReadWholeAroundTheHeaderAndRecordEnds)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    Qso(S("OK1BB"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    Qso(S("OK1CC"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    // No line end after the mark, so the caller decides which records share a line.
    auto one = [](const QByteArray &call) {
        return F("CALL", call) + F("QSO_DATE", "20240102") + F("TIME_ON", "1000") + F("BAND", "20M") + F("MODE", "CW")
               + F("QSLRDATE", "20240105") + F("APP_LOTW_X", "1") + "<EOR>";
    };
    // After "<EOH>" and after an "<EOR>" the rest of the line is not read;
    // a record without its end at the end of the file is not imported, and
    // the run says so.
    TMessageDlgRecorder boxes;
    // Thirteen bytes of CALL and twenty of QSO_DATE: the note must report 33 bytes.
    const QByteArray tail = F("CALL", "OK1CC") + F("QSO_DATE", "20240102");
    // The first OK1AA shares the line of the header end and the second follows the end of OK1BB on
    // one line, so both are passed over. OK1BB starts a line of its own and is read.
    RunJob(3, WriteReport("<EOH>" + one("OK1AA") + "\n" + one("OK1BB") + one("OK1AA") + "\n" + tail));
    EXPECT_TRUE(Window->LotwDone);
    // The single box is the note about the tail. The skipped OK1AA records do not count as
    // unmatched, so no question follows.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("LoTW import, 1 note(s):\n\n"
                                   "The report ends with %1 bytes that are no complete record (no <EOR>, CALL OK1CC): "
                                   "they were not imported.")
                                     .arg(tail.size()));
    EXPECT_EQ(Table(S("SELECT callsign,lotw_qslr FROM havrik_main ORDER BY callsign")), "OK1AA|\nOK1BB|L\nOK1CC|");
}

// Tag names and end marks in any letter case, a record over several lines
// with blanks around them; two QSOs of one call, date and band in one batch
// are each confirmed once, and a report record that repeats one of them
// changes nothing more.
TEST_P(TQslReportTest, RecordsOfOneCallDateAndBandFindTheirOwnQsos)
{
    // Same call, date and band three times, so only the time and mode can tell these QSOs apart.
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    Qso(S("OK1AA"), S("2024-01-02"), S("14:00"), S("20M"), S("SSB"));
    Qso(S("OK1AA"), S("2024-01-02"), S("18:00"), S("20M"), S("FT8"));
    auto one = [](const QByteArray &time, const QByteArray &mode, const QByteArray &end) {
        return F("call", "ok1aa") + "\r\n  " + F("Qso_Date", "20240102") + F("time_on", time) + "\r\n"
               + F("BAND", "20m") + F("mode", mode) + F("qslrdate", "20240105") + F("app_lotw_x", "1") + end;
    };
    TMessageDlgRecorder boxes({mrNo});
    // 14:01 SSB meets 14:00, and the two 10:00 CW records meet the same QSO. 12:00 CW is two hours
    // from either neighbour, far outside five minutes, and must not fall back to the QSO that
    // shares its mode.
    RunJob(3, WriteReport(LotwHeader() + one("1401", "SSB", "<Eor>\r\n") + one("1000", "CW", "<eOr>\n")
                          + one("1000", "CW", "<EOR>\n") + one("1200", "CW", "<eor>\n")));
    EXPECT_TRUE(Window->LotwDone);
    // The list follows the order of the report, where SSB comes first, and names the repeated CW
    // confirmation once.
    EXPECT_EQ(Window->LotwNewQsos, QStringList({S("2024-01-02 OK1AA 20M SSB"), S("2024-01-02 OK1AA 20M CW")}));
    EXPECT_EQ(Table(S("SELECT time_on,lotw_qslr,lotw_qslrdate FROM havrik_main ORDER BY time_on")),
              "10:00|L|2024-01-05\n14:00|L|2024-01-05\n18:00||~");
    // The record at 12:00 meets none of them: it is the one in the error file.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    const QByteArray errors = HomeFile(S("errors_LoTW.adi"));
    EXPECT_EQ(errors.count("QSO NOT FOUND in log"), 1) << errors.toStdString();
    // The field is copied with its name as the report spelled it, here in lower case.
    EXPECT_TRUE(errors.contains("<time_on:4>1200")) << errors.toStdString();
}

// One report record that holds no end: the records before it are taken and
// the run ends at once (each tag used to copy the rest of the record).
TEST_P(TQslReportTest, AMegabyteRecordWithoutItsEndEndsTheRunWithANote)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    Qso(S("OK1BB"), S("2024-01-02"), S("11:00"), S("20M"), S("CW"));
    // The call is given first so that the note can name the record the report broke off in.
    QByteArray tail = F("CALL", "K1BAD") + F("QSO_DATE", "20240102");
    // The loop adds whole fields until the tail reaches one megabyte. The comment value holds
    // angle brackets that look like tags, so a reader has to go by the stated length and not by
    // the next bracket.
    while (tail.size() < 1024 * 1024)
        tail += F("APP_LoTW_RXQSL", "2024-01-05 10:00:00") + F("COMMENT", "<br> 73 <tnx>");
    TMessageDlgRecorder boxes;
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")
                          + LotwRecord("OK1BB", "20240102", "1100", "20M", "CW") + tail));
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_EQ(Table(S("SELECT callsign,lotw_qslr FROM havrik_main ORDER BY callsign")), "OK1AA|L\nOK1BB|L");
    // The unfinished tail is not counted as a record.
    EXPECT_EQ(Label("lblCount"), S("2"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, S("Warning ..."));
    EXPECT_TRUE(boxes.Last().Text.endsWith(
        S("\nThe report ends with %1 bytes that are no complete record (no <EOR>, CALL K1BAD): they were not "
          "imported.")
            .arg(tail.size())))
        << boxes.Last().Text.toStdString();
}

// A strict MariaDB refuses a whole statement for one value longer than its
// column (or a date or number that is none), and each batch is one
// transaction: such values are cut by the ADIF import's shrink rule or
// left out, the run tells which, and every other confirmation is kept.
TEST_P(TQslReportTest, ValuesThatDoNotFitTheLogAreCutOrLeftOutAndTold)
{
    // The test proves something on MariaDB only if the server is strict; otherwise it would
    // shorten values silently by itself. SQLite has no such mode to ask for.
    if (!IsSqlite()) {
        const QString mode = Rows(S("SELECT @@GLOBAL.sql_mode")).value(0);
        ASSERT_TRUE(mode.contains(S("STRICT_TRANS_TABLES"))) << mode.toStdString();
    }
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    Qso(S("OK1BB"), S("2024-01-02"), S("11:00"), S("20M"), S("CW"));
    Qso(S("OK1CC"), S("2024-01-02"), S("12:00"), S("20M"), S("CW"));
    const QByteArray county = "MA,A COUNTY NAME FAR LONGER THAN ITS COLUMN";
    // LotwRecord already writes a good QSLRDATE and the extra fields of OK1AA add a second,
    // impossible one. The later value counts, so the confirmation date of this QSO is the bad one.
    const QByteArray report =
        LotwHeader()
        + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW",
                     F("STATE", "NSW-X") + F("CNTY", county) + F("IOTA", "EU-0012") + F("CQZ", "15x")
                         + F("ITUZ", "280") + F("QSLRDATE", "20241345"))
        // Characters, not bytes: four letters of five are kept.
        + LotwRecord("OK1BB", "20240102", "1100", "20M", "CW", F("STATE", "ČSÚŘÍ") + F("CQZ", " 7"))
        // A date that is none in the match keys does not fail the batch.
        + LotwRecord("OK1ZZ", "20241399", "1100", "20M", "CW")
        + LotwRecord("OK1CC", "20240102", "1200", "20M", "CW", F("STATE", "MA") + F("CNTY", "MA,ESSEX"));
    // Answers are used in the order of the boxes: OK for the notes, then No for the question about
    // the unmatched OK1ZZ.
    TMessageDlgRecorder boxes({mrOK, mrNo});
    RunJob(3, WriteReport(report));
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_EQ(Window->LotwError, QString());
    // A number that only starts well (15x) is not written and waz stays 0, while a blank before a
    // number is accepted, so " 7" gives 7. OK1AA is confirmed even without a usable date. OK1CC
    // comes after the bad records and shows that its batch was not lost.
    EXPECT_EQ(Table(S("SELECT callsign,lotw_qslr,lotw_qslrdate,waz,itu,iota,state,county FROM havrik_main "
                      "ORDER BY callsign")),
              "OK1AA|L|~|0|28|EU-001|NSW-|MA,A COUNTY NAME FAR LONGER TH\n"
              "OK1BB|L|2024-01-05|7|0||ČSÚŘ|\n"
              "OK1CC|L|2024-01-05|0|0||MA|MA,ESSEX");
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].Caption, S("Warning ..."));
    // Six notes for OK1AA and one for OK1BB, each naming the QSO, the field and the outcome. OK1ZZ
    // has no note: its impossible QSO date just finds no match.
    EXPECT_EQ(boxes.Calls()[0].Text,
              S("LoTW import, 7 note(s):\n\n"
                "OK1AA 2024-01-02 20M: QSLRDATE is no date: 2024-13-45 (left empty)\n"
                "OK1AA 2024-01-02 20M: CQZ is no number: 15x (not written)\n"
                "OK1AA 2024-01-02 20M: ITUZ shrink to 2 chrs:280 -> 28\n"
                "OK1AA 2024-01-02 20M: IOTA shrink to 6 chrs:EU-0012 -> EU-001\n"
                "OK1AA 2024-01-02 20M: STATE shrink to 4 chrs:NSW-X -> NSW-\n"
                "OK1AA 2024-01-02 20M: CNTY shrink to 30 chrs:MA,A COUNTY NAME FAR LONGER THAN ITS COLUMN -> "
                "MA,A COUNTY NAME FAR LONGER TH\n"
                "OK1BB 2024-01-02 20M: STATE shrink to 4 chrs:ČSÚŘÍ -> ČSÚŘ"));
    EXPECT_TRUE(boxes.Calls()[1].Text.startsWith(S("1 QSO(s) were not found in your log.")));
}

TEST_P(TQslReportTest, ReportWithoutHeaderImportsNothing)
{
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    // The record would match the logged QSO. That it changes nothing is due to the missing header
    // end alone.
    const QString file = WriteReport("Username/password incorrect\n" + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW"));
    {
        // The block ends this recorder before the next run, so the boxes of the two jobs are
        // counted apart.
        TMessageDlgRecorder boxes({mrNo});
        RunJob(3, file);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, S("Error ..."));
        EXPECT_EQ(boxes.Last().Text, S("Something is wrong because LoTW server returned invalid adif file header.\n"
                                       "Your LoTW username/password could be wrong or LoTW server is down.\n\n"
                                       "Do you want to show the file?"));
        EXPECT_FALSE(Window->LotwDone);
    }
    TMessageDlgRecorder boxes;
    // The same file as an eQSL report: the failure is handed back in EqslError, with no question
    // and no box.
    RunJob(7, file);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(Window->EqslDone);
    EXPECT_EQ(Window->EqslError, S("Invalid adif file header - the downloaded file does not look like an eQSL report."));
    // Neither job may have touched the QSO.
    EXPECT_EQ(Table(S("SELECT lotw_qslr,eqsl_qsl_rcvd FROM havrik_main")), "|");

    // A missing file is told apart from a bad header, and the error names the full path.
    RunJob(3, Dm->HomeDir + S("missing.adi"));
    EXPECT_FALSE(Window->LotwDone);
    EXPECT_EQ(Window->LotwError, S("File does not exist: ") + Dm->HomeDir + S("missing.adi"));
}

// The journal must not send confirmations to the online logs when the
// option says so; the triggers are back afterwards, also after a failure.
TEST_P(TQslReportTest, IgnoredConfirmationsAreNotJournaledAndTheTriggersComeBack)
{
    ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreLoTWeQSL"), true);
    // Must come after the ZoUp option is set and before the QSO is added, so that the triggers are
    // in place when the log changes.
    Quiet([] { dmLogUpload->EnableOnlineLogSupport(true); });
    Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    const QString journal = S("SELECT cmd FROM log_changes ORDER BY id");
    // Taken after the insert, so a journal entry for the new QSO is already part of the
    // comparison.
    const QStringList before = Rows(journal);
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")));
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_EQ(Rows(journal), before);
    // An unchanged journal could also mean that the triggers are gone for good, so their return is
    // checked separately.
    Quiet([&] { EXPECT_TRUE(Dm->OnlineLogTriggersExist()); });
    // Without the option the confirmation is a change like any other.
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreLoTWeQSL"), false);
    // Takes the mark away so that the same report confirms the QSO again; otherwise the second run
    // would have nothing to change.
    Exec(S("UPDATE havrik_main SET lotw_qslr = ''"));
    // Read again here, because the clearing statement is itself a change to the log and must not
    // be counted as the import's.
    const QStringList edited = Rows(journal);
    RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")));
    // One confirmation makes exactly one entry, even though mark and date are both set.
    EXPECT_EQ(Rows(journal).size(), edited.size() + 1);
}

// A failure half-way keeps the batches already committed, loses only the
// open one, says why, and the window still closes.
TEST_P(TQslReportTest, AFailureInTheSecondBatchKeepsTheFirst)
{
    ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreLoTWeQSL"), true);
    Quiet([] { dmLogUpload->EnableOnlineLogSupport(true); });
    QStringList values;
    QByteArray report = LotwHeader();
    // Six hundred records make one full batch of 500 and an open one of 100.
    for (int i = 0; i < 600; ++i) {
        const QString call = S("OK%1AB").arg(i);
        values << S("('%1','2024-02-01','12:00','20M','CW',14.01)").arg(call);
        report += LotwRecord(call.toLatin1(), "20240201", "1200", "20M", "CW");
    }
    Exec(S("INSERT INTO havrik_main (callsign,qsodate,time_on,band,mode,freq) VALUES ") + values.join(u','));
    // Batches are counted from 1. The hook throws at the start of the second, when the first is
    // already committed.
    TQslImportThread::BeforeMatchBatch = [](int batch) {
        if (batch == 2)
            throw EHavrikError(S("disk full"));
    };
    RunJob(3, WriteReport(report));
    EXPECT_FALSE(Window->LotwDone);
    // The text of the exception thrown in the import thread reaches the window unchanged.
    EXPECT_EQ(Window->LotwError, S("disk full"));
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Rows(S("SELECT count(*) FROM havrik_main WHERE lotw_qslr = 'L'")).value(0), S("500"));
    // The triggers were switched off for the import and must come back on the failure path too, or
    // later edits would not reach the journal.
    Quiet([&] { EXPECT_TRUE(Dm->OnlineLogTriggersExist()); });
}

// TEST_P bodies run only through an instantiation. The match rule below is a plain TEST, as it
// does not depend on an engine.
HAVRIK_DATA_MODULE_ENGINES(TQslReportTest);

// ------------------------------------------------------------------ the match rule

struct TMatchCase
{
    // Printed when a case fails, since the loop would otherwise not tell which one.
    const char *name;
    // Chooses whose time window is used: true for LoTW, false for eQSL.
    bool lotw;
    // Without a colon, as in a report, with or without seconds.
    const char *reportTime;
    // Expected as HH:MM; some cases break this form on purpose.
    const char *logTime;
    const char *logMode;
    bool matches;
};

TEST(QslMatchRule, TimeWindowsModesAndShortTimes)
{
    // LoTW allows five minutes either way and eQSL sixty, both ends included, and the window is
    // cut at the day's limits. So LoTW 00:03 gives 00:00 to 00:08, and eQSL 23:15 gives 22:15 to
    // 23:59. The date must be equal, so a window reaching into the next day would be of no use.
    // Each limit is tested with the last time inside and the first outside.
    const TMatchCase cases[] = {
        {"LoTW 00:03 from 00:00", true, "0003", "00:00", "FT4", true},
        {"LoTW 00:03 to 00:08", true, "000300", "00:08", "FT4", true},
        {"LoTW 00:03 not 00:09", true, "0003", "00:09", "FT4", false},
        {"LoTW 23:58 from 23:53", true, "2358", "23:53", "FT4", true},
        {"LoTW 23:58 not 23:52", true, "2358", "23:52", "FT4", false},
        {"LoTW 23:58 to 23:59", true, "2358", "23:59", "FT4", true},
        {"LoTW 00:30 from 00:25", true, "0030", "00:25", "FT4", true},
        {"LoTW 00:30 not 00:24", true, "0030", "00:24", "FT4", false},
        {"LoTW 00:30 to 00:35", true, "0030", "00:35", "FT4", true},
        {"LoTW 00:30 not 00:36", true, "0030", "00:36", "FT4", false},
        {"eQSL 00:30 from 00:00", false, "0030", "00:00", "FT4", true},
        {"eQSL 00:30 to 01:30", false, "0030", "01:30", "FT4", true},
        {"eQSL 00:30 not 01:31", false, "0030", "01:31", "FT4", false},
        {"eQSL 23:15 from 22:15", false, "2315", "22:15", "FT4", true},
        {"eQSL 23:15 not 22:14", false, "2315", "22:14", "FT4", false},
        {"eQSL 23:15 to 23:59", false, "2315", "23:59", "FT4", true},
        {"eQSL 12:00 not 13:01", false, "1200", "13:01", "FT4", false},
        {"log time of four characters", true, "1200", "1200", "FT4", false},
        {"log hour no number", true, "0003", "xx:03", "FT4", false},
        {"log mode is the ADIF mode", true, "1200", "12:00", "MFSK", true},
        {"log mode is the submode", true, "1200", "12:00", "FT4", true},
        {"log mode is the internal mode", true, "1200", "12:00", "INT", true},
        {"log mode is another", true, "1200", "12:00", "FT8", false},
    };
    // The threads are never started; the objects serve just to call SetTimeWindow, which differs
    // between the two services.
    TLoTWImportThread lotw(nullptr);
    TeQSLImportThread eqsl(nullptr);
    for (const TMatchCase &c : cases) {
        // A new record for each case, so no window is carried over from the one before. Its three
        // modes differ, so the mode cases can show that each of them is accepted.
        TQslRec rec;
        rec.Call = S("OK1AA");
        rec.QsoDate = S("2024-01-02");
        rec.Band = S("20M");
        rec.Mode = S("INT");
        rec.AdifMode = S("MFSK");
        rec.AdifSubmode = S("FT4");
        rec.TimeOn = QString::fromLatin1(c.reportTime);
        // The window must be set after TimeOn, from which it is worked out, and before the record
        // is compared.
        if (c.lotw)
            lotw.SetTimeWindow(rec);
        else
            eqsl.SetTimeWindow(rec);
        TQslCand cand{S("OK1AA"), S("2024-01-02"), S("20M"), QString::fromLatin1(c.logTime),
                      QString::fromLatin1(c.logMode), QString(), QString(), QString(), QString(), S("1")};
        EXPECT_EQ(CandidateMatches(cand, rec), c.matches) << c.name;
        // Callsign, date and band compare exactly.
        cand.Band = S("20m");
        // Letter case counts at this point. Reports with 20m still match in the tests above
        // because the import brings the band to upper case first.
        EXPECT_FALSE(CandidateMatches(cand, rec)) << c.name;
    }
}

} // namespace
