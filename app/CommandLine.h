// The program's command-line options, read before the application object
// exists so that printing the version needs no display.
#pragma once

#include <QStringList>

// The arguments after the program name, as the platform passes them.
QStringList ProgramArguments(int argc, char **argv);

// Whether "-v" or "--version" is among the arguments, in any letter case.
bool HasVersionOption(const QStringList &arguments);
// Whether "-h" or "--help" is among the arguments, in any letter case.
bool HasHelpOption(const QStringList &arguments);
// Whether "--debug" (with or without "=NR") is among them.
bool HasDebugOption(const QStringList &arguments);

// The lines printed after the version line for --help, each ending with a
// line feed.
QString HelpText();

// Points standard output and standard error at the file (emptied first),
// the console log with its size limit (StartConsoleLog); at the null
// device when the name is empty or the file cannot be made.
void RedirectStandardOutput(const QString &fileName);
