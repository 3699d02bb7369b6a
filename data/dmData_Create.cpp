// Making new storage: the MySQL/MariaDB common database, new logs of either
// engine, and the rows every new log starts with.
#include "core/ComputerBoundKeys.h"
#include "core/ConsoleLog.h"
#include "core/DefaultBands.h"
#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/LogCopy.h"
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "data/TableCopy.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlUpload.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Builds the rows a new log's upload journal starts with, without running them: the all-done
// statement first, then one status row per entry of OnlineLogNames. InitUploadJournal runs the
// list on an open connection, while CreateSqliteLog hands it to CreateSqliteLogFile, so both
// engines start from the same rows.
QStringList TdmData::UploadJournalSeedSql() const
{
    QStringList seed{TdmSqlUpload::FirstAllDoneSql()};
    for (const char *name : OnlineLogNames)
        seed << TdmSqlUpload::AddUploadStatusSql(QLatin1String(name));
    return seed;
}

void TdmData::InitUploadJournal(TSQLQuery *query, TSQLTransaction *transaction)
{
    // Joins a transaction the caller already has open and leaves its commit to the caller. After
    // CreateLog's committed steps none is open, so all seed rows go in together; if one fails, the
    // roll-back is the caller's too.
    const bool started = !transaction->Active();
    if (started)
        transaction->StartTransaction();
    query->Close();
    query->SetParseSQL(false);
    for (const QString &sql : UploadJournalSeedSql()) {
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        query->SetSQL(sql);
        query->ExecSQL();
    }
    if (started)
        transaction->Commit();
}

// Seeds the band table in one transaction, so a failure part-way commits no rows. The opening
// roll-back discards anything still pending on trQ; callers must have committed their own work
// first.
void TdmData::InsertDefaultBands()
{
    trQ->Rollback();
    trQ->StartTransaction();
    Q->SetParseSQL(false);
    for (const TDefaultBandRow &r : DefaultBandRows) {
        // A text that does not parse becomes a default TFixed4 instead of stopping the seed.
        auto v = [](const char *text) { return TFixed4::Parse(QLatin1String(text)).value_or(TFixed4()); };
        Q->SetSQL(dmSqlRef->InsertBandSql(QLatin1String(r.Band), v(r.Begin), v(r.End), v(r.Cw), v(r.Rtty), v(r.Ssb)));
        Q->ExecSQL();
    }
    trQ->Commit();
    Q->Close();
}

void TdmData::InsertDefaultDxClusters()
{
    // Hosts are settings, so a node that moves can be fixed without a new
    // program. Nobody runs a Zorvan node for this program: its row waits for
    // [DXCluster] ZorvanClusterHost.
    const auto setting = [](const char *key, const char *def) {
        // Works before any configuration is loaded: with no ConfigIni the built-in text is used.
        return ConfigIni ? ConfigIni->ReadString(QStringLiteral("DXCluster"), QLatin1String(key), QLatin1String(def))
                         : QString::fromLatin1(def);
    };
    const QString rows[3][3] = {
        {setting("DefaultNode1Call", "DB0SUE-7"), setting("DefaultNode1Host", "db0sue.de"), QStringLiteral("41112")},
        {setting("DefaultNode2Call", "OH8X"), setting("DefaultNode2Host", "oh8x.net"), QStringLiteral("8000")},
        {QStringLiteral("Zorvan"), setting("ZorvanClusterHost", ""), QStringLiteral("7300")},
    };
    Q->Close();
    trQ->Rollback();
    trQ->StartTransaction();
    Q->SetParseSQL(false);
    for (const auto &row : rows) {
        const QString sql = dmSqlRef->InsertDefaultDxClusterSql(row[0], row[1], row[2]);
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        Q->SetSQL(sql);
        Q->ExecSQL();
    }
    trQ->Commit();
}

// Puts MainCon's session back on the open log after work in another database. With no log open the
// session stays where it is.
void TdmData::SelectOpenLogDatabase()
{
    if (LogDatabase.isEmpty())
        return;
    MainCon->ExecuteDirect(dmSqlSchema->UseDatabaseSql(LogDatabase));
    // USE changes the session, not data, so the roll-back does not undo it; it just ends a
    // transaction the statement may have begun.
    if (MainCon->Transaction())
        MainCon->Transaction()->Rollback();
}

