// The log manager window on both engines: connecting, the automatic open,
// the log list commands with their messages and the login file.
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/LogCatalogue.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/frmDBConnect.h"
#include "data/frmDbSqlSel.h"
#include "data/frmNewLog.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/ini/IniFile.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/PrivateServerGuard.h"
#include "tests/data/TestQueries.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// An unreadable file and an empty one look the same to the caller: both come back as an empty
// array.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets the event loop run until cond holds; false when it never did.
bool WaitFor(const std::function<bool()> &cond)
{
    // Thirty seconds is an upper limit and not a delay. The condition is tested before the clock,
    // so one that already holds returns at once without serving a single event.
    QDeadlineTimer deadline(30000);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        // Timers and posted events of the window are served here in slices of about 20 ms, and the
        // condition is looked at again between slices.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers the next log dialog the window shows modally. A dialog still open
// after the script (a check refused) is cancelled, so nothing blocks.
void OnLogDialog(QWidget *owner, const std::function<void(TfrmNewLog *)> &script)
{
    // This function returns before the dialog exists. It has to be called ahead of the click that
    // opens the dialog, because that click blocks in the dialog's own event loop, and it is in
    // that loop that this timer fires.
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    // Held through a shared pointer because the slot below captures by value and outlives this
    // call; the count lives on the heap for as long as the slot does.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, owner, [=] {
        // The dialog is found as a child of owner, so it must be created with that window as its
        // parent.
        auto *dlg = owner->findChild<TfrmNewLog *>();
        if (!dlg || !dlg->isVisible()) {
            // 6000 ticks of 5 ms are about 30 seconds, the same limit as in WaitFor().
            if (++*ticks > 6000) { // a dialog that never came: stop polling
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before the script runs: if the script entered an event loop, a further tick
        // would find the same visible dialog and run the script a second time. The timer is
        // released with deleteLater() because this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        script(dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
    timer->start();
}

// Both fields are written, so a call without copyFrom empties the copy field. The log number is
// left alone, which means the number the dialog proposes is the one used. The button is clicked
// directly and not through Click(), since scripts already run inside the output capture that
// Click() opens.
void FillAndOk(TfrmNewLog *dlg, const QString &name, const QString &copyFrom = QString())
{
    dlg->edtLogName->setText(name);
    dlg->edtLogCpyNR->setText(copyFrom);
    dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
}

// Fixture for the window tests. A test calls Start() with the text of a login file, which builds
// the data module over it, and then Show(), which builds the window. From there it drives the
// window through its named child widgets and checks the log list, the login file and the recorded
// message boxes. TearDown() takes down the window and the module and puts the class-wide hooks
// back.
class DBConnectTest : public ::testing::Test
{
protected:
    void Start(const QByteArray &login)
    {
        // Written before the module is built, so that the settings are in place for the module as
        // well as for the window that follows.
        WriteLoginFile(Config.ConfigDir(), login);
        Quiet([&] { Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")}); });
    }
    void TearDown() override
    {
        // The window goes first because it works on the module; in the other order it would be
        // destroyed with its data source already gone.
        Quiet([&] {
            Win.reset();
            Dm.reset();
        });
        // These are static and outlast the fixture. The hooks hold lambdas that capture locals of
        // a test body by reference, and the port may have been changed by a test, so none of it
        // may carry over into the next one.
        TfrmDBConnect::AskFileName = nullptr;
        TdmData::DefaultPrivateServerPort = TdmData::cPrivateServerPort;
        TdmData::ShowDbError = nullptr;
    }
    // Runs work with standard output captured and thrown away. GoogleTest allows one capture of
    // stdout at a time, so work must call neither Quiet() nor Click(). A failed EXPECT inside work
    // still fails the test, but its printed text goes with the rest.
    static void Quiet(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        work();
        ::testing::internal::GetCapturedStdout();
    }
    // Calling this again stands for the next start of the program. The new window is built first,
    // and the old one is destroyed when the pointer takes the new one over; the module stays the
    // same.
    void Show()
    {
        Win = std::make_unique<TfrmDBConnect>();
        Win->show();
    }
    // Looks a widget up by object name and type and gives null when there is none. A widget
    // renamed in the window therefore still compiles here and shows up when the tests run.
    template <class T> T *W(const char *name) const { return Win->findChild<T *>(QLatin1String(name)); }
    QPushButton *Button(const char *name) const { return W<QPushButton>(name); }
    // Returns false without clicking when the button is missing or disabled. Qt ignores click() on
    // a disabled button, so without this check a command that is switched off would look as if it
    // had run. The call returns when the command is finished, including a dialog it shows modally,
    // so OnLogDialog() has to be called beforehand.
    bool Click(const char *name) const
    {
        QPushButton *b = Button(name);
        if (!b || !b->isEnabled())
            return false;
        Quiet([b] { b->click(); });
        return true;
    }
    // Moves the log list to the log named name.
    bool SelectLog(const QString &name) const
    {
        // Moves the data set behind the grid and leaves the grid itself alone; the edit and delete
        // commands that follow act on this row. False means that no log has that name.
        return Dm->dsrLogList->DataSet()->Locate(QStringLiteral("log_name"), {name});
    }
    QStringList LogNames() const
    {
        QStringList names;
        QAbstractItemModel *m = W<QTableView>("dbgrdLogs")->model();
        // Column 0 holds the log number and column 1 the name. Reading the grid's model gives the
        // names as the user sees them, in the same order.
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 1).data().toString();
        return names;
    }
    QString LoginValue(const QString &key) const
    {
        // The file is opened anew for each look-up, so the answer comes from what was stored and
        // not from the window's fields. A missing key and an empty value both give an empty
        // string.
        return TIniFile(Config.ConfigDir() + QStringLiteral("havrik_login.cfg")).ReadString(QStringLiteral("Login"), key, QString());
    }
    void SavePicture(const QString &name)
    {
        QCoreApplication::processEvents(); // the layout settles first
        // The picture goes to the working directory of the test run and not into the configuration
        // folder.
        const QString path = QDir::current().filePath(name);
        EXPECT_TRUE(Win->grab().save(path)) << path.toStdString();
    }

    // Members are destroyed in the reverse order of their declaration: the window, the module, the
    // two objects before it, the server guard and last the configuration folder. A new member has
    // to be placed with that order in mind, so that what it uses is declared above it.
    TTempConfigDir Config;
    // Ends the private servers a test started, after the window and module.
    TPrivateServerGuard Servers;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
    std::unique_ptr<TfrmDBConnect> Win;
};

TEST_F(DBConnectTest, SqliteEmptyFolderGetsLog001AndAutoOpenTakesItWithoutAClick)
{
    Start("[Login]\nBackend=sqlite\nSqliteAutoOpen=1\n");
    // Created before the window is shown, so that a message box raised while the log is being
    // opened is recorded too and does not wait for a user.
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    // No button is clicked in this test. The window hiding itself is the sign that the automatic
    // open went through.
    ASSERT_TRUE(WaitFor([&] { return !Win->isVisible(); }));
    EXPECT_EQ(Win->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_TRUE(QFile::exists(Config.ConfigDir() + QStringLiteral("logs/Log 001.havrik")));
    // One name appears in three places: the log "Log 001" lives in "logs/Log 001.havrik", is
    // reported as OpenLogName without folder or extension, and has its settings in "sqlite-Log
    // 001-havrik.cfg".
    EXPECT_EQ(Dm->OpenLogName, QStringLiteral("Log 001"));
    ASSERT_NE(ConfigIni, nullptr);
    EXPECT_EQ(ConfigIni->IniFileName, Config.ConfigDir() + QStringLiteral("sqlite-Log 001-havrik.cfg"));
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Database connection - ") + Dm->GetSqliteLogDir());
    // The window's place is kept in its own section of the login file.
    TIniFile login(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
    // The default of 0 stands for a missing entry, which cannot equal the width of a shown window,
    // so this also proves that the entry was written.
    EXPECT_EQ(login.ReadInteger(QStringLiteral("frmDBConnect"), QStringLiteral("Width"), 0), Win->width());
}

TEST_F(DBConnectTest, SqliteWithoutAutoOpenShowsTheListAndCancelReturnsCancel)
{
    Start("[Login]\nBackend=sqlite\n");
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    // The open button becoming enabled is the sign that the list is loaded; the checks below would
    // come too early without this wait.
    ASSERT_TRUE(WaitFor([&] { return Button("btnOpenLog")->isEnabled(); }));
    EXPECT_TRUE(Win->isVisible());
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
    auto *grid = W<QTableView>("dbgrdLogs");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Log nr"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Log name"));
    EXPECT_EQ(grid->columnWidth(0), 50);
    // The login fields belong to the server engine, so they are hidden here, while the MariaDB
    // tests below expect to see them.
    EXPECT_FALSE(W<QWidget>("grbLogin")->isVisible());
    for (const char *name : {"btnNewLog", "btnEditLog", "btnDeleteLog"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    EXPECT_FALSE(Button("btnUtils")->isEnabled()); // no utilities on SQLite
    SavePicture(QStringLiteral("frmDBConnect.png"));

    EXPECT_TRUE(Click("btnCancel"));
    EXPECT_FALSE(Win->isVisible());
    EXPECT_EQ(Win->result(), QDialog::Rejected);
    EXPECT_TRUE(Dm->OpenLogName.isEmpty()); // nothing was opened
    EXPECT_TRUE(boxes.Calls().empty());
}

// Takes one log through creating, renaming and deleting. The sections build on each other:
// "Contest" from the first is the taken name of the second and the log renamed in the third, and
// the recorded boxes keep adding up over the whole test.
TEST_F(DBConnectTest, SqliteNewEditAndDeleteLog)
{
    Start("[Login]\nBackend=sqlite\n");
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    ASSERT_TRUE(WaitFor([&] { return Button("btnNewLog")->isEnabled(); }));
    const QString dir = Dm->GetSqliteLogDir();

    // A new log; the number is the next free one and cannot be typed.
    QString number;
    bool readOnly = false;
    // The script runs inside the Click() below, and the dialog may be gone when that returns. What
    // the checks need is therefore copied into locals of the test.
    OnLogDialog(Win.get(), [&](TfrmNewLog *dlg) {
        number = dlg->edtLogNR->text();
        readOnly = dlg->edtLogNR->isReadOnly();
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New log ..."));
        // The "1" asks for the configuration of log 1, which is "Log 001". That copy is what
        // produces the one message box counted below.
        FillAndOk(dlg, QStringLiteral("Contest"), QStringLiteral("1"));
    });
    ASSERT_TRUE(Click("btnNewLog"));
    EXPECT_EQ(number, QStringLiteral("2"));
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("Contest.havrik")));
    EXPECT_EQ(LogNames(), (QStringList{QStringLiteral("Log 001"), QStringLiteral("Contest")}));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Config copied successfully"));

    // The dialog refuses a taken name and a bad one, and stays open.
    OnLogDialog(Win.get(), [&](TfrmNewLog *dlg) {
        // Both attempts are made in the same dialog, and each refusal adds one box. With the box
        // of the first section that makes three: index 1 is the taken name, index 2 the bad one.
        // OnLogDialog() then cancels the dialog, so the list stays at two logs.
        FillAndOk(dlg, QStringLiteral("Contest"));
        EXPECT_TRUE(dlg->isVisible());
        FillAndOk(dlg, QStringLiteral("a/b"));
        EXPECT_TRUE(dlg->isVisible());
    });
    ASSERT_TRUE(Click("btnNewLog"));
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[1].Caption, QStringLiteral("Info ..."));
    EXPECT_EQ(boxes.Calls()[1].DlgType, mtInformation);
    EXPECT_EQ(boxes.Calls()[1].Text, QStringLiteral("A log named Contest already exists!"));
    // The expected text comes from CheckLogName() itself, so its wording is not fixed here. The
    // next check is needed because two empty texts would also be equal.
    EXPECT_EQ(boxes.Calls()[2].Text, CheckLogName(QStringLiteral("a/b")));
    EXPECT_FALSE(boxes.Calls()[2].Text.isEmpty());
    EXPECT_EQ(LogNames().size(), 2);

    // The open log is neither renamed nor deleted.
    ASSERT_TRUE(SelectLog(QStringLiteral("Log 001")));
    // "Log 001" is the file the module has open although nobody pressed the open button. This is
    // asserted first because the two refusals below depend on it.
    ASSERT_TRUE(SameSqliteFile(Dm->SqliteFile, dir + QStringLiteral("Log 001.havrik")));
    // No dialog script is prepared for this click, since the refusal has to come before a dialog
    // is shown.
    ASSERT_TRUE(Click("btnEditLog"));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("You can not rename current active log!"));
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Info ..."));
    ASSERT_TRUE(Click("btnDeleteLog"));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("You can not delete current active log!"));

    // Another log is renamed.
    ASSERT_TRUE(SelectLog(QStringLiteral("Contest")));
    QString shownName;
    // Starts as the opposite of the expected value, so the check further down fails if the script
    // did not run. readOnly above is set up the same way.
    bool numberEnabled = true;
    OnLogDialog(Win.get(), [&](TfrmNewLog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit existing log ..."));
        shownName = dlg->edtLogName->text();
        numberEnabled = dlg->edtLogNR->isEnabled();
        FillAndOk(dlg, QStringLiteral("Field Day"));
    });
    ASSERT_TRUE(Click("btnEditLog"));
    EXPECT_EQ(shownName, QStringLiteral("Contest"));
    EXPECT_FALSE(numberEnabled);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("Contest.havrik")));
    const QString renamed = dir + QStringLiteral("Field Day.havrik");
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_TRUE(LogNames().contains(QStringLiteral("Field Day")));

    // Deleting asks twice (No the default); only Yes twice deletes.
    ASSERT_TRUE(SelectLog(QStringLiteral("Field Day")));
    // Taken before the deletion, while the row still exists. The second question quotes the path
    // as the list holds it, which may be spelled differently from renamed; hence the comparison by
    // SameSqliteFile() and the exact match against selectedFile.
    const QString selectedFile = Dm->dsrLogList->DataSet()->FieldByName(QStringLiteral("log_file"))->AsString();
    EXPECT_TRUE(SameSqliteFile(selectedFile, renamed));
    const size_t before = boxes.Calls().size();
    // Answers are queued and used up in order, one per question. Yes and then No gets as far as
    // the second question and stops there, so the file must still exist.
    boxes.Answer({mrYes, mrNo});
    ASSERT_TRUE(Click("btnDeleteLog"));
    ASSERT_EQ(boxes.Calls().size(), before + 2);
    // The number of boxes counted before the click is also the index of the first box after it.
    const TMessageDlgCall &first = boxes.Calls()[before];
    EXPECT_EQ(first.Caption, QStringLiteral("Question ..."));
    EXPECT_EQ(first.Text, QStringLiteral("Do you really want to delete this log?"));
    EXPECT_EQ(first.Buttons, mbYesNo);
    EXPECT_EQ(first.DefaultButton, mbNo);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("LOG WILL BE _DELETED_. Are you sure?\r\n") + selectedFile);
    EXPECT_TRUE(QFile::exists(renamed));

    boxes.Answer({mrYes, mrYes});
    ASSERT_TRUE(Click("btnDeleteLog"));
    EXPECT_FALSE(QFile::exists(renamed));
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
    // Nothing left in the queue shows that both questions were really asked the second time as
    // well.
    EXPECT_EQ(boxes.PendingAnswers(), 0u);
}

