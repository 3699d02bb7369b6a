#include "data/SqlConsole.h"

#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <array>
#include <exception>
#include <functional>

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

TSqlConsoleResult RunConsoleStatement(TSQLQuery *query, TSQLTransaction *transaction, const QString &sql)
{
    TSqlConsoleResult result;
    query->Close();
    query->SetParseSQL(false); // the operator's text goes to the engine as typed
    query->SetSQL(sql);
    if (transaction->Active())
        transaction->Rollback();
    try {
        transaction->StartTransaction();
        if (IsRowStatement(sql)) {
            query->Open();
            result.Rows = true;
        } else {
            query->ExecSQL();
            transaction->Commit();
        }
    } catch (const std::exception &e) {
        result.Rows = false;
        result.Failed = true;
        const auto *h = dynamic_cast<const EHavrikError *>(&e);
        result.Message = h ? h->Message() : QString::fromUtf8(e.what());
        try {
            query->Close();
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
    const qint64 minutes = (milliseconds / 60000) % 60;
    const qint64 seconds = (milliseconds / 1000) % 60;
    const qint64 ms = milliseconds % 1000;
    return QStringLiteral("It takes about %1 minutes %2 seconds %3 milliseconds").arg(minutes).arg(seconds).arg(ms);
}

QString CsvField(const QString &value)
{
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
    if (!data || !data->Active())
        throw EHavrikError(QStringLiteral("There is no result to export."));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EHavrikError(QStringLiteral("Cannot create file %1: %2").arg(fileName, file.errorString()));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    write(out);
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
