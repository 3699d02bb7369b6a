#pragma once
// Copying a whole MySQL/MariaDB log into a new SQLite log file: the common
// reference tables, the log's catalogue row and every table of the SQLite
// layout, each row by row with the columns matched by name.
#include "data/TableCopy.h"

#include <QString>

class TSQLConnection;

// Creates sqliteFile (refused when it exists) and fills it; raises on any
// failure and leaves what was written so far to the caller. Every read of
// the source runs in one MySQL transaction, so the copy is one snapshot.
void CopyMysqlLogToSqlite(TTableCopyResults &results, TSQLConnection *mysql, const QString &commonDatabase,
                          const QString &logDatabase, int logNr, const QString &sqliteFile, bool withTriggers,
                          const TTableCopyProgress &progress);

// The first value of a query as text (empty without rows), read in a
// transaction of its own that is rolled back; any engine.
QString ReadFirstValue(TSQLConnection *connection, const QString &sql);

// A new SQLite file with the base schema; "File <path> already exists" when
// the path is taken. Nothing is left behind when the schema fails.
void CreateSqliteBaseFile(const QString &path);
