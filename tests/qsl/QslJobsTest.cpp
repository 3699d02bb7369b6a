// The job window's log maintenance jobs (DXCC rebuild, duplicate removal)
// and QSL-manager jobs (file import, download from a fake server, filling
// the listed QSOs) on both engines.
#include "core/MyIni.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/frmQSLMgr.h"
#include "tests/qsl/DxccLogFixture.h"
#include "tests/qsl/JobFiles.h"
#include "tests/support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Runs the job window on a small log, once per database engine, and checks what each job leaves in
// the tables, the message boxes and the window. RunWindow blocks until the window closes, so the
// checks after it read a finished state. Two hooks inject failures in the middle of a job, and
// TearDown clears them. The box recorder lives as long as the test, so its counts run on over
// several jobs.
class TQslJobsTest : public TDxccLogTest
{
protected:
    void TearDown() override
    {
        // A failing ASSERT leaves a test before its own reset, so the hooks are cleared here too.
        // The static one would otherwise throw in a later test.
        TfrmImportProgress::BeforeQslMgrLine = nullptr;
        ImpExp.BeforeRestoreHook = nullptr;
        TDxccLogTest::TearDown();
    }
    // Returns only when the window closes itself. A job that leaves its window open would hang
    // here, so such a case must use show and pump events instead.
    void RunWindow(int job, const QString &file = QString())
    {
        Window = std::make_unique<TfrmImportProgress>();
        Window->ImportType = job;
        Window->FileName = file;
        Out = Quiet([&] { Window->exec(); });
    }
    QString QslMgrTable() const { return CommonTableNameFor(GetParam(), QStringLiteral("qslmgr")); }
    QStringList Managers()
    {
        // One callsign may have several rows with different dates, so the date is part of the sort
        // order to keep the result fixed.
        return Rows(S("SELECT callsign, qsl_via, fromdate FROM ") + QslMgrTable() + S(" ORDER BY callsign, fromdate"));
    }
    QString CsvFile(const QByteArray &text)
    {
        const QString path = Dm->HomeDir + S("managers/qslmgr.csv");
        Write(path, text);
        return path;
    }
    bool TempDupesExists()
    {
        // SQLite lists its tables in sqlite_master. On the other engine the schema filter keeps a
        // table of the same name in another database from counting.
        const QString sql = IsSqlite() ? S("SELECT count(*) FROM sqlite_master WHERE name = 'tempdupes'")
                                       : S("SELECT count(*) FROM information_schema.tables "
                                           "WHERE table_schema = database() AND table_name = 'tempdupes'");
        // An empty result gives an empty string, which is not "0" and so counts as existing. A
        // query that returns nothing thus fails the EXPECT_FALSE checks instead of passing them.
        return Rows(sql).value(0) != S("0");
    }

    TMessageDlgRecorder Boxes;
    std::string Out;
};

