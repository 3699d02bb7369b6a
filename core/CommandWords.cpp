/*
 * Splits a command line into a program and its arguments and fills placeholders in them.
 * SplitQuotedArgs first offers the whole unquoted line to the resolver, then ever longer runs of
 * the words from SplitCommandWords. ReplaceInArgs works on the finished list, so a value with
 * blanks stays one argument.
 */
#include "core/CommandWords.h"

QStringList SplitCommandWords(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Tells an empty quoted word from no word: "" yields an empty argument, a run of blanks yields
    // nothing.
    bool begun = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            begun = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
                               || c == QLatin1Char('\n'))) {
            if (begun)
                words << word;
            word.clear();
            begun = false;
        } else {
            word += c;
            begun = true;
        }
    }
    if (begun)
        words << word;
    return words;
}

bool SplitQuotedArgs(const QString &line, const TProgramResolver &resolver, QString &program,
                     QStringList &arguments)
{
    program.clear();
    arguments.clear();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (!trimmed.contains(QLatin1Char('"')) && resolver) {
        const QString whole = resolver(trimmed);
        if (!whole.isEmpty()) {
            program = whole;
            return true;
        }
    }
    const QStringList words = SplitCommandWords(line);
    if (words.isEmpty())
        return false;
    // Finds unquoted paths with blanks: for "/opt/my app/run -v" it tries "/opt/my", then "/opt/my
    // app/run". The shortest prefix that resolves wins.
    if (resolver) {
        QString prefix;
        for (int i = 0; i < words.size(); ++i) {
            prefix = i == 0 ? words.at(0) : prefix + QLatin1Char(' ') + words.at(i);
            const QString path = resolver(prefix);
            if (!path.isEmpty()) {
                program = path;
                arguments = words.mid(i + 1);
                return true;
            }
        }
    }
    // Nothing resolved: the outputs are filled all the same, but the result is false.
    program = words.first();
    arguments = words.mid(1);
    return false;
}

QStringList ReplaceInArgs(const QStringList &arguments, const QString &placeholder, const QString &value)
{
    // QString::replace with an empty search text would insert the value between all characters.
    if (placeholder.isEmpty())
        return arguments;
    QStringList result;
    result.reserve(arguments.size());
    for (QString a : arguments)
        result << a.replace(placeholder, value);
    return result;
}
