// The WAZ, ITU, WAC and WAS window on both engines: which items land in
// which rows, TOTAL and the summary, the mode and profile filter, a
// refused profile, the per-kind settings and the station list.
#include "statistics/frmShowStations.h"
#include "statistics/frmWAZITUStat.h"
#include "tests/statistics/StatFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Holds one window at a time and reaches its widgets by object name. A grid row reads as label,
// three bands, TOTAL.
class TWazItuStatTest : public TStatTest
{
protected:
    // The kind is set before show, and tests read the grid right after Open without a refresh.
    // QSOs and settings therefore have to be stored before this call.
    void Open(int kind)
    {
        Window = std::make_unique<TfrmWAZITUStat>();
        Window->StatKind = kind;
        Window->show();
    }
    QTableWidget *Grid() { return Child<QTableWidget>(Window.get(), "grdStat"); }
    // The row whose label is given, cells joined by "|".
    QString Row(const QString &label)
    {
        const QStringList rows = GridRows(Grid());
        for (const QString &row : rows)
            if (row.section(QLatin1Char('|'), 0, 0) == label)
                return row;
        return S("<no row>");
    }
    // Leaves out the heading and the rows without a mark. Five cells make four bars, so an empty
    // row such as "AF||||" ends in all four, while "5|L|X||Q" stays.
    QStringList Marked()
    {
        QStringList rows = GridRows(Grid()).mid(1);
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QString &r) { return r.endsWith(S("||||")); }),
                   rows.end());
        return rows;
    }
    // Row 0 is the heading, row 1 WKD and row 2 CFM, which is why tests pick value(1) and
    // value(2).
    QStringList Summary() { return GridRows(Child<QTableWidget>(Window.get(), "grdSumStat")); }
    void Refresh() { Child<QPushButton>(Window.get(), "btnRefresh")->click(); }

    void TearDown() override
    {
        // The window goes before the base class destroys the DXCC module and closes the data
        // module.
        Window.reset();
        TStatTest::TearDown();
    }

    std::unique_ptr<TfrmWAZITUStat> Window;
};

TEST_P(TWazItuStatTest, ItuZonesAbove75)
{
    // Zones 1 to 75 sit in the row of their own number, 78 and 90 follow in rows 76 and 77. The
    // other three zones here, 76, 80 and 91, have no row.
    for (int zone : {28, 75, 76, 78, 80, 90, 91})
        Qso({{S("itu"), QString::number(zone)}, {S("qsl_r"), S("'Q'")}});
    Open(TfrmWAZITUStat::cITU);
    EXPECT_EQ(Window->windowTitle(), S("ITU statistic"));
    // 77 zones and the heading. ASSERT, because the next lines read rows 76 and 77.
    ASSERT_EQ(Grid()->rowCount(), 78);
    EXPECT_EQ(GridText(Grid(), 0, 0), S("ITU"));
    EXPECT_EQ(GridText(Grid(), 0, 76), S("78"));
    EXPECT_EQ(GridText(Grid(), 0, 77), S("90"));
    EXPECT_EQ(Marked(), (QStringList{S("28||Q||Q"), S("75||Q||Q"), S("78||Q||Q"), S("90||Q||Q")}));
    // Seven QSOs but four zones counted: a zone without a row is missing from the summary too.
    EXPECT_EQ(Summary(), (QStringList{S("|7|14|144|TOTAL"), S("WKD|0|4|0|4"), S("CFM|0|4|0|4")}));
}

TEST_P(TWazItuStatTest, ContinentsInCapitalsOnly)
{
    // "eu" and "XX" match no row. Had "eu" been folded to capitals, the result would look the same
    // as for "EU" alone, so ItemsToRows checks "sa" by itself.
    for (const char *cont : {"EU", "eu", "XX", "SA"})
        Qso({{S("cont"), S("'%1'").arg(S(cont))}, {S("band"), S("'40M'")}});
    Open(TfrmWAZITUStat::cWAC);
    EXPECT_EQ(Window->windowTitle(), S("WAC statistic"));
    // The whole grid is compared, which also fixes the order of the continents. X marks a worked
    // item without a confirmation.
    EXPECT_EQ(GridRows(Grid()),
              (QStringList{S("Cont|7|14|144|TOTAL"), S("AF||||"), S("AN||||"), S("AS||||"), S("EU|X|||X"),
                           S("NA||||"), S("OC||||"), S("SA|X|||X")}));
}

