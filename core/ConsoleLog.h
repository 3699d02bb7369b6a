#pragma once
// Console diagnostics: one line to standard output, whole even when several
// threads write (standard output goes to the console log file or nowhere).
#include <QString>

void ConsoleWriteLine(const QString &line);

// The size at which the console log is moved aside: a flood of messages at
// a debug level fills at most twice this much of the disk.
inline constexpr qint64 cConsoleLogLimit = 10 * 1024 * 1024;

// Standard output and standard error into fileName, emptied first (0600).
// Once the file has reached limit bytes, the next console line moves it to
// fileName + ".1" (replacing an older one) and starts the file anew; when
// no new file can be made the output stops. False, and nothing changed,
// when fileName cannot be made.
bool StartConsoleLog(const QString &fileName, qint64 limit = cConsoleLogLimit);
// The size check off; the output stays where it is.
void EndConsoleLog();
