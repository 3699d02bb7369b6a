// The LoTW window: export and signing with a fake tqsl, the pending signed
// file across windows and runs, the upload to a local LoTW fake and the
// marks it leaves.
#include "tests/qsl/QslWindowFixture.h"

#include "core/MyIni.h"
#include "platform/security/Protect.h"
#include "qsl/frmLoTWExport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SmallFileSystem.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Two blanks follow ".UPL." here. A reply with one blank is expected to count as a rejection, so
// keep the spacing when editing this text.
const char cAccepted[] = "<html><!-- .UPL.  accepted --> File queued for processing</html>";

// Signing runs a shell script in place of tqsl, and uploads go to an HTTP server inside the test.
// The tests observe the results from outside: the files in "lotw", the PendingUpload entry, the
// status lines and the marks in the log.
class TLoTWExportTest : public TQslWindowTest
{
protected:
    // A tqsl that records its arguments and, by variant, signs ("ok"), fails
    // with code 2 ("fail"), prints 200 kB first ("big") or waits for the
    // file "release" ("wait").
    QString FakeTqsl(const QString &variant)
    {
        const QString path = Config.Root() + S("/tqsl");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "$*" puts all arguments of a run on one line, and the line is appended, so the number of
        // lines in the file is the number of times tqsl was started. It is written before anything
        // else the script does.
        QString script = S("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '") + ArgsFile() + S("'\n");
        // The file must be the fourth argument, as in "-d -l Home %f". The signed copy is put
        // beside it with the ending .tq8, so x.adi gives x.tq8.
        const QString sign = S("cp \"$4\" \"${4%.adi}.tq8\"\necho signed\nexit 0\n");
        if (variant == QLatin1String("ok"))
            script += sign;
        else if (variant == QLatin1String("fail"))
            script += S("echo 'no such station location' >&2\nexit 2\n");
        else if (variant == QLatin1String("big"))
            script += S("head -c 200000 /dev/zero | tr '\\\\0' x\necho\n") + sign;
        else
            script += S("while [ ! -e '") + Config.Root() + S("/release' ]; do sleep 0.05; done\n") + sign;
        f.write(script.toUtf8());
        f.close();
        // Without the execute right the script could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString ArgsFile() const { return Config.Root() + S("/tqsl-args.txt"); }
    QStringList Args()
    {
        QFile f(ArgsFile());
        // No file means that tqsl has not run yet. The empty list lets a test poll for the start
        // of the script.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<TfrmLoTWExport> OpenWindow(const QString &command)
    {
        // The command has to be in the settings before the window is built, because the window is
        // given no command directly.
        ConfigIni->WriteString(S("LoTWExp"), S("cmd_win"), command);
        auto w = std::make_unique<TfrmLoTWExport>(frmNewQSO);
        w->ShowUploadPage(true);
        w->show();
        return w;
    }
    QString Pending() { return ConfigIni->ReadString(S("LoTWExp"), S("PendingUpload"), QString(), true); }
    QStringList LotwFiles(const QString &filter)
    {
        // Sorted by name, so the order does not depend on the file system.
        return QDir(Home() + S("lotw")).entryList({filter}, QDir::Files, QDir::Name);
    }
    static QString ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A signed file in "lotw" with its id list (none: no ".ids" file), recorded as pending.
    QString MakePending(const QStringList *ids)
    {
        const QString base = Home() + S("lotw/2026-12-01_10-00-00");
        QFile tq8(base + S(".tq8"));
        EXPECT_TRUE(tq8.open(QIODevice::WriteOnly));
        tq8.write("SIGNED-CONTENT");
        tq8.close();
        // A null list writes no ".ids" file but does not delete one left by an earlier call under
        // the same fixed name. A test that needs it missing has to remove it.
        if (ids) {
            QFile f(base + S(".ids"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write((ids->join(QLatin1Char('\n')) + S("\n")).toLatin1());
        }
        ConfigIni->WriteString(S("LoTWExp"), S("PendingUpload"), base + S(".tq8"), true);
        return base + S(".tq8");
    }
    void UseServer(TLocalHttpServer &http, int timeoutSeconds = 10)
    {
        // The upload takes its host from the settings, which is how the requests reach the local
        // server.
        ConfigIni->WriteString(S("LoTW"), S("LoTWUploadHost"), http.BaseUrl());
        ConfigIni->WriteString(S("LoTW"), S("LoTWName"), S("ok1xyz"));
        // The password is stored in protected form, so the upload has to decode it. The ampersand
        // and the blank would break the query string if they were sent without escaping.
        ConfigIni->WriteString(S("LoTW"), S("LoTWPass"), ProtectText(S("p&ss word")));
        ConfigIni->WriteInteger(S("LoTW"), S("UploadTimeout"), timeoutSeconds);
    }
    static TLocalHttpServer::TResponse Reply(const char *body) { return {200, {{"Content-Type", "text/html"}}, body}; }
};

class TLoTWExportEngineTest : public TLoTWExportTest, public ::testing::WithParamInterface<int>
{
protected:
    // The engine is chosen in the constructor because GoogleTest calls SetUp right after it, and
    // the database has to be picked by then.
    TLoTWExportEngineTest() { Backend = GetParam(); }
};

} // namespace

TEST_F(TLoTWExportTest, ExportAndSignWritesTheFilesAndLeavesThePendingUploadForLaterWindows)
{
    // Of these five QSOs two are exported. The repeater contacts are left out whatever the case of
    // "rpt", and JA1OLD is left out because it already has the sent mark.
    const int a = AddQso(S("DL1ABC"));
    const int b = AddQso(S("K1XYZ"), S("prop_mode, satellite, rxfreq"), S("'SAT', 'AO-7', 435.8"));
    AddQso(S("OK2RPT"), S("prop_mode"), S("'rpt'"));
    AddQso(S("OK3RPT"), S("prop_mode"), S("'Rpt'"));
    AddQso(S("JA1OLD"), S("lotw_qsls, lotw_qslsdate"), S("'Y', '2025-01-01'"));
    const QString tqsl = FakeTqsl(S("ok"));
    // The location is quoted because it holds a blank, and an argument follows %f to show that the
    // rest of the command is kept.
    auto w = OpenWindow(tqsl + S(" -d -l \"Home QTH\" %f -x"));
    Click(w.get(), "btnExportSign");
    // Signing goes on after the click has returned, so the test runs events until the window is no
    // longer busy, for at most 20 seconds.
    ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));

    const QStringList adi = LotwFiles(S("*.adi"));
    ASSERT_EQ(adi.size(), 1);
    const QString adiPath = Home() + S("lotw/") + adi.first();
    // The program and each argument apart, the file in place of "%f".
    EXPECT_EQ(Args(), QStringList{S("-d -l Home QTH ") + adiPath + S(" -x")});
    const QString text = ReadAll(adiPath);
    EXPECT_TRUE(text.contains(S("<EOH>\r\n")));
    EXPECT_LT(text.indexOf(S("<EOH>")), text.indexOf(S("<CALL:6>DL1ABC")));
    EXPECT_TRUE(text.contains(S("<CALL:5>K1XYZ")));
    EXPECT_TRUE(text.contains(S("<SAT_NAME:4>AO-7")));
    EXPECT_EQ(text.count(S("<EOR>")), 2);
    EXPECT_FALSE(text.contains(S("RPT"), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(S("JA1OLD")));
    // The id list has one id a line in the order of the export. The upload later marks exactly
    // these rows, so it may not hold the QSOs that were left out.
    EXPECT_EQ(ReadAll(QString(adiPath).replace(S(".adi"), S(".ids"))), S("%1\n%2\n").arg(a).arg(b));
    const QString tq8 = QString(adiPath).replace(S(".adi"), S(".tq8"));
    EXPECT_EQ(Pending(), tq8);
    EXPECT_TRUE(StatLines(w.get()).contains(S("Signed ...")));
    EXPECT_TRUE(StatLines(w.get()).contains(S("signed")));
    // Nothing is marked before LoTW has the file.
    EXPECT_EQ(Value(S("lotw_qsls"), a), QString());
    w->close();

    auto again = OpenWindow(tqsl + S(" -d -l \"Home QTH\" %f -x"));
    const QStringList lines = StatLines(again.get());
    ASSERT_GE(lines.size(), 3);
    // Just the last three lines are compared, since the window may show others before them.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{S("A signed file has not been uploaded to LoTW yet:"), tq8, S("Press Upload to send it.")}));
    EXPECT_TRUE(again->findChild<QAbstractButton *>(S("btnUpload"))->isEnabled());

    // A second signing of the pending QSOs is asked for; No keeps everything.
    Boxes.Answer({mrNo});
    Click(again.get(), "btnExportSign");
    EXPECT_EQ(Boxes.Last().Caption, S("Question ..."));
    // Still one line in the argument file, so answering No did not start tqsl again.
    EXPECT_EQ(Args().size(), 1);
    EXPECT_EQ(Pending(), tq8);
    again->close();

    // A deleted signed file drops the record at the next read.
    QFile::remove(tq8);
    auto third = OpenWindow(tqsl);
    EXPECT_EQ(third->GetPendingUpload(), QString());
    EXPECT_EQ(Pending(), QString());
    EXPECT_FALSE(third->findChild<QAbstractButton *>(S("btnUpload"))->isEnabled());
}

TEST_F(TLoTWExportTest, PendingUploadSurvivesARestartOfTheProgram)
{
    const QStringList ids{S("1")};
    const QString tq8 = MakePending(&ids);
    // The new instances read the settings from disk, so the pending entry has to be there before
    // the old ones are destroyed.
    ConfigIni->SaveToDisk();
    // The hook is kept across the restart and put back before the main window is shown, so that
    // the new program start runs under the same conditions as the first.
    const auto logManager = TfrmNewQSO::RunLogManager;
    ::testing::internal::CaptureStdout();
    // The old instances go before the new ones are made, so the two sets never exist side by side.
    Instances.reset();
    Instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
    ::testing::internal::GetCapturedStdout();
    TfrmNewQSO::RunLogManager = logManager;
    ShowMainWindow();
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    auto w = OpenWindow(S("tqsl"));
    EXPECT_EQ(StatLines(w.get()),
              (QStringList{S("A signed file has not been uploaded to LoTW yet:"), tq8, S("Press Upload to send it.")}));
}

TEST_F(TLoTWExportTest, RefusedAndFailedSigningsLeaveNothingPending)
{
    AddQso(S("DL1ABC"));
    struct TCase
    {
        const char *name;
        // A null variant means that no script is made, and arguments then holds the whole command
        // with its program.
        const char *variant;
        const char *arguments;
        bool automatic;
        QStringList expected; // lines of the status
    };
    const TCase cases[] = {
        {"placeholder", "ok", " -d -l \"your qth name\" %f -x", false,
         {S("Replace \"your qth name\" in the tqsl command line with the name"), S("of your Station Location in TQSL.")}},
        {"placeholder in capitals, automatic", "ok", " -d -l \"Your QTH Name\" %f -x", true,
         {S("Replace \"your qth name\" in the tqsl command line with the name"), S("of your Station Location in TQSL.")}},
        {"program not found", nullptr, "/nonexistent/tqsl -d -l Home %f -x", false, {S("tqsl file not found!")}},
        {"exit code 2, automatic", "fail", " -d -l Home %f -x", true,
         {S("no such station location"), S("Signing failed, tqsl exit code: 2")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The argument file goes before each case, so a run of an earlier case cannot be taken for
        // one of this case.
        QFile::remove(ArgsFile());
        auto w = OpenWindow((c.variant ? FakeTqsl(S(c.variant)) : QString()) + S(c.arguments));
        auto *automatic = w->findChild<QCheckBox *>(S("chkAutoExportAndSign"));
        automatic->setChecked(c.automatic);
        // In automatic mode the upload button does the export and the signing first, so a failed
        // signing is reached through it as well.
        Click(w.get(), c.automatic ? "btnUpload" : "btnExportSign");
        ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));
        const QStringList lines = StatLines(w.get());
        for (const QString &l : c.expected)
            EXPECT_TRUE(lines.contains(l)) << l.toStdString();
        EXPECT_EQ(Pending(), QString());
        EXPECT_TRUE(LotwFiles(S("*.ids")).isEmpty());
        // A failure of an automatic run switches the automatic mode off.
        EXPECT_FALSE(automatic->isChecked());
        if (c.automatic) {
            // The default is true, so the check fails if the key was not written at all.
            EXPECT_FALSE(ConfigIni->ReadBool(S("LoTWExp"), S("AutoExportAndSign"), true));
        }
        w->close();
    }
}

// The output is larger than a pipe usually holds. If the window read it only after the program had
// ended, tqsl would block on writing and never end.
TEST_F(TLoTWExportTest, LongTqslOutputDoesNotStallSigning)
{
    AddQso(S("DL1ABC"));
    auto w = OpenWindow(FakeTqsl(S("big")) + S(" -d -l Home %f -x"));
    Click(w.get(), "btnExportSign");
    ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));
    EXPECT_FALSE(Pending().isEmpty());
    // The output must also reach the status lines in full, not just be drained from the pipe.
    EXPECT_GT(StatLines(w.get()).join(QString()).size(), 200000);
}

