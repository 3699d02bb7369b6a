// The catalogue of logs: listing, numbering, naming, renaming, deleting and
// clearing, on either engine.
#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/MemDataset.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Keeps the catalogue of logs on both engines. On SQLite the log folder is the source:
// RefreshSqliteLogList reads it into SqliteLogs, which the lookups by number search, and into the
// SqliteLogList dataset behind the log list. A change to the files must therefore be followed by a
// refresh, or numbers and paths no longer fit. On MySQL the methods query the server, several of
// them through the shared mQ and trmQ, which they close and roll back before use. Renaming and
// deleting have a separate method for each engine.
QString TdmData::GetSqliteLogDir() const
{
    return HomeDir + QStringLiteral("logs/");
}

QString TdmData::GetLogDatabaseName(int logNr) const
{
    return LogDatabaseName(logNr);
}

QString TdmData::GetUniqueLogName(const QString &wanted)
{
    if (DatabaseBackend == cBackendSqlite)
        return SqliteLogNameFromPath(UniqueSqliteLogPath(GetSqliteLogDir(), SanitizeLogName(wanted)));
    auto c = CreateInternalConnection();
    // The wanted name is tried bare first, then with a counter from 2: "Home", "Home (2)", "Home
    // (3)", until the list has no such entry.
    for (int k = 1;; ++k) {
        const QString candidate = k == 1 ? wanted : wanted + QStringLiteral(" (%1)").arg(k);
        c->Query->SetParseSQL(false);
        c->Query->SetSQL(QStringLiteral("SELECT count(*) FROM havrik_common.log_list WHERE log_name = ")
                         + QuoteSqlString(candidate));
        c->Query->Open();
        const bool taken = c->Query->Fields(0)->AsInteger() > 0;
        c->Query->Close();
        c->Transaction->Rollback();
        if (!taken)
            return candidate;
    }
}

int TdmData::GetFreeLogNr()
{
    if (DatabaseBackend == cBackendSqlite)
        return NextFreeLogNumber(SqliteLogs);
    TSQLTransaction t;
    t.SetDatabase(MainCon);
    TSQLQuery q;
    q.SetDatabase(MainCon);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(dmSqlSchema->LogNumbersSql());
    q.Open();
    int k = 1;
    // Finds the first gap, which needs the rows in ascending order. Numbers 1, 2, 4 stop the loop
    // at k = 3; an empty list, or one that starts at 2, gives 1.
    for (; !q.Eof() && q.Fields(0)->AsInteger() == k; q.Next())
        ++k;
    q.Close();
    t.Rollback();
    return k;
}

void TdmData::RefreshSqliteLogList(const QString &file)
{
    // The dataset is created once and refilled afterwards, so the data source stays bound to the
    // same object. GetLogList takes a null pointer as the sign that no list has been read yet.
    if (!SqliteLogList) {
        SqliteLogList = new TMemDataset(this);
        SqliteLogList->AddFieldDef(QStringLiteral("log_nr"), TFieldType::ftInteger);
        SqliteLogList->AddFieldDef(QStringLiteral("log_name"), TFieldType::ftString, 100);
        SqliteLogList->AddFieldDef(QStringLiteral("log_file"), TFieldType::ftString, 1024, false);
        dsrLogList->SetDataSet(SqliteLogList);
    }
    SqliteLogs = ListSqliteLogs(GetSqliteLogDir(), SqliteFile, true);
    SqliteLogList->Close();
    SqliteLogList->Open();
    for (const TSqliteLog &log : SqliteLogs) {
        SqliteLogList->Append();
        SqliteLogList->FieldByName(QStringLiteral("log_nr"))->SetAsInteger(log.LogNr);
        SqliteLogList->FieldByName(QStringLiteral("log_name"))->SetAsString(SqliteLogNameFromPath(log.FileName));
        SqliteLogList->FieldByName(QStringLiteral("log_file"))->SetAsString(log.FileName);
        SqliteLogList->Post();
    }
    SqliteLogList->First();
    // Rows are matched by absolute path, so a relative path is made absolute first. An empty
    // argument leaves the cursor on the first row.
    if (!file.isEmpty())
        SqliteLogList->Locate(QStringLiteral("log_file"), {QFileInfo(file).absoluteFilePath()});
    if (DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("SQLite logs in ") + GetSqliteLogDir() + QStringLiteral(": ")
                         + QString::number(SqliteLogs.size()));
}

