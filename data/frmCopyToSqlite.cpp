/*
 * Copies chosen MySQL logs into SQLite files, one file for each log, and can switch the login
 * settings to the first file made. FormShow opens the MySQL connection and fills the check list,
 * btnCopyClick walks the checked rows, and CopyOneLog checks, copies and verifies a single log
 * over that same connection. Progress and results go to the report box, whose last line is
 * rewritten while a table is being copied. The row number ties the check list to LogNrs and
 * LogNames, so the three have to keep the same order.
 */
#include "data/frmCopyToSqlite.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/HvkSqliteConnection.h"
#include "data/InternalConnection.h"
#include "data/LogCatalogue.h"
#include "data/LogCopy.h"
#include "data/LogSchema.h"
#include "data/QsoCount.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmCopyToSqlite.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QTextBlock>

namespace {
// Text that is not a number reads as 0, which the version check in CopyOneLog then treats like any
// other version.
int NumberOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}
} // namespace

TfrmCopyToSqlite::TfrmCopyToSqlite(QWidget *owner) : TWorkDialog(owner), ui(std::make_unique<Ui::TfrmCopyToSqlite>())
{
    ui->setupUi(this);
    // Wraps a member handler into a slot that runs it through RunGuarded. The handler is captured
    // by value, because the slot lives on after this constructor has returned.
    auto guard = [this](void (TfrmCopyToSqlite::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnSelectAll, &QPushButton::clicked, this, guard(&TfrmCopyToSqlite::btnSelectAllClick));
    connect(ui->btnUnselectAll, &QPushButton::clicked, this, guard(&TfrmCopyToSqlite::btnUnselectAllClick));
    connect(ui->btnCopy, &QPushButton::clicked, this, guard(&TfrmCopyToSqlite::btnCopyClick));
    connect(ui->btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

TfrmCopyToSqlite::~TfrmCopyToSqlite()
{
    // Released explicitly, so the connection is gone before the remaining members are destroyed.
    MysqlConnection.reset();
}

void TfrmCopyToSqlite::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    ui->lblInfo->setText(QStringLiteral("The checked logs are copied into SQLite log files in\r\n") + dmData->GetSqliteLogDir()
                         + QStringLiteral("\r\n") + QStringLiteral("The MySQL logs stay as they are."));
    ui->clbLogs->clear();
    LogNrs.clear();
    LogNames.clear();
    try {
        MysqlConnection = CreateInternalConnection();
        TSQLQuery *q = MysqlConnection->Query.get();
        q->SetParseSQL(false);
        q->SetSQL(QStringLiteral("SELECT log_nr, log_name FROM havrik_common.log_list ORDER BY log_nr"));
        q->Open();
        for (; !q->Eof(); q->Next()) {
            const int nr = q->Fields(0)->AsInteger();
            const QString name = q->Fields(1)->AsString();
            // Item, number and name are added together, which gives them the same index; sorting
            // the list widget would break that link.
            auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(nr).arg(name), ui->clbLogs);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            LogNrs << nr;
            LogNames << name;
        }
        q->Close();
        // Nothing was written, so the transaction is simply rolled back. The connection stays open
        // for CopyOneLog.
        MysqlConnection->Transaction->Rollback();
    } catch (const std::exception &e) {
        AddReport(QStringLiteral("Can not read the list of logs: ") + QString::fromUtf8(e.what()));
        // Without the list there is nothing to copy; the window stays open so that the reason can
        // be read.
        ui->btnCopy->setEnabled(false);
    }
}

void TfrmCopyToSqlite::btnSelectAllClick()
{
    for (int i = 0; i < ui->clbLogs->count(); ++i)
        ui->clbLogs->item(i)->setCheckState(Qt::Checked);
}

void TfrmCopyToSqlite::btnUnselectAllClick()
{
    for (int i = 0; i < ui->clbLogs->count(); ++i)
        ui->clbLogs->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmCopyToSqlite::AddReport(const QString &line)
{
    ui->mmoReport->appendPlainText(line);
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("[CopyToSqlite] ") + line);
}

void TfrmCopyToSqlite::RemoveLastReportLine()
{
    // Selects the last line and then the line break before it, so "A", "B" becomes "A" with no
    // empty line left behind. CopyOneLog uses it to take away the progress line.
    QTextCursor c(ui->mmoReport->document());
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor); // the line break before it
    c.removeSelectedText();
}