TEST_F(TLoTWExportTest, WhileTqslRunsNoSecondStartAndNoClose)
{
    AddQso(S("DL1ABC"));
    auto w = OpenWindow(FakeTqsl(S("wait")) + S(" -d -l Home %f -x"));
    Click(w.get(), "btnExportSign");
    // The script writes its arguments before it starts to wait, so one line here proves that tqsl
    // is running and has not finished.
    ASSERT_TRUE(PumpUntil([&] { return Args().size() == 1; }, 20000));
    ASSERT_TRUE(w->Busy());
    // The methods are called directly because a click on a disabled button does nothing and would
    // not test their own check.
    w->btnExportSignClick();
    w->btnUploadClick();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->findChild<QWidget *>(S("pnlClose"))->isEnabled());
    QFile release(Config.Root() + S("/release"));
    // The script looks for this file in its loop. Once it exists, the script signs and ends as
    // usual.
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));
    // One start and one exported file, so neither of the two calls made during the wait left any
    // work behind.
    EXPECT_EQ(Args().size(), 1);
    EXPECT_EQ(LotwFiles(S("*.adi")).size(), 1);
    w->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_P(TLoTWExportEngineTest, AcceptedUploadMarksExactlyTheListedQsos)
{
    // The three QSOs cover the three outcomes: a is listed and unmarked, b is listed and already
    // marked, c is not in the list.
    const int a = AddQso(S("DL1ABC"));
    const int b = AddQso(S("K1XYZ"), S("lotw_qsls, lotw_qslsdate"), S("'Y', '2025-01-01'"));
    const int c = AddQso(S("OK2QQ"));
    const QStringList ids{QString::number(a), QString::number(b)};
    const QString tq8 = MakePending(&ids);
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) { return Reply(cAccepted); });
    UseServer(http);
    auto w = OpenWindow(S("tqsl"));
    Click(w.get(), "btnUpload");
    ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));

    ASSERT_EQ(http.Requests().size(), 1);
    const TLocalHttpServer::TRequest r = http.Requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/lotwuser/upload");
    EXPECT_EQ(r.QueryItems().queryItemValue(S("login"), QUrl::FullyDecoded), S("ok1xyz"));
    EXPECT_EQ(r.QueryItems().queryItemValue(S("password"), QUrl::FullyDecoded), S("p&ss word"));
    EXPECT_TRUE(r.Header("Content-Type").startsWith("multipart/form-data; boundary="));
    // The part carries the full path of the signed file as its name. The next check pins the
    // content between the blank line and the boundary, so an added or lost byte would show.
    EXPECT_TRUE(r.body.contains("name=\"upfile\"; filename=\"" + tq8.toUtf8() + "\"\r\n"));
    EXPECT_TRUE(r.body.contains("\r\n\r\nSIGNED-CONTENT\r\n--"));

    EXPECT_EQ(Value(S("lotw_qsls, lotw_qslsdate"), a), S("Y|") + Today());
    // A QSO that was already marked keeps its first date. It still counts in the "2 QSO(s)" of the
    // status, which gives the length of the list and not the number of rows changed.
    EXPECT_EQ(Value(S("lotw_qsls, lotw_qslsdate"), b), S("Y|2025-01-01"));
    EXPECT_EQ(Value(S("lotw_qsls"), c), QString());
    EXPECT_EQ(Pending(), QString());
    EXPECT_TRUE(StatLines(w.get()).contains(S("Uploading was successful, 2 QSO(s) uploaded")));
}

