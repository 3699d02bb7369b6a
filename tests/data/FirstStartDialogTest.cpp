// The first-start storage dialog: the choice it hands to the data module,
// the field checks, and the local-server scripts it leaves behind.
#include "core/HelpViewer.h"
#include "data/DatabaseBackend.h"
#include "data/FirstStartScripts.h"
#include "data/dmData.h"
#include "data/frmDbSqlSel.h"
#include "platform/HavrikError.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Drives the first-start dialog and runs the shell scripts it writes. Where the dialog opens while
// TdmData is being constructed, that call blocks in the modal loop, so WhenShown is called first
// and its timer clicks and closes from within the loop. Other tests build a dialog directly, set
// its fields and look at labels, buttons and files. CreateUserScriptRun puts recording versions of
// the client programs first in PATH, runs the written scripts and compares what those programs
// received. The hooks, search paths and PATH used here are process-wide, so they are put back
// afterwards.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion returns from this helper only; the calling test goes on after a failed open.
void WriteExecutable(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    // The execute bit is needed because the scripts under test find these files by name through
    // PATH and start them directly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Finds a widget at any depth by its object name, so renaming one in the dialog breaks these
// tests. A function that returns a value cannot use ASSERT, hence a missing widget is reported by
// name and null is returned.
template <class T> T *Child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Sends the event straight to the field, so the check that runs on leaving it is done when this
// returns and does not depend on the window having the real focus.
void Leave(QLineEdit *edit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

// Acts on the modal first-start dialog once it is up.
void WhenShown(std::function<void(TfrmDbSqlSel *)> act)
{
    // The timer has no parent and removes itself once it has acted. Until the dialog is visible it
    // keeps polling every 5 ms, so a dialog that opens late is still caught.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (frmDbSqlSel && frmDbSqlSel->isVisible()) {
            // Stopped before acting, since a click may run an event loop of its own and a second
            // tick would act twice. Deletion is deferred because the timer is still emitting its
            // signal here.
            poll->stop();
            poll->deleteLater();
            act(frmDbSqlSel);
        }
    });
    poll->start(5);
}

class FirstStartDialogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The hook is static and would otherwise open the dialog for data modules that later tests
        // create.
        TdmData::AskBackendDialog = nullptr;
        // After a MySQL choice the dialog outlives the start and has to be deleted here. Where it
        // is already gone the pointer is null and this does nothing.
        delete frmDbSqlSel;
    }

    // Returns once the dialog has been answered. The startup output is caught and dropped; the
    // capture has to be ended again, as googletest allows a single stdout capture at a time.
    std::unique_ptr<TdmData> StartDataModule()
    {
        ::testing::internal::CaptureStdout();
        auto dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        return dm;
    }
    QString Login(const char *key)
    {
        return TIniFile(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"))
            .ReadString(QStringLiteral("Login"), QLatin1String(key), QStringLiteral("<none>"));
    }

    TTempConfigDir Config;
};

TEST_F(FirstStartDialogTest, ClosingWithoutOkRunsOnSqliteAndStoresNothing)
{
    TfrmDbSqlSel::InstallAskBackendDialog();
    // Set inside the callback and checked after the start, so the test also fails if the dialog
    // did not appear.
    bool wasFirstStart = false;
    WhenShown([&](TfrmDbSqlSel *dlg) {
        wasFirstStart = dlg->FirstStart && !Child<QRadioButton>(dlg, "rbSqlite")->isHidden();
        EXPECT_EQ(dlg->ServerPort, QStringLiteral("64000"));
        EXPECT_EQ(dlg->ServerUser, QStringLiteral("havrik"));
        dlg->close();
    });
    auto dm = StartDataModule();
    EXPECT_TRUE(wasFirstStart);
    // SQLite is in use for this run although nothing was written, so the choice is still open at
    // the next start.
    EXPECT_EQ(DatabaseBackend, cBackendSqlite);
    EXPECT_EQ(Login("Backend"), QStringLiteral("<none>"));
    EXPECT_EQ(frmDbSqlSel, nullptr);
}

