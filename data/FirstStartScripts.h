#pragma once
// The two shell scripts the first-start dialog leaves in the user's home
// folder for a local MySQL/MariaDB server: one creates the program's user
// (run in a terminal, with sudo), one backs up every log database.
// Typed values reach the scripts only after these checks, each as a quoted
// shell word; no script ever holds a password: the clients ask for it.
#include <QString>

// Marker files the user-creation script leaves behind.
inline constexpr char cUserCreatedMarker[] = "hvkSQLUsrCreate";
inline constexpr char cScriptDoneMarker[] = "hvkBashDone";

// Empty when the value is fit for a script, else the text to show.
// User name: letters, digits and "_", 4 to 32 characters.
QString CheckScriptUserName(const QString &user);
// Host: letters, digits and ".", "-", "_", ":" (names and addresses).
QString CheckScriptHost(const QString &host);
// Port: digits only, 1 to 65535.
QString CheckScriptPort(const QString &port);

// The text as one single-quoted shell word.
QString ShellQuote(const QString &text);

// The scripts' texts; markerDir ends with "/". They raise EHavrikError
// when a value fails its check.
QString CreateUserScriptText(const QString &user, const QString &markerDir);
QString BackupScriptText(const QString &host, const QString &port, const QString &user);
