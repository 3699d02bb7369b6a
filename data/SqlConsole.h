#pragma once
// The SQL console's work without its window: telling row statements from
// others, running the operator's statement in the console's transaction,
// the run-time text and the CSV / HTML exports of a result.
#include <QString>

class TDataSet;
class TSQLQuery;
class TSQLTransaction;

// The text without blanks and control characters (anything up to " ") at
// either end.
QString TrimSqlText(const QString &text);

// Whether the statement returns rows: its first word (after blanks and any
// opening parentheses) is SELECT, SHOW, DESCRIBE, DESC, EXPLAIN, WITH,
// PRAGMA, VALUES, CHECK or ANALYZE. A comment or digit first means no rows.
bool IsRowStatement(const QString &sql);

struct TSqlConsoleResult
{
    bool Rows = false;   // the query is open on the result
    bool Failed = false; // the transaction was rolled back
    QString Message;     // the engine's message when Failed
};

// Runs sql as typed (no parameters) in a fresh start of transaction: a row
// statement opens the query and stays open in it, any other is executed and
// committed. A failure rolls the transaction back and is returned, not raised.
// On MySQL/MariaDB the session's SQL mode and lock wait time-out are put back
// as they were after the statement, so a typed SET cannot change how the
// program's own statements on the same connection are read.
TSqlConsoleResult RunConsoleStatement(TSQLQuery *query, TSQLTransaction *transaction, const QString &sql);

// "It takes about M minutes S seconds Z milliseconds"; hours are not shown.
QString SqlRunTimeText(qint64 milliseconds);

// One CSV field: quoted (quotes doubled) when it holds ";", a quote or a
// line break, as it is otherwise.
QString CsvField(const QString &value);

// Write the data set from its first row into fileName (replaced only once
// complete). CSV: every value followed by ";", a header line of display
// names first. HTML: a bare <table> with a header row, texts escaped, NULL
// as "&nbsp;". Raise when the data set is not open or the file fails.
void ExportCsv(TDataSet *data, const QString &fileName);
void ExportHtml(TDataSet *data, const QString &fileName);
