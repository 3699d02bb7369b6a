// The eQSL window: the upload text a local eQSL fake receives, the answers
// that mark or do not mark, the question above 1000 QSOs, and the reply
// parser.
#include "tests/qsl/QslWindowFixture.h"

#include "core/MyIni.h"
#include "platform/security/Protect.h"
#include "qsl/frmeQSLUpload.h"
#include "tests/support/LocalHttpServer.h"

#include <QLineEdit>
#include <QRadioButton>

#include <chrono>
#include <thread>

namespace {

// Presses the upload button of a real eQSL window against an HTTP server on this machine, then
// checks the posted text, the status lines and the marks in the database. SetUp stores an account,
// and OpenWindow points the host setting at the test's own server before it creates the window and
// fills in the nickname, without which nothing is sent. Tests on the engine class run once for
// each database, while the others take what the base fixture sets up. The reply parser is tested
// directly, without a window.
class TeQSLUploadTest : public TQslWindowTest
{
protected:
    void SetUp() override
    {
        TQslWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        ConfigIni->WriteString(S("LoTW"), S("eQSLName"), S("OK1XYZ"));
        // Stored in protected form, yet the upload test expects the plain text in the request, so
        // the window has to undo this with the matching call.
        ConfigIni->WriteString(S("LoTW"), S("eQSLPass"), ProtectText(S("secret pass")));
    }
    std::unique_ptr<TfrmeQSLUpload> OpenWindow(TLocalHttpServer &http)
    {
        ConfigIni->WriteString(S("LoTW"), S("eQSLUploadHost"), http.BaseUrl());
        auto w = std::make_unique<TfrmeQSLUpload>(frmNewQSO);
        w->show();
        // The spaces around the name are deliberate input: the upload and the stored setting must
        // both hold the trimmed text, 8 characters long.
        w->findChild<QLineEdit *>(S("edtQTH"))->setText(S("  Home QTH "));
        return w;
    }
    QStringList EqslFolder() { return QDir(Home() + S("eQSL")).entryList(QDir::Files); }
    static TLocalHttpServer::TResponse Reply(const QByteArray &body) { return {200, {{"Content-Type", "text/html"}}, body}; }
    int EqslMarked() { return Rows(S("select count(*) from havrik_main where eqsl_qsl_sent = 'Y'")).value(0).toInt(); }
};

class TeQSLUploadEngineTest : public TeQSLUploadTest, public ::testing::WithParamInterface<int>
{
protected:
    // GoogleTest runs the constructor before SetUp, so the engine is already chosen when the base
    // fixture prepares its database.
    TeQSLUploadEngineTest() { Backend = GetParam(); }
};

} // namespace

