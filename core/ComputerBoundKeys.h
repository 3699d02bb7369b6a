#pragma once
// Settings that name a program, its arguments or a host. A log's settings
// text travels with backups, handed-over files, imports and shared servers,
// so it must not choose what this computer runs, which addresses a daemon
// listens on or where a password is sent: these keys live in the local file
// of the settings store only, whatever [ConfigStorage] Items says.
#include <QString>

#include <vector>

class TMyIni;

enum class TComputerBoundKind { Program, Arguments, Host, Port };

struct TComputerBoundKey
{
    const char *Section; // matched without regard to case
    bool Numbered;       // the section name is followed by a device number (TRX1, ROT2)
    const char *Key;
    TComputerBoundKind Kind;
    // The program's own default; an empty text when there is none.
    QString (*Default)();
};

// The one list of these keys.
const std::vector<TComputerBoundKey> &ComputerBoundKeys();

// The entry of the key, or nullptr when the key may live in a log.
const TComputerBoundKey *FindComputerBoundKey(const QString &section, const QString &key);
inline bool IsComputerBoundKey(const QString &section, const QString &key)
{
    return FindComputerBoundKey(section, key) != nullptr;
}

// After a log is opened: values of these keys that only the log's text holds
// are taken for this computer one by one, each after the user agreed to a
// box that shows it (default No). A refused value is remembered in the local
// file, so the same value is not asked for again; a changed one is.
void AdoptComputerBoundValues(TMyIni &ini);

// Copies these keys from one log's local file to another's where the target
// has no value yet: a configuration copied on this computer keeps this
// computer's programs and hosts. A missing source copies nothing.
void CopyComputerBoundValues(const QString &fromLocalFile, const QString &toLocalFile);
