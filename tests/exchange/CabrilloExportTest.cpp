// The Cabrillo export window on both engines: the file from a filtered
// log, its QSO lines, the reject file, the result line and statistics, the
// checks before an export, templates and the window's own fields.
#include "exchange/frmCabrilloExport.h"
#include "platform/ini/IniFile.h"
#include "tests/exchange/ContestExportFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace {
QString S(const char *text) { return QString::fromUtf8(text); }
} // namespace

// Adds the steps of a Cabrillo export to the shared contest fixture. A test usually adds QSOs,
// sets the filter, calls Prepare, changes fields of the window and then calls Export, which
// returns the lines of the written file.
class TCabrilloExportTest : public TContestExportTest
{
protected:
    TfrmCabrilloExport &OpenCabrillo() { return Open<TfrmCabrilloExport>(); }
    // The cast is unchecked, so Window_ has to hold a Cabrillo window: call OpenCabrillo or
    // Prepare first.
    TfrmCabrilloExport *Cab() const { return static_cast<TfrmCabrilloExport *>(Window_.get()); }
    // The window as the user leaves it before an export into "log.cbr".
    void Prepare()
    {
        // The window takes its fields from the settings when it opens, so a test that wants a
        // preset value writes ConfigIni before this call.
        OpenCabrillo();
        SetText("edtCabFileName", Target(S("log.cbr")));
    }
    QStringList Export(std::initializer_list<TModalResult> answers = {})
    {
        // The answers are for the message boxes the click brings up, in their order. The lines are
        // then read from the disk whether or not the export ran, so after a refusal they can be
        // those of an older file.
        Click("btnCabExport", answers);
        return FileLines(Target(S("log.cbr")));
    }
    // The lines between the header and "END-OF-LOG:".
    static QStringList QsoLines(const QStringList &file)
    {
        QStringList out;
        for (const QString &line : file)
            if (line.startsWith(S("QSO: ")))
                out << line;
        return out;
    }
    static QString Header(const QStringList &file, const QString &key)
    {
        for (const QString &line : file)
            if (line.startsWith(key + QLatin1Char(':')))
                return line;
        return S("<none>");
    }
    // Leaving a field, as the focus moving on does.
    static void Leave(QWidget *w)
    {
        // The event is sent straight to the widget, so the test needs no real keyboard focus, and
        // the handlers have run when sendEvent returns.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
    QString RejectText() const
    {
        return ReadFile(Cab()->GetRejectFileName());
    }
};

TEST_P(TCabrilloExportTest, FilteredLogGivesTheHeaderInOrderTheQsoLinesOldestFirstAndTheEnd)
{
    AddQso({{S("stx"), S("1")}, {S("srx"), S("5")}});
    // The two times differ to show which one the QSO line takes: 10:05 to 10:06 comes out as 1006,
    // the time_off.
    AddQso({{S("time_on"), S("10:05")}, {S("time_off"), S("10:06")}, {S("callsign"), S("K1ABC")},
            {S("freq"), S("7.15")}, {S("band"), S("40M")}, {S("mode"), S("SSB")}, {S("rst_s"), S("59")},
            {S("rst_r"), S("57")}, {S("stx"), S("2")}, {S("srx"), S("17")}, {S("operator"), S("OK1OPR")},
            {S("adif"), S("291")}});
    AddQso({{S("time_on"), S("10:10")}, {S("time_off"), S("10:12")}, {S("callsign"), S("OK1XYZ")},
            {S("freq"), S("3.5")}, {S("band"), S("80M")}, {S("mode"), S("SSB")}, {S("stx"), S("3")},
            {S("srx"), S("9")}, {S("adif"), S("503")}});
    // Belongs to another contest, so the filter has to keep it out of the lines and out of the
    // count of 3.
    AddQso({{S("qsodate"), S("2025-03-02")}, {S("callsign"), S("F5AAA")}, {S("contestname"), S("OTHER")}});
    FilterContest();
    Prepare();
    // The contest combo takes free text, so the name need not be in its list.
    W<QComboBox>("cmbCabContestName")->setEditText(S("TEST-CON"));
    W<QComboBox>("cmbCabPower")->setCurrentIndex(1);
    SetText("edtCabLocation", S("DX"));
    SetText("edtCabSoapBox", S("Thanks all"));
    W<QComboBox>("cmbCabInfoSEx1")->setCurrentIndex(1); // stx
    SetText("edtCabInfoSEx1Wdt", S("4"));
    W<QComboBox>("cmbCabInfoREx1")->setCurrentIndex(2); // srx
    SetText("edtCabInfoREx1Wdt", S("4"));
    W<QComboBox>("cmbCabTailTxCount")->setCurrentIndex(1); // "0"
    const QStringList file = Export();

    const QString country = dmDXCC->CountryFromCall(S("OK2ABC"), QDate(2025, 11, 30));
    // The expected country comes from the same lookup as the program's DXCC data gives it. An
    // empty result would make the ADDRESS-COUNTRY row below prove nothing, so the test ends here.
    ASSERT_FALSE(country.isEmpty());
    // The categories come from the three QSOs: more than one band gives ALL, CW with SSB gives
    // MIXED, and the one QSO by OK1OPR gives MULTI-OP and the OPERATORS line with the own call
    // behind an '@'. SOAPBOX has no blank after its colon, while CLAIMED-SCORE and
    // ADDRESS-STATE-PROVINCE keep theirs with nothing behind it. Frequencies are in kHz,
    // right-aligned to five places, so 7.15 is " 7150".
    const QStringList expected{
        S("START-OF-LOG: 3.0"),
        S("CREATED-BY: HAVRIK ") + Dm->ProgramVersion,
        S("CONTEST: TEST-CON"),
        S("CALLSIGN: OK2ABC"),
        S("CATEGORY-OPERATOR: MULTI-OP"),
        S("CATEGORY-BAND: ALL"),
        S("CATEGORY-MODE: MIXED"),
        S("CATEGORY-POWER: LOW"),
        S("CATEGORY-ASSISTED: NON-ASSISTED"),
        S("CATEGORY-TRANSMITTER: ONE"),
        S("GRID-LOCATOR: JO60LL"),
        S("LOCATION: DX"),
        S("CLAIMED-SCORE: "),
        S("CLUB: Test Club"),
        S("OPERATORS: OK1OPR, @OK2ABC"),
        S("NAME: Jan"),
        S("ADDRESS: Main Street 1"),
        S("ADDRESS-CITY: Praha 4"),
        S("ADDRESS-COUNTRY: ") + country,
        S("ADDRESS-STATE-PROVINCE: "),
        S("ADDRESS-POSTALCODE: 12345"),
        S("EMAIL: jan@example.org"),
        S("SOAPBOX:Thanks all"),
        S("QSO: 14025 CW 2025-03-01 1001 OK2ABC        599 1    DL1ABC        599 5    0"),
        S("QSO:  7150 PH 2025-03-01 1006 OK2ABC        59  2    K1ABC         57  17   0"),
        S("QSO:  3500 PH 2025-03-01 1012 OK2ABC        599 3    OK1XYZ        599 9    0"),
        S("END-OF-LOG:"),
    };
    // Comparing whole lists checks the order as well, and a line too many or too few fails.
    EXPECT_EQ(file, expected);
    EXPECT_EQ(W<QLabel>("lblCabError")->text(), S("3 entries were exported."));
    EXPECT_TRUE(W<QLabel>("lblCabError")->isVisible());
    EXPECT_FALSE(IsRed(W<QLabel>("lblCabError")));
    EXPECT_TRUE(W<QPushButton>("btnResultFile")->isVisible());
    EXPECT_TRUE(W<QLabel>("lblCabDone")->isVisible());
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    EXPECT_EQ(RejectText(), QString());

    // The button has to hand over the file just written and nothing else.
    W<QPushButton>("btnResultFile")->click();
    EXPECT_EQ(Opened, QStringList{Target(S("log.cbr"))});
}

TEST_P(TCabrilloExportTest, CategoriesFollowTheValidQsosAndAnEmptyListWritesTheWholeHeader)
{
    struct TCase
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> qsos; // mode, band
        // A null lineMode skips the check of the mode column, since a mixed list has no single
        // code and an empty one has no lines.
        const char *mode, *band, *lineMode;
    } cases[] = {
        {"only AM", {{"AM", "20M"}, {"AM", "20M"}}, "DIGI", "20M", "PH"},
        {"SSB and CW", {{"SSB", "20M"}, {"CW", "20M"}}, "MIXED", "20M", nullptr},
        {"two bands", {{"CW", "20M"}, {"CW", "40M"}}, "CW", "ALL", "CW"},
        {"empty", {}, "DIGI", "", nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, and a QSO left from the case before would change the
        // categories.
        Exec(S("DELETE FROM havrik_main"));
        int minute = 0;
        // The minute goes up in time_on and is used again in time_off. That is well defined
        // because the elements of a braced list are evaluated from left to right. The pattern
        // "10:0%1" holds for up to nine QSOs.
        for (const auto &[mode, band] : c.qsos)
            AddQso({{S("mode"), S(mode)}, {S("band"), S(band)}, {S("time_on"), S("10:0%1").arg(++minute)},
                    {S("time_off"), S("10:0%1").arg(minute)}});
        FilterContest();
        Prepare();
        // A file left from the case before would bring up the overwrite question, and Export has
        // no answer for it here.
        QFile::remove(Target(S("log.cbr")));
        const QStringList file = Export();
        EXPECT_EQ(Header(file, S("CATEGORY-MODE")), S("CATEGORY-MODE: ") + S(c.mode));
        EXPECT_EQ(Header(file, S("CATEGORY-BAND")), S("CATEGORY-BAND: ") + S(c.band));
        EXPECT_EQ(Header(file, S("CATEGORY-OPERATOR")), S("CATEGORY-OPERATOR: SINGLE-OP"));
        // With no operator logged the line is left out altogether, not written empty.
        EXPECT_EQ(Header(file, S("OPERATORS")), S("<none>"));
        const QStringList lines = QsoLines(file);
        EXPECT_EQ(lines.size(), qsizetype(c.qsos.size()));
        if (c.lineMode) {
            // The mode starts at column 11: five characters of "QSO: ", five of frequency and a
            // blank.
            for (const QString &line : lines)
                EXPECT_EQ(line.mid(11, 2), S(c.lineMode)) << line.toStdString();
        }
        if (c.qsos.empty()) {
            // 22 header lines and "END-OF-LOG:". The header in the test above has 23 lines because
            // it includes OPERATORS, so SOAPBOX moves up to index 21 here.
            EXPECT_EQ(file.size(), 23) << file.join(u'\n').toStdString();
            EXPECT_EQ(file.first(), S("START-OF-LOG: 3.0"));
            EXPECT_EQ(file[21], S("SOAPBOX:"));
            EXPECT_EQ(file.last(), S("END-OF-LOG:"));
            EXPECT_EQ(W<QLabel>("lblCabError")->text(), S("0 entries were exported."));
        }
    }
}

TEST_P(TCabrilloExportTest, FrequencyFieldModeCodesAndTheCallWidth)
{
    struct TCase
    {
        // The short waves are given in kHz and rounded, so 14.0255 becomes 14026. The 50 and 432
        // MHz rows are in whole MHz, and the microwave rows in GHz are cut, not rounded: 1296.2
        // gives 1.2G.
        const char *freq, *band, *mode, *head;
    } cases[] = {
        {"3.5", "80M", "CW", "QSO:  3500 CW"},      {"14.0255", "20M", "CW", "QSO: 14026 CW"},
        {"50.0", "6M", "RTTY", "QSO:    50 RY"},    {"432.2", "70CM", "FM", "QSO:   432 PH"},
        {"1296.2", "23CM", "FT8", "QSO:  1.2G DG"}, {"10368.1", "3CM", "SSB", "QSO:   10G PH"},
    };
    int minute = 0;
    // The QSOs are a minute apart because the lines come out oldest first, so line i belongs to
    // case i.
    for (const TCase &c : cases)
        AddQso({{S("freq"), S(c.freq)}, {S("band"), S(c.band)}, {S("mode"), S(c.mode)},
                {S("callsign"), S("DL1ABCDEF")}, {S("time_on"), S("10:%1").arg(++minute, 2, 10, QLatin1Char('0'))},
                {S("time_off"), S("10:%1").arg(minute, 2, 10, QLatin1Char('0'))}});
    FilterContest();
    Prepare();
    SetText("edtCabCallWdt", S("5"));
    W<QCheckBox>("chkCabInfoRrst")->setChecked(false);
    // Width 4 pads "599" with one blank, and the separator adds another, which gives the two
    // blanks before DL1AB below.
    SetText("edtCabInfoSrstWdt", S("4"));
    const QStringList lines = QsoLines(Export());
    // The loop and the last check index into the list, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i].left(13), S(cases[i].head)) << lines[i].toStdString();
    // The own call keeps its length, the worked one is cut to the width.
    EXPECT_EQ(lines[0], S("QSO:  3500 CW 2025-03-01 1001 OK2ABC 599  DL1AB"));
}

// The UDP links store names and remarks with their line breaks: in the file
// each such field is one line with blanks in their place, in the QSO line,
// the reject file and the header alike.
TEST_P(TCabrilloExportTest, LineBreaksAndTabsInFieldsBecomeBlanksAndEachQsoStaysOneLine)
{
    // Covers a CR LF pair, a tab, a lone CR and a lone LF, inside a text as well as at its end.
    AddQso({{S("name"), S("Jan\r\nNovak")}, {S("remarks"), S("a\tb\rc\nd")}, {S("rst_r"), S("57\r\n")},
            {S("operator"), S("OK1\nOPR")}});
    // The 17M band is not a contest band, so this QSO takes its broken name into the reject file.
    AddQso({{S("freq"), S("18.068")}, {S("band"), S("17M")}, {S("time_on"), S("10:02")}, {S("time_off"), S("10:02")},
            {S("name"), S("Eva\r\n")}});
    FilterContest();
    Prepare();
    // Upper case would turn "Jan Novak" into "JAN NOVAK" and hide how the fields were stored.
    W<QCheckBox>("chkUpCase")->setChecked(false);
    W<QComboBox>("cmbCabInfoREx1")->setCurrentIndex(13); // name
    SetText("edtCabInfoREx1Wdt", S("10"));
    W<QComboBox>("cmbCabInfoREx2")->setCurrentIndex(16); // remarks
    SetText("edtCabInfoREx2Wdt", S("8"));
    SetText("edtCabSoapBox", S("73\nall"));
    const QStringList file = Export();
    for (const QString &line : file)
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n') || line.contains(u'\t')) << line.toStdString();
    // The CR LF pair becomes a single blank: "Jan Novak" is nine characters, padded to the width
    // of 10. The remarks are seven characters padded to 8, hence the blank at the end of the line.
    EXPECT_EQ(QsoLines(file),
              QStringList{S("QSO: 14025 CW 2025-03-01 1001 OK2ABC        599 DL1ABC        57  Jan Novak  a b c d ")});
    EXPECT_EQ(Header(file, S("OPERATORS")), S("OPERATORS: OK1 OPR, @OK2ABC"));
    EXPECT_EQ(Header(file, S("SOAPBOX")), S("SOAPBOX:73 all"));
    EXPECT_EQ(file.last(), S("END-OF-LOG:"));
    // The 16 blanks after "Eva" are 7 that fill the name up to its width of 10, one separator and
    // 8 for the empty remarks.
    EXPECT_EQ(RejectText(),
              S("Missing or WARC band, QSO: 18068 CW 2025-03-01 1002 OK2ABC        599 DL1ABC        599 Eva") +
                  QString(16, u' ') + S("\r\n"));
}

TEST_P(TCabrilloExportTest, RejectedQsosGoToTheRejectFileWithTheirReasonsAndTheResultLineOpensIt)
{
    AddQso();
    AddQso({{S("freq"), S("18.068")}, {S("band"), S("17M")}, {S("time_on"), S("10:02")}, {S("time_off"), S("10:02")}, {S("callsign"), S("dl2xyz")}});
    // The "~" leaves the QSO without a time_off, so this one has two reasons against it.
    AddQso({{S("freq"), S("10.12")}, {S("band"), S("30M")}, {S("time_off"), S("~")}, {S("time_on"), S("10:03")}});
    FilterContest();
    Prepare();
    Export();
    TfrmCabrilloExport *w = Cab();
    const QString reject = w->GetRejectFileName();
    EXPECT_EQ(reject, Dm->HomeDir + S("tmp/CabrilloReject.log"));
    // The reasons stand before the QSO line, each with its comma, and are put in upper case along
    // with it. The missing time leaves its place empty, which shows as two blanks after the date.
    EXPECT_EQ(RejectText(), S("MISSING OR WARC BAND, QSO: 18068 CW 2025-03-01 1002 OK2ABC        599 DL2XYZ        599\r\n"
                              "MISSING TIME_OFF, MISSING OR WARC BAND, QSO: 10120 CW 2025-03-01  OK2ABC        599 "
                              "DL1ABC        599\r\n"));
    QLabel *result = W<QLabel>("lblCabError");
    EXPECT_EQ(result->text(), S("2 of 3 qsos were ignored! Please check: ") + reject);
    EXPECT_TRUE(IsRed(result));
    // The label reacts to the release of the left button, so this one event stands for the whole
    // click.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(result, &click);
    EXPECT_EQ(Opened, QStringList{reject});

    // Without upper case the lines stay as logged; every export starts the
    // reject file afresh.
    Exec(S("DELETE FROM havrik_main WHERE band = '30M'"));
    // The rows were deleted behind the window's back, so the filter is set again to bring the list
    // up to date.
    FilterContest();
    W<QCheckBox>("chkUpCase")->setChecked(false);
    // The first export left log.cbr behind, so the overwrite question comes up and needs its Yes.
    Export({mrYes});
    EXPECT_EQ(RejectText(), S("Missing or WARC band, QSO: 18068 CW 2025-03-01 1002 OK2ABC        599 dl2xyz        599\r\n"));
    EXPECT_EQ(result->text(), S("1 of 2 qsos were ignored! Please check: ") + reject);

    // A clean export turns the line green, and a click does nothing.
    Exec(S("DELETE FROM havrik_main WHERE band = '17M'"));
    FilterContest();
    Export({mrYes});
    EXPECT_EQ(result->text(), S("1 entries were exported."));
    EXPECT_TRUE(IsGreen(result));
    // The path from the first click is still recorded here and would hide whether the second click
    // opens something.
    Opened.clear();
    QCoreApplication::sendEvent(result, &click);
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_P(TCabrilloExportTest, ReceivedMyNameStopsThePassAndTheFileHoldsTheHeaderAlone)
{
    AddQso();
    AddQso({{S("time_on"), S("10:02")}, {S("time_off"), S("10:02")}, {S("callsign"), S("DL2XYZ")}});
    FilterContest();
    Prepare();
    // Sent, it is the operator's name from the station data.
    W<QComboBox>("cmbCabInfoSEx1")->setCurrentIndex(14);
    SetText("edtCabInfoSEx1Wdt", S("4"));
    QStringList lines = QsoLines(Export());
    ASSERT_EQ(lines.size(), 2);
    // "JAN" is padded to the width of 4 and followed by the separator. It is in upper case because
    // that option is on in a new window.
    EXPECT_EQ(lines[0], S("QSO: 14025 CW 2025-03-01 1001 OK2ABC        599 JAN  DL1ABC        599"));

    // The sent field is switched off again, so that the received one alone causes the error.
    W<QComboBox>("cmbCabInfoSEx1")->setCurrentIndex(0);
    W<QComboBox>("cmbCabInfoREx1")->setCurrentIndex(14);
    const QStringList file = Export({mrYes});
    const QStringList boxes = BoxTexts();
    // The first box is the overwrite question and the second is the error.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[1].startsWith(S("An error occurred during export:\r\n"))) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains(S("my_name"))) << boxes[1].toStdString();
    EXPECT_EQ(Boxes->Calls()[1].Caption, S("Error ..."));
    EXPECT_TRUE(QsoLines(file).isEmpty());
    // 22 header lines and the closing line: the export stops at the first QSO, yet the file is
    // still completed.
    EXPECT_EQ(file.size(), 23);
    EXPECT_EQ(file.last(), S("END-OF-LOG:"));
    EXPECT_TRUE(W<QLabel>("lblCabDone")->isVisible());
}

TEST_P(TCabrilloExportTest, ChecksBeforeTheExportStopItWithTheirMessage)
{
    AddQso();
    const QString file = Target(S("log.cbr"));
    // Station data missing: the three-line message.
    ConfigIni->WriteString(S("Station"), S("Email"), QString());
    Prepare();
    Export();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], S("You should fill Preferences/Station/Contest info.\r\n"
                               "MailAddr,Zip and eMail should have content!\r\n(at least \"-\")"));
    EXPECT_EQ(Boxes->Last().Caption, S("Error ..."));
    // A dash counts as content, as the message itself says.
    ConfigIni->WriteString(S("Station"), S("Email"), S("-"));

