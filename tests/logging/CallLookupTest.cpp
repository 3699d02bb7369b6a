// The call lookup of the QSO window on a real SQLite log.
#include "tests/logging/QsoWindowFixture.h"

#include "data/dmSqlImpExp.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Records what the tuning hook was given. The counter tells a hook that never ran from one that
// was passed zero and an empty mode.
struct TTune
{
    double kHz = 0;
    QString Mode;
    int Calls = 0;
};

} // namespace

// Works on the QSO window with QSOs written straight into the log table. Most tests call the
// handlers of the call field directly through LookUp(); the others send real keys and focus
// changes.
class TCallLookupTest : public TQsoWindowTest
{
protected:
    // The hooks are static, and the tests store lambdas in them that may refer to their local
    // variables. They are cleared here so that no later window calls into a test that has ended.
    void TearDown() override
    {
        TfrmNewQSO::TuneRig = nullptr;
        TfrmNewQSO::RigModeFreq = nullptr;
        TQsoWindowTest::TearDown();
    }

    // One QSO; empty texts are stored as NULL.
    void AddQso(const QString &date, const QString &call, const QString &name, const QString &qth,
                const QString &loc, const QString &qslrDate = QString(), const QString &band = QStringLiteral("20M"),
                const QString &mode = QStringLiteral("CW"))
    {
        // Gives the quoted text or the bare word NULL, which is why the place markers for these
        // values stand without quotes in the statement.
        auto v = [](const QString &s) { return s.isEmpty() ? QStringLiteral("NULL") : "'" + s + "'"; };
        // The part before the first slash, so OK1ABC/P is stored with the idcall OK1ABC and counts
        // as a variant of that call.
        const QString idcall = call.section(QLatin1Char('/'), 0, 0);
        // The first arg() fills the eight lowest markers in one pass, the second takes %9 and %10.
        // The QSL mark is set exactly when a confirmation date is given. All rows have entity 503
        // and frequency 14.025, whatever the band, so a test on bands relies on the band column.
        Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, band, mode, "
                            "rst_s, rst_r, name, qth, loc, adif, qsl_r, qslr_date) VALUES "
                            "('%1', '10:00', '10:01', '%2', '%3', 14.025, '%4', '%5', '599', '599', %6, %7, %8, 503, "
                            "%9, %10)")
                 .arg(date, call, idcall, band, mode, v(name), v(qth), v(loc))
                 .arg(qslrDate.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'Q'"), v(qslrDate)));
    }
    QLineEdit *Call() { return Widget<QLineEdit>("edtCall"); }
    QString Text(const char *edit) { return Widget<QLineEdit>(edit)->text(); }
    // Plays entering the field, changing the text and leaving it, in that order. The leaving
    // handler must be able to tell whether the call has changed since the field was entered.
    void LookUp(const QString &call)
    {
        frmNewQSO->edtCallEnter();
        Call()->setText(call);
        frmNewQSO->edtCallExit();
    }
};

TEST_F(TCallLookupTest, FillsEmptyFieldsFromTheOldestQsoWithAValue)
{
    // The values are spread so that each field has a different source: this oldest QSO has no name
    // but a QTH and a locator, the next has the first name, and the newest brings a name that must
    // not win.
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1ABC"), QString(), QStringLiteral("Praha"),
           QStringLiteral("JO70FB"), QStringLiteral("2020-04-01"));
    AddQso(QStringLiteral("2021-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QStringLiteral("Brno"),
           QString(), QStringLiteral("2021-05-01"), QStringLiteral("40M"));
    AddQso(QStringLiteral("2022-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Honza"), QString(), QString());
    AddQso(QStringLiteral("2022-03-02"), QStringLiteral("OK1XX"), QStringLiteral("Other"), QStringLiteral("Plzen"),
           QString());
    // Filled before the lookup, to show that a field with text is left alone.
    Widget<QLineEdit>("edtCounty")->setText(QStringLiteral("typed"));

    LookUp(QStringLiteral("OK1ABC"));

    EXPECT_EQ(Text("edtName"), QStringLiteral("Jan"));      // the newest QSO has another name
    EXPECT_EQ(Text("edtQTH"), QStringLiteral("Praha"));     // the older of two QTHs
    EXPECT_EQ(Text("edtGrid"), QStringLiteral("JO70fb"));  // only the oldest QSO has one
    EXPECT_EQ(Text("edtCounty"), QStringLiteral("typed"));  // filled fields stay
    // The number is that of the QSO about to be logged: three with this call and one more. OK1XX
    // does not count.
    EXPECT_EQ(Widget<QLabel>("lblQSONr")->text(), QStringLiteral("4"));
    // The newest confirmation is the one shown.
    const QString country = Widget<QPlainTextEdit>("mCountry")->toPlainText();
    // Two QSOs are confirmed, and the later date belongs to the 40M one. The older confirmation
    // must not appear beside it.
    EXPECT_TRUE(country.contains(QStringLiteral("2021-05-01  40M  QSL rcvd"))) << country.toStdString();
    EXPECT_FALSE(country.contains(QStringLiteral("2020-04-01")));
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), QStringLiteral("OK"));
    EXPECT_EQ(frmNewQSO->IdCall, QStringLiteral("OK1ABC"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(1), QStringLiteral("Ref.call (CTRL+R): OK1ABC"));
}

