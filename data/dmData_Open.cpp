// Pointing the connections at an SQLite log file, and the log's settings text.
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "spots/dmDXCluster.h"

#include <QFile>
#include <QFileInfo>

void TdmData::OpenSqliteLogFile(const QString &file)
{
    if (file.isEmpty())
        throw EHavrikError(QStringLiteral("No SQLite log file to open"));
    const bool same = !SqliteFile.isEmpty() && QFileInfo(file).absoluteFilePath() == QFileInfo(SqliteFile).absoluteFilePath();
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
    LogDatabase = QStringLiteral("main");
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
    try {
        for (TSQLConnection *c : {MainCon, dbDXC, LogUploadCon, BandMapCon, RbnMonCon}) {
            if (c->Connected())
                c->Disconnect();
            c->SetDatabaseName(file);
            c->Open();
        }
    } catch (const std::exception &e) {
        const auto *he = dynamic_cast<const EHavrikError *>(&e);
        const QString message = he ? he->Message() : QString::fromUtf8(e.what());
        ConsoleWriteLine(QStringLiteral("Error during opening the log file: ") + QString::fromLatin1(typeid(e).name())
                         + QStringLiteral(": ") + message);
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Error during opening the log file: ") + message, mtError, mbOK);
        return false;
    }
    return true;
}

void TdmData::SaveConfigToDatabase()
{
    Q->Close();
    if (trQ->Active())
        trQ->Rollback();
    if (!ConfigIni)
        return;
    ConfigIni->SaveToDisk();
    QFile f(ConfigIni->IniFileName);
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    StoreConfigText(LogDatabase, text);
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Saving ini file to database"));
}

void TdmData::StoreConfigText(const QString &database, const QString &text)
{
    Q->Close();
    if (trQ->Active())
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