    // No filter.
    Export();
    EXPECT_EQ(BoxTexts(), QStringList{S("You must first use filter for qsos to export!")});
    EXPECT_FALSE(QFile::exists(file));

    // No file name.
    FilterContest();
    // A name of blanks alone counts as no name.
    SetText("edtCabFileName", S("  "));
    Click("btnCabExport");
    EXPECT_EQ(BoxTexts(), QStringList{S("You must choose file to export!")});
    EXPECT_EQ(Boxes->Last().Caption, S("Error ..."));

    // An existing file is kept on No and replaced on Yes.
    SetText("edtCabFileName", file);
    // The known content shows whether the file was touched: it has to survive a No.
    WriteFile(file, "old");
    Export({mrNo});
    EXPECT_EQ(BoxTexts(), QStringList{S("File already exists,overwrite it?")});
    EXPECT_EQ(Boxes->Last().Caption, S("Question ..."));
    EXPECT_EQ(ReadFile(file), S("old"));
    // The result line of an export must not appear after a refused one.
    EXPECT_FALSE(W<QLabel>("lblCabError")->isVisible());
    EXPECT_EQ(QsoLines(Export({mrYes})).size(), 1);
    // An answer left over would mean that an expected question never came up.
    EXPECT_EQ(Boxes->PendingAnswers(), 0u);
}

