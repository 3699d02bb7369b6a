// The QSO-before grid of the QSO window on a real SQLite log: columns,
// colours and the popup.
#include "tests/logging/QsoWindowFixture.h"

#include "core/GridColumns.h"
#include "core/dmUtils.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QUrl>

namespace {

// Fills a log table with a few QSOs, opens the QSO-before query on them and checks what the grid
// makes of the rows: its columns, its row colours and its popup menu. OpenBefore must run after
// the rows and the settings are written, since it opens the query and then sets the grid up from
// it. The popup acts on the grid's current row, so the tests set that index first; the web
// addresses it opens are gathered in Urls instead of a browser.
QString S(const char *text) { return QString::fromUtf8(text); }

} // namespace

class TQsoBeforeGridTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is tested here
        // before dmUtils is used.
        if (HasFatalFailure())
            return;
        dmUtils->UrlOpener = [this](const QUrl &url) { Urls << url.toString(QUrl::FullyEncoded); };
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when dmUtils may still be null. The opener
        // captures this fixture and must not outlive it.
        if (dmUtils)
            dmUtils->UrlOpener = nullptr;
        // The hook is static and a test may have set it to a lambda holding a reference to a local
        // variable, so it is dropped after each test.
        TfrmNewQSO::ViewEQSL = nullptr;
        TQsoWindowTest::TearDown();
    }
    void AddQso(const QString &date, const QString &mode, const QString &qslR, const QString &eqslR)
    {
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, band, mode, rst_s, "
               "rst_r, qsl_r, eqsl_qsl_rcvd, adif) VALUES ('%1', '10:00', '10:01', 'OK2ABC', 'OK2ABC', 14.074, "
               "'20M', '%2', '599', '599', '%3', '%4', 503)")
                 .arg(date, mode, qslR, eqslR));
    }
    void OpenBefore(const QString &sql)
    {
        // The query is closed before its transaction is rolled back, and a new transaction is
        // started before the next Open. This lets one test call OpenBefore several times.
        dmData->qQSOBefore->Close();
        if (dmData->trQSOBefore->Active())
            dmData->trQSOBefore->Rollback();
        dmData->trQSOBefore->StartTransaction();
        dmData->qQSOBefore->SetSQL(sql);
        dmData->qQSOBefore->Open();
        frmNewQSO->SetupQSOBeforeGrid();
    }
    QTableView *Grid() { return Widget<QTableView>("dbgrdQSOBefore"); }
    QAction *Item(const char *name) { return frmNewQSO->findChild<QAction *>(S(name)); }
    QStringList Urls;
};

TEST_F(TQsoBeforeGridTest, ColumnsFollowTheHiddenListAndTheColumnsSettings)
{
    AddQso(S("2024-01-02"), S("CW"), S(""), S(""));
    ConfigIni->WriteBool(S("Columns"), S("QSL_R"), false);
    ConfigIni->WriteBool(S("Columns"), S("Name"), true);
    // A grid over fewer columns than the settings ask for: NAME is appended.
    OpenBefore(S("select id_havrik_main, qsodate, time_on, callsign, idcall, band, mode, qsl_r, freq "
                 "from havrik_main"));
    QStringList shown;
    bool nameAppended = false;
    for (const TGridColumn &column : GridColumnsOf(Grid())) {
        shown << column.FieldName.toUpper();
        // True only if the column is there and is 60 wide; a missing column and a wrong width both
        // fail the last check.
        if (column.FieldName.toUpper() == S("NAME"))
            nameAppended = column.Width == 60;
    }
    // QSL_R is gone because of the setting above. The other three are in the select and were not
    // switched off here, yet must not show either.
    for (const char *gone : {"ID_HAVRIK_MAIN", "IDCALL", "BAND", "QSL_R"})
        EXPECT_FALSE(shown.contains(S(gone))) << gone;
    for (const char *kept : {"QSODATE", "CALLSIGN", "MODE", "FREQ"})
        EXPECT_TRUE(shown.contains(S(kept))) << kept;
    EXPECT_TRUE(nameAppended) << shown.join(S(",")).toStdString();
}