TEST_P(TQslJobsTest, DxccRebuildWritesOnlyChangedEntitiesAndKeepsFixedOnes)
{
    // Walk order: changed zones only, unknown call, wrong entity, fixed
    // assignment last (so the count label stops at the third QSO).
    Qso(S("OK1BB"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"), S("adif,waz,itu,cont"), S("503,1,1,'AF'"));
    // The call resolves to no entity, so the stored 503 must go back to 0 and the zones and
    // continent must be emptied.
    Qso(S("QQ1QQQ"), S("2024-01-02"), S("10:01"), S("20M"), S("CW"), S("adif,waz,itu,cont"), S("503,15,28,'EU'"));
    Qso(S("DL1AA"), S("2024-01-02"), S("10:02"), S("20M"), S("CW"), S("adif"), S("0"));
    // The 1 in qso_dxcc marks the assignment as fixed, so even the odd 999 and XX have to survive.
    Qso(S("OK1AA"), S("2024-01-02"), S("10:03"), S("20M"), S("CW"), S("adif,waz,itu,cont,qso_dxcc"),
        S("999,5,7,'XX',1"));
    RunWindow(0);
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->windowTitle(), S("Rebuilding DXCC statistics ..."));
    EXPECT_EQ(Label("lblCount"), S("3"));
    EXPECT_EQ(Rows(S("SELECT callsign, adif, waz, itu, cont FROM havrik_main ORDER BY time_on")),
              (QStringList{S("OK1BB|503|1|1|AF"), S("QQ1QQQ|0|~|~|~"), S("DL1AA|230|14|28|EU"), S("OK1AA|999|5|7|XX")}));
}

TEST_P(TQslJobsTest, DupeRemovalKeepsOneOfEachGroupAndJournalsNothing)
{
    // Starts each phase from the same three QSOs. The two OK1AA rows are equal in the values given
    // here and form one group; OK1BB differs by its call and must stay.
    auto qsos = [&] {
        Exec(S("DELETE FROM havrik_main"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        Qso(S("OK1BB"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
    };
    const QString calls = S("SELECT callsign FROM havrik_main ORDER BY callsign");

    // A failure while every QSO is deleted: all three come back.
    qsos();
    ImpExp.BeforeRestoreHook = [] { throw EHavrikError(S("injected")); };
    RunWindow(8);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, S("Error .."));
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("ERROR:"))) << Boxes.Last().Text.toStdString();
    // Both OK1AA rows have to be back. A single one would mean that the removal was kept in spite
    // of the error.
    EXPECT_EQ(Rows(calls), (QStringList{S("OK1AA"), S("OK1AA"), S("OK1BB")}));
    EXPECT_FALSE(TempDupesExists());
    EXPECT_FALSE(Window->isVisible());
    ImpExp.BeforeRestoreHook = nullptr;

    // With an upload enabled the triggers are there before and after, but
    // the job itself leaves no journal row.
    ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
    Quiet([&] { Upload->EnableOnlineLogSupport(true); });
    // These inserts run with the triggers on and may write journal rows themselves. The count is
    // therefore taken after them, so that only the job's own changes could move it.
    qsos();
    const QString journal = S("SELECT count(*) FROM log_changes");
    const QString before = Rows(journal).value(0);
    RunWindow(8);
    // The one box is still that of the injected failure; this run must add none.
    EXPECT_EQ(Boxes.Calls().size(), 1u) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Window->windowTitle(), S("Remove dupes from the log"));
    EXPECT_EQ(Rows(calls), (QStringList{S("OK1AA"), S("OK1BB")}));
    EXPECT_FALSE(TempDupesExists());
    EXPECT_EQ(Rows(journal).value(0), before);
    Qso(S("OK1CC"), S("2024-01-02"), S("11:00"), S("20M"), S("CW"));
    // Exactly one more row shows that the trigger fires again, and fires once for one insert.
    EXPECT_EQ(Rows(journal).value(0).toInt(), before.toInt() + 1) << "the triggers are back";
}

TEST_P(TQslJobsTest, QslManagersFromAFileReplaceTheTableWholeOrNotAtAll)
{
    // Mixes both line endings, a line of two fields, an empty line and one call with two dates. A
    // month such as 2018-07 is stored as its first day, 2018-07-01, and both QX5AB rows are kept.
    RunWindow(4, CsvFile("QX5AB;QX9XX;2018-07\nQX1AA;QX2BB;2019-05\r\nshort;line\n\nQX5AB;QX8OLD;2017-01\n"));
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    const QStringList imported{S("QX1AA|QX2BB|2019-05-01"), S("QX5AB|QX8OLD|2017-01-01"), S("QX5AB|QX9XX|2018-07-01")};
    EXPECT_EQ(Managers(), imported);
    // The count is 1 although the file has an empty line as well, so an empty line is not counted
    // as a short one.
    EXPECT_NE(Out.find("1 lines with fewer than three fields skipped"), std::string::npos) << Out;
    EXPECT_EQ(Out.find("Line: "), std::string::npos) << "console lines of each line at debug level 0 only";

    // A failure on the second line keeps the old table.
    TfrmImportProgress::BeforeQslMgrLine = [](int line) {
        if (line == 2)
            throw EHavrikError(S("injected"));
    };
    RunWindow(4, CsvFile("QX7AA;QX7BB;2020-01\nQX7CC;QX7DD;2020-02\n"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.contains(S("injected"))) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Managers(), imported);
    TfrmImportProgress::BeforeQslMgrLine = nullptr;

    // An unreadable file: told, and the window stays open with the table.
    const QString missing = Dm->HomeDir + S("managers/none.csv");
    // RunWindow would not return here, because the window stays open after this error.
    TfrmImportProgress window;
    window.ImportType = 4;
    window.FileName = missing;
    Quiet([&] {
        window.show();
        QElapsedTimer t;
        t.start();
        // Waits for the second box in all, the first being from the injected failure. The limit of
        // five seconds turns a missing box into a failed ASSERT instead of an endless loop.
        while (Boxes.Calls().size() < 2 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass runs events still queued behind the box, so a late close of the window
        // would be noticed below.
        QCoreApplication::processEvents();
    });
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_EQ(Boxes.Last().Text, S("Can not open source file ") + missing + S(" for reading!"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Managers(), imported);
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_P(TQslJobsTest, QslManagerArchiveFromTheServer)
{
    // Puts in a row that the download must replace; QX1OLD would still be listed if the import
    // only added rows.
    RunWindow(4, CsvFile("QX1OLD;QX1VIA;2010-01\n"));
    // The handler captures this by reference, so changing it later changes the answers of the
    // running server.
    int status = 200;
    TLocalHttpServer http([&](const TLocalHttpServer::TRequest &r) {
        if (r.path == "/linux/havrik/qslmgr/qslmgr.tar.gz" && status == 200)
            return TLocalHttpServer::TResponse{200, {}, TarGz({{S("qslmgr.csv"), "QX5AB;QX9XX;2018-07\n"}})};
        return TLocalHttpServer::TResponse{404, {}, "not here"};
    });
    ConfigIni->WriteString(S("Program"), S("RefDataHost"), http.BaseUrl());
    RunWindow(5);
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    // The job got no file name; it sets one itself, to the list unpacked from the archive.
    EXPECT_EQ(Window->FileName, Dm->HomeDir + S("ctyfiles/qslmgr.csv"));
    EXPECT_EQ(Managers(), QStringList{S("QX5AB|QX9XX|2018-07-01")});

    status = 404;
    RunWindow(5);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.contains(S("404"))) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Managers(), QStringList{S("QX5AB|QX9XX|2018-07-01")});
}

TEST_P(TQslJobsTest, MissingRoutesOfTheListedQsosOnly)
{
    RunWindow(4, CsvFile("QX5AB;QX8OLD;2017-01\nQX5AB;QX9XX;2018-07\nOK9OUT;OK9VIA;2000-01\n"));
    // Both QX5AB managers had started by 2018-08-10, and the later start, 2018-07-01, wins: QX9XX.
    Qso(S("QX5AB"), S("2018-08-10"), S("10:00"), S("20M"), S("CW"));
    // 2018-06-10 lies between the two start dates, so only the 2017 manager QX8OLD applies.
    Qso(S("QX5AB"), S("2018-06-10"), S("10:01"), S("20M"), S("CW"));
    // A route that is already filled in is not replaced, though QX9XX would fit the date.
    Qso(S("QX5AB"), S("2018-08-10"), S("10:02"), S("20M"), S("CW"), S("qsl_via"), S("'DIRECT'"));
    // One day before the first start date, so no manager applies and the route stays empty.
    Qso(S("QX5AB"), S("2016-12-31"), S("10:03"), S("20M"), S("CW"));
    Qso(S("QX7NO"), S("2018-08-10"), S("10:04"), S("20M"), S("CW"));
    Qso(S("OK9OUT"), S("2018-08-10"), S("10:05"), S("20M"), S("CW"));
    // OK9OUT has a fitting manager, so its empty route at the end proves that the job keeps to the
    // listed QSOs.
    OpenList(S("callsign <> 'OK9OUT'"));
    RunWindow(6);
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Rows(S("SELECT callsign, qsl_via FROM havrik_main ORDER BY time_on")),
              (QStringList{S("QX5AB|QX9XX"), S("QX5AB|QX8OLD"), S("QX5AB|DIRECT"), S("QX5AB|"), S("QX7NO|"),
                           S("OK9OUT|")}));
    EXPECT_TRUE(Dm->qHAVRIK->Active());
}

// The lookup window: the first callsign that begins with the text, in the
// table's order; nothing for an empty text; the last row when none begins
// with it. From the QSO window, OK gives the chosen row's route.
TEST_P(TQslJobsTest, QslManagerLookupStopsAtTheFirstCallThatBeginsWithTheText)
{
    RunWindow(4, CsvFile("QX5AB;QX9XX;2018-07\nQX1AA;QX1VIA;2019-01\nQX5;QX5VIA;2019-01\nQX5AB;QX8OLD;2017-01\n"
                         "QX9ZZ;QX9VIA;2019-01\n"));
    // Rows: QX1AA, QX5, QX5AB 2017, QX5AB 2018, QX9ZZ.
    TfrmQSLMgr::OpenManagers();
    TfrmQSLMgr window;
    Quiet([&] {
        window.show();
        QCoreApplication::processEvents();
    });
    TSQLQuery *q = Dm->qQSLMgr;
    const struct
    {
        const char *Text;
        qint64 Row;
    } cases[] = {{"QX5A", 3}, {"QX5", 2}, {"", 2}, {"QX1", 1}, {"ZZ", 5}, {"QX9", 5}};
    for (const auto &c : cases) {
        window.edtCallsign()->setText(S(c.Text));
        window.btnFindClick();
        EXPECT_EQ(q->RecNo(), c.Row) << c.Text;
        // RecNo counts from 1 and the view's rows from 0, hence the added one.
        EXPECT_EQ(window.dbgrdQSLMgr()->currentIndex().row() + 1, c.Row) << c.Text;
    }
    window.close();

    QString via;
    // Run does not return before its window closes, so the click is queued first and is carried
    // out by the event loop inside Run, when frmQSLMgr points to the window.
    QMetaObject::invokeMethod(
        qApp, [] { frmQSLMgr->btnApply()->click(); }, Qt::QueuedConnection);
    bool chosen = false;
    Quiet([&] { chosen = TfrmQSLMgr::Run(nullptr, S("qx5a"), via); });
    EXPECT_TRUE(chosen);
    // The lower-case text finds the call too, and the first matching row is the one of 2017, not
    // the newest.
    EXPECT_EQ(via, S("QX8OLD"));
    EXPECT_EQ(frmQSLMgr, nullptr);
    EXPECT_FALSE(Dm->trQSLMgr->Active());
}

HAVRIK_DATA_MODULE_ENGINES(TQslJobsTest);

} // namespace
