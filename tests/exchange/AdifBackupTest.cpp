// The exit backup through the export job on both engines: the archive or
// the ADIF file in the backup folders, what the backup holds, and what a
// copy that fails leaves behind.
#include "tests/exchange/AdifExportFixture.h"

#include "data/LogBackup.h"
#include "exchange/AdifBackupName.h"
#include "tests/support/RunTool.h"
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Adds to the export fixture the folder helpers a backup needs and keeps the replaceable rename
// function intact across tests. The tests judge a run by what lies in the backup folders and the
// temporary folder afterwards, and by the message boxes recorded.
class TAdifBackupTest : public TAdifExportTest
{
protected:
    // RenameOverFile outlives the fixture, so it is put back here too. A test that ends early
    // would otherwise leave its refusing replacement in force for the next one.
    void TearDown() override
    {
        RenameOverFile = OldRename;
        TAdifExportTest::TearDown();
    }
    // Returns the path without a trailing "/". A folder that already exists keeps its files, so a
    // test needing an empty one has to clear it itself.
    QString Folder(const QString &name)
    {
        const QString path = Home.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString Temporary() const { return Dm->HomeDir + QStringLiteral("tmp"); }
    // The job as the exit handling hands it over.
    void RunBackup(const QString &file, const QString &second = QString())
    {
        RunExport(file, 2, [&](TfrmExportProgress &job) {
            job.SecondBackupDir = second;
            job.IsBackup = true;
        });
    }
    // A file that can't be opened gives the same empty array as an empty file. Equal bytes
    // therefore don't prove that a file exists, which is why the tests also compare the folder
    // listings.
    QByteArray Bytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are listed as well, so a leftover with a leading dot would break an exact
    // comparison. The entries come sorted by name, and a missing folder gives an empty list.
    static QStringList Files(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    // Taken when the fixture is constructed, before a test body can replace the function.
    decltype(RenameOverFile) OldRename = RenameOverFile;
};

TEST_P(TAdifBackupTest, ArchiveOrFileArrivesInBothFoldersAndLeavesTheTemporaryFolderEmpty)
{
    AddQso({{"remarks", "first"}});
    const QString first = Folder(QStringLiteral("backup"));
    const QString second = Folder(QStringLiteral("second"));
    const QString file = AdifBackupFileName(first, QStringLiteral("Q2XY/MM"), 1, QDateTime::currentDateTime());
    // The same file name goes into both passes, so the ending, .tar.gz or .adi, has to follow from
    // the Compress setting during the run.
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        // Without this the archive of the first pass would still be listed in the second, where
        // exactly one file is expected.
        for (const QString &folder : {first, second})
            for (const QString &name : Files(folder))
                QFile::remove(folder + QLatin1Char('/') + name);
        ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Compress"), compress);

        RunBackup(file, second); // the second folder without its "/"

        EXPECT_EQ(Boxes->Calls().size(), 0u) << "a backup says nothing";
        EXPECT_FALSE(Window->isVisible());
        const QString name = compress ? QStringLiteral("Q2XY_MM_backup.tar.gz") : QStringLiteral("Q2XY_MM_backup.adi");
        // Stops the test here if the name differs, because the content checks below read this
        // file.
        ASSERT_EQ(Files(first), QStringList{name});
        EXPECT_EQ(Files(second), QStringList{name});
        const QString archive = first + QLatin1Char('/') + name;
        EXPECT_EQ(Bytes(archive), Bytes(second + QLatin1Char('/') + name));
        EXPECT_TRUE(Files(Temporary()).isEmpty()) << Files(Temporary()).join(u' ').toStdString();
        QByteArray adif = Bytes(archive);
        if (compress) {
            // An empty text means no problem was found. The member inside the archive carries the
            // plain .adi name, not the archive's.
            EXPECT_EQ(SingleMemberTarGzProblem(archive, QStringLiteral("Q2XY_MM_backup.adi")), "");
            adif = TarGzContent(archive);
        }
        EXPECT_TRUE(adif.startsWith("\r\nADIF export from HAVRIK")) << adif.left(60).toStdString();
        EXPECT_TRUE(adif.contains("<CALL:6>DL1ABC") && adif.endsWith("<EOR>\r\n")) << adif.toStdString();
    }
}

TEST_P(TAdifBackupTest, TheWholeLogNewestFirstWithEveryFieldButDistanceWhateverTheFilterAndColumns)
{
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Compress"), false);
    // The column choice is the reverse of what the backup must hold: Distance is switched on but
    // must be missing, Remarks and Name are switched off but must appear.
    SetColumns({{cAscTimeKey, true}, {"Distance", true}, {"Remarks", false}, {"Name", false}});
    AddQso({{"qsodate", "2025-01-01"}, {"callsign", "DL1AA"}, {"my_loc", "JO70FD"}, {"loc", "JN56MG"},
            {"remarks", "old"}, {"name", "Hans"}});
    AddQso({{"qsodate", "2025-01-02"}, {"callsign", "K1ZZ"}, {"dok", "B01"}});
    AddQso({{"qsodate", "2025-01-03"}, {"callsign", "OK1MM"}});
    FilterList(QStringLiteral("select * from view_havrik_main_by_callsign where callsign = 'K1ZZ'"));
    const QString folder = Folder(QStringLiteral("backup"));
    RunBackup(AdifBackupFileName(folder, QStringLiteral("XX9XX"), 1, QDateTime::currentDateTime()));
    Dm->IsFilter = false;

    const QString text = QString::fromUtf8(Bytes(folder + QStringLiteral("/XX9XX_backup.adi")));
    QStringList calls;
    // Collects the calls in file order. The contacts were added from 1 to 3 January, so newest
    // first means OK1MM, K1ZZ, DL1AA; a backup obeying the filter would give K1ZZ alone.
    for (auto it = QRegularExpression(QStringLiteral("<CALL:\\d+>(\\w+)")).globalMatch(text); it.hasNext();)
        calls << it.next().captured(1);
    EXPECT_EQ(calls, (QStringList{"OK1MM", "K1ZZ", "DL1AA"}));
    EXPECT_FALSE(text.contains(QStringLiteral("<DISTANCE")));
    // The number in each tag is the length of the value, such as 3 for "old". The locators are
    // entered as JN56MG and JO70FD but are expected with their last two letters in lower case.
    for (const char *field : {"<COMMENT:3>old", "<NAME:4>Hans", "<GRIDSQUARE:6>JN56mg", "<MY_GRIDSQUARE:6>JO70fd",
                              "<DARC_DOK:3>B01", "<APP_HAVRIK_DXCC:2>DL"})
        EXPECT_TRUE(text.contains(QLatin1String(field))) << field;
}

TEST_P(TAdifBackupTest, AFailedCopyIsReportedKeepsThePreviousBackupAndLeavesTheNewFileWaiting)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the file side is the same on both engines";
    AddQso();
    enum TFailure { RenameRefused, FolderRemoved, DiskFull };
    for (const TFailure failure : {RenameRefused, FolderRemoved, DiskFull}) {
        SCOPED_TRACE(failure);
        for (const bool compress : {true, false}) {
            SCOPED_TRACE(compress ? "compressed" : "plain");
            ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Compress"), compress);
            // Files left waiting by the previous pass would otherwise spoil the exact listing at
            // the end.
            QDir(Temporary()).removeRecursively();
            const QString folder = Home.filePath(QStringLiteral("failing"));
            const QString second = Folder(QStringLiteral("second"));
            QDir(folder).removeRecursively();
            QDir(second).removeRecursively();
            QDir().mkpath(second);
            std::unique_ptr<TSmallFileSystem> fs;
            // Mounted before the previous backup is written, so that this file lies on the small
            // file system and shares its space with the new copy.
            if (failure == DiskFull) {
                fs = std::make_unique<TSmallFileSystem>(folder, 64 * 1024);
                HAVRIK_REQUIRE_MOUNTED(*fs);
            }
            QDir().mkpath(folder);
            const QString name = compress ? QStringLiteral("XX9XX_backup.tar.gz") : QStringLiteral("XX9XX_backup.adi");
            const QByteArray previous = "the previous backup";
            // The file object closes at the end of this block, so the old content is written out
            // before the disk is filled or the backup starts.
            if (failure != FolderRemoved) {
                QFile old(folder + QLatin1Char('/') + name);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write(previous);
            }
            const QString file = AdifBackupFileName(folder, QStringLiteral("XX9XX"), 1, QDateTime::currentDateTime());
            // Refuses only targets below the failing folder. A rename to failing/XX9XX_backup.adi
            // returns false, while one into the second folder still reaches the real function.
            if (failure == RenameRefused)
                RenameOverFile = [folder, old = OldRename](const QString &from, const QString &to) {
                    return to.startsWith(folder) ? false : old(from, to);
                };
            if (failure == FolderRemoved)
                QDir(folder).removeRecursively(); // after the caller's check
            if (failure == DiskFull)
                fs->Fill();

            RunBackup(file, second);
            RenameOverFile = OldRename;
            if (fs)
                fs->Free();

            ASSERT_EQ(Boxes->Calls().size(), 1u);
            EXPECT_EQ(Boxes->Last().Caption, QStringLiteral("Error ..."));
            EXPECT_TRUE(Boxes->Last().Text.startsWith(QStringLiteral("The ADIF backup could not be written to ") +
                                                      folder + QStringLiteral("/\r\n")))
                << Boxes->Last().Text.toStdString();
            EXPECT_GT(Boxes->Last().Text.size(), (QStringLiteral("The ADIF backup could not be written to ") + folder +
                                                  QStringLiteral("/\r\n")).size())
                << "the error text follows";
            EXPECT_FALSE(Window->isVisible());
            if (failure == FolderRemoved) {
                // The job must not create the vanished folder again.
                EXPECT_FALSE(QDir(folder).exists());
            } else {
                EXPECT_EQ(Files(folder), QStringList{name}) << "no half-written file";
                EXPECT_EQ(Bytes(folder + QLatin1Char('/') + name), previous);
            }
            // The other folder still got its copy, and the new file waits.
            EXPECT_EQ(Files(second), QStringList{name});
            // With compression both the plain file and the archive made from it stay behind, in
            // the name order that Files returns.
            QStringList waiting{QStringLiteral("XX9XX_backup.adi")};
            if (compress)
                waiting.append(QStringLiteral("XX9XX_backup.tar.gz"));
            EXPECT_EQ(Files(Temporary()), waiting);
            EXPECT_EQ(Bytes(Temporary() + QLatin1Char('/') + name), Bytes(second + QLatin1Char('/') + name));
        }
    }
}