// GoogleTest instantiates a suite by its name, so the tests of the derived fixture below are not
// covered by this and need their own line at the end.
HAVRIK_DATA_MODULE_ENGINES(TCabrilloExportTest);

// The window's own fields, templates and statistics: one engine is enough.
class TCabrilloWindowTest : public TCabrilloExportTest
{
};

TEST_P(TCabrilloWindowTest, ATemplateRestoresEveryKeyAndUpperCaseStaysOutOfTheSettings)
{
    OpenCabrillo();
    SetText("edtCabFileName", Target(S("cq.cbr")));
    W<QComboBox>("cmbCabContestName")->setEditText(S("CQ-WW-CW"));
    W<QComboBox>("cmbCabPower")->setCurrentIndex(2);
    SetText("edtCabLocation", S("EU"));
    SetText("edtCabSoapBox", S("73"));
    // The same list serves again after the template is loaded, where the loop counts up in the
    // same way: edtCabCallWdt gets 11 and edtCabInfoREx2Wdt gets 17.
    const char *widths[] = {"edtCabCallWdt", "edtCabInfoSrstWdt", "edtCabInfoSEx1Wdt", "edtCabInfoSEx2Wdt",
                            "edtCabInfoRrstWdt", "edtCabInfoREx1Wdt", "edtCabInfoREx2Wdt"};
    int n = 10;
    for (const char *w : widths)
        SetText(w, QString::number(++n));
    const char *combos[] = {"cmbCabInfoSEx1", "cmbCabInfoSEx2", "cmbCabInfoREx1", "cmbCabInfoREx2"};
    n = 0;
    // The indexes 3, 6, 9 and 12 are all different, so two keys mixed up in the template would
    // show.
    for (const char *c : combos)
        W<QComboBox>(c)->setCurrentIndex(++n * 3);
    W<QComboBox>("cmbCabTailTxCount")->setCurrentIndex(3);
    W<QCheckBox>("chkCabInfoSrst")->setChecked(false);
    W<QCheckBox>("chkCabInfoRrst")->setChecked(false);
    W<QCheckBox>("chkUpCase")->setChecked(false);
    SetText("edtCabCountC", S("dl"));
    // The prefix is looked up when the field loses the focus; text set by code alone would leave
    // the country unresolved.
    Leave(W<QLineEdit>("edtCabCountC"));
    EXPECT_EQ(W<QLineEdit>("edtCabCountC")->text(), S("DL"));
    EXPECT_EQ(Cab()->CountryToCount(), 230);

    const QString templ = Target(S("cq.templ"));
    // Queued as the answer to the next file dialog.
    FileAnswers << templ;
    Click("btCabSave");
    ASSERT_EQ(Dialogs.size(), 1);
    QFileDialog *save = Dialogs.last();
    EXPECT_EQ(save->objectName(), S("dlgCabSave"));
    // The template is saved through the same dialog as the export file, so its suffix and filter
    // have to be set back afterwards.
    EXPECT_EQ(save->defaultSuffix(), S("cbr")) << "the export's suffix is back";
    EXPECT_EQ(save->nameFilters(), QStringList{S("Cabrillo file (*.cbr)")});
    // Reading the section back checks the order of the keys too. The template uses the same
    // section name as the settings, but it includes UseUpCase.
    const QStringList keys = TIniFile(templ).ReadSection(S("CabrilloExport"));
    EXPECT_EQ(keys, (QStringList{S("FileName"), S("ContestName"), S("Power"), S("Location"), S("SoapBox"),
                                 S("CallsWidth"), S("incRSTs"), S("SRSTWidth"), S("StxOrder"), S("StxWidth"),
                                 S("StxStringOrder"), S("StxStringWidth"), S("incRSTr"), S("RRSTWidth"),
                                 S("SrxOrder"), S("SrxWidth"), S("SrxStringOrder"), S("SrxStringWidth"), S("TxCount"),
                                 S("CountryToCount"), S("UseUpCase")}));

    // Closing keeps the choices in the settings, upper case excepted; a new
    // window starts with it checked and the template brings it back.
    Quiet([&] { W<QPushButton>("btnCabClose")->click(); });
    // The default "absent" tells a key that was never written from one with an empty or false
    // value.
    EXPECT_EQ(ConfigIni->ReadString(S("CabrilloExport"), S("UseUpCase"), S("absent")), S("absent"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("CabrilloExport"), S("CountryToCount"), 0), 230);
    // The settings now differ from the template, 13 against 11 and 0 against 230, so the values
    // checked after loading can come from the template alone.
    ConfigIni->WriteString(S("CabrilloExport"), S("CallsWidth"), S("13"));
    ConfigIni->WriteInteger(S("CabrilloExport"), S("CountryToCount"), 0);
    OpenCabrillo();
    EXPECT_TRUE(W<QCheckBox>("chkUpCase")->isChecked());
    EXPECT_EQ(W<QLineEdit>("edtCabCallWdt")->text(), S("13"));
    FileAnswers << templ;
    Click("btCabLoad");
    EXPECT_EQ(Dialogs.last()->objectName(), S("dlgCabOpen"));
    EXPECT_EQ(Dialogs.last()->directory().absolutePath(), QDir(Dm->HomeDir).absolutePath());
    EXPECT_EQ(W<QLineEdit>("edtCabFileName")->text(), Target(S("cq.cbr")));
    EXPECT_EQ(W<QComboBox>("cmbCabContestName")->currentText(), S("CQ-WW-CW"));
    EXPECT_EQ(W<QComboBox>("cmbCabPower")->currentIndex(), 2);
    EXPECT_EQ(W<QLineEdit>("edtCabLocation")->text(), S("EU"));
    EXPECT_EQ(W<QLineEdit>("edtCabSoapBox")->text(), S("73"));
    // Has to start where the first loop did, since the expected widths are counted again and not
    // stored.
    n = 10;
    for (const char *w : widths)
        EXPECT_EQ(W<QLineEdit>(w)->text(), QString::number(++n)) << w;
    n = 0;
    for (const char *c : combos)
        EXPECT_EQ(W<QComboBox>(c)->currentIndex(), ++n * 3) << c;
    EXPECT_EQ(W<QComboBox>("cmbCabTailTxCount")->currentIndex(), 3);
    EXPECT_FALSE(W<QCheckBox>("chkCabInfoSrst")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("chkCabInfoRrst")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("chkUpCase")->isChecked());
    // Loading looks up the prefix by itself, without the field being left.
    EXPECT_EQ(W<QLineEdit>("edtCabCountC")->text(), S("DL"));
    EXPECT_EQ(Cab()->CountryToCount(), 230);

    // A template that does not exist has to end in a message.
    FileAnswers << Target(S("gone.templ"));
    Click("btCabLoad");
    EXPECT_EQ(BoxTexts(), QStringList{S("File not found!")});
}