TEST_F(FirstStartDialogTest, ConfirmedChoicesReachTheDataModule)
{
    TfrmDbSqlSel::InstallAskBackendDialog();
    // OK without touching a field confirms the preselected SQLite. Unlike closing, this stores the
    // backend.
    WhenShown([](TfrmDbSqlSel *dlg) { Child<QPushButton>(dlg, "btnOK")->click(); });
    {
        // The braces end the first data module before the second start.
        auto dm = StartDataModule();
        EXPECT_EQ(DatabaseBackend, cBackendSqlite);
        EXPECT_EQ(Login("Backend"), QStringLiteral("sqlite"));
        EXPECT_EQ(frmDbSqlSel, nullptr);
    }

    // Removing the stored choice makes the next start a first start again, so the dialog comes up
    // once more.
    QFile::remove(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
    WhenShown([](TfrmDbSqlSel *dlg) {
        Child<QRadioButton>(dlg, "rbExternal")->click();
        EXPECT_FALSE(Child<QWidget>(dlg, "gbLocalUser")->isHidden());
        // Choosing the external server empties the address and proposes port 3306 in place of the
        // 64000 the dialog starts with.
        EXPECT_EQ(Child<QLineEdit>(dlg, "edtIP")->text(), QString());
        EXPECT_EQ(Child<QLineEdit>(dlg, "edtPort")->text(), QStringLiteral("3306"));
        Child<QLineEdit>(dlg, "edtIP")->setText(QStringLiteral("db.example.org"));
        Child<QLineEdit>(dlg, "edtPort")->setText(QStringLiteral("3307"));
        Child<QLineEdit>(dlg, "edtUserName")->setText(QStringLiteral("dl1abc"));
        Child<QLineEdit>(dlg, "edtPassword")->setText(QStringLiteral("pw"));
        Child<QPushButton>(dlg, "btnOK")->click();
    });
    auto dm = StartDataModule();
    EXPECT_EQ(DatabaseBackend, cBackendMySql);
    EXPECT_EQ(Login("Backend"), QStringLiteral("mysql"));
    // The dialog stays for the log manager, which takes the server from it.
    ASSERT_NE(frmDbSqlSel, nullptr);
    EXPECT_TRUE(frmDbSqlSel->Confirmed && frmDbSqlSel->Closed && frmDbSqlSel->AutoConnect && frmDbSqlSel->SavePassword);
    // One expectation covers both flags: it fails if either is set.
    EXPECT_FALSE(frmDbSqlSel->UseFolder || frmDbSqlSel->SqliteChosen);
    EXPECT_EQ(frmDbSqlSel->ServerHost, QStringLiteral("db.example.org"));
    EXPECT_EQ(frmDbSqlSel->ServerPort, QStringLiteral("3307"));
    EXPECT_EQ(frmDbSqlSel->ServerUser, QStringLiteral("dl1abc"));
    EXPECT_EQ(frmDbSqlSel->ServerPassword, QStringLiteral("pw"));
}

// Takes the file links the desktop would open.
class TFileLinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name, so Open must stay a slot that takes one QUrl. That needs
    // the moc include at the end.
    TFileLinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Qt keeps a pointer to this object, so the handler is taken out before the object goes.
    ~TFileLinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl &url) { Urls << url; }
};

