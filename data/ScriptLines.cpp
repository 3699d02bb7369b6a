/*
 * Cuts a script into statements at line ends and runs them in order through one query, so a
 * failing statement leaves those after it unrun.
 */
#include "data/ScriptLines.h"

#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

QStringList ScriptLineStatements(const QString &script)
{
    QStringList statements;
    QStringList collected;
    for (QString line : script.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        collected << line;
        // A ";" anywhere in the line counts, even inside a quoted text or a comment, so a trigger
        // body with inner semicolons must stand on one line.
        if (line.contains(QLatin1Char(';'))) {
            statements << collected.join(QLatin1Char('\n'));
            collected.clear();
        }
    }
    return statements;
}

void ExecuteScriptLines(TSQLConnection *connection, TSQLTransaction *transaction, const QString &script)
{
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(transaction);
    // The text goes to the engine as written: ":" marks no parameter.
    q.SetParseSQL(false);
    for (const QString &statement : ScriptLineStatements(script)) {
        if (DataDebugLevel() > 0)
            ConsoleWriteLine(statement);
        q.SetSQL(statement);
        q.ExecSQL();
    }
}