void TdmData::RefreshLogList(int logNr)
{
    if (DatabaseBackend == cBackendSqlite) {
        // The number is turned into a path with the list as it was before the refresh, because the
        // refresh replaces SqliteLogs. Zero selects the open log's file.
        RefreshSqliteLogList(logNr != 0 ? GetSqliteLogFile(logNr) : SqliteFile);
        return;
    }
    qLogList->Close();
    trLogList->Rollback();
    qLogList->SetParseSQL(false);
    qLogList->SetSQL(dmSqlSchema->ListLogsSql());
    trLogList->StartTransaction();
    qLogList->Open();
    if (logNr != 0)
        qLogList->Locate(QStringLiteral("log_nr"), {logNr});
}

TDataSet *TdmData::GetLogList()
{
    if (DatabaseBackend == cBackendSqlite) {
        // The SQLite list is read on first demand. The MySQL query is handed out as it stands;
        // RefreshLogList is what opens it.
        if (!SqliteLogList)
            RefreshSqliteLogList(QString());
        return SqliteLogList;
    }
    return qLogList;
}

QString TdmData::GetSqliteLogFile(int logNr) const
{
    for (const TSqliteLog &log : SqliteLogs)
        if (log.LogNr == logNr)
            return log.FileName;
    // An empty path is the answer for an unknown number, and LogExists, RenameSqliteLog and
    // DeleteSqliteLog all test for it.
    return QString();
}

bool TdmData::LogExists(int logNr)
{
    if (DatabaseBackend == cBackendSqlite)
        return !GetSqliteLogFile(logNr).isEmpty();
    // Since mQ is shared, a result still open from an earlier use is closed and its transaction
    // ended before the new SQL is set. Uncommitted work in trmQ is lost here.
    mQ->Close();
    trmQ->Rollback();
    mQ->SetParseSQL(false);
    mQ->SetSQL(dmSqlSchema->LogNumberSql(logNr));
    trmQ->StartTransaction();
    mQ->Open();
    const bool exists = !mQ->IsEmpty();
    mQ->Close();
    trmQ->Rollback();
    return exists;
}

int TdmData::GetCurrentLogNr() const
{
    if (DatabaseBackend == cBackendSqlite) {
        for (const TSqliteLog &log : SqliteLogs)
            if (SameSqliteFile(log.FileName, SqliteFile))
                return log.LogNr;
        return 0;
    }
    if (!LogDatabase.startsWith(QLatin1String("havrik")))
        return 0;
    bool ok = false;
    // Takes the three characters after the six of "havrik": "havrik007" gives 7, while
    // "havrik_common" yields "_co", which is no number and gives 0. Zero means that no log is
    // open.
    const int nr = LogDatabase.mid(6, 3).toInt(&ok);
    return ok ? nr : 0;
}

QString TdmData::GetLogName(int logNr)
{
    if (DatabaseBackend == cBackendSqlite)
        return SqliteLogNameFromPath(GetSqliteLogFile(logNr));
    auto c = CreateInternalConnection();
    c->Query->SetParseSQL(false);
    c->Query->SetSQL(QStringLiteral("SELECT log_name FROM havrik_common.log_list WHERE log_nr = %1").arg(logNr));
    c->Query->Open();
    const QString name = c->Query->IsEmpty() ? QString() : c->Query->Fields(0)->AsString();
    c->Query->Close();
    c->Transaction->Rollback();
    // The number is padded to three digits and put before the name, so log 7 named "Home" becomes
    // "007 Home". The SQLite branch returns the bare name without a number.
    return SanitizeLogName(QStringLiteral("%1 %2").arg(logNr, 3, 10, QLatin1Char('0')).arg(name));
}

void TdmData::RenameLog(int logNr, const QString &name)
{
    mQ->Close();
    trmQ->Rollback();
    mQ->SetParseSQL(false);
    mQ->SetSQL(dmSqlSchema->RenameLogSql(name, logNr));
    trmQ->StartTransaction();
    mQ->ExecSQL();
    // The commit has to precede the refresh, because the list is read in a transaction of its own
    // and would not see an uncommitted name.
    trmQ->Commit();
    RefreshLogList(logNr);
}