TEST_P(TWazItuStatTest, StatesOfTheThreeUsEntitiesOnly)
{
    // The default adif 291 applies here; 6 and 110 below are the other two entities whose states
    // count.
    Qso({{S("state"), S("'CA'")}, {S("lotw_qslr"), S("'L'")}});
    Qso({{S("state"), S("'AK'")}, {S("adif"), S("6")}});
    Qso({{S("state"), S("'HI'")}, {S("adif"), S("110")}, {S("band"), S("'2M'")}});
    Qso({{S("state"), S("'TX'")}, {S("adif"), S("230")}});  // not a US entity
    Qso({{S("state"), S("'DC'")}});                         // no row of its own
    Open(TfrmWAZITUStat::cWAS);
    EXPECT_EQ(Window->windowTitle(), S("WAS statistic"));
    // The heading and 50 states.
    EXPECT_EQ(Grid()->rowCount(), 51);
    EXPECT_EQ(Marked(), (QStringList{S("AK, Alaska||X||X"), S("CA, California||L||Q"), S("HI, Hawaii|||X|X")}));
    // AK and CA on 20M, HI on 2M, three in TOTAL. Of these CA alone is confirmed.
    EXPECT_EQ(Summary().value(1), S("WKD|0|2|1|3"));
    EXPECT_EQ(Summary().value(2), S("CFM|0|1|0|1"));
}

// Confirmed by LoTW on one band and worked on another: "L", "X" and "Q" in
// TOTAL, counted once worked and once confirmed there. The letter of the
// last confirming group stays, an unconfirmed group never turns it back.
TEST_P(TWazItuStatTest, TotalAndSummary)
{
    Qso({{S("waz"), S("5")}, {S("band"), S("'40M'")}, {S("lotw_qslr"), S("'L'")}});
    Qso({{S("waz"), S("5")}, {S("band"), S("'20M'")}});
    // Zone 14 has a confirmed and an unconfirmed QSO on the same band; the cell has to stay Q.
    Qso({{S("waz"), S("14")}, {S("qsl_r"), S("'Q'")}});
    Qso({{S("waz"), S("14")}});
    Qso({{S("waz"), S("40")}, {S("band"), S("'6M'")}, {S("qsl_r"), S("'Q'")}}); // band not enabled
    // 41 and 0 lie just outside the 40 zones and must leave no mark and no count.
    Qso({{S("waz"), S("41")}});
    Qso({{S("waz"), S("0")}});
    Open(TfrmWAZITUStat::cWAZ);
    EXPECT_EQ(Window->windowTitle(), S("WAZ statistic"));
    EXPECT_EQ(Grid()->rowCount(), 41);
    EXPECT_EQ(Marked(), (QStringList{S("5|L|X||Q"), S("14||Q||Q")}));
    // TOTAL counts zones, not band cells: 40M has zone 5, 20M has zones 5 and 14, which makes 1
    // and 2 but 2 in TOTAL. Zone 5 is confirmed on 40M and zone 14 on 20M, so CFM also reaches 2.
    EXPECT_EQ(Summary(), (QStringList{S("|7|14|144|TOTAL"), S("WKD|1|2|0|2"), S("CFM|1|1|0|2")}));

    // Paper only: the LoTW group is worked; TOTAL follows.
    Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(0);
    // Changing the combo box alone is not enough; the choice is taken over by the refresh.
    Refresh();
    EXPECT_EQ(Marked(), (QStringList{S("5|X|X||X"), S("14||Q||Q")}));
    EXPECT_EQ(Summary().value(2), S("CFM|0|1|0|1"));
    // A refresh that went through stores the confirmation choice, here index 0.
    EXPECT_EQ(Get("WAZITU", "LastStat"), S("0"));
}