TEST_P(TCabrilloWindowTest, WidthsContestNameAndCountPrefixAreCleanedOnTheirWay)
{
    // Written before the window opens, so that its entries can be in the contest list.
    WriteHomeFile(S("ContestName.tab"), "CQ-WW-CW|CQ World Wide DX Contest CW\nSAC-SSB|Scandinavian Activity\n");
    OpenCabrillo();
    // A width is at least 1: zero and an empty field are both corrected when the field is left.
    for (const auto &[typed, left] : std::initializer_list<std::pair<const char *, const char *>>{
             {"0", "1"}, {"", "1"}, {"12", "12"}, {"7", "7"}}) {
        SetText("edtCabInfoREx2Wdt", S(typed));
        Leave(W<QLineEdit>("edtCabInfoREx2Wdt"));
        EXPECT_EQ(W<QLineEdit>("edtCabInfoREx2Wdt")->text(), S(left)) << typed;
    }
    QLineEdit *width = W<QLineEdit>("edtCabCallWdt");
    width->clear();
    // Typed key by key, because setText would bypass the field's input check. The "a" is refused
    // and the "6" would be a third digit, which leaves "45".
    QTest::keyClicks(width, S("4a56"));
    EXPECT_EQ(width->text(), S("45")) << "two digits at most";

    QComboBox *contest = W<QComboBox>("cmbCabContestName");
    const int entry = contest->findText(S("CQ-WW-CW|CQ World Wide DX Contest CW"));
    // findText gives -1 for a missing entry, and index 0 fails as well, since the entries of the
    // table do not come first.
    ASSERT_GT(entry, 0);
    // Choosing an entry keeps the part before the bar, so the description does not get into the
    // file.
    contest->setCurrentIndex(entry);
    EXPECT_EQ(contest->currentText(), S("CQ-WW-CW"));
    contest->setEditText(QString());
    // Typing is cleaned at once: letters become upper case, and the blank, the dot and the slash
    // are dropped.
    QTest::keyClicks(contest->lineEdit(), S("cq ww.x/1"));
    EXPECT_EQ(contest->currentText(), S("CQWWX1"));
    {
        // Leaving the field cuts at the bar alone.
        const QSignalBlocker quiet(contest);
        // With the combo's signals blocked the text stays as it is set, so what changes afterwards
        // is the work of leaving the field.
        contest->setEditText(S("AB|c d"));
    }
    Leave(contest->lineEdit());
    EXPECT_EQ(contest->currentText(), S("AB"));

    // A prefix of no known country empties the field and sets the country to 0, the same state as
    // an empty field.
    for (const auto &[typed, left, adif] : std::initializer_list<std::tuple<const char *, const char *, int>>{
             {"ok", "OK", 503}, {"QQ9", "", 0}, {"DL", "DL", 230}, {"", "", 0}}) {
        SetText("edtCabCountC", S(typed));
        Leave(W<QLineEdit>("edtCabCountC"));
        EXPECT_EQ(W<QLineEdit>("edtCabCountC")->text(), S(left)) << typed;
        EXPECT_EQ(Cab()->CountryToCount(), adif) << typed;
    }
}