TEST_P(TeQSLUploadEngineTest, ServiceReceivesOneTextInMemoryAndItsAcceptanceMarks)
{
    const int sat = AddQso(S("K1SAT"), S("prop_mode, satellite, rxfreq"), S("'SAT', 'AO-7', 435.8"));
    // Sets the sending side to 145.9 for this QSO only. With 435.8 as the receive frequency it has
    // both values that SAT_MODE needs, which gives VU.
    Exec(S("update havrik_main set freq = 145.9, band = '2M' where id_havrik_main = %1").arg(sat));
    const int low = AddQso(S("K2SAT"), S("prop_mode, rxfreq"), S("'sat', 435.8"));
    const int noRx = AddQso(S("K3SAT"), S("prop_mode"), S("'SAT'"));
    const int intl = AddQso(S("OK1DIK"), S("remarks"), S("'Díky za QSO'"));
    // Already marked as sent, so it must stay out of the text and keep its old date.
    const int old = AddQso(S("JA1OLD"), S("eqsl_qsl_sent, eqsl_qslsdate"), S("'Y', '2025-01-01'"));
    // Starts with a dummy entry, so an empty list afterwards proves that the handler really ran
    // and looked.
    QStringList folderDuringUpload{S("not asked")};
    TLocalHttpServer http;
    http.Route("POST", "/qslcard/ImportADIF.cfm", [&](const TLocalHttpServer::TRequest &) {
        // Looks into the folder while the request is in progress. A temporary file that is deleted
        // after the upload would escape the check made at the end.
        folderDuringUpload = EqslFolder();
        return Reply("<HTML><BODY>Result: 4 out of 4 records added<BR>Thank you</BODY></HTML>");
    });
    auto w = OpenWindow(http);
    Click(w.get(), "btnUpload");
    ASSERT_EQ(http.Requests().size(), 1);
    EXPECT_EQ(folderDuringUpload, QStringList());
    EXPECT_EQ(EqslFolder(), QStringList());

    const QByteArray body = http.Requests().first().body;
    // The form still gives a file name inside the eQSL folder, although no such file is ever
    // there.
    EXPECT_TRUE(body.contains("content-disposition: form-data; name=\"Filename\"; filename=\"" + Home().toUtf8() + "eQSL/"));
    const int eoh = body.indexOf("<EOH>");
    EXPECT_GT(eoh, body.indexOf("<EQSL_USER:6>OK1XYZ\r\n"));
    EXPECT_GT(eoh, body.indexOf("<EQSL_PSWD:11>secret pass\r\n"));
    // Once for each QSO sent: four are new, and the one already marked is left out.
    EXPECT_EQ(body.count("<APP_EQSL_QTH_NICKNAME:8>Home QTH\r\n"), 4);
    // Only an upper-case "SAT" with both frequencies has a satellite mode.
    EXPECT_EQ(body.count("<SAT_MODE:"), 1);
    EXPECT_TRUE(body.contains("<SAT_MODE:2>VU\r\n"));
    // Remarks outside ASCII in the plain fields, their length in bytes.
    EXPECT_TRUE(body.contains(QStringLiteral("<COMMENT:12>Díky za QSO\r\n").toUtf8()));
    EXPECT_TRUE(body.contains(QStringLiteral("<QSLMSG:12>Díky za QSO\r\n").toUtf8()));
    EXPECT_FALSE(body.contains("_INTL"));
    EXPECT_EQ(body.count("<COMMENT"), 1);
    EXPECT_FALSE(body.contains("JA1OLD"));

    EXPECT_TRUE(StatLines(w.get()).contains(S("Thank you")));
    for (int id : {sat, low, noRx, intl})
        EXPECT_EQ(Value(S("eqsl_qsl_sent, eqsl_qslsdate"), id), S("Y|") + Today()) << id;
    EXPECT_EQ(Value(S("eqsl_qslsdate"), old), S("2025-01-01"));
    // The nickname is stored when the window closes, not by the upload, and in its trimmed form.
    EXPECT_EQ(ConfigIni->ReadString(S("eQSL"), S("QTH"), QString()), QString());
    w->close();
    EXPECT_EQ(ConfigIni->ReadString(S("eQSL"), S("QTH"), QString()), S("Home QTH"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TeQSLUploadEngineTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const auto &info) { return info.param == cBackendSqlite ? "SQLite" : "MariaDB"; });

TEST_F(TeQSLUploadTest, AnswersThatAreNoAcceptanceMarkNothing)
{
    const int id = AddQso(S("DL1ABC"), S("remarks"), S("'tnx'"));
    // The QSO has a remark, so the missing COMMENT in the request is the effect of this switch.
    ConfigIni->WriteBool(S("LoTW"), S("ExpComment"), false);
    struct TCase
    {
        const char *name;
        TLocalHttpServer::TResponse response;
        const char *line; // a status line it leaves
    };
    // In the first case the word Error stands outside the body. It never reaches the status lines,
    // but it still has to prevent the mark. The last case drops the connection instead of
    // answering.
    const TCase cases[] = {
        {"error outside the body", Reply("<HTML><!-- Error --><BODY>Result: 0 records</BODY></HTML>"), "Result: 0 records"},
        {"empty answer", Reply("  \r\n"), nullptr},
        {"HTTP status 500", {500, {}, "oops"}, nullptr},
        {"connection dropped", {200, {}, {}, true}, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TLocalHttpServer::TResponse response = c.response;
        TLocalHttpServer http([response](const TLocalHttpServer::TRequest &) { return response; });
        auto w = OpenWindow(http);
        Click(w.get(), "btnUpload");
        // Exactly one request in every case, so a failed upload is not repeated by itself. The
        // count also relies on the QSO staying unmarked, or the next case would have nothing to
        // send.
        EXPECT_EQ(http.Requests().size(), 1);
        EXPECT_FALSE(http.Requests().value(0).body.contains("<COMMENT"));
        EXPECT_EQ(Value(S("eqsl_qsl_sent"), id), QString());
        if (c.line) {
            EXPECT_TRUE(StatLines(w.get()).contains(S(c.line)));
        }
        if (c.response.status == 500) {
            EXPECT_TRUE(StatLines(w.get()).contains(S("Error: HTTP 500 Internal Server Error")));
        }
        w->close();
    }
}

TEST_F(TeQSLUploadTest, AThousandQsosGoWithoutAQuestionAndMoreAskFirst)
{
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) { return Reply("<BODY>done</BODY>"); });
    // Exactly at the limit: 1000 QSOs go without a question, 1001 do not.
    AddQsos(1000);
    auto w = OpenWindow(http);
    Click(w.get(), "btnUpload");
    EXPECT_EQ(http.Requests().size(), 1);
    EXPECT_EQ(EqslMarked(), 1000);
    for (const TMessageDlgCall &call : Boxes.Calls())
        EXPECT_NE(call.Caption, S("Question ..."));

    // All QSOs again, one more: the question; No sends nothing and closes.
    w->findChild<QRadioButton *>(S("rbWebExportAll"))->setChecked(true);
    AddQsos(1);
    // The answer has to be ready before the click, because the question comes up while the click
    // is still being handled.
    Boxes.Answer({mrNo});
    Click(w.get(), "btnUpload");
    EXPECT_EQ(Boxes.Last().Caption, S("Question ..."));
    EXPECT_EQ(http.Requests().size(), 1);
    EXPECT_FALSE(w->isVisible());

    // Yes sends them, and the marks go in statements of at most 500 ids.
    w->show();
    w->findChild<QRadioButton *>(S("rbWebExportAll"))->setChecked(true);
    Boxes.Answer({mrYes});
    Click(w.get(), "btnUpload");
    EXPECT_EQ(http.Requests().size(), 2);
    EXPECT_EQ(EqslMarked(), 1001);
    // The time allowed grows with the number of QSOs in steps: 999 still get 100 s, and from 1000
    // on it is 200 s.
    EXPECT_EQ(TfrmeQSLUpload::UploadTimeoutMs(999), 100000);
    EXPECT_EQ(TfrmeQSLUpload::UploadTimeoutMs(1000), 200000);
}

