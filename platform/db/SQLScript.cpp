/*
 * Splits a script into statements and runs them one after another on a connection. Parse walks the
 * text once, gathers a statement in a buffer and hands it to flush at each terminator; on the way,
 * directives change the defines, the stack of branches or the terminator. It works on local copies
 * of the defines and the terminator, so a script can be parsed again from the same start. Execute
 * has the whole script parsed before the first statement runs, and starts the transaction wherever
 * it finds it inactive.
 */
#include "platform/db/SQLScript.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"

#include <QRegularExpression>

TSQLScript::TSQLScript(QObject *owner) : QObject(owner) {}

TSQLTransaction *TSQLScript::Transaction() const
{
    if (FTransaction)
        return FTransaction.data();
    return FDatabase ? FDatabase->Transaction() : nullptr;
}

// Names are kept in upper case because Parse raises the argument of a directive to upper case
// before it looks it up.
void TSQLScript::SetDefines(const QStringList &d)
{
    FDefines.clear();
    for (const QString &s : d)
        FDefines.insert(s.trimmed().toUpper());
}

std::vector<TSQLScript::TItem> TSQLScript::Parse()
{
    std::vector<TItem> items;
    QSet<QString> defines = FDefines;
    QString terminator = FTerminator;
    // Each level of #IFDEF: whether its branch runs, and whether its parent runs.
    struct TLevel { bool Active; bool ParentActive; };
    std::vector<TLevel> levels;
    auto running = [&] { return levels.empty() || levels.back().Active; };

    const QString &s = FScript;
    const qsizetype n = s.size();
    qsizetype i = 0;
    QString current;

    auto flush = [&](const QString &text) {
        const QString stmt = text.trimmed();
        // Whether a statement counts is decided here, at its end. In a branch that is off, SET
        // TERM and COMMIT are dropped as well.
        if (stmt.isEmpty() || !running())
            return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = setTerm.match(stmt);
        if (m.hasMatch()) {
            // With ";" in force, "SET TERM ^ ;" arrives here as "SET TERM ^" and makes "^" the
            // terminator; "SET TERM ; ^" later brings ";" back.
            terminator = m.captured(1);
            return;
        }
        static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (commit.match(stmt).hasMatch()) {
            items.push_back({QStringLiteral("COMMIT"), true});
            return;
        }
        items.push_back({stmt, false});
    };

    // Looks at the statement gathered so far, not at the line: once a statement has text, a "#" in
    // it is ordinary text, even at the start of a line.
    auto atLineStart = [&] { return current.trimmed().isEmpty(); };

    while (i < n) {
        const QChar c = s.at(i);
        // Directives stand alone on their line at the start of a statement.
        if (c == QLatin1Char('#') && atLineStart()) {
            qsizetype e = s.indexOf(QLatin1Char('\n'), i);
            if (e < 0)
                e = n;
            const QString line = s.mid(i + 1, e - i - 1).trimmed();
            const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            const QString word = words.isEmpty() ? QString() : words[0].toUpper();
            QString arg = words.size() > 1 ? words[1].toUpper() : QString();
            if (arg.endsWith(terminator.toUpper()))
                arg.chop(terminator.size());
            if (word == QLatin1String("IFDEF") || word == QLatin1String("IFNDEF")) {
                const bool parent = running();
                const bool cond = defines.contains(arg) == (word == QLatin1String("IFDEF"));
                // A block inside a branch that is off stays off, and ParentActive keeps its #ELSE
                // from switching it on.
                levels.push_back({parent && cond, parent});
            } else if (word == QLatin1String("ELSE")) {
                if (!levels.empty())
                    levels.back().Active = levels.back().ParentActive && !levels.back().Active;
            } else if (word == QLatin1String("ENDIF")) {
                if (!levels.empty())
                    levels.pop_back();
            } else if (word == QLatin1String("DEFINE")) {
                if (running())
                    defines.insert(arg);
            } else if (word == QLatin1String("UNDEF") || word == QLatin1String("UNDEFINE")) {
                if (running())
                    defines.remove(arg);
            }
            // Anything else after "#" is a comment line.
            current.clear();
            i = e;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            qsizetype e = i + 1;
            while (e < n) {
                if (s.at(e) == c) {
                    // A doubled quote belongs to the text: in 'a'';b' the scan passes the pair and
                    // the ";" and stops at the last quote. An unclosed quote takes in the rest of
                    // the script.
                    if (e + 1 < n && s.at(e + 1) == c) {
                        e += 2;
                        continue;
                    }
                    break;
                }
                ++e;
            }
            const qsizetype end = e < n ? e + 1 : n;
            current += s.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            qsizetype e = s.indexOf(QLatin1Char('\n'), i);
            if (e < 0)
                e = n;
            i = e; // comments are not sent
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = e < 0 ? n : e + 2;
            // Executable comments such as /*!40101 ... */ carry SQL: keep them.
            if (i + 2 < n && s.at(i + 2) == QLatin1Char('!'))
                current += s.mid(i, end - i);
            else
                current += QLatin1Char(' ');
            i = end;
            continue;
        }
        if (s.mid(i, terminator.size()) == terminator) {
            flush(current);
            current.clear();
            i += terminator.size();
            continue;
        }
        current += c;
        ++i;
    }
    // The last statement needs no terminator.
    flush(current);
    return items;
}

QStringList TSQLScript::Statements()
{
    QStringList r;
    for (const TItem &it : Parse())
        r << it.Text;
    return r;
}

void TSQLScript::Execute()
{
    if (!FDatabase)
        throw EDatabaseError(QStringLiteral("Script has no database"));
    TSQLTransaction *t = Transaction();
    if (!t)
        throw EDatabaseError(QStringLiteral("Script has no transaction"));
    if (t->Database() != FDatabase)
        t->SetDatabase(FDatabase);
    for (const TItem &it : Parse()) {
        if (it.Commit) {
            // Errors from a commit or a start go straight to the caller; OnException hears only of
            // those from ExecuteDirect. The commit leaves the transaction inactive, so the next
            // statement starts it again.
            t->Commit();
            continue;
        }
        if (!t->Active())
            t->StartTransaction();
        try {
            FDatabase->ExecuteDirect(it.Text);
        } catch (const EDatabaseError &e) {
            if (!OnException || !OnException(it.Text, e))
                throw;
        }
    }
}