TEST_F(TCallLookupTest, AllVariantsTakesQthAndLocatorOnlyFromTheExactCall)
{
    // With this setting the QSOs of OK1ABC and OK1ABC/P are looked up together through their
    // common idcall.
    ConfigIni->WriteBool(QStringLiteral("NewQSO"), QStringLiteral("AllVariants"), true);
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QStringLiteral("Praha"),
           QStringLiteral("JO70FB"));
    AddQso(QStringLiteral("2021-03-01"), QStringLiteral("OK1ABC/P"), QString(), QStringLiteral("Snezka"), QString());

    LookUp(QStringLiteral("OK1ABC/P"));

    // The name may come from the other variant, as the person is the same. QTH and locator may
    // not: the grid stays empty although OK1ABC has JO70FB. Both QSOs count, so the next number is
    // 3.
    EXPECT_EQ(Text("edtName"), QStringLiteral("Jan"));
    EXPECT_EQ(Text("edtQTH"), QStringLiteral("Snezka"));
    EXPECT_EQ(Text("edtGrid"), QString());
    EXPECT_EQ(Widget<QLabel>("lblQSONr")->text(), QStringLiteral("3"));
}

TEST_F(TCallLookupTest, LeavingTheFieldWithTheSameCallRunsNoStatement)
{
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QString(), QString());
    // At this level the executed statements are printed to standard output, where the test can
    // count them.
    dmData->DebugLevel = 1;
    // Counts how often the view's name occurs in the output captured during one lookup. The
    // capture covers LookUp() alone, so statements from adding QSOs are not included.
    auto lookupStatements = [&](const QString &call) {
        ::testing::internal::CaptureStdout();
        LookUp(call);
        return QString::fromStdString(::testing::internal::GetCapturedStdout())
            .count(QStringLiteral("view_havrik_main_by_qsodate"));
    };
    EXPECT_EQ(lookupStatements(QStringLiteral("OK1ABC")), 1);
    // Adding a QSO and clearing the name make a repeated lookup visible: it would raise the number
    // to 3 and fill in Jan again.
    AddQso(QStringLiteral("2021-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QString(), QString());
    Widget<QLineEdit>("edtName")->clear();

    EXPECT_EQ(lookupStatements(QStringLiteral("OK1ABC")), 0);
    EXPECT_EQ(Widget<QLabel>("lblQSONr")->text(), QStringLiteral("2"));
    EXPECT_EQ(Text("edtName"), QString());

    // Another call does run the statement. It has no QSO, so the number goes back to 1.
    EXPECT_EQ(lookupStatements(QStringLiteral("OK1ABD")), 1);
    EXPECT_EQ(Widget<QLabel>("lblQSONr")->text(), QStringLiteral("1"));
    // The level belongs to the global data module, so it is set back by hand.
    dmData->DebugLevel = 0;
}

TEST_F(TCallLookupTest, TypingAndLeavingTheFieldLooksUp)
{
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QString(), QString());
    // Keyboard focus and its events need an active window.
    QApplication::setActiveWindow(frmNewQSO);
    Call()->setFocus();
    // Lets the focus event arrive before the first key is typed.
    RunEvents(50);
    // Typed in lower case on purpose, as the field turns the letters into capitals.
    QTest::keyClicks(Call(), QStringLiteral("ok1abc"));
    EXPECT_EQ(Call()->text(), QStringLiteral("OK1ABC"));
    // Typing already resolves the entity.
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), QStringLiteral("OK"));
    EXPECT_EQ(Widget<QLineEdit>("edtWAZ")->text(), QStringLiteral("15"));
    // Moving the focus away is what starts the lookup here; no handler is called directly.
    Widget<QLineEdit>("edtName")->setFocus();
    RunEvents(50);
    EXPECT_EQ(Text("edtName"), QStringLiteral("Jan"));
    EXPECT_EQ(Widget<QLabel>("lblQSONr")->text(), QStringLiteral("2"));
}

