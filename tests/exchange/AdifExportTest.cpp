// The ADIF writer and the ADIF export job on both engines: the header, the
// short QSO record, the record of the log export with its mappings, the
// source and order of the QSOs, and what a failed export leaves behind.
#include "tests/exchange/AdifExportFixture.h"

#include "core/Version.h"

#include "exchange/AdifWriter.h"
#include "logging/frmAbout.h"
#include "tests/support/SmallFileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

namespace {

// The header lines written out in full. The timestamp 20251130 080706 is the fixture's fixed
// clock, so it holds only while TdmUtils::NowUtc is replaced. The version text stands in two
// lines, and the 9 of PROGRAMVERSION counts its characters, so a new version text means changing
// both lines and perhaps that length.
QStringList ExpectedHeader()
{
    return {QString(),
            QStringLiteral("ADIF export from HAVRIK version 3.4.0_Win"),
            QStringLiteral("(C) 2025 by the HAVRIK developers"),
            QString(),
            QString(), // no web address of ours yet
            QStringLiteral("<ADIF_VER:5>3.1.0"),
            QStringLiteral("<CREATED_TIMESTAMP:15>20251130 080706"),
            QStringLiteral("<PROGRAMID:6>HAVRIK"),
            QStringLiteral("<PROGRAMVERSION:9>3.4.0_Win"),
            QString()};
}

using TAdifWriterTest = TAdifExportTest;

TEST_P(TAdifWriterTest, HeaderIsTheTenLinesAndTheExportFormEndsWithEoh)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteAdifHeader(out);
    // join puts a line end only between the lines, so the one for the tenth, empty line is added
    // by hand; the header thus closes with a blank line.
    EXPECT_EQ(QString::fromUtf8(out.data()), ExpectedHeader().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    // The export form differs from the plain one in two places: a further blank line at index 5,
    // just before ADIF_VER, and <EOH> in place of the closing blank line. That makes eleven lines,
    // and the readers of exported files find the first record by that <EOH>.
    QStringList exported = ExpectedHeader();
    exported.insert(5, QString());
    exported.last() = QStringLiteral("<EOH>");
    EXPECT_EQ(AdifHeaderLines(true), exported);

    // Without a web address of ours the About window shows none either.
    TfrmAbout about;
    auto *link = about.findChild<QLabel *>(QStringLiteral("lblLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().isEmpty());
    // The dialog is never shown here, so isVisible would be false for any label; isHidden is true
    // only when the label itself was hidden.
    EXPECT_TRUE(link->isHidden());
}

TEST_P(TAdifWriterTest, RecordHasEightFieldsOrNineWithSubmodeAndSatelliteFieldsOnlyWhenSetAndNoEmptyField)
{
    // The line feed in the call must vanish before the length is counted, which gives CALL:5. No
    // rst_s is set, so this record has eight fields although it carries a SUBMODE.
    AddQso({{QStringLiteral("callsign"), QStringLiteral("OK1AB\n")}, {QStringLiteral("mode"), QStringLiteral("FT4")},
            {QStringLiteral("freq"), QStringLiteral("14.074")}, {QStringLiteral("rst_r"), QStringLiteral("-10")}});
    // The later date puts this QSO second. Its call has four characters but five bytes in UTF-8,
    // as Ö takes two, so the expected tag is CALL:5: lengths count bytes.
    AddQso({{QStringLiteral("qsodate"), QStringLiteral("2025-01-06")}, {QStringLiteral("callsign"), QStringLiteral("ÖH2X")},
            {QStringLiteral("rst_s"), QStringLiteral("599")}, {QStringLiteral("rst_r"), QStringLiteral("579")},
            {QStringLiteral("band"), QStringLiteral("2M")}, {QStringLiteral("freq"), QStringLiteral("145.9")},
            {QStringLiteral("prop_mode"), QStringLiteral("SAT")}, {QStringLiteral("satellite"), QStringLiteral("AO-7")},
            {QStringLiteral("rxfreq"), QStringLiteral("435.1")}});
    QStringList records;
    TSQLQuery *qsos = dmSqlImpExp->OpenExportQsos(true);
    // A new buffer for each QSO keeps the records apart, since WriteAdifRecord writes no <EOR>
    // that could separate them.
    for (; !qsos->Eof(); qsos->Next()) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        WriteAdifRecord(out, qsos);
        records << QString::fromUtf8(out.data());
    }
    dmSqlImpExp->CloseList();
    ASSERT_EQ(records.size(), 2);
    // The short record puts each field on its own line and leaves the band as stored, 20M; the log
    // export writes 20m and runs the fields together.
    EXPECT_EQ(records[0], QStringLiteral("<QSO_DATE:8>20250105\r\n<TIME_ON:4>1345\r\n<CALL:5>OK1AB\r\n<MODE:4>MFSK\r\n"
                                         "<SUBMODE:3>FT4\r\n<BAND:3>20M\r\n<FREQ:6>14.074\r\n<RST_RCVD:3>-10\r\n"));
    EXPECT_EQ(records[1], QStringLiteral("<QSO_DATE:8>20250106\r\n<TIME_ON:4>1345\r\n<CALL:5>ÖH2X\r\n<MODE:2>CW\r\n"
                                         "<BAND:2>2M\r\n<FREQ:5>145.9\r\n<RST_SENT:3>599\r\n<RST_RCVD:3>579\r\n"
                                         "<PROP_MODE:3>SAT\r\n<SAT_NAME:4>AO-7\r\n<FREQ_RX:5>435.1\r\n"));
}

TEST_P(TAdifExportTest, FreshSettingsWriteTheDefaultFieldsInOrderWithLineEndPast200Bytes)
{
    // The remark is set only to show that it stays out: Remarks is not among the columns a fresh
    // setting exports.
    AddQso({{QStringLiteral("mode"), QStringLiteral("FT4")}, {QStringLiteral("freq"), QStringLiteral("14.074")},
            {QStringLiteral("rst_s"), QStringLiteral("599")}, {QStringLiteral("rst_r"), QStringLiteral("579")},
            {QStringLiteral("name"), QStringLiteral("Hans")}, {QStringLiteral("qth"), QStringLiteral("Berlin")},
            {QStringLiteral("qsl_s"), QStringLiteral("B")}, {QStringLiteral("qsl_r"), QStringLiteral("Q")},
            {QStringLiteral("qsl_via"), QStringLiteral("DL9ZZ")}, {QStringLiteral("loc"), QStringLiteral("JO62QM")},
            {QStringLiteral("remarks"), QStringLiteral("not exported")}});
    // The line end follows from the byte count: the fields up to QSL_SENT make 193 bytes, which is
    // not past 200, and QSL_RCVD takes the line to 206, so it ends there. The stored QSL codes B
    // and Q both become Y in the standard fields and are kept as they are in the APP_HAVRIK ones.
    // A line end also comes before <EOR>, however short the last line is.
    EXPECT_EQ(ExportRecords(),
              QStringLiteral("<QSO_DATE:8>20250105<TIME_ON:4>1345<STATION_CALLSIGN:5>XX9XX<CALL:6>DL1ABC<MODE:4>MFSK"
                             "<SUBMODE:3>FT4<FREQ:6>14.074<BAND:3>20m<RST_SENT:3>599<RST_RCVD:3>579<NAME:4>Hans"
                             "<QTH:6>Berlin<QSL_SENT:1>Y<QSL_RCVD:1>Y\r\n<QSL_VIA:5>DL9ZZ<APP_HAVRIK_QSLS:1>B"
                             "<APP_HAVRIK_QSLR:1>Q\r\n<EOR>\r\n"));
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Export complete.\nFile: ") + Target());
}

// Runs one export per table row, each with a single QSO and its own settings, and looks for one
// text that must be in the record and one that must not.
TEST_P(TAdifExportTest, FieldMappings)
{
    // The profile and the note are put in once and serve all cases, because the loop empties only
    // havrik_main. The note belongs to DL1ABC, the call AddQso gives by default; without its outer
    // blanks it is 14 bytes long.
    Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) "
                        "VALUES (3, 'JO70FD', 'Praha', 'IC-7300', 'home', 1)"));
    Exec(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('DL1ABC', ' QSL via bureau ')"));
    struct TCase
    {
        const char *What;
        // Columns laid over AddQso's default QSO.
        QMap<QString, QString> Columns;
        // Export settings switched on or off on top of the defaults.
        std::vector<std::pair<const char *, bool>> Keys;
        // Text the record must hold. A leading line end means that the field must also start a new
        // line. Cases that only check for an absence give <EOR> here, which ends every record.
        QString Present;
        QString Absent;
    };
    // Stands for "nothing to check" in Absent: a control character that no case puts in a record.
    // An empty string would not do, as every text contains it.
    const QString none = QStringLiteral("\x01");
    // Several rows pin down values that are dropped rather than written wrongly: the malformed
    // date 2025-4-2x, the time 25:00, the locator XX and an RX frequency of 0. Reports are cut at
    // the first blank inside them, so " 599 TNX" gives 599 and "57 9" gives 57. The profile field
    // joins number, locator, QTH and rig, each followed by a bar, 23 bytes in all, and leaves out
    // the profile's remark.
    const TCase cases[] = {
        {"QSL sent SB", {{"qsl_s", "SB"}}, {}, "<QSL_SENT:1>R", none},
        {"QSL sent N", {{"qsl_s", "N"}}, {}, "<QSL_SENT:1>I", none},
        {"QSL sent B", {{"qsl_s", "B"}}, {}, "<QSL_SENT:1>Y<", none},
        {"QSL sent empty", {}, {}, "<QSL_SENT:1>N<QSL_RCVD:1>N", "APP_HAVRIK_QSL"},
        {"QSL received", {{"qsl_r", "Q"}}, {}, "<QSL_RCVD:1>Y", none},
        {"LoTW received", {{"lotw_qslr", "L"}, {"lotw_qslrdate", "2025-02-03"}}, {{"LQSLR", true}, {"LQSLRDate", true}},
         "<LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20250203", none},
        {"LoTW not received", {{"lotw_qslr", "R"}}, {{"LQSLR", true}}, "<EOR>", "LOTW_QSL_RCVD"},
        {"LoTW sent", {{"lotw_qsls", "Y"}, {"lotw_qslsdate", "2025-02-01"}}, {{"LQSLS", true}, {"LQSLSDate", true}},
         "<LOTW_QSL_SENT:1>Y<LOTW_QSLSDATE:8>20250201", none},
        {"eQSL", {{"eqsl_qsl_sent", "Y"}, {"eqsl_qsl_rcvd", "E"}, {"eqsl_qslrdate", "2025-03-04"}},
         {{"eQSLS", true}, {"eQSLR", true}, {"eQSLRDate", true}},
         "<EQSL_QSL_SENT:1>Y<EQSL_QSL_RCVD:1>Y<EQSL_QSLRDATE:8>20250304", none},
        {"eQSL not received", {{"eqsl_qsl_rcvd", "R"}}, {{"eQSLR", true}}, "<EOR>", "EQSL_QSL_RCVD"},
        {"paper QSL dates", {{"qsls_date", "2025-04-01"}, {"qslr_date", "2025-4-2x"}}, {{"QSLSDate", true}, {"QSLRDate", true}},
         "<QSLSDATE:8>20250401", "QSLRDATE"},
        {"operator is the station", {{"operator", "XX9XX"}}, {{"Operator", true}}, "<EOR>", "<OPERATOR"},
        {"other operator", {{"operator", "OK1XYZ"}}, {{"Operator", true}}, "<OPERATOR:6>OK1XYZ", none},
        {"name with accents", {{"name", "Jiří"}}, {}, "<NAME:6>Jiří", "_INTL"},
        {"profile number", {{"profile", "3"}}, {{"Profile", true}}, "\r\n<APP_HAVRIK_PROFILE:23>3|JO70FD|Praha|IC-7300|",
         none},
        {"profile without row", {{"profile", "7"}}, {{"Profile", true}}, "<EOR>", "APP_HAVRIK_PROFILE"},
        {"no profile", {{"profile", "0"}}, {{"Profile", true}}, "<EOR>", "APP_HAVRIK_PROFILE"},
        {"no profile -1", {{"profile", "-1"}}, {{"Profile", true}}, "<EOR>", "APP_HAVRIK_PROFILE"},
        {"continent of two", {{"cont", "EU"}}, {{"Continent", true}}, "<CONT:2>EU", none},
        {"continent of three", {{"cont", "ANT"}}, {{"Continent", true}}, "<CONT:3>ANT", none},
        {"RX band as the table names it", {{"rxfreq", "435.8"}}, {{"RxFreq", true}}, "<FREQ_RX:5>435.8<BAND_RX:4>70CM",
         none},
        {"RX frequency 0", {{"rxfreq", "0"}}, {{"RxFreq", true}}, "<EOR>", "FREQ_RX"},
        {"satellite mode", {{"freq", "145.9"}, {"rxfreq", "435.8"}, {"prop_mode", "SAT"}, {"satellite", "AO-7"}},
         {{"Prop", true}, {"SatName", true}, {"SatMode", true}},
         "<PROP_MODE:3>SAT<SAT_NAME:4>AO-7<SAT_MODE:2>VU", none},
        {"locators", {{"loc", "jo70fd"}, {"my_loc", "XX"}}, {{"Locator", true}, {"MyLoc", true}}, "<GRIDSQUARE:6>JO70fd",
         "MY_GRIDSQUARE"},
        {"distance", {{"loc", "JO70FD"}, {"my_loc", "JN79"}}, {{"Distance", true}}, "<DISTANCE:", none},
        {"power", {{"pwr", "100 W"}}, {{"Power", true}}, "<TX_PWR:3>100", none},
        {"reports", {{"rst_s", " 599 TNX"}, {"rst_r", "57 9"}}, {}, "<RST_SENT:3>599<RST_RCVD:2>57<", none},
        {"time off", {{"time_off", "13:50"}}, {{"time_off", true}}, "<TIME_ON:4>1345<TIME_OFF:4>1350", none},
        {"invalid time off", {{"time_off", "25:00"}}, {{"time_off", true}}, "<EOR>", "TIME_OFF"},
        {"comment and note trimmed", {{"remarks", "  nice  "}}, {{"Remarks", true}, {"Note", true}},
         "<COMMENT:4>nice<NOTES:14>QSL via bureau", none},
        {"DXCC", {}, {{"DXCC", true}}, "<APP_HAVRIK_DXCC:2>DL<DXCC:3>230", none},
        {"zones, state, county", {{"itu", "28"}, {"waz", "14"}, {"state", "BY"}, {"county", "Bavaria"}},
         {{"ITU", true}, {"WAZ", true}, {"State", true}, {"County", true}},
         "<ITUZ:2>28<CQZ:2>14<STATE:2>BY<CNTY:7>Bavaria", none},
        {"contest", {{"contestname", "CQ-WW-CW"}, {"stx", "12"}, {"srx", "34"}, {"stx_string", "A"}, {"srx_string", "B"}},
         {{"Contestname", true}, {"ContestNr", true}, {"ContestMsg", true}},
         "<CONTEST_ID:8>CQ-WW-CW<STX:2>12<SRX:2>34<STX_STRING:1>A<SRX_STRING:1>B", none},
        {"DOK, IOTA, award", {{"dok", "B01"}, {"iota", "EU-005"}, {"award", "WAB"}},
         {{"DarcDok", true}, {"IOTA", true}, {"Award", true}}, "<IOTA:6>EU-005", none},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Both the QSO and the settings of the case before must go; a key left on would add its
        // fields to the following records.
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        ConfigIni->EraseSection(QLatin1String(cExportSection));
        QMap<QString, QString> columns;
        for (auto it = c.Columns.begin(); it != c.Columns.end(); ++it)
            columns[it.key()] = it.value();
        AddQso(columns);
        for (const auto &[key, on] : c.Keys)
            ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(key), on);
        const QString record = ExportRecords();
        // Fields side by side whatever the line they fell on.
        QString joined = record;
        // Where a line breaks depends on the length of all fields before it, so breaks in front of
        // a tag are taken out. The lookahead leaves the tag itself in place.
        joined.replace(QRegularExpression(QStringLiteral("\r\n(?=<[A-Z])")), QString());
        // A text that starts with a line end can only be found in the untouched record, since the
        // joined one has lost those breaks.
        EXPECT_TRUE(c.Present.startsWith(QLatin1String("\r\n")) ? record.contains(c.Present) : joined.contains(c.Present))
            << record.toStdString();
        EXPECT_FALSE(joined.contains(c.Absent)) << joined.toStdString();
    }
}

