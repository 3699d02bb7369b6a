#pragma once
// Copies MySQL/MariaDB logs into new SQLite log files in the log folder,
// with a report per log; can make the program use SQLite from the next
// start. The MySQL logs are only read.
#include "data/TableCopy.h"

#include <QDialog>
#include <QVector>
#include <memory>

namespace Ui {
class TfrmCopyToSqlite;
}
class TinternalConnection;

class TfrmCopyToSqlite : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCopyToSqlite(QWidget *owner = nullptr);
    ~TfrmCopyToSqlite() override;

    void FormShow();
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnCopyClick();
    void AddReport(const QString &line);
    // True only when the log was copied without problems; file: the new log
    // file, empty when none was made.
    bool CopyOneLog(int logNr, const QString &logName, QString &file);
    void ShowCopyProgress(const QString &table, qint64 rows);

    std::unique_ptr<TinternalConnection> MysqlConnection;
    bool Busy = false;
    QVector<qint32> LogNrs;
    QStringList LogNames;
    qint64 LastProgressTick = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void SetControlsEnabled(bool enabled);
    void RemoveLastReportLine();

    std::unique_ptr<Ui::TfrmCopyToSqlite> ui;
    bool FShown = false;
};

// The copy window, modal.
void RunCopyToSqliteWindow(QWidget *owner);
