// The EDI export window on both engines: the REG1TEST file of a filtered
// 2 m log with points, squares, countries and duplicates, skipped QSOs and
// the result line, a locator without distance, and the checks before an
// export.
#include "data/dmSqlRef.h"
#include "exchange/frmEDIExport.h"
#include "tests/exchange/ContestExportFixture.h"

#include <QCheckBox>

namespace {
// Turns a UTF-8 literal into a QString. It serves for column names, settings keys and widget texts
// alike, so expected and entered texts are built in the same way.
QString S(const char *text) { return QString::fromUtf8(text); }
} // namespace

// A test here usually puts rows in with AddVhf, filters on a contest, opens the window with
// Prepare, fills further fields and calls Export. Prepare has to come before the field texts,
// because it builds a new window and the old one's fields are gone with it.
class TEdiExportTest : public TContestExportTest
{
protected:
    // One QSO of "VHF-CON" on 2 m: 2025-06-07 at 14:00, SSB with 59 both
    // ways, numbers 001 and 010, locator JO50AB; the given columns on top.
    void AddVhf(const QMap<QString, QString> &columns)
    {
        // These values go through two merges: the caller's columns replace them here, then AddQso
        // lays the result over its own defaults. A column named in neither place keeps AddQso's
        // value, so adif stays 230 even for the OK and SP calls below. The value "~" passes
        // through and leaves the column NULL, while "" stores an empty text.
        QMap<QString, QString> all{{S("qsodate"), S("2025-06-07")}, {S("time_on"), S("14:00")},
                                   {S("time_off"), S("14:01")},     {S("freq"), S("144.3")},
                                   {S("band"), S("2M")},            {S("mode"), S("SSB")},
                                   {S("rst_s"), S("59")},           {S("rst_r"), S("59")},
                                   {S("stx"), S("001")},            {S("srx"), S("010")},
                                   {S("srx_string"), S("JO50AB")},  {S("contestname"), S("VHF-CON")}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            all[it.key()] = it.value();
        AddQso(all);
    }
    TfrmEDIExport &Prepare()
    {
        // Open destroys the previous window first, so references and widget pointers taken from an
        // earlier Prepare are dead after this call.
        TfrmEDIExport &w = Open<TfrmEDIExport>();
        SetText("edtFileName", Target(S("vhf.edi")));
        return w;
    }
    // The answers are for the boxes this one click brings up, such as mrYes for an overwrite
    // question. Click starts a new recorder, so BoxTexts afterwards holds nothing from an earlier
    // export. If no file was written, the result is FileLines' two-entry marker list and not an
    // empty list.
    QStringList Export(std::initializer_list<TModalResult> answers = {})
    {
        Click("btnExport", answers);
        return FileLines(Target(S("vhf.edi")));
    }
    static QStringList Records(const QStringList &file)
    {
        const qsizetype head = file.indexOf(QRegularExpression(S("^\\[QSORecords;\\d+\\]$")));
        // The 2 takes off the section line itself and the closing END line. In a file of 44 lines
        // with the section line at index 38, 44 - 38 - 2 leaves the 4 records. Without a section
        // line the list is empty.
        return head < 0 ? QStringList() : file.mid(head + 1, file.size() - head - 2);
    }
    static QString Key(const QStringList &file, const char *key)
    {
        for (const QString &line : file)
            if (line.startsWith(S(key) + QLatin1Char('=')))
                return line.mid(int(qstrlen(key)) + 1);
        return S("<none>");
    }
    // Expected points are computed with the program's own distance routine instead of being
    // written down as numbers, so the tests check how the export uses a distance, not the
    // geometry. The azimuth is dropped.
    static QString Points(const QString &from, const QString &to)
    {
        QString distance, azimuth;
        dmUtils->LocatorDistanceAzimuth(from, to, distance, azimuth);
        return distance;
    }
};

TEST_P(TEdiExportTest, FilteredTwoMetreLogGivesTheWholeFileWithPointsSquaresCountriesAndDuplicates)
{
    AddVhf({{S("callsign"), S("DL1ABC")}});
    // A 4-character locator stands for its LL subsquare.
    AddVhf({{S("time_on"), S("14:05")}, {S("callsign"), S("OK1XYZ")}, {S("mode"), S("CW")}, {S("rst_s"), S("599")},
            {S("rst_r"), S("599")}, {S("stx"), S("002")}, {S("srx"), S("020")}, {S("srx_string"), S("jo70")}});
    // The same call as the first QSO, in lower case and in another mode and subsquare, is still a
    // duplicate: its record ends in "D" without the new-square marks. Its points p3 stay in the
    // expected total all the same.
    AddVhf({{S("time_on"), S("14:10")}, {S("callsign"), S("dl1abc")}, {S("mode"), S("FT8")}, {S("stx"), S("003")},
            {S("srx"), S("011")}, {S("srx_string"), S("JO50AC")}});
    // The station's own locator JO60 is also taken as JO60LL, so this contact has no distance and
    // is expected to score 1 point.
    AddVhf({{S("time_on"), S("14:15")}, {S("callsign"), S("SP1AAA")}, {S("mode"), S("JT65")}, {S("stx"), S("004")},
            {S("srx"), S("030")}, {S("srx_string"), S("JO60LL")}});
    // This row must be filtered out. If it got through, TDate would end on 20250608 and CQSOs
    // would count 5.
    AddVhf({{S("qsodate"), S("2025-06-08")}, {S("callsign"), S("F5AAA")}, {S("contestname"), S("OTHER")}});
    FilterContest(S("VHF-CON"));
    Prepare();
    SetText("edtContestName", S("VHF Contest"));
    SetText("edtTxEquipment", S("IC-9700"));
    SetText("edtTxPower", S("100"));
    // The list decides the mode code of digital QSOs: FT8 is in it and gets 7, JT65 is not and
    // gets 0. SSB and CW have their own codes, 1 and 2.
    SetText("edtDigitalModes", S("FT8,PSK31"));
    SetText("edtRxEquipment", S("IC-9700"));
    SetText("edtAntenna", S("9el Yagi"));
    SetText("edtAntennaHeightGroundLevel", S("10"));
    SetText("edtAntennaHeightSeaLevel", S("350"));
    const QStringList file = Export();

    const QString p1 = Points(S("JO60LL"), S("JO50AB")), p2 = Points(S("JO60LL"), S("JO70LL")),
                  p3 = Points(S("JO60LL"), S("JO50AC"));
    // The 1 is the point for SP1AAA in the own subsquare; the other three QSOs bring their
    // distances.
    const qint64 total = p1.toLongLong() + p2.toLongLong() + p3.toLongLong() + 1;
    // Works out which QSO CODXC must name. On equal distances the earlier QSO keeps the place:
    // with 200, 150 and 200 points neither condition holds and DL1ABC stays.
    QString longest = S("DL1ABC;JO50AB;") + p1;
    if (p2.toLongLong() > p1.toLongLong() && p2.toLongLong() >= p3.toLongLong())
        longest = S("OK1XYZ;JO70LL;") + p2;
    else if (p3.toLongLong() > p1.toLongLong())
        longest = S("dl1abc;JO50AC;") + p3;
    // The country name comes from the reference table, so the RCoun line follows the shipped data.
    // The check for an empty name matters, since an empty one would make a bare "RCoun=" pass.
    TDxccRefRow czech;
    ASSERT_TRUE(dmSqlRef->GetDxccRefRow(503, czech));
    ASSERT_FALSE(czech.name.isEmpty());
    const QStringList expected{
        S("[REG1TEST;1]"),
        S("TName=VHF Contest"),
        S("TDate=20250607;20250607"),
        S("PCall=OK2ABC"),
        S("PWWLo=JO60LL"),
        S("PExch=JO60LL"),
        S("PAdr1=Main Street 1"),
        S("PAdr2=12345 Praha 4"),
        S("PSect=Single"),
        S("PBand=145 MHz"),
        S("PClub=Test Club"),
        S("RName=Jan"),
        S("RCall=OK2ABC"),
        S("RAdr1=Main Street 1"),
        S("RAdr2=12345 Praha 4"),
        S("RPoCo="),
        S("RCity="),
        S("RCoun=") + czech.name,
        S("RPhon="),
        S("RHBBS=jan@example.org"),
        S("MOpe1="),
        S("MOpe2="),
        S("STXEq=IC-9700"),
        S("SPowe=100"),
        S("SRXEq=IC-9700"),
        S("SAnte=9el Yagi"),
        S("SAntH=10;350"),
        S("CQSOs=4;1"),
        S("CQSOP=%1").arg(total),
        S("CWWLs=3;0;1"),
        S("CWWLB=0"),
        S("CExcs=0;0;1"),
        S("CExcB=0"),
        S("CDXCs=3;0;1"),
        S("CDXCB=0"),
        S("CToSc=%1").arg(total),
        S("CODXC=") + longest,
        S("[Remarks]"),
        S("[QSORecords;4]"),
        S("250607;1400;DL1ABC;1;59;001;59;010;;JO50AB;") + p1 + S(";;N;N;"),
        S("250607;1405;OK1XYZ;2;599;002;599;020;;JO70LL;") + p2 + S(";;N;N;"),
        S("250607;1410;dl1abc;7;59;003;59;011;;JO50AC;") + p3 + S(";;;;D"),
        S("250607;1415;SP1AAA;0;59;004;59;030;;JO60LL;1;;N;N;"),
        S("[END; HAVRIK ") + Dm->ProgramVersion + S("]"),
    };
    EXPECT_EQ(file, expected);
    // With equal distances, points mixed up between the two records would go unnoticed.
    EXPECT_NE(p1, p3) << "the two DL squares are scored apart";
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    QLabel *result = W<QLabel>("lblError");
    EXPECT_EQ(result->text(), S("4 entries were exported."));
    EXPECT_TRUE(IsGreen(result));
    EXPECT_TRUE(W<QPushButton>("btnResultFile")->isVisible());
    EXPECT_TRUE(W<QLabel>("lblDone")->isVisible());
    // The launcher is replaced in SetUp, so the click starts no program. The recorded text is the
    // argument list joined with blanks, which must be just the file's path.
    W<QPushButton>("btnResultFile")->click();
    EXPECT_EQ(Opened, QStringList{Target(S("vhf.edi"))});
}

TEST_P(TEdiExportTest, OperatorsReplaceTheResponsibleCall)
{
    AddVhf({{S("callsign"), S("DL1ABC")}, {S("operator"), S("OK1AAA")}});
    AddVhf({{S("time_on"), S("14:05")}, {S("callsign"), S("DL2ABC")}, {S("operator"), S("ok2bbb")}});
    AddVhf({{S("time_on"), S("14:10")}, {S("callsign"), S("DL3ABC")}, {S("operator"), S("OK2BBB")}});
    FilterContest(S("VHF-CON"));
    Prepare();
    const QStringList file = Export();
    EXPECT_EQ(Key(file, "RCall"), S("<none>"));
    EXPECT_EQ(Key(file, "MOpe1"), S("OK1AAA;ok2bbb"));
    EXPECT_EQ(Key(file, "MOpe2"), QString());
    EXPECT_EQ(Records(file).size(), 3);
}

TEST_P(TEdiExportTest, LineBreaksAndTabsInFieldsBecomeBlanksAndEachRecordStaysOneLine)
{
    // Covers a CR LF pair as well as a single tab, CR and LF. The pair becomes one blank, not two,
    // and blanks at the end are not trimmed: "59\t" is expected as "59 ".
    AddVhf({{S("callsign"), S("DL1\r\nABC")}, {S("rst_s"), S("59\t")}, {S("stx"), S("001\r")},
            {S("operator"), S("OK1\nAAA")}});
    FilterContest(S("VHF-CON"));
    Prepare();
    SetText("edtContestName", S("VHF\r\nContest"));
    const QStringList file = Export();
    for (const QString &line : file)
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n') || line.contains(u'\t')) << line.toStdString();
    const QStringList records = Records(file);
    // FileLines splits at CR LF, so a pair left inside a field would pass the loop above as two
    // harmless lines. The record count catches that.
    ASSERT_EQ(records.size(), 1) << file.join(u'\n').toStdString();
    EXPECT_EQ(records[0].section(u';', 0, 9), S("250607;1400;DL1 ABC;1;59 ;001 ;59;010;;JO50AB"));
    EXPECT_EQ(Key(file, "MOpe1"), S("OK1 AAA"));
    EXPECT_EQ(Key(file, "TName"), S("VHF Contest"));
    EXPECT_TRUE(Key(file, "CODXC").startsWith(S("DL1 ABC;"))) << Key(file, "CODXC").toStdString();
}

TEST_P(TEdiExportTest, QsosWithoutReportsNumbersOrLocatorAreSkippedAndCounted)
{
    AddVhf({{S("callsign"), S("DL1AA")}});
    // Four of the seven QSOs lack something: DL1BB the sent report, DL1DD the received one, DL1EE
    // the sent number and DL1FF the received number. NULL and empty text both count as lacking,
    // which leaves 3 records.
    AddVhf({{S("time_on"), S("14:01")}, {S("callsign"), S("DL1BB")}, {S("rst_s"), S("~")}});
    AddVhf({{S("time_on"), S("14:02")}, {S("callsign"), S("DL1CC")}});
    AddVhf({{S("time_on"), S("14:03")}, {S("callsign"), S("DL1DD")}, {S("rst_r"), S("")}});
    AddVhf({{S("time_on"), S("14:04")}, {S("callsign"), S("DL1EE")}, {S("stx"), S("~")}});
    AddVhf({{S("time_on"), S("14:05")}, {S("callsign"), S("DL1FF")}, {S("srx"), S("~")}});
    AddVhf({{S("time_on"), S("14:06")}, {S("callsign"), S("DL1GG")}});
    FilterContest(S("VHF-CON"));
    TfrmEDIExport &w = Prepare();
    QStringList file = Export();
    // The pointer is used for all three exports below; that holds because the same window stays
    // open throughout.
    QLabel *result = W<QLabel>("lblError");
    EXPECT_EQ(result->text(), S("4 of 7 entries were ignored! Please check log entries."));
    EXPECT_TRUE(IsRed(result));
    EXPECT_EQ(Key(file, "CQSOs"), S("3;1"));
    EXPECT_EQ(Records(file).size(), 3);

    // Without the serial number rule only the reports count; the numbers
    // stay empty.
    W<QCheckBox>("chcSerialNr")->setChecked(false);
    // The first export left vhf.edi behind, so the overwrite question comes up and needs a Yes.
    // DL1EE and DL1FF now get through, giving 5 records with these two at index 2 and 3.
    file = Export({mrYes});
    EXPECT_EQ(result->text(), S("2 of 7 entries were ignored! Please check log entries."));
    const QStringList records = Records(file);
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[2].section(u';', 2, 7), S("DL1EE;1;59;;59;010"));
    EXPECT_EQ(records[3].section(u';', 2, 7), S("DL1FF;1;59;001;59;"));

