#pragma once
// The modal window of one complete log backup: it starts the job once its
// modal loop runs, keeps itself painted from the job's progress and cannot
// be closed until the job has ended. A SQLite log is backed up on a worker
// thread while the window's own loop paints; a MySQL log on the GUI
// thread, painted from the copy's progress.
#include "data/TableCopy.h"

#include <QDialog>
#include <memory>
#include <thread>

namespace Ui {
class TfrmBackupProgress;
}

class TfrmBackupProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBackupProgress(QWidget *owner = nullptr);
    ~TfrmBackupProgress() override;

    void RunBackupJob();
    void ShowProgress(const QString &table, qint64 rows);
    // A step of a SQLite backup ("copy", "compress") with its percentage.
    void ShowStepProgress(const QString &step, int percent);

    int LogNr = 0;
    QString TargetFile;
    QString SecondTargetFile;
    bool Compress = false;
    bool Busy = false;
    QString ErrorText;
    QString LeftOutColumns;
    qint64 LastProgressTick = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void RunSqliteBackupJob(const QString &logFile);
    void FinishBackupJob();

    std::unique_ptr<Ui::TfrmBackupProgress> ui;
    bool FStarted = false;
    std::thread FWorker;
};

// Writes the backup of log logNr to target (and a byte copy to
// secondTarget when set) inside the modal window and reports the outcome
// in a box; true when the backup was written without error.
bool RunCompleteLogBackup(int logNr, const QString &target, const QString &secondTarget, bool compress);
