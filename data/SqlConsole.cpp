/*
 * Runs one typed statement on the shared connection and writes an open data set to a CSV or HTML
 * file. The statement's first word decides whether the query is opened or executed, and a guard
 * object reads two session settings before it and writes them back after it. Errors of a run come
 * back inside the result, while the exports raise theirs. Both exports hand a row-writing function
 * to one helper that owns the file, and they leave the data set at its end.
 */
#include "data/SqlConsole.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

QString TrimSqlText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

bool IsRowStatement(const QString &sql)
{
    QString s = TrimSqlText(sql);
    // Blanks are dropped after each parenthesis so that nested ones peel off too: "( (select 1))"
    // becomes "select 1))", and the word collected below ends at the blank as SELECT.
    while (s.startsWith(QLatin1Char('('))) {
        s.remove(0, 1);
        qsizetype n = 0;
        while (n < s.size() && s.at(n).unicode() <= ' ')
            ++n;
        s.remove(0, n);
    }
    QString word;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const char16_t up = (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u; // ASCII only
        if (up < 'A' || up > 'Z')
            break;
        word += QChar(up);
    }
    static const std::array<QLatin1String, 10> rowWords = {
        QLatin1String("SELECT"), QLatin1String("SHOW"),   QLatin1String("DESCRIBE"), QLatin1String("DESC"),
        QLatin1String("EXPLAIN"), QLatin1String("WITH"),  QLatin1String("PRAGMA"),   QLatin1String("VALUES"),
        QLatin1String("CHECK"),  QLatin1String("ANALYZE")};
    for (const QLatin1String w : rowWords)
        if (word == w)
            return true;
    return false;
}

namespace {

// The session settings of a MySQL/MariaDB connection that the program's own
// statements rely on (no backslash escapes above all). The console shares
// the main connection, so whatever a typed SET changes of them is put back.
class TSessionGuard
{
public:
    // Reads the settings through a query of its own, inside the transaction the caller has just
    // started, so the caller's query keeps its text. On another engine FRestoreSql stays empty and
    // Restore does nothing. If this raises, the typed statement is not run.
    TSessionGuard(TSQLQuery *query, TSQLTransaction *transaction) : FConnection(query->Database())
    {
        if (!FConnection || FConnection->Engine() != TDbEngine::MySql)
            return;
        TSQLQuery q;
        q.SetDatabase(FConnection);
        q.SetTransaction(transaction);
        q.SetParseSQL(false);
        q.SetSQL(QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.lock_wait_timeout"));
        q.Open();
        const QString mode = q.Fields(0)->AsString();
        bool ok = false;
        const qint64 lockWait = q.Fields(1)->AsString().toLongLong(&ok);
        q.Close();
        // A mode is a list of names; anything else is not put into a statement.
        for (const QChar c : mode)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char(','))
                throw EHavrikError(QStringLiteral("Unexpected SQL mode of the connection: ") + mode);
        if (!ok)
            throw EHavrikError(QStringLiteral("Unexpected lock wait time-out of the connection"));
        FRestoreSql = QStringLiteral("SET SESSION sql_mode=") + QuoteSqlString(mode)
                      + QStringLiteral(", lock_wait_timeout=") + QString::number(lockWait);
    }

    // Tried once: a second failure would only repeat the first.
    void Restore()
    {
        // The text is taken out before it runs, so if ExecuteDirect raises, the second Restore
        // call, in the catch block of RunConsoleStatement, finds nothing left to do.
        const QString sql = std::exchange(FRestoreSql, QString());
        if (!sql.isEmpty())
            FConnection->ExecuteDirect(sql);
    }

private:
    TSQLConnection *FConnection;
    QString FRestoreSql;
};


} // namespace