INSTANTIATE_TEST_SUITE_P(Engines, TLoTWExportEngineTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const auto &info) { return info.param == cBackendSqlite ? "SQLite" : "MariaDB"; });

TEST_F(TLoTWExportTest, OtherRepliesAndAMissingIdListMarkNothing)
{
    const int a = AddQso(S("DL1ABC"));
    struct TCase
    {
        const char *name;
        const char *reply;
        bool withIds;
        bool accepted;
    };
    // The first reply differs from the accepted one in a single blank. The last case is accepted
    // but has no id list: nothing can be marked, and the pending entry is cleared all the same.
    const TCase cases[] = {
        {"one blank after .UPL.", "<!-- .UPL. accepted -->", true, false},
        {"rejected", "<!-- .UPL.  rejected --> Duplicate", true, false},
        {"accepted without an id list", cAccepted, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList ids{QString::number(a)};
        MakePending(c.withIds ? &ids : nullptr);
        if (!c.withIds)
            QFile::remove(Home() + S("lotw/2026-12-01_10-00-00.ids"));
        // The handler gets its own copy of the reply, so it does not depend on variables of the
        // loop.
        const QByteArray reply = c.reply;
        TLocalHttpServer http([reply](const TLocalHttpServer::TRequest &) { return Reply(reply.constData()); });
        UseServer(http);
        auto w = OpenWindow(S("tqsl"));
        Click(w.get(), "btnUpload");
        ASSERT_TRUE(PumpUntil([&] { return !w->Busy(); }, 20000));
        EXPECT_EQ(http.Requests().size(), 1);
        EXPECT_EQ(Value(S("lotw_qsls"), a), QString());
        const QStringList lines = StatLines(w.get());
        if (c.accepted) {
            EXPECT_TRUE(lines.contains(S("Uploading file with 0 QSO(s) ...")));
            EXPECT_EQ(Pending(), QString());
        } else {
            const int at = lines.indexOf(S("File was rejected with this error:"));
            ASSERT_GE(at, 0);
            // The line after the heading is the server's reply, unchanged.
            EXPECT_EQ(lines.value(at + 1), S(c.reply));
            // A rejected file stays pending, so the user can send it again.
            EXPECT_FALSE(Pending().isEmpty());
        }
        w->close();
    }
}

TEST_F(TLoTWExportTest, MarksOfAnUploadAreNotJournaledWhenSoSet)
{
    const int a = AddQso(S("DL1ABC"));
    EnableJournal();
    ConfigIni->WriteBool(S("OnlineLog"), S("IgnoreLoTWeQSL"), true);
    // The base count is taken with the journal on and the QSO already saved, so a difference can
    // come from the marks alone.
    const int before = JournalRows();
    const QStringList ids{QString::number(a)};
    MakePending(&ids);
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) { return Reply(cAccepted); });
    UseServer(http);
    auto w = OpenWindow(S("tqsl"));
    ::testing::internal::CaptureStdout();
    Click(w.get(), "btnUpload");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Value(S("lotw_qsls"), a), S("Y"));
    EXPECT_EQ(JournalRows(), before);
    // The triggers are back for the next edit.
    Exec(S("update havrik_main set name = 'Hans' where id_havrik_main = %1").arg(a));
    // One edit has to add one row. The equal count above would also hold if the triggers had been
    // lost, and this check rules that out.
    EXPECT_EQ(JournalRows(), before + 1);
}

