// Closing the main window: the backup question, the exit backups and the
// settings stored on the way out.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "exchange/frmExportProgress.h"
#include "logging/frmMain.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "qsl/RigReport.h"
#include "station/frmTRXControl.h"
#include "tests/logging/QsoWindowRig.h"
#include "tests/logging/RecordingKeyer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Adds the backup settings and a recorder for the export window to the QSO window fixture. Exports
// collects what each ADIF backup would have handed to that window, so a test can judge the file
// names and folders without an export being run.
class ShutdownTest : public TQsoWindowTest
{
protected:
    QString BackupDir(const QString &name)
    {
        // The path returned ends with a slash. Tests about a missing separator build their path by
        // hand instead.
        const QString dir = Config.Root() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(dir);
        return dir;
    }
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // The export window is recorded, not run.
        TfrmNewQSO::ShowExportWindow = [this](TfrmExportProgress &window) {
            // The values are copied because the window is only lent for the call, while the tests
            // look at them after the close. The parent is compared here for the same reason.
            Exports.push_back({window.FileName, window.SecondBackupDir, window.IsBackup, window.ExportType,
                               window.parent() == frmNewQSO});
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds this fixture, so it must be gone before the
        // fixture is, or a later export would call into a dead object.
        TfrmNewQSO::ShowExportWindow = nullptr;
        TQsoWindowTest::TearDown();
    }
    // A "stop" script that leaves a marker file.
    QString WriteStopScript()
    {
        const QString marker = Config.Root() + QStringLiteral("/stopped.txt");
        QFile script(dmData->HomeDir + QStringLiteral("stop.sh"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The path stands in single quotes, so spaces in it do no harm, but a single quote in the
        // root folder would break the script.
        script.write(("echo stopped > '" + marker + "'\n").toUtf8());
        return marker;
    }
    void Set(const char *key, const QString &value)
    {
        ConfigIni->WriteString(QStringLiteral("Backup"), QString::fromLatin1(key), value);
    }
    void SetBool(const char *key, bool value)
    {
        ConfigIni->WriteBool(QStringLiteral("Backup"), QString::fromLatin1(key), value);
    }

    struct TExport
    {
        QString FileName, SecondBackupDir;
        bool IsBackup;
        int ExportType;
        bool OwnedByTheQsoWindow;
    };
    std::vector<TExport> Exports;
};

} // namespace

TEST_F(ShutdownTest, CancelAtTheBackupQuestionKeepsTheProgramOpen)
{
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Enable"), true);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("AskFirst"), true);
    const QString marker = WriteStopScript();
    frmMain->show();
    // The answer is queued before the close because the question is asked inside close().
    Boxes.Answer({mrCancel});
    // QWidget::close() returns false when the close event is refused, which is how Cancel reaches
    // the caller.
    EXPECT_FALSE(frmNewQSO->close());
    EXPECT_TRUE(frmMain->isVisible());
    // A script would run as a separate process, so it gets 200 ms to leave its marker before the
    // absence is judged.
    RunEvents(200);
    EXPECT_FALSE(QFileInfo::exists(marker)); // no script ran
    EXPECT_TRUE(Exports.empty());
    EXPECT_TRUE(frmNewQSO->isVisible());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Exit & backup"));
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Do you want to backup your data?\r\r(\"Cancel\" = Do not exit havrik)"));
    EXPECT_EQ(Boxes.Last().Buttons, mbYesNoCancel);
    EXPECT_TRUE(frmNewQSO->tmrStart->isActive()); // nothing was stopped
}

TEST_F(ShutdownTest, CompleteLogBackupNamesUseTheCallWithoutSlashes)
{
    StationCall = QStringLiteral("OK1XYZ/P");
    // The call is set both in the running program and in the settings, so the two agree whichever
    // is read.
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), StationCall);
    const QString dir = BackupDir(QStringLiteral("full"));
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullEnable"), true);
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath_win"), dir);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullLast"), true);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullCompress"), false);
    EXPECT_TRUE(frmNewQSO->close());
    // With FullLast on, the name is fixed and ends in "_backup". OK1XYZ/P becomes OK1XYZ_P,
    // because a slash in a file name would be taken as a folder.
    const QString expected = dir + QStringLiteral("OK1XYZ_P_") + dmData->GetLogName(1) + QStringLiteral("_backup.havrik");
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
}