// A login file of an older version that only says "use the private
// server", in a home that has none yet: the first start installs and starts
// it, waits for it and only then connects.
TEST_F(DBConnectTest, SaveToLocalInAFreshHomeConnectsToTheServerItStarts)
{
    HAVRIK_REQUIRE(PrivateServerInstalled());
    // A free port keeps this server apart from one that already listens on the usual port. It is
    // set before Start() builds the module, and TearDown() puts the constant back.
    TdmData::DefaultPrivateServerPort = FreeLoopbackPort();
    Start("[Login]\nBackend=mysql\nSaveToLocal=1\n");
    // Placed between Start() and Show(): the data folder is known once the module exists, and the
    // guard has to know it before the window starts a server there. The server is then ended even
    // if a check stops the test early.
    Servers.Watch(Dm->DataDir);
    int windows = 0;
    TdmData::ShowDbError = [&](const QString &, const QString &, bool) { ++windows; };
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    // Waits for either outcome. A message box ends the wait at once, and the next check prints its
    // text, where waiting for the button alone would run into the 30 second limit.
    ASSERT_TRUE(WaitFor([&] { return Button("btnOpenLog")->isEnabled() || !boxes.Calls().empty(); }));
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    // Counts calls of the database error hook: the attempts made while the server is still coming
    // up must not reach the user as errors.
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
    EXPECT_EQ(W<QLineEdit>("edtPort")->text(), Dm->PrivateServerPort());
    EXPECT_FALSE(W<QWidget>("grbLogin")->isVisible());
    EXPECT_TRUE(Win->isVisible());
}