TEST_P(TCabrilloWindowTest, ContestNameFromTheFilteredQsos)
{
    OpenCabrillo();
    Click("btnCabFrmFlt");
    EXPECT_EQ(BoxTexts(), QStringList{S("You must first use Contest Filter for qsos to export!")});
    EXPECT_EQ(Boxes->Last().Caption, S("Error ..."));

    // The three QSOs have an empty contest name, the fixture's own and a different one. The call
    // filters below pick them out one by one and then all together.
    AddQso({{S("contestname"), S("")}});
    AddQso({{S("time_on"), S("10:05")}, {S("callsign"), S("DL2ABC")}});
    AddQso({{S("time_on"), S("10:06")}, {S("callsign"), S("DL3ABC")}, {S("contestname"), S("OTHER")}});
    FilterCall(S("DL1"));
    Click("btnCabFrmFlt");
    EXPECT_EQ(W<QComboBox>("cmbCabContestName")->currentText(), QString());
    FilterCall(S("DL2"));
    Click("btnCabFrmFlt");
    EXPECT_EQ(W<QComboBox>("cmbCabContestName")->currentText(), S("TEST-CON"));
    FilterCall(S("DL"));
    Click("btnCabFrmFlt");
    // When the filtered QSOs disagree on the contest, the hint goes into the name field itself and
    // no box comes up.
    EXPECT_EQ(W<QComboBox>("cmbCabContestName")->currentText(), S("eh? Check filter results!"));
    EXPECT_TRUE(Dm->qHAVRIK->Eof()) << "the list ends on its last row";
    EXPECT_TRUE(BoxTexts().isEmpty());
}