TEST_F(TLoTWExportTest, AServerThatNeverAnswersEndsAfterTheTimeout)
{
    const int a = AddQso(S("DL1ABC"));
    const QStringList ids{QString::number(a)};
    MakePending(&ids);
    std::atomic<bool> release{false};
    TLocalHttpServer http([&release](const TLocalHttpServer::TRequest &) {
        // Waits up to 400 times 25 ms, about 10 seconds, which is far longer than the timeout of
        // one second set below. The flag ends the wait early, so the server need not sit it out.
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return Reply(cAccepted);
    });
    UseServer(http, 1);
    auto w = OpenWindow(S("tqsl"));
    // While the request waits: no second upload or signing, no close.
    bool busy = false, visible = false;
    // The click below returns when the upload is over, and this timer fires while it still runs.
    // The results are kept in variables and checked afterwards.
    QTimer::singleShot(100, w.get(), [&] {
        busy = w->Busy();
        w->btnUploadClick();
        w->btnExportSignClick();
        w->close();
        visible = w->isVisible();
    });
    Click(w.get(), "btnUpload");
    // Lets the handler finish, now that the window has given up waiting.
    release = true;
    ASSERT_FALSE(w->Busy());
    EXPECT_TRUE(busy);
    EXPECT_TRUE(visible);
    EXPECT_EQ(http.Requests().size(), 1);
    EXPECT_TRUE(LotwFiles(S("*.adi")).isEmpty());
    const QStringList lines = StatLines(w.get());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(S("Error: ")); }));
    EXPECT_EQ(Value(S("lotw_qsls"), a), QString());
    // Without an answer nobody knows whether the file arrived, so no QSO is marked and the file
    // stays pending for another try.
    EXPECT_FALSE(Pending().isEmpty());
}