// The "(Please read)" link: at the first start the data module has not been
// published yet, yet the link names the page in the program's help folder,
// never one beside the working folder.
TEST_F(FirstStartDialogTest, HelpLinkOpensThePageOfTheHelpFolder)
{
    TfrmDbSqlSel::InstallAskBackendDialog();
    TFileLinkCatcher links;
    WebBrowserCheck = [] { return true; }; // the catcher stands for the browser
    TMessageDlgRecorder boxes;
    QString helpDir;
    WhenShown([&](TfrmDbSqlSel *dlg) {
        // Copied while the dialog exists; after close it is gone, and the path is compared with
        // the data module's below.
        helpDir = dlg->HelpDir;
        Child<QPushButton>(dlg, "btnHelp")->click();
        dlg->close();
    });
    auto dm = StartDataModule();
    EXPECT_EQ(helpDir, dm->HelpDir);
    EXPECT_TRUE(QDir::isAbsolutePath(helpDir)) << helpDir.toStdString();
    EXPECT_TRUE(helpDir.endsWith(QStringLiteral("/help/"))) << helpDir.toStdString();
    // The shipped page of the help folder opens by its absolute path.
    const QString shipped = QDir::cleanPath(helpDir + QStringLiteral("firsttime.html"));
    // Needs the real help page in the program's help folder; without it the link would have
    // nothing to open.
    ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
    // Comparing the whole list also proves that one click opens the page once.
    EXPECT_EQ(links.Urls, QList<QUrl>{QUrl::fromLocalFile(shipped)});
    EXPECT_TRUE(boxes.Calls().empty());

    // A help folder without the page says so and opens nothing.
    QTemporaryDir help;
    ASSERT_TRUE(help.isValid());
    links.Urls.clear();
    // A dialog of its own, without a data module, so the help folder can be pointed at an empty
    // directory. The folder must end in a slash because the page name is appended directly.
    TfrmDbSqlSel dlg;
    dlg.FirstStart = true;
    dlg.HelpDir = help.path() + QLatin1Char('/');
    Child<QPushButton>(&dlg, "btnHelp")->click();
    EXPECT_TRUE(links.Urls.isEmpty());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Info ..."));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("This help page is not shipped yet:\r\n") + dlg.HelpDir
                                     + QStringLiteral("firsttime.html"));

    // Once the page is there, the same folder opens it.
    QFile page(help.path() + QStringLiteral("/firsttime.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    Child<QPushButton>(&dlg, "btnHelp")->click();
    EXPECT_EQ(links.Urls, QList<QUrl>{QUrl::fromLocalFile(page.fileName())});
    // Still the one box from the missing page, so the second click raised none.
    EXPECT_EQ(boxes.Calls().size(), 1u);

    // Without a browser the page shows in the program's help window.
    WebBrowserCheck = [] { return false; };
    Child<QPushButton>(&dlg, "btnHelp")->click();
    // Reset before the assertions below, so that a failing one cannot leave the replaced check to
    // later tests.
    WebBrowserCheck = nullptr;
    // The list still holds the one link from before, so this time nothing went to the desktop.
    EXPECT_EQ(links.Urls.size(), 1);
    ASSERT_NE(THelpViewer::Instance(), nullptr);
    EXPECT_TRUE(THelpViewer::Instance()->isVisible());
    EXPECT_EQ(THelpViewer::Instance()->Browser()->source(), QUrl::fromLocalFile(page.fileName()));
    // The help window is a shared instance that stays open by itself, so it is deleted here.
    delete THelpViewer::Instance();
}

TEST_F(FirstStartDialogTest, LeavingAFieldChecksTheServerFields)
{
    TfrmDbSqlSel dlg;
    dlg.FirstStart = true;
    dlg.show();
    // Measured with SQLite chosen, when the server fields are hidden. It is the height the dialog
    // must return to at the end.
    const int sqliteHeight = dlg.height();
    EXPECT_EQ(sqliteHeight, dlg.FitHeight());
    Child<QRadioButton>(&dlg, "rbExternal")->click();
    EXPECT_GT(dlg.height(), sqliteHeight);

    auto *ip = Child<QLineEdit>(&dlg, "edtIP");
    auto *port = Child<QLineEdit>(&dlg, "edtPort");
    auto *user = Child<QLineEdit>(&dlg, "edtUserName");
    auto *pass = Child<QLineEdit>(&dlg, "edtPassword");
    auto *error = Child<QLabel>(&dlg, "lblError");
    auto *ok = Child<QPushButton>(&dlg, "btnOK");
    struct TCase
    {
        const char *ip, *port, *user, *pass, *message;
    };
    // The second row has an empty address and a short name, and the address message wins, so that
    // check comes first. The limit for the name lies between abc, refused with three characters,
    // and abcd, accepted with four.
    const TCase cases[] = {
        {"db.example.org", "3306", "abc", "pw", "Username must be at least 4 characters long !"},
        {"", "3306", "abc", "pw", "IP address can not be empty !"},
        {"db.example.org", "", "havrik", "pw", "Port can not be empty !"},
        {"db.example.org", "3306", "havrik", "", "Password can not be empty !"},
        {"db.example.org", "3306", "abcd", "pw", ""},
    };
    for (const TCase &c : cases) {
        ip->setText(QLatin1String(c.ip));
        port->setText(QLatin1String(c.port));
        user->setText(QLatin1String(c.user));
        pass->setText(QLatin1String(c.pass));
        // Leaving the user field checks all four fields, so one event per row is enough.
        Leave(user);
        EXPECT_EQ(error->text(), QLatin1String(c.message)) << c.user;
        // An empty message has the terminating zero as its first character, so the negation is
        // true exactly in the row without an error: the label is hidden and OK enabled.
        EXPECT_EQ(error->isHidden(), !*c.message) << c.user;
        EXPECT_EQ(ok->isEnabled(), !*c.message) << c.user;
    }

    // Back to SQLite: the fields go and OK is free again.
    user->setText(QStringLiteral("abc"));
    // Brings the error back first, so that the switch to SQLite has something to clear.
    Leave(user);
    Child<QRadioButton>(&dlg, "rbSqlite")->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(dlg.height(), sqliteHeight);
}

TEST_F(FirstStartDialogTest, ScriptsRefuseUnsafeValuesAndHoldNoPassword)
{
    QTemporaryDir home;
    TfrmDbSqlSel dlg;
    dlg.ScriptDir = home.path() + QLatin1Char('/');
    dlg.ServerPassword = QStringLiteral("Secr3t-pw");

    struct TCase
    {
        const char *host, *port, *user;
    };
    // The first three rows have a bad user, by shell characters, length or a space. The next two
    // have a bad host, then come a port with a space and one above 65535.
    const TCase unsafe[] = {
        {"localhost", "3306", "a$(x)'\"b"}, {"localhost", "3306", "abc"}, {"localhost", "3306", "ab cd"},
        {"a;b", "3306", "havrik"},          {"$(id)", "3306", "havrik"},  {"localhost", "33 06", "havrik"},
        {"localhost", "70000", "havrik"},
    };
    for (const TCase &c : unsafe) {
        dlg.ServerHost = QLatin1String(c.host);
        dlg.ServerPort = QLatin1String(c.port);
        dlg.ServerUser = QLatin1String(c.user);
        // Picks the rows whose fault is the user name. The rows with a bad host or port are tried
        // on the backup script alone.
        if (QLatin1String(c.host) == QLatin1String("localhost") && QLatin1String(c.port) == QLatin1String("3306")) {
            EXPECT_THROW(dlg.WriteCreateUserScript(), EHavrikError) << c.user;
        }
        EXPECT_THROW(dlg.WriteBackupScript(), EHavrikError) << c.host << " " << c.port << " " << c.user;
        // Checked after each refusal: the values are examined before a file is created, so not
        // even a partial script is left.
        EXPECT_FALSE(QFile::exists(dlg.CreateUserScriptFile()));
        EXPECT_FALSE(QFile::exists(dlg.BackupScriptFile()));
    }

    // Hyphen, dots, digits and underscore are accepted, so the refusals above are not simply a
    // letters-only rule.
    dlg.ServerHost = QStringLiteral("db-1.example.org");
    dlg.ServerPort = QStringLiteral("3306");
    dlg.ServerUser = QStringLiteral("havrik_2");
    dlg.WriteCreateUserScript();
    dlg.WriteBackupScript();
    for (const QString &file : {dlg.CreateUserScriptFile(), dlg.BackupScriptFile()}) {
        const QByteArray text = ReadAll(file);
        EXPECT_TRUE(text.startsWith("#!/bin/bash\n")) << file.toStdString();
        EXPECT_FALSE(text.contains("Secr3t")) << file.toStdString();
        // Qt reports the rights of the owner and of the current user separately. They are the same
        // person here, so this means 0700, with nothing for group and others.
        EXPECT_EQ(QFile::permissions(file),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                      QFile::ExeUser);
    }
    const QByteArray backup = ReadAll(dlg.BackupScriptFile());
    // The bare -p makes the client ask for the password, which is why the script need not hold it.
    // A failed listing ends the script, while a failed dump below is noted in status and the
    // remaining ones still run.
    EXPECT_TRUE(backup.contains("listed=$(mysql -u'havrik_2' -p -B -N -h'db-1.example.org' -P'3306' -e \"show "
                                "databases like 'havrik%'\") || exit 1\n"));
    EXPECT_TRUE(backup.contains("  mysqldump -q -h'db-1.example.org' -P'3306' -u'havrik_2' -p \"$name\" > "
                                "\"$dir/$name$stamp.sql\" || status=1\n"));
    // With -n bash parses the script without running it, so this catches quoting mistakes and
    // needs no server.
    EXPECT_EQ(QProcess::execute(QStringLiteral("/bin/bash"), {QStringLiteral("-n"), dlg.BackupScriptFile()}), 0);

    // The dialog checks before it writes anything or closes.
    TMessageDlgRecorder boxes;
    Child<QRadioButton>(&dlg, "rbLocal")->setChecked(true);
    // The scripts written above have to go first, otherwise the checks for missing files below
    // would say nothing about the click.
    QFile::remove(dlg.CreateUserScriptFile());
    QFile::remove(dlg.BackupScriptFile());
    Child<QLineEdit>(&dlg, "edtUserName")->setText(QStringLiteral("a$(x)'b"));
    Child<QLineEdit>(&dlg, "edtPassword")->setText(QStringLiteral("pw"));
    Child<QPushButton>(&dlg, "btnOK")->click();
    EXPECT_FALSE(dlg.Confirmed || dlg.Closed);
    EXPECT_FALSE(Child<QLabel>(&dlg, "lblError")->isHidden());
    EXPECT_FALSE(QFile::exists(dlg.CreateUserScriptFile()));
    EXPECT_FALSE(QFile::exists(dlg.BackupScriptFile()));
    // The refusal shows in the dialog's own error label, not in a message box.
    EXPECT_TRUE(boxes.Calls().empty());
}

// Fake "sudo" and "mysql" first in PATH: they record their arguments and
// what the client reads; the real client may follow (forwardTo).
class CreateUserScriptRun : public FirstStartDialogTest
{
protected:
    void SetUp() override
    {
        FirstStartDialogTest::SetUp();
        ASSERT_TRUE(Bin.isValid() && Home.isValid());
        Rec = Bin.path() + QLatin1Char('/');
        // Writes its arguments to sudo.argv, one per line, drops each -p with its prompt and runs
        // the rest. The mysql it then starts is again the one from Bin, as PATH is searched in
        // order.
        WriteExecutable(Rec + QStringLiteral("sudo"),
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Rec.toUtf8() +
                            "sudo.argv\"\nwhile [ \"$1\" = -p ]; do shift 2; done\nexec \"$@\"\n");
        OldPath = qgetenv("PATH");
        // Set for the whole test process, because the scripts inherit it as child processes.
        qputenv("PATH", Bin.path().toUtf8() + ':' + OldPath);
        Dlg = std::make_unique<TfrmDbSqlSel>();
        Dlg->ScriptDir = Home.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        qputenv("PATH", OldPath);
        Dlg.reset();
        FirstStartDialogTest::TearDown();
    }
    // Saves the input to a file and, with forwardTo, feeds that file to the given command. As this
    // is the last command, the exit status of the real client becomes that of the fake one.
    void FakeMysql(const QByteArray &forwardTo = {})
    {
        const QByteArray rec = Rec.toUtf8();
        WriteExecutable(Rec + QStringLiteral("mysql"),
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + rec + "mysql.argv\"\ncat > \"" + rec +
                            "mysql.stdin\"\n" +
                            (forwardTo.isEmpty() ? QByteArray() : forwardTo + " < \"" + rec + "mysql.stdin\"\n"));
    }
    // Runs the script as a terminal would, typing the password and Enter.
    int RunScript(const QString &file, const QByteArray &password)
    {
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {file});
        // The first line end finishes the password, the second answers the prompt for Enter.
        // Closing the channel afterwards gives any further read an end of file instead of a wait
        // until the timeout.
        sh.write(password + "\n\n");
        sh.closeWriteChannel();
        EXPECT_TRUE(sh.waitForFinished(30000));
        Output = sh.readAll();
        return sh.exitCode();
    }
    QString Write(const QString &user)
    {
        Dlg->ServerUser = user;
        Dlg->WriteCreateUserScript();
        return Dlg->CreateUserScriptFile();
    }

    QTemporaryDir Bin, Home;
    QString Rec;
    QByteArray OldPath, Output;
    std::unique_ptr<TfrmDbSqlSel> Dlg;
};