TEST_P(TAdifBackupTest, NoFolderIsRefusedAndTheTemporaryFolderAsBackupFolderKeepsItsFile)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the file side is the same on both engines";
    AddQso();
    ConfigIni->WriteBool(QStringLiteral("Backup"), QStringLiteral("Compress"), false);
    // A bare file name carries no folder, so the message has nothing between "to " and the line
    // break.
    RunBackup(QStringLiteral("XX9XX_backup.adi"));
    ASSERT_EQ(Boxes->Calls().size(), 1u);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("The ADIF backup could not be written to \r\nNo backup folder is set."));
    EXPECT_EQ(Files(Temporary()), QStringList{QStringLiteral("XX9XX_backup.adi")});

    // Removed so that the file found below can only come from the second run.
    QFile::remove(Temporary() + QStringLiteral("/XX9XX_backup.adi"));
    // Here the temporary file and the backup are the same path, so the tidying up after a
    // successful run must not delete it.
    RunBackup(AdifBackupFileName(Temporary(), QStringLiteral("XX9XX"), 1, QDateTime::currentDateTime()));
    EXPECT_TRUE(Boxes->Calls().empty());
    EXPECT_EQ(Files(Temporary()), QStringList{QStringLiteral("XX9XX_backup.adi")});
    EXPECT_TRUE(Bytes(Temporary() + QStringLiteral("/XX9XX_backup.adi")).endsWith("<EOR>\r\n"));
}

// TEST_P bodies run only for the parameters instantiated here.
HAVRIK_DATA_MODULE_ENGINES(TAdifBackupTest);

} // namespace