TEST_F(TLoTWExportTest, LocalExportMarksWhenAskedAndNothingToExportSaysSo)
{
    const int a = AddQso(S("DL1ABC"));
    AddQso(S("OK2RPT"), S("prop_mode"), S("'RPT'"));
    auto w = std::make_unique<TfrmLoTWExport>(frmNewQSO);
    w->ShowUploadPage(false);
    w->show();
    // No file name has been set yet, so the export must stop with a message.
    Click(w.get(), "btnFileExport");
    EXPECT_EQ(Boxes.Last().Text, S("Please select file to export!"));

    const QString file = Config.Root() + S("/local.adi");
    w->findChild<QLineEdit *>(S("edtFileName"))->setText(file);
    w->findChild<QRadioButton *>(S("rbFileExportNotExported"))->setChecked(true);
    w->findChild<QCheckBox *>(S("chkFileMarkAfterExport"))->setChecked(true);
    Click(w.get(), "btnFileExport");
    // The repeater contact is left out of the local export too, so one of the two QSOs is written.
    EXPECT_EQ(w->findChild<QLabel *>(S("lblInfo"))->text(), S("Exported 1 QSO(s)"));
    EXPECT_EQ(ReadAll(file).count(S("<EOR>")), 1);
    EXPECT_EQ(Value(S("lotw_qsls, lotw_qslsdate"), a), S("Y|") + Today());

    // Everything is marked now: the next export finds nothing and the file holds the header only.
    Click(w.get(), "btnFileExport");
    EXPECT_TRUE(StatLines(w.get()).contains(S("Nothing to export ...")));
    EXPECT_TRUE(ReadAll(file).contains(S("<EOH>")));
    EXPECT_FALSE(ReadAll(file).contains(S("<EOR>")));
}