TEST_P(TCabrilloWindowTest, StatisticsCountCountriesTheChosenOneSquaresAndContinents)
{
    // KH6 and K are two countries on two continents, although both calls are American.
    AddQso({{S("callsign"), S("KH6ABC")}, {S("loc"), S("BL11AA")}});
    AddQso({{S("time_on"), S("10:01")}, {S("callsign"), S("K1ABC")}, {S("loc"), S("FN42")}});
    AddQso({{S("time_on"), S("10:02")}, {S("callsign"), S("DL1ABC")}, {S("loc"), S("JO50AB")}});
    AddQso({{S("time_on"), S("10:03")}, {S("callsign"), S("DL2ABC")}, {S("loc"), S("JO50XX")}});
    // Three characters are not a full square, so this locator is left out of the count.
    AddQso({{S("time_on"), S("10:04")}, {S("callsign"), S("OK1XYZ")}, {S("loc"), S("JN7")}});
    // The 12M band gets this QSO rejected, so it counts neither for DL nor for Europe.
    AddQso({{S("time_on"), S("10:05")}, {S("callsign"), S("DL3ABC")}, {S("band"), S("12M")}});
    // A call of no known country is no country of its own.
    AddQso({{S("time_on"), S("10:06")}, {S("callsign"), S("QQ1QQQ")}});
    ConfigIni->WriteInteger(S("CabrilloExport"), S("CountryToCount"), 230);
    FilterContest();
    Prepare();
    // The setting holds the number alone; the window finds the prefix for it when it opens.
    EXPECT_EQ(W<QLineEdit>("edtCabCountC")->text(), S("DL"));
    EXPECT_FALSE(W<QPlainTextEdit>("mCabStatistics")->isVisible());
    W<QComboBox>("cmbCabInfoREx2")->setCurrentIndex(7); // loc
    Export();
    EXPECT_TRUE(W<QLabel>("lblCabStats")->isVisible());
    EXPECT_TRUE(W<QLabel>("lblCabStats")->font().bold());
    QPlainTextEdit *memo = W<QPlainTextEdit>("mCabStatistics");
    EXPECT_TRUE(memo->isVisible());
    // Six of the seven QSOs are valid. The countries are KH6, K, DL and OK. DL counts 2 because
    // DL3ABC was rejected, and JO50AB and JO50XX share one square. The continents add up to 5,
    // since QQ1QQQ belongs to none of them.
    EXPECT_EQ(memo->toPlainText().split(u'\n'), (QStringList{S("Valid QSOs: 6"),
                                                             S("Total country count: 4"),
                                                             S("User def pfx count: 2"),
                                                             S("Locator Count: 3   BL11 FN42 JO50 "),
                                                             S("NA Qsos:   1 Pfx: K "),
                                                             S("SA Qsos:   0 Pfx: "),
                                                             S("OC Qsos:   1 Pfx: KH6 "),
                                                             S("AS Qsos:   0 Pfx: "),
                                                             S("EU Qsos:   3 Pfx: DL OK "),
                                                             S("AF Qsos:   0 Pfx: ")}));
    EXPECT_EQ(W<QLabel>("lblCabError")->text(),
              S("1 of 7 qsos were ignored! Please check: ") + Cab()->GetRejectFileName());
}

