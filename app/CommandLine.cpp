#include "app/CommandLine.h"

QStringList ProgramArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool HasVersionOption(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.compare(QLatin1String("-v"), Qt::CaseInsensitive) == 0
            || argument.compare(QLatin1String("--version"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
