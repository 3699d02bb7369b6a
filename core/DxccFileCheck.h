#pragma once
// The check a country table passes before it replaces the one in use: every
// line a whole record, and at least as many entities as the set in use makes
// plausible. A cut download, an empty file or something that is no country
// table at all is refused with the file and line that failed.
#include <QByteArray>
#include <QString>

struct TDxccFileCheck
{
    QString FileName;
    bool Missing = false;
    int Line = 0;     // the first line that failed, from 1; 0 when no line is to blame
    QString Problem;  // empty when the file passed
    int Entities = 0; // distinct ADIF numbers above 0 among the records

    bool Passed() const { return Problem.isEmpty(); }
    // The file, the line when one failed, and what is wrong.
    QString Text() const;
};

// needsEntities: a file without any entity fails (the main table).
// entitiesInUse: entity count of the table the file would replace, 0 when
// none is in use; a file with clearly fewer entities fails.
TDxccFileCheck CheckCountryTableText(const QString &fileName, const QByteArray &bytes, bool needsEntities,
                                     int entitiesInUse);
// The same on a file; a missing or unreadable file fails.
TDxccFileCheck CheckCountryTableFile(const QString &fileName, bool needsEntities, int entitiesInUse);
// The file as it is read for the check; false when missing or unreadable,
// with the failed check in `check`.
bool ReadCountryTableFile(const QString &fileName, QByteArray &bytes, TDxccFileCheck &check);

// The country tables of the shipped and home "ctyfiles" folders, and which
// of them must hold entities.
inline constexpr const char *cCountryTableFiles[] = {"Country.tab", "CallResolution.tbl", "AreaQX4LM.tbl",
                                                     "CountryDel.tab"};
bool CountryTableNeedsEntities(const QString &fileName);
