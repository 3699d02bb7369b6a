#pragma once
// Restores a complete log backup into a new log beside the existing ones:
// the chosen file is checked into a work file first, then restored under
// the name given. No existing log is changed.
#include "data/LogRestore.h"
#include "data/WorkDialog.h"

#include <functional>
#include <memory>

namespace Ui {
class TfrmRestoreLog;
}

class TfrmRestoreLog : public TWorkDialog
{
    Q_OBJECT
public:
    explicit TfrmRestoreLog(QWidget *owner = nullptr);
    ~TfrmRestoreLog() override;

    // Stands in for the open dialog (tests): the chosen file or empty for
    // cancel. Empty hook: the real QFileDialog.
    static inline std::function<QString(const QString &title, const QString &filter, const QString &folder)> AskFileName;

    void FormShow() override;
    void btnBrowseClick();
    void btnRestoreClick();
    void CheckBackupFile(const QString &file);
    // The reason the new name can not be used; empty when it can.
    QString ValidateNewLogName() const;
    void ShowRestoreProgress(const QString &table, qint64 rows);

    QString WorkFile;
    TBackupInfo Info;
    qint64 LastProgressTick = 0;
    qint64 RowsDone = 0;
    QString CurrentTable;
    qint64 CurrentTableRows = 0;

private:
    std::unique_ptr<Ui::TfrmRestoreLog> ui;
};

// The restore window, modal.
void RunRestoreLogWindow(QWidget *owner);
