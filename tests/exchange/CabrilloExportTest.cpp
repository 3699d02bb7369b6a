// The Cabrillo export window on both engines: the file from a filtered
// log, its QSO lines, the reject file, the result line and statistics, the
// checks before an export, templates and the window's own fields.
#include "exchange/frmCabrilloExport.h"
#include "tests/exchange/ContestExportFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPlainTextEdit>

namespace {
QString S(const char *text) { return QString::fromUtf8(text); }
} // namespace

class TCabrilloExportTest : public TContestExportTest
{
protected:
    TfrmCabrilloExport &OpenCabrillo() { return Open<TfrmCabrilloExport>(); }
    TfrmCabrilloExport *Cab() const { return static_cast<TfrmCabrilloExport *>(Window_.get()); }
    // The window as the user leaves it before an export into "log.cbr".
    void Prepare()
    {
        OpenCabrillo();
        SetText("edtCabFileName", Target(S("log.cbr")));
    }
    QStringList Export(std::initializer_list<TModalResult> answers = {})
    {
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
    AddQso({{S("time_on"), S("10:05")}, {S("time_off"), S("10:06")}, {S("callsign"), S("K1ABC")},
            {S("freq"), S("7.15")}, {S("band"), S("40M")}, {S("mode"), S("SSB")}, {S("rst_s"), S("59")},
            {S("rst_r"), S("57")}, {S("stx"), S("2")}, {S("srx"), S("17")}, {S("operator"), S("OK1OPR")},
            {S("adif"), S("291")}});
    AddQso({{S("time_on"), S("10:10")}, {S("time_off"), S("10:12")}, {S("callsign"), S("OK1XYZ")},
            {S("freq"), S("3.5")}, {S("band"), S("80M")}, {S("mode"), S("SSB")}, {S("stx"), S("3")},
            {S("srx"), S("9")}, {S("adif"), S("503")}});
    AddQso({{S("qsodate"), S("2025-03-02")}, {S("callsign"), S("F5AAA")}, {S("contestname"), S("OTHER")}});
    FilterContest();
    Prepare();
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
    ASSERT_FALSE(country.isEmpty());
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
    EXPECT_EQ(file, expected);
    EXPECT_EQ(W<QLabel>("lblCabError")->text(), S("3 entries were exported."));
    EXPECT_TRUE(W<QLabel>("lblCabError")->isVisible());
    EXPECT_FALSE(IsRed(W<QLabel>("lblCabError")));
    EXPECT_TRUE(W<QPushButton>("btnResultFile")->isVisible());
    EXPECT_TRUE(W<QLabel>("lblCabDone")->isVisible());
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    EXPECT_EQ(RejectText(), QString());

    W<QPushButton>("btnResultFile")->click();
    EXPECT_EQ(Opened, QStringList{Target(S("log.cbr"))});
}

HAVRIK_DATA_MODULE_ENGINES(TCabrilloExportTest);
