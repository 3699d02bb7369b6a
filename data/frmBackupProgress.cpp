/*
 * Runs one complete log backup behind a modal window and reports the result. RunCompleteLogBackup
 * fills the window's fields and enters exec; the first show event queues RunBackupJob, which
 * either copies on the GUI thread or hands a SQLite log to a worker. Both ways leave any failure
 * in ErrorText and end in FinishBackupJob, which releases the window so that the fields can be
 * read.
 */
#include "data/frmBackupProgress.h"

#include "data/DatabaseBackend.h"
#include "data/LogBackup.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmBackupProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

TfrmBackupProgress::TfrmBackupProgress(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmBackupProgress>())
{
    ui->setupUi(this);
}

// Queued calls to a destroyed window are dropped by Qt itself; the worker
// has ended before the window closes.
TfrmBackupProgress::~TfrmBackupProgress()
{
    // Destroying a std::thread that is still joinable ends the program, so it is joined here if
    // the final queued call did not do so.
    if (FWorker.joinable())
        FWorker.join();
}

void TfrmBackupProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, but the job must start once only. It is queued so that
    // it begins from the event loop and not inside the show event.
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
    // Escape arrives here without a close event, so this needs the same guard as closeEvent.
    if (!Busy)
        QDialog::reject();
}

void TfrmBackupProgress::ShowProgress(const QString &table, qint64 rows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Updates at least 100 ms apart are shown: after one at 1000, a call at 1099 is dropped and
    // one at 1100 passes. The first always passes, as the tick is still 0.
    if (LastProgressTick != 0 && now - LastProgressTick <= 99)
        return;
    LastProgressTick = now;
    ui->lblInfo->setText(QStringLiteral("Saving a complete copy of the log ... %1: %2").arg(table).arg(rows));
    QCoreApplication::processEvents();
}

void TfrmBackupProgress::ShowStepProgress(const QString &step, int percent)
{
    const QString text = step == QLatin1String("compress") ? QStringLiteral("compressing") : QStringLiteral("copying the log");
    ui->lblInfo->setText(QStringLiteral("Saving a complete copy of the log ... %1").arg(text));
    ui->pbProgress->setRange(0, 100);
    ui->pbProgress->setValue(qBound(0, percent, 100));
}

namespace {
QString MessageOf(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr. It must not be null, so callers
        // check that first or pass the current exception.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("Unknown error") : text;
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}
} // namespace

void TfrmBackupProgress::RunBackupJob()
{
    QCoreApplication::processEvents();
    try {
        if (!dmData)
            throw EHavrikError(QStringLiteral("The data module is not running"));
        if (DatabaseBackend == cBackendSqlite) {
            // Returns without FinishBackupJob, because the worker posts that call when it ends. If
            // starting fails, the catch below records the error and the window is finished here.
            RunSqliteBackupJob(dmData->SqliteLogFileToBackUp(LogNr));
            return;
        }
        QString report;
        dmData->WriteCompleteLogBackup(report, LogNr, TargetFile, Compress,
                                       [this](const QString &table, qint64 rows) { ShowProgress(table, rows); });
        LeftOutColumns = report;
        // The second file is made from the finished first one. If this step fails, the run counts
        // as failed although TargetFile is already written.
        if (!SecondTargetFile.isEmpty()) {
            RemoveBackupLeftovers(SecondTargetFile);
            CopySqliteLogFile(TargetFile, SecondTargetFile);
        }
    } catch (...) {
        ErrorText = MessageOf(std::current_exception());
    }
    FinishBackupJob();
}

// The copy and the compression take seconds on a big log: they run on a
// thread of their own, reading the log through a connection of their own,
// while this window's loop keeps painting; the window stays Busy and
// modal, so nothing else starts meanwhile.
void TfrmBackupProgress::RunSqliteBackupJob(const QString &logFile)
{
    const QPointer<TfrmBackupProgress> self(this);
    auto post = [self](std::function<void()> work) {
        QMetaObject::invokeMethod(self.data(), [self, work] {
            if (self)
                work();
        }, Qt::QueuedConnection);
    };
    FWorker = std::thread([this, logFile, post] {
        // An exception leaving a thread function would end the program, so it is carried to the
        // GUI thread as a pointer.
        std::exception_ptr error;
        try {
            BackupSqliteLog(logFile, TargetFile, Compress, [post, this](const QString &step, int percent) {
                post([this, step, percent] { ShowStepProgress(step, percent); });
            });
            if (!SecondTargetFile.isEmpty()) {
                RemoveBackupLeftovers(SecondTargetFile);
                CopySqliteLogFile(TargetFile, SecondTargetFile);
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Queued after all progress calls, so it runs last. The worker has nothing left to do,
        // which keeps the join short, and ErrorText is set on the GUI thread.
        post([this, error] {
            if (FWorker.joinable())
                FWorker.join();
            if (error)
                ErrorText = MessageOf(error);
            FinishBackupJob();
        });
    });
}

void TfrmBackupProgress::FinishBackupJob()
{
    // Cleared first, since the window refuses to close while Busy. The result is Accepted even
    // after a failure; only ErrorText tells the outcome.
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
    // Set before exec, so the window cannot be closed between its appearance and the start of the
    // queued job.
    window.Busy = true;
    window.exec();
    if (!window.ErrorText.isEmpty())
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("The complete log backup failed:\r\n") + window.ErrorText,
                   mtError, mbOK);
    // Both boxes can appear in one run, when the columns were reported and the second copy then
    // failed. Left-out columns alone still count as success.
    if (!window.LeftOutColumns.isEmpty())
        MessageDlg(QStringLiteral("Warning ..."),
                   QStringLiteral("The log was backed up without these columns, they are not part of HAVRIK:\r\n")
                       + window.LeftOutColumns,
                   mtWarning, mbOK);
    return window.ErrorText.isEmpty();
}