    // None skipped: the count in green.
    Exec(S("UPDATE havrik_main SET rst_s = '59', rst_r = '59'"));
    // The rows were changed with SQL past the open list, so the filter is applied again. The
    // serial number box is still unchecked, which is why DL1EE and DL1FF are among the 7.
    FilterContest(S("VHF-CON"));
    Export({mrYes});
    EXPECT_EQ(result->text(), S("7 entries were exported."));
    EXPECT_TRUE(IsGreen(result));
    (void)w;
}

TEST_P(TEdiExportTest, ALocatorWithoutDistanceEndsThePassAndTheFileKeepsTheRecordsBefore)
{
    AddVhf({{S("callsign"), S("DL1AA")}});
    AddVhf({{S("time_on"), S("14:01")}, {S("callsign"), S("DL1BB")}, {S("srx_string"), S("JO50")}});
    // The third of four QSOs breaks off the pass. Two records are already made, the failing one
    // counts as ignored, and DL1DD is not reached, hence "1 of 3" and not "2 of 4". The header
    // counts and the END line are still written to match the two records.
    AddVhf({{S("time_on"), S("14:02")}, {S("callsign"), S("DL1CC")}, {S("srx_string"), S("ZZ99XX")}});
    AddVhf({{S("time_on"), S("14:03")}, {S("callsign"), S("DL1DD")}});
    FilterContest(S("VHF-CON"));
    Prepare();
    const QStringList file = Export();
    const QStringList boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(S("An error occurred during export:\r\n"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(S("ZZ99XX"))) << boxes[0].toStdString();
    EXPECT_EQ(Boxes->Last().Caption, S("Error ..."));
    EXPECT_EQ(Records(file).size(), 2);
    EXPECT_EQ(Key(file, "CQSOs"), S("2;1"));
    EXPECT_TRUE(file.contains(S("[QSORecords;2]")));
    EXPECT_EQ(file.last(), S("[END; HAVRIK ") + Dm->ProgramVersion + S("]"));
    EXPECT_EQ(W<QLabel>("lblError")->text(), S("1 of 3 entries were ignored! Please check log entries."));
    EXPECT_TRUE(W<QLabel>("lblDone")->isVisible());
}

TEST_P(TEdiExportTest, WithoutAFilterOrABandNothingIsWritten)
{
    AddVhf({{S("callsign"), S("DL1AA")}});
    AddVhf({{S("callsign"), S("DL1BB")}, {S("band"), S("")}, {S("contestname"), S("NOBAND")}});
    AddVhf({{S("callsign"), S("DL1CC")}, {S("band"), S("20M")}, {S("freq"), S("14.2")}, {S("contestname"), S("HF")}});
    const QString file = Target(S("vhf.edi"));
    // The window is opened before any filter is set and stays open while filters change, so the
    // export has to look at the filter at the time of the click.
    Prepare();
    Export();
    EXPECT_EQ(BoxTexts(), QStringList{S("You must filter a single band to export!")});
    EXPECT_EQ(Boxes->Last().Caption, S("Error ..."));
    EXPECT_FALSE(QFile::exists(file));
    FilterContest(S("NOBAND"));
    Export();
    EXPECT_EQ(BoxTexts(), QStringList{S("You must filter a single band to export!")});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(W<QLabel>("lblError")->isVisible());

    // A band without an EDI name is exported with an empty one.
    FilterContest(S("HF"));
    EXPECT_EQ(Key(Export(), "PBand"), QString());

    // An existing file is kept on No; an empty name is refused.
    WriteFile(file, "old");
    // The previous export has just created this file, and "old" replaces its content so that any
    // writing after the No would show. ReadFile is used for the comparison because the text has no
    // CR LF for FileLines.
    Export({mrNo});
    EXPECT_EQ(BoxTexts(), QStringList{S("File already exists,overwrite it?")});
    EXPECT_EQ(Boxes->Last().Caption, S("Question ..."));
    EXPECT_EQ(ReadFile(file), S("old"));
    SetText("edtFileName", QString());
    Click("btnExport");
    EXPECT_EQ(BoxTexts(), QStringList{S("You must choose file to export!")});
}

TEST_P(TEdiExportTest, TheNineFieldsComeFromTheSettingsAndGoBackOnClose)
{
    const char *keys[] = {"FileName",    "ContestName", "TxEquipment", "TxPower", "DigitalModes",
                          "RxEquipment", "Antenna",     "AntennaHeightGroundLevel", "AntennaHeightSeaLevel"};
    // The settings must be in place before the window opens. A value is "1" and the first three
    // letters of its key, so FileName gives "1Fil" and AntennaHeightSeaLevel gives "1Ant".
    for (const char *key : keys)
        ConfigIni->WriteString(S("EdiExport"), S(key), S("1") + S(key).left(3));
    // Opened without Prepare, which would overwrite the file name read from the settings.
    Open<TfrmEDIExport>();
    EXPECT_EQ(W<QLineEdit>("edtFileName")->text(), S("1Fil"));
    EXPECT_EQ(W<QLineEdit>("edtAntennaHeightSeaLevel")->text(), S("1Ant"));
    EXPECT_TRUE(W<QCheckBox>("chcSerialNr")->isChecked());
    EXPECT_FALSE(W<QPushButton>("btnResultFile")->isVisible());
    // Every field gets its own object name as text, so a value saved under another field's key
    // would be noticed in the checks below.
    for (QLineEdit *edit : Window_->findChildren<QLineEdit *>())
        edit->setText(edit->objectName() + S("!"));
    W<QCheckBox>("chcSerialNr")->setChecked(false);
    Quiet([&] { W<QPushButton>("btnClose")->click(); });
    // Window_ still owns the closed dialog, so it can be asked here; the next Open destroys it.
    EXPECT_FALSE(Window_->isVisible());
    EXPECT_EQ(ConfigIni->ReadString(S("EdiExport"), S("ContestName"), QString()), S("edtContestName!"));
    EXPECT_EQ(ConfigIni->ReadString(S("EdiExport"), S("AntennaHeightGroundLevel"), QString()),
              S("edtAntennaHeightGroundLevel!"));
    Open<TfrmEDIExport>();
    // The box was unchecked before closing, yet a new window starts with it checked: unlike the
    // nine texts, its state is not carried over.
    EXPECT_TRUE(W<QCheckBox>("chcSerialNr")->isChecked());
    EXPECT_EQ(W<QLineEdit>("edtDigitalModes")->text(), S("edtDigitalModes!"));
}

// TEST_P bodies run only for the parameters an instantiation supplies, so without this line none
// of the tests above would run.
HAVRIK_DATA_MODULE_ENGINES(TEdiExportTest);
