// The QSO save on a MariaDB log whose server goes away: after a restart the
// next save reconnects and stores the QSO once; a server that stays away is
// told in one box per save; a session lost while the INSERT waits, or while
// the answer to its COMMIT is on the way, is never run again blindly and the
// box says whether the QSO is in the log.
#include "tests/logging/QsoWindowFixture.h"

#include "platform/db/MySQLConnection.h"
#include "logging/frmMain.h"
#include "qsl/dmLogUpload.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QThread>

#include <mysql.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
template <class TList> std::string T(const TList &texts)
{
    std::string r;
    for (const QString &t : texts)
        r += t.toStdString() + "\n";
    return r;
}

class QsoSaveReconnectTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        Backend = cBackendMySql;
        TQsoWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // A restart on a loaded machine may take a while.
        dmData->LostReconnectMs = 60000;
        ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), true);
        QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    }
    void TearDown() override
    {
        TMySQLConnection::AfterQuerySent = nullptr;
        // The next test finds the server running.
        if (!TMariaDbServer::Shared().IsRunning())
            (void)TMariaDbServer::Shared().Restart();
        TQsoWindowTest::TearDown();
    }

    // The focus leaves the call field first: its lookup is not under test.
    void EnterQso(const char *call)
    {
        Widget<QLineEdit>("edtRemQSO")->setFocus();
        Widget<QLineEdit>("edtCall")->setText(S(call));
        Widget<QLineEdit>("edtDate")->setText(S("2026-12-24"));
        Widget<QLineEdit>("edtStartTime")->setText(S("10:00"));
        Widget<QLineEdit>("edtEndTime")->setText(S("10:05"));
        Widget<QComboBox>("cmbFreq")->setEditText(S("14.025"));
        Widget<QComboBox>("cmbMode")->setEditText(S("CW"));
        Widget<QLineEdit>("edtHisRST")->setText(S("599"));
        Widget<QLineEdit>("edtMyRST")->setText(S("579"));
        Widget<QLineEdit>("edtRemQSO")->setFocus();
    }
    void Save()
    {
        QuietStdout([] { frmNewQSO->btnSaveClick(); });
        // No upload is wanted here, only the journal the triggers write.
        frmNewQSO->tmrUploadAll->stop();
    }
    QString Call() { return Widget<QLineEdit>("edtCall")->text(); }
    // Rows and journal rows of a call, counted by a session of its own.
    int Count(const char *call, bool journal = false)
    {
        const QString table = journal ? S("log_changes") : S("havrik_main");
        return TMariaDbServer::Shared()
            .QueryColumn(S("select count(*) from %1.%2 where callsign = '%3'").arg(dmData->LogDatabase, table, S(call)))
            .value(0, S("-1"))
            .toInt();
    }
    std::vector<QString> BoxTexts()
    {
        std::vector<QString> r;
        for (const TMessageDlgCall &c : Boxes.Calls())
            r.push_back(c.Text);
        return r;
    }
    static bool WaitFor(const std::function<bool()> &done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
};

TEST_F(QsoSaveReconnectTest, ARestartBetweenSavesReconnectsAndAServerThatStaysAwayIsToldAtEachSave)
{
    TMariaDbServer &server = TMariaDbServer::Shared();
    EnterQso("DL1AA");
    Save();
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();

    ASSERT_TRUE(server.Restart().IsReady());
    EnterQso("DL2AA");
    Save();
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Call(), QString());
    EXPECT_EQ(Count("DL2AA"), 1);
    EXPECT_EQ(Count("DL2AA", true), 1);

    // Down: the first save tries again within its bound, the next one is
    // refused at once; both keep the QSO.
    server.Stop();
    dmData->LostReconnectMs = 300;
    dmData->MainConBackMs = 100;
    EnterQso("DL3AA");
    Save();
    Save();
    ASSERT_EQ(Boxes.Calls().size(), 2u) << T(BoxTexts());
    EXPECT_TRUE(BoxTexts()[0].startsWith(S("The connection to the database server was lost and could not be made again")))
        << BoxTexts()[0].toStdString();
    EXPECT_TRUE(BoxTexts()[1].startsWith(S("The database server is away ("))) << BoxTexts()[1].toStdString();
    for (const QString &text : BoxTexts())
        EXPECT_TRUE(text.endsWith(S("Nothing was written; try again when the server is back."))) << text.toStdString();
    EXPECT_EQ(Call(), S("DL3AA"));

    ASSERT_TRUE(server.Restart().IsReady());
    dmData->LostReconnectMs = 60000;
    ASSERT_TRUE(RunEventsWhile([] { return dmData->MainConAway; }, 60000));
    Save();
    EXPECT_EQ(Boxes.Calls().size(), 2u) << Boxes.Last().Caption.toStdString() << ": " << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Call(), QString());
    EXPECT_EQ(Count("DL3AA"), 1);
    EXPECT_EQ(Count("DL3AA", true), 1);
}

