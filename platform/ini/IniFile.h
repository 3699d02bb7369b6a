#pragma once
// In-memory image of one INI file, written back whole and safely.
//
// File form: "[Section]" lines, then "key=value" lines. Rules chosen here:
// - Section and key names match case-insensitively; the first-seen spelling
//   is the one written.
// - Blanks (spaces, tabs) at both ends of names and values do not count:
//   they are dropped on load and on write alike, so a read never depends on
//   whether the file was reloaded. Inner text is kept as is, no quoting or
//   escaping; a line break inside a name or value is stored as a space.
//   A key ends at its first "=", so a key name must not contain one.
// - Duplicate keys: the first one wins for reads and writes; DeleteKey
//   removes them all. A section header seen again continues the first one
//   (the sections merge on the next write).
// - Comment lines (";" or "#" first), blank lines and lines that are not
//   "key=value" are kept in place. Key lines are written back as
//   "key=value", so hand-typed spacing around "=" is normalised.
// - Lines before the first header are kept but hold no readable keys.
// - Reads accept "\n", "\r\n" and "\r" line ends; writes use "\n"; UTF-8.
// Not thread-safe (its owner locks), but reentrant.
#include "platform/HavrikError.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class EIniFileError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

// Replaces the file by Data whole, or leaves it as it was: written aside
// and renamed over it, keeping its mode; a new file gets the process umask.
// Creates missing folders. Throws EIniFileError naming the file.
void WriteSettingsFile(const QString &FileName, const QByteArray &Data);

class TIniFile
{
public:
    // Loads the file; an absent file gives an empty image. Throws
    // EIniFileError when the file exists but cannot be read.
    explicit TIniFile(const QString &FileName);
    // Writes pending changes; a failure here is only reported by qWarning.
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // 32-bit signed decimal; the default when absent or not a whole number.
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    // True when the text begins with "1", false for other text, the default
    // when absent or empty.
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
    // "." decimal whatever the locale; the default when absent, not a number
    // or not finite.
    double ReadFloat(const QString &Section, const QString &Key, double Default) const;

    // Every change below writes the file at once unless caching is on; one
    // that changes nothing writes nothing. A failed write throws
    // EIniFileError and leaves the change in memory, pending.
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Key, int Value);
    void WriteBool(const QString &Section, const QString &Key, bool Value);
    void WriteFloat(const QString &Section, const QString &Key, double Value);
    // Both return whether anything was removed.
    bool DeleteKey(const QString &Section, const QString &Key);
    bool EraseSection(const QString &Section);

    // Key names in file order, each once.
    QStringList ReadSection(const QString &Section) const;
    // The section's "key=value" lines in file order, duplicates included.
    QStringList ReadSectionRaw(const QString &Section) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Key) const;

    // Writes the image now, pending changes or not.
    void UpdateFile();
    // Switching caching off writes pending changes.
    void SetCacheUpdates(bool Value);
    bool GetCacheUpdates() const { return FCacheUpdates; }
    // Whether the image holds changes the file does not have yet (caching
    // on, or the last write failed).
    bool Modified() const { return FDirty; }

    // The whole file text as it would be written.
    QString GetText() const;
    // Replaces the image by a parsed text; a change like any write.
    void SetText(const QString &Text);

    // Theirs with the changes from Base to Mine applied, for a text that
    // others may have changed since Base was read: keys Mine adds or gives
    // another value are written, keys of Base that Mine lacks are deleted
    // (a section Mine lacks goes once it holds no key); every other line of
    // Theirs stays as it is. No file is involved.
    static QString MergeChanges(const QString &Base, const QString &Mine, const QString &Theirs);

private:
    struct TLine
    {
        bool IsKey = false;
        QString Key;  // key lines: the name as spelled
        QString Text; // key lines: the value; other lines: the raw line
    };
    struct TSection
    {
        QString Name;
        std::vector<TLine> Lines;
        QHash<QString, int> KeyIndex; // folded key -> first line with it
    };

    void Load();
    void Parse(const QString &Text);
    void Changed();
    void ReindexSections();
    static void ReindexKeys(TSection &Section);
    const TSection *FindSection(const QString &Section) const;
    TSection &ObtainSection(const QString &Section);
    const TLine *FindKey(const QString &Section, const QString &Key) const;

    QString FFileName;
    std::vector<TLine> FPreamble; // lines before the first header
    std::vector<TSection> FSections;
    QHash<QString, int> FSectionIndex; // folded name -> index in FSections
    bool FCacheUpdates = false;
    bool FDirty = false;
};
