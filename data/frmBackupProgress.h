#pragma once
// The modal window of one complete log backup: it starts the job once its
// modal loop runs, keeps itself painted from the job's progress and cannot
// be closed until the job has ended.
#include "data/TableCopy.h"

#include <QDialog>
#include <memory>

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
    std::unique_ptr<Ui::TfrmBackupProgress> ui;
    bool FStarted = false;
};

// Writes the backup of log logNr to target (and a byte copy to
// secondTarget when set) inside the modal window and reports the outcome
// in a box; true when the backup was written without error.
bool RunCompleteLogBackup(int logNr, const QString &target, const QString &secondTarget, bool compress);
