// Closing the main window: exit backups, the "stop" script, storing the
// window and the log's settings.
#include "logging/frmNewQSO.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/LogBackup.h"
#include "exchange/AdifBackupName.h"
#include "data/frmBackupProgress.h"
#include "data/dmData.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

QString StationCallForFiles()
{
    return ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())
        .replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

void TfrmNewQSO::closeEvent(QCloseEvent *event)
{
    bool close = true;
    RunGuarded(this, [&] { close = FormClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

bool TfrmNewQSO::FormClose()
{
    if (!ConfigIni || dmData->LogDatabase.isEmpty())
        return true; // no log was opened: nothing to store
    TFullBackupSettings full;
    dmData->GetFullBackupSettings(full);
    if (ConfigIni->ReadBool(QStringLiteral("Backup"), QStringLiteral("Enable"), false) || full.FullEnable) {
        if (ConfigIni->ReadBool(QStringLiteral("Backup"), QStringLiteral("AskFirst"), false)) {
            const TModalResult answer =
                MessageDlg(QStringLiteral("Exit & backup"),
                           QStringLiteral("Do you want to backup your data?") + QStringLiteral("\r\r")
                               + QStringLiteral("(\"Cancel\" = Do not exit havrik)"),
                           mtConfirmation, mbYesNoCancel, this);
            if (answer == mrCancel)
                return false;
            if (answer == mrYes)
                RunExitBackup();
        } else {
            RunExitBackup();
        }
    }
    const QString stopScript = dmUtils->ScriptFileName(dmData->HomeDir + QStringLiteral("stop"));
    if (QFileInfo::exists(stopScript)) {
        RunUserScript(QStringLiteral("stop"));
        // Give the script its start before the log closes.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000)
            QThread::msleep(20);
    }
    if (RemoteModeActive)
        DisableRemoteMode();
    // From here on the settings are only collected in memory, so a file
    // that cannot be written holds up nothing on the way out: the log gets
    // them all, and the data module writes the files at its end and says
    // what it could not.
    ConfigIni->SetCacheUpdates(true);
    CloseToolWindows();
    try {
        SaveWindowSettings();
    } catch (const EIniFileError &) {
    }
    try {
        dmData->CloseLogDatasets();
    } catch (const EIniFileError &) {
    }
    return true;
}

void TfrmNewQSO::RunExitBackup()
{
    if (ConfigIni->ReadBool(QStringLiteral("Backup"), QStringLiteral("Enable"), false))
        BackupToAdif();
    TFullBackupSettings full;
    dmData->GetFullBackupSettings(full);
    if (full.FullEnable)
        BackupCompleteLog();
}

void TfrmNewQSO::BackupToAdif()
{
    // No export code yet: tell, so that no one takes the exit for a backup.
    if (!ExportAdifBackup) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("The ADIF backup at exit is not available yet."),
                   mtInformation, mbOK, this);
        return;
    }
    const QString folder = ConfigIni->ReadString(QStringLiteral("Backup"), TdmUtils::PlatformKey(QStringLiteral("Path")),
                                                 dmData->HomeDir + QStringLiteral("database/"));
    const QString second =
        ConfigIni->ReadString(QStringLiteral("Backup"), TdmUtils::PlatformKey(QStringLiteral("Path1")), QString());
    if (!QDir(folder).exists() || (!second.isEmpty() && !QDir(second).exists()))
        return;
    const QString file =
        AdifBackupFileName(folder, ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()),
                           ConfigIni->ReadInteger(QStringLiteral("Backup"), QStringLiteral("BackupType"), 0),
                           QDateTime::currentDateTime());
    // The ADIF export window does the export, packing and second copy.
    ExportAdifBackup(this, file, second);
}

void TfrmNewQSO::BackupCompleteLog()
{
    TFullBackupSettings full;
    QString name;
    try {
        dmData->GetFullBackupSettings(full);
        dmData->SaveConfigToDatabase();
        const QString logName = dmData->GetLogName(dmData->GetCurrentLogNr());
        name = StationCallForFiles() + QLatin1Char('_') + logName
               + (full.FullLast ? QStringLiteral("_backup") : QLatin1Char('_') + Stamp()) + QStringLiteral(".havrik");
        if (full.FullCompress)
            name += QStringLiteral(".gz");
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error ..."),
                   QStringLiteral("The complete log backup failed:") + QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
                   mtError, mbOK, this);
        return;
    }
    QStringList targets;
    QString missing;
    for (const QString &folder : {full.FullPath, full.FullPath1}) {
        if (folder.isEmpty())
            continue;
        if (QDir(folder).exists())
            targets << WithSeparator(folder) + name;
        else
            missing += QStringLiteral("\r\n") + folder;
    }
    if (targets.isEmpty() && missing.isEmpty())
        missing = QStringLiteral("\r\n") + QStringLiteral("(no folder is set in Preferences)");
    if (!targets.isEmpty())
        RunCompleteLogBackup(dmData->GetCurrentLogNr(), targets.value(0), targets.value(1), full.FullCompress);
    if (!missing.isEmpty())
        MessageDlg(QStringLiteral("Warning ..."),
                   QStringLiteral("The complete log backup was not saved, the folder does not exist:") + missing,
                   mtWarning, mbOK, this);
}