TEST_F(ShutdownTest, MissingBackupFoldersAreReportedAndTheCloseGoesOn)
{
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullEnable"), true);
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath_win"), QString());
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath1_win"), QString());
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("Path_win"), QString());
    // Missing folders only lead to a warning; the close itself must still be accepted.
    EXPECT_TRUE(frmNewQSO->close());
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Warning ..."));
    // An empty setting has no path to show, so the text in brackets takes its place.
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("The complete log backup was not saved, the folder does not exist:\r\n"
                                                "(no folder is set in Preferences)"));
}

TEST_F(ShutdownTest, ClosingStoresTheWindowKeysAndDropsTheRunningQsoValues)
{
    ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("14.025"));
    frmMain->show();
    EXPECT_TRUE(frmNewQSO->close());
    // The default "none" comes back only when the key is gone; a key that was merely emptied would
    // give an empty text.
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("none")),
              QStringLiteral("none"));
    // The default is false, so true can only come from the value stored for the visible main
    // window.
    EXPECT_TRUE(ConfigIni->ReadBool(QStringLiteral("Window"), QStringLiteral("QSOList"), false));
}

TEST_F(ShutdownTest, NoMakesNoBackupButRunsTheStopScriptAndStoresTheSettings)
{
    const QString marker = WriteStopScript();
    SetBool("Enable", true);
    SetBool("AskFirst", true);
    // Both backup folders exist and Enable is on, so an empty result further down is due to the
    // answer No and not to a missing folder.
    Set("Path_win", BackupDir(QStringLiteral("adif")));
    const QString full = BackupDir(QStringLiteral("full"));
    Set("FullPath_win", full);
    ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("OP"), QStringLiteral("OK2ABC"));
    Boxes.Answer({mrNo});
    // No fixed pause for the script: it has started when the close returns,
    // and the close goes on at once. Timed from the script's start, so the
    // backup question and the work before it do not count on a slow machine.
    QElapsedTimer clock;
    clock.start();
    // Stays at -1 if no script is started, which the ASSERT_GE below catches before the times are
    // compared.
    qint64 startedAt = -1;
    // Replaces the normal start of the script, to note the time and then launch it detached. The
    // ASSERT leaves only the lambda, not the test.
    dmUtils->ProgramLauncher = [&](QProcess &process, bool) {
        startedAt = clock.elapsed();
        ASSERT_TRUE(process.startDetached());
    };
    EXPECT_TRUE(frmNewQSO->close());
    const qint64 closedAt = clock.elapsed();
    // The lambda refers to locals of this test, so it must not stay installed after the test
    // returns.
    dmUtils->ProgramLauncher = nullptr;
    ASSERT_GE(startedAt, 0);
    // Only the time after the script's start counts: started at 300 ms and closed at 700 ms gives
    // 400, which passes.
    EXPECT_LT(closedAt - startedAt, 900);
    // The script runs detached and may finish after the close, so its marker is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 10000));
    EXPECT_TRUE(Exports.empty());
    EXPECT_TRUE(QDir(full).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QStringLiteral("OP"), QStringLiteral("none")),
              QStringLiteral("none"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
}

