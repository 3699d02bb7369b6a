// The QSO count the log keeps: equal to a fresh count after every kind of
// change, corrected at the open where something went around it, shared
// by stations saving at once, and the fresh count where a server refuses
// the triggers.
#include "core/Fixed4.h"
#include "data/QsoCount.h"
#include "platform/db/MySQLConnection.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"

#include <functional>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }

class QsoCountTest : public TOpenDataModuleTest
{
protected:
    QString Value(const QString &sql) { return Rows(sql).value(0); }
    QString Fresh() { return Value(S("SELECT COUNT(*) FROM havrik_main")); }
    QString Kept() { return Value(S("SELECT SUM(n) FROM qso_count")); }
    QStringList CountTriggers() { return Rows(QsoCountTriggersPresentSql(GetParam())); }
    int LastId() { return Value(S("SELECT MAX(id_havrik_main) FROM havrik_main")).toInt(); }

    // The kept count, the one the log window is given and a fresh count.
    void ExpectKeptIsFresh()
    {
        const QString fresh = Fresh();
        EXPECT_TRUE(Dm->KeptQsoCountOn);
        EXPECT_EQ(Kept(), fresh);
        EXPECT_EQ(QString::number(Dm->GetQSOCount()), fresh);
    }

    void SaveQso(const QString &call)
    {
        Quiet([&] {
            Dm->SaveQSO(QDate(2026, 12, 24), S("10:00"), S("10:05"), call, TFixed4::Parse(S("14.025")).value(), S("CW"),
                        S("599"), S("579"), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                        28, 14, QString(), QString(), QString(), QString(), QString(), 230, call, QString(), QString(),
                        S("EU"), true, 0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                        TFixed4(), QString(), QString(), QString(), QString(), QString(), QString());
        });
    }
    void InsertQsos(int n, const QString &call = S("OK1AA"))
    {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << S("('2026-12-%1', '10:%2', '%3', 7.01, 'CW', '40M')").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0')).arg(call);
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, band) VALUES ") + rows.join(QLatin1Char(',')));
    }
    // A statement run in a transaction that is rolled back.
    void RolledBack(const QString &sql)
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        TSQLQuery q;
        q.SetDatabase(Dm->MainCon);
        q.SetTransaction(&t);
        q.SetParseSQL(false);
        t.StartTransaction();
        q.SetSQL(sql);
        q.ExecSQL();
        t.Rollback();
    }
    void Reopen()
    {
        TMessageDlgRecorder boxes;
        Quiet([&] { Dm->OpenLog(1); });
        EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    }
};

TEST_P(QsoCountTest, TheKeptCountFollowsEveryChange)
{
    // A new log has it from the start.
    EXPECT_EQ(Kept(), S("0"));
    const struct
    {
        const char *Change;
        std::function<void()> Run;
    } steps[] = {
        {"a saved QSO", [&] { SaveQso(S("DL1ABC")); }},
        {"an edited QSO", [&] {
             Quiet([&] {
                 Dm->EditQSO(QDate(2026, 12, 24), S("10:00"), S("10:05"), S("DL2ABC"), TFixed4::Parse(S("7.01")).value(),
                             S("CW"), S("599"), S("579"), QString(), QString(), QString(), QString(), QString(), QString(),
                             QString(), 28, 14, QString(), QString(), QString(), QString(), QString(), 230, S("DL2ABC"),
                             QString(), QString(), S("EU"), true, 0, QString(), QString(), TFixed4(), LastId(), QString(),
                             QString(), QString(), QString(), QString(), QString());
             });
         }},
        {"rows of one statement", [&] { InsertQsos(150); }},
        {"a deleted QSO", [&] { Quiet([&] { dmSqlQso->DeleteQso(LastId()); }); }},
        {"an insert rolled back", [&] { RolledBack(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode) "
                                                     "VALUES ('2026-12-22', '11:00', 'OK1AB', 3.5, 'CW')")); }},
        {"a delete rolled back", [&] { RolledBack(S("DELETE FROM havrik_main")); }},
        {"duplicates removed", [&] {
             InsertQsos(40, S("DUPE"));
             InsertQsos(40, S("DUPE"));
             Quiet([&] { EXPECT_EQ(dmSqlImpExp->RemoveDupes(), 40); });
         }},
        {"the journal's triggers dropped and made again", [&] {
             Quiet([&] { Upload->EnableOnlineLogSupport(true); });
             SaveQso(S("K1AA"));
             Quiet([&] { Upload->DisableOnlineLogSupport(); });
             SaveQso(S("K2AA"));
             Quiet([&] { Upload->EnableOnlineLogSupport(false); });
             Quiet([&] { dmSqlQso->DeleteQso(LastId()); });
         }},
        {"the log cleared", [&] { Quiet([&] { Dm->ClearLog(1); }); }},
        {"a save into the cleared log", [&] { SaveQso(S("DL1ABC")); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.Change);
        s.Run();
        ExpectKeptIsFresh();
    }
    EXPECT_EQ(Fresh(), S("1"));
    Reopen();
    ExpectKeptIsFresh();
}

