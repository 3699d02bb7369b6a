// The club membership module: list lines, the background update check
// against a fake membership server, and job 9's download and import of the
// lists on both engines.
#include "qsl/dmMembership.h"
#include "tests/qsl/PumpUntil.h"
#include "tests/qsl/MembershipFixture.h"
#include "tests/support/LocalHttpServer.h"

#include <QDir>

#include <atomic>

namespace {

// Each line runs through the parser on its own, with no log, server or event loop behind it. The
// table pins the defaults, the completion of partial dates and the exact text printed for a date
// that can't be used.
TEST(TMembershipLines, MemberLinesAsTheListsWriteThem)
{
    const struct
    {
        // Fields are call;number;from;to. A missing number takes the call, and missing dates
        // become 1945-01-01 and 2050-12-31. A partial from date is filled towards the start and a
        // to date towards the end: 2010-03 gives 2010-03-01, 2012-02 gives 2012-02-29, but 2013-02
        // gives 2013-02-28. Month 00 becomes 01 or 12. Day 00 becomes the last day in a to date,
        // yet stays as written in a from date.
        const char *Line;
        const char *Record; // nr|call|from|to
        // Compared in full, so a good line must print nothing. A bare year is refused, and then
        // the whole record comes back empty, not just the date.
        const char *Console;
    } cases[] = {
        {"OK1AA", "OK1AA|OK1AA|1945-01-01|2050-12-31", ""},
        {"OK1AB;123", "123|OK1AB|1945-01-01|2050-12-31", ""},
        {"OK1AC;5;2010-03;2012-02", "5|OK1AC|2010-03-01|2012-02-29", ""},
        {"OK1AD;6;2010-03-05;2013-02", "6|OK1AD|2010-03-05|2013-02-28", ""},
        {"OK1AE;7;2010-00-05;2015-00", "7|OK1AE|2010-01-05|2015-12-31", ""},
        {"OK1AF;8;2010-03-00;2015-00-15", "8|OK1AF|2010-03-00|2015-12-15", ""},
        {"OK1AG;9;2010-03-01;-", "9|OK1AG|2010-03-01|2050-12-31", ""},
        {"OK1AH;10;2010-03-01;2016-02-00", "10|OK1AH|2010-03-01|2016-02-29", ""},
        {"OK1AI;11;2010-03-01;2015", "|||",
         "Wrong date to encode!\nCall: OK1AI\nClub nr: 11\nTo date: 2015\n"},
        {"OK1AJ;;2010", "|||", "Wrong date to encode!\nCall: OK1AJ\nClub nr: \nFrom date: 2010\n"},
    };
    for (const auto &c : cases) {
        TMemberRecord r;
        const std::string out = QuietStdout([&] { r = TdmMembership::ParseMemberLine(QLatin1String(c.Line)); });
        EXPECT_EQ(QStringList({r.ClubNr, r.ClubCall, r.FromDate, r.ToDate}).join(u'|'), QLatin1String(c.Record))
            << c.Line;
        EXPECT_EQ(out, c.Console) << c.Line;
    }
    // An overlong number is cut, not refused: 30 nines go in and 20 come out.
    EXPECT_EQ(TdmMembership::ParseMemberLine(QStringLiteral("%1;%2").arg(QString(60, u'C'), QString(30, u'9'))).ClubNr,
              QString(20, u'9'));
}

TEST(TMembershipLines, ClubValuesNameOnlyPlainFiles)
{
    // The file name is the part before the semicolon in lower case, plus .txt. An empty value
    // still gives ".txt", so an empty result is kept for refused names.
    EXPECT_EQ(TdmMembership::ClubFileName(QStringLiteral("AGCW;AGCW-DL e.V.")), QStringLiteral("agcw.txt"));
    EXPECT_EQ(TdmMembership::ClubFileName(QStringLiteral("plain")), QStringLiteral("plain.txt"));
    EXPECT_EQ(TdmMembership::ClubFileName(QString()), QStringLiteral(".txt"));
    // The name is later appended to the members folder, so a separator or a leading ".." must give
    // no name at all.
    for (const char *bad : {"../x;y", "a/b;c", "a\\b;c", "..;up"})
        EXPECT_EQ(TdmMembership::ClubFileName(QLatin1String(bad)), QString()) << bad;
}

class TMembershipTest : public TMembershipFixture
{
protected:
    // Club slot with its list file in the per-user folder.
    void Club(int slot, const QString &name, const QByteArray &list = "Club\nThe club\n")
    {
        // The stored value is "name;name club", and ClubFileName takes the part before the
        // semicolon, so the file written below carries the name that the check asks the server
        // for.
        ConfigIni->WriteString(S("Clubs"), ClubSlotKey(slot), name + S(";") + name + S(" club"));
        QDir().mkpath(Dm->MembersDir);
        QFile f(Dm->MembersDir + TdmMembership::ClubFileName(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(list);
    }
    void Check()
    {
        // The wait sits inside Quiet because the check runs on after the call returns, and its
        // later output has to land in Out as well. PumpUntil gives it 10 seconds.
        Out = Quiet([&] {
            Membership->CheckForMembershipUpdate(false);
            EXPECT_TRUE(PumpUntil([&] { return !Membership->CheckRunning(); }));
        });
    }
    // A file that is missing or can't be opened reads as empty, so an empty result does not prove
    // that the file exists.
    QByteArray MemberFile(const QString &name)
    {
        QFile f(Dm->MembersDir + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TMessageDlgRecorder Boxes;
    // Console text of the latest Check() only; each call replaces it.
    std::string Out;
};

TEST_P(TMembershipTest, UpdateCheckOffersTheListsTheServerHasNewer)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the check reads no table";
    Dm->DebugLevel = 1;
    // One club for each outcome: no stamp stored, the same time as the stamp, one second newer,
    // and an error answer. Only the first and third may be offered.
    QMap<QString, QByteArray> times = {{S("never.txt"), "2024-01-01 00:00:00"},
                                       {S("equal.txt"), "2024-05-01 10:00:00"},
                                       {S("later.txt"), "2024-05-01 10:00:01"},
                                       {S("err.txt"), "ERR no such file"}};
    // The map is captured by reference, so the assignments between the checks change what the
    // server answers next.
    TLocalHttpServer http([&](const TLocalHttpServer::TRequest &r) {
        const QString file = r.QueryItems().queryItemValue(S("file"), QUrl::FullyDecoded);
        return TLocalHttpServer::TResponse{200, {}, times.value(file, "ERR")};
    });
    ConfigIni->WriteString(S("Clubs"), S("MembershipHost"), http.BaseUrl());
    Club(1, S("Never"));
    Club(2, S("Equal"));
    Club(3, S("Later"));
    Club(4, S("Err"));
    ConfigIni->WriteString(S("ClubUpdates"), S("equal.txt"), S("2024-05-01 10:00:00"));
    ConfigIni->WriteString(S("ClubUpdates"), S("later.txt"), S("2024-05-01 10:00:00"));

    Boxes.Answer({mrNo});
    Check();
    ASSERT_EQ(Boxes.Calls().size(), 1u) << Out;
    EXPECT_EQ(Boxes.Last().Caption, S("Question"));
    EXPECT_EQ(Boxes.Last().Text, S("There are 2 membership files waiting for update: \r\n\r\nnever.txt\r\nlater.txt\r\n"
                                   "\r\n\r\nDo you want do continue?"));
    // The paths are filled in although the question was answered with No.
    EXPECT_EQ(Membership->FilesToUpdate, (QStringList{Dm->MembersDir + S("never.txt"), Dm->MembersDir + S("later.txt")}));
    // An ERR answer is printed with its address and keeps that file out of the offer.
    EXPECT_NE(Out.find("Error loading file timestamp: " + http.BaseUrl().toStdString()
                       + "/members/script/mtime.php?file=err.txt"),
              std::string::npos)
        << Out;

    // One outdated file; then an answer that is no date ends the check.
    times[S("never.txt")] = "2000-01-01 00:00:01";
    Boxes.Answer({mrNo});
    Check();
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    // never.txt still has no stamp, yet a server time of 2000-01-01 00:00:01 does not make it
    // outdated. With one file left the question uses its singular wording.
    EXPECT_EQ(Boxes.Last().Text,
              S("There is one membership file waiting for update:\r\n\r\nlater.txt\r\n\r\nDo you want do continue?"));
    // equal.txt is in slot 2, ahead of the outdated later.txt in slot 3. Were the bad answer
    // merely skipped, later.txt would bring up a third box.
    times[S("equal.txt")] = "yesterday";
    Check();
    EXPECT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_NE(Out.find("Membership check: "), std::string::npos) << Out;
}

TEST_P(TMembershipTest, OneCheckAtATimeAndTheNameEncoded)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the check reads no table";
    // Holds back the server's answer so that the first check is surely still running when the next
    // calls come. The handler gives up after 500 waits of 10 ms, about 5 seconds, so it can't
    // hang.
    std::atomic<bool> release{false};
    TLocalHttpServer http([&](const TLocalHttpServer::TRequest &) {
        for (int i = 0; i < 500 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TLocalHttpServer::TResponse{200, {}, "ERR"};
    });
    ConfigIni->WriteString(S("Clubs"), S("MembershipHost"), http.BaseUrl());
    Club(1, S("A&B C"));
    Quiet([&] {
        Membership->CheckForMembershipUpdate(false);
        EXPECT_TRUE(Membership->CheckRunning());
        Membership->CheckForMembershipUpdate(false);
        Membership->CheckForMembershipUpdate(true);
        // Must come before the wait, or the check would sit out the handler's full delay.
        release = true;
        EXPECT_TRUE(PumpUntil([&] { return !Membership->CheckRunning(); }));
    });
    ASSERT_EQ(http.Requests().size(), 1u);
    // A bare & would end the file parameter after "a", so it has to travel as %26, and the blank
    // as %20.
    EXPECT_EQ(http.Requests().at(0).query, "file=a%26b%20c.txt");
    EXPECT_TRUE(Boxes.Calls().empty());
}

// Job 9: the list from its third line into the club's table, the stamp and
// the file; a 404 or a web page changes none of them.
TEST_P(TMembershipTest, JobNineImportsTheWaitingLists)
{
    // Two header lines and four members. The last one has a bare year as its to date, so only
    // three rows are expected.
    QByteArray list = "AGCW\nAGCW-DL\nOK1AA\nOK1AB;123\nOK1AC;5;2010-03;2012-02\nOK1AI;11;2010-03-01;2015\n";
    int status = 200;
    TLocalHttpServer http([&](const TLocalHttpServer::TRequest &r) {
        if (r.path != "/members/agcw.txt")
            return TLocalHttpServer::TResponse{404, {}, "no"};
        return TLocalHttpServer::TResponse{status, {}, list};
    });
    ConfigIni->WriteString(S("Clubs"), S("MembershipHost"), http.BaseUrl());
    Club(2, S("AGCW"), "AGCW\nold\n");
    // The job takes its work from this list, filled here by hand instead of by a check. The club
    // is in slot 2, hence the table club2.
    Membership->FilesToUpdate = QStringList{Dm->MembersDir + S("agcw.txt")};
    // This row must be gone afterwards: the import replaces the table's content and does not add
    // to it.
    Exec(S("INSERT INTO club2 (club_nr,clubcall,fromdate,todate) VALUES ('1','OLD','2000-01-01','2001-01-01')"));

    RunJob(9, QString());
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Rows(S("SELECT club_nr, clubcall, fromdate, todate FROM club2 ORDER BY clubcall")),
              (QStringList{S("OK1AA|OK1AA|1945-01-01|2050-12-31"), S("123|OK1AB|1945-01-01|2050-12-31"),
                           S("5|OK1AC|2010-03-01|2012-02-29")}));
    // The file is kept as downloaded, including the member line that gave no row.
    EXPECT_EQ(MemberFile(S("agcw.txt")), list);
    const QString stamp = ConfigIni->ReadString(S("ClubUpdates"), S("agcw.txt"), QString());
    EXPECT_TRUE(TdmMembership::ParseUpdateTime(stamp).isValid()) << stamp.toStdString();

    const QStringList rows = Rows(S("SELECT clubcall FROM club2"));
    // A known stamp shows whether a skipped run rewrote it.
    ConfigIni->WriteString(S("ClubUpdates"), S("agcw.txt"), S("2024-01-01 00:00:00"));
    list = "<!DOCTYPE html>\n<html><body>Not found</body></html>\n";
    // The page comes once with status 404 and once with 200. In the second case only the content
    // tells that it is no list.
    for (int s : {404, 200}) {
        status = s;
        RunJob(9, QString());
        EXPECT_EQ(Rows(S("SELECT clubcall FROM club2")), rows) << s;
        EXPECT_NE(MemberFile(S("agcw.txt")), list) << s;
        EXPECT_EQ(ConfigIni->ReadString(S("ClubUpdates"), S("agcw.txt"), QString()), S("2024-01-01 00:00:00")) << s;
        EXPECT_TRUE(Label("lblCount").contains(S("agcw.txt skipped"))) << Label("lblCount").toStdString();
    }

    // A list of the two header lines empties the table.
    status = 200;
    list = "AGCW\nAGCW-DL\n";
    RunJob(9, QString());
    EXPECT_EQ(Rows(S("SELECT count(*) FROM club2")), QStringList{S("0")});
}

HAVRIK_DATA_MODULE_ENGINES(TMembershipTest);

} // namespace
