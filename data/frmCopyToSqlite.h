#pragma once
// Copies MySQL/MariaDB logs into new SQLite log files in the log folder,
// with a report per log; can make the program use SQLite from the next
// start. The MySQL logs are only read.
#include "data/TableCopy.h"
#include "data/WorkDialog.h"

#include <QVector>
#include <memory>

namespace Ui {
class TfrmCopyToSqlite;
}
class TinternalConnection;

class TfrmCopyToSqlite : public TWorkDialog
{
    Q_OBJECT
public:
    explicit TfrmCopyToSqlite(QWidget *owner = nullptr);
    ~TfrmCopyToSqlite() override;

    void FormShow() override;
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnCopyClick();
    void AddReport(const QString &line);
    // True only when the log was copied without problems; file: the new log
    // file, empty when none was made.
    bool CopyOneLog(int logNr, const QString &logName, QString &file);
    void ShowCopyProgress(const QString &table, qint64 rows);

    std::unique_ptr<TinternalConnection> MysqlConnection;
    QVector<qint32> LogNrs;
    QStringList LogNames;
    qint64 LastProgressTick = 0;

private:
    void SetControlsEnabled(bool enabled);
    void RemoveLastReportLine();

    std::unique_ptr<Ui::TfrmCopyToSqlite> ui;
};

// The copy window, modal.
void RunCopyToSqliteWindow(QWidget *owner);