void TfrmCopyToSqlite::ShowCopyProgress(const QString &table, qint64 rows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Lets an update through once 200 ms have passed since the last one shown, so a big table does
    // not spend its time on painting.
    if (LastProgressTick != 0 && now - LastProgressTick <= 199)
        return;
    LastProgressTick = now;
    QTextCursor c(ui->mmoReport->document());
    c.movePosition(QTextCursor::End);
    // The selected line is replaced by the inserted text, so "  havrik_main: 500" turns into "
    // havrik_main: 900" in place. CopyOneLog adds an empty line beforehand; without it the line
    // naming the target file would be overwritten.
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("  %1: %2").arg(table).arg(rows));
    QCoreApplication::processEvents();
}

void TfrmCopyToSqlite::SetControlsEnabled(bool enabled)
{
    // The option chkUseSqlite is not in this list and can still be changed during the copy; it is
    // read only after the last log.
    for (QWidget *w : {static_cast<QWidget *>(ui->btnCopy), static_cast<QWidget *>(ui->btnClose),
                       static_cast<QWidget *>(ui->clbLogs), static_cast<QWidget *>(ui->btnSelectAll),
                       static_cast<QWidget *>(ui->btnUnselectAll)})
        w->setEnabled(enabled);
}

void TfrmCopyToSqlite::btnCopyClick()
{
    // Events are processed while copying, so a second call could arrive before the first has
    // ended.
    if (Busy)
        return;
    ui->mmoReport->clear();
    Busy = true;
    SetControlsEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int copied = 0, others = 0;
    QString firstFile;
    try {
        for (int i = 0; i < ui->clbLogs->count() && i < LogNrs.size(); ++i) {
            if (ui->clbLogs->item(i)->checkState() != Qt::Checked)
                continue;
            QString file;
            if (CopyOneLog(LogNrs[i], LogNames[i], file))
                ++copied;
            else
                ++others;
            // A log copied with problems counts under others but still has a file, so it can
            // become the one HAVRIK opens next.
            if (firstFile.isEmpty() && !file.isEmpty())
                firstFile = file;
            QCoreApplication::processEvents();
        }
    } catch (...) {
        // Override cursors are stacked, so the one set above has to be taken off on this path too
        // before the error goes on.
        QApplication::restoreOverrideCursor();
        Busy = false;
        SetControlsEnabled(true);
        throw;
    }
    QApplication::restoreOverrideCursor();
    Busy = false;
    SetControlsEnabled(true);
    AddReport(QString());
    AddReport(QStringLiteral("Copied: %1, with problems or skipped: %2").arg(copied).arg(others));
    if (ui->chkUseSqlite->isChecked() && !firstFile.isEmpty()) {
        TIniFile login(HavrikHomeDir() + QStringLiteral("havrik_login.cfg"));
        // The automatic opening chosen for MySQL is carried over to the SQLite setting; without a
        // stored value it is off.
        const bool autoOpen = login.ReadBool(QStringLiteral("Login"), QStringLiteral("AutoOpen"), false);
        login.WriteString(QStringLiteral("Login"), QStringLiteral("Backend"), QStringLiteral("sqlite"));
        login.WriteString(QStringLiteral("Login"), QStringLiteral("SqliteFile"), firstFile);
        login.WriteBool(QStringLiteral("Login"), QStringLiteral("SqliteAutoOpen"), autoOpen);
        login.UpdateFile();
        AddReport(QStringLiteral("HAVRIK will use the SQLite logs from the next start."));
        MessageDlg(QStringLiteral("Info ..."),
                   QStringLiteral("HAVRIK will use the SQLite logs after you restart it.\r\nThe MySQL logs stay where they are."),
                   mtInformation, mbOK, this);
    }
}