// As the shell sees it: a'b\c$d`e "f$(id). It holds both kinds of quotes, a backslash, a variable,
// a backtick, a space and a command substitution, so a step that expands or splits it changes the
// result.
const QByteArray cNastyPassword = "a'b\\c$d`e \"f$(id)";

TEST_F(CreateUserScriptRun, PasswordReachesTheClientIntactAndNeverItsArguments)
{
    FakeMysql();
    const QString file = Write(QStringLiteral("hvk_user1"));
    ASSERT_EQ(RunScript(file, cNastyPassword), 0) << Output.constData();
    const QByteArray sql = ReadAll(Rec + QStringLiteral("mysql.stdin"));
    // For SQL the quote and the backslash are doubled, so a'b\c arrives as a''b\\c. The dollar
    // sign, backtick and $(id) must pass unchanged.
    EXPECT_EQ(sql, QByteArray("\nCREATE USER IF NOT EXISTS 'hvk_user1'@'localhost' IDENTIFIED BY "
                              "'a''b\\\\c$d`e \"f$(id)';\n"
                              "GRANT ALL PRIVILEGES ON *.* TO 'hvk_user1'@'localhost';\nFLUSH PRIVILEGES;\n"));
    // Arguments can be seen in the process list, so those of both programs are searched for the
    // password.
    const QByteArray argv = ReadAll(Rec + QStringLiteral("mysql.argv")) + ReadAll(Rec + QStringLiteral("sudo.argv"));
    EXPECT_FALSE(argv.contains("a'b")) << argv.constData();
    EXPECT_TRUE(ReadAll(Rec + QStringLiteral("sudo.argv")).startsWith("-p\nGive user %u password for sudo: \nmysql\n"));
    EXPECT_FALSE(ReadAll(file).contains("a'b"));
    // Both marker files must exist in the configuration folder after a run that went through.
    EXPECT_TRUE(QFile::exists(Config.ConfigDir() + QLatin1String(cUserCreatedMarker)));
    EXPECT_TRUE(QFile::exists(Config.ConfigDir() + QLatin1String(cScriptDoneMarker)));
}

