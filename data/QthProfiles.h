#pragma once
// The QTH-profile windows' operations. Each runs on a connection of its own
// (CreateInternalConnection), freed again in every case, so none touches
// MainCon; failures reach the caller. Profile numbers come as decimal
// texts and are read as integers before they reach SQL: a text that is no
// integer raises EHavrikError and changes nothing.
#include <QString>

// The highest profile number + 1 (1 for an empty table).
int QthProfileNextNumber();
void QthProfileInsert(const QString &nr, const QString &locator, const QString &qth, const QString &rig,
                      const QString &remarks, int visible);
// Changes the profile row, then (a second transaction) moves the QSOs of
// the old number to the new one when the number changed.
void QthProfileUpdate(const QString &old_nr, const QString &nr, const QString &locator, const QString &qth,
                      const QString &rig, const QString &remarks, int visible);
// False also for a stored number 0.
bool QthProfileExists(const QString &nr);
// Some QSO carries the profile.
bool QthProfileInUse(const QString &nr);
void QthProfileDelete(const QString &nr);
void QthProfileSetVisible(const QString &nr, bool visible);

// The number of a profile number text (blanks around it allowed).
int ParseProfileNumber(const QString &nr);
