#include "data/frmBackupProgress.h"

#include "data/LogBackup.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmBackupProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>

TfrmBackupProgress::TfrmBackupProgress(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmBackupProgress>())
{
    ui->setupUi(this);
}

// Queued calls to a destroyed window are dropped by Qt itself.
TfrmBackupProgress::~TfrmBackupProgress() = default;

void TfrmBackupProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    QMetaObject::invokeMethod(this, [this] { RunBackupJob(); }, Qt::QueuedConnection);
}

void TfrmBackupProgress::closeEvent(QCloseEvent *event)
{
    if (Busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmBackupProgress::reject()
{
    if (!Busy)
        QDialog::reject();
}

void TfrmBackupProgress::ShowProgress(const QString &table, qint64 rows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (LastProgressTick != 0 && now - LastProgressTick <= 99)
        return;
    LastProgressTick = now;
    ui->lblInfo->setText(QStringLiteral("Saving a complete copy of the log ... %1: %2").arg(table).arg(rows));
    QCoreApplication::processEvents();
}

void TfrmBackupProgress::RunBackupJob()
{
    QCoreApplication::processEvents();
    try {
        if (!dmData)
            throw EHavrikError(QStringLiteral("The data module is not running"));
        QString report;
        dmData->WriteCompleteLogBackup(report, LogNr, TargetFile, Compress,
                                       [this](const QString &table, qint64 rows) { ShowProgress(table, rows); });
        LeftOutColumns = report;
        if (!SecondTargetFile.isEmpty()) {
            RemoveBackupLeftovers(SecondTargetFile);
            CopySqliteLogFile(TargetFile, SecondTargetFile);
        }
    } catch (const std::exception &e) {
        ErrorText = QString::fromUtf8(e.what());
        if (ErrorText.isEmpty())
            ErrorText = QStringLiteral("Unknown error");
    } catch (...) {
        ErrorText = QStringLiteral("Unknown error");
    }
    Busy = false;
    done(QDialog::Accepted);
}

bool RunCompleteLogBackup(int logNr, const QString &target, const QString &secondTarget, bool compress)
{
    TfrmBackupProgress window;
    window.LogNr = logNr;
    window.TargetFile = target;
    window.SecondTargetFile = secondTarget;
    window.Compress = compress;
    window.Busy = true;
    window.exec();
    if (!window.ErrorText.isEmpty())
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("The complete log backup failed:\r\n") + window.ErrorText,
                   mtError, mbOK);
    if (!window.LeftOutColumns.isEmpty())
        MessageDlg(QStringLiteral("Warning ..."),
                   QStringLiteral("The log was backed up without these columns, they are not part of HAVRIK:\r\n")
                       + window.LeftOutColumns,
                   mtWarning, mbOK);
    return window.ErrorText.isEmpty();
}
