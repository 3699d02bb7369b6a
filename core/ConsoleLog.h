#pragma once
// Console diagnostics: one line to standard output, whole even when several
// threads write (standard output goes to the console log file or nowhere).
#include <QString>

void ConsoleWriteLine(const QString &line);