void TdmData::RenameSqliteLog(int logNr, const QString &name)
{
    // The name becomes a file name: a "../x" or "a/b" must never reach the path.
    const QString why = CheckLogName(name);
    if (!why.isEmpty())
        throw EHavrikError(why);
    const QString oldPath = GetSqliteLogFile(logNr);
    if (oldPath.isEmpty())
        throw EHavrikError(QStringLiteral("Log %1 does not exist").arg(logNr));
    // The log stays in its folder; only the file name changes. If old and new path are the same
    // file, the method ends without touching anything.
    const QString newPath = QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + name + QLatin1String(cSqliteLogExtension);
    if (SameSqliteFile(oldPath, newPath))
        return;
    RenameSqliteLogFile(oldPath, newPath, name);
    // The log's local settings file carries the log name, so it is renamed along with it.
    const QString oldLocal = HomeDir + QStringLiteral("sqlite-") + SqliteLogNameFromPath(oldPath) + QStringLiteral("-local.cfg");
    if (QFile::exists(oldLocal))
        QFile::rename(oldLocal, HomeDir + QStringLiteral("sqlite-") + name + QStringLiteral("-local.cfg"));
    // When the open log is renamed, SqliteFile must follow before the refresh: the listing
    // receives it, and GetCurrentLogNr finds the open log by comparing against it.
    if (SameSqliteFile(oldPath, SqliteFile))
        SqliteFile = newPath;
    RefreshSqliteLogList(newPath);
}

void TdmData::DeleteLog(int logNr)
{
    mQ->Close();
    trmQ->Rollback();
    mQ->SetParseSQL(false);
    trmQ->StartTransaction();
    // MySQL commits implicitly on DROP DATABASE, so a rollback cannot bring the log back; in
    // effect the transaction covers only the list row.
    mQ->SetSQL(dmSqlSchema->DropDatabaseSql(GetLogDatabaseName(logNr)));
    mQ->ExecSQL();
    mQ->SetSQL(dmSqlSchema->DeleteLogSql(logNr));
    mQ->ExecSQL();
    trmQ->Commit();
    RefreshLogList(0);
}

void TdmData::DeleteSqliteLog(int logNr)
{
    const QString file = GetSqliteLogFile(logNr);
    // An unknown number is silently ignored here, whereas RenameSqliteLog raises an error for it.
    if (file.isEmpty())
        return;
    if (DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Deleting SQLite log ") + file);
    DeleteSqliteLogFiles(file);
    // The settings file is found by log name, so one left behind would be picked up by a later log
    // of the same name.
    QFile::remove(HomeDir + QStringLiteral("sqlite-") + SqliteLogNameFromPath(file) + QStringLiteral("-local.cfg"));
    RefreshSqliteLogList(SqliteFile);
}

void TdmData::ClearLog(int logNr)
{
    if (DatabaseBackend == cBackendSqlite) {
        ClearSqliteLogFile(GetSqliteLogFile(logNr), UploadJournalSeedSql());
        return;
    }
    TSQLTransaction t;
    t.SetDatabase(MainCon);
    TSQLQuery q;
    q.SetDatabase(MainCon);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    t.StartTransaction();
    // USE changes the current database of MainCon itself and outlasts the commit. The clearing
    // statements then act on this log, and SelectOpenLogDatabase is called at the end for that
    // reason.
    q.SetSQL(dmSqlSchema->UseDatabaseSql(GetLogDatabaseName(logNr)));
    q.ExecSQL();
    t.Commit();
    t.StartTransaction();
    const QStringList statements = dmSqlSchema->ClearTableStatements();
    for (int i = 0; i < statements.size(); ++i) {
        // The journal is seeded just before the statement at this index: with position 3,
        // statements 0 to 2 run, then the seed, then statement 3. It borrows q, so the SQL is set
        // only afterwards.
        if (i == TdmSqlSchema::ClearTableSeedPosition)
            InitUploadJournal(&q, &t);
        q.SetSQL(statements[i]);
        q.ExecSQL();
    }
    t.Commit();
    SelectOpenLogDatabase();
}