TEST_P(TAdifExportTest, EveryLineEndsAfterTheFieldThatTakesItPast200Bytes)
{
    AllColumns();
    AddQso({{QStringLiteral("remarks"), QString(150, QLatin1Char('r'))}, {QStringLiteral("name"), QStringLiteral("Hans")},
            {QStringLiteral("qth"), QString(50, QLatin1Char('q'))}, {QStringLiteral("loc"), QStringLiteral("JO62QM")},
            {QStringLiteral("my_loc"), QStringLiteral("JN79XA")}, {QStringLiteral("cont"), QStringLiteral("EU")},
            {QStringLiteral("award"), QString(40, QLatin1Char('a'))}});
    const QString record = ExportRecords();
    QStringList lines = record.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    // The record ends in <EOR> and a line end, so the split leaves an empty string last. The two
    // takeLast calls must stay in this order; what remains are the lines of fields.
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.takeLast(), QStringLiteral("<EOR>"));
    // The record's last line may be short; every other one passed 200
    // bytes only with its last field.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Measured in bytes, as the writer counts. The offset of the last tag is the length the
        // line had before its last field: in a line of 206 bytes whose last tag is at 193, the
        // limit was passed by that field alone. None of the values set above holds a "<" that
        // could be mistaken for a tag.
        const QByteArray line = lines[i].toUtf8();
        const qsizetype lastTag = line.lastIndexOf('<');
        EXPECT_GT(line.size(), 200) << line.toStdString();
        EXPECT_LE(lastTag, 200) << line.toStdString();
    }
}

