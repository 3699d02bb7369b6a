// Program identity: the version line, the user agents of the web clients, the
// About window and the new-version check all take it from here.
#pragma once

#include <QString>

inline constexpr char cProgramVersion[] = "3.4.0_Win";
inline constexpr char cBuildDate[] = "2026-11-21";
// What the new-version check compares a published release against.
inline constexpr int cVersionMajor = 3;
inline constexpr int cVersionMinor = 4;
inline constexpr int cVersionPatch = 0;
// The program's one web address: About window, changelog, ADIF headers,
// HTML pages. No site of ours is published yet, so it is empty, and where
// it is empty no address is shown.
inline constexpr char cHomePage[] = "";
inline bool HasHomePage() { return cHomePage[0] != '\0'; }

// "Havrik Ver:3.4.0_Win Date:2026-11-21", without a line end.
inline QString VersionLine()
{
    return QStringLiteral("Havrik Ver:") + QLatin1String(cProgramVersion) + QStringLiteral(" Date:")
           + QLatin1String(cBuildDate);
}
