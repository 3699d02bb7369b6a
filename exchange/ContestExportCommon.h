#pragma once
// What the contest export windows share: their file dialogs (answered by
// tests), the checks before a file is written, the export error box and
// the text form of their files.
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QLabel;
class QWidget;

// Runs a file dialog and returns the chosen file, empty when cancelled.
// Tests put an answerer in place of the dialog; it gets the dialog as set
// up, so title, filter, suffix and folder can be looked at.
using TFileDialogAnswerer = std::function<QString(QFileDialog *dialog)>;
TFileDialogAnswerer SetContestFileDialogAnswerer(TFileDialogAnswerer answerer);
QString RunContestFileDialog(QFileDialog *dialog);

// A save dialog that leaves the overwrite question to the export.
QFileDialog *NewContestSaveDialog(QWidget *parent, const QString &objectName, const QString &filter,
                                  const QString &suffix);

// The folder a save dialog starts in: the user's home folder for an empty
// file name, else the file's own folder.
QString ExportStartFolder(const QString &fileName);

// Before an export writes fileName: an existing file is replaced only when
// the user agrees ("Question ..."), and an empty name is refused
// ("Error ..."). False: stop. The old file stays until the new one is
// complete.
bool ConfirmExportTarget(const QString &fileName, QWidget *owner);

// "An error occurred during export:" + CR LF + the failure text.
void ShowExportError(const QString &failure, QWidget *owner);

// Writes the lines, each ended by CR LF, in UTF-8 under a temporary name
// that takes fileName's place when complete. Raises EHavrikError naming
// the file when it cannot be written.
void WriteExportLines(const QString &fileName, const QStringList &lines);

// A result line in the given colour (red for a warning).
void ShowResultLine(QLabel *label, const QString &text, bool warning);
bool IsWarningLine(const QLabel *label);

// ASCII letters upper-cased, everything else left alone.
QString AsciiUpper(const QString &text);
