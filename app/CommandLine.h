// The program's command-line options, read before the application object
// exists so that printing the version needs no display.
#pragma once

#include <QStringList>

// The arguments after the program name, as the platform passes them.
QStringList ProgramArguments(int argc, char **argv);

// Whether "-v" or "--version" is among the arguments, in any letter case.
bool HasVersionOption(const QStringList &arguments);
