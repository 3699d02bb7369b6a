// Pointing the connections at an SQLite log file, and the log's settings text.
#include "core/ComputerBoundKeys.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "data/InternalConnection.h"
#include "data/HvkSqliteConnection.h"
#include "platform/db/SQLite3Connection.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "data/DatabaseBackend.h"
#include "data/LogSchema.h"
#include "data/dmSqlRef.h"
#include "qsl/dmLogUpload.h"
#include "spots/RbnLogCache.h"
#include "spots/dmDXCluster.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {
// An empty file holds nothing worth taking over the log's own text.
bool KeptWorkingCopy(const QString &file)
{
    return QFileInfo(file).size() > 0;
}
} // namespace

void TdmData::OpenSqliteLogFile(const QString &file)
{
    if (file.isEmpty())
        throw EHavrikError(QStringLiteral("No SQLite log file to open"));
    const bool same = SameSqliteFile(file, SqliteFile);
    if (same && MainCon->Connected())
        return;
    // No thread may query a connection while it is re-pointed.
    bool connected = false;
    {
        std::unique_lock<std::recursive_mutex> cluster;
        if (dmDXCluster)
            cluster = std::unique_lock<std::recursive_mutex>(dmDXCluster->ModuleLock);
        std::lock_guard<std::mutex> rbn(*RbnMonLock);
        std::lock_guard<std::mutex> bandMap(*BandMapLock);
        connected = ConnectAllToSqliteFile(file);
    }
    if (!connected)
        throw EHavrikError(QStringLiteral("Can not open the log file ") + file);
    SqliteFile = file;
    {
        // The RBN thread reads it for its entity answers.
        std::lock_guard<std::mutex> rbn(*RbnMonLock);
        LogDatabase = QStringLiteral("main");
    }
    SetConnectionInfo(QString(), QString(), QString(), QString(), file);
    if (!SqliteFileFromCommandLine) {
        TIniFile login(HavrikHomeDir() + QStringLiteral("havrik_login.cfg"));
        login.WriteString(QStringLiteral("Login"), QStringLiteral("SqliteFile"), file);
    }
}

bool TdmData::ConnectAllToSqliteFile(const QString &file)
{
    ConsoleWriteLine(QStringLiteral("Opening SQLite log file ") + file);
    if (!QFile::exists(file)) {
        ConsoleWriteLine(QStringLiteral("SQLite log file does not exist"));
        MessageDlg(QStringLiteral("Error"), QStringLiteral("The log file does not exist:\n") + file, mtError, mbOK);
        return false;
    }
    const auto connectAll = [this](const QString &path) {
        for (TSQLConnection *c : {MainCon, dbDXC, LogUploadCon, BandMapCon, RbnMonCon}) {
            if (c->Connected())
                c->Disconnect();
            c->SetDatabaseName(path);
            c->Open();
        }
        // Spot floods ask this connection about calls all over the log: its
        // page cache holds the call index and the QSO pages it leads to
        // (32 MiB instead of SQLite's 2 MiB).
        BandMapCon->ExecuteDirect(QStringLiteral("PRAGMA cache_size=-32768"));
    };
    try {
        // Checked before any connection leaves the open log: a file that
        // cannot be a log is refused without writing a byte into it.
        CheckSqliteLogFile(file);
        connectAll(file);
    } catch (const std::exception &e) {
        const QString message = ExceptionMessage(e);
        ConsoleWriteLine(QStringLiteral("Error during opening the log file: ") + QString::fromLatin1(typeid(e).name())
                         + QStringLiteral(": ") + message);
        // Back to the log that was open, so a failed switch leaves it working.
        if (!SqliteFile.isEmpty() && !SameSqliteFile(file, SqliteFile) && QFile::exists(SqliteFile)) {
            try {
                connectAll(SqliteFile);
            } catch (const std::exception &) {
            }
        }
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Error during opening the log file: ") + message, mtError, mbOK);
        return false;
    }
    return true;
}

