#pragma once
// The mode conversion files: their names, the content built into the
// program, reading and writing them, and the NAME=VALUE lookups of the
// mode conversions. Plain functions; no state.
#include "platform/HavrikError.h"

#include <QString>
#include <QStringList>

inline constexpr char cSubmodeModeFile[] = "submode_mode.txt";
inline constexpr char cImportModeFile[] = "import_mode.txt";
inline constexpr char cExceptionModeFile[] = "exception_mode.txt";
inline constexpr char cModeFilesReadme[] = "README_modefiles";

// A mode file that cannot be read or written.
class EModeFileError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

// The per-user configuration folder the files live in, ending in "/".
QString ModeFilesFolder();

// The built-in content of one of the four files: one entry per line, each
// line ending in "\n". Empty for any other name.
QString DefaultModeFileText(const QString &fileName);

// The lines of a UTF-8 text file with LF, CR LF or CR line ends; a final
// line end adds no empty line. Throws EModeFileError.
QStringList ReadModeFile(const QString &path);
// The lines of an "import_mode.txt" as an earlier version wrote it by default.
bool IsFormerImportModeDefault(const QStringList &lines);
// Writes the text to path + ".part" and renames that into place. Without
// replace an existing file is kept and the write fails. Throws EModeFileError.
void WriteModeFile(const QString &path, const QString &text, bool replace);

// Index of the first line whose part before its first "=" equals the name,
// ignoring case; -1 when none. A line without "=" has no name.
qsizetype ModeListIndexOfName(const QStringList &list, const QString &name);
// The part after the first "=" (empty for a line without one).
QString ModeListValue(const QString &line);
// Index of the first line equal to the text, ignoring case; -1 when none.
qsizetype ModeListIndexOf(const QStringList &list, const QString &text);
