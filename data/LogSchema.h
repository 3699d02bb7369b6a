#pragma once
// The storage layout of a log: the MySQL/MariaDB script texts and the SQLite
// statement builders. Both are generated from one set of table definitions,
// so the engines cannot drift apart.
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

inline constexpr int cDB_MAIN_VER = 21;
inline constexpr int CommonSchemaVersion = 9;

// Reference tables a new SQLite log copies from the open one.
inline constexpr std::array<QLatin1String, 6> ReferenceTableNames{{
    QLatin1String("bands"), QLatin1String("dxclusters"), QLatin1String("rbn_sources"),
    QLatin1String("iota_list"), QLatin1String("dxcc_ref"), QLatin1String("qslmgr"),
}};

// Tables emptied when an SQLite log is cleared; upload_status comes before
// log_changes because of its foreign key.
inline constexpr std::array<QLatin1String, 17> SqliteClearTableNames{{
    QLatin1String("club1"), QLatin1String("club2"), QLatin1String("club3"), QLatin1String("club4"),
    QLatin1String("club5"), QLatin1String("havrik_config"), QLatin1String("havrik_main"),
    QLatin1String("upload_status"), QLatin1String("log_changes"), QLatin1String("dxcc_id"),
    QLatin1String("long_note"), QLatin1String("notes"), QLatin1String("profiles"), QLatin1String("version"),
    QLatin1String("zipcode1"), QLatin1String("zipcode2"), QLatin1String("zipcode3"),
}};

// MySQL/MariaDB scripts. scCommon runs as a whole script (TSQLScript, ";"
// terminator); the others run line by line (ExecuteScriptLines), so no line
// holds the end of one statement and the start of the next.
QString ScCommonScript();
QString ScLogScript();
QString ScViewsScript();
QString ScQslExportScript();
QString ScOnlineLogTriggersScript();

// SQLite builders: one single-line statement per entry. Those documented as
// "empties" clear the list first; the others append.
void CreateSqliteBaseSchema(QStringList &list); // empties
void SqliteCommonTablesSql(QStringList &list);
void SqliteLogTablesSql(QStringList &list);
void SqliteClubTableSql(QStringList &list, const QString &table);
void SqliteZipTableSql(QStringList &list, const QString &table);
void SqliteViewsSql(QStringList &list);
void InsertDbVersionSql(QStringList &list, int logVersion, int commonVersion); // empties
void CreateSqliteTriggers(QStringList &list);                                  // empties
void CreateQslExportTable(QStringList &list);                                  // empties
// Steps from version - 1 to version; empty where no step exists.
void SqliteLogUpgradeSql(QStringList &list, int version);    // empties
void SqliteCommonUpgradeSql(QStringList &list, int version); // empties
// Common step 9, both engines: band rows still at the old default edges take
// the ADIF ranges; bandsTable is the engine's name of the band table.
void WidenDefaultBandsSql(QStringList &list, const QString &bandsTable);
// Every step that brings an SQLite file from its versions up to the given
// ones, followed by the new version rows; empty when the file is up to date,
// nullopt when a step is missing or the file is newer.
std::optional<QStringList> SqliteUpgradeStatements(int fileLog, int fileCommon, int logVersion, int commonVersion);