// The same window against a MariaDB server. SetUp() prepares the server and the account but does
// not call Start(), because the tests differ in their login files; they build them with Login()
// and usually connect with Connect().
class DBConnectMySqlTest : public DBConnectTest
{
protected:
    void SetUp() override
    {
        HAVRIK_REQUIRE_MARIADB();
        // The server is shared between tests, so logs created by an earlier test would otherwise
        // turn up in the list of this one.
        ASSERT_TRUE(Server().ResetDatabases());
        QString err;
        // An account of its own, so the password is a text nothing else in
        // the login file contains.
        ASSERT_TRUE(Server().Exec(QStringLiteral("DROP USER IF EXISTS 'lm_user'@'%'; "
                                                 "CREATE USER 'lm_user'@'%' IDENTIFIED BY '") + cPassword +
                                      QStringLiteral("'; GRANT ALL PRIVILEGES ON *.* TO 'lm_user'@'%'"),
                                  &err))
            << err.toStdString();
    }
    const TMariaDbServer &Server() const { return TMariaDbServer::Shared(); }
    // Describes the test server without a password. SaveToLocal=0 makes the window use this
    // address and not a private server. The text in extra lands in the same section, so it has to
    // consist of key lines that end with a newline.
    QByteArray Login(const QByteArray &extra = QByteArray()) const
    {
        return "[Login]\nBackend=mysql\nSaveToLocal=0\nServer=127.0.0.1\nPort=" + QByteArray::number(Server().Port())
               + "\nUser=lm_user\n" + extra;
    }
    // The connection is made within the click, so the button can be checked right away without
    // WaitFor(). A failed ASSERT leaves this function but not the test that called it.
    void Connect()
    {
        W<QLineEdit>("edtPass")->setText(cPassword);
        ASSERT_TRUE(Click("btnConnect"));
        ASSERT_TRUE(Button("btnNewLog")->isEnabled());
    }
    // Asks the server directly, past the program's own connection, so a check sees what was really
    // stored. A query without rows gives an empty string.
    QString RootValue(const QString &sql) const { return Server().QueryColumn(sql).value(0); }

