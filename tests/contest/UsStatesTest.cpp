// US states from the FCC licence data: the key search, the conversion of a
// synthetic "EN.dat", and switching the state list on with scripted answers
// and a local server for the download.
#include "contest/UsStates.h"

#include "core/MyIni.h"
#include "platform/ui/InputQuery.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/TestQueries.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestZip.h"
#include "tests/support/TempConfigDir.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// An entity record: number in field 2, call in field 5, state in field 18.
QByteArray Entity(const char *number, const char *call, const char *state)
{
    // The field numbers above count from one and the indexes from zero, so field 18 is fields[17].
    // Fields left unset are joined as empty text, which keeps the later ones at their positions.
    QList<QByteArray> fields(26);
    fields[0] = "EN";
    fields[1] = number;
    fields[4] = call;
    fields[7] = "Some Name";
    fields[17] = state;
    return fields.join('|') + "\r\n";
}

// A file that cannot be opened gives a null string, which compares equal to an empty one. The file
// is read without text mode, so a carriage return in it would show up in the comparison.
QString Read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

bool Write(const QString &file, const QByteArray &content)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// K1ABC has its higher number on the later line and W2AAA on the earlier one, so neither the first
// nor the last record can win by position alone. As text "1000" sorts before "900", which tells a
// numeric comparison from a textual one. W1XYZ lacks a state, one record lacks a call and N0AAA
// lacks a number, while N0BBB has a number that is not numeric.
const QByteArray cEnFile = Entity("100", "K1ABC", "MA") + Entity("200", "K1ABC", "NY") + Entity("300", "K1AB", "CT")
                           + Entity("400", "W1XYZ", "") + Entity("500", "", "TX") + Entity("", "N0AAA", "KS")
                           + Entity("x1", "N0BBB", "KS") + Entity("1000", "W2AAA", "NY")
                           + Entity("900", "W2AAA", "NJ");

TEST(UsStatesKeys, CompareAndFindUseOnlyTheKey)
{
    const struct
    {
        const char *A, *B;
        int Sign;
    } compares[] = {
        {"K1ABC=MA", "K1ABC=NY", 0},   {"K1ABC", "K1ABC=NY", 0},  {"K1AB=CT", "K1ABC=NY", -1},
        {"K1ABD=CT", "K1ABC=NY", 1},   {"", "=X", 0},            {"A=Z", "AA=A", -1},
        {"call=state", "K1ABC=MA", 1}, {"K1ABC", "k1abc", -1},
    };
    for (const auto &c : compares) {
        const int r = KeyValueCompare(S(c.A), S(c.B));
        // Reduces the result to -1, 0 or 1, since only its sign is part of the contract.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " " << c.B;
    }

    QStringList list{S("W1AW=CT"), S("K1ABC=NY"), S("K1AB=CT"), S("call=state"), S("AA1A=ME"), S("K1ABCD=VT")};
    SortKeyValueList(list);
    // The heading call=state ends up last because its small letters sort after the capitals and
    // digits of the calls.
    EXPECT_EQ(list, (QStringList{S("AA1A=ME"), S("K1AB=CT"), S("K1ABC=NY"), S("K1ABCD=VT"), S("W1AW=CT"),
                                 S("call=state")}));
    const struct
    {
        const char *Key;
        // The indexes refer to the list as sorted above. K1A is only the beginning of a key and
        // K1ABCDE is longer than one, so both give -1: a key has to match as a whole.
        int Index;
    } finds[] = {{"", -1}, {"K1AB", 1}, {"K1ABC", 2}, {"K1ABCD", 3}, {"K1A", -1}, {"K1ABCDE", -1},
                 {"AA1A", 0}, {"call", 5}, {"ZZ9Z", -1}, {"k1abc", -1}};
    for (const auto &f : finds)
        EXPECT_EQ(FindKeyValue(list, S(f.Key)), f.Index) << f.Key;
    EXPECT_EQ(FindKeyValue(QStringList(), S("K1ABC")), -1);
}

