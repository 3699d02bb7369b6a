/*
 * Turns the raw argument vector into a string list without the program name and answers yes-or-no
 * questions about it. The three option checks pass through one local helper, which rebuilds the
 * list shape the option reader expects. The help text and the redirection of standard output stand
 * apart from the list and keep no state here.
 */
#include "app/CommandLine.h"

#include "core/ConsoleLog.h"
#include "core/ProgramOptions.h"

QStringList ProgramArguments(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program name: argc 3 gives two entries, argc 1 or 0 an empty
    // list.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

namespace {

// The option reader skips the program name, which these lists leave out.
bool Has(const QStringList &arguments, const QString &shortName, const QString &longName)
{
    // The blank entry takes the program name's slot. Without it the reader would skip the first
    // real argument, and a lone "-v" would go unnoticed.
    return HasProgramOption(QStringList{QString()} + arguments, shortName, longName);
}

} // namespace

bool HasVersionOption(const QStringList &arguments)
{
    return Has(arguments, QStringLiteral("v"), QStringLiteral("version"));
}

bool HasHelpOption(const QStringList &arguments)
{
    return Has(arguments, QStringLiteral("h"), QStringLiteral("help"));
}

bool HasDebugOption(const QStringList &arguments)
{
    return Has(arguments, QString(), QStringLiteral("debug"));
}

QString HelpText()
{
    static const char *const lines[] = {
        "",
        "-h     --help           Print this help and exit",
        "-r KEY --remote=KEY     Start with remote mode KEY= one of J,M,K",
        "                        (for KEY see: NewQSO shortcut keys)",
        "-v     --version        Print version and exit",
        "       --debug=NR       Set debug level to NR",
        "",
        "Debug level NRs:",
        "     0  No debug messages",
        "     1  All debug messages",
        "     2  All debug messages + some additional RBNmonitor & DXCluster debugs",
        "Negative values can be combined (binary bitwise OR)",
        "    -2  AdifImport & ImportProgress debug messages",
        "    -4  Wsjtx remote & Worked grids debug messages",
        "    -8  CW keying & TRXControl debug messages",
        "   -16  Grayline map RBN debug messages",
        "",
    };
    QString text;
    // Each entry is read as Latin-1, one byte per character, so text in another encoding would
    // come out garbled.
    for (const char *line : lines)
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    return text;
}

void RedirectStandardOutput(const QString &fileName)
{
    // The null device is tried only after the named file has failed.
    if (!StartConsoleLog(fileName))
        StartConsoleLog(QStringLiteral("/dev/null"), 0);
}