void TdmData::SaveConfigToDatabase()
{
    Q->Close();
    trQ->Rollback();
    if (!ConfigIni)
        return;
    // A damaged log gets no more writes; the settings stay in their file.
    if (DatabaseBackend == cBackendSqlite && IsSqliteFileDamaged(SqliteFile)) {
        ConsoleWriteLine(QStringLiteral("The log file ") + SqliteFile
                         + QStringLiteral(" is damaged: its settings stay in ") + ConfigIni->IniFileName);
        ConfigIni->SaveToDisk();
        return;
    }
    // The log gets the settings as they stand in memory, also when the disk
    // is full and the working copy cannot take them; the file error is
    // raised once they are stored.
    std::exception_ptr fileError;
    try {
        ConfigIni->SaveToDisk();
    } catch (const EIniFileError &) {
        fileError = std::current_exception();
    }
    const QString text = ConfigIni->PerLogText();
    StoreConfigChanges(LogDatabase, StoredConfigText, text);
    StoredConfigText = text;
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Saving ini file to database"));
    if (fileError)
        std::rethrow_exception(fileError);
}

void TdmData::StoreConfigText(const QString &database, const QString &text)
{
    Q->Close();
    trQ->Rollback();
    trQ->StartTransaction();
    Q->SetParseSQL(true);
    Q->SetSQL(dmSqlSchema->CountConfigSql(database));
    Q->Open();
    const bool empty = Q->Fields(0)->AsInteger() == 0;
    Q->Close();
    Q->SetSQL(empty ? dmSqlSchema->InsertConfigSql(database) : dmSqlSchema->UpdateConfigSql(database));
    Q->ParamByName(QStringLiteral("cnf"))->SetAsMemo(text);
    Q->ExecSQL();
    trQ->Commit();
    Q->Close();
    Q->SetParseSQL(false);
}

void TdmData::StoreConfigChanges(const QString &database, const QString &base, const QString &text)
{
    Q->Close();
    trQ->Rollback();
    trQ->StartTransaction();
    try {
        Q->SetParseSQL(true);
        // Taken first, so another station's write-back waits for this one
        // and neither merges into a text the other is replacing.
        Q->SetSQL(dmSqlSchema->LockConfigSql(database));
        Q->ExecSQL();
        Q->SetSQL(dmSqlSchema->ReadConfigSql(database));
        Q->Open();
        const bool empty = Q->IsEmpty();
        const QString stored = empty ? QString() : Q->Fields(0)->AsString();
        Q->Close();
        const QString merged = TIniFile::MergeChanges(base, text, stored);
        if (empty || merged != stored) {
            Q->SetSQL(empty ? dmSqlSchema->InsertConfigSql(database) : dmSqlSchema->UpdateConfigSql(database));
            Q->ParamByName(QStringLiteral("cnf"))->SetAsMemo(merged);
            Q->ExecSQL();
        }
        trQ->Commit();
    } catch (...) {
        Q->Close();
        trQ->Rollback();
        Q->SetParseSQL(false);
        throw;
    }
    Q->Close();
    Q->SetParseSQL(false);
}

void TdmData::UseLogDatabaseEverywhere()
{
    const QString sql = dmSqlSchema->UseDatabaseSql(LogDatabase);
    auto use = [this, &sql](TSQLQuery *q, TSQLTransaction *t) {
        if (DebugLevel >= 1)
            ConsoleWriteLine(sql);
        q->Close();
        t->Rollback();
        q->SetParseSQL(false);
        q->SetSQL(sql);
        t->StartTransaction();
        q->ExecSQL();
        t->Commit();
    };
    use(Q, trQ);
    if (dmDXCluster) {
        std::lock_guard<std::recursive_mutex> lock(dmDXCluster->ModuleLock);
        use(dmDXCluster->Q, dmDXCluster->trQ);
    }
    if (dmLogUpload) {
        std::lock_guard<std::mutex> lock(dmLogUpload->QueryLock);
        use(dmLogUpload->Q, dmLogUpload->trQ);
    }
    {
        std::lock_guard<std::mutex> lock(*BandMapLock);
        use(qBandMapFil, trBandMapFil);
    }
    std::lock_guard<std::mutex> lock(*RbnMonLock);
    use(qRbnMon, trRbnMon);
}

