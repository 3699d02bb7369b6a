#pragma once
// Where the file dialogs of imports and exports open: the folder last used
// for that kind of file on this computer, else the user's home folder.
#include <QString>

// Ends with "/". A remembered folder that no longer exists gives the home.
QString FileDialogFolder(const QString &kind);
// Keeps the folder of the chosen file (nothing for an empty name).
void RememberFileDialogFolder(const QString &kind, const QString &file);
