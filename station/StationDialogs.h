// What the station dialogs share: one way to run a modal dialog that tests
// can answer, and the strict reading of numbers typed by the operator.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;

// Runs the dialog modally and returns its result (QDialog::Accepted or
// Rejected). A runner in place answers instead of the event loop: it gets
// the dialog once it is set up and returns the result.
int ExecStationDialog(QDialog &dialog);
inline std::function<int(QDialog &dialog)> StationDialogRunner;

// The same for a dialog that the program reaches through its global while
// it runs; the global is empty again afterwards, also after an exception.
template <typename TDialog> int ExecPublishedDialog(TDialog &dialog, TDialog *&global)
{
    struct TReset
    {
        TDialog *&Global;
        ~TReset() { Global = nullptr; }
    } reset{global};
    global = &dialog;
    return ExecStationDialog(dialog);
}

// An optional sign and digits with at most one "." (no exponent, no comma,
// no "nan", "inf" or hexadecimal), blanks around allowed.
std::optional<double> ReadDecimal(const QString &text);
// The same with at most the given number of decimals.
bool IsDecimalWithPlaces(const QString &text, int places);
// An optional sign and digits only.
std::optional<qint64> ReadInteger(const QString &text);