namespace {
int ReadNumber(TSQLQuery *q, TSQLTransaction *t, const QString &sql)
{
    q->Close();
    t->Rollback();
    q->SetParseSQL(false);
    q->SetSQL(sql);
    t->StartTransaction();
    q->Open();
    const int v = q->IsEmpty() ? 0 : q->Fields(0)->AsInteger();
    q->Close();
    t->Rollback();
    return v;
}
} // namespace

void TdmData::CheckSqliteLogVersion()
{
    const int logVersion = ReadNumber(Q, trQ, dmSqlSchema->ReadLogVersionSql());
    const int commonVersion = ReadNumber(Q, trQ, dmSqlSchema->ReadCommonVersionSql());
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("SQLite log version %1/%2\n, program %3/%4")
                             .arg(logVersion).arg(commonVersion).arg(cDB_MAIN_VER).arg(CommonSchemaVersion));
    if (logVersion == cDB_MAIN_VER && commonVersion == CommonSchemaVersion)
        return;
    // An older file is brought up to date where every step between exists.
    if (const std::optional<QStringList> steps =
            SqliteUpgradeStatements(logVersion, commonVersion, cDB_MAIN_VER, CommonSchemaVersion)) {
        UpgradeSqliteLog(*steps);
        return;
    }
    MessageDlg(QStringLiteral("Warning"),
               QStringLiteral("The log file has database version %1/%2, this HAVRIK expects %3/%4. "
                              "Upgrading SQLite log files is not supported yet.")
                   .arg(logVersion).arg(commonVersion).arg(cDB_MAIN_VER).arg(CommonSchemaVersion),
               mtWarning, mbOK);
}

QString TdmData::SettingsFilePrefix(int logNr) const
{
    if (DatabaseBackend == cBackendSqlite)
        return QStringLiteral("sqlite-") + SqliteLogNameFromPath(GetSqliteLogFile(logNr)) + QLatin1Char('-');
    return QString::number(logNr);
}

QString TdmData::LocalSettingsFile(int logNr) const
{
    return HomeDir + SettingsFilePrefix(logNr) + QStringLiteral("local.cfg");
}

void TdmData::CopyComputerBoundSettings(int fromLogNr, int toLogNr) const
{
    CopyComputerBoundValues(LocalSettingsFile(fromLogNr), LocalSettingsFile(toLogNr));
}