TEST_F(CreateUserScriptRun, CreatedUserLogsInWithTheTypedPassword)
{
    HAVRIK_REQUIRE_MARIADB();
    const TMariaDbServer &db = TMariaDbServer::Shared();
    // The script creates the user IF NOT EXISTS, so one left from an earlier run would keep its
    // old password and the login would prove nothing.
    ASSERT_TRUE(db.Exec(QStringLiteral("DROP USER IF EXISTS 'hvk_user2'@'localhost'")));
    // The recorded SQL goes on to the test server as root, so the account is really created by the
    // statements the script wrote.
    FakeMysql("mariadb --protocol=TCP -h127.0.0.1 -P" + QByteArray::number(db.Port()) + " -uroot");
    ASSERT_EQ(RunScript(Write(QStringLiteral("hvk_user2")), cNastyPassword), 0) << Output.constData();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, the password needs no quoting, so the login compares the
    // typed text itself with what the server stored.
    env.insert(QStringLiteral("MYSQL_PWD"), QString::fromUtf8(cNastyPassword));
    client.setProcessEnvironment(env);
    // Connects through the socket, which the server counts as localhost, the host the account was
    // created for.
    client.start(QStringLiteral("mariadb"), {QStringLiteral("-S"), db.SocketPath(), QStringLiteral("-uhvk_user2"),
                                             QStringLiteral("-N"), QStringLiteral("-e"), QStringLiteral("SELECT CURRENT_USER()")});
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    EXPECT_EQ(client.readAllStandardOutput().trimmed(), QByteArray("hvk_user2@localhost"));
    db.Exec(QStringLiteral("DROP USER IF EXISTS 'hvk_user2'@'localhost'"));
}