    static inline const QString cPassword = QStringLiteral("Kx7-lm-Secret-42");
};

TEST_F(DBConnectMySqlTest, WrongPasswordKeepsTheWindowOpen)
{
    Start(Login());
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    EXPECT_TRUE(W<QWidget>("grbLogin")->isVisible());
    EXPECT_FALSE(W<QWidget>("chkSaveToLocal")->isVisible());
    EXPECT_EQ(W<QLineEdit>("edtUser")->text(), QStringLiteral("lm_user"));
    W<QLineEdit>("edtPass")->setText(QStringLiteral("wrong"));
    ASSERT_TRUE(Click("btnConnect"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error"));
    // Just the fixed beginning is compared; the reason that follows it is not pinned down here.
    EXPECT_TRUE(boxes.Last().Text.startsWith(QLatin1String("Error during connection to database: ")));
    EXPECT_TRUE(Win->isVisible());
    EXPECT_FALSE(Button("btnOpenLog")->isEnabled());
    EXPECT_FALSE(Button("btnNewLog")->isEnabled());

    // The right password connects in the same window; the last log opened
    // is gone, so the list stays on its first row and nothing opens.
    TIniFile(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"))
        .WriteString(QStringLiteral("Login"), QStringLiteral("LastLog"), QStringLiteral("7"));
    // Automatic opening is switched on so that the window staying open below cannot be put down to
    // a missing setting. After the reset the list holds log 1 alone, so a log 7 is not found.
    TIniFile(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"))
        .WriteBool(QStringLiteral("Login"), QStringLiteral("AutoOpen"), true);
    Connect();
    EXPECT_TRUE(Win->isVisible());
    EXPECT_TRUE(Dm->LogDatabase.isEmpty());
    EXPECT_TRUE(Dm->OpenLogName.isEmpty());
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
    // The utilities are available on the server engine, in contrast to the SQLite test, where the
    // same button is disabled.
    EXPECT_TRUE(Button("btnUtils")->isEnabled());

    ASSERT_TRUE(Click("btnDisconnect"));
    EXPECT_FALSE(Dm->MainCon->Connected());
    EXPECT_FALSE(Button("btnOpenLog")->isEnabled());
}

TEST_F(DBConnectMySqlTest, RememberMeKeepsOnlyTheProtectedPassword)
{
    // An earlier version wrote the password as it is.
    Start(Login("SavePass=1\nPass=" + cPassword.toUtf8() + "\n"));
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    // A password stored as plain text is still read, so the user of such a file does not have to
    // type it again.
    EXPECT_EQ(W<QLineEdit>("edtPass")->text(), cPassword);
    EXPECT_TRUE(W<QCheckBox>("chkSavePass")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("chkAutoConn")->isEnabled());
    ASSERT_TRUE(Click("btnConnect"));
    ASSERT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    ASSERT_TRUE(Button("btnOpenLog")->isEnabled());
    SavePicture(QStringLiteral("frmDBConnect-mysql.png"));

    const QString login = Config.ConfigDir() + QStringLiteral("havrik_login.cfg");
    // Connecting has replaced the plain entry. The stored text must be recognised as protected and
    // must turn back into the password, and the raw bytes of the whole file must no longer contain
    // it under whatever key.
    const QString stored = LoginValue(QStringLiteral("Pass"));
    EXPECT_TRUE(IsProtectedText(stored)) << stored.toStdString();
    EXPECT_EQ(UnprotectText(stored), cPassword);
    EXPECT_FALSE(ReadFile(login).contains(cPassword.toUtf8()));

    // Opening log 1 stores the choice; the next window reads the password back.
    ASSERT_TRUE(Click("btnOpenLog"));
    EXPECT_EQ(Win->result(), QDialog::Accepted);
    // The database name is the log number padded to three digits, 1 giving "havrik001", while the
    // login file keeps the bare number "1".
    EXPECT_EQ(Dm->LogDatabase, QStringLiteral("havrik001"));
    EXPECT_EQ(GetConnectionInfo().Database, QStringLiteral("havrik001"));
    EXPECT_EQ(LoginValue(QStringLiteral("LastOpenedLog")), QStringLiteral("1"));
    EXPECT_FALSE(ReadFile(login).contains(cPassword.toUtf8()));
    Quiet([&] { Show(); });
    EXPECT_EQ(W<QLineEdit>("edtPass")->text(), cPassword);

    // Without "Remember me" nothing of it stays.
    W<QCheckBox>("chkSavePass")->setChecked(false);
    EXPECT_FALSE(W<QCheckBox>("chkAutoConn")->isEnabled());
    // Saves directly, without connecting again. Whether the Pass key is removed or left empty
    // makes no difference to the check, since LoginValue() gives an empty string for both.
    Win->SaveLoginSettings();
    EXPECT_EQ(LoginValue(QStringLiteral("Pass")), QString());
    EXPECT_EQ(LoginValue(QStringLiteral("SavePass")), QStringLiteral("0"));
}

TEST_F(DBConnectMySqlTest, FirstStartTakesTheServerChosenAndConnectsFromThenOn)
{
    Start("[Login]\nBackend=mysql\n");
    // Created on the heap because the window takes the object over, frees it and sets the pointer
    // to null. Confirmed and Closed are set as if the user had already answered, so the window
    // finds a finished choice when it is shown.
    frmDbSqlSel = new TfrmDbSqlSel();
    frmDbSqlSel->Confirmed = true;
    frmDbSqlSel->Closed = true;
    frmDbSqlSel->UseFolder = false;
    frmDbSqlSel->ServerHost = Server().Host();
    frmDbSqlSel->ServerPort = QString::number(Server().Port());
    frmDbSqlSel->ServerUser = QStringLiteral("lm_user");
    frmDbSqlSel->ServerPassword = cPassword;
    frmDbSqlSel->AutoConnect = true;
    frmDbSqlSel->SavePassword = true;
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    // The login file names an engine but no server, and this counts as a first start. Once the
    // choice is stored, the second window below finds FirstStart false.
    EXPECT_TRUE(Win->FirstStart);
    ASSERT_TRUE(WaitFor([&] { return Button("btnOpenLog")->isEnabled(); }));
    EXPECT_EQ(frmDbSqlSel, nullptr); // taken over and freed
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
    // UseFolder=false in the dialog is stored as SaveToLocal=0.
    EXPECT_EQ(LoginValue(QStringLiteral("SaveToLocal")), QStringLiteral("0"));
    EXPECT_EQ(LoginValue(QStringLiteral("AutoConnect")), QStringLiteral("1"));
    EXPECT_EQ(UnprotectText(LoginValue(QStringLiteral("Pass"))), cPassword);
    EXPECT_TRUE(IsProtectedText(LoginValue(QStringLiteral("Pass"))));

    // The next start connects without a click and without the dialog.
    Quiet([&] { Dm->DisconnectAll(); });
    Quiet([&] { Show(); });
    EXPECT_FALSE(Win->FirstStart);
    ASSERT_TRUE(WaitFor([&] { return Button("btnOpenLog")->isEnabled(); }));
    // The module was disconnected before this window was shown, so an open connection can only
    // come from the automatic connect.
    EXPECT_TRUE(Dm->MainCon->Connected());
    EXPECT_EQ(frmDbSqlSel, nullptr);
}

TEST_F(DBConnectMySqlTest, NewLogChecksTellWhatIsWrong)
{
    Start(Login());
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    Connect();
    struct TCase
    {
        const char *Number;
        const char *CopyFrom;
        const char *Message;
    };
    // Each row breaks one rule and keeps the others, so the message can be tied to its cause: no
    // number, a copy number that is not a number, a number already in the list, and a well-formed
    // copy number whose log does not exist.
    const TCase cases[] = {
        {"", "", "Please enter correct log number!"},
        {"5", "x", "Please enter correct log number to copy from!"},
        {"1", "", "Log number 1 already exists!"},
        {"5", "9", "Log 9 does not exist for copy config from!"},
    };
    // Shown without blocking and driven by calling its handler directly, so the test can look at
    // the dialog between attempts and needs no OnLogDialog(). As a local it is destroyed before
    // its parent window.
    TfrmNewLog dlg(Win.get());
    dlg.show();
    EXPECT_EQ(dlg.edtLogNR->text(), QStringLiteral("2")); // the lowest free number
    // On the server the user may choose the number, while on SQLite the same field is read-only.
    EXPECT_FALSE(dlg.edtLogNR->isReadOnly());
    // A usable name, so that the refusals below come from the number fields.
    dlg.edtLogName->setText(QStringLiteral("Second"));
    for (const TCase &c : cases) {
        const size_t before = boxes.Calls().size();
        dlg.edtLogNR->setText(QLatin1String(c.Number));
        dlg.edtLogCpyNR->setText(QLatin1String(c.CopyFrom));
        dlg.btnOKClick();
        // Has to stop the test on a mismatch: without a new box, Last() would still show the one
        // from the row before.
        ASSERT_EQ(boxes.Calls().size(), before + 1) << c.Message;
        EXPECT_EQ(boxes.Last().Text, QLatin1String(c.Message));
        EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Info ..."));
        EXPECT_TRUE(dlg.isVisible()) << c.Message;
    }
    // Number 5 leaves 2 to 4 unused and is accepted all the same; a free number is enough, it need
    // not be the lowest.
    dlg.edtLogNR->setText(QStringLiteral("5"));
    dlg.edtLogCpyNR->setText(QStringLiteral("1"));
    dlg.btnOKClick();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(DBConnectMySqlTest, NewLogCopiesTheConfigurationOfAnotherLog)
{
    Start(Login());
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    Connect();
    const QString text = QStringLiteral("[Station]\nCall=OK1ABC\nLOC=JO70\n");
    // Stored straight under log 1, so that the text found under the new log can be compared with
    // it character by character.
    Quiet([&] { Dm->StoreConfigText(QStringLiteral("havrik001"), text); });
    // This computer's browser for log 1 is this computer's for the copy too.
    const QString browser = QStringLiteral("/usr/bin/firefox");
    // This setting is kept outside the database, in a file named after the log number. Copying log
    // 1 to log 2 therefore has to carry it from "1local.cfg" to "2local.cfg".
    TIniFile(Config.ConfigDir() + QStringLiteral("1local.cfg"))
        .WriteString(QStringLiteral("Program"), QStringLiteral("WebBrowser_win"), browser);

    // The apostrophes would end a quoted SQL text if the name were put in as it is; the queries
    // below check that it arrives whole. FillAndOk() leaves the proposed number, here 2, which is
    // why they look at log_nr 2 and havrik002.
    OnLogDialog(Win.get(), [&](TfrmNewLog *dlg) { FillAndOk(dlg, QStringLiteral("O'Neil's log"), QStringLiteral("1")); });
    ASSERT_TRUE(Click("btnNewLog"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Config copied successfully"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT log_name FROM havrik_common.log_list WHERE log_nr = 2")),
              QStringLiteral("O'Neil's log"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT config_file FROM havrik002.havrik_config")), text);
    EXPECT_EQ(TIniFile(Config.ConfigDir() + QStringLiteral("2local.cfg"))
                  .ReadString(QStringLiteral("Program"), QStringLiteral("WebBrowser_win"), QString()),
              browser);
    EXPECT_EQ(LogNames(), (QStringList{QStringLiteral("Log 001"), QStringLiteral("O'Neil's log")}));

    // Log 1 is never deleted; log 2 only after two answers Yes.
    ASSERT_TRUE(SelectLog(QStringLiteral("Log 001")));
    ASSERT_TRUE(Click("btnDeleteLog"));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("You can not delete the first log!"));
    ASSERT_TRUE(SelectLog(QStringLiteral("O'Neil's log")));
    boxes.Answer({mrYes, mrYes});
    ASSERT_TRUE(Click("btnDeleteLog"));
    // On the server the second question ends here, while on SQLite it goes on with the path of the
    // file.
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("LOG WILL BE _DELETED_. Are you sure?"));
    // The database itself has to be gone, not just its row in the log list.
    EXPECT_TRUE(Server().QueryColumn(QStringLiteral("SHOW DATABASES LIKE 'havrik002'")).isEmpty());
    EXPECT_EQ(LogNames(), QStringList{QStringLiteral("Log 001")});
}

TEST_F(DBConnectMySqlTest, UtilitiesSayWhatIsNotAvailableYet)
{
    Start(Login());
    TMessageDlgRecorder boxes;
    Quiet([&] { Show(); });
    Connect();
    const struct
    {
        // Pointers to member functions let the test run the menu commands without opening the
        // menu.
        void (TfrmDBConnect::*Handler)();
        const char *Text;
    } entries[] = {
        {&TfrmDBConnect::mnuBackupLogClick, "Backup log is not available yet"},
        {&TfrmDBConnect::mnuRestoreLogClick, "Restore log from backup is not available yet"},
        {&TfrmDBConnect::mnuCopyToSqliteClick, "Copy logs to SQLite is not available yet"},
    };
    for (const auto &e : entries) {
        (Win.get()->*e.Handler)();
        // The three texts differ, so a box left over from the previous row cannot satisfy this
        // check.
        EXPECT_EQ(boxes.Last().Text, QLatin1String(e.Text));
    }

    // Export and import of the settings text; ".ini" is added when missing.
    Quiet([&] { Dm->StoreConfigText(QStringLiteral("havrik001"), QStringLiteral("[A]\nb=1\n")); });
    const QString base = Config.Root() + QStringLiteral("/exported");
    // Takes the place of the file dialog and answers with a path that has no extension, so the
    // ".ini" in the checks below must have been added by the export.
    TfrmDBConnect::AskFileName = [&](bool, const QString &, const QString &, const QString &) { return base; };
    Win->mnuExportClick();
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Config file saved to ") + base + QStringLiteral(".ini"));
    EXPECT_EQ(ReadFile(base + QStringLiteral(".ini")), QByteArray("[A]\nb=1\n"));

    // The file now says b=2 while the database still holds b=1, so the query after the import can
    // tell whether the new text was taken.
    QFile f(base + QStringLiteral(".ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[A]\nb=2\n");
    // Closed explicitly so that the bytes are on disk before the import opens the file itself.
    f.close();
    TfrmDBConnect::AskFileName = [&](bool, const QString &, const QString &, const QString &) {
        return base + QStringLiteral(".ini");
    };
    Win->mnuImportClick();
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Config file imported successfully"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT config_file FROM havrik001.havrik_config")), QStringLiteral("[A]\nb=2\n"));
    // A path that was not created, as if the user had typed the name of a file that is not there.
    TfrmDBConnect::AskFileName = [&](bool, const QString &, const QString &, const QString &) {
        return base + QStringLiteral(".none");
    };
    Win->mnuImportClick();
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("File not found!"));

    // "Clear log" clears only on the answer No.
    ASSERT_TRUE(Server().Exec(QStringLiteral("INSERT INTO havrik001.havrik_main (qsodate, time_on, callsign, freq, mode) "
                                             "VALUES ('2026-12-21', '10:00', 'DL1ABC', 14.025, 'CW')")));
    boxes.Answer({mrYes});
    // The one row inserted above must survive the answer Yes, so the count stays 1; after No it
    // drops to 0.
    Win->mnuClearLogClick();
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik001.havrik_main")), QStringLiteral("1"));
    boxes.Answer({mrNo});
    Quiet([&] { Win->mnuClearLogClick(); });
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Log is empty"));
    EXPECT_EQ(RootValue(QStringLiteral("SELECT count(*) FROM havrik001.havrik_main")), QStringLiteral("0"));
}

} // namespace
