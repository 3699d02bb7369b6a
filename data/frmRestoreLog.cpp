/*
 * Turns a chosen backup into a work file, reads its details and restores it as a new log under a
 * name the user can edit. CheckBackupFile fills WorkFile and Info and enables the restore button
 * only when its checks passed; btnRestoreClick relies on both. FormShow has to run first because
 * it sets the work file's path. Progress comes back through a callback that processes events, so
 * the controls are disabled while a restore runs.
 */
#include "data/frmRestoreLog.h"

#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/LogCatalogue.h"
#include "data/LogSchema.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmRestoreLog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>

TfrmRestoreLog::TfrmRestoreLog(QWidget *owner) : TWorkDialog(owner), ui(std::make_unique<Ui::TfrmRestoreLog>())
{
    ui->setupUi(this);
    // The handler pointer is captured by value, because guard's parameter no longer exists when
    // the button is clicked.
    auto guard = [this](void (TfrmRestoreLog::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnBrowse, &QPushButton::clicked, this, guard(&TfrmRestoreLog::btnBrowseClick));
    connect(ui->btnRestore, &QPushButton::clicked, this, guard(&TfrmRestoreLog::btnRestoreClick));
    connect(ui->btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

TfrmRestoreLog::~TfrmRestoreLog()
{
    // The path is empty until FormShow has run, so a window that was never shown deletes nothing.
    if (!WorkFile.isEmpty())
        DeleteSqliteLogFiles(WorkFile);
}

void TfrmRestoreLog::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    // The home folder, not the private server's data folder, where a
    // sub-folder would count as a database.
    const QString tmp = dmData->HomeDir + QStringLiteral("tmp");
    QDir().mkpath(tmp);
    WorkFile = tmp + QStringLiteral("/restore.havrik");
    ui->btnRestore->setEnabled(false);
}

void TfrmRestoreLog::btnBrowseClick()
{
    const QString title = QStringLiteral("Choose a log backup");
    const QString filter = QStringLiteral("HAVRIK log backup (*.havrik *.havrik.gz);;All files (*)");
    const QString file = AskFileName ? AskFileName(title, filter, dmData->HomeDir)
                                     : QFileDialog::getOpenFileName(this, title, dmData->HomeDir, filter);
    if (!file.isEmpty())
        CheckBackupFile(file);
}

// Wipes the result of the previous choice first, so a file that fails the check never stands
// beside an old log name or an enabled restore button. A failure ends here and is shown in the
// report field.
void TfrmRestoreLog::CheckBackupFile(const QString &file)
{
    ui->btnRestore->setEnabled(false);
    ui->edtFile->setText(file);
    ui->edtLogName->clear();
    ui->lblInfo->setText(QStringLiteral("Checking the backup ..."));
    ui->mmoReport->clear();
    ui->pbProgress->setValue(0);
    // Lets the cleared fields and the message appear before the check occupies this thread. The
    // restore button is already off, so a click handled here can not start a restore.
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The two calls below read the work file, not the chosen file, so it has to be prepared
        // first. If one of the three throws, the restore button stays disabled.
        PrepareBackupWorkFile(file, WorkFile);
        ReadSqliteBackupInfo(Info, WorkFile);
        CheckSqliteBackupVersion(WorkFile, cDB_MAIN_VER, CommonSchemaVersion);
        QString text = QStringLiteral("Log \"%1\", %2 QSOs").arg(Info.LogName).arg(Info.QsoCount);
        if (!Info.LastQsoDate.isEmpty())
            text += QStringLiteral(", the last one on ") + Info.LastQsoDate;
        ui->lblInfo->setText(text);
        // Only a suggestion: the user can change it, so btnRestoreClick validates the name again.
        ui->edtLogName->setText(dmData->GetUniqueLogName(Info.LogName));
        ui->btnRestore->setEnabled(true);
    } catch (const std::exception &e) {
        ui->lblInfo->setText(QStringLiteral("This file can not be restored."));
        ui->mmoReport->appendPlainText(QString::fromUtf8(e.what()));
    }
    // Qt stacks override cursors, so each one set needs one restore; this line is reached after
    // success and after a caught failure.
    QApplication::restoreOverrideCursor();
}

QString TfrmRestoreLog::ValidateNewLogName() const
{
    const QString name = ui->edtLogName->text();
    // Trimming serves this test only; the name is otherwise used as typed.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Please enter the name of the new log.");
    if (DatabaseBackend == cBackendSqlite) {
        const QString reason = CheckLogName(name);
        if (!reason.isEmpty())
            return reason;
        if (QFile::exists(SqliteLogFilePath(dmData->GetSqliteLogDir(), name)))
            return QStringLiteral("A log named ") + name + QStringLiteral(" already exists!");
        return QString();
    }
    // 50 characters pass, 51 do not. On a server an existing name is not refused here.
    if (name.size() > 50)
        return QStringLiteral("The log name is longer than 50 characters.");
    return QString();
}

// rows is the running count within one table, so the rows of finished tables are kept in RowsDone.
// Example: with 1000 rows in total, a first table that ended at 300 and a second now at 200, the
// bar shows (200 + 300) * 100 / 1000 = 50.
void TfrmRestoreLog::ShowRestoreProgress(const QString &table, qint64 rows)
{
    if (table != CurrentTable) {
        RowsDone += CurrentTableRows;
        CurrentTable = table;
    }
    CurrentTableRows = rows;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Limits drawing and event processing to about ten times a second. The counts above are
    // updated on every call, so a skipped one loses no rows; a tick of 0 lets the very first call
    // through.
    if (LastProgressTick != 0 && now - LastProgressTick < 100)
        return;
    LastProgressTick = now;
    // A total of 0 would divide by zero, so the bar then stays as it is. The minimum holds it at
    // 100 when more rows arrive than Info announced.
    if (Info.TotalRows > 0)
        ui->pbProgress->setValue(static_cast<int>(std::min<qint64>(100, (rows + RowsDone) * 100 / Info.TotalRows)));
    QCoreApplication::processEvents();
}

void TfrmRestoreLog::btnRestoreClick()
{
    if (Busy || !ui->btnRestore->isEnabled())
        return;
    const QString problem = ValidateNewLogName();
    if (!problem.isEmpty()) {
        MessageDlg(QStringLiteral("Info ..."), problem, mtInformation, mbOK, this);
        ui->edtLogName->setFocus();
        return;
    }
    const QString name = ui->edtLogName->text();
    // A retry after a failure would otherwise start with the rows of the failed attempt in its
    // sum.
    RowsDone = 0;
    CurrentTableRows = 0;
    CurrentTable.clear();
    ui->mmoReport->appendPlainText(QStringLiteral("Restoring ") + name + QStringLiteral(" ..."));
    // Set before the restore starts, because its progress callback processes events and could
    // otherwise let a second click through.
    Busy = true;
    for (QWidget *w : {static_cast<QWidget *>(ui->btnRestore), static_cast<QWidget *>(ui->btnBrowse),
                       static_cast<QWidget *>(ui->btnClose), static_cast<QWidget *>(ui->edtLogName)})
        w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const int nr = dmData->RestoreLog(WorkFile, name, Info.HasTriggers,
                                          [this](const QString &table, qint64 rows) { ShowRestoreProgress(table, rows); });
        ui->pbProgress->setValue(100);
        ui->mmoReport->appendPlainText(QStringLiteral("Done: log %1 %2, %3 QSOs.").arg(nr).arg(name).arg(Info.QsoCount));
        ui->mmoReport->appendPlainText(QStringLiteral("Close this window and open it from the list of logs."));
    } catch (const std::exception &e) {
        ui->pbProgress->setValue(0);
        ui->mmoReport->appendPlainText(QStringLiteral("FAILED: ") + QString::fromUtf8(e.what()));
        ui->mmoReport->appendPlainText(QStringLiteral("The other logs were not changed."));
        // Only a failure enables the button again, for another try. After success it stays off
        // until a file has passed the check again, which is why the list below leaves it out.
        ui->btnRestore->setEnabled(true);
    }
    QApplication::restoreOverrideCursor();
    Busy = false;
    for (QWidget *w : {static_cast<QWidget *>(ui->btnBrowse), static_cast<QWidget *>(ui->btnClose),
                       static_cast<QWidget *>(ui->edtLogName)})
        w->setEnabled(true);
}

void RunRestoreLogWindow(QWidget *owner)
{
    // The window lives until exec returns; its destructor then deletes the work file.
    TfrmRestoreLog window(owner);
    window.exec();
}
