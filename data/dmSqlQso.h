#pragma once
// Statements on the QSOs of the open log: storing, rewriting and deleting
// one QSO, the pages of the log window, previous QSOs, worked and confirmed
// checks, counts and locator figures, the contest window's figures and the
// group and callbook updates.
//
// Two cursors on the main connection: the command cursor (commands
// committed at once; counts and single-value reads closed before the
// operation returns) and the list cursor (result sets handed to the caller
// until CloseList). Nothing is caught: failures reach the caller.
// Runners are for the GUI thread only; the text builders keep no state, so
// any thread may call them.
//
// Values enter as quoted literals (QuoteSqlString) or as numbers formatted
// from typed arguments. Texts marked "caller SQL" are statement pieces the
// caller built (filters, assignment lists); they enter as they are.
#include "core/Fixed4.h"
#include "data/JournalSkip.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QDate;
class EDatabaseError;
class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

class TdmSqlQso : public QObject
{
    Q_OBJECT
public:
    explicit TdmSqlQso(QObject *owner = nullptr);
    ~TdmSqlQso() override;

    // Binds both cursors; called once by the main data module.
    void SetConnection(TSQLConnection *connection);

    TSqlCursor *CommandCursor() const { return FCommandCursor; }
    TSqlCursor *ListCursor() const { return FListCursor; }

    // A frequency as SQL: the shortest decimal text ("14.025", "7", "0.1357").
    static QString FreqSql(TFixed4 frequency);

    // ---- Runners ----
    // Drops what was open on the command cursor, executes and commits.
    void ExecSql(const QString &sql);
    // Whether a QSO whose save lost its server is in the log.
    enum class TStored { No, Yes, Unknown };
    // The box text of a save (or an edit) whose server was lost after the
    // statement was sent.
    static QString LostSaveMessage(bool edit, TStored stored);
    // First column of the first row as an integer (0 without a row); the
    // command cursor is closed on every path.
    int CountRows(const QString &sql);
    bool HasQso(const QString &sql);
    TSQLQuery *OpenList(const QString &sql);
    void CloseList();

    // ---- One QSO ----
    // Values in column order; NULL for an empty itu, waz or rxfreq and for an
    // empty operator. qsodate is "YYYY-MM-DD".
    void InsertQso(const QString &qsodate, const QString &time_on, const QString &time_off,
                   const QString &callsign, TFixed4 freq, const QString &mode, const QString &rst_s,
                   const QString &rst_r, const QString &name, const QString &qth, const QString &qsl_s,
                   const QString &qsl_r, const QString &qsl_via, const QString &iota, const QString &pwr,
                   std::optional<qint32> itu, std::optional<qint32> waz, const QString &loc, const QString &my_loc,
                   const QString &county, const QString &award, const QString &remarks, qint32 adif,
                   const QString &idcall, const QString &state, qint32 qso_dxcc, const QString &band, qint32 profile,
                   const QString &cont, const QString &club_nr1, const QString &club_nr2, const QString &club_nr3,
                   const QString &club_nr4, const QString &club_nr5, const QString &prop_mode,
                   const QString &satellite, std::optional<TFixed4> rxfreq, const QString &srx, const QString &stx,
                   const QString &srx_string, const QString &stx_string, const QString &contestname,
                   const QString &dok, const QString &operator_);
    // While on, an edit (UpdateQso) stays out of the change journal: its
    // journal row is deleted in the edit's own transaction.
    void SetJournalSkip(bool on) { FSkip.SetActive(on); }
    // Values in the order of the SET list, then the id.
    void UpdateQso(const QString &qsodate, const QString &time_on, const QString &time_off,
                   const QString &callsign, TFixed4 freq, const QString &mode, const QString &rst_s,
                   const QString &rst_r, const QString &qsl_s, const QString &qsl_r, const QString &qsl_via,
                   const QString &iota, const QString &pwr, std::optional<qint32> waz, std::optional<qint32> itu,
                   const QString &loc, const QString &my_loc, const QString &county, const QString &remarks,
                   qint32 adif, qint32 qso_dxcc, const QString &name, const QString &qth, const QString &award,
                   const QString &band, qint32 profile, const QString &idcall, const QString &state,
                   const QString &cont, const QString &prop_mode, const QString &satellite,
                   std::optional<TFixed4> rxfreq, const QString &stx, const QString &stx_string, const QString &srx,
                   const QString &srx_string, const QString &contestname, const QString &dok,
                   const QString &operator_, qint32 id);
    void DeleteQso(qint32 id);

