#pragma once
// Super check partial: the known contest calls, searched for every entry
// that contains the characters typed so far.
//
// All entries are held as one text, "\n" + each entry + "\n", so a search
// is a single substring pass with no per-entry objects.
// GUI thread only; Find does not change the index.
#include "platform/HavrikError.h"

#include <QString>
#include <QStringList>

class EScpIndexError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

class TScpIndex
{
public:
    TScpIndex() = default;

    // Replaces the index with the file's entries (UTF-8; "\n", "\r\n" and
    // "\r" line ends). Throws EScpIndexError when the file cannot be read,
    // keeping the previous contents.
    void LoadFromFile(const QString &FileName);
    // Each line cut of characters below 33 at both ends; empty lines and
    // lines beginning with "#" or "!" are skipped; the rest is taken as is,
    // in order, duplicates included.
    void LoadFromStrings(const QStringList &Lines);

    // Clears Results, then appends in list order every entry containing
    // Partial (case-sensitive), each once. Nothing for an empty Partial or
    // one holding a line break.
    void Find(const QString &Partial, QStringList &Results) const;

    const QString &Text() const { return FText; }
    int Count() const { return FCount; }

private:
    QString FText;
    int FCount = 0;
};