// Gives each test its own configuration and data folder, and answers message boxes and input
// queries from scripts so that no dialog waits for a user.
class UsStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to exist before the ini object is created on files inside it.
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        // Code that reads settings through the global pointer now sees this test's files. The
        // fixture keeps the ownership.
        ConfigIni = Ini.get();
        // The closing slash matters, because File() and Files() append the subfolder name
        // directly.
        Home = Temp.path() + S("/");
        QDir().mkpath(Home + S("ctyfiles"));
        // Records the call and fills in QueryAnswer even when QueryOk is false, so a test can tell
        // whether the text of a cancelled dialog is ignored.
        PreviousQuery = SetInputQueryAnswerer([this](const TInputQueryCall &call, QString &value) {
            Queries << call;
            value = QueryAnswer;
            return QueryOk;
        });
    }
    void TearDown() override
    {
        // The installed answerer captures this fixture, so it has to be taken out before the
        // fixture is destroyed.
        SetInputQueryAnswerer(PreviousQuery);
        // Ini is destroyed with the fixture, after this method. Clearing the global first leaves
        // no pointer to a deleted object.
        ConfigIni = nullptr;
    }
    QString File(const char *name) const { return Home + S("ctyfiles/") + S(name); }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TMessageDlgCall &call : Boxes.Calls())
            texts << call.Caption + S(": ") + call.Text;
        return texts;
    }
    // Sorted by name, so that comparisons do not depend on the order in which the file system
    // lists the folder.
    QStringList Files() const { return QDir(Home + S("ctyfiles")).entryList(QDir::Files, QDir::Name); }

    // Declared before Ini and therefore destroyed after it, so the folder outlives the object that
    // works on its files.
    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    QTemporaryDir Temp;
    QString Home;
    TMessageDlgRecorder Boxes;
    QList<TInputQueryCall> Queries;
    QString QueryAnswer;
    bool QueryOk = true;
    TInputQueryAnswerer PreviousQuery;
};

TEST_F(UsStatesTest, ConversionKeepsTheHighestRecordOfEachCall)
{
    ASSERT_TRUE(Write(File("EN.dat"), cEnFile));
    TFccConversion result;
    QuietStdout([&] { result = ConvertFccEnFile(File("EN.dat")); });
    EXPECT_EQ(result.Error, QString());
    EXPECT_EQ(result.Read, 9);
    EXPECT_EQ(result.Rejected, 3);
    EXPECT_EQ(result.Written, 4);
    EXPECT_EQ(result.Duplicates, 2);
    // The highest record number wins, also when its text sorts first; a
    // number that is none drops the line.
    EXPECT_EQ(Read(File("fcc_states.tab")), S("call=state\nK1AB=CT\nK1ABC=NY\nW2AAA=NY\n"));
    // A reject is written as call-number=state with the absent part left blank, as in
    // "W1XYZ-400=". N0BBB, whose number is x1, appears in none of the three output files.
    EXPECT_EQ(Read(File("fcc_rejects.txt")), S("W1XYZ-400=\n-500=TX\nN0AAA-=KS\n"));
    EXPECT_EQ(Read(File("fcc_dupes.txt")), S("K1ABC=MA\nW2AAA=NY\n"));
    EXPECT_EQ(Files(), (QStringList{S("EN.dat"), S("fcc_dupes.txt"), S("fcc_rejects.txt"), S("fcc_states.tab")}));

    TUsStates states(Home);
    ASSERT_TRUE(states.Load());
    EXPECT_EQ(states.Lookup(S("K1ABC")), S("NY"));
    EXPECT_EQ(states.Lookup(S("K1AB")), S("CT"));
    EXPECT_EQ(states.Lookup(S("K1A")), QString());
    // K1ABC and K1AB were found in NY and CT. The failed lookup of K1A adds nothing.
    EXPECT_EQ(states.FoundStates.size(), 2);
}