    QString InsertQsoSql(const QString &qsodate, const QString &time_on, const QString &time_off,
                         const QString &callsign, TFixed4 freq, const QString &mode, const QString &rst_s,
                         const QString &rst_r, const QString &name, const QString &qth, const QString &qsl_s,
                         const QString &qsl_r, const QString &qsl_via, const QString &iota, const QString &pwr,
                         std::optional<qint32> itu, std::optional<qint32> waz, const QString &loc,
                         const QString &my_loc, const QString &county, const QString &award, const QString &remarks,
                         qint32 adif, const QString &idcall, const QString &state, qint32 qso_dxcc,
                         const QString &band, qint32 profile, const QString &cont, const QString &club_nr1,
                         const QString &club_nr2, const QString &club_nr3, const QString &club_nr4,
                         const QString &club_nr5, const QString &prop_mode, const QString &satellite,
                         std::optional<TFixed4> rxfreq, const QString &srx, const QString &stx,
                         const QString &srx_string, const QString &stx_string, const QString &contestname,
                         const QString &dok, const QString &operator_) const;
    QString UpdateQsoSql(const QString &qsodate, const QString &time_on, const QString &time_off,
                         const QString &callsign, TFixed4 freq, const QString &mode, const QString &rst_s,
                         const QString &rst_r, const QString &qsl_s, const QString &qsl_r, const QString &qsl_via,
                         const QString &iota, const QString &pwr, std::optional<qint32> waz,
                         std::optional<qint32> itu, const QString &loc, const QString &my_loc, const QString &county,
                         const QString &remarks, qint32 adif, qint32 qso_dxcc, const QString &name,
                         const QString &qth, const QString &award, const QString &band, qint32 profile,
                         const QString &idcall, const QString &state, const QString &cont, const QString &prop_mode,
                         const QString &satellite, std::optional<TFixed4> rxfreq, const QString &stx,
                         const QString &stx_string, const QString &srx, const QString &srx_string,
                         const QString &contestname, const QString &dok, const QString &operator_, qint32 id) const;
    QString DeleteQsoSql(qint32 id) const;

    // ---- Log browsing: pages of n QSOs by date (newest first) or callsign ----
    QString OpenLogByQsoDate(int n) const;
    QString OpenLogByCallsign(int n) const;
    QString ReloadFirstPageSql(int n) const;
    QString FirstPageByQsoDateAscSql(int n) const;
    QString LastPageByQsoDateSql(int n) const;
    QString LastPageByCallsignSql(int n) const;
    // Pages towards newer QSOs (or smaller callsigns) from a row, the row included.
    QString PrevPageByQsoDateSql(const QString &date, const QString &time, int n) const;
    QString PrevPageByCallsignSql(const QString &call, int n) const;
    // Pages towards older QSOs (or larger callsigns) from a row, the row included.
    QString NextPageByQsoDateSql(const QString &date, const QString &time, int n) const;
    QString NextPageByCallsignSql(const QString &call, int n) const;
    // An empty list selects nothing.
    QString QsosByIdsSql(const QList<qint32> &ids) const;
    // Ids of the first and last row of the date (newest, oldest) or callsign
    // order; 0 for an empty log.
    int FirstQsoId(bool by_date);
    int LastQsoId(bool by_date);
    // Rows from the given one towards newer QSOs (smaller callsigns) or older
    // ones (larger callsigns), that row included, capped at n.
    int CountQsosAfter(bool by_date, const QString &date, const QString &time, const QString &call, int n);
    int CountQsosBefore(bool by_date, const QString &date, const QString &time, const QString &call, int n);
    QString FirstQsoIdSql(bool by_date) const;
    QString LastQsoIdSql(bool by_date) const;
    QString CountQsosAfterSql(bool by_date, const QString &date, const QString &time, const QString &call,
                              int n) const;
    QString CountQsosBeforeSql(bool by_date, const QString &date, const QString &time, const QString &call,
                               int n) const;