// Runs the view script in whatever database the session has selected, so USE must come first.
// Pending work on trmQ is rolled back here, so commit it before calling.
void TdmData::CreateViews()
{
    trmQ->Rollback();
    trmQ->StartTransaction();
    ExecuteScriptLines(MainCon, trmQ, ScViewsScript());
    trmQ->Commit();
}

// Makes a MySQL/MariaDB log: database, tables, extra indexes, views, version row, list entry,
// journal rows. The server commits DDL statements by itself, so a roll-back can not undo them; the
// catch block takes the steps back with explicit statements instead.
void TdmData::CreateLog(int logNr, const QString &name)
{
    const QString db = GetLogDatabaseName(logNr);
    mQ->Close();
    mQ->SetParseSQL(false);
    trmQ->Rollback();
    // One transaction per statement. It starts trmQ itself, so no transaction may be open on trmQ
    // when it is called.
    auto run = [this](const QString &sql) {
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        trmQ->StartTransaction();
        mQ->SetSQL(sql);
        mQ->ExecSQL();
        trmQ->Commit();
    };
    // Only a database made here may be dropped again on failure.
    trmQ->StartTransaction();
    mQ->SetSQL(QStringLiteral("SELECT count(*) FROM information_schema.schemata WHERE schema_name = ")
               + QuoteSqlString(db));
    mQ->Open();
    const bool existed = mQ->Fields(0)->AsInteger() > 0;
    mQ->Close();
    trmQ->Rollback();
    // Outside the try block: if this fails, nothing has been made that needs taking back.
    run(dmSqlSchema->CreateDatabaseSql(db));
    // Set once the list row is committed. If AddLogSql itself fails, say because the number is
    // already taken, this is still false and the other log's row is not deleted.
    bool listed = false;
    try {
        run(dmSqlSchema->UseDatabaseSql(db));
        trmQ->StartTransaction();
        ExecuteScriptLines(MainCon, trmQ, ScLogScript());
        trmQ->Commit();
        // The QSO table's indexes the layout does not list, as an open
        // would add them (the table is empty: no time).
        trmQ->StartTransaction();
        mQ->SetSQL(dmSqlSchema->MainIndexNamesSql());
        mQ->Open();
        QStringList existing;
        // The names are collected and the query closed before any index is made, because run()
        // uses the same mQ and trmQ.
        for (; !mQ->Eof(); mQ->Next())
            existing << mQ->Fields(0)->AsString();
        mQ->Close();
        trmQ->Rollback();
        for (const TIndexDefinition &index : MainIndexesOf(DatabaseBackend == cBackendSqlite))
            if (!existing.contains(QString(index.Name), Qt::CaseInsensitive))
                run(dmSqlSchema->CreateIndexSql(index));
        CreateViews();
        MakeKeptQsoCountReady();
        run(dmSqlSchema->InsertDbVersionSql(cDB_MAIN_VER));
        // Comes after the tables, views and version row, so a log is not listed before its schema
        // is complete.
        run(dmSqlSchema->AddLogSql(logNr, name));
        listed = true;
        InitUploadJournal(mQ, trmQ);
    } catch (...) {
        // A half-made log would be offered again under its number: take it back.
        try {
            mQ->Close();
            trmQ->Rollback();
            if (listed)
                MainCon->ExecuteDirect(dmSqlSchema->DeleteLogSql(logNr));
            if (!existed)
                MainCon->ExecuteDirect(dmSqlSchema->DropDatabaseSql(db));
            // The session may still be on the new database, or on none after the drop.
            SelectOpenLogDatabase();
        } catch (...) {
        }
        // Rethrows the error that stopped the creation; errors of the clean-up are swallowed above
        // so they can not replace it.
        throw;
    }
    SelectOpenLogDatabase();
    RefreshLogList(logNr);
}

