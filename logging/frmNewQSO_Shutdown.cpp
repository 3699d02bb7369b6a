// Closing the main window: exit backups, the "stop" script, storing the
// window and the log's settings.
#include "logging/frmNewQSO.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/LogBackup.h"
#include "exchange/AdifBackupName.h"
#include "data/frmBackupProgress.h"
#include "data/dmData.h"
#include "exchange/frmExportProgress.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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
    // Without an open log there is nothing to back up: the backup settings
    // live in the log.
    const bool logOpen = ConfigIni && !dmData->LogDatabase.isEmpty();
    if (logOpen) {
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
    }
    // The script is started detached; starting returns once the process
    // runs, so the log is not closed under it and no fixed pause holds up
    // the window's timers.
    // A script that cannot start is reported and the close goes on.
    RunGuarded(this, [this] { RunUserScript(QStringLiteral("stop")); });
    if (RemoteModeActive)
        DisableRemoteMode();
    if (!logOpen) {
        CloseToolWindows(); // the spot snapshot and the timers only
        FreeCWKeyer();
        return true;
    }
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
    const QString folder = ConfigIni->ReadString(QStringLiteral("Backup"), TdmUtils::PlatformKey(QStringLiteral("Path")),
                                                 dmData->HomeDir + QStringLiteral("database/"));
    const QString second =
        ConfigIni->ReadString(QStringLiteral("Backup"), TdmUtils::PlatformKey(QStringLiteral("Path1")), QString());
    // No backup into a folder that is not there, but said so: a silent
    // nothing would be taken for a backup.
    QString missing;
    if (folder.isEmpty() || !QDir(folder).exists())
        missing += QStringLiteral("\r\n") + folder;
    if (!second.isEmpty() && !QDir(second).exists())
        missing += QStringLiteral("\r\n") + second;
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Warning ..."),
                   QStringLiteral("The ADIF backup was not saved, the folder does not exist:") + missing, mtWarning,
                   mbOK, this);
        return;
    }
    TfrmExportProgress window(this);
    window.IsBackup = true;
    window.SecondBackupDir = second;
    window.FileName =
        AdifBackupFileName(folder, ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()),
                           ConfigIni->ReadInteger(QStringLiteral("Backup"), QStringLiteral("BackupType"), 0),
                           QDateTime::currentDateTime());
    window.ExportType = 2;
    // The window does the export, the packing and the second copy.
    if (ShowExportWindow)
        ShowExportWindow(window);
    else
        window.exec();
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
