/*
 * Looks up options in an argument list. Both public functions go through FindOption, so they agree
 * on what an option is, and the first match counts.
 */
#include "core/ProgramOptions.h"

namespace {
// Index of the option in arguments (program name at 0 skipped), -1 when absent;
// *inlineValue receives the text after "=".
qsizetype FindOption(const QStringList &args, const QString &shortName, const QString &longName,
                     QString *inlineValue, bool *hasInline)
{
    *hasInline = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        QString name, value;
        bool withValue = false;
        // Tested before the single dash, since "--name" begins with "-" too.
        if (a.startsWith(QLatin1String("--"))) {
            name = a.mid(2);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            name = a.mid(1);
        } else {
            continue;
        }
        // Cuts at the first "=", so "--name=a=b" has the value "a=b".
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            withValue = true;
        }
        const bool isLong = a.startsWith(QLatin1String("--"));
        const QString &wanted = isLong ? longName : shortName;
        // An empty wanted name is passed over; otherwise "-=x", whose name is empty, would match
        // an option without a short form.
        if (!wanted.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0) {
            *inlineValue = value;
            *hasInline = withValue;
            return i;
        }
    }
    return -1;
}
} // namespace

bool HasProgramOption(const QStringList &arguments, const QString &shortName, const QString &longName)
{
    QString v;
    bool inl;
    return FindOption(arguments, shortName, longName, &v, &inl) >= 0;
}

QString ProgramOptionValue(const QStringList &arguments, const QString &shortName, const QString &longName,
                           bool *present)
{
    QString value;
    bool hasInline = false;
    const qsizetype i = FindOption(arguments, shortName, longName, &value, &hasInline);
    if (present)
        *present = i >= 0;
    if (i < 0)
        return QString();
    // "--name=" gives an empty value and does not reach for the next argument.
    if (hasInline)
        return value;
    // A following argument with a leading dash counts as another option, so a value "-5" has to be
    // given as "--name=-5".
    if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
        return arguments[i + 1];
    return QString();
}