TSqlConsoleResult RunConsoleStatement(TSQLQuery *query, TSQLTransaction *transaction, const QString &sql)
{
    TSqlConsoleResult result;
    query->Close();
    query->SetParseSQL(false); // the operator's text goes to the engine as typed
    query->SetSQL(sql);
    if (transaction->Active())
        transaction->Rollback();
    std::unique_ptr<TSessionGuard> session;
    try {
        transaction->StartTransaction();
        // Has to come before the typed statement, which may itself be the SET whose effect is to
        // be undone.
        session = std::make_unique<TSessionGuard>(query, transaction);
        if (IsRowStatement(sql)) {
            query->Open();
            result.Rows = true;
            // The transaction stays active because the open query still reads in it; the next run
            // closes the query and then rolls it back.
            session->Restore();
        } else {
            query->ExecSQL();
            // Restored ahead of the commit: if this raises, the commit is skipped and the catch
            // block rolls back a transaction that is still active.
            session->Restore();
            transaction->Commit();
        }
    } catch (const std::exception &e) {
        // Rows is already true when it was Restore that raised after a successful Open, so it is
        // reset here.
        result.Rows = false;
        result.Failed = true;
        result.Message = ExceptionMessage(e);
        try {
            query->Close();
            if (session)
                session->Restore();
        } catch (const std::exception &restore) {
            result.Message += QLatin1Char('\n') + ExceptionMessage(restore);
        }
        try {
            if (transaction->Active())
                transaction->Rollback();
        } catch (const std::exception &) {
            // the first error is the one the operator needs to see
        }
    }
    return result;
}

QString SqlRunTimeText(qint64 milliseconds)
{
    // Each part is cut to its own range: 3725042 ms is 62 minutes, shown as 2, then 3725 seconds,
    // shown as 5, and 42 milliseconds. The full hour drops out.
    const qint64 minutes = (milliseconds / 60000) % 60;
    const qint64 seconds = (milliseconds / 1000) % 60;
    const qint64 ms = milliseconds % 1000;
    return QStringLiteral("It takes about %1 minutes %2 seconds %3 milliseconds").arg(minutes).arg(seconds).arg(ms);
}

QString CsvField(const QString &value)
{
    // The separator is ";", so a comma needs no quotes. The text a;"b" comes out as "a;""b""".
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString v = value;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

namespace {

// Walks the data set from its first row into a file that replaces fileName
// only when everything was written.
void WriteExport(TDataSet *data, const QString &fileName, const std::function<void(QTextStream &)> &write)
{
    // Checked before the file is touched, so a closed data set leaves an existing export as it
    // was.
    if (!data || !data->Active())
        throw EHavrikError(QStringLiteral("There is no result to export."));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EHavrikError(QStringLiteral("Cannot create file %1: %2").arg(fileName, file.errorString()));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    write(out);
    // The stream buffers its text; without the flush a write error could go unnoticed by the
    // status check, and the tail would miss the commit. When either check fails, QSaveFile
    // discards its temporary file and the old one stays.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit())
        throw EHavrikError(QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
}

} // namespace

void ExportCsv(TDataSet *data, const QString &fileName)
{
    WriteExport(data, fileName, [data](QTextStream &out) {
        for (int i = 0; i < data->FieldCount(); ++i)
            out << CsvField(data->Fields(i)->DisplayLabel()) << ';';
        out << '\n';
        for (data->First(); !data->Eof(); data->Next()) {
            for (int i = 0; i < data->FieldCount(); ++i) {
                const TField *f = data->Fields(i);
                // NULL writes nothing between the separators, so the columns stay aligned: 1,
                // NULL, x gives "1;;x;". An empty text looks the same.
                if (!f->IsNull())
                    out << CsvField(f->AsString());
                out << ';';
            }
            out << '\n';
        }
    });
}

void ExportHtml(TDataSet *data, const QString &fileName)
{
    WriteExport(data, fileName, [data](QTextStream &out) {
        out << "<table>\n<tr>\n";
        for (int i = 0; i < data->FieldCount(); ++i)
            out << "<td>" << data->Fields(i)->DisplayLabel().toHtmlEscaped() << "</td>\n";
        out << "</tr>\n";
        for (data->First(); !data->Eof(); data->Next()) {
            out << "<tr>\n";
            for (int i = 0; i < data->FieldCount(); ++i) {
                const TField *f = data->Fields(i);
                // Written past toHtmlEscaped, which would turn the "&" into "&amp;". An empty text
                // gives an empty cell, so it can still be told from NULL.
                if (f->IsNull())
                    out << "<td>&nbsp;</td>\n";
                else
                    out << "<td>" << f->AsString().toHtmlEscaped() << "</td>\n";
            }
            out << "</tr>\n";
        }
        out << "</table>\n";
    });
}