TEST_P(TAdifExportTest, FilteredListInItsOrderOtherwiseTheWholeLogByAscTime)
{
    const char *calls[] = {"DL1AA", "K1ZZ", "OK1MM", "DL2BB"};
    for (int i = 0; i < 4; ++i)
        AddQso({{QStringLiteral("qsodate"), QStringLiteral("2025-01-0%1").arg(i + 1)},
                {QStringLiteral("callsign"), QLatin1String(calls[i])}});
    // Each call runs a whole new export over the same file, so it sees the settings and the filter
    // as they are at that moment. The "<" in the pattern keeps STATION_CALLSIGN from matching.
    auto exportedCalls = [&] {
        QStringList out;
        const QString text = ExportRecords();
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<CALL:\\d+>([A-Z0-9]+)")).globalMatch(text);
        while (it.hasNext())
            out << it.next().captured(1);
        return out;
    };
    // The QSOs were added from 1 to 4 January, so the default order is the newest first.
    EXPECT_EQ(exportedCalls(), (QStringList{"DL2BB", "OK1MM", "K1ZZ", "DL1AA"}));
    SetColumns({{cAscTimeKey, true}});
    EXPECT_EQ(exportedCalls(), (QStringList{"DL1AA", "K1ZZ", "OK1MM", "DL2BB"}));

    // Sorted by call, the three remaining QSOs come in an order that neither time order would
    // give: by ascending time DL2BB would be last. The ascending key is still on, so this also
    // shows that the list's own order wins.
    FilterList(QStringLiteral("select * from view_havrik_main_by_callsign where callsign <> 'K1ZZ'"));
    TSQLQuery *list = Dm->qHAVRIK;
    // Moves the list to its second row: the export must still begin with the first one and
    // afterwards put the list back where it was.
    list->Next();
    EXPECT_EQ(exportedCalls(), (QStringList{"DL1AA", "DL2BB", "OK1MM"}));
    EXPECT_EQ(list->RecNo(), 2) << "the list stays on its row";
    // Takes back the flag FilterList set; while it is on, an export reads the list instead of the
    // whole log.
    Dm->IsFilter = false;
}