TEST_F(CreateUserScriptRun, OkOnALocalServerRunsTheScriptInATerminal)
{
    FakeMysql();
    QTemporaryDir terminals;
    // Accepts only the form -e script and ends with 2 otherwise. It then runs the script with the
    // password and the extra Enter, in place of a user at the keyboard.
    WriteExecutable(terminals.filePath(QStringLiteral("xterm")),
                    "#!/bin/sh\n[ \"$1\" = -e ] || exit 2\nprintf 'pw\\n\\n' | /bin/sh \"$2\" > /dev/null 2>&1\n");
    TfrmDbSqlSel::TerminalSearchPath = terminals.path();
    Dlg->show();
    Child<QRadioButton>(Dlg.get(), "rbLocal")->setChecked(true);
    EXPECT_EQ(Child<QLineEdit>(Dlg.get(), "edtIP")->text(), QStringLiteral("localhost"));
    EXPECT_TRUE(Child<QLineEdit>(Dlg.get(), "edtPort")->isReadOnly());
    // The name is fresh and long enough to pass the field check, so OK gets as far as running the
    // script.
    Child<QLineEdit>(Dlg.get(), "edtUserName")->setText(QStringLiteral("hvk_user3"));
    Child<QLineEdit>(Dlg.get(), "edtPassword")->setText(QStringLiteral("pw"));
    {
        TMessageDlgRecorder boxes;
        Child<QPushButton>(Dlg.get(), "btnOK")->click();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Last().Text.startsWith(QLatin1String("It looks like SQL user addition went ok.\r\n")));
        EXPECT_TRUE(boxes.Last().Text.endsWith(Dlg->BackupScriptFile() + QStringLiteral(" (and pressing enter)")));
    }
    // The password got here through the terminal's input, so the click ran the script to the point
    // of calling the client.
    EXPECT_TRUE(ReadAll(Rec + QStringLiteral("mysql.stdin")).contains("IDENTIFIED BY 'pw';"));
    EXPECT_TRUE(Dlg->Confirmed && Dlg->Closed && Dlg->AutoConnect);
    EXPECT_EQ(Dlg->ServerUser, QStringLiteral("hvk_user3"));

    // Without any terminal the user is told how to run the script by hand.
    QFile::remove(Config.ConfigDir() + QLatin1String(cUserCreatedMarker));
    // This folder holds the written scripts but no terminal program, so the search ends without a
    // result.
    TfrmDbSqlSel::TerminalSearchPath = Home.path();
    TMessageDlgRecorder boxes;
    Dlg->RunCreateUserScript();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("HAVRIK did not find command-line terminal from your system!"));
    EXPECT_TRUE(boxes.Last().Text.contains(Dlg->CreateUserScriptFile() + QStringLiteral(" (and press enter)")));
    // The path is static and outlives this test, so it gets its usual value again.
    TfrmDbSqlSel::TerminalSearchPath =
        QStringLiteral("/bin:/usr/bin/:/usr/local/bin/:~/.local/bin:/sbin:/usr/sbin:/usr/local/sbin");
}

