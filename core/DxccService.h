#pragma once
// DXCC resolution for the whole program: a callsign heard on a date gives
// its entity's ADIF number, DXCC prefix, name, continent, zones, UTC offset
// and coordinates, refined to a US state when the caller knows one.
//
// Thread safety: the tables, lists and reference rows live in immutable
// snapshots. Every operation works on snapshot pointers copied under
// ServiceLock, without the lock, so lookups from any thread run side by
// side, and a reload that swaps new snapshots in (under the lock, for the
// swap only) never shows a lookup a mix of old and new. IdCountry keeps
// its copies per thread and takes the lock only when the generation
// number, changed by every swap, says they are out of date: the hot path
// shares no lock and no reference count with other threads. A thread keeps
// a replaced set alive until its next lookup or its end.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QtGlobal>

// One row of the reference table dxcc_ref; index = ADIF number.
struct TDXCCRef
{
    quint16 adif = 0;
    QString pref;   // up to 20 characters
    QString name;   // up to 100
    QString cont;   // up to 6
    QString utc;    // up to 12
    QString lat;    // up to 10
    QString longit; // up to 10
    QString itu;    // up to 20
    QString waz;    // up to 20
    qint16 deleted = 0; // non-zero for a deleted entity
};
using TDXCCRefArray = std::vector<TDXCCRef>;
using TDXCCDelArray = std::vector<int>;

// One row of "us_states.tab".
struct TUSStates
{
    QString Tag;   // not used
    QString Name;
    QString State; // the code entered in the QSO
    QString Cont;
    QString Utc;
    QString Itu;
    QString Waz;
    QString Lat;
    QString Long;
    int Adif = 0;
};

// The QSO date as "yyyy/mm/dd" (the year as a plain number), the form in
// which dates compare as texts against the tables' validity.
QString DxccDateText(const QDate &date);

struct TDxccAnswer;

class TDxccService
{
public:
    // The ADIF numbers that a US state code refines.
    static bool IsUsEntity(int adif);

    TDxccService() = default;
    ~TDxccService();
    TDxccService(const TDxccService &) = delete;
    TDxccService &operator=(const TDxccService &) = delete;

    // Both read "country.tab", "country_del.tab", "exceptions.tab",
    // "ambiguous.tab" and "us_states.tab" from the folder; a missing file
    // leaves its table or list empty. The files are read without the lock.
    // A country table that is there but fails its check (a cut or damaged
    // file, see DxccFileCheck.h) keeps the set in use in force, whole; with
    // none in use that table stays empty. The result names every file that
    // is missing, unreadable or failed, with the line; empty when all is well.
    QStringList LoadCountryFiles(const QString &folder);
    QStringList ReloadCountryFiles(const QString &folder);
    // A country table of the set in use holds entities: calls can resolve.
    bool HasCountryData();
    // Stores copies of the reference rows (index = ADIF number, row 0 empty)
    // and of the deleted entities' numbers.
    void SetRefArrays(const TDXCCRefArray &refArray, const TDXCCDelArray &delArray);

    // The ADIF number of the upper-case call on the date, 0 when none; the
    // prefix output is "!" for an unknown call, "#" for a territory that
    // counts for no entity, empty for a number outside the reference rows.
    // An empty call gives 0 and changes no output. Exceptions are written
    // to the debug log and raised again.
    quint16 IdCountry(const QString &call, const QString &state, const QDate &date, QString &prefix,
                      QString &cont, QString &name, QString &waz, QString &utc, QString &itu, QString &lat,
                      QString &longit);
    // The same on a date text from DxccDateText.
    quint16 IdCountry(const QString &call, const QString &state, QStringView dateText, QString &prefix,
                      QString &cont, QString &name, QString &waz, QString &utc, QString &itu, QString &lat,
                      QString &longit);

    bool IsIgnoredSuffix(const QString &suffix);
    bool IsAmbiguous(const QString &call);
    // The text is a whole mark of either table valid on the date.
    bool IsKnownPrefix(const QString &text, const QDate &date);
    // Empty above the last row (and below 0).
    QString PfxFromAdif(int adif);
    QString CountryFromAdif(int adif);
    // The adif of the first row whose pref is the prefix; 0 when none.
    int AdifFromPfx(const QString &prefix);
    // "(1=1)", or "(adif not in (1,5,7))" for the deleted entities.
    QString DeletedFilterSql();

    // Copies of the loaded lists, for diagnostics and tests.
    QStringList AmbiguousList();
    std::vector<TUSStates> USStates();

    // Guards the snapshot pointers below; held only to copy or swap them.
    std::mutex ServiceLock;
    // The program's debug level; 1 or more prints the US state count.
    std::atomic<int> DebugLevel{0};

private:
    struct TTables;
    struct TRefs;
    std::shared_ptr<const TTables> CurrentTables();
    std::shared_ptr<const TRefs> CurrentRefs();
    std::shared_ptr<const TTables> BuildTables(const QString &folder, const TTables *inUse, QStringList &problems,
                                               bool &refused);
    // The key as a view into the call or the store; see TDxccResolver::ResolveKey.
    QStringView EffectiveKey(const TTables &tables, const QString &call, QStringView date, QString &store) const;

    struct TSnapshot;
    const TSnapshot &ThreadSnapshot();
    // The lookup itself, as writes into the answer; returns the ADIF number.
    quint16 Answer(const TTables &tables, const TRefs *refs, const QString &call, const QString &state,
                   QStringView dateText, TDxccAnswer &answer) const;
    // Under ServiceLock: the next process-wide generation number.
    void NewGeneration();

    std::shared_ptr<const TTables> FTables; // guarded by ServiceLock; null = empty
    std::shared_ptr<const TRefs> FRefs;     // guarded by ServiceLock; null = empty
    // Changed under ServiceLock with every swap; numbers are never reused,
    // 0 only while both pointers are still null.
    std::atomic<quint64> FGeneration{0};
};

// The one service of the program, from start-up to its end.
extern TDxccService *DxccService;