TEST_F(UsStatesTest, SwitchingOnWithAnOldListOrOnlyTheSourceFile)
{
    ASSERT_TRUE(Write(File("fcc_states.tab"), "call=state\nW1AW=CT\n"));
    ASSERT_TRUE(Write(File("EN.dat"), cEnFile));
    QFile old(File("fcc_states.tab"));
    // The time can only be set through an open file. An age of 91 days puts it just past the limit
    // of 90.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-91), QFileDevice::FileModificationTime));
    old.close();

    // No keeps the old list.
    {
        // The recorder keeps its calls across the blocks of this test, so the indexes into Texts()
        // count on from one block to the next: this block makes box 0, the next makes 1 and 2, the
        // last 3 and 4.
        Boxes.Answer({mrNo});
        TUsStates states(Home);
        EXPECT_TRUE(states.SwitchOn(nullptr));
        EXPECT_EQ(Texts(), QStringList{S("Question ...: Source file ") + File("fcc_states.tab")
                                       + S(" is over 90 days old.\n\nShould it be updated?")});
        EXPECT_EQ(states.Lookup(S("W1AW")), S("CT"));
        // Loaded once: a second switch-on asks nothing.
        EXPECT_TRUE(states.SwitchOn(nullptr));
        EXPECT_EQ(Boxes.Calls().size(), 1u);
    }
    // Yes deletes both files and offers the download; No leaves it off.
    {
        Boxes.Answer({mrYes, mrNo});
        TUsStates states(Home);
        EXPECT_FALSE(states.SwitchOn(nullptr));
        EXPECT_EQ(Texts().value(2), S("Question ...: Neither ") + File("fcc_states.tab") + S("\nnor ")
                                        + File("EN.dat")
                                        + S(" found!\n\nTry to load zipped source of USCalls from fcc ?"));
        // Empty although the download was declined: both files went with the first Yes, before the
        // second question.
        EXPECT_EQ(Files(), QStringList());
        EXPECT_FALSE(states.Downloading());
    }
    // Only the source file: No builds nothing, Yes builds and loads.
    ASSERT_TRUE(Write(File("EN.dat"), cEnFile));
    {
        Boxes.Answer({mrNo, mrYes});
        TUsStates states(Home);
        // Without a state list the switch stays off when building is declined, and EN.dat remains
        // for the next attempt.
        EXPECT_FALSE(states.SwitchOn(nullptr));
        EXPECT_EQ(Files(), QStringList{S("EN.dat")});
        QuietStdout([&] { EXPECT_TRUE(states.SwitchOn(nullptr)); });
        EXPECT_EQ(Texts().value(4), S("Question ...: Source file ") + File("EN.dat") + S(" found!\n\nShould the ")
                                        + File("fcc_states.tab") + S("\nto be built from source file ?"));
        EXPECT_EQ(Boxes.Calls().size(), 5u);
        EXPECT_EQ(states.Lookup(S("K1ABC")), S("NY"));
    }
}