// A zone confirmed by one source alone is confirmed in its band, in TOTAL
// and in the summary, whichever source that is.
TEST_P(TWazItuStatTest, EachConfirmationSourceCountsInTheSummary)
{
    struct TSource
    {
        const char *Column, *Value, *Mark;
    } sources[] = {{"qsl_r", "'Q'", "Q"}, {"lotw_qslr", "'L'", "L"}, {"eqsl_qsl_rcvd", "'E'", "E"}};
    for (const TSource &c : sources) {
        SCOPED_TRACE(c.Column);
        // The log is emptied for each source, otherwise zone 7 would keep the confirmation of the
        // pass before.
        Exec(S("DELETE FROM havrik_main"));
        Qso({{S("waz"), S("7")}, {S(c.Column), S(c.Value)}});
        Qso({{S("waz"), S("8")}});
        Open(TfrmWAZITUStat::cWAZ);
        // With type 6 all three sources confirm. The marks below depend on it, so another value
        // ends the test.
        ASSERT_EQ(Window->CfmType, 6);
        // The band cell shows the letter of the source, TOTAL shows Q whichever it was. Zone 8 is
        // the unconfirmed counterpart, giving 2 worked and 1 confirmed.
        EXPECT_EQ(Marked(), (QStringList{S("7||%1||Q").arg(S(c.Mark)), S("8||X||X")}));
        EXPECT_EQ(Summary(), (QStringList{S("|7|14|144|TOTAL"), S("WKD|0|2|0|2"), S("CFM|0|1|0|1")}));
    }
}

TEST_P(TWazItuStatTest, ModeAndProfileFilter)
{
    // Zones 1 and 2 pass both filters. Zone 3 fails by its mode alone and zone 4 by its profile
    // alone, so each filter is seen to work.
    Qso({{S("waz"), S("1")}, {S("mode"), S("'SSB'")}, {S("profile"), S("1")}});
    Qso({{S("waz"), S("2")}, {S("mode"), S("'CW'")}, {S("profile"), S("2")}});
    Qso({{S("waz"), S("3")}, {S("mode"), S("'FT8'")}, {S("profile"), S("1")}});
    Qso({{S("waz"), S("4")}, {S("mode"), S("'SSB'")}, {S("profile"), S("3")}});
    // The digit at the end of the key is the kind, 0 for WAZ. Both values are written before Open,
    // which reads them.
    Set("WAZITUStat", "profiles0", S("1;2"));
    Set("WAZITUStat", "mode0", S("1"));
    Open(TfrmWAZITUStat::cWAZ);
    EXPECT_EQ(Child<QComboBox>(Window.get(), "cmbMode")->currentText(), S("SSB+CW"));
    EXPECT_EQ(Child<QComboBox>(Window.get(), "cmbMode")->itemText(0), S("ALL"));
    // The parentheses matter: without them "and" would bind tighter than "or" and let through QSOs
    // of other profiles.
    EXPECT_EQ(Window->QsoFilter, S("((mode = 'CW') or (mode = 'SSB')) and ((profile = 1) or (profile = 2))"));
    EXPECT_EQ(Marked(), (QStringList{S("1||X||X"), S("2||X||X")}));

    // A profile that is no whole number is named and nothing is refreshed.
    Qso({{S("waz"), S("9")}, {S("mode"), S("'CW'")}, {S("profile"), S("2")}});
    Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(2);
    Child<QLineEdit>(Window.get(), "edtProfiles")->setText(S("1;2a"));
    // Records message boxes from here to the end of the test, so the count goes on to 2 with the
    // second click.
    TMessageDlgRecorder boxes;
    Refresh();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.contains(S("\"2a\""))) << boxes.Last().Text.toStdString();
    EXPECT_EQ(boxes.Last().DlgType, mtError);
    EXPECT_EQ(Marked(), (QStringList{S("1||X||X"), S("2||X||X")}));
    // The combo box stands at 2, yet the stored and the active type are still 6: the profiles are
    // checked before the other choices are taken over.
    EXPECT_EQ(Get("WAZITU", "LastStat"), S("6"));
    EXPECT_EQ(Window->CfmType, 6);

    // Without a profile list: "Select profile" says it is not built yet.
    TfrmWAZITUStat::SelectProfile = nullptr;
    Child<QPushButton>(Window.get(), "btnSelectProfile")->click();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Last().Text, S("Select profile is not available yet."));
}