TEST_F(ShutdownTest, YesHandsTheExportWindowTheAdifBackupAndWritesTheCompleteLog)
{
    StationCall = QStringLiteral("OK1XYZ/P");
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), StationCall);
    const QString adif = Config.Root() + QStringLiteral("/adif"); // no separator at the end
    QDir().mkpath(adif);
    const QString second = BackupDir(QStringLiteral("second"));
    const QString full = BackupDir(QStringLiteral("full"));
    SetBool("Enable", true);
    SetBool("AskFirst", true);
    Set("Path_win", adif);
    Set("Path1_win", second);
    // Type 1 gives the fixed name "_backup.adi"; type 0, used in DatedAdifBackupName, puts the
    // date and time there.
    ConfigIni->WriteInteger(QStringLiteral("Backup"), QStringLiteral("BackupType"), 1);
    Set("FullPath_win", full);
    // With FullLast off, each complete log copy gets the date and time in its name instead of
    // "_backup".
    SetBool("FullLast", false);
    SetBool("FullCompress", false);
    Boxes.Answer({mrYes});
    EXPECT_TRUE(frmNewQSO->close());
    ASSERT_EQ(Exports.size(), 1u);
    // The folder was set without a separator, so the slash before the name has to be added by the
    // backup code.
    EXPECT_EQ(Exports[0].FileName, adif + QStringLiteral("/OK1XYZ_P_backup.adi"));
    EXPECT_EQ(Exports[0].SecondBackupDir, second);
    EXPECT_TRUE(Exports[0].IsBackup);
    EXPECT_EQ(Exports[0].ExportType, 2);
    EXPECT_TRUE(Exports[0].OwnedByTheQsoWindow);
    const QStringList files = QDir(full).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The log name is free text, so it is escaped to keep its characters from acting as a pattern.
    // The anchors at both ends reject anything added to the name.
    const QRegularExpression dated(QStringLiteral("^OK1XYZ_P_") + QRegularExpression::escape(dmData->GetLogName(1))
                                   + QStringLiteral("_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.havrik$"));
    EXPECT_TRUE(dated.match(files[0]).hasMatch()) << files[0].toStdString();
    // A real copy of the open log: an SQLite file.
    QFile copy(full + files[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Each SQLite 3 database begins with a 16-byte header holding this text and a closing zero
    // byte, so an empty or packed file would fail here.
    EXPECT_TRUE(copy.read(16).startsWith("SQLite format 3"));
}

TEST_F(ShutdownTest, DatedAdifBackupName)
{
    const QString adif = BackupDir(QStringLiteral("adif"));
    SetBool("Enable", true);
    Set("Path_win", adif);
    ConfigIni->WriteInteger(QStringLiteral("Backup"), QStringLiteral("BackupType"), 0);
    SetBool("FullEnable", false);
    // Called directly, so neither the question nor the rest of the shutdown takes part.
    frmNewQSO->BackupToAdif();
    ASSERT_EQ(Exports.size(), 1u);
    const QRegularExpression dated(QRegularExpression::escape(adif)
                                   + QStringLiteral("OK1XYZ_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.adi$"));
    EXPECT_TRUE(dated.match(Exports[0].FileName).hasMatch()) << Exports[0].FileName.toStdString();
    // No second folder was set, and the export window has to be told so with an empty path.
    EXPECT_TRUE(Exports[0].SecondBackupDir.isEmpty());
}

TEST_F(ShutdownTest, MissingAdifFoldersAreReportedAndNoBackupIsMade)
{
    const QString there = BackupDir(QStringLiteral("adif"));
    const QString gone = Config.Root() + QStringLiteral("/gone/");
    const QString gone2 = Config.Root() + QStringLiteral("/gone2/");
    // Each row sets the two folders and lists the missing ones in the order the message names
    // them. In the second row the main folder exists, yet one missing folder is enough to stop the
    // whole ADIF backup.
    const struct
    {
        QString Path, Path1, Missing;
    } cases[] = {
        {gone, QString(), QStringLiteral("\r\n") + gone},
        {there, gone2, QStringLiteral("\r\n") + gone2},
        {gone, gone2, QStringLiteral("\r\n") + gone + QStringLiteral("\r\n") + gone2},
    };
    for (const auto &c : cases) {
        Set("Path_win", c.Path);
        Set("Path1_win", c.Path1);
        // The recorded boxes add up over the rows, so each row counts from where the last one
        // ended. Exactly one more is expected, even when both folders are missing.
        const std::size_t before = Boxes.Calls().size();
        frmNewQSO->BackupToAdif();
        ASSERT_EQ(Boxes.Calls().size(), before + 1);
        EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Warning ..."));
        EXPECT_EQ(Boxes.Last().DlgType, mtWarning);
        EXPECT_EQ(Boxes.Last().Text,
                  QStringLiteral("The ADIF backup was not saved, the folder does not exist:") + c.Missing);
    }
    EXPECT_TRUE(Exports.empty());
}

TEST_F(ShutdownTest, OneMissingCompleteLogFolderWarnsAndTheOtherGetsTheCopy)
{
    const QString there = BackupDir(QStringLiteral("full"));
    const QString gone = Config.Root() + QStringLiteral("/gone");
    Set("FullPath_win", gone);
    Set("FullPath1_win", there);
    SetBool("FullLast", true);
    SetBool("FullCompress", false);
    // Unlike the ADIF backup, the complete log backup treats its folders separately: the missing
    // first one gives a warning and the second still gets its copy.
    frmNewQSO->BackupCompleteLog();
    EXPECT_EQ(QDir(there).entryList(QDir::Files),
              QStringList{QStringLiteral("OK1XYZ_") + dmData->GetLogName(1) + QStringLiteral("_backup.havrik")});
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("The complete log backup was not saved, the folder does not exist:\r\n") + gone);
}