TEST_P(TAdifExportTest, EmptySourceWritesTheHeaderAloneAndReportsCompletion)
{
    RunExport(Target());
    QStringList header = AdifHeaderLines(true);
    EXPECT_EQ(ReadFile(Target()), header.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Export complete.\nFile: ") + Target());
    // On success the window closes by itself with Accepted, and an empty log counts as success.
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->result(), QDialog::Accepted);
}

// A choice stored without call and date (an edited settings file) is refused
// by the job itself: no file, and the window goes.
TEST_P(TAdifExportTest, AdifAndHtmlRefuseColumnsWithNeitherCallNorDate)
{
    AddQso({});
    SetColumns({{"CallSign", false}, {"Date", false}});
    for (int type : {0, 1}) {
        const QString path = Target(type ? QStringLiteral("export.html") : QStringLiteral("export.adi"));
        RunExport(path, type);
        // RunExport makes a new recorder for each run, so the count is one per type and does not
        // add up.
        ASSERT_EQ(Boxes->Calls().size(), 1u) << type;
        EXPECT_TRUE(Boxes->Last().Text.startsWith(QLatin1String("The chosen columns hold neither the call nor the date")))
            << Boxes->Last().Text.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << type;
        EXPECT_FALSE(Window->isVisible()) << type;
        EXPECT_EQ(Window->result(), QDialog::Rejected) << type;
    }
    // Either column is enough.
    SetColumns({{"Date", true}});
    // The call is still switched off here, so the date alone carries the export.
    RunExport(Target());
    EXPECT_TRUE(Records(Target()).contains(QLatin1String("<QSO_DATE:8>"))) << Records(Target()).toStdString();
}

