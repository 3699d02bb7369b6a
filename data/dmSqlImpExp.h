#pragma once
// Statements of bulk work on the log: reference list reloads, club lists,
// DXCC re-assignment, duplicate removal, the export lists and the texts of
// the ADIF import and of the LoTW and eQSL confirmation matching.
//
// Three cursors on the main connection: the statement cursor (a statement
// committed by its operation, or a one-off read the operation closes), the
// list cursor (result sets handed to the caller until CloseList) and the
// command cursor (statements left in one open transaction until
// CommitCommand or ResetBatch). Nothing is caught: failures reach the
// caller. GUI thread only, except the text functions.
//
// Names and numbers that would enter a text unquoted are checked: builders
// marked "guarded" raise EHavrikError for anything else.
#include "data/SqlCursorModule.h"

#include <QObject>
#include <QString>
#include <functional>

class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

class TdmSqlImpExp : public TSqlCursorModule
{
    Q_OBJECT
public:
    // Tuples of one multi-row club insert at most (also flushed before the
    // text would pass cMaxClubChars).
    static constexpr int cMaxClubRows = 500;
    static constexpr qsizetype cMaxClubChars = 0x80000;
    // Tuples a confirmation-matching query may carry; the importers batch by it.
    static constexpr int cMaxMatchTuples = 500;

    explicit TdmSqlImpExp(QObject *owner = nullptr);
    ~TdmSqlImpExp() override;

    // Club tuples not yet sent, joined by ",", and their number.
    const QString &PendingRows() const { return FPendingRows; }
    int PendingCount() const { return FPendingCount; }

    // DXCC re-assignment: OpenQsosForDxccUpdate, SetQsoDxcc or ClearQsoDxcc
    // per changed QSO (command cursor, not committed), CommitCommand,
    // CloseList. Zones are the caller's normalised digits ("03"); an empty
    // zone is stored as NULL, anything but digits is refused.
    TSQLQuery *OpenQsosForDxccUpdate();
    void ClearQsoDxcc(qint64 id);
    void SetQsoDxcc(int number, const QString &waz, const QString &itu, const QString &continent, qint64 id);
    // Committed at once.
    void SetQsoQslVia(const QString &manager, qint64 id);

    // Removes duplicate QSOs (equal qsodate, time_on, callsign, mode and
    // band; one row of each group stays, with its id) in one call: no window
    // messages are processed while it runs, and its transaction is exclusive,
    // so no other transaction on the connection can start and commit the job
    // half-way. The copy into tempdupes comes first: it locks the log's rows
    // until the commit, so other stations' saves wait for the job and the
    // counts read after it hold for the job's own work. The journal rows of
    // the job's deletes and copies are deleted before the commit (the
    // triggers stay for everyone else); the rows the other stations save
    // after it keep theirs. tempdupes is dropped after success, and after a
    // failure when every row of it is in the log. Raises after a failure,
    // with every QSO in place. Gives the number of QSOs removed.
    // A tempdupes left by an earlier run is dropped when all its rows are in
    // the log; otherwise the job refuses to start, since it may hold QSOs.
    qint64 RemoveDupes();
    // Test hook: called inside the job's transaction right before the kept
    // rows are copied back (every QSO is deleted at that moment).
    std::function<void()> BeforeRestoreHook;

    // Club lists; table is "club1" .. "club5" (guarded). The loader runs
    // ClearTable, AddClubMember per line, FlushClubMembers, CommitCommand
    // as one transaction and ResetBatch after a failure.
    void ClearTable(const QString &table);
    void AddClubMember(const QString &table, const QString &club_nr, const QString &clubcall,
                       const QString &fromdate, const QString &todate);
    void FlushClubMembers(const QString &table);

    // Export lists.
    TSQLQuery *OpenExportQsos(bool ascending);
    // The same rows with the columns of selectList (column names of the view
    // and "NULL AS name" entries, built by the caller from fixed names).
    TSQLQuery *OpenExportQsos(bool ascending, const QString &selectList);
    TSQLQuery *OpenAwardExportQsos();
    // The QSOs of the log filter's parts (the caller's condition, empty for
    // none, and its GROUP BY clause or empty) in date and time order. The
    // parts are the filter's own, never cut from its statement.
    TSQLQuery *OpenByQsoDate(const QString &where, const QString &groupBy);