TEST_F(TLoTWExportTest, LocalExportThatCannotBeWrittenLeavesNoMarksAndNoFile)
{
    // The disk holds 64 times 1024, that is 65536 bytes. Shared among 800 QSOs this leaves about
    // 82 bytes each, which is too little for the records, so writing fails.
    TSmallFileSystem disk(Config.Root() + S("/small"), 64 << 10);
    HAVRIK_REQUIRE_MOUNTED(disk);
    AddQsos(800);
    auto w = std::make_unique<TfrmLoTWExport>(frmNewQSO);
    w->ShowUploadPage(false);
    w->show();
    const QString file = Config.Root() + S("/small/local.adi");
    w->findChild<QLineEdit *>(S("edtFileName"))->setText(file);
    w->findChild<QCheckBox *>(S("chkFileMarkAfterExport"))->setChecked(true);
    // Counted before the click, so that exactly one new message is accepted for the failure, not
    // one for each record.
    const size_t boxes = Boxes.Calls().size();
    Click(w.get(), "btnFileExport");
    EXPECT_EQ(Boxes.Calls().size(), boxes + 1);
    EXPECT_EQ(Boxes.Last().DlgType, mtError);
    // The part that did fit on the disk has to be deleted, or it could be taken for a complete
    // export.
    EXPECT_FALSE(QFile::exists(file));
    // Marking was asked for, but a QSO marked here would be skipped by later exports without ever
    // having been written.
    EXPECT_EQ(Rows(S("select count(*) from havrik_main where lotw_qsls = 'Y'")).value(0), S("0"));
    EXPECT_FALSE(w->Busy());
}