// Start-up step that makes sure there is something to open. SQLite has no common database: its log
// files are listed, and a first one is made if the directory has none. On a server the common
// schema is created and filled on the first run, and the log list is opened in either case.
void TdmData::PrepareCommonDatabase()
{
    trmQ->Rollback();
    if (DatabaseBackend == cBackendSqlite) {
        RefreshSqliteLogList(SqliteFile);
        if (ListSqliteLogFiles(GetSqliteLogDir(), QString()).isEmpty())
            CreateSqliteLog(QStringLiteral("Log 001"), 0);
        return;
    }
    mQ->Close();
    mQ->SetParseSQL(false);
    mQ->SetSQL(dmSqlSchema->CommonSchemaExistsSql());
    trmQ->StartTransaction();
    mQ->Open();
    const bool exists = !mQ->IsEmpty();
    mQ->Close();
    trmQ->Rollback();
    // First run on this server. The order matters: the script makes the tables, the version and
    // default rows fill them, and CreateLog then adds its entry to the log list.
    if (!exists) {
        trmQ->StartTransaction();
        if (DebugLevel >= 1)
            ConsoleWriteLine(ScCommonScript());
        TSQLScript script;
        script.SetDatabase(MainCon);
        script.SetTransaction(trmQ);
        script.SetScript(ScCommonScript());
        script.Execute();
        trmQ->Commit();
        trmQ->StartTransaction();
        mQ->Close();
        mQ->SetSQL(dmSqlSchema->InsertDbVersionSql(CommonSchemaVersion));
        mQ->ExecSQL();
        trmQ->Commit();
        InsertDefaultBands();
        InsertDefaultDxClusters();
        CreateLog(1, QStringLiteral("Log 001"));
        ImportReferenceData();
    }
    mQ->SetSQL(QString());
    qLogList->Close();
    // Ending the old transaction lets the list show a log made just above. The new one is left
    // open together with the query.
    trLogList->Rollback();
    qLogList->SetSQL(dmSqlSchema->ListLogsSql());
    trLogList->StartTransaction();
    qLogList->Open();
}

void TdmData::ImportReferenceData()
{
    // For a server PrepareCommonDatabase has already inserted these rows, so inserting them here
    // as well would repeat them.
    if (DatabaseBackend == cBackendSqlite) {
        InsertDefaultBands();
        InsertDefaultDxClusters();
    }
    // Without an import hook the default rows above are still in place; just the file imports are
    // skipped.
    if (!RunImportJob)
        return;
    const QString dir = HomeDir + QStringLiteral("ctyfiles/");
    RunImportJob(1, QStringLiteral("Importing DXCC data ..."), dir, QString());
    RunImportJob(4, QStringLiteral("Importing QSL data ..."), dir, dir + QStringLiteral("qslmgr.csv"));
}

