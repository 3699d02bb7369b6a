#pragma once
// Runs a multi-line MySQL/MariaDB script line by line: lines are collected
// until one contains ";", and the collected text runs as one statement.
// Text after the last such line is never run.
#include <QString>
#include <QStringList>

class TSQLConnection;
class TSQLTransaction;

// The statements in the order ExecuteScriptLines runs them.
QStringList ScriptLineStatements(const QString &script);
// Each statement through a query with ParseSQL off, in the transaction
// (started when inactive); printed to the console at debug level 1 and
// above. The caller commits; an error propagates and stops the script.
void ExecuteScriptLines(TSQLConnection *connection, TSQLTransaction *transaction, const QString &script);