TEST_F(ShutdownTest, HiddenRigWindowIsRecordedClosedAndItsRigClientFreed)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    // An ASSERT inside the helper would leave only the helper; this wrapper ends the test as well
    // if the rig was not connected.
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    frmTRXControl->hide();
    frmMain->show();
    frmNewQSO->CloseToolWindows();
    // Each default is the opposite of the expected value, so a key that was never written fails
    // the check. The hidden rig window must be stored as false, the visible main window as true.
    EXPECT_FALSE(ConfigIni->ReadBool(QStringLiteral("Window"), QStringLiteral("TRX_win"), true));
    EXPECT_TRUE(ConfigIni->ReadBool(QStringLiteral("Window"), QStringLiteral("QSOList"), false));
    EXPECT_FALSE(frmMain->isVisible());
    // The pointer has to be cleared as well as the client freed, and the rig timer must be stopped
    // so that it does not poll a rig that is gone.
    EXPECT_EQ(frmTRXControl->Radio, nullptr);
    EXPECT_FALSE(frmNewQSO->tmrRadio->isActive());
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive());
    EXPECT_FALSE(frmNewQSO->tmrEnd->isActive());
}

TEST_F(ShutdownTest, WithoutAnOpenLogOnlyTheSnapshotAndTheTimersAreHandled)
{
    const QString openLog = dmData->LogDatabase;
    // An empty LogDatabase is what the window code sees as no open log. The name is put back right
    // after the call, so the checks and the teardown have the open log again.
    dmData->LogDatabase.clear();
    // Removed first, so that reading "none" below proves the call wrote nothing.
    ConfigIni->DeleteKey(QStringLiteral("Window"), QStringLiteral("QSOList"));
    frmMain->show();
    frmNewQSO->CloseToolWindows();
    dmData->LogDatabase = openLog;
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("Window"), QStringLiteral("QSOList"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_FALSE(frmNewQSO->tmrStart->isActive());
    EXPECT_FALSE(frmNewQSO->tmrRadio->isActive());
}


TEST_F(ShutdownTest, SaveWindowSettingsFreesTheKeyerAndWritesTheFilesAndTheLog)
{
    // The record is shared and not owned by the keyer alone, so the close count can still be read
    // after SaveWindowSettings has deleted the keyer.
    auto keyer = std::make_shared<TKeyerLog>();
    // The keyer already in place is freed first; overwriting the pointer would leak it.
    frmNewQSO->FreeCWKeyer();
    frmNewQSO->CWKeyer = new TRecordingKeyer(keyer);
    for (const char *key : {"OFF", "FREQ", "Mode", "PWR", "OP"})
        ConfigIni->WriteString(QStringLiteral("TMPQSO"), QString::fromLatin1(key), QStringLiteral("x"));
    frmNewQSO->SaveWindowSettings();
    EXPECT_EQ(keyer->Closes, 1);
    EXPECT_EQ(frmNewQSO->CWKeyer, nullptr);
    for (const char *key : {"OFF", "FREQ", "Mode", "PWR", "OP"})
        EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QString::fromLatin1(key), QStringLiteral("none")),
                  QStringLiteral("none"))
            << key;
    // Nothing may be left only in memory, as the program ends after this step.
    EXPECT_TRUE(ConfigIni->UnsavedFiles().isEmpty());
    QFile file(ConfigIni->IniFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("ShowGrd="));
    // The settings are also kept inside the log database, so the same key has to turn up in its
    // table as well as in the file.
    EXPECT_TRUE(Rows(QStringLiteral("select config_file from havrik_config")).join(QString()).contains(
        QStringLiteral("ShowGrd=")));
}