TEST_F(TQsoBeforeGridTest, PaperQslRowsAreRedUnlessAnOlderRowTakesTheQsoColour)
{
    AddQso(S("2010-05-01"), S("CW"), S("Q"), S(""));
    AddQso(S("2024-05-01"), S("CW"), S("Q"), S(""));
    AddQso(S("2024-06-01"), S("CW"), S(""), S(""));
    // Sorting by date fixes the row numbers used below: 0 is the QSO of 2010, 1 that of May 2024
    // and 2 that of June 2024.
    OpenBefore(S("select * from view_havrik_main_by_qsodate where callsign = 'OK2ABC' order by qsodate"));
    EXPECT_EQ(frmNewQSO->dbgrdQSOBeforeDrawColumnCell(0), QColor(255, 0, 0));
    // Row 2 has an empty qsl_r, so it gets no colour of its own.
    EXPECT_EQ(frmNewQSO->dbgrdQSOBeforeDrawColumnCell(2), std::nullopt);
    dmData->QsoDiffColor = true;
    // The colour value keeps blue in its high byte and red in its low one, so 0xFF0000 must come
    // back as QColor(0, 0, 255).
    dmData->QsoColor = 0xFF0000; // blue
    dmData->QsoColorDate = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    // 2010 lies before the limit of 2020-01-01, so the QSO colour wins over the red for a paper
    // QSL; row 1, from 2024, stays red.
    EXPECT_EQ(frmNewQSO->dbgrdQSOBeforeDrawColumnCell(0), QColor(0, 0, 255));
    EXPECT_EQ(frmNewQSO->dbgrdQSOBeforeDrawColumnCell(1), QColor(255, 0, 0));
    dmData->QsoDiffColor = false;
}

TEST_F(TQsoBeforeGridTest, ThePopupIsDisabledWhenEmptyAndItsEntriesReachTheirPages)
{
    OpenBefore(S("select * from view_havrik_main_by_qsodate where callsign = 'NOBODY'"));
    frmNewQSO->popEditQSOPopup();
    for (const char *name : {"mnuViewQso", "mnuEditQso", "mnuZorvan", "mnuQrz", "mnuQSLMgrSearch", "mnueQSLView"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;

    AddQso(S("2024-01-02"), S("FT4"), S(""), S("E"));
    AddQso(S("2024-01-03"), S("CW"), S(""), S(""));
    OpenBefore(S("select * from view_havrik_main_by_qsodate where callsign = 'OK2ABC' order by qsodate"));
    // Row 1 is the CW QSO without an eQSL mark, so the eQSL entry must be hidden; row 0, marked E,
    // brings it back.
    Grid()->setCurrentIndex(Grid()->model()->index(1, 0));
    frmNewQSO->popEditQSOPopup();
    EXPECT_TRUE(Item("mnuQrz")->isEnabled());
    EXPECT_FALSE(Item("mnueQSLView")->isVisible());

    Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
    frmNewQSO->popEditQSOPopup();
    EXPECT_TRUE(Item("mnueQSLView")->isVisible());
    QString handed;
    TfrmNewQSO::ViewEQSL = [&handed](const QString &date, const QString &, const QString &call, const QString &band,
                                     const QString &mode) { handed = date + S("|") + call + S("|") + band + S("|") + mode; };
    Item("mnueQSLView")->trigger();
    // The QSO was logged as FT4 but is handed over as MFSK. The date in front is left out of the
    // comparison.
    EXPECT_TRUE(handed.endsWith(S("|OK2ABC|20M|MFSK"))) << handed.toStdString();

    Item("mnuQSLMgrSearch")->trigger();
    ASSERT_FALSE(Urls.isEmpty());
    EXPECT_TRUE(Urls.last().endsWith(S("?call=OK2ABC"))) << Urls.last().toStdString();
    Item("mnuQrz")->trigger();
    // Zorvan has no address until the user gives one.
    ConfigIni->WriteString(S("Callbook"), S("ZorvanHost"), S("https://zorvan.example.org"));
    Item("mnuZorvan")->trigger();
    // One address each from the manager search, QRZ and Zorvan entries; the eQSL entry went to its
    // hook and adds none.
    EXPECT_EQ(Urls.size(), 3);
    EXPECT_TRUE(Urls.last().contains(S("OK2ABC")));
}

// The QSL-manager search page takes the call only as the value of "call".
TEST_F(TQsoBeforeGridTest, TheManagerSearchEncodesTheCall)
{
    // This address already has a query, so the call must be joined with & and not with a second
    // question mark.
    ConfigIni->WriteString(S("NewQSO"), S("QSLMgrSearchUrl"), S("https://mgr.example/find?x=1"));
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, band, mode, rst_s, rst_r, "
           "adif) VALUES ('2024-01-02', '10:00', '10:01', 'OK2ABC/P&x=y', 'OK2ABC', 14.074, '20M', 'CW', '599', "
           "'599', 503)"));
    OpenBefore(S("select * from view_havrik_main_by_qsodate where idcall = 'OK2ABC'"));
    Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
    Item("mnuQSLMgrSearch")->trigger();
    ASSERT_EQ(Urls.size(), 1);
    // In the call "/" becomes %2F, "&" becomes %26 and "=" becomes %3D; left as they are, "&x=y"
    // would be read as a parameter of its own.
    EXPECT_EQ(Urls.first(), S("https://mgr.example/find?x=1&call=OK2ABC%2FP%26x%3Dy"));
}
