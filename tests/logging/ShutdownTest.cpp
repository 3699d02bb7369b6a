// Closing the main window: the backup question, the exit backups and the
// settings stored on the way out.
#include "tests/logging/QsoWindowFixture.h"

#include "data/dmData.h"
#include "logging/frmMain.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ShutdownTest : public TQsoWindowTest
{
protected:
    QString BackupDir(const QString &name)
    {
        const QString dir = Config.Root() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(dir);
        return dir;
    }
};

} // namespace

TEST_F(ShutdownTest, CancelAtTheBackupQuestionKeepsTheProgramOpen)
{
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Enable"), true);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("AskFirst"), true);
    Boxes.Answer({mrCancel});
    EXPECT_FALSE(frmNewQSO->close());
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
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), StationCall);
    const QString dir = BackupDir(QStringLiteral("full"));
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullEnable"), true);
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath_win"), dir);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullLast"), true);
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullCompress"), false);
    EXPECT_TRUE(frmNewQSO->close());
    const QString expected = dir + QStringLiteral("OK1XYZ_P_") + dmData->GetLogName(1) + QStringLiteral("_backup.havrik");
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
}

TEST_F(ShutdownTest, MissingBackupFoldersAreReportedAndTheCloseGoesOn)
{
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("FullEnable"), true);
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath_win"), QString());
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("FullPath1_win"), QString());
    ConfigIni->WriteString(QStringLiteral("Backup"), QStringLiteral("Path_win"), QString());
    EXPECT_TRUE(frmNewQSO->close());
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Warning ..."));
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("The complete log backup was not saved, the folder does not exist:\r\n"
                                                "(no folder is set in Preferences)"));
}

TEST_F(ShutdownTest, ClosingStoresTheWindowKeysAndDropsTheRunningQsoValues)
{
    ConfigIni->WriteString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("14.025"));
    frmMain->show();
    EXPECT_TRUE(frmNewQSO->close());
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_TRUE(ConfigIni->ReadBool(QStringLiteral("Window"), QStringLiteral("QSOList"), false));
}

TEST_F(ShutdownTest, YesAtTheQuestionLeavesTheAdifBackupAndTheProgramStillCloses)
{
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
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".tar.gz"))) << files[0].toStdString();
    // The rest of the shutdown ran.
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("TMPQSO"), QStringLiteral("FREQ"), QStringLiteral("none")),
              QStringLiteral("none"));
}
