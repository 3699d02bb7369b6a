#pragma once
// The database engine of this program run, fixed before the first
// connection exists and read by every engine-specific branch.
inline constexpr int cBackendMySql = 0;
inline constexpr int cBackendSqlite = 1;

extern int DatabaseBackend;
// Write transactions of SQLite connections are traced on the console.
extern bool SqliteTraceEnabled;

// The data module's debug level (0 while it does not exist).
int DataDebugLevel();