TEST_F(TCallLookupTest, EnterWithAFrequencyTunesTheRigAndSavesNothing)
{
    TTune tune;
    // Takes the variables by reference, so the hook must not outlive this test. It is removed
    // further down and again in TearDown().
    TfrmNewQSO::TuneRig = [&](double kHz, const QString &mode) {
        tune.kHz = kHz;
        tune.Mode = mode;
        ++tune.Calls;
    };
    int saves = 0;
    // Counts clicks on the button, so it also notices a save that the Enter key starts through it.
    QObject::connect(Widget<QPushButton>("btnSave"), &QPushButton::clicked, [&] { ++saves; });

    // The text is read as kHz and cleared once the rig has been tuned. The mode is chosen from the
    // frequency: CW for 14025, and LSB for 3750 below.
    Call()->setText(QStringLiteral("14025"));
    QTest::keyClick(Call(), Qt::Key_Return);
    EXPECT_EQ(tune.Calls, 1);
    EXPECT_DOUBLE_EQ(tune.kHz, 14025.0);
    EXPECT_EQ(tune.Mode, QStringLiteral("CW"));
    EXPECT_EQ(Call()->text(), QString());
    EXPECT_EQ(saves, 0);

    Call()->setText(QStringLiteral("3750"));
    // Enter on the number pad is a separate key code with a modifier and must behave like Return.
    QTest::keyClick(Call(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(tune.Calls, 2);
    EXPECT_EQ(tune.Mode, QStringLiteral("LSB"));
    EXPECT_EQ(saves, 0);

    // A call is saved instead (the save's own checks are not this test's).
    TfrmNewQSO::TuneRig = nullptr;
    // Begins like a number in exponent form, 2E0, but is a call and must be saved rather than
    // tuned to.
    Call()->setText(QStringLiteral("2E0ABC"));
    QTest::keyClick(Call(), Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(tune.Calls, 2);
}

TEST(TCallLookupText, FrequencyTexts)
{
    // Blanks around the number are allowed. "2E1" and "1E3" would pass as numbers in a general
    // conversion, but they are refused because they may be the start of a call. "14." without a
    // digit behind the point is refused too.
    struct
    {
        const char *Text;
        bool Frequency;
        double KHz;
    } cases[] = {{"14025", true, 14025}, {"7010.5", true, 7010.5}, {" 3500 ", true, 3500}, {"2E1", false, 0},
                 {"1E3", false, 0},      {"OK1ABC", false, 0},     {"14.", false, 0},     {"", false, 0}};
    for (const auto &c : cases) {
        double kHz = 0;
        EXPECT_EQ(TfrmNewQSO::IsKhzFrequencyText(QString::fromLatin1(c.Text), kHz), c.Frequency) << c.Text;
        // The value is compared for accepted texts alone; for a refused one nothing is expected of
        // it.
        if (c.Frequency) {
            EXPECT_DOUBLE_EQ(kHz, c.KHz) << c.Text;
        }
    }
}

TEST(TCallLookupText, SignedReports)
{
    // The result has a sign and two digits: 7 becomes +07 and -5 becomes -05. Blanks are trimmed,
    // and an empty report stays empty instead of becoming +00.
    const char *cases[][2] = {{"-5", "-05"},  {"7", "+07"}, {"-15", "-15"}, {"12", "+12"},
                              {" -3 ", "-03"}, {"+5", "+05"}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TfrmNewQSO::SignedReport(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
}

TEST_F(TCallLookupTest, StatusLineTellsWhatIsNewAndColoursIt)
{
    ConfigIni->WriteInteger(QStringLiteral("DXCluster"), QStringLiteral("NewCountry"), 0x00FF00);
    // The stored colour has red in its lowest byte, so 0xFF0000 is blue and shows up as #0000ff in
    // the style sheet. The green above reads the same either way round.
    ConfigIni->WriteInteger(QStringLiteral("DXCluster"), QStringLiteral("NewBand"), 0xFF0000);
    auto *info = Widget<QLabel>("lblCountryInfo");
    auto *freq = Widget<QComboBox>("cmbFreq");

    LookUp(QStringLiteral("OK1ABC"));
    EXPECT_EQ(info->text(), QStringLiteral("New country!!"));
    EXPECT_TRUE(info->styleSheet().contains(QStringLiteral("#00ff00"))) << info->styleSheet().toStdString();

    // A confirmed QSO of another call in the same entity, on 20M in CW. From here on the country
    // is no longer new, and what the line says depends on band and mode.
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1XX"), QString(), QString(), QString(),
           QStringLiteral("2020-04-01"), QStringLiteral("20M"), QStringLiteral("CW"));
    Call()->clear(); // the next QSO
    // 7.010 lies in the 40 m band, where the entity has no QSO yet, so the band is what is new.
    freq->setEditText(QStringLiteral("7.010"));
    LookUp(QStringLiteral("OK1ABD"));
    EXPECT_EQ(info->text(), QStringLiteral("New band country!!"));
    EXPECT_TRUE(info->styleSheet().contains(QStringLiteral("#0000ff"))) << info->styleSheet().toStdString();

    Call()->clear();
    // Back on the band and mode of the confirmed QSO, so nothing is new. The third text has its
    // own green, for which no setting is written here.
    freq->setEditText(QStringLiteral("14.025"));
    Widget<QComboBox>("cmbMode")->setCurrentText(QStringLiteral("CW"));
    LookUp(QStringLiteral("OK1ABE"));
    EXPECT_EQ(info->text(), QStringLiteral("Confirmed country!!"));
    EXPECT_TRUE(info->styleSheet().contains(QStringLiteral("#008000")));
    // The statistic grids show the confirmed QSO of the entity, not of the call.
    auto *stat = Widget<QTableWidget>("sgrdStatistic");
    bool confirmed = false;
    // The column is found by its heading "14" in row 0, not by a fixed position, because the bands
    // shown may differ. Column 0 is skipped.
    for (int c = 1; c < stat->columnCount(); ++c)
        if (stat->item(0, c) && stat->item(0, c)->text() == QLatin1String("14") && stat->item(2, c))
            confirmed = stat->item(2, c)->text().startsWith(QLatin1Char('Q'));
    EXPECT_TRUE(confirmed);
    auto *callStat = Widget<QTableWidget>("sgrdCallStatistic");
    // OK1ABE itself has no QSO, so no column may show a confirmation in the grid for the call.
    for (int c = 1; c < callStat->columnCount(); ++c)
        EXPECT_FALSE(callStat->item(2, c) && callStat->item(2, c)->text().contains(QLatin1Char('Q'))) << c;
    auto *pages = Widget<QTabWidget>("pgDetails");
    EXPECT_EQ(pages->tabText(pages->indexOf(Widget<QWidget>("tabDXCCStat"))), QStringLiteral("OK statistic"));
    EXPECT_EQ(pages->tabText(pages->indexOf(Widget<QWidget>("tabCallStat"))), QStringLiteral("OK1ABE statistic"));
}

TEST_F(TCallLookupTest, IslandEntityFillsTheIotaList)
{
    Exec(dmSqlImpExp->InsertIotaWithPrefSql(QStringLiteral("AF-004"), QStringLiteral("Canary Islands"),
                                            QStringLiteral("EA8"), QString()));
    // This island has a pattern for calls besides the prefix, while AF-004 has the prefix alone.
    Exec(dmSqlImpExp->InsertIotaWithPrefSql(QStringLiteral("AF-099"), QStringLiteral("Small Island"),
                                            QStringLiteral("EA8"), QStringLiteral("^EA8X")));
    // EA8XA fits "^EA8X", so AF-099 is preselected. Both islands of the prefix stay in the list,
    // as the pattern is a hint and not a filter.
    LookUp(QStringLiteral("EA8XA"));
    auto *iota = Widget<QComboBox>("cmbIOTA");
    EXPECT_EQ(iota->count(), 2);
    EXPECT_EQ(iota->currentText(), QStringLiteral("AF-099"));
    EXPECT_TRUE(Widget<QLabel>("lblIOTA")->styleSheet().contains(QStringLiteral("#ff0000")));

    Call()->clear(); // a new QSO
    EXPECT_EQ(Widget<QLabel>("lblIOTA")->styleSheet(), QString());
    LookUp(QStringLiteral("OK1ABC"));
    // An entity without islands must empty the list left by the earlier call.
    EXPECT_EQ(iota->count(), 0);
    EXPECT_EQ(Widget<QLabel>("lblIOTA")->styleSheet(), QString());
}

TEST_F(TCallLookupTest, DistanceFromLocatorsOrFromTheEntity)
{
    frmNewQSO->MyLocator = QStringLiteral("JO70FD");
    // No locator is known for this call, so the distance comes from the entity's position. Only
    // the unit is checked for it.
    LookUp(QStringLiteral("DL1ABC"));
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), QStringLiteral("DL"));
    const QString byEntity = Widget<QLabel>("lblQRA")->text();
    EXPECT_TRUE(byEntity.endsWith(QStringLiteral("km"))) << byEntity.toStdString();
    // The DOK field is shown for a German call. isVisibleTo() asks about the field within its
    // window and does not need the window to be on screen.
    EXPECT_TRUE(Widget<QLineEdit>("edtDOK")->isVisibleTo(frmNewQSO));

    // With a locator in the field the distance is measured between the two locators, which gives a
    // definite number to compare.
    Widget<QLineEdit>("edtGrid")->setText(QStringLiteral("JN58TD"));
    frmNewQSO->ShowDistanceAndSunTimes();
    EXPECT_EQ(Widget<QLabel>("lblQRA")->text(), QStringLiteral("303km"));
    EXPECT_EQ(Widget<QLabel>("lblAzi")->text(), frmNewQSO->LastAzimuth);
    EXPECT_FALSE(Widget<QLabel>("lblTarSunRise")->text().isEmpty());

    ConfigIni->WriteBool(QStringLiteral("Program"), QStringLiteral("ShowMiles"), true);
    frmNewQSO->ShowDistanceAndSunTimes();
    // 303 km times 0.6214 is 188.3, shown as 188.
    EXPECT_EQ(Widget<QLabel>("lblQRA")->text(), QStringLiteral("188mi"));

    // No entity found: the locators still give the distance.
    Widget<QLabel>("lblDXCC")->setText(QStringLiteral("!"));
    // Cleared first, so that the same text cannot simply be left over from the step before.
    Widget<QLabel>("lblQRA")->clear();
    frmNewQSO->ShowDistanceAndSunTimes();
    EXPECT_EQ(Widget<QLabel>("lblQRA")->text(), QStringLiteral("188mi"));
    // With neither a locator nor an entity there is nothing to measure, and the old distance must
    // disappear.
    Widget<QLineEdit>("edtGrid")->clear();
    frmNewQSO->ShowDistanceAndSunTimes();
    EXPECT_EQ(Widget<QLabel>("lblQRA")->text(), QString());
}

TEST_F(TCallLookupTest, RigModeAndFrequencyAreTakenAtLookup)
{
    // Stands in for a connected rig: it fills both texts and returns true to say that they are
    // valid. The frequency is taken over as text, so its trailing zeros remain.
    TfrmNewQSO::RigModeFreq = [](QString &mode, QString &freq) {
        mode = QStringLiteral("SSB");
        freq = QStringLiteral("14.20000");
        return true;
    };
    LookUp(QStringLiteral("OK1ABC"));
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), QStringLiteral("14.20000"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), QStringLiteral("SSB"));
}

