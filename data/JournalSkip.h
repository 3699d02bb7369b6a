#pragma once
// Changes a job keeps out of the change journal while the triggers stay in
// place for everyone else. Dropping the triggers would leave out the QSOs
// other stations (or this station's own remote-mode saves) store meanwhile.
// Instead the job notes the QSOs it updates and, in the same transaction
// just before its commit, deletes the UPDATE rows written for those QSOs
// since it began. The update locks the QSO's row until the commit, so no
// other station can journal a change of it in between.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TSQLQuery;

class TJournalSkip
{
public:
    bool Active() const { return FActive; }
    // Off forgets what was noted.
    void SetActive(bool on);
    bool Begun() const { return FBegun; }
    // The journal's last row before the unit's first change, read on query
    // (open in the unit's transaction); nothing when not active or begun.
    void Begin(TSQLQuery &query);
    void Note(qint64 qsoId);
    // Ids as "1,2,3"; anything that is not a plain number is left out.
    void Note(const QString &idList);
    // The unit updates every QSO of the log (and holds them all locked).
    void NoteEvery();
    // Deletes the noted QSOs' UPDATE rows written since Begin, on query in
    // the unit's transaction, and starts afresh for the next unit.
    void Forget(TSQLQuery &query);
    // After a roll-back: the unit's rows are gone with it.
    void Reset();

    // A statement that writes nothing. As the unit's first statement it
    // takes SQLite's write lock (waiting for another writer), so the reads
    // before the unit's first change cannot make that change fail on a
    // snapshot another connection has moved past; on MariaDB it costs a
    // round trip and locks nothing.
    static QString WriteLockSql();
    static void TakeWriteLock(TSQLQuery &query);
    // The last journal row, and the removal of the UPDATE rows after since
    // for the QSOs of one chunk of ids.
    static qint64 LastChangeId(TSQLQuery &query);
    // An empty chunk stands for every QSO.
    static QString ForgetUpdatesSql(qint64 since, const QString &chunk);

private:
    bool FActive = false;
    bool FBegun = false;
    bool FEvery = false;
    qint64 FSince = 0;
    QStringList FIds;
};

// The journal skip of a statement module for one job: on for the scope when
// on is true, off again at its end.
template <class TModule> class TJournalSkipScope
{
public:
    TJournalSkipScope(TModule *module, bool on) : FModule(on ? module : nullptr)
    {
        if (FModule)
            FModule->SetJournalSkip(true);
    }
    ~TJournalSkipScope()
    {
        if (FModule)
            FModule->SetJournalSkip(false);
    }
    TJournalSkipScope(const TJournalSkipScope &) = delete;
    TJournalSkipScope &operator=(const TJournalSkipScope &) = delete;

private:
    TModule *FModule;
};