TEST_P(TWazItuStatTest, SelectedProfilesAreAppended)
{
    Open(TfrmWAZITUStat::cWAZ);
    auto *edit = Child<QLineEdit>(Window.get(), "edtProfiles");
    int next = 4;
    // SelectProfile is static and the lambda refers to locals of this test, so it has to be
    // cleared before the test ends.
    TfrmWAZITUStat::SelectProfile = [&](QWidget *, int &profile) {
        profile = next;
        return next > 0;
    };
    auto *button = Child<QPushButton>(Window.get(), "btnSelectProfile");
    // Covers an empty list, a list that needs a separator and one that already ends in it, where
    // no second ";" may appear.
    for (const auto &[before, after] : {std::pair{"", "4"}, {"1", "1;4"}, {"1;", "1;4"}}) {
        edit->setText(S(before));
        button->click();
        EXPECT_EQ(edit->text(), S(after)) << before;
    }
    // The callback now returns false, and the text has to stay as the last round left it.
    next = 0; // cancelled
    button->click();
    EXPECT_EQ(edit->text(), S("1;4"));
    TfrmWAZITUStat::SelectProfile = nullptr;
}

// Each kind keeps its own values, stored by the close button and by the
// window frame alike.
TEST_P(TWazItuStatTest, PerKindSettingsStoredHoweverTheWindowCloses)
{
    // The two passes use different kinds and values, so the second cannot succeed on what the
    // first one stored.
    for (bool byButton : {true, false}) {
        const int kind = byButton ? TfrmWAZITUStat::cWAC : TfrmWAZITUStat::cWAS;
        Open(kind);
        // Nothing is stored for the kind yet, so these are the default widths; state names need
        // the wider column.
        EXPECT_EQ(Grid()->columnWidth(0), byButton ? 40 : 140);
        Child<QLineEdit>(Window.get(), "edtProfiles")->setText(byButton ? S("3") : S("1;5"));
        Child<QComboBox>(Window.get(), "cmbMode")->setCurrentIndex(byButton ? 1 : 2);
        Grid()->setColumnWidth(0, byButton ? 77 : 150);
        if (byButton)
            Child<QPushButton>(Window.get(), "btnClose")->click();
        else
            Window->close();
        // Closing hides the window but Window still owns it.
        EXPECT_FALSE(Window->isVisible());
        const QString k = QString::number(kind);
        EXPECT_EQ(ConfigIni->ReadString(S("WAZITUStat"), S("profiles") + k, QString()), byButton ? S("3") : S("1;5"));
        EXPECT_EQ(ConfigIni->ReadInteger(S("WAZITUStat"), S("mode") + k, -1), byButton ? 1 : 2);
        EXPECT_EQ(ConfigIni->ReadInteger(S("WAZITUStat"), S("width") + k, -1), byButton ? 77 : 150);
    }
    // WAZ was never opened here, so its key must not exist.
    EXPECT_EQ(ConfigIni->ReadString(S("WAZITUStat"), S("profiles0"), S("<none>")), S("<none>"));
    // WAS was stored last, yet WAC comes back with its own 3 and 77.
    Open(TfrmWAZITUStat::cWAC);
    EXPECT_EQ(Child<QLineEdit>(Window.get(), "edtProfiles")->text(), S("3"));
    EXPECT_EQ(Grid()->columnWidth(0), 77);
}

