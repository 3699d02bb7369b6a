#pragma once
// Command-line options as the program reads them: names without regard to
// letter case, long options as "--name=value" or "--name value".
#include <QString>
#include <QStringList>

// True when "-short" or "--long" (or "--long=...") is present; short may be empty.
bool HasProgramOption(const QStringList &arguments, const QString &shortName, const QString &longName);
// The value of "--long=value" or "--long value" (or "-short value"); *present
// tells whether the option was there at all.
QString ProgramOptionValue(const QStringList &arguments, const QString &shortName, const QString &longName,
                           bool *present = nullptr);
