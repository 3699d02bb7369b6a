// What the station dialogs share: one way to run a modal dialog that tests
// can answer, a short text prompt, and the strict reading of numbers typed
// by the operator.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Runs the dialog modally and returns its result (QDialog::Accepted or
// Rejected). A runner in place answers instead of the event loop: it gets
// the dialog once it is set up and returns the result.
int ExecStationDialog(QDialog &dialog);
inline std::function<int(QDialog &dialog)> StationDialogRunner;

// A caption, a prompt of one or more lines and an edit starting with the
// initial text; nullopt on Cancel. Runs through ExecStationDialog; the
// dialog's edit is named "edtValue".
std::optional<QString> AskStationText(QWidget *owner, const QString &caption, const QString &prompt,
                                      const QString &initial);

// An optional sign and digits with at most one "." (no exponent, no comma,
// no "nan", "inf" or hexadecimal), blanks around allowed.
std::optional<double> ReadDecimal(const QString &text);
// The same with at most the given number of decimals.
bool IsDecimalWithPlaces(const QString &text, int places);
// An optional sign and digits only.
std::optional<qint64> ReadInteger(const QString &text);