TEST_F(TeQSLUploadTest, WhileTheRequestRunsNoSecondUploadAndNoClose)
{
    AddQso(S("DL1ABC"));
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) {
        // Keeps the answer back long enough for the timer at 100 ms to fire while the request is
        // still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return Reply("<BODY>ok</BODY>");
    });
    auto w = OpenWindow(http);
    bool busy = false, visible = false;
    // Fires inside the click below, which serves events while it waits. The results are kept in
    // variables and checked afterwards; both start as false, so a timer that never fired would
    // fail the test.
    QTimer::singleShot(100, w.get(), [&] {
        busy = w->Busy();
        w->btnUploadClick();
        w->close();
        visible = w->isVisible();
    });
    Click(w.get(), "btnUpload");
    EXPECT_TRUE(busy);
    EXPECT_TRUE(visible);
    EXPECT_EQ(http.Requests().size(), 1);
    // The same call that was refused during the request works once it has ended.
    w->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(TeQSLUploadTest, MarksAreNotJournaledWhenSoSet)
{
    const int id = AddQso(S("DL1ABC"));
    EnableJournal();
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreLoTWeQSL"), true);
    // Counted after the QSO was added, so the difference later on comes from the upload alone.
    const int before = JournalRows();
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) { return Reply("<BODY>ok</BODY>"); });
    auto w = OpenWindow(http);
    ::testing::internal::CaptureStdout();
    Click(w.get(), "btnUpload");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Value(S("eqsl_qsl_sent"), id), S("Y"));
    EXPECT_EQ(JournalRows(), before);
    // An ordinary edit still adds its row. This shows that the journal was working, and that the
    // marks were left out on purpose and not because it was off.
    Exec(S("update havrik_main set name = 'Hans' where id_havrik_main = %1").arg(id));
    EXPECT_EQ(JournalRows(), before + 1);
}

TEST_F(TeQSLUploadTest, MissingNicknameOrAccountSendsNothing)
{
    AddQso(S("DL1ABC"));
    TLocalHttpServer http;
    auto w = OpenWindow(http);
    // Spaces alone count as an empty nickname.
    w->findChild<QLineEdit *>(S("edtQTH"))->setText(S("   "));
    Click(w.get(), "btnUpload");
    EXPECT_EQ(Boxes.Last().Text, S("QTH field is empty!"));
    // Filled again first, since otherwise the nickname message would come up a second time and
    // hide the check of the account.
    w->findChild<QLineEdit *>(S("edtQTH"))->setText(S("Home"));
    ConfigIni->WriteString(S("LoTW"), S("eQSLPass"), QString());
    Click(w.get(), "btnUpload");
    EXPECT_EQ(Boxes.Last().Text, S("Username or password is empty!"));
    EXPECT_TRUE(http.Requests().isEmpty());
}

// A br tag becomes a line break, other tags are dropped, and a reply without a closing body tag
// gives an empty text. In the third case the sixth character is the space after the colon, and the
// expected text shows that it is trimmed.
TEST(eQSLReply, ParseReplyCases)
{
    const struct
    {
        const char *reply, *shown;
    } cases[] = {
        {"<HTML><BODY>One<br>Two</BODY></HTML>", "One\r\nTwo"},
        {"<BODY><b>Result:</b> 1 record</BODY>", "Result: 1 record"},
        // Without "<BODY>" the text from its sixth character on.
        {"Warn: no body</BODY>", "no body"},
        {"<BODY>no end", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmeQSLUpload::ParseReply(QString::fromUtf8(c.reply)), QString::fromUtf8(c.shown)) << c.reply;
}