TEST_F(UsStatesTest, DownloadFetchesTheSourceAndAnFtpAddressIsReplaced)
{
    std::atomic<bool> release{false}; // outlives the server's handlers
    TLocalHttpServer http;
    http.Route("GET", "/slow.zip", [&](const TLocalHttpServer::TRequest &) {
        // The deadline keeps the handler from waiting forever when an assertion ends the test
        // before release is set.
        const QDeadlineTimer deadline(20000);
        while (!release && !deadline.hasExpired())
            QThread::msleep(5);
        return TLocalHttpServer::TResponse{200, {}, QByteArray()};
    });
    const QByteArray zip = ZipArchive({{"EN.dat", cEnFile}});
    http.Route("GET", "/download/pub/uls/complete/l_amat.zip", [&](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {}, zip};
    });
    // The scheme is in capitals to show that it is recognised whatever its case.
    ConfigIni->WriteString(S("MonWsjtx"), S("FCC_Addr"), S("FTP://ftp.example.org/l_amat.zip"));
    // The file name in this address is also the name under which the archive is stored, as the
    // file list further down shows.
    QueryAnswer = http.BaseUrl() + S("/download/pub/uls/complete/l_amat.zip");

    // Neither file: Yes, then Cancel on the warning starts nothing.
    Boxes.Answer({mrYes, mrCancel});
    TUsStates states(Home);
    bool finished = false;
    states.DownloadFinished = [&] { finished = true; };
    EXPECT_FALSE(states.SwitchOn(nullptr));
    EXPECT_TRUE(Queries.isEmpty());
    EXPECT_EQ(Texts().value(1), S("Info: If you have overseas connection to ftp.example.org\nloading may take over "
                                  "5 minutes!"));

    Boxes.Answer({mrYes, mrOK});
    // Still false although the download has started: it runs in the background and the list cannot
    // be loaded yet.
    EXPECT_FALSE(states.SwitchOn(nullptr));
    ASSERT_EQ(Queries.size(), 1);
    EXPECT_EQ(Queries[0].Caption, S("FCC Address check"));
    EXPECT_EQ(Queries[0].Prompt, S("Using Address (change if needed):"));
    // The dialog offers the default address in place of the stored FTP one. What the user enters
    // is then written back to the configuration.
    EXPECT_EQ(Queries[0].Value, TUsStates::DefaultAddress());
    EXPECT_TRUE(TUsStates::DefaultAddress().startsWith(S("https://")));
    EXPECT_TRUE(TUsStates::DefaultAddress().endsWith(S("/download/pub/uls/complete/l_amat.zip")));
    EXPECT_EQ(ConfigIni->ReadString(S("MonWsjtx"), S("FCC_Addr"), QString()), QueryAnswer);
    // Waiting this way keeps the event loop running, so the download can progress and call
    // DownloadFinished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    EXPECT_FALSE(states.Downloading());
    EXPECT_EQ(Files(), (QStringList{S("EN.dat"), S("l_amat.zip")}));

    // The monitor switches on again, which offers the conversion.
    Boxes.Answer({mrYes});
    QuietStdout([&] { EXPECT_TRUE(states.SwitchOn(nullptr)); });
    EXPECT_EQ(states.Lookup(S("K1ABC")), S("NY"));

    // A failed download ends in its error box; Cancel on the address
    // dialog still downloads from the address shown.
    QueryOk = false;
    ConfigIni->WriteString(S("MonWsjtx"), S("FCC_Addr"), http.BaseUrl() + S("/gone.zip"));
    // Taken before the start, so the wait below ends on a new box and not on one from the earlier
    // steps.
    const std::size_t before = Boxes.Calls().size();
    states.StartFccDownload(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes.Calls().size() > before; }, 20000));
    EXPECT_EQ(Texts().last(), S("Error ...: Loading from 127.0.0.1 failed:\nDownload failed: HTTP 404 Not Found"));
    EXPECT_EQ(Boxes.Last().DlgType, mtError);
    EXPECT_FALSE(states.Downloading());
    EXPECT_FALSE(QFile::exists(File("EN.dat")));

    // Closing the monitor during a download stops it.
    ConfigIni->WriteString(S("MonWsjtx"), S("FCC_Addr"), http.BaseUrl() + S("/slow.zip"));
    // Forgets the earlier requests, otherwise the wait for one request would be met at once and
    // the cancel might come before the download had reached the server.
    http.ClearRequests();
    // QueryOk is still false, so the slow address from the configuration is used and not
    // QueryAnswer.
    states.StartFccDownload(nullptr);
    ASSERT_TRUE(http.WaitForRequests(1, 10000));
    ASSERT_TRUE(states.Downloading());
    // The handler holds back its response here, so the transfer is certainly unfinished. The count
    // must stay the same afterwards: stopping by hand shows no error box.
    const std::size_t boxes = Boxes.Calls().size();
    states.CancelDownload();
    // Lets the waiting handler return, so the server need not wait for the deadline when it is
    // destroyed.
    release = true;
    EXPECT_FALSE(states.Downloading());
    EXPECT_FALSE(states.tmrFCC->isActive());
    EXPECT_EQ(Boxes.Calls().size(), boxes);
}

} // namespace
