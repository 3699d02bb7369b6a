#pragma once
// Where the fldigi and WSJT-X links take a QSO's frequency from: [fldigi]
// freq and [wsjt] freq. One default for the links and the preferences page:
// the frequency of the program that made the QSO, which is right on a fresh
// install where that program does the rig control.
#include "core/MyIni.h"

#include <QString>

enum TRemoteFreqSource { rfsRig = 0, rfsProgram = 1, rfsDefault = 2 };

inline constexpr int cRemoteFreqSourceDefault = rfsProgram;

// section is "fldigi" or "wsjt".
inline int RemoteFreqSource(const QString &section)
{
    return ConfigIni ? ConfigIni->ReadInteger(section, QStringLiteral("freq"), cRemoteFreqSourceDefault)
                     : cRemoteFreqSourceDefault;
}
