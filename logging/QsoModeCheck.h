// Whether a QSO may be logged with a mode.
#pragma once

#include <QString>

// True for a mode the program knows: a built-in mode, an entry of the
// user's mode list ([NewQSO] Modes) or of the digital modes ([Modes] Digi),
// or a submode of the mode conversion list (Q65, FST4W), matched whole and
// exactly. Blank is never a mode.
bool IsLoggableMode(const QString &mode);