// The backup script run with stand-ins for the clients: the server's list of
// names decides only which of the program's databases are dumped.
TEST_F(CreateUserScriptRun, BackupDumpsOnlyTheProgramsDatabasesIntoAFolderOfItsOwn)
{
    // A temporary folder of the test's own, so that whatever the script creates can be listed
    // completely.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray rec = Rec.toUtf8();
    // Some of the names below contain a command that creates this file. It exists afterwards only
    // if the shell ran part of a name.
    const QByteArray marker = rec + "injected";
    // Three names are to be dumped: havrik001, havrik_common and havrik1234. The others carry
    // shell characters, have two digits where three are needed, or belong to the server.
    WriteExecutable(Rec + QStringLiteral("mysql"),
                    "#!/bin/sh\nprintf '%s\\n' havrik001 'havrik$(touch " + marker + ")' havrik_common "
                    "'havrik002`touch " + marker + "`' havrik12 havrik1234 'havrik003;touch " + marker + "' "
                    "information_schema\n");
    // One line of arguments per call; the dump names the last argument.
    WriteExecutable(Rec + QStringLiteral("mysqldump"),
                    "#!/bin/sh\necho \"$*\" >> \"" + rec + "mysqldump.calls\"\neval last=\\${$#}\n"
                    "echo \"dump of $last\"\n");
    Dlg->ServerHost = QStringLiteral("localhost");
    Dlg->ServerPort = QStringLiteral("3306");
    Dlg->ServerUser = QStringLiteral("havrik");
    Dlg->WriteCreateUserScript();
    Dlg->WriteBackupScript();
    // Nothing of either script has a fixed name in the temporary folder (the
    // test's configuration folder may well be in there).
    for (const QString &file : {Dlg->CreateUserScriptFile(), Dlg->BackupScriptFile()})
        EXPECT_FALSE(ReadAll(file).replace(Config.ConfigDir().toUtf8(), "<config>/").contains("/tmp"))
            << file.toStdString();

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    sh.setProcessEnvironment(env);
    // Joins error output to standard output, so the failure messages below show both.
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.start(QStringLiteral("/bin/bash"), {Dlg->BackupScriptFile()});
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(30000));
    const QByteArray output = sh.readAll();
    EXPECT_EQ(sh.exitCode(), 0) << output.constData();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(marker))) << output.constData();
    // One call dumps the accepted databases together, then one call follows for each of the three.
    // The order is that of the server's list.
    EXPECT_EQ(ReadAll(Rec + QStringLiteral("mysqldump.calls")),
              QByteArray("-q -hlocalhost -P3306 -uhavrik -p --databases havrik001 havrik_common havrik1234\n"
                         "-q -hlocalhost -P3306 -uhavrik -p havrik001\n"
                         "-q -hlocalhost -P3306 -uhavrik -p havrik_common\n"
                         "-q -hlocalhost -P3306 -uhavrik -p havrik1234\n"));

    // One new folder in the temporary folder, only the user's, with the dumps.
    const QFileInfoList made = QDir(tmp.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(made[0].isDir());
    // Masks out the owner's rights: what remains for group and others must be empty, as the dumps
    // hold the whole log.
    EXPECT_EQ(made[0].permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                       QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    QStringList dumps = QDir(made[0].filePath()).entryList(QDir::Files);
    // Drops the part after the last underscore, so an underscore within the name survives:
    // havrik_common_ plus a stamp becomes havrik_common.
    for (QString &d : dumps)
        d = d.section(QLatin1Char('_'), 0, -2); // without the time stamp
    EXPECT_EQ(dumps, (QStringList{QStringLiteral("allhavriks"), QStringLiteral("havrik001"), QStringLiteral("havrik1234"),
                                  QStringLiteral("havrik_common")}));
    // The folder's name differs from run to run, so the script has to tell the user where the
    // dumps are.
    EXPECT_TRUE(output.contains(made[0].filePath().toUtf8())) << output.constData();
}

} // namespace

#include "FirstStartDialogTest.moc"
