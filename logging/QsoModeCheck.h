// Whether a QSO may be logged with a mode.
#pragma once

#include <QString>

// True for a mode the mode box offers or knows: a built-in mode, an entry
// of the user's mode list ([NewQSO] Modes) or of the digital modes
// ([Modes] Digi), matched whole and exactly. Blank is never a mode.
bool IsLoggableMode(const QString &mode);
