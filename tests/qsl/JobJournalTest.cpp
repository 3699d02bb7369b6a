// Bulk jobs on a log that another station saves into meanwhile: the change
// triggers stay, every QSO of the other station gets its journal row, and
// what the job's option keeps out of the journal stays out. On both engines.
#include "core/MyIni.h"
#include "data/JournalSkip.h"
#include "platform/HavrikError.h"
#include "qsl/frmRebuildMembStat.h"
#include "tests/data/SecondStation.h"
#include "tests/qsl/QslImportFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The Run helpers each start one job and have a TSecondStation save a QSO at a fixed point inside
// it or next to its writes. They assert little themselves. The first test compares the journal and
// the log afterwards, so a new job needs just a runner and a row in its table.
class TJobJournalTest : public TQslImportTest
{
protected:
    void TearDown() override
    {
        // These hooks outlive the test body and hold references to its station, so they have to be
        // cleared before another test runs a job.
        ImpExp.BeforeRestoreHook = nullptr;
        TfrmRebuildMembStat::AfterClubRebuilt = nullptr;
        TQslImportTest::TearDown();
    }
    QString IdOf(const char *call)
    {
        // The lowest id is taken because the log holds OK1AA twice. An edit or a mark through this
        // id touches the first of the two rows.
        return Rows(QStringLiteral("select min(id_havrik_main) from havrik_main where callsign = '%1'")
                        .arg(QLatin1String(call)))
            .value(0);
    }
    // The journal rows after id, as "cmd callsign" (the new call, else the old).
    QStringList JournalAfter(const QString &id)
    {
        // Rows joins the columns of a row with '|', which is why the expectations read like
        // "INSERT|S2DUP".
        return Rows(QStringLiteral("select cmd, coalesce(callsign, old_callsign) from log_changes where id > %1 "
                                   "order by id")
                        .arg(id));
    }
    void RunDupes(TSecondStation &station)
    {
        ImpExp.BeforeRestoreHook = [&] { station.Save(S("S2DUP")); };
        RunJob(8, QString());
    }
    void RunReportImport(TSecondStation &station)
    {
        // The hook saves once per batch, whatever the number of batches. The test compares with
        // station.Calls and not with a fixed count, so a different batch size does not break it.
        TQslImportThread::BeforeMatchBatch = [&](int) { station.Save(S("S2LOTW")); };
        RunJob(3, WriteReport(LotwHeader() + LotwRecord("OK1AA", "20240102", "1000", "20M", "CW")
                              + LotwRecord("OK1BB", "20240102", "1100", "20M", "CW")));
    }
    void RunRebuild(TSecondStation &station)
    {
        // The club settings and the member row are written before LoadClubSettings reads the
        // clubs. OK1AA is a member from 2000 to 2030, which covers its QSO of 2024-01-02, while
        // OK1BB is in no club and gives the rebuild nothing to store.
        ConfigIni->WriteString(S("Clubs"), ClubSlotKey(1), S("AB;AB club"));
        ConfigIni->WriteString(ClubSlotKey(1) + S("Club"), S("MainFields"), S("call"));
        Exec(S("INSERT INTO club1 (club_nr,clubcall,fromdate,todate) VALUES ('7','OK1AA','2000-01-01','2030-12-31')"));
        ConfigIni->WriteBool(S("Clubs"), S("NotUpload"), true);
        Quiet([&] { Dm->LoadClubSettings(); });
        TfrmRebuildMembStat::AfterClubRebuilt = [&] { station.Save(S("S2CLUB")); };
        TfrmRebuildMembStat window;
        window.show();
        window.findChild<QCheckBox *>(S("chkRebClub1"))->setChecked(true);
        window.findChild<QLineEdit *>(S("edtSince1"))->setText(S("2010-01-01"));
        // The box has to be ticked already when the window opens, since nothing here sets it. A
        // failed ASSERT leaves this helper but not the calling test, which then goes on to its own
        // checks with no rebuild done.
        ASSERT_TRUE(window.findChild<QCheckBox *>(S("chkIgnoreChanges"))->isChecked());
        Quiet([&] { window.findChild<QPushButton *>(S("btnStart"))->click(); });
    }
    // The mark commands as the log window, the label export and the LoTW
    // and eQSL uploads run them: the other station saves between the marks.
    void RunCommandMarks(TSecondStation &station, const char *option,
                         const std::function<void(const QString &a, const QString &b)> &marks)
    {
        // The scope lasts to the end of the helper, so the marks and the commit both fall within
        // it. The station's save comes in the middle and must still be journaled: the skip may
        // reach this connection's work and nothing else.
        const TJournalSkipScope skip(&Qsl, Upload->KeepsOutOfJournal(QLatin1String(option)));
        marks(IdOf("OK1AA"), IdOf("OK1BB"));
        station.Save(S("S2MARK"));
        Qsl.CommitCommand();
    }
};