    // ---- Quick search of the log window (dmSqlQso_Search.cpp) ----
    // item: 0 qsodate, 1 callsign, 2 name, 3 qth, equal to text, or with
    // include (not for the date) containing it. Over the callsign view when
    // by_callsign, else the date view; sort_by_date orders oldest first;
    // limit > 0 caps the rows.
    // The quick search's condition alone (column = or like the literal).
    QString QuickSearchCondition(int item, const QString &text, bool include) const;
    QString QuickSearchSql(int item, const QString &text, bool include, bool sort_by_date, bool by_callsign,
                           int limit = 0) const;

    // ---- Previous QSOs and last values ----
    QString QsosSinceDateSql(const QString &date) const;
    QString OpenQsosOfCall(const QString &call) const;
    QString QsosByIdcallSql(const QString &idcall) const;
    TSQLQuery *OpenLastQsoFreq();   // callsign, freq, rxfreq of the newest QSO
    TSQLQuery *OpenLastQsoValues(); // mode ... name of the newest QSO
    QString LastQsoFreqSql() const;
    QString LastQsoValuesSql() const;

    // ---- Worked and confirmed checks ----
    // club is the club slot 1 to 5 (EHavrikError otherwise).
    bool QslSentExists(qint32 adif, const QString &mode, bool with_call, const QString &call);
    bool WazWorked(qint32 zone, const QString &band); // confirmed by paper, LoTW or eQSL
    bool WazWorkedOnBand(qint32 zone, const QString &band);
    bool WazWorkedAny(qint32 zone);
    bool ItuWorked(qint32 zone, const QString &band); // confirmed by paper or LoTW
    bool ItuWorkedOnBand(qint32 zone, const QString &band);
    bool ItuWorkedAny(qint32 zone);
    bool IotaWorked(const QString &iota); // confirmed by paper QSL
    bool IotaWorkedAny(const QString &iota);
    bool ClubQsoExists(int club, const QString &member, const QString &from, const QString &to,
                       const QString &band, const QString &mode); // confirmed by paper QSL
    bool ClubQsoWorkedBandMode(int club, const QString &member, const QString &from, const QString &to,
                               const QString &band, const QString &mode);
    bool ClubQsoWorkedBand(int club, const QString &member, const QString &from, const QString &to,
                           const QString &band);
    bool ClubQsoWorked(int club, const QString &member, const QString &from, const QString &to);
    QString QslSentExistsSql(qint32 adif, const QString &mode, bool with_call, const QString &call) const;
    QString WazWorkedSql(qint32 zone, const QString &band) const;
    QString WazWorkedOnBandSql(qint32 zone, const QString &band) const;
    QString WazWorkedAnySql(qint32 zone) const;
    QString ItuWorkedSql(qint32 zone, const QString &band) const;
    QString ItuWorkedOnBandSql(qint32 zone, const QString &band) const;
    QString ItuWorkedAnySql(qint32 zone) const;
    QString IotaWorkedSql(const QString &iota) const;
    QString IotaWorkedAnySql(const QString &iota) const;
    QString ClubQsoExistsSql(int club, const QString &member, const QString &from, const QString &to,
                             const QString &band, const QString &mode) const;
    QString ClubQsoWorkedBandModeSql(int club, const QString &member, const QString &from, const QString &to,
                                     const QString &band, const QString &mode) const;
    QString ClubQsoWorkedBandSql(int club, const QString &member, const QString &from, const QString &to,
                                 const QString &band) const;
    QString ClubQsoWorkedSql(int club, const QString &member, const QString &from, const QString &to) const;
    // Texts for the band-map refresher and the spot log cache (own threads
    // and connections). LastQsoOfCallSql has the parameters :callsign, :band
    // and :mode for the caller to set; WorkedSinceParamSql is WorkedSinceSql
    // with the same three and :since ("yyyy-mm-dd hh:mm"), and with fromDate
    // also :sincedate, the moment's day, which must be a "yyyy-mm-dd" text.
    QString WorkedSinceSql(const QString &call, const QString &band, const QString &mode, const QString &date,
                           const QString &time) const;
    QString WorkedSinceParamSql(bool fromDate = false) const;
    QString LastQsoOfCallSql() const;

