#pragma once
// The settings store: a per-log INI file and a local (this computer) INI
// file behind one interface and one lock. A call goes to the local file when
// its local flag is set, when its section is listed in [ConfigStorage]
// Items, or when its key is one of the computer-bound keys
// (core/ComputerBoundKeys.h); otherwise to the per-log file.
//
// Every operation may be called from any thread. Failed file writes raise
// EIniFileError to the caller; the in-memory change is kept.
#include "platform/ini/IniFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class TMyIni
{
public:
    // Loads both files (an absent file gives an empty image); caching off.
    TMyIni(const QString &IniFile, const QString &LocalIniFile);
    // Writes both files whatever the caching state; errors only warned.
    ~TMyIni();
    TMyIni(const TMyIni &) = delete;
    TMyIni &operator=(const TMyIni &) = delete;

    QString ReadString(const QString &Section, const QString &Key, const QString &Default,
                       bool Local = false) const;
    int ReadInteger(const QString &Section, const QString &Key, int Default, bool Local = false) const;
    // True for text beginning with "1", false for other text, the default
    // when absent or empty.
    bool ReadBool(const QString &Section, const QString &Key, bool Default, bool Local = false) const;
    double ReadFloat(const QString &Section, const QString &Key, double Default) const;

    void WriteString(const QString &Section, const QString &Key, const QString &Value, bool Local = false);
    void WriteInteger(const QString &Section, const QString &Key, int Value, bool Local = false);
    void WriteBool(const QString &Section, const QString &Key, bool Value, bool Local = false);
    void WriteFloat(const QString &Section, const QString &Key, double Value);

    void DeleteKey(const QString &Section, const QString &Key, bool Local = false);
    // Both replace the list's contents.
    void ReadSection(const QString &Section, QStringList &List, bool Local = false) const;
    void ReadSectionRaw(const QString &Section, QStringList &List) const;
    bool SectionExists(const QString &Section) const;
    // False, and nothing written, when the section does not exist.
    bool EraseSection(const QString &Section);

    // Writes both files now, pending changes or not.
    void SaveToDisk();
    // On both files; switching off writes pending changes.
    void SetCacheUpdates(bool Value);
    // The per-log file's state.
    bool GetCacheUpdates() const;
    // The per-log file's text as it stands in memory, written or not.
    QString PerLogText() const;
    // Replaces the per-log image by Text and writes the file, changed or
    // not; a failed write raises EIniFileError with the text kept in memory.
    void SetPerLogText(const QString &Text);
    // The files whose changes are not on disk (caching on, or a failed write).
    QStringList UnsavedFiles() const;

    // Whether the part of the name before the first "." is a word of the
    // local-section list (case-sensitive). Also used for group words such
    // as "WindowSize" that are not section names.
    bool IsLocalSection(const QString &Section) const;
    // Takes the list from [ConfigStorage] Items of the global ConfigIni.
    void LoadLocalSections();

    // Computer-bound keys that the per-log file holds and the local file
    // does not, with the per-log file's spelling of their names.
    struct TLogValue
    {
        QString Section, Key, Value;
    };
    std::vector<TLogValue> LogOnlyComputerBoundValues() const;

    const QString IniFileName;

private:
    TIniFile &FileFor(const QString &Section, bool Local) const;
    TIniFile &FileFor(const QString &Section, const QString &Key, bool Local) const;

    // Recursive: EraseSection calls SectionExists while holding it.
    // Declared first so that it outlives the file objects.
    mutable std::recursive_mutex IniLock;
    std::unique_ptr<TIniFile> FIni;
    std::unique_ptr<TIniFile> FLocalIni;
    QString LocalSections;
};

// Made by the data module and replaced at every log opening; nullptr until
// then. Do not keep it across a log switch.
extern TMyIni *ConfigIni;

// The message for a server setting that has no value (the program assumes
// no host nobody runs for it): what is missing in words, then the key, as
// "<what> is not set: fill in the setting [<section>] <key>."
QString HostNotSetText(const QString &what, const QString &section, const QString &key);
