// The exit backup's own steps around the ADIF job: the file is written in
// the temporary folder, packed when [Backup] Compress is on, and copied
// into the backup folders. Each copy takes the place of the old backup only
// when complete, so a failed one leaves the previous backup whole and the
// new file waiting in the temporary folder, and it is reported.
#include "exchange/frmExportProgress.h"

#include "core/MyIni.h"
#include "core/TarGzArchive.h"
#include "data/LogBackup.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder
                                                                                    : folder + QLatin1Char('/');
}
} // namespace

void TfrmExportProgress::MoveBackupToTemporaryFolder()
{
    const QString temporary = dmData->HomeDir + QStringLiteral("tmp");
    // A folder that cannot be made shows as a file that cannot be created.
    QDir().mkpath(temporary);
    const qsizetype slash = qMax(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    BackupDir = FileName.left(slash + 1);
    FileName = temporary + QLatin1Char('/') + FileName.mid(slash + 1);
}

void TfrmExportProgress::ReportBackupFailure(const QString &folder, const QString &error)
{
    MessageDlg(QLatin1String(cExceptionCaption),
               QStringLiteral("The ADIF backup could not be written to ") + folder + QStringLiteral("\r\n") + error,
               mtError, mbOK, this);
}

bool TfrmExportProgress::CopyBackupInto(const QString &file, const QString &folder)
{
    try {
        // An empty folder would put the backup wherever the program was started.
        if (folder.isEmpty())
            throw EHavrikError(QStringLiteral("No backup folder is set."));
        const QString target = WithSlash(folder) + QFileInfo(file).fileName();
        // The temporary folder chosen as a backup folder: the file is there.
        if (QFileInfo(target).canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
            KeepTemporaryFiles = true;
            return true;
        }
        CopySqliteLogFile(file, target);
        return true;
    } catch (const std::exception &e) {
        ReportBackupFailure(folder, ExceptionMessage(e));
        return false;
    }
}

void TfrmExportProgress::FinishBackup(bool succeeded)
{
    const QFileInfo written(FileName);
    const QString temporary = written.absolutePath() + QLatin1Char('/');
    const QString adif = temporary + written.fileName();
    FileName = written.fileName();
    if (!succeeded) {
        QFile::remove(adif);
        return;
    }
    QString copy = adif;
    const bool compress = ConfigIni->ReadBool(QStringLiteral("Backup"), QStringLiteral("Compress"), true);
    if (compress) {
        copy = temporary + written.completeBaseName() + QStringLiteral(".tar.gz");
        try {
            PackFileTarGz(copy, adif);
        } catch (const std::exception &e) {
            ReportBackupFailure(BackupDir, ExceptionMessage(e));
            return;
        }
    }
    KeepTemporaryFiles = false;
    bool copied = CopyBackupInto(copy, BackupDir);
    if (!SecondBackupDir.isEmpty())
        copied = CopyBackupInto(copy, SecondBackupDir) && copied;
    // Whatever did not arrive everywhere stays here for the user.
    if (!copied || KeepTemporaryFiles)
        return;
    if (compress)
        QFile::remove(copy);
    QFile::remove(adif);
}