TEST_F(TCallLookupTest, GetCallInfoTakesCallModeAndReport)
{
    AddQso(QStringLiteral("2020-03-01"), QStringLiteral("OK1ABC"), QStringLiteral("Jan"), QString(), QString());
    // One call does the work of typing: it sets the call, looks it up, selects the mode and writes
    // the report with sign and two digits. The report goes to the sent side, and the received one
    // stays empty.
    frmNewQSO->GetCallInfo(QStringLiteral("OK1ABC"), QStringLiteral("FT8"), QStringLiteral("-5"));
    EXPECT_EQ(Call()->text(), QStringLiteral("OK1ABC"));
    EXPECT_EQ(Text("edtName"), QStringLiteral("Jan"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), QStringLiteral("FT8"));
    EXPECT_EQ(Text("edtHisRST"), QStringLiteral("-05"));
    EXPECT_EQ(Text("edtMyRST"), QString());
}

TEST_F(TCallLookupTest, ManualEntitySurvivesTypingTheSameCall)
{
    LookUp(QStringLiteral("OK1ABC"));
    // Chosen by hand in the country picker: Germany.
    frmNewQSO->ManualDXCC = true;
    // The number and the label are changed together with the flag, as they describe the same
    // choice: 230 goes with DL.
    frmNewQSO->DXCCAdif = 230;
    Widget<QLabel>("lblDXCC")->setText(QStringLiteral("DL"));
    // Equal to the text in the field, so the key handler sees an unchanged call and must leave the
    // manual choice alone.
    frmNewQSO->OrigCall = QStringLiteral("OK1ABC");
    frmNewQSO->edtCallKeyUp(Qt::Key_C);
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), QStringLiteral("DL"));
    EXPECT_TRUE(frmNewQSO->ManualDXCC);
    EXPECT_EQ(frmNewQSO->DXCCAdif, 230);

    // A different call ends the manual choice: the flag drops and the entity is worked out from
    // the call again, giving OK.
    Call()->setText(QStringLiteral("OK1ABD"));
    frmNewQSO->edtCallKeyUp(Qt::Key_D);
    EXPECT_FALSE(frmNewQSO->ManualDXCC);
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), QStringLiteral("OK"));
}