    // ---- Counts and locator figures ----
    // filter: the complete statement of the log window's filter (caller SQL),
    // or empty for the whole log; it is used as a derived table.
    int CountQsos(const QString &filter);
    // The count the log keeps (data/QsoCount.h); -1 when it has none.
    int KeptQsoCount();
    TSQLQuery *OpenLocatorPairs(const QString &filter); // my_loc, loc, count
    // Distinct four-character squares of the non-empty locators.
    int CountGridSquares(const QString &filter);
    QString CountQsosSql(const QString &filter) const;
    QString LocatorPairsSql(const QString &filter) const;
    QString CountGridSquaresSql(const QString &filter) const;

    // ---- Contest window ----
    QString ContestQsosSql(const QString &contest) const;
    QString LastSrxString(); // of the newest QSO; empty for an empty log
    QString LastSrxStringSql() const;
    QString ContestCallEndingsSql(const QString &contest, const QString &band) const;
    QString ContestVhfQsoCountSql(const QString &contest) const;
    QString ContestVhfLocatorsSql(const QString &contest) const;
    QString ContestMainLocatorsSql(const QString &contest) const;
    QString ContestTotalsSql(const QString &contest) const;
    QString ContestDxCountSql(const QString &contest, const QString &cont) const;
    QString ContestDxCountriesSql(const QString &contest, const QString &cont) const;
    QString ContestDxPrefixesSql(const QString &contest, const QString &cont) const;
    QString ContestOwnContCountriesSql(const QString &contest, const QString &cont) const;
    QString ContestOwnContPrefixesSql(const QString &contest, const QString &cont) const;
    QString ContestMsgCountSql(const QString &contest, const QString &band) const;
    QString ContestMsgListSql(const QString &contest, const QString &band) const;
    // QSOs that ended less than 10 (60) minutes ago, looking at QSOs from two
    // days before today (the local date, or the given one) on.
    QString ContestRate10Sql() const;
    QString ContestRate60Sql() const;
    QString ContestRate10Sql(const QDate &today) const;
    QString ContestRate60Sql(const QDate &today) const;

    // ---- Group edit, detail edit and callbook update ----
    void UpdateQsoField(const QString &set, qint32 id); // set: caller SQL, a complete assignment list
    void ExecGroupUpdate(const QString &text);          // text: caller SQL, assignments and condition
    QString UpdateQsoFieldSql(const QString &set, qint32 id) const;
    QString GroupUpdateSql(const QString &text) const;
    QString QsoDxccInfoSql(qint32 id) const;
    QString AllQsoIdsSql() const;
    QString LastNameOfCallSql(const QString &call) const;
    // waz and itu are texts from a callbook: an integer above 0 (blanks
    // around it allowed) enters as that number, anything else as NULL.
    QString UpdateCallbookFieldsSql(const QString &name, const QString &qth, const QString &qsl_via,
                                    const QString &county, const QString &award, const QString &state,
                                    const QString &remarks, const QString &iota, const QString &waz,
                                    const QString &itu, qint32 id) const;

    // A deadlock or lock wait of MariaDB, after which the statement may run again.
    static bool IsLockConflict(const EDatabaseError &e);

private:
    struct TCommandLoss
    {
        bool CommitSent = false;
        qint64 InsertId = 0;
    };
    // ExecSql; with loss, a session lost after the transaction started is
    // reported there (false) instead of raised.
    // skipId: the QSO the statement updates, for the journal skip.
    bool RunCommand(const QString &sql, TCommandLoss *loss, qint32 skipId = -1);
    TStored QsoStored(qint64 id);

    TJournalSkip FSkip;

    TSqlCursor *FCommandCursor;
    TSqlCursor *FListCursor;
};

extern TdmSqlQso *dmSqlQso;