// Whatever went around the triggers (an older program, a statement of the
// user's, a file from elsewhere), the next open has the count right again
// and the triggers in place.
TEST_P(QsoCountTest, AnOpenCorrectsACountThatWasGoneAround)
{
    const struct
    {
        const char *Case;
        const char *Sql;
    } cases[] = {
        {"a kept count off by some", "UPDATE qso_count SET n = n + 7"},
        {"the row gone", "DELETE FROM qso_count"},
        {"a log made before the count", "DROP TABLE qso_count"},
        {"the insert trigger gone", "DROP TRIGGER qso_count_ai"},
        {"the delete trigger gone", "DROP TRIGGER qso_count_ad"},
    };
    InsertQsos(30);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        Exec(S(c.Sql));
        if (S(c.Case).contains(S("before")))
            for (const char *trigger : QsoCountTriggerNames)
                Exec(S("DROP TRIGGER ") + QLatin1String(trigger));
        InsertQsos(3);
        Exec(S("DELETE FROM havrik_main WHERE id_havrik_main = ") + QString::number(LastId()));
        Reopen();
        ExpectKeptIsFresh();
        EXPECT_EQ(CountTriggers().size(), 2);
        EXPECT_FALSE(Dm->OnlineLogTriggersExist()) << "the count's triggers are no journal";
        // And it follows the changes after the open.
        InsertQsos(2);
        Exec(S("DELETE FROM havrik_main WHERE id_havrik_main = ") + QString::number(LastId()));
        ExpectKeptIsFresh();
    }
    EXPECT_EQ(Fresh(), QString::number(30 + 3 * std::size(cases)));
}

HAVRIK_DATA_MODULE_ENGINES(QsoCountTest);

// ---- several stations on one MariaDB log ----

class SharedLogQsoCountTest : public QsoCountTest
{
protected:
    // A second station's connection to log 1.
    std::unique_ptr<TMySQLConnection> OtherStation()
    {
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        auto c = std::make_unique<TMySQLConnection>();
        c->SetHostName(srv.Host());
        c->SetUserName(srv.User());
        c->SetPassword(srv.Password());
        c->SetDatabaseName(Dm->LogDatabase);
        c->SetParams({QStringLiteral("Port=%1").arg(srv.Port())});
        c->Open();
        c->ExecuteDirect(QString::fromLatin1(MainSessionSql));
        return c;
    }
    static void Run(TSQLQuery &q, const QString &sql)
    {
        q.SetSQL(sql);
        q.ExecSQL();
    }
};

