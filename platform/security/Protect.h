#pragma once
// Protected form of stored passwords, bound to the user account.
//
// AES-256-GCM with a random per-user key kept in "havrik.key" (mode 0600)
// in the per-user configuration folder; the key file is made on first
// protection. Stored form: "HVKP1:" + base64(nonce(12) | ciphertext | tag(16)),
// the marker also being the authenticated data, so a format change or a
// foreign value is detected instead of decrypted into garbage.
//
// Readers accept a value stored earlier without protection: a text without
// the marker is returned unchanged. A plain value that itself starts with
// the marker is taken as protected and fails.
//
// Thread-safe: the key is read once and cached behind a std::mutex.
#include "platform/HavrikError.h"

#include <QString>

#include <array>
#include <mutex>

// Raised only by ProtectText when no key can be read or made (folder not
// writable, damaged key file) or the random source fails.
class EProtectError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

class TProtect
{
public:
    // KeyFolder: folder of the key file; empty means the per-user
    // configuration folder ($XDG_CONFIG_HOME/havrik/), looked up on every
    // key load so it follows the environment.
    explicit TProtect(const QString &KeyFolder = QString());
    ~TProtect();
    TProtect(const TProtect &) = delete;
    TProtect &operator=(const TProtect &) = delete;

    // Empty stays empty (no key is made for it). Throws EProtectError.
    QString ProtectText(const QString &Plain);
    // Never throws. Empty and unmarked texts come back unchanged with
    // *ok = true; a marked text that does not decrypt (other key, damaged,
    // no key file) gives "" and *ok = false. Never creates a key file.
    QString UnprotectText(const QString &Stored, bool *ok = nullptr);

    // Another folder for the key file (empty: the default); drops the
    // cached key.
    void SetKeyFolder(const QString &KeyFolder);
    // Drops the cached key, as a restart of the program does.
    void ForgetKey();
    // Full name of the key file this object uses now.
    QString KeyFileName() const;

private:
    using TKey = std::array<unsigned char, 32>;
    // Copies the key into Key; false when there is none and Create is off.
    // Throws EProtectError only when Create is on.
    bool GetKey(TKey &Key, bool Create);
    QString KeyFileNameLocked() const;

    mutable std::mutex FKeyLock; // guards the fields below
    QString FKeyFolder;
    TKey FKey{};
    QString FKeyPath; // file FKey was read from; empty: nothing cached
};

// The marker that starts every protected text.
inline constexpr char ProtectMarker[] = "HVKP1:";

// True when Stored carries the protection marker.
bool IsProtectedText(const QString &Stored);

// The program-wide instance behind the functions below. It uses the
// per-user configuration folder unless SetProtectKeyFolder chose another.
QString ProtectText(const QString &Plain);
QString UnprotectText(const QString &Stored, bool *ok = nullptr);
// Folder for the key file of the functions above; empty: back to the
// per-user configuration folder. Drops the cached key.
void SetProtectKeyFolder(const QString &Folder);
// Drops the cached key of the functions above.
void ForgetProtectKey();