// Before any click the window names the filter and the contest info the
// export needs, each with its state; the refusals stay as they were.
TEST_P(TCabrilloWindowTest, TheWindowSaysWhatTheExportNeedsAndWhatIsMissing)
{
    struct TCase
    {
        const char *Name;
        bool Filter;
        // Changes made on top of complete station data; an empty list leaves them complete.
        std::vector<std::pair<const char *, const char *>> Station;
        const char *FilterState, *InfoState;
    } cases[] = {
        {"nothing", false, {{"MailingAddress", ""}, {"ZipCity", ""}, {"Email", ""}}, "missing",
         "missing Mailing Address, ZIP, E-Mail"},
        {"filter, no e-mail", true, {{"Email", ""}}, "set", "missing E-Mail"},
        {"filter, blank ZIP", true, {{"ZipCity", "   "}}, "set", "missing ZIP"},
        {"info, no filter", false, {}, "missing", "filled"},
        {"ready", true, {}, "set", "filled"},
    };
    AddQso();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The settings outlive a case, so the fields blanked by the case before are filled again
        // first.
        ConfigIni->WriteString(S("Station"), S("MailingAddress"), S("Main Street 1"));
        ConfigIni->WriteString(S("Station"), S("ZipCity"), S("12345 Praha 4"));
        ConfigIni->WriteString(S("Station"), S("Email"), S("jan@example.org"));
        for (const auto &[key, value] : c.Station)
            ConfigIni->WriteString(S("Station"), S(key), S(value));
        // Drops the filter of the case before. It is set again before Prepare, because the text is
        // checked right after opening, before any click.
        Dm->IsFilter = false;
        if (c.Filter)
            FilterContest();
        Prepare();
        QLabel *needs = W<QLabel>("lblCabNeeds");
        EXPECT_TRUE(needs->isVisible());
        EXPECT_EQ(needs->text(), S("Needed for the export:\n- an active filter in the log window: ") + S(c.FilterState)
                                     + S("\n- Contest info in Preferences/Station (Mailing Address, ZIP, E-Mail): ")
                                     + S(c.InfoState));
        // The listed station changes all blank a field, so any entry means that the info is
        // incomplete.
        const bool ready = c.Filter && c.Station.empty();
        EXPECT_EQ(IsRed(needs), !ready);
        Export();
        // With both the filter and the info missing there is still one box, since the first failed
        // check ends the export.
        EXPECT_EQ(BoxTexts().size(), ready ? 0 : 1) << BoxTexts().join(u'\n').toStdString();
        EXPECT_EQ(QFile::exists(Target(S("log.cbr"))), ready);
        // Otherwise the next case would meet the overwrite question or take this file for its own.
        QFile::remove(Target(S("log.cbr")));
    }

    // A field filled while the window is open shows at the next try.
    Dm->IsFilter = false;
    // The window opens with the address missing, and the setting changes behind it. The export has
    // to read the settings anew, so the refusal is now about the filter and the text says
    // "filled".
    ConfigIni->WriteString(S("Station"), S("Email"), QString());
    Prepare();
    ConfigIni->WriteString(S("Station"), S("Email"), S("-"));
    Export();
    EXPECT_EQ(BoxTexts(), QStringList{S("You must first use filter for qsos to export!")});
    EXPECT_TRUE(W<QLabel>("lblCabNeeds")->text().endsWith(S("): filled")));
}

// Runs the window's tests on SQLite alone. The tests of the base fixture are not repeated here,
// because a derived fixture inherits its helpers but not its tests.
INSTANTIATE_TEST_SUITE_P(Sqlite, TCabrilloWindowTest, ::testing::Values(cBackendSqlite));