void TdmData::OpenLog(int logNr)
{
    KeptQsoCountOn = false;
    if (LogOpenHooks.StopUpload)
        LogOpenHooks.StopUpload();
    if (DatabaseBackend == cBackendSqlite) {
        OpenSqliteLogFile(GetSqliteLogFile(logNr));
        {
            std::lock_guard<std::mutex> rbn(*RbnMonLock);
            LogDatabase = QStringLiteral("main");
        }
    } else {
        {
            std::lock_guard<std::mutex> rbn(*RbnMonLock);
            LogDatabase = GetLogDatabaseName(logNr);
        }
        UseLogDatabaseEverywhere();
    }
    const QString prefix = SettingsFilePrefix(logNr);

    Q->Close();
    trQ->Rollback();
    Q->SetParseSQL(false);
    Q->SetSQL(dmSqlSchema->ReadAllConfigSql());
    trQ->StartTransaction();
    Q->Open();
    const QString text = (!Q->IsEmpty() && Q->FieldCount() > 1) ? Q->Fields(1)->AsString() : QString();
    Q->Close();
    trQ->Rollback();

    const QString iniFile = HomeDir + prefix + QStringLiteral("havrik.cfg");
    const bool sameFile = ConfigIni && ConfigIni->IniFileName == iniFile;
    // Working copies go at exit and at a log switch, so one that is here now
    // was kept by an earlier run that could not store it in the log: it
    // holds that run's settings, newer than the log's, and is taken as is.
    const bool kept = !sameFile && !LeftWorkingCopies.contains(iniFile) && KeptWorkingCopy(iniFile);
    // The old store keeps the program going until the new one exists; its
    // last write goes before the new one reads the files they may share.
    if (ConfigIni) {
        try {
            ConfigIni->SaveToDisk();
        } catch (const EIniFileError &) {
        }
    }
    auto *store = new TMyIni(iniFile, HomeDir + prefix + QStringLiteral("local.cfg"));
    if (ConfigIni) {
        const QString old = ConfigIni->IniFileName;
        delete ConfigIni;
        // One left behind by this run (a read-only folder) is no kept copy.
        if (!sameFile && !QFile::remove(old) && QFile::exists(old) && !LeftWorkingCopies.contains(old))
            LeftWorkingCopies << old;
    }
    ConfigIni = store;
    StoredConfigText = text;
    if (kept) {
        ConsoleWriteLine(QStringLiteral("Taking the settings kept by an earlier run: ") + iniFile);
    } else {
        try {
            ConfigIni->SetPerLogText(text);
            LeftWorkingCopies.removeAll(iniFile);
        } catch (const EIniFileError &e) {
            // The settings live in memory for this run and go to the log
            // when it is closed, as on a disk that fills up later.
            ConfigIni->SetCacheUpdates(true);
            ConsoleWriteLine(e.Message());
            MessageDlg(QStringLiteral("Warning"),
                       e.Message() + QStringLiteral("\n\nThe log's settings are kept in memory for this run and "
                                                    "stored in the log when it is closed."),
                       mtWarning, mbOK);
        }
    }
    ConfigIni->LoadLocalSections();
    // Before anything reads them: the log's text may name programs and hosts.
    AdoptComputerBoundValues(*ConfigIni);

    if (dmSqlRef)
        dmSqlRef->RebuildDxccId(LogDatabase);
    Utf8mb4NoticeShown = false;
    if (DatabaseBackend == cBackendSqlite) {
        CheckSqliteLogVersion();
        SqliteLogMaintenance();
    } else {
        UpgradeMainDatabase(ReadNumber(Q, trQ, dmSqlSchema->ReadLogVersionSql()));
        UpgradeCommonDatabase(ReadNumber(Q, trQ, dmSqlSchema->ReadCommonVersionSql()));
        MysqlLogMaintenance();
    }
    PrepareKeptQsoCount();

    // A one-time reset of an offset older versions kept wrongly.
    if (!ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("GraylineOffsetCleared"), false)) {
        ConfigIni->WriteFloat(QStringLiteral("Program"), QStringLiteral("GraylineOffset"), 0);
        ConfigIni->WriteBool(QStringLiteral("Program"), QStringLiteral("GraylineOffsetCleared"), true);
    }
    if (LogOpenHooks.SettingsLoaded)
        LogOpenHooks.SettingsLoaded();
    if (LogOpenHooks.LoadDxccRefArray)
        LogOpenHooks.LoadDxccRefArray();
    if (LogOpenHooks.RebuildEnabledBands)
        LogOpenHooks.RebuildEnabledBands();
    if (LogOpenHooks.InitRig)
        LogOpenHooks.InitRig();
    if (LogOpenHooks.InitRotator)
        LogOpenHooks.InitRotator();
    OpenFreqMemories(QString());
    LoadClubSettings();
    MigrateRbnSources();
    if (RbnLogCache)
        RbnLogCache->Clear();
    LoadZipCodeSettings();
    LoadQSOColorSettings();
}

void TdmData::CloseLogDatasets()
{
    // A settings file that cannot be written does not keep the log open.
    std::exception_ptr fileError;
    try {
        SaveConfigToDatabase();
    } catch (const EIniFileError &) {
        fileError = std::current_exception();
    }
    for (TSQLQuery *q : findChildren<TSQLQuery *>(QString(), Qt::FindDirectChildrenOnly))
        if (q != qLogList)
            q->Close();
    for (TSQLTransaction *t : findChildren<TSQLTransaction *>(QString(), Qt::FindDirectChildrenOnly))
        if (t != trLogList && t->Active())
            t->Rollback();
    if (dmDXCluster) {
        std::lock_guard<std::recursive_mutex> lock(dmDXCluster->ModuleLock);
        for (TSQLQuery *q : {dmDXCluster->Q, dmDXCluster->Q1, dmDXCluster->qBands, dmDXCluster->qCallAlert})
            q->Close();
        for (TSQLTransaction *t : {dmDXCluster->trQ, dmDXCluster->trQ1, dmDXCluster->trBands, dmDXCluster->trCallAlert})
            t->Rollback();
    }
    if (fileError)
        std::rethrow_exception(fileError);
}