TEST_P(TWazItuStatTest, StationListHeadingAndBandBreaks)
{
    // Logged in another order than listed: the 40m entry comes first, and on 20m zone 5 stands
    // before zone 14. Each confirmed QSO uses a different source.
    Qso({{S("waz"), S("14")}, {S("callsign"), S("'DL1ABC'")}, {S("freq"), S("14.025")}, {S("qsl_r"), S("'Q'")}});
    Qso({{S("waz"), S("5")}, {S("freq"), S("14.2")}, {S("mode"), S("'SSB'")}, {S("lotw_qslr"), S("'L'")}});
    Qso({{S("waz"), S("25")}, {S("callsign"), S("'JA1AA'")}, {S("freq"), S("7.01")}, {S("band"), S("'40M'")},
         {S("eqsl_qsl_rcvd"), S("'E'")}});
    Qso({{S("waz"), S("3")}, {S("callsign"), S("'W6XX'")}, {S("freq"), S("21.01")}}); // not confirmed
    Open(TfrmWAZITUStat::cWAZ);
    // An empty line opens each band group. Callsign, band, mode and item are padded to 20, 8, 5
    // and 5 characters, so the trailing spaces are part of the comparison.
    const QStringList expected{S("WAZ"),
                               S(""),
                               S("JA1AA               40m     CW   25   "),
                               S(""),
                               S("K1XYZ               20m     SSB  5    "),
                               S("DL1ABC              20m     CW   14   ")};
    EXPECT_EQ(Window->StationListLines(), expected);

    // The button shows the same lines in the station list window, whose
    // Save writes them as they stand.
    QStringList shown;
    QString title, saved;
    SaveAnswer = Out.filePath(S("stations.txt"));
    QElapsedTimer clock;
    clock.start();
    // The click further down blocks while the list is open, so this runs from a timer inside the
    // dialog's own event loop. It is a std::function so that it can schedule itself again until
    // the dialog is up, for at most ten seconds.
    std::function<void()> grab = [&] {
        if (auto *list = qobject_cast<TfrmShowStations *>(QApplication::activeModalWidget())) {
            shown = list->Lines();
            title = list->windowTitle();
            // click() returns after the save is done, so the file can be read on the next line.
            list->findChild<QPushButton *>(S("btnSave"))->click();
            saved = QString::fromUtf8(ReadTestFile(SaveAnswer));
            // Ends the modal loop; without it the click that opened the list would not return.
            list->reject();
        } else if (clock.elapsed() < 10000) {
            QTimer::singleShot(10, grab);
        }
    };
    // Has to be scheduled before the click, since nothing after the click runs while the dialog is
    // open.
    QTimer::singleShot(0, grab);
    Child<QPushButton>(Window.get(), "btnShowSationList")->click();
    EXPECT_EQ(title, S("Station list"));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(saved, expected.join(S("\n")) + S("\n"));

    // WAS lists every US QSO with a state.
    Qso({{S("state"), S("'NY'")}, {S("callsign"), S("'W2AA'")}, {S("qsl_r"), S("'Q'")}});
    // The same state and confirmation as W2AA but a German entity, so it must not be listed. The
    // earlier QSOs drop out because they have no state.
    Qso({{S("state"), S("'NY'")}, {S("callsign"), S("'DL2AA'")}, {S("adif"), S("230")}, {S("qsl_r"), S("'Q'")}});
    Open(TfrmWAZITUStat::cWAS);
    EXPECT_EQ(Window->StationListLines(),
              (QStringList{S("USA states"), S(""), S("W2AA                20m     CW   NY   ")}));
}

// Instantiates the TEST_P cases above for the engines. The row functions below need no database
// and are tested once with a plain TEST.
HAVRIK_DATA_MODULE_ENGINES(TWazItuStatTest);

TEST(WazItuRowsTest, ItemsToRows)
{
    // Rows count from 1, as row 0 holds the heading; -1 means that an item has no row.
    EXPECT_EQ(TfrmWAZITUStat::ItuRow(1), 1);
    EXPECT_EQ(TfrmWAZITUStat::ItuRow(75), 75);
    EXPECT_EQ(TfrmWAZITUStat::ItuRow(78), 76);
    EXPECT_EQ(TfrmWAZITUStat::ItuRow(90), 77);
    for (int zone : {0, 76, 77, 79, 80, 89, 91})
        EXPECT_EQ(TfrmWAZITUStat::ItuRow(zone), -1) << zone;
    EXPECT_EQ(TfrmWAZITUStat::ContinentRow(S("AF")), 1);
    EXPECT_EQ(TfrmWAZITUStat::ContinentRow(S("SA")), 7);
    EXPECT_EQ(TfrmWAZITUStat::ContinentRow(S("sa")), -1);
    // First and last state row, matching the 51 rows of the WAS grid.
    EXPECT_EQ(TfrmWAZITUStat::StateRow(S("AK")), 1);
    EXPECT_EQ(TfrmWAZITUStat::StateRow(S("WY")), 50);
    EXPECT_EQ(TfrmWAZITUStat::StateRow(S("DC")), -1);
}

} // namespace