TEST_P(TJobJournalTest, OtherStationsQsosAreJournaledWhatTheOptionIgnoresIsNot)
{
    const QString date = S("2026-12-24");
    const struct
    {
        const char *Name;
        const char *Option; // the OnlineLog option, "" for a job that never journals its work
        std::function<void(TSecondStation &)> Run;
    } jobs[] = {
        {"remove dupes", "", [&](TSecondStation &s) { RunDupes(s); }},
        {"LoTW report import", "IgnoreLoTWeQSL", [&](TSecondStation &s) { RunReportImport(s); }},
        {"membership rebuild", "", [&](TSecondStation &s) { RunRebuild(s); }},
        {"log window QSL marks", "IgnoreQSL",
         [&](TSecondStation &s) {
             RunCommandMarks(s, "IgnoreQSL", [&](const QString &a, const QString &b) {
                 Qsl.MarkQslSent(S("B"), date, a.toInt());
                 Qsl.MarkQslReceived(date, b.toInt());
             });
         }},
        {"label export marks", "IgnoreQSL",
         [&](TSecondStation &s) {
             // The export reads its list while it marks.
             Qsl.OpenLoTWUploadList(true, QString());
             RunCommandMarks(s, "IgnoreQSL", [&](const QString &a, const QString &b) {
                 Qsl.MarkLabelQslSent(S("B"), date, a.toInt());
                 Qsl.MarkLabelQslSent(S("B"), date, b.toInt());
             });
             Qsl.CloseList();
         }},
        {"LoTW upload marks", "IgnoreLoTWeQSL",
         [&](TSecondStation &s) {
             RunCommandMarks(s, "IgnoreLoTWeQSL", [&](const QString &a, const QString &b) {
                 // Both ids go in one call, so here the other station saves after the marks and
                 // before the commit, not between two marks.
                 Qsl.MarkLoTWSentBatch(date, {a, b});
             });
         }},
        {"eQSL upload marks", "IgnoreLoTWeQSL",
         [&](TSecondStation &s) {
             RunCommandMarks(s, "IgnoreLoTWeQSL", [&](const QString &a, const QString &b) {
                 Qsl.MarkEqslSentBatch(date, {a, b});
             });
         }},
        {"auto mark QSL", "IgnoreQSL",
         [&](TSecondStation &s) {
             const TJournalSkipScope skip(&Qsl, Upload->KeepsOutOfJournal(S("IgnoreQSL")));
             Qsl.BeginQslMarks();
             Qsl.SetQslSent(S("Q"), IdOf("OK1AA").toInt());
             // The save falls between two marks of one BeginQslMarks and EndQslMarks block, which
             // shows that the block does not keep another station from writing.
             s.Save(S("S2AUTO"));
             Qsl.SetQslSent(S("Q"), IdOf("OK1BB").toInt());
             Qsl.EndQslMarks();
         }},
        {"edit", "IgnoreEdit",
         [&](TSecondStation &s) {
             // The scope is put on dmSqlQso here, not on Qsl as for the marks. The station saves
             // while the scope is open and before the edit, so a skip that switched journaling off
             // for the whole log would lose the S2EDIT row.
             const TJournalSkipScope skip(dmSqlQso, Upload->KeepsOutOfJournal(S("IgnoreEdit")));
             s.Save(S("S2EDIT"));
             Dm->EditQSO(QDate(2024, 1, 2), S("10:00"), S("10:01"), S("OK1AA"), TFixed4::Parse(S("14.01")).value(),
                           S("CW"), S("599"), S("579"), S("Jan"), QString(), QString(), QString(), QString(),
                           QString(), QString(), 28, 15, QString(), QString(), QString(), QString(), QString(), 503,
                           S("OK1AA"), QString(), QString(), S("EU"), false, 0, QString(), QString(), TFixed4(),
                           IdOf("OK1AA").toInt(), QString(), QString(), QString(), QString(), QString(), QString());
         }},
    };
    for (const auto &job : jobs) {
        SCOPED_TRACE(job.Name);
        Quiet([&] { Upload->EnableOnlineLogSupport(true); });
        // Each job starts from the same three QSOs. The first two are identical, which gives the
        // dupe removal one row to remove.
        Exec(S("DELETE FROM havrik_main"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        Qso(S("OK1BB"), S("2024-01-02"), S("11:00"), S("20M"), S("CW"));
        // A job with an empty option has no setting that would journal its work, so it runs for
        // the first value alone. The others run twice on the same QSOs.
        for (const bool ignore : {true, false}) {
            if (!ignore && !*job.Option)
                continue;
            SCOPED_TRACE(ignore ? "option on" : "option off");
            ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
            for (const char *option : {"IgnoreQSL", "IgnoreEdit", "IgnoreLoTWeQSL"})
                ConfigIni->WriteBool(S("OnlineLog"), QLatin1String(option), ignore);
            // The marks of the first round are taken back so that the second round has the same
            // work to do. Otherwise rows already marked could be passed over and leave no UPDATE
            // to find.
            Exec(S("UPDATE havrik_main SET qsl_s = '', qsl_r = '', lotw_qsls = '', lotw_qslsdate = NULL, "
                   "eqsl_qsl_sent = '', eqsl_qslsdate = NULL, lotw_qslr = '', club_nr1 = ''"));
            Exec(S("DELETE FROM havrik_main WHERE callsign LIKE 'S2%'"));
            // Read after the clean-up above, because those statements can fire the triggers as
            // well. The coalesce gives 0 for an empty journal, so "id > 0" then takes in all new
            // rows.
            const QString last = Rows(S("select coalesce(max(id), 0) from log_changes")).value(0);
            TMessageDlgRecorder boxes;
            TSecondStation station;
            job.Run(station);
            // The station has to be finished before its Errors and Calls and the tables are read.
            station.Join();
            EXPECT_TRUE(station.Errors.isEmpty()) << station.Errors.join(u'\n').toStdString();
            EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
            EXPECT_TRUE(Dm->OnlineLogTriggersExist());
            QStringList expected;
            for (const QString &call : station.Calls)
                expected << S("INSERT|") + call;
            QStringList journal = JournalAfter(last);
            // removeAll returns how many entries it took out, so this line proves that the job was
            // journaled and also strips its rows. What is left must equal the station's inserts.
            // With the option on nothing is stripped, and a single UPDATE|OK1AA fails the
            // comparison below.
            if (!ignore) {
                // Without the option the job's changes are journaled too.
                EXPECT_GT(journal.removeAll(S("UPDATE|OK1AA")) + journal.removeAll(S("UPDATE|OK1BB")), 0);
            }
            EXPECT_EQ(journal, expected);
            EXPECT_EQ(Rows(S("select count(*) from havrik_main where callsign like 'S2%'")).value(0),
                      QString::number(station.Calls.size()));
        }
    }
}

// Remove dupes judges its own work, not the whole log: a QSO another station
// saves meanwhile is no failure, and no run, good or failed, leaves tempdupes.
TEST_P(TJobJournalTest, DupeRemovalWhileAStationSavesJudgesOnlyItsOwnWork)
{
    // The two engines list their tables in different places. Both queries give 0 when tempdupes is
    // gone.
    const QString tempdupes = GetParam() == cBackendSqlite
                                  ? S("SELECT count(*) FROM sqlite_master WHERE name = 'tempdupes'")
                                  : S("SELECT count(*) FROM information_schema.tables "
                                      "WHERE table_schema = database() AND table_name = 'tempdupes'");
    const QString calls = S("SELECT callsign FROM havrik_main ORDER BY callsign");
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        Exec(S("DELETE FROM havrik_main"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        Qso(S("OK1AA"), S("2024-01-02"), S("10:00"), S("20M"), S("CW"));
        TSecondStation station;
        TMessageDlgRecorder boxes;
        // The station saves before the throw, so S2DUP must be in the log after a failed run too:
        // rolling back the removal may not take the other station's QSO with it.
        ImpExp.BeforeRestoreHook = [&] {
            station.Save(S("S2DUP"));
            if (fail)
                throw EHavrikError(S("injected"));
        };
        // Stays -1 when RemoveDupes throws, because the assignment is then never reached. A good
        // run gives 1, one of the two equal OK1AA rows.
        qint64 removed = -1;
        std::string error;
        try {
            Quiet([&] { removed = ImpExp.RemoveDupes(); });
        } catch (const std::exception &e) {
            error = e.what();
        }
        station.Join();
        EXPECT_EQ(error, fail ? "injected" : "");
        EXPECT_EQ(removed, fail ? -1 : 1);
        EXPECT_EQ(Rows(calls), fail ? (QStringList{S("OK1AA"), S("OK1AA"), S("S2DUP")})
                                    : (QStringList{S("OK1AA"), S("S2DUP")}));
        EXPECT_EQ(Rows(tempdupes).value(0), S("0"));
    }
}

HAVRIK_DATA_MODULE_ENGINES(TJobJournalTest);

} // namespace