// Has three outcomes: true with a file for a full copy, false with a file for a copy with
// problems, and false with an empty file when the log was skipped or failed.
bool TfrmCopyToSqlite::CopyOneLog(int logNr, const QString &logName, QString &file)
{
    file.clear();
    const QString database = dmData->GetLogDatabaseName(logNr);
    AddReport(QString());
    AddReport(QStringLiteral("Log %1 %2").arg(logNr).arg(logName));
    TSQLConnection *con = MysqlConnection->Connection.get();
    if (ReadFirstValue(con, QStringLiteral("SELECT count(*) FROM information_schema.schemata WHERE schema_name = ")
                                + QuoteSqlString(database))
        == QLatin1String("0")) {
        AddReport(QStringLiteral("  there is no database ") + database + QStringLiteral(", skipped"));
        return false;
    }
    const int logVersion = NumberOf(ReadFirstValue(con, QStringLiteral("SELECT nr FROM ") + database + QStringLiteral(".db_version")));
    const int commonVersion = NumberOf(ReadFirstValue(con, QStringLiteral("SELECT nr FROM havrik_common.db_version")));
    // Both versions have to be equal to the ones this program knows; a newer database is refused
    // just like an older one.
    if (logVersion != cDB_MAIN_VER || commonVersion != CommonSchemaVersion) {
        AddReport(QStringLiteral("  database version %1/%2, this HAVRIK needs %3/%4: open the log once in HAVRIK with "
                                 "MySQL to upgrade it, then copy it. Skipped.")
                      .arg(logVersion).arg(commonVersion).arg(cDB_MAIN_VER).arg(CommonSchemaVersion));
        return false;
    }
    const bool triggers = ReadFirstValue(con, MysqlOtherTriggerCountSql(database)) != QLatin1String("0");
    // Read before the copy starts and compared at the end with the count from the finished SQLite
    // file.
    const QString mysqlCount = ReadFirstValue(con, QStringLiteral("SELECT count(*) FROM ") + database + QStringLiteral(".havrik_main"));

    const QString folder = dmData->GetSqliteLogDir();
    QDir().mkpath(folder);
    const QString target = UniqueSqliteLogPath(folder, SanitizeLogName(logName));
    AddReport(QStringLiteral("  into ") + target);
    AddReport(QString());
    // Written under a name the log list ignores until the copy is whole.
    const QString part = target + QStringLiteral(".part");
    TTableCopyResults results;
    try {
        // Removes what an interrupted earlier run may have left under the same name, so the copy
        // starts from nothing.
        DeleteSqliteLogFiles(part);
        CopyMysqlLogToSqlite(results, con, QStringLiteral("havrik_common"), database, logNr, part, triggers,
                             [this](const QString &table, qint64 rows) { ShowCopyProgress(table, rows); });
        // SQLite keeps committed pages in the -wal file until they are moved into the main file.
        // Only the main file is renamed, so a -wal that still has content would mean lost rows.
        const QString wal = part + QStringLiteral("-wal");
        if (QFile::exists(wal) && QFileInfo(wal).size() > 0)
            throw EHavrikError(QStringLiteral("The copy was not written completely: ") + part);
        QFile::remove(wal);
        QFile::remove(part + QStringLiteral("-shm"));
        // QFile::rename does not overwrite, so a file that has meanwhile appeared under the target
        // name makes this fail and stays untouched.
        if (!QFile::rename(part, target))
            throw EHavrikError(QStringLiteral("Can not rename ") + part + QStringLiteral(" to ") + target);
    } catch (const std::exception &e) {
        // The partial file is deleted and the error reported, and false lets btnCopyClick go on
        // with the next log.
        DeleteSqliteLogFiles(part);
        RemoveLastReportLine();
        AddReport(QStringLiteral("  FAILED: ") + QString::fromUtf8(e.what()));
        return false;
    }
    file = target;
    RemoveLastReportLine();
    bool problems = false;
    for (const TTableCopyResult &r : results) {
        // Columns left out mean lost data and mark the copy as having problems. Zero dates are
        // only mentioned, because they are stored as empty on purpose.
        if (!r.SkippedColumns.isEmpty()) {
            AddReport(QStringLiteral("  %1: NOT COPIED, no such column in the SQLite log: %2").arg(r.Table, r.SkippedColumns));
            problems = true;
        }
        if (r.ZeroDates >= 1)
            AddReport(QStringLiteral("  %1: %2 zero dates (0000-00-00) stored as empty").arg(r.Table).arg(r.ZeroDates));
    }
    QString sqliteCount;
    {
        // The count comes from the renamed file through a fresh connection, so it checks what is
        // really on disk. The connection is freed on both paths.
        auto c = OpenSqliteFileConnection(target);
        try {
            sqliteCount = QuerySqliteValue(c.get(), QStringLiteral("SELECT count(*) FROM havrik_main"));
        } catch (...) {
            FreeSqliteFileConnection(c);
            throw;
        }
        FreeSqliteFileConnection(c);
    }
    AddReport(QStringLiteral("  QSOs: MySQL %1, SQLite %2").arg(mysqlCount, sqliteCount));
    if (mysqlCount != sqliteCount)
        problems = true;
    AddReport(problems ? QStringLiteral("  copied with problems, see above") : QStringLiteral("  done"));
    return !problems;
}

void RunCopyToSqliteWindow(QWidget *owner)
{
    TfrmCopyToSqlite window(owner);
    window.exec();
}