    // Drops the pending club tuples and rolls the command cursor back.
    void ResetBatch();

    // Statement texts of the operations above.
    QString QsosForDxccUpdateSql() const;
    QString ClearQsoDxccSql(qint64 id) const;
    QString SetQsoDxccSql(int number, const QString &waz, const QString &itu, const QString &continent,
                          qint64 id) const; // guarded: the zones
    QString SetQsoQslViaSql(const QString &manager, qint64 id) const;
    QString CreateTempDupesSql() const;
    QString FillTempDupesSql() const;
    QString DeleteAllQsosSql() const;
    QString RestoreFromTempDupesSql() const;
    QString DropTempDupesSql() const;
    QString ClearClubTableSql(const QString &table) const;                       // guarded
    QString InsertClubMembersSql(const QString &table, const QString &tuples) const; // guarded
    QString ExportQsosSql(bool ascending) const;
    QString ExportQsosSql(bool ascending, const QString &selectList) const;
    QString AwardExportQsosSql() const;
    QString ByQsoDateSql(const QString &where, const QString &groupBy) const;

    // Texts handed to callers, which run them on queries of their own.
    QString ClearDxccRefSql() const;
    QString InsertDxccRefSql(const QString &pref, const QString &name, const QString &cont, const QString &utc,
                             const QString &lat, const QString &longit, const QString &itu, const QString &waz,
                             int number) const;
    QString InsertDeletedDxccRefSql(const QString &pref, const QString &name, const QString &cont, const QString &utc,
                                    const QString &lat, const QString &longit, const QString &itu, const QString &waz,
                                    int number) const;
    QString ClearIotaListSql() const;
    QString InsertIotaSql(const QString &iota_nr, const QString &island_name, const QString &dxcc_ref) const;
    QString InsertIotaWithPrefSql(const QString &iota_nr, const QString &island_name, const QString &dxcc_ref,
                                  const QString &pref) const;
    QString ClearQslMgrSql() const;
    QString InsertQslMgrSql() const; // parameters :callsign, :qsl_via, :fromdate
    // Confirmation matching: tuples from CallDateBandTupleSql joined by ","
    // (at most cMaxMatchTuples, at least one) go into the match texts.
    QString CallDateBandTupleSql(const QString &callsign, const QString &date, const QString &band) const;
    QString LoTWMatchSql(const QString &tuples) const;
    QString EqslMatchSql(const QString &tuples) const;
    // The same with the tuples' callsigns (quoted, joined by ",") named
    // first, so the engine looks the QSOs up by index instead of reading
    // the whole table for the tuple list.
    QString LoTWMatchSql(const QString &callsigns, const QString &tuples) const;
    QString EqslMatchSql(const QString &callsigns, const QString &tuples) const;
    // The same for a batch of records, prepared once for every batch: its
    // parameters are :c<i>, :d<i> and :b<i> (callsign, date and band of
    // record i) for i from 0 to records - 1, then on MySQL :k<i> (the
    // callsign again) for each i. A record left NULL matches no QSO; the
    // records must be different, or a QSO may come twice.
    QString LoTWBatchMatchSql(int records) const;
    QString EqslBatchMatchSql(int records) const;
    QString DupeCheckSql() const;
    // Fresh index statistics of the QSO table after a bulk load.
    QString AnalyzeQsoTableSql() const;
    // The 48 columns the ADIF import writes, in its order, joined by ",".
    QString ImportColumnList() const;

private:
    qint64 CountOn(TSqlCursor *cursor, const QString &sql);
    void PrepareTempDupes();
    // Rows of tempdupes that are not in the log, on the statement cursor.
    qint64 MissingFromLog();
    QString DxccRefInsert(const QString &pref, const QString &name, const QString &cont, const QString &utc,
                          const QString &lat, const QString &longit, const QString &itu, const QString &waz, int number,
                          const char *deleted) const;

    QString FPendingRows;
    int FPendingCount = 0;
};

extern TdmSqlImpExp *dmSqlImpExp;