TEST_F(QsoSaveReconnectTest, AFailureAfterTheQsoIsStoredSaysItIsSavedAndTheWindowIsReadyForTheNext)
{
    TMariaDbServer &server = TMariaDbServer::Shared();
    dmData->LostReconnectMs = 300;
    QuietStdout([] { frmMain->show(); });
    const auto refresh = TfrmNewQSO::RefreshLogWindow;
    // The server goes away just after the QSO is stored: the log window's
    // refresh finds it gone.
    TfrmNewQSO::RefreshLogWindow = [&server](bool) {
        server.Stop();
        QueryRows(dmData->MainCon, S("select count(*) from havrik_main"));
    };
    EnterQso("DL7AA");
    Save();
    TfrmNewQSO::RefreshLogWindow = refresh;
    frmMain->hide();
    ASSERT_TRUE(server.Restart().IsReady());

    ASSERT_EQ(Boxes.Calls().size(), 1u) << T(BoxTexts());
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("The QSO is saved, but the log window could not be refreshed:\n")))
        << Boxes.Last().Text.toStdString();
    EXPECT_TRUE(frmNewQSO->LastSaveStored);
    EXPECT_EQ(Call(), QString());
    EXPECT_EQ(Count("DL7AA"), 1);
}

TEST_F(QsoSaveReconnectTest, AServerKilledWhileTheInsertWaitsLeavesTheQsoOutOfTheLogAndInTheWindow)
{
    TMariaDbServer &server = TMariaDbServer::Shared();
    // Another session holds the table, so the save's INSERT waits for it.
    TMySQLConnection holder;
    holder.SetHostName(server.Host());
    holder.SetUserName(server.RootUser());
    holder.SetParams({S("Port=%1").arg(server.Port())});
    holder.Open();
    holder.ExecuteDirect(S("LOCK TABLES %1.havrik_main WRITE").arg(dmData->LogDatabase));

    std::atomic<bool> killed = false, restarted = false;
    std::thread killer([&] {
        killed = WaitFor(
            [&] {
                return server
                           .QueryColumn(S("select count(*) from information_schema.processlist "
                                          "where info like 'insert into havrik_main%'"))
                           .value(0)
                           .toInt()
                       > 0;
            },
            30000);
        server.Kill();
        restarted = server.Restart().IsReady();
    });
    EnterQso("DL5AA");
    Save();
    killer.join();
    ASSERT_TRUE(killed);
    ASSERT_TRUE(restarted);

    ASSERT_EQ(BoxTexts(), std::vector<QString>{S("The connection to the database server was lost while the QSO was "
                                                 "being saved. The QSO is not in the log; it is still in the window: "
                                                 "save it again.")});
    EXPECT_EQ(Call(), S("DL5AA"));
    EXPECT_EQ(Count("DL5AA"), 0);

    Save();
    EXPECT_EQ(Boxes.Calls().size(), 1u) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Call(), QString());
    EXPECT_EQ(Count("DL5AA"), 1);
    EXPECT_EQ(Count("DL5AA", true), 1);
}

TEST_F(QsoSaveReconnectTest, AnAnswerToTheCommitLostOnTheWayIsCheckedAndTheQsoIsNotSavedTwice)
{
    auto *main = dynamic_cast<TMySQLConnection *>(dmData->MainCon);
    ASSERT_NE(main, nullptr);
    bool inserted = false, committed = false;
    TMySQLConnection::AfterQuerySent = [&](const QByteArray &sql) {
        if (sql.startsWith("insert into havrik_main"))
            inserted = true;
        if (!inserted || sql != "COMMIT")
            return;
        inserted = false;
        // The server has stored the QSO; then the link breaks before its
        // answer arrives: the session's socket is swapped for a dead one.
        committed = WaitFor([&] { return Count("DL6AA") == 1; }, 30000);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::close(pair[1]);
        ASSERT_GE(::dup2(pair[0], static_cast<int>(mysql_get_socket(main->Handle()))), 0);
        ::close(pair[0]);
    };
    EnterQso("DL6AA");
    Save();
    TMySQLConnection::AfterQuerySent = nullptr;
    ASSERT_TRUE(committed);

    ASSERT_EQ(BoxTexts(), std::vector<QString>{S("The connection to the database server was lost while the QSO was "
                                                 "being saved. The QSO is in the log; it is still in the window: do "
                                                 "not save it again.")});
    EXPECT_EQ(Call(), S("DL6AA"));
    EXPECT_EQ(Count("DL6AA"), 1);
    EXPECT_EQ(Count("DL6AA", true), 1);
}

} // namespace
