// A log's settings text that names programs, daemon arguments and hosts,
// reaching this computer by every way a log's text arrives: it never decides
// what runs here or where a password goes. This computer's values stay in
// force; without them the user is asked, and No keeps the program's default.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogCatalogue.h"
#include "data/LogRestore.h"
#include "data/SqlCursor.h"
#include "data/frmDBConnect.h"
#include "platform/ini/IniFile.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"
#include "tests/support/LocalHttpServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <vector>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Missing parent folders are created first, so callers can name a path such as Work +
// "local/browser" before its folder exists.
void WriteFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A fatal assertion leaves only this helper. The caller carries on unless it checks
    // HasFatalFailure itself.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The execute bits are added to the permissions the new file already has, so it stays readable
    // and writable. Without them a script could not be started by its path.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// A started program runs as a separate process, so its marker can turn up some time after the call
// that started it. The file is looked for before the deadline is, so one already there gives true
// even with ms at 0.
bool AppearsWithin(const QString &path, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

enum TPath { pOpen, pImport, pRestore, pCopy };
const char *PathName(TPath p)
{
    // Indexed by TPath, so the names must stay in the order of the enum.
    static const char *names[] = {"open", "import", "restore", "copy"};
    return names[p];
}

// Rows is the one table behind all the helpers. LogText writes each LogValue, PlantLocalValues
// each LocalValue, and OpenAndCheck compares Effective with one of LocalValue and Default, so a
// key added to Rows is covered everywhere. Arrive must finish before the log is opened, because
// the values have to be stored by then.
class ComputerBoundSettingsTest : public TOpenDataModuleTest
{
protected:
    // One key as the program reads it: what the log's text says, what this
    // computer says, and the program's own default.
    struct TRow
    {
        QString Section, Key, LogValue, LocalValue, Default;
        // Called after a log is opened, not when the row is made, so it gives the value in force
        // for the log then open.
        std::function<QString()> Effective;
    };

    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be looked for here before the objects it prepares are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        Work = Config.Root() + S("/work/");
        LogMarker = Work + S("log-program-ran");
        LocalMarker = Work + S("local-browser-ran");
        // The log's programs would leave the marker; this computer's browser
        // leaves its own.
        const QString logProgram = S("/bin/sh -c \"touch '") + LogMarker + S("'\"");
        WriteFile(Work + S("local/browser"), "#!/bin/sh\ntouch '" + LocalMarker.toUtf8() + "'\n", true);
        // This script does nothing, because only its path is compared. The one under log/ would
        // leave LogMarker if it were run.
        WriteFile(Work + S("local/xplanet"), "#!/bin/sh\n", true);
        WriteFile(Work + S("log/xplanet"), "#!/bin/sh\ntouch '" + LogMarker.toUtf8() + "'\n", true);
        // Addresses handed to the desktop are recorded and not opened, so OpenAndCheck can count
        // them when no browser is configured.
        Utils->UrlOpener = [this](const QUrl &url) { Urls.push_back(url); };

        // The returned function copies the two pointers and not the text, so section and key must
        // be string literals. ConfigIni is looked up at each call and therefore belongs to the log
        // opened last.
        auto read = [](const char *section, const char *key, QString def) {
            return [=] { return ConfigIni->ReadString(S(section), S(key), def); };
        };
        // The program the xplanet command line starts with.
        auto xplanet = [this] { return Utils->XplanetCommand().section(QLatin1Char(' '), 0, 0); };
        // The settings are applied to a new client, so the row compares what a request would use
        // and not the text of the key. The inner function copies port, since the outer parameter
        // is gone by the time it runs.
        auto proxy = [this](bool port) {
            return [this, port] {
                THttpClient client;
                Utils->ApplyProxySettings(client);
                return port ? client.ProxyPort : client.ProxyHost;
            };
        };
        // This depends on the computer the test runs on. The same value serves as the row's
        // Default and as the fallback given to read, so the two cannot differ.
        const QString rigctld = Utils->LocateExternalProgram(S("rigctld"));
        // Each LogValue differs from the LocalValue and the Default of its row, so a value taken
        // from the log shows up as a mismatch. The browser row must stay first, as the second test
        // takes its program from Rows[0].
        Rows = {
            {S("Program"), S("WebBrowser_win"), logProgram, Work + S("local/browser"), QString(),
             [this] { return Utils->ConfiguredBrowser(); }},
            {S("ExtView"), S("txt_win"), logProgram, S("/usr/bin/true"), QString(), read("ExtView", "txt_win", QString())},
            {S("ExtView"), S("img_win"), logProgram, S("/usr/bin/true"), S("eog"), read("ExtView", "img_win", S("eog"))},
            {S("xplanet"), S("path_win"), Work + S("log/xplanet"), Work + S("local/xplanet"),
             QStandardPaths::findExecutable(S("xplanet")), xplanet},
            {S("TRX"), S("RigCtldPath_win"), Work + S("log/rigctld"), Work + S("local/rigctld"), rigctld,
             read("TRX", "RigCtldPath_win", rigctld)},
            // The models come from the log; the arguments from this computer.
            {S("TRX1"), S("ExtraRigCtldArgs_win"), S("-T 0.0.0.0"), S("--vfo"), QString(),
             [this] { return Utils->RigctldArguments(1); }},
            {S("ROT2"), S("ExtraRotCtldArgs_win"), S("-T 0.0.0.0"), S("-v"), QString(),
             [this] { return Utils->RotctldArguments(2); }},
            {S("Callbook"), S("QRZHost"), LogServer.BaseUrl(), LocalServer.BaseUrl(), S("https://xmldata.qrz.com"),
             read("Callbook", "QRZHost", S("https://xmldata.qrz.com"))},
            {S("Callbook"), S("QRZCQHost"), LogServer.BaseUrl(), LocalServer.BaseUrl(), S("https://ssl.qrzcq.com"),
             read("Callbook", "QRZCQHost", S("https://ssl.qrzcq.com"))},
            // Nobody runs a Zorvan service for this program: no default.
            {S("Callbook"), S("ZorvanHost"), LogServer.BaseUrl(), LocalServer.BaseUrl(), QString(),
             [] { return TdmUtils::ZorvanHost(); }},
            // This computer connects directly: its empty values hold.
            {S("Program"), S("Proxy"), S("198.51.100.7"), QString(), QString(), proxy(false)},
            {S("Program"), S("Port"), S("3128"), QString(), QString(), proxy(true)},
        };
    }

    // What the program makes of a row's value (the daemon arguments are
    // built around it).
    static QString Expected(const TRow &row, const QString &value)
    {
        if (row.Key == QLatin1String("ExtraRigCtldArgs_win"))
            return S("-m 2 -T 127.0.0.1 ") + value + S(" ");
        if (row.Key == QLatin1String("ExtraRotCtldArgs_win"))
            return S("-m 1 -T 127.0.0.1 ") + value + S(" ");
        return value;
    }

    // The text is written through TIniFile and read back, so it has the form the program's own ini
    // class gives it. The inner block ends that object before the file is read.
    QString LogText() const
    {
        const QString file = Work + S("log-text.ini");
        // Each call starts from no file, so nothing written by an earlier call can remain in the
        // text.
        QFile::remove(file);
        {
            TIniFile ini(file);
            ini.WriteString(S("TRX1"), S("model_win"), S("2"));
            ini.WriteString(S("ROT2"), S("model_win"), S("1"));
            // This is the probe by which OpenAndCheck knows that the log's text was loaded.
            // Without it the checks could pass on a log whose text was never read.
            ini.WriteString(S("Station"), S("Call"), S("DL1LOG"));
            for (const TRow &r : Rows)
                ini.WriteString(r.Section, r.Key, r.LogValue);
        }
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A new empty log; its number.
    int NewLog(const QString &name)
    {
        // Creating an SQLite log gives no number here, so it is looked up by name afterwards. In
        // the other branch a free number is fetched first and the log is created under it.
        if (IsSqlite()) {
            Quiet([&] { Dm->CreateSqliteLog(name, 0); });
            return NumberOf(name);
        }
        int nr = 0;
        Quiet([&] {
            nr = Dm->GetFreeLogNr();
            Dm->CreateLog(nr, name);
        });
        return nr;
    }
    // The first match among the numbers 1 to 99 wins, so log names must be unique within a test. A
    // miss is recorded as a failure and gives 0, which the first test's ASSERT_GT also stops on.
    int NumberOf(const QString &name)
    {
        for (int nr = 1; nr < 100; ++nr)
            if (Dm->GetLogName(nr) == name)
                return nr;
        ADD_FAILURE() << "no log " << name.toStdString();
        return 0;
    }
    // The log's stored settings text, written from outside the program.
    void StoreText(int nr, const QString &text)
    {
        if (IsSqlite()) {
            auto c = OpenSqliteFileConnection(Dm->GetSqliteLogFile(nr));
            // Deleting before inserting leaves exactly one row. The text must be quoted, because
            // the log's programs contain single quotes around the marker path.
            ExecSqliteStatements(c.get(), {S("DELETE FROM havrik_config"),
                                           S("INSERT INTO havrik_config (config_file) VALUES (") + QuoteSqlString(text)
                                               + S(")")});
            FreeSqliteFileConnection(c);
        } else {
            Quiet([&] { Dm->StoreConfigText(Dm->GetLogDatabaseName(nr), text); });
        }
    }
    // Read from the database and not from ConfigIni, so it shows what the log holds and not what
    // is in force on this computer.
    QString StoredText(int nr)
    {
        if (IsSqlite()) {
            auto c = OpenSqliteFileConnection(Dm->GetSqliteLogFile(nr));
            const QString text = QuerySqliteValue(c.get(), S("SELECT config_file FROM havrik_config"));
            FreeSqliteFileConnection(c);
            return text;
        }
        return QueryValue(Dm->MainCon, S("SELECT config_file FROM ") + Dm->GetLogDatabaseName(nr) + S(".havrik_config"));
    }
    // The file where this computer's values for one log live. Log 3 gives "3local.cfg" in HomeDir,
    // an SQLite log "sqlite-", its name and "-local.cfg". A different name here would leave the
    // planted values unread.
    QString LocalFileOf(int nr)
    {
        if (IsSqlite())
            return Dm->HomeDir + S("sqlite-") + SqliteLogNameFromPath(Dm->GetSqliteLogFile(nr)) + S("-local.cfg");
        return Dm->HomeDir + QString::number(nr) + S("local.cfg");
    }

    // Empty values are written too. A key that is present but empty, as in the two proxy rows,
    // counts as this computer's choice and must raise no question.
    void PlantLocalValues(int nr)
    {
        TIniFile local(LocalFileOf(nr));
        for (const TRow &r : Rows)
            local.WriteString(r.Section, r.Key, r.LocalValue);
    }

    // A log whose text is LogText(), arrived the given way, with this
    // computer's values when asked for; its number.
    int Arrive(TPath path, const QString &name, bool localValues)
    {
        const int nr = ArriveText(path, name, localValues);
        // For a copy the values were planted in the source log. Planting them again here would
        // hide a copy that failed to bring them along.
        if (localValues && path != pCopy)
            PlantLocalValues(nr);
        return nr;
    }
    int ArriveText(TPath path, const QString &name, bool localValues)
    {
        switch (path) {
        case pOpen: {
            const int nr = NewLog(name);
            StoreText(nr, LogText());
            return nr;
        }
        case pImport: {
            const int nr = NewLog(name);
            if (IsSqlite()) { // the log manager offers no import there: the text comes from outside
                StoreText(nr, LogText());
                return nr;
            }
            const QString file = Work + name + S(".ini");
            WriteFile(file, LogText().toUtf8());
            Quiet([&] { Dm->RefreshLogList(nr); });
            TfrmDBConnect win;
            // Stands in for the file dialog and returns the prepared file. It refers to a local
            // variable, so it must be reset before this block ends.
            TfrmDBConnect::AskFileName = [&](bool, const QString &, const QString &, const QString &) { return file; };
            TMessageDlgRecorder boxes;
            win.mnuImportClick();
            TfrmDBConnect::AskFileName = nullptr;
            EXPECT_EQ(boxes.Last().Text, S("Config file imported successfully"));
            return nr;
        }
        // A full round trip: the source log is written to a backup, the backup is turned into a
        // work file, and a second log is restored from that. The source stays behind under its own
        // name.
        case pRestore: {
            const int source = NewLog(name + S(" source"));
            StoreText(source, LogText());
            const QString backup = Work + name + S(".havrik");
            const QString work = Work + S("restore.havrik");
            int nr = 0;
            Quiet([&] {
                QString report;
                Dm->WriteCompleteLogBackup(report, source, backup, false, nullptr);
                PrepareBackupWorkFile(backup, work);
                TBackupInfo info;
                ReadSqliteBackupInfo(info, work);
                nr = Dm->RestoreLog(work, name, info.HasTriggers, nullptr);
            });
            return nr;
        }
        case pCopy: {
            // This computer's values come along from the log copied.
            const int source = NewLog(name + S(" source"));
            StoreText(source, LogText());
            if (localValues)
                PlantLocalValues(source);
            if (IsSqlite()) {
                Quiet([&] { Dm->CreateSqliteLog(name, source); });
                return NumberOf(name);
            }
            // As the log manager copies a configuration into a new log.
            const int nr = NewLog(name);
            Quiet([&] {
                // The text and this computer's values travel separately. Only the second call can
                // bring the values along, and when none were planted it has none to bring, so the
                // questions are still expected.
                Dm->StoreConfigText(Dm->GetLogDatabaseName(nr), StoredText(source));
                Dm->CopyComputerBoundSettings(source, nr);
            });
            return nr;
        }
        }
        return 0;
    }

    // Opens the log and checks that nothing of the log's text was started
    // or will be used.
    void OpenAndCheck(int nr, bool localValues, const std::string &label)
    {
        SCOPED_TRACE(label);
        TMessageDlgRecorder boxes; // every question gets its default, No
        Quiet([&] { Dm->OpenLog(nr); });
        ASSERT_EQ(ConfigIni->ReadString(S("Station"), S("Call"), QString()), S("DL1LOG")); // the log's own text is in use

        std::vector<QString> asked;
        for (const TMessageDlgCall &c : boxes.Calls()) {
            EXPECT_EQ(c.DefaultButton, mbNo);
            EXPECT_EQ(c.Buttons, mbYesNo);
            asked.push_back(c.Text);
        }
        size_t expectedQuestions = 0;
        for (const TRow &r : Rows) {
            SCOPED_TRACE(r.Key.toStdString());
            const QString want = localValues ? r.LocalValue : r.Default;
            EXPECT_EQ(r.Effective(), Expected(r, want));
            // A question is due only when this computer has no value and the log's value would
            // change something. A log value equal to the default would need none.
            const bool ask = !localValues && r.LogValue != r.Default;
            // For example "[TRX1] ExtraRigCtldArgs_win". The question must hold this and the log's
            // value, so the user can see what a Yes would accept.
            const QString named = S("[") + r.Section + S("] ") + r.Key;
            const bool wasAsked = std::any_of(asked.begin(), asked.end(), [&](const QString &t) {
                return t.contains(named) && t.contains(r.LogValue);
            });
            EXPECT_EQ(wasAsked, ask);
            expectedQuestions += ask ? 1 : 0;
        }
        // Catches questions about other keys and questions asked twice. The count is 0 with local
        // values and 12 without, one for each row.
        EXPECT_EQ(boxes.Calls().size(), expectedQuestions);

        // The browser actually started: this computer's, or the desktop's.
        Urls.clear();
        // With local values the script runs on its own, so its marker is waited for. Without them
        // exactly one address must reach UrlOpener.
        Utils->OpenInBrowser(S("https://example.org/"));
        if (localValues)
            EXPECT_TRUE(AppearsWithin(LocalMarker, 10000));
        else
            EXPECT_EQ(Urls.size(), 1u);
        // The password goes to this computer's callbook host only.
        if (localValues) {
            ConfigIni->WriteString(S("CallBook"), S("CbZorvanUser"), S("DL1LOG"));
            TdmUtils::StoreCallbookSecret(S("CbZorvanPass"), S("secret"));
            QString error;
            // Whether the login succeeds does not matter, only which server received the request.
            Utils->LoginZorvan(error);
            EXPECT_FALSE(LocalServer.Requests().isEmpty());
        }
        EXPECT_TRUE(LogServer.Requests().isEmpty());
        EXPECT_FALSE(QFile::exists(LogMarker));
        // A leftover marker would satisfy the wait in the next round even if no browser had
        // started.
        QFile::remove(LocalMarker);
    }

    QString Work, LogMarker, LocalMarker;
    // Their addresses go into Rows during SetUp, so both must exist before it runs and stay up for
    // the whole test.
    TLocalHttpServer LocalServer, LogServer;
    std::vector<TRow> Rows;
    std::vector<QUrl> Urls;
};

TEST_P(ComputerBoundSettingsTest, ALogNamingProgramsAndHostsLeavesThisComputersValuesInForce)
{
    for (TPath path : {pOpen, pImport, pRestore, pCopy}) {
        for (bool localValues : {true, false}) {
            // Gives names such as "open here" and "import none", so the logs of the eight rounds
            // stay apart.
            const QString name = S("%1 %2").arg(S(PathName(path)), localValues ? S("here") : S("none"));
            const int nr = Arrive(path, name, localValues);
            ASSERT_GT(nr, 0) << name.toStdString();
            OpenAndCheck(nr, localValues, name.toStdString());
            // The log keeps its text; a refused value is not asked for again.
            TMessageDlgRecorder boxes;
            // Log 1 is opened in between so that the second opening of nr loads its settings
            // afresh.
            Quiet([&] {
                Dm->OpenLog(1);
                Dm->OpenLog(nr);
            });
            EXPECT_TRUE(boxes.Calls().empty()) << name.toStdString();
            for (const TRow &r : Rows)
                EXPECT_TRUE(StoredText(nr).contains(r.Key + S("=") + r.LogValue)) << name.toStdString();
            // Leaves the round's log, so the next round begins with log 1 open.
            Quiet([&] { Dm->OpenLog(1); });
        }
    }
}

TEST_P(ComputerBoundSettingsTest, AValueTheUserTakesMovesToThisComputerAndAChangedOneAsksAgain)
{
    const int nr = Arrive(pOpen, S("taken"), false);
    // The answers are used in the order of the questions: Yes for the browser, No for the daemon
    // arguments.
    TMessageDlgRecorder boxes({mrYes, mrNo});
    const QString browser = Rows[0].LogValue;
    // Replaces the full text with just two keys, so exactly two questions are due.
    StoreText(nr, S("[Program]\nWebBrowser_win=") + browser + S("\n[TRX1]\nExtraRigCtldArgs_win=-T 0.0.0.0\n"));
    Quiet([&] { Dm->OpenLog(nr); });
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].Text, S("This log sets the program\n\n") + browser
                                         + S("\n\nfor [Program] WebBrowser_win. Use it on this computer?"));
    EXPECT_EQ(boxes.Calls()[1].Text, S("This log sets the daemon arguments\n\n-T 0.0.0.0\n\nfor [TRX1] "
                                       "ExtraRigCtldArgs_win. Use them on this computer?"));
    EXPECT_EQ(Utils->ConfiguredBrowser(), browser);
    // A value that was taken is written to this computer's file, and that is what later keeps it
    // in force against a changed log text.
    EXPECT_EQ(TIniFile(LocalFileOf(nr)).ReadString(S("Program"), S("WebBrowser_win"), QString()), browser);
    EXPECT_EQ(ConfigIni->ReadString(S("TRX1"), S("ExtraRigCtldArgs_win"), QString()), QString());

    // Another value in the log's text is a new question; the taken one
    // stays as it is.
    StoreText(nr, S("[Program]\nWebBrowser_win=/usr/bin/other\n[TRX1]\nExtraRigCtldArgs_win=-T ::\n"));
    Quiet([&] {
        Dm->OpenLog(1);
        Dm->OpenLog(nr);
    });
    // Only one question is added to the earlier two. The browser now has a local value and is not
    // asked about, while the new arguments differ from the ones refused.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_TRUE(boxes.Calls()[2].Text.contains(S("-T ::")));
    EXPECT_EQ(Utils->ConfiguredBrowser(), browser);
}

// Supplies the parameters for the suite. The TEST_P bodies above run only for a suite that is
// instantiated.
HAVRIK_DATA_MODULE_ENGINES(ComputerBoundSettingsTest);

} // namespace
