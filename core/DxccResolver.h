#pragma once
// Turns a callsign as heard on the air (portable prefixes and suffixes,
// area digits and letters, maritime and aeronautical mobile) into the one
// key that is looked up in the country tables. Holds no state of its own
// besides the tables it consults, which it does not own.
#include "core/DxccTable.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class TDxccSuffixRules;

struct TDxccLookup
{
    bool Found = false;
    TDxccEntry Entry;
    int Adif = 0; // 0 when the entry's number is no whole number
    bool Deleted = false; // found in the deleted-entity table
};

class TDxccResolver
{
public:
    // Any of the three may be null: a missing table finds nothing, missing
    // rules ignore no suffix.
    TDxccResolver(const TDxccTable *table, const TDxccTable *delTable, const TDxccSuffixRules *suffixRules);

    // The deleted-entity table first, then the country table.
    TDxccLookup Lookup(QStringView key, QStringView date, int mode) const;
    // The key for the upper-case call on the date ("yyyy/mm/dd"): the call
    // itself, a changed call, a bare prefix, a "/"-form the tables hold, or
    // "?" for maritime and aeronautical mobile.
    QString Resolve(const QString &call, QStringView date) const;
    // The same key as a view into the call, into a constant or into the
    // store, whose room is reused: a lookup on a hot path allocates nothing
    // and touches no string shared with other threads.
    QStringView ResolveKey(QStringView call, QStringView date, QString &store) const;

    // Begins with one of the prefixes whose fourth character is an area letter.
    static bool HasAreaLetterPrefix(QStringView call);
    // Replaces the fourth character (appends it to a three-character call);
    // false and unchanged for a shorter call.
    static bool SetAreaLetter(QString &call, QChar letter);
    // A whole number after upper-casing, not beginning with "X".
    static bool IsNumberText(QStringView text);
    // Every part between "/", empty parts kept.
    static QStringList SplitText(QStringView text);
    // The character at a position, a null character outside the text.
    static QChar CharAt(QStringView text, qsizetype index);

private:
    bool Finds(QStringView key, QStringView date, int mode) const;
    QStringView ResolveTwo(QStringView call, QStringView a, QStringView b, QStringView date, QString &store) const;
    QStringView ResolveThree(QStringView a, QStringView b, QStringView c, QStringView date, QString &store) const;

    const TDxccTable *FTable;
    const TDxccTable *FDelTable;
    const TDxccSuffixRules *FSuffixRules;
};