// Builds a complete log file from its arguments alone, without the module's open connection. An
// empty templateFile skips the reference tables and an empty settingsSource keeps the base file's
// own settings. The file appears under its real name as the last step, after all rows are in and
// the connection is closed.
void CreateSqliteLogFile(const QString &path, const QString &name, int logNr, const QString &templateFile,
                         const QString &settingsSource, int logVersion, int commonVersion,
                         const QStringList &extraStatements)
{
    if (QFile::exists(path))
        throw EHavrikError(QStringLiteral("File ") + path + QStringLiteral(" already exists"));
    // Built under another name and renamed when complete: a create that
    // fails half-way (a full disk) leaves nothing that lists as a log.
    const QString work = path + QStringLiteral(".new");
    DeleteSqliteLogFiles(work); // a killed create's left-over
    std::unique_ptr<THvkSqliteConnection> target, other;
    try {
        CreateSqliteBaseFile(work);
        target = OpenSqliteFileConnection(work);
        TTableCopyResult result;
        if (!templateFile.isEmpty()) {
            other = OpenSqliteFileConnection(templateFile);
            for (const QLatin1String &table : ReferenceTableNames)
                CopyTableRows(result, other.get(), table, target.get(), table, nullptr);
            FreeSqliteFileConnection(other);
        }
        if (!settingsSource.isEmpty()) {
            // The base file's settings are removed first, so the copy replaces them and does not
            // mix with them or collide.
            ExecSqliteStatements(target.get(), {QStringLiteral("DELETE FROM havrik_config")});
            other = OpenSqliteFileConnection(settingsSource);
            CopyTableRows(result, other.get(), QStringLiteral("havrik_config"), target.get(),
                          QStringLiteral("havrik_config"), nullptr);
            FreeSqliteFileConnection(other);
        }
        QStringList versions;
        InsertDbVersionSql(versions, logVersion, commonVersion);
        ExecSqliteStatements(target.get(), versions);
        // The name is put in last, so a log called "Test %1" keeps its text: the %1 has already
        // been replaced by the number when the name arrives.
        ExecSqliteStatements(target.get(), {QStringLiteral("INSERT INTO log_list (log_nr, log_name, auto_open) VALUES (%1, %2, 0)")
                                                .arg(logNr)
                                                .arg(QuoteSqlString(name))});
        if (!extraStatements.isEmpty())
            ExecSqliteStatements(target.get(), extraStatements);
        // Everything into the file itself: the write-ahead log does not
        // travel with the rename.
        if (QuerySqliteValue(target.get(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) != QLatin1String("0"))
            throw EHavrikError(QStringLiteral("The new log file ") + path + QStringLiteral(" could not be completed"));
        FreeSqliteFileConnection(target);
        // A missing file has size 0 and passes. Anything larger means pages that are not in the
        // main file and would be lost by the rename.
        if (QFileInfo(work + QStringLiteral("-wal")).size() > 0)
            throw EHavrikError(QStringLiteral("The new log file ") + path + QStringLiteral(" could not be completed"));
        QFile::remove(work + QStringLiteral("-wal"));
        QFile::remove(work + QStringLiteral("-shm"));
        // Needs the connection closed, as Windows does not rename an open database file.
        // QFile::rename also refuses to overwrite, so a file that appeared at the path meanwhile
        // is kept.
        if (!QFile::rename(work, path))
            throw EHavrikError(QStringLiteral("Can not rename ") + work + QStringLiteral(" to ") + path);
    } catch (const EDatabaseError &e) {
        // Both files are closed before the working one is deleted, since an open file can not be
        // deleted on Windows.
        FreeSqliteFileConnection(other);
        FreeSqliteFileConnection(target);
        DeleteSqliteLogFiles(work);
        // The user knows the log by its own name, not by the working one.
        throw EDatabaseError(e.ErrorCode(), QString(e.Message()).replace(work, path), e.SqlState());
    } catch (...) {
        FreeSqliteFileConnection(other);
        FreeSqliteFileConnection(target);
        DeleteSqliteLogFiles(work);
        throw;
    }
    ForgetSqliteFileDamage(path);
}

// Creates a log file and returns its path. The open log serves as template for the reference
// tables; settings come from the log numbered settingsFromLogNr, or from none when that is 0.
QString TdmData::CreateSqliteLog(const QString &name, int settingsFromLogNr)
{
    const QString path = SqliteLogFilePath(GetSqliteLogDir(), name);
    QDir().mkpath(GetSqliteLogDir());
    QString source, sourceLocal;
    if (settingsFromLogNr > 0) {
        source = GetSqliteLogFile(settingsFromLogNr);
        sourceLocal = LocalSettingsFile(settingsFromLogNr);
        // The copy reads the file, not memory. When the source is the log now open, its current
        // settings are written out first so the new log gets them.
        if (SameSqliteFile(source, SqliteFile) && ConfigIni
            && MainCon->Connected())
            SaveConfigToDatabase();
    }
    const QString templateFile = !SqliteFile.isEmpty() && QFile::exists(SqliteFile) ? SqliteFile : QString();
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Creating SQLite log ") + path + QStringLiteral(" from ") + templateFile
                         + QStringLiteral(", config from ") + source);
    const int logNr = GetFreeLogNr();
    CreateSqliteLogFile(path, name, logNr, templateFile, source, cDB_MAIN_VER, CommonSchemaVersion,
                        UploadJournalSeedSql());
    // With no template the reference tables were not copied. The new file is opened first because
    // the import writes through the module's connection.
    if (templateFile.isEmpty()) {
        OpenSqliteLogFile(path);
        ImportReferenceData();
    }
    RefreshSqliteLogList(path);
    // Values bound to this computer live in a file beside the database, not in it, so they need a
    // copy of their own. For the name "Log 001" that is "sqlite-Log 001-local.cfg" under HomeDir.
    if (!sourceLocal.isEmpty())
        CopyComputerBoundValues(sourceLocal, HomeDir + QStringLiteral("sqlite-") + SqliteLogNameFromPath(path)
                                                 + QStringLiteral("-local.cfg"));
    return path;
}