TEST_P(TAdifExportTest, AFileThatCannotBeCreatedLeavesTheWindowOpenWithTheError)
{
    // The folder "missing" is never made, so the file cannot be opened for writing.
    const QString path = Home.filePath(QStringLiteral("missing/export.adi"));
    RunExport(path);
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_EQ(Boxes->Last().Caption, QStringLiteral("Error ..."));
    EXPECT_TRUE(Boxes->Last().Text.contains(path)) << Boxes->Last().Text.toStdString();
    // The window stays but is no longer busy, so it does not refuse to be closed. A write that
    // fails later, as in the next test, closes the window instead.
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Window->Busy());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(TAdifExportTest, AWriteThatFailsHalfWayLeavesThePreviousFileIntact)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the file side is the same on both engines";
    const QString folder = Home.filePath(QStringLiteral("small"));
    // The space is 262144 bytes, while the remarks of the 3000 QSOs below alone come to 450000, so
    // the export must run out of room after it has begun writing.
    TSmallFileSystem fs(folder, 256 * 1024);
    HAVRIK_REQUIRE_MOUNTED(fs);
    const QString path = folder + QStringLiteral("/log.adi");
    {
        // The inner block closes the file, so its text is on the disk before the export starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export\r\n");
    }
    AllColumns();
    QStringList rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringLiteral("('2025-01-05','13:45','DL%1ABC',14.025,'CW','20M',230,'%2')").arg(i).arg(QString(150, QLatin1Char('x')));
    Exec(QStringLiteral("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif,remarks) VALUES ") +
         rows.join(QLatin1Char(',')));

    RunExport(path);
    EXPECT_EQ(ReadFile(path), QStringLiteral("previous export\r\n"));
    // Hidden files are listed too, so a partly written temporary file left in the folder would
    // fail the test.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("log.adi")});
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_EQ(Boxes->Last().Caption, QStringLiteral("Error ..."));
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(Window->Busy());
}