TEST_F(ShutdownTest, BothCompleteLogFoldersGetTheCopy)
{
    const QString first = BackupDir(QStringLiteral("full1"));
    // One folder ends with a separator and the other does not; both must lead to a file inside the
    // folder.
    const QString second = Config.Root() + QStringLiteral("/full2"); // no separator at the end
    QDir().mkpath(second);
    Set("FullPath_win", first);
    Set("FullPath1_win", second);
    SetBool("FullLast", true);
    SetBool("FullCompress", false);
    frmNewQSO->BackupCompleteLog();
    const QString name = QStringLiteral("OK1XYZ_") + dmData->GetLogName(1) + QStringLiteral("_backup.havrik");
    EXPECT_TRUE(QFileInfo::exists(first + name));
    EXPECT_TRUE(QFileInfo::exists(second + QLatin1Char('/') + name));
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(ShutdownTest, YesAtTheQuestionLeavesTheAdifBackupAndTheProgramStillCloses)
{
    TfrmNewQSO::ShowExportWindow = nullptr; // the real export window
    const QString dir = BackupDir(QStringLiteral("adif"));
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Enable"), true);
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("Path_win"), dir);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullEnable"), false); // defaults to Enable
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("AskFirst"), true);
    ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("14.025"));
    Boxes.Answer({mrYes});
    EXPECT_TRUE(frmNewQSO->close());
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Caption, QStringLiteral("Exit & backup"));
    const QStringList files = QDir(dir).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Exactly one file may remain and it is the packed one; a plain .adi left beside it would
    // raise the count to two.
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".tar.gz"))) << files[0].toStdString();
    // The rest of the shutdown ran.
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(ShutdownTest, TheExitEndsARigStatusReportStillWaitingForTheService)
{
    // Before the server: its thread uses them until the server is gone.
    std::mutex lock;
    std::condition_variable letGo;
    // Guarded by lock. The two atomics are written on the server's side and read by the test
    // without it.
    bool held = true;
    std::atomic<bool> asked{false}, answered{false};
    TTestCertificates certs;
    TLocalHttpServer zorvan;
    // The client has to know the test authority before the report makes its first TLS connection,
    // or the server's certificate would be refused. The setting is static, so the end of the test
    // clears it.
    THttpClient::SetTestCaFile(certs.CaFile());
    zorvan.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    zorvan.Route("POST", "/api/v2/login",
                 [](const auto &) { return TLocalHttpServer::TResponse{200, {}, "{\"token\":\"T1\"}"}; });
    // The service keeps the report waiting until the test lets go.
    zorvan.Route("POST", "/api/v2/rig", [&](const auto &) {
        // Set before the wait, so the test knows the report is in progress and not merely queued.
        asked = true;
        {
            std::unique_lock<std::mutex> guard(lock);
            // The condition covers both a stray wake-up and a release that came before the wait.
            // The limit of 10 seconds keeps a failed test from blocking the server for good.
            letGo.wait_for(guard, std::chrono::seconds(10), [&] { return !held; });
        }
        answered = true;
        return TLocalHttpServer::TResponse{200, {}, "{}"};
    });
    const auto release = [&] {
        {
            // The flag changes under the lock; otherwise the change could fall between the
            // handler's check and its wait, and the wake-up would be lost.
            std::lock_guard<std::mutex> guard(lock);
            held = false;
        }
        letGo.notify_all();
    };
    ConfigIni->WriteBool(QStringLiteral("OnlineLog"), QStringLiteral("ZoRigReport"), true);
    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoUserName"), QStringLiteral("OK1XYZ"));
    // The password is stored in its protected form, as the settings are expected to hold it.
    ConfigIni->WriteString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), ProtectText(QStringLiteral("pw")));
    ConfigIni->WriteString(QStringLiteral("Callbook"), QStringLiteral("ZorvanHost"), zorvan.BaseUrl());
    ReportRigStatus(14025.0, QStringLiteral("CW"));
    // Without this wait the modules could go before the report had reached the service, and there
    // would be nothing to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10000));

    // The modules go while the service has not answered: the report gives
    // up first instead of going on through the freed ones, which the
    // sanitizer build would see.
    ::testing::internal::CaptureStdout();
    // Frees the program's modules as the exit does. The output printed meanwhile is captured and
    // dropped.
    Instances.reset();
    ::testing::internal::GetCapturedStdout();
    // Read right after the reset, without waiting: the report must have ended by the time the
    // modules are gone.
    EXPECT_EQ(RigReport().RigReportRunning.load(), 0);
    // Still false because the handler is held until release(). Had the exit waited for the answer,
    // this would be true after the 10 second limit.
    EXPECT_FALSE(answered.load()); // not waited out to the answer
    // Lets the handler finish now, so that the server can shut down without sitting out the rest
    // of its wait.
    release();
    FreeRigReport();
    THttpClient::SetTestCaFile(QString());
}