TEST_P(SharedLogQsoCountTest, StationsSavingAtOnceAreAllCountedWithoutSharingARow)
{
    auto other = OtherStation();
    TSQLTransaction mine, theirs;
    TSQLQuery q1, q2;
    mine.SetDatabase(Dm->MainCon);
    theirs.SetDatabase(other.get());
    q1.SetDatabase(Dm->MainCon);
    q1.SetTransaction(&mine);
    q2.SetDatabase(other.get());
    q2.SetTransaction(&theirs);
    const QString insert = S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, band) VALUES "
                             "('2026-12-01', '10:00', '%1', 7.01, 'CW', '40M')");
    // Both hold an uncommitted save at the same moment: neither waits.
    mine.StartTransaction();
    theirs.StartTransaction();
    Run(q1, insert.arg(S("DL1ABC")));
    Run(q2, insert.arg(S("K1XYZ")));
    Run(q2, S("DELETE FROM havrik_main WHERE callsign = 'K1XYZ'"));
    Run(q2, insert.arg(S("K2XYZ")));
    theirs.Commit();
    Run(q1, insert.arg(S("DL2ABC")));
    mine.Commit();
    ExpectKeptIsFresh();
    EXPECT_EQ(Fresh(), S("3"));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM qso_count WHERE n <> 0")), S("2"));

    // The other station holds an uncommitted save while this one would
    // correct the count at its open: the open does not wait for it and
    // gives the fresh count; the next open corrects it.
    Exec(S("UPDATE qso_count SET n = n + 5"));
    theirs.StartTransaction();
    Run(q2, insert.arg(S("K3XYZ")));
    Reopen();
    EXPECT_FALSE(Dm->KeptQsoCountOn);
    EXPECT_EQ(Dm->GetQSOCount(), 3);
    theirs.Commit();
    EXPECT_EQ(Dm->GetQSOCount(), 4);
    Reopen();
    ExpectKeptIsFresh();
    EXPECT_EQ(Fresh(), S("4"));
}

// One row per connection that ever saved: many of them are folded into
// one at an open, and the sum stays.
TEST_P(SharedLogQsoCountTest, RowsOfManyPastConnectionsAreFoldedAtTheOpen)
{
    InsertQsos(10);
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << S("(%1, %2)").arg(900000 + i).arg(i % 2 == 0 ? 1 : -1);
    Exec(S("INSERT INTO qso_count (conn, n) VALUES ") + rows.join(QLatin1Char(',')));
    EXPECT_EQ(Kept(), S("10"));
    Reopen();
    ExpectKeptIsFresh();
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM qso_count")), S("1"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedLogQsoCountTest, ::testing::Values(cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("MariaDb"); });

// A login without the right to make triggers: the log opens as before and
// its count is the fresh one, right after every change.
class NoTriggerRightQsoCountTest : public TDataModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        ASSERT_TRUE(srv.ResetDatabases());
        QString err;
        ASSERT_TRUE(srv.Exec(S("DROP USER IF EXISTS 'no_trigger'@'127.0.0.1'; "
                               "CREATE USER 'no_trigger'@'127.0.0.1' IDENTIFIED BY 'secret-1'; "
                               "GRANT ALL PRIVILEGES ON *.* TO 'no_trigger'@'127.0.0.1'; "
                               "REVOKE TRIGGER ON *.* FROM 'no_trigger'@'127.0.0.1'"),
                             &err))
            << err.toStdString();
        StartModules(cBackendMySql);
        const QString port = QString::number(srv.Port());
        ASSERT_TRUE(Dm->ConnectToMySQL(srv.Host(), port, S("no_trigger"), S("secret-1")));
        SetConnectionInfo(srv.Host(), port, S("no_trigger"), S("secret-1"), QString());
        TMessageDlgRecorder boxes;
        OpenFirstLog(cBackendMySql);
        EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    }
    void TearDown() override
    {
        StopModules();
        if (!IsSkipped())
            TMariaDbServer::Shared().Exec(S("DROP USER IF EXISTS 'no_trigger'@'127.0.0.1'"));
    }
};

TEST_F(NoTriggerRightQsoCountTest, TheFreshCountServes)
{
    EXPECT_FALSE(Dm->KeptQsoCountOn);
    EXPECT_EQ(Rows(QsoCountTriggersPresentSql(cBackendMySql)), QStringList());
    EXPECT_EQ(Dm->GetQSOCount(), 0);
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, band) VALUES "
           "('2026-12-01', '10:00', 'DL1ABC', 7.01, 'CW', '40M'), ('2026-12-01', '10:01', 'DL2ABC', 7.01, 'CW', '40M')"));
    EXPECT_EQ(Dm->GetQSOCount(), 2);
    Quiet([&] { Dm->OpenLog(1); });
    EXPECT_FALSE(Dm->KeptQsoCountOn);
    Exec(S("DELETE FROM havrik_main WHERE callsign = 'DL1ABC'"));
    EXPECT_EQ(Dm->GetQSOCount(), 1);
}

} // namespace