TEST_P(TAdifExportTest, WindowStartsByItsTimerOnceAndRefusesToCloseWhileItRuns)
{
    for (int i = 0; i < 3; ++i)
        AddQso({{QStringLiteral("time_on"), QStringLiteral("1%1:00").arg(i)}});
    // RunExport is not used here because it calls the timer's slot itself; exec lets the window
    // start the job by its own timer.
    TMessageDlgRecorder boxes;
    TfrmExportProgress window;
    window.FileName = Target();
    window.ExportType = 0;
    // The job looks at the event queue after its first record: a close
    // asked for then is refused.
    bool asked = false, visibleAfterClose = false, busyAfterClose = false;
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("pBarProg"));
    ASSERT_NE(bar, nullptr);
    QObject::connect(bar, &QProgressBar::valueChanged, &window, [&] {
        if (asked)
            return;
        // The bar changes more than once, so this flag makes sure that only one close is tried.
        asked = true;
        // A zero timer runs only when events are next handled, so the close arrives while the job
        // is looking at the queue and not from inside the bar's signal. Both ways out are tried,
        // close and reject, and the state is read at once, before the job goes on.
        QTimer::singleShot(0, &window, [&] {
            window.close();
            window.reject();
            visibleAfterClose = window.isVisible();
            busyAfterClose = window.Busy();
        });
    });
    Quiet([&] { window.exec(); });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(busyAfterClose);
    // Had the reject gone through, the result would be Rejected. Three <EOR> tags show that the
    // job still wrote every QSO, and the single box that it ran only once.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(Records(Target()).count(QStringLiteral("<EOR>")), 3);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lblComment"))->text(), QStringLiteral("Exporting to ADIF file ..."));
}

// The writer tests use the same fixture under a second name, and a TEST_P suite runs only when
// instantiated under its own name, so each name needs its line.
HAVRIK_DATA_MODULE_ENGINES(TAdifWriterTest);
HAVRIK_DATA_MODULE_ENGINES(TAdifExportTest);

} // namespace
